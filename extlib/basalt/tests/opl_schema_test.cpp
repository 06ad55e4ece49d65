// Table mappings: the statement texts of the storage's tables and of key layouts, the one
// mapping per record, prefixed statements and the prefixes they refuse.
#include "basalt/opl/qb_objects.h"
#include "basalt/opl/schema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace basalt::opl;

// Together with unkeyed and two_keys this covers the three shapes of where clause: one key column,
// none, and several.
struct keyed : persistent {
    std::wstring a;
    long b = 0;
};
struct unkeyed : persistent {
    std::wstring a;
    std::vector<char> b;
};
struct two_keys : persistent {
    std::wstring a;
    int b = 0;
    std::wstring c;
};

// The constructor registers the three tables, and Tables() lists them in that order. KeyConditions
// pairs them with its expected texts by index, so a table added or moved here needs the same
// change there.
struct layouts : schema<layouts> {
    // The function-local static is built on the first call, so the three definitions run once
    // however many tests ask for them.
    static const layouts& Instance() {
        static const layouts instance;
        return instance;
    }
    layouts() {
        // The third argument of Field marks a key column; left out, the column is a plain one and
        // stays out of the where clause.
        TableDefinition<keyed>("keyed", *this).Field(&keyed::a, "a", true).Field(&keyed::b, "b");
        TableDefinition<unkeyed>("unkeyed", *this).Field(&unkeyed::a, "a").Field(&unkeyed::b, "b");
        // The plain column b sits between the two keys, so the expected "a=:a and c=:c" shows that
        // keys are picked out by their mark and not by their position.
        TableDefinition<two_keys>("two_keys", *this)
            .Field(&two_keys::a, "a", true)
            .Field(&two_keys::b, "b")
            .Field(&two_keys::c, "c", true);
    }
};

TEST(OplSchema, StorageStatementTexts) {
    const qb::schema& storage = qb::schema::Instance();
    // This has to be a fatal assertion, because the next lines index the list.
    ASSERT_EQ(storage.Tables().size(), 2u);
    const table_base& objects = *storage.Tables()[0];
    const table_base& objattrs = *storage.Tables()[1];
    EXPECT_STREQ(objects.Name(), "objects");
    EXPECT_STREQ(objattrs.Name(), "objattrs");
    const struct {
        const std::string& text;
        const char* expected;
    } cases[] = {
        {objects.CreateStatement(),
         "create table objects (uuid text primary key,path text,name text,virname text,virtype "
         "int,level int,time int,size int,status int,sent int,user text);"},
        {objects.InsertStatement(),
         "insert into objects (uuid,path,name,virname,virtype,level,time,size,status,sent,user) "
         "values(:uuid,:path,:name,:virname,:virtype,:level,:time,:size,:status,:sent,:user);"},
        {objects.UpdateStatement(),
         "update objects set uuid=:uuid,path=:path,name=:name,virname=:virname,virtype=:virtype,"
         "level=:level,time=:time,size=:size,status=:status,sent=:sent,user=:user where "
         "uuid=:uuid;"},
        {objects.DeleteStatement(), "delete from objects where uuid=:uuid;"},
        {objattrs.CreateStatement(),
         "create table objattrs (uuid text primary key,attrs int,rights blob);"},
        {objattrs.InsertStatement(),
         "insert into objattrs (uuid,attrs,rights) values(:uuid,:attrs,:rights);"},
        {objattrs.UpdateStatement(),
         "update objattrs set uuid=:uuid,attrs=:attrs,rights=:rights where uuid=:uuid;"},
        {objattrs.DeleteStatement(), "delete from objattrs where uuid=:uuid;"},
    };
    // The left side is a std::string, so this compares characters; Name() above gives a plain
    // pointer and needs EXPECT_STREQ for the same effect.
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

// One key, no key (the row id then) and two keys joined by " and " in column order.
TEST(OplSchema, KeyConditions) {
    const std::vector<table_base*>& tables = layouts::Instance().Tables();
    // The loop below runs to tables.size() but also indexes expected, which has three rows, so a
    // different count must stop the test here.
    ASSERT_EQ(tables.size(), 3u);
    const struct {
        const char* update;
        const char* remove;
    } expected[] = {
        {"update keyed set a=:a,b=:b where a=:a;", "delete from keyed where a=:a;"},
        {"update unkeyed set a=:a,b=:b where rowid=:rowid;",
         "delete from unkeyed where rowid=:rowid;"},
        {"update two_keys set a=:a,b=:b,c=:c where a=:a and c=:c;",
         "delete from two_keys where a=:a and c=:c;"},
    };
    for (std::size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(tables[i]->UpdateStatement(), expected[i].update);
        EXPECT_EQ(tables[i]->DeleteStatement(), expected[i].remove);
    }
    // With no key marked, no column gets "primary key", and the row id used in the where clause is
    // not declared as a column either.
    EXPECT_EQ(tables[1]->CreateStatement(), "create table unkeyed (a text,b blob);");
}

// The index and the order hold the same clones; the row id column is not among them.
TEST(OplSchema, ColumnsInDefinitionOrder) {
    using mapping = layouts::mapping<two_keys>;
    // The call is made for its side effect: mapping::Instance(nullptr) throws until the schema has
    // been constructed, and this test may be the first or the only one to run.
    static_cast<void>(layouts::Instance());
    const field_list& fields = mapping::Instance(nullptr).Fields();
    std::vector<std::string> names;
    for (const auto& field : fields) names.emplace_back(field->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_STREQ(mapping::Instance(nullptr).RowIdField().Name(), "rowid");
}

TEST(OplSchema, PrefixedStatementsLeaveStoredOnesAlone) {
    const table_base& objattrs = *qb::schema::Instance().Tables()[1];
    EXPECT_EQ(objattrs.CreateStatementFor("backup"),
              "create table backup.objattrs (uuid text primary key,attrs int,rights blob);");
    // An underscore may lead and a digit may follow it; "1db" in the next test shows that a digit
    // may not come first.
    EXPECT_EQ(objattrs.InsertStatementFor("_q2"),
              "insert into _q2.objattrs (uuid,attrs,rights) values(:uuid,:attrs,:rights);");
    // The stored text still names the bare table, so the prefixed calls built their own strings
    // and did not alter it.
    EXPECT_EQ(objattrs.CreateStatement(),
              "create table objattrs (uuid text primary key,attrs int,rights blob);");
}

// A prefix is pasted into the statement, so only a plain identifier is taken.
TEST(OplSchema, PrefixMustBePlainIdentifier) {
    const table_base& objects = *qb::schema::Instance().Tables()[0];
    // Apart from the null and empty entries, each one breaks the identifier rule in its own way:
    // leading digit, space, dot, semicolon, dashes, quotes, and bytes outside ASCII.
    const char* const refused[] = {
        nullptr, "", "1db", "a b", "a.b", "x;drop table objects", "q--", "\"q\"", "d\xC3\xA9"};
    for (const char* prefix : refused) {
        for (const bool create : {true, false}) {
            try {
                static_cast<void>(create ? objects.CreateStatementFor(prefix)
                                         : objects.InsertStatementFor(prefix));
                // Reached only when nothing was thrown. The failure is not fatal, so the remaining
                // prefixes still run, and null is replaced by a word because streaming a null char
                // pointer is undefined.
                ADD_FAILURE() << "taken: " << (prefix ? prefix : "null");
            } catch (const opl_error<opl_invalid_argument_error_type>& e) {
                EXPECT_EQ(e.context()->code(), 0xFFFFFFFFu);
                EXPECT_EQ(e.context()->description(), "wrong statement prefix");
            }
        }
    }
}

// The mapping is shared by the whole process, so this record is kept for one test; defining it
// anywhere else could spoil the check made before the definition.
struct late : persistent {
    int x = 0;
};
struct late_schema : schema<late_schema> {
    late_schema() { TableDefinition<late>("late", *this).Field(&late::x, "x"); }
};

// Null before the definition fails and constructs nothing; afterwards every argument is ignored.
TEST(OplSchema, InstanceBeforeAndAfterDefinition) {
    using mapping = late_schema::mapping<late>;
    try {
        mapping::Instance(nullptr);
        FAIL() << "no error";
    } catch (const opl_error<opl_invalid_argument_error_type>& e) {
        EXPECT_EQ(e.context()->description(), "wrong mapping name");
        EXPECT_EQ(e.context()->code(), 0xFFFFFFFFu);
    }
    // Constructing the schema is what defines the mapping, so this line must stay below the
    // failing call above.
    const late_schema defined;
    EXPECT_STREQ(mapping::Instance(nullptr).Name(), "late");
    // The schema's list points at the very mapping that Instance returns, so the name "other"
    // neither renames it nor creates a second one.
    EXPECT_EQ(&mapping::Instance("other"), defined.Tables()[0]);
    EXPECT_EQ(mapping::Instance("other").CreateStatement(), "create table late (x int);");
}

struct grown : persistent {
    int x = 0;
    // Left out of grown_schema on purpose of the test below, which adds it after the texts exist.
    int y = 0;
};
struct grown_schema : schema<grown_schema> {
    grown_schema() { TableDefinition<grown>("grown", *this).Field(&grown::x, "x", true); }
};

// Statements are built once; a column added later changes the column list, not the texts.
TEST(OplSchema, StatementsAreBuiltOnce) {
    using mapping = grown_schema::mapping<grown>;
    const grown_schema defined;
    // Held by non-const reference, since the test goes on to change the shared mapping itself.
    mapping& table = mapping::Instance(nullptr);
    table.AddField(
        typed_field<grown, int, SQLiteHelperDetail::SQLiteTypesFactory>("y", &grown::y, false));
    // The definition has already built the texts, so this second call leaves them as they were,
    // without y.
    table.BuildStatements();
    EXPECT_EQ(table.CreateStatement(), "create table grown (x int primary key);");
    EXPECT_EQ(table.InsertStatement(), "insert into grown (x) values(:x);");
    EXPECT_EQ(table.UpdateStatement(), "update grown set x=:x where x=:x;");
    EXPECT_EQ(table.DeleteStatement(), "delete from grown where x=:x;");
    // The prefixed text is put together from the current column list at each call, which is why y
    // appears here and not in the stored text.
    EXPECT_EQ(table.CreateStatementFor("p"), "create table p.grown (x int primary key,y int);");
}

struct clash : persistent {
    int x = 0;
    int y = 0;
    int z = 0;
};
// The second Field repeats the column name "x" and throws, so the call for z is never reached.
struct clash_schema : schema<clash_schema> {
    clash_schema() {
        TableDefinition<clash>("clash", *this)
            .Field(&clash::x, "x")
            .Field(&clash::y, "x")
            .Field(&clash::z, "z");
    }
};

// A failing definition still builds the statements of the columns added before the failure,
// and the error leaves the schema's constructor.
TEST(OplSchema, FailedDefinitionKeepsColumnsSoFar) {
    EXPECT_THROW(clash_schema(), opl_error<opl_invalid_argument_error_type>);
    // No clash_schema object exists after the throw, yet the mapping outlives it and counts as
    // defined, so null is accepted here.
    const auto& table = clash_schema::mapping<clash>::Instance(nullptr);
    // Only x is left: y was refused for its name and z came after the failure.
    EXPECT_EQ(table.Fields().size(), 1u);
    EXPECT_EQ(table.CreateStatement(), "create table clash (x int);");
    EXPECT_EQ(table.DeleteStatement(), "delete from clash where rowid=:rowid;");
}

}  // namespace
