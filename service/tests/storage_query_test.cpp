// Opening a storage with a query: the filter language's forms become a where clause with
// parameters, the sorting an order clause; what the open storage then returns.
#include "storage_query.h"

#include "service_test_support.h"

#include "basalt/opl/variant_rows.h"
#include "blgate/qb_storage.h"

#include "com/bstr_text.h"
#include "com/owners.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using Orvex::Service::detail::ObjectColumns;
using Orvex::Service::detail::ParseStorageQuery;

// Joins the parameters with '|' in their stored order, so one string comparison covers their
// number, order and kind. Numbers stand bare and texts get an "s:" prefix, which keeps the number
// 401 apart from the text '401'; no parameters give an empty string.
std::string Params(const Orvex::Service::detail::StorageQuery& query) {
    std::string out;
    for (const auto& p : query.params) {
        if (!out.empty()) out += '|';
        // get_if answers null when the variant holds the other kind, which sends texts to the else
        // branch.
        if (const auto* n = std::get_if<std::int64_t>(&p)) {
            out += std::to_string(*n);
        } else {
            out += "s:" + std::get<std::string>(p);
        }
    }
    return out;
}

// Each row pins the whole result: where clause, parameters and order. A value from the filter
// shows up only as a ? in the where clause and as an entry in the parameters. Sorting by a column
// adds rowid in the same direction, so rows with equal keys still have one fixed order.
TEST(StorageQuery, FormsOfTheFilterLanguage) {
    struct Case {
        const wchar_t* text;
        const char* where;
        const char* params;
        const char* order;
    };
    // The C++ literals double each backslash once more. The long pattern reads '%50\\%_a\\b%' in
    // the filter; unescaping gives %50\%_a\b%, then the like form doubles backslashes and turns _
    // into \_ while % stays a wildcard, giving %50\\%\_a\\b%. The size 18446744073709551615 comes
    // back as -1 because the unsigned 64-bit value keeps its bits in a signed parameter.
    const Case cases[] = {
        {L"", "", "", ""},
        {L"(){}", "", "", ""},
        {L"(){name,a}", "", "", "name asc,rowid asc"},
        {L"(){time,d}", "", "", "time desc,rowid desc"},
        {L"(level!=i'401'){}", "level<>?", "401", ""},
        {L"(time>=i'565486591407947776'){}", "time>=?", "565486591407947776", ""},
        {L"(size<=i'18446744073709551615'){}", "size<=?", "-1", ""},
        {L"(virtype==i'-2147483648'){}", "virtype=?", "-2147483648", ""},
        {L"(name==s'a%b'){}", "name=?", "s:a%b", ""},
        {L"(name==s'a\\\\'){}", "name=?", "s:a\\", ""},
        {L"(name==s'it\\'s'){}", "name=?", "s:it's", ""},
        {L"(name like s'%50\\\\%_a\\\\b%'){}", "name like ? escape '\\'", "s:%50\\\\%\\_a\\\\b%",
         ""},
        {L"(name like s'%%'){}", "name like ? escape '\\'", "s:%%", ""},
        {L"(name like s'%50\\\\%_a\\\\b%' and time>=i'1' and level!=i'401'){path,d}",
         "name like ? escape '\\' and time>=? and level<>?", "s:%50\\\\%\\_a\\\\b%|1|401",
         "path desc,rowid desc"},
        {L"((status==i'106' or status==i'105') and sent==i'0'){}",
         "(status=? or status=?) and sent=?", "106|105|0", ""},
        {L"(name==s'\u0444\u0430\u0439\u043b'){}", "name=?", "s:\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "query " << testing::PrintToString(std::wstring(c.text)));
        const auto query = ParseStorageQuery(c.text, ObjectColumns());
        // Dereferencing an empty optional is undefined, so a refused text has to end the test
        // here.
        ASSERT_TRUE(query.has_value());
        EXPECT_EQ(query->where, c.where);
        EXPECT_EQ(Params(*query), c.params);
        EXPECT_EQ(query->order, c.order);
    }
}

// A refused text gives an empty optional; the reason for the refusal is not reported. Column and
// direction become part of the order clause itself, not parameters, so extra text in the sorting
// part has to be refused just like extra text in the filter.
TEST(StorageQuery, MalformedTextsAreNoQuery) {
    const wchar_t* const texts[] = {
        L"name==s'a'",                         // no parentheses
        L"(name==s'a')",                       // no sorting part
        L"(name==s'a'){name}",                 // sorting without a direction
        L"(){name,x}",                         // another direction
        L"(){rowid;drop table objects,a}",     // no column
        L"(){name,a;x}",                       // direction with more
        L"(evil==i'1'){}",                     // unknown column
        L"(name=s'a'){}",                      // unknown operator
        L"(name==s'a){}",                      // unterminated text
        L"(name==s'a\\x'){}",                  // unknown escape
        L"(name==i'1x'){}",                    // not a number
        L"(name==i'99999999999999999999'){}",  // beyond 64 bits
        L"(name like i'1'){}",                 // like needs a text
        L"(name==s'a' and){}",                 // missing operand
        L"((name==s'a'){}",                    // unbalanced
        L"(name==s'a') or 1=1 --){}",          // text outside a literal
        L"(name==s'a'andlevel==i'1'){}",       // no blanks around the word
    };
    for (const wchar_t* text : texts) {
        EXPECT_FALSE(ParseStorageQuery(text, ObjectColumns()).has_value())
            << testing::PrintToString(std::wstring(text));
    }
    // Nesting is bounded.
    const std::wstring deep =
        L"(" + std::wstring(1000, L'(') + L"level==i'1'" + std::wstring(1000, L')') + L"){}";
    // The 1001 opening parentheses are all closed again and the comparison inside is valid, so
    // only the depth can make the parser refuse this text.
    EXPECT_FALSE(ParseStorageQuery(deep, ObjectColumns()).has_value());
}

using StorageQueryOpen = service_test::ServiceTest;

// Objects put straight into the quarantine's table.
void InsertObjects(const std::filesystem::path& db_file) {
    sqlite3* db = nullptr;
    // A failed ASSERT leaves this helper but not the calling test, and it compiles only because
    // the function returns void.
    ASSERT_EQ(sqlite3_open(db_file.c_str(), &db), SQLITE_OK);
    // Ids, times, names and levels each put the three rows in a different order, so sorting by the
    // wrong column shows. One rowid is negative, and one name holds a real percent sign for the
    // escaped like pattern.
    const char* sql =
        "insert into objects(rowid,uuid,path,name,virname,virtype,level,time,size,status,sent,"
        "user) values"
        "(10,'00000000-0000-0000-0000-00000000000a','C:\\a','b.txt','V',1,1,300,1,106,0,'u'),"
        "(11,'00000000-0000-0000-0000-00000000000b','C:\\a','a.txt','V',1,2,100,1,105,0,'u'),"
        "(-5,'00000000-0000-0000-0000-00000000000c','C:\\a','50%.txt','V',1,3,200,1,1,0,'u')";
    char* error = nullptr;
    // The error text is set only on failure; a null pointer must not be streamed as a string,
    // hence the empty text in its place.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Opens the quarantine with the query and returns the ids from the summary that Open fills. The
// result of GetStorage goes to hr first and is then replaced by that of Open, so S_OK in hr means
// that both calls succeeded.
std::vector<long long> OpenedIds(BLGate::IController* controller, const wchar_t* text,
                                 HRESULT* hr) {
    platform::unique_bstr query(SysAllocString(text));
    platform::com_ptr<IUnknown> unknown;
    *hr = controller->GetStorage(1, query.get(), unknown.put());
    // A refused query ends here with no ids, before the interface pointer is used.
    if (FAILED(*hr)) return {};
    auto storage = unknown.query<BLGate::IQBStorage>();
    platform::unique_variant summary;
    *hr = storage->Open(summary.put());
    std::vector<long long> ids;
    EXPECT_TRUE(basalt::opl::VariantToRowIds(*summary.get(), ids));
    return ids;
}

// The open storage's ids pass its filter in its order; the rows follow the request's order,
// and deleting or clearing removes rows.
TEST_F(StorageQueryOpen, OpenFiltersAndSortsThenDeleteAndClearRemove) {
    {
        // InsertObjects creates no table and relies on the one in storage.db, so the storage is
        // asked for first. The block releases the reference before the second connection writes.
        platform::com_ptr<IUnknown> made;
        ASSERT_EQ(controller_->GetStorage(1, nullptr, made.put()), S_OK);
    }
    InsertObjects(root() / "data" / "quarantine" / "storage.db");
    struct Case {
        const wchar_t* text;
        HRESULT hr;
        std::vector<long long> ids;
    };
    // No query gives ascending ids. Times 100, 200 and 300 give 11, -5, 10. The pattern '%\%%'
    // wants a real percent sign and finds only 50%.txt, while '.TXT' finds all three because
    // SQLite's like ignores ASCII case. A doubled quote is no escape here: the text ends after x
    // and the rest makes the query invalid.
    const Case cases[] = {
        {L"", S_OK, {-5, 10, 11}},
        {L"(){time,a}", S_OK, {11, -5, 10}},
        {L"(){name,d}", S_OK, {10, 11, -5}},
        {L"((status==i'106' or status==i'105')){level,d}", S_OK, {11, 10}},
        {L"(name like s'%\\%%'){}", S_OK, {-5}},
        {L"(name like s'%.TXT'){}", S_OK, {-5, 10, 11}},
        {L"(name==s'a.txt' or name==s'x'' or 1=1'){}", E_INVALIDARG, {}},
        {L"(){name,a desc}", E_INVALIDARG, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        // Starts as a failure so that a call which leaves it untouched cannot pass for S_OK.
        HRESULT hr = E_FAIL;
        EXPECT_EQ(OpenedIds(controller_.get(), c.text, &hr), c.ids);
        EXPECT_EQ(hr, c.hr);
    }

    platform::com_ptr<IUnknown> unknown;
    ASSERT_EQ(controller_->GetStorage(1, nullptr, unknown.put()), S_OK);
    auto storage = unknown.query<BLGate::IQBStorage>();
    platform::safearray_builder builder;
    // An id asked twice comes back twice, whole; one not stored gives no row.
    ASSERT_EQ(builder.create(VT_VARIANT, 4), S_OK);
    // Four slots for three different ids: 11 stands first and third, and 999999 is not in the
    // table.
    basalt::opl::RowIdToVariant(11, &builder.data<VARIANT>()[0]);
    basalt::opl::RowIdToVariant(-5, &builder.data<VARIANT>()[1]);
    basalt::opl::RowIdToVariant(11, &builder.data<VARIANT>()[2]);
    basalt::opl::RowIdToVariant(999999, &builder.data<VARIANT>()[3]);
    platform::unique_variant request;
    ASSERT_EQ(builder.move_into(request.get()), S_OK);
    platform::unique_variant rows;
    ASSERT_EQ(storage->GetData(*request.get(), rows.put()), S_OK);
    std::vector<long long> order;
    std::vector<std::wstring> names;
    basalt::opl::detail::array_elements page;
    // The page is an array of variants, and each of them holds a row that is again an array of
    // variants.
    ASSERT_TRUE(page.open(*rows.get(), VT_VARIANT));
    for (std::size_t i = 0; i < page.size(); ++i) {
        basalt::opl::detail::array_elements row;
        ASSERT_TRUE(row.open(page.data<VARIANT>()[i], VT_VARIANT));
        long long id = 0;
        // Slot 0 of a row carries its id and slot 3 the text collected in names.
        ASSERT_TRUE(basalt::opl::VariantToRowId(row.data<VARIANT>()[0], id));
        order.push_back(id);
        ASSERT_EQ(row.data<VARIANT>()[3].vt, VT_BSTR);
        names.emplace_back(platform::BstrView(row.data<VARIANT>()[3].bstrVal));
    }
    EXPECT_EQ(order, (std::vector<long long>{11, -5, 11}));
    // Guards the indexing of names below.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_FALSE(names[0].empty());
    EXPECT_EQ(names[2], names[0]) << "the repeated row is whole";

    ASSERT_EQ(storage->DeleteObjects(*request.get()), S_OK);
    HRESULT hr = E_FAIL;
    // The same request, with its repeated and its unknown id, deletes 11 and -5 and still
    // succeeds, leaving only 10.
    EXPECT_EQ(OpenedIds(controller_.get(), L"", &hr), std::vector<long long>{10});
    const platform::unique_variant none;
    // An empty variant is refused rather than taken as a request for every object.
    EXPECT_EQ(storage->DeleteObjects(*none.get()), E_INVALIDARG);
    ASSERT_EQ(storage->Clear(), S_OK);
    EXPECT_TRUE(OpenedIds(controller_.get(), L"", &hr).empty());
}

}  // namespace

namespace {

// The seeded objects fill both storages up to the count once; a second seed adds none.
TEST_F(StorageQueryOpen, SeededObjectsFillBothStoragesOnce) {
    // The count is a total to reach, not a number to add: the second call finds five objects and
    // leaves them.
    ASSERT_EQ(service_->SeedObjects(5), S_OK);
    ASSERT_EQ(service_->SeedObjects(5), S_OK);
    HRESULT hr = E_FAIL;
    // The latest time comes first, so the seeded times rise with the ids.
    EXPECT_EQ(OpenedIds(controller_.get(), L"(){time,d}", &hr),
              (std::vector<long long>{5, 4, 3, 2, 1}));
    // The names count from 0 and the ids from 1, so file3.exe is object 4.
    EXPECT_EQ(OpenedIds(controller_.get(), L"(name==s'file3.exe'){}", &hr),
              std::vector<long long>{4});
    platform::com_ptr<IUnknown> backup;
    ASSERT_EQ(controller_->GetStorage(2, nullptr, backup.put()), S_OK);
    platform::unique_variant summary;
    ASSERT_EQ(backup.query<BLGate::IQBStorage>()->Open(summary.put()), S_OK);
    std::vector<long long> ids;
    ASSERT_TRUE(basalt::opl::VariantToRowIds(*summary.get(), ids));
    EXPECT_EQ(ids.size(), 5u);
}

}  // namespace
