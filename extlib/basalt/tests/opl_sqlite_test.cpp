// The mappings' statement texts run unchanged on a real SQLite database with their named
// parameters bound: create, insert, update by key or row id, delete, and prefixed statements on
// an attached database; rows read back decode into the records written.
#include "basalt/opl/qb_objects.h"
#include "basalt/opl/schema.h"
#include "basalt/opl/variant_rows.h"
#include "basalt/testing/sql_binder.h"

#include "com/owners.h"
#include "testing/temp_folder.h"
#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace basalt::opl;
using basalt::testing::RecordParameters;
using basalt::testing::RowFromSql;
using basalt::testing::SqlDatabase;
using basalt::testing::SqlRow;

// A table without key columns: updated and deleted by row id.
struct note : persistent {
    std::wstring text;
    std::vector<unsigned char> data;
    bool flag = false;
};
// Constructing it defines the mapping; no Field call passes the key mark, so the where clauses
// fall back to the row id.
struct notes_schema : schema<notes_schema> {
    notes_schema() {
        TableDefinition<note>("notes", *this)
            .Field(&note::text, "text")
            .Field(&note::data, "data")
            .Field(&note::flag, "flag");
    }
};

// Relies on the storage schema listing objects first and objattrs second.
const table_base& Objects() { return *qb::schema::Instance().Tables()[0]; }
// The same table as Objects(), but with its record type, which binding and decoding need.
// Instance(nullptr) works only once the schema is defined, so qb::schema::Instance() must have run
// before, as it does through Objects() or Tables() in these tests.
const auto& ObjectMapping() { return qb::schema::mapping<qb::object>::Instance(nullptr); }

// A tuple of references compares all the listed members without copying them. The row id is left
// out because the database assigns it, so a record read back has one that the written record
// lacks.
auto Fields(const qb::object& o) {
    return std::tie(o.uuid, o.path, o.name, o.virname, o.virtype, o.level, o.time, o.size, o.status,
                    o.sent, o.user);
}

// "select rowid,<columns> from <table>" from the mapping's own columns.
std::string SelectAll(const table_base& table, const std::string& qualified) {
    // The row id is not among Fields() and is named by hand. Coming first, it also lets each
    // column simply add a comma, as in "select rowid,uuid,attrs,rights from objattrs order by
    // rowid;".
    std::string text = "select rowid";
    for (const auto& field : table.Fields()) text.append(",").append(field->Name());
    // The fixed order lets the tests address rows by index.
    return text + " from " + qualified + " order by rowid;";
}

// The selected rows as a page of row VARIANTs, decoded.
std::vector<qb::object> ReadObjects(SqlDatabase& db, const std::string& qualified) {
    std::vector<platform::unique_variant> rows;
    for (const SqlRow& row : db.Run(SelectAll(Objects(), qualified))) {
        rows.push_back(RowFromSql<qb::object>(ObjectMapping(), row));
    }
    const platform::unique_variant page = platform::testing::Items(std::move(rows));
    std::vector<qb::object> objects;
    // A fatal assertion needs a function returning void, so a failed decode is only recorded here
    // and the objects gathered so far are returned.
    EXPECT_TRUE(qb::ExtractObjects(*page.get(), objects));
    return objects;
}

// The uuid is not set here and stays as qb::object initialises it. Two results stored in one table
// must differ in it, because it is the primary key.
qb::object Stored(const wchar_t* name, unsigned int size) {
    qb::object o;
    o.path = L"%ZELKTarvoAPPDATA%\\Карантин\\" + std::wstring(name);
    o.name = name;
    o.virname = L"EICAR-Test-File";
    o.size = size;
    // The value needs more than 32 bits, so a time cut to a 32-bit integer on the way would not
    // compare equal.
    o.time = 0x07EA0C16100F0E00;
    o.user = L"Пользователь";
    return o;
}

class OplSqlite : public platform::testing::TempFolderTest {
protected:
    std::string File(const char* name) const { return (root() / name).string(); }
};

TEST_F(OplSqlite, ObjectsCreateInsertUpdateDelete) {
    SqlDatabase db(File("storage.db"));
    for (const table_base* table : qb::schema::Instance().Tables()) {
        db.Run(table->CreateStatement());
    }
    // 4000000000 is above 2147483647; passed through a signed 32-bit integer it would come back as
    // -294967296. The second object covers size zero and a name outside ASCII.
    const qb::object first = Stored(L"a.exe", 4000000000u);
    const qb::object second = Stored(L"б.dll", 0);
    for (const qb::object* o : {&first, &second}) {
        db.Run(Objects().InsertStatement(), RecordParameters(ObjectMapping(), *o));
        EXPECT_EQ(db.Changes(), 1);
    }

    std::vector<qb::object> read = ReadObjects(db, "objects");
    ASSERT_EQ(read.size(), 2u);
    // SQLite numbers the rows of a new table from 1. A text primary key does not replace the row
    // id, so both exist side by side.
    EXPECT_EQ(read[0].rowid(), 1);
    EXPECT_EQ(read[1].rowid(), 2);
    EXPECT_EQ(Fields(read[0]), Fields(first));
    EXPECT_EQ(Fields(read[1]), Fields(second));

    // Starting from the row read back keeps its uuid, which the update uses to find the row.
    qb::object changed = read[1];
    changed.path = L"D:\\restored";
    changed.status = 7;
    db.Run(Objects().UpdateStatement(), RecordParameters(ObjectMapping(), changed));
    EXPECT_EQ(db.Changes(), 1) << "updated by its uuid";
    read = ReadObjects(db, "objects");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(Fields(read[1]), Fields(changed));
    EXPECT_EQ(Fields(read[0]), Fields(first));

    // The delete text names only :uuid while the whole record is passed, so the binder has to
    // accept parameters that a statement does not use.
    db.Run(Objects().DeleteStatement(), RecordParameters(ObjectMapping(), first));
    EXPECT_EQ(db.Changes(), 1);
    read = ReadObjects(db, "objects");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].uuid, changed.uuid);
    // Deleting the first row does not renumber the second.
    EXPECT_EQ(read[0].rowid(), 2);
}

// The key is the uuid: a second insert of the same object is refused by the database.
TEST_F(OplSqlite, UuidIsTheKey) {
    SqlDatabase db(":memory:");
    db.Run(Objects().CreateStatement());
    const qb::object o = Stored(L"x", 1);
    // This insert stands outside EXPECT_THROW, so a failure of the first one cannot pass for the
    // expected refusal.
    db.Run(Objects().InsertStatement(), RecordParameters(ObjectMapping(), o));
    EXPECT_THROW(db.Run(Objects().InsertStatement(), RecordParameters(ObjectMapping(), o)),
                 std::runtime_error);
}

// Prefixed statements address a table of an attached database, apart from the main one.
TEST_F(OplSqlite, PrefixedStatementsOnAttachedDatabase) {
    SqlDatabase db(File("main.db"));
    // The file name is bound as a parameter, so quotes or spaces in the path need no escaping. The
    // name after "as" must equal the prefix given to the statements below.
    db.Run("attach database :file as backup;", {{":file", File("backup.db")}});
    // The main database gets a table of the same name, so an insert that lost its prefix would
    // succeed there and be caught by the emptiness check.
    db.Run(Objects().CreateStatement());
    db.Run(Objects().CreateStatementFor("backup"));
    const qb::object o = Stored(L"kept.bin", 12);
    db.Run(Objects().InsertStatementFor("backup"), RecordParameters(ObjectMapping(), o));
    EXPECT_TRUE(ReadObjects(db, "objects").empty());
    const std::vector<qb::object> read = ReadObjects(db, "backup.objects");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(Fields(read[0]), Fields(o));
}

// Blobs keep every byte; the attributes row decodes into the record written.
TEST_F(OplSqlite, AttributesKeepTheirRights) {
    SqlDatabase db(":memory:");
    const table_base& table = *qb::schema::Instance().Tables()[1];
    const auto& mapping = qb::schema::mapping<qb::attributes>::Instance(nullptr);
    db.Run(table.CreateStatement());
    qb::attributes written;
    written.uuid = qb::NewUuid();
    written.attrs = 0x20;
    // Zero bytes at both ends would cut short a blob handled as a C string, and the bytes above
    // 0x7F show up sign or text conversions. They are char literals because a plain 0x80 would be
    // a narrowing error where char is signed.
    written.rights = {0, 1, '\x7F', '\x80', '\xFF', 0};
    db.Run(table.InsertStatement(), RecordParameters(mapping, written));
    const std::vector<SqlRow> rows = db.Run(SelectAll(table, "objattrs"));
    ASSERT_EQ(rows.size(), 1u);
    const platform::unique_variant row = RowFromSql<qb::attributes>(mapping, rows[0]);
    qb::attributes read;
    ASSERT_TRUE(detail::RowToRecord(mapping, *row.get(), read));
    EXPECT_EQ(read.rowid(), 1);
    EXPECT_EQ(read.uuid, written.uuid);
    EXPECT_EQ(read.attrs, 0x20);
    EXPECT_EQ(read.rights, written.rights);
}

// Without key columns, update and delete go by the row id bound as ":rowid".
TEST_F(OplSqlite, UnkeyedTableByRowId) {
    // Must come before the next line, which throws while the mapping is undefined.
    const notes_schema defined;
    const auto& mapping = notes_schema::mapping<note>::Instance(nullptr);
    SqlDatabase db(":memory:");
    db.Run(mapping.CreateStatement());
    // One record serves all three inserts; the insert text does not name the row id, so SQLite
    // assigns 1, 2 and 3.
    note n;
    for (const wchar_t* text : {L"one", L"two", L"three"}) {
        n.text = text;
        db.Run(mapping.InsertStatement(), RecordParameters(mapping, n));
    }
    // From here the row id chooses the row: 2 is the one inserted as "two".
    n.set_rowid(2);
    n.text = L"второй";
    n.data = {9, 8};
    n.flag = true;
    db.Run(mapping.UpdateStatement(), RecordParameters(mapping, n));
    EXPECT_EQ(db.Changes(), 1);
    // Only the row id changes, and the record still holds the new text; the row "one" is deleted
    // all the same, since no other column is compared.
    n.set_rowid(1);
    db.Run(mapping.DeleteStatement(), RecordParameters(mapping, n));
    EXPECT_EQ(db.Changes(), 1);

    const std::vector<SqlRow> rows = db.Run(SelectAll(mapping, "notes"));
    ASSERT_EQ(rows.size(), 2u);
    note read;
    // The temporary row lives until the whole expression ends, so the raw pointer stays valid
    // during the decode.
    ASSERT_TRUE(detail::RowToRecord(mapping, *RowFromSql<note>(mapping, rows[0]).get(), read));
    EXPECT_EQ(read.rowid(), 2);
    EXPECT_EQ(read.text, L"второй");
    EXPECT_EQ(read.data, (std::vector<unsigned char>{9, 8}));
    EXPECT_TRUE(read.flag);
    // The same record is reused with its flag still true, so the last check also shows that a
    // stored false overwrites the old value.
    ASSERT_TRUE(detail::RowToRecord(mapping, *RowFromSql<note>(mapping, rows[1]).get(), read));
    EXPECT_EQ(read.text, L"three");
    EXPECT_FALSE(read.flag);
}

// The binder refuses a parameter the statement names but the caller did not give.
TEST_F(OplSqlite, MissingParameterIsRefused) {
    SqlDatabase db(":memory:");
    db.Run(Objects().CreateStatement());
    basalt::testing::SqlParameters parameters = RecordParameters(ObjectMapping(), Stored(L"x", 1));
    // Parameters are keyed with their colon. SQLite itself would treat an unbound one as null and
    // store the row, so the error has to come from the binder.
    parameters.erase(":user");
    EXPECT_THROW(db.Run(Objects().InsertStatement(), parameters), std::runtime_error);
}

}  // namespace
