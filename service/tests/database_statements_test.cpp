// The connection's kept statements: a statement handed back mid-read starts over with no
// bindings left, the same text used twice at once gets two statements, and kept statements see
// the rows and the schema as they are now.
#include "database.h"

#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Orvex::Service::detail::Database;
using Orvex::Service::detail::DatabaseError;

// Each test gets its own connection to a test.db with three rows and reads through Prepare, whose
// handle gives the statement back when it goes out of scope. Inner blocks and temporaries decide
// when that happens. Values drains a whole query this way, so calling it again with the same text
// exercises a kept statement.
class DatabaseTest : public platform::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        db_ = std::make_unique<Database>(root() / "test.db");
        db_->Execute(
            "CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT NOT NULL);"
            "INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    }
    void TearDown() override {
        // The connection goes before the base class tears down the folder that holds its file.
        db_.reset();
        TempFolderTest::TearDown();
    }

    std::vector<std::string> Values(const char* sql) {
        std::vector<std::string> values;
        auto s = db_->Prepare(sql);
        while (s.Step()) values.push_back(s.Text(0));
        return values;
    }

    std::unique_ptr<Database> db_;
};

constexpr const char* kAll = "SELECT v FROM t ORDER BY k";
constexpr const char* kAbove = "SELECT v FROM t WHERE k > ? ORDER BY k";

TEST_F(DatabaseTest, StatementHandedBackMidReadStartsOverWithoutBindings) {
    {
        auto s = db_->Prepare(kAbove);
        s.Bind(1, std::int64_t{1});
        // Rows b and c match, but only b is read, so the block ends with the statement mid-read.
        ASSERT_TRUE(s.Step());
        EXPECT_EQ(s.Text(0), "b");
    }
    {
        // The binding is gone: NULL compares as nothing.
        auto s = db_->Prepare(kAbove);
        EXPECT_FALSE(s.Step());
    }
    // With 0 bound the first row is "a"; a read carried on from the first block would give "c".
    auto s = db_->Prepare(kAbove);
    s.Bind(1, std::int64_t{0});
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(s.Text(0), "a");
}

TEST_F(DatabaseTest, SameTextTwiceAtOnceReadsIndependently) {
    auto outer = db_->Prepare(kAll);
    std::vector<std::string> pairs;
    // The outer handle is still held while Values prepares the same text, so a shared statement
    // would lose the outer position.
    while (outer.Step()) {
        const std::string first = outer.Text(0);
        for (const std::string& second : Values(kAll)) pairs.push_back(first + second);
    }
    EXPECT_EQ(pairs,
              (std::vector<std::string>{"aa", "ab", "ac", "ba", "bb", "bc", "ca", "cb", "cc"}));
    // The kept one is free again afterwards.
    EXPECT_EQ(Values(kAll), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(DatabaseTest, KeptStatementSeesNewRowsAndSchemaChanges) {
    EXPECT_EQ(Values(kAll).size(), 3u);
    db_->Prepare("INSERT INTO t VALUES (?, ?)").Bind(1, std::int64_t{4}).Bind(2, "d").Run();
    EXPECT_EQ(Values(kAll), (std::vector<std::string>{"a", "b", "c", "d"}));
    // The kept SELECT was compiled against the old schema.
    db_->Execute("CREATE INDEX t_by_v ON t (v); ALTER TABLE t ADD COLUMN w INTEGER");
    EXPECT_EQ(Values(kAll), (std::vector<std::string>{"a", "b", "c", "d"}));
    db_->Execute("DROP TABLE t");
    EXPECT_THROW(Values(kAll), DatabaseError);
}

TEST_F(DatabaseTest, FailedStepLeavesTheKeptStatementUsable) {
    const char* insert = "INSERT INTO t VALUES (?, 'x')";
    // Key 1 exists since SetUp, so the step fails, and the exception destroys the temporary
    // handle.
    EXPECT_THROW(db_->Prepare(insert).Bind(1, std::int64_t{1}).Run(), DatabaseError);
    // Key 9 is free and the highest, so its "x" sorts last.
    db_->Prepare(insert).Bind(1, std::int64_t{9}).Run();
    EXPECT_EQ(Values(kAll).back(), "x");
}

}  // namespace
