// The report tables' statement texts run on a real SQLite database, each schema in its own
// attached database: rows inserted, updated by key or row id, deleted, and read back through
// rows VARIANTs into equal records.
#include "record_samples.h"

#include "basalt/testing/sql_binder.h"
#include "listrows/row_decoders.h"

#include "testing/temp_folder.h"
#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace listrows_test;
using basalt::testing::RecordParameters;
using basalt::testing::RowFromSql;
using basalt::testing::SqlDatabase;
using basalt::testing::SqlRow;
using basalt::testing::SqlValue;

template <class R>
const auto& MappingFor() {
    return MappingOf(static_cast<const R*>(nullptr));
}

std::string SelectAll(const basalt::opl::table_base& table, const std::string& qualified) {
    std::string text = "select rowid";
    for (const auto& field : table.Fields()) text.append(",").append(field->Name());
    return text + " from " + qualified + " order by rowid;";
}

// The stored rows as a rows VARIANT, decoded by decode.
template <class R, class Decode>
std::vector<R> ReadBack(SqlDatabase& db, const std::string& qualified, Decode decode) {
    std::vector<platform::unique_variant> rows;
    for (const SqlRow& row : db.Run(SelectAll(MappingFor<R>(), qualified))) {
        rows.push_back(RowFromSql<R>(MappingFor<R>(), row));
    }
    const platform::unique_variant page = platform::testing::Items(std::move(rows));
    std::vector<R> records;
    EXPECT_TRUE(decode(*page.get(), records));
    return records;
}

class ReportSqlite : public platform::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        db_ = std::make_unique<SqlDatabase>((root() / "main.db").string());
        for (const char* name : {"reports", "events", "audit"}) {
            db_->Run("attach database :file as " + std::string(name) + ";",
                     {{":file", (root() / (std::string(name) + ".db")).string()}});
        }
    }
    std::unique_ptr<SqlDatabase> db_;
};

// Inserts samples 0 and 1 into prefix.table, changes sample 1 through the update statement and
// deletes sample 0, checking each state through the decoder.
template <class R, class Decode>
void Cycle(SqlDatabase& db, SqlDatabase& plain, const char* prefix, Decode decode,
           void (*change)(R&)) {
    const auto& mapping = MappingFor<R>();
    const std::string qualified = std::string(prefix) + "." + mapping.Name();
    SCOPED_TRACE(qualified);
    db.Run(mapping.CreateStatementFor(prefix));
    std::vector<R> written{Sample<R>(0), Sample<R>(1)};
    for (R& record : written) {
        db.Run(mapping.InsertStatementFor(prefix), RecordParameters(mapping, record));
        EXPECT_EQ(db.Changes(), 1);
    }
    EXPECT_TRUE(db.Run("select name from main.sqlite_master;").empty())
        << "the main database has no tables";
    std::vector<R> read = ReadBack<R>(db, qualified, decode);
    ASSERT_EQ(read.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        written[i].set_rowid(static_cast<long long>(i) + 1);
        EXPECT_TRUE(Same(read[i], written[i])) << i;
    }

    // The stored statements name the unprefixed table: run them on a database of its own.
    plain.Run(mapping.CreateStatement());
    for (const R& record : written) {
        plain.Run(mapping.InsertStatement(), RecordParameters(mapping, record));
    }
    change(written[1]);
    plain.Run(mapping.UpdateStatement(), RecordParameters(mapping, written[1]));
    EXPECT_EQ(plain.Changes(), 1);
    plain.Run(mapping.DeleteStatement(), RecordParameters(mapping, written[0]));
    EXPECT_EQ(plain.Changes(), 1);
    read = ReadBack<R>(plain, mapping.Name(), decode);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(Same(read[0], written[1]));
}

TEST_F(ReportSqlite, EveryTableOfEverySchema) {
    SqlDatabase reports((root() / "reports_plain.db").string());
    SqlDatabase events((root() / "events_plain.db").string());
    SqlDatabase audit((root() / "audit_plain.db").string());
    Cycle<TaskRecord>(*db_, reports, "reports", ExtractTaskRecords, [](TaskRecord& r) {
        r.state = 5;
        r.completion_time = 0;
    });
    Cycle<HistTaskSettings>(*db_, reports, "reports", ExtractHistTaskSettings,
                            [](HistTaskSettings& r) {
                                r.time = -1;
                                r.data = {1, 2, 3};
                            });
    Cycle<TaskDetailRecord>(*db_, events, "events", ExtractTaskDetailRecords,
                            [](TaskDetailRecord& r) { r.objname = L"D:\\другой"; });
    Cycle<AuditRecord>(*db_, audit, "audit", ExtractAuditRecords, [](AuditRecord& r) {
        r.kbid = "KB-\xC0\xFF";  // two letters of the ANSI code page
        r.errcode = 0;
    });
}

// What the database holds: UTF-8 texts (narrow ones converted from the ANSI code page), the
// error code's 32 bits unsigned, packed times and -1 as the integers they are.
TEST_F(ReportSqlite, StoredValues) {
    const auto& audit = MappingFor<AuditRecord>();
    db_->Run(audit.CreateStatementFor("audit"));
    AuditRecord record = Sample<AuditRecord>(0);
    record.kbid = "\xCA\xC1";  // "КБ" in the ANSI code page
    record.username = L"Оператор";
    db_->Run(audit.InsertStatementFor("audit"), RecordParameters(audit, record));
    const std::vector<SqlRow> rows =
        db_->Run("select kbid,username,errcode,block_till,evttime from audit.report;");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], SqlValue(std::string("\xD0\x9A\xD0\x91")));
    EXPECT_EQ(rows[0][1], SqlValue(basalt::testing::ToUtf8(L"Оператор")));
    EXPECT_EQ(rows[0][2], SqlValue(0xFFFFFFFFLL));
    EXPECT_EQ(rows[0][3], SqlValue(-1LL));
    EXPECT_EQ(rows[0][4], SqlValue(kPacked));

    const std::vector<AuditRecord> read =
        ReadBack<AuditRecord>(*db_, "audit.report", ExtractAuditRecords);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].kbid, record.kbid);
    EXPECT_EQ(read[0].errcode, 0xFFFFFFFFu);
    EXPECT_EQ(read[0].block_till, -1);
}

// The run id is the report's key: a second run with the same id is refused.
TEST_F(ReportSqlite, RunIdIsTheKey) {
    const auto& report = MappingFor<TaskRecord>();
    db_->Run(report.CreateStatementFor("reports"));
    const TaskRecord record = Sample<TaskRecord>(0);
    db_->Run(report.InsertStatementFor("reports"), RecordParameters(report, record));
    EXPECT_THROW(db_->Run(report.InsertStatementFor("reports"), RecordParameters(report, record)),
                 std::runtime_error);
}

}  // namespace
