// Records as rows of VARIANTs: the row layout, the form of every value kind both ways, the row
// id form, pages of rows, byte arrays, and what a reader does with malformed or failing input.
#include "basalt/opl/qb_objects.h"
#include "basalt/opl/schema.h"
#include "basalt/opl/variant_rows.h"

#include "com/bstr.h"
#include "com/bstr_text.h"
#include "com/com_error.h"
#include "com/owners.h"
#include "com/safearray.h"
#include "com/safearray_view.h"
#include "crt/time.h"
#include "testing/fault_injection.h"
#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using namespace basalt::opl;
using platform::unique_variant;
using platform::testing::Items;
using platform::testing::List;
using platform::testing::Make;
using platform::testing::Text;

// A record with one column of every value kind.
struct every_kind : persistent {
    // Each default differs from what an empty element reads as, which is 0, false or empty text. A
    // member that kept its value can therefore be told from one that was overwritten: i64 stays 9
    // when its element is passed over.
    char i8 = 1;
    unsigned char u8 = 2;
    short i16 = 3;
    unsigned short u16 = 4;
    int i32 = 5;
    unsigned int u32 = 6;
    long l32 = 7;
    unsigned long ul32 = 8;
    long long i64 = 9;
    unsigned long long u64 = 10;
    bool flag = true;
    std::string narrow = "n";
    std::wstring wide = L"w";
    std::vector<char> bytes = {'b'};
    std::vector<unsigned char> ubytes = {0xFE};

    // The tuple holds references into this record, so it must not outlive it. The row id is left
    // out because it belongs to the base; operator== compares it separately.
    auto Tie() const {
        return std::tie(i8, u8, i16, u16, i32, u32, l32, ul32, i64, u64, flag, narrow, wide, bytes,
                        ubytes);
    }
    bool operator==(const every_kind& other) const {
        return rowid() == other.rowid() && Tie() == other.Tie();
    }
};

// The order of the Field calls is the order of the row's elements. Element 0 is the row id, so
// column n sits at element n + 1: i32 is column 4 and element 5. The type lists, the column
// numbers in CellTable and the switch in CellConversions all depend on this order.
struct kinds_schema : schema<kinds_schema> {
    kinds_schema() {
        TableDefinition<every_kind>("kinds", *this)
            .Field(&every_kind::i8, "i8")
            .Field(&every_kind::u8, "u8")
            .Field(&every_kind::i16, "i16")
            .Field(&every_kind::u16, "u16")
            .Field(&every_kind::i32, "i32")
            .Field(&every_kind::u32, "u32")
            .Field(&every_kind::l32, "l32")
            .Field(&every_kind::ul32, "ul32")
            .Field(&every_kind::i64, "i64")
            .Field(&every_kind::u64, "u64")
            .Field(&every_kind::flag, "flag")
            .Field(&every_kind::narrow, "narrow")
            .Field(&every_kind::wide, "wide")
            .Field(&every_kind::bytes, "bytes")
            .Field(&every_kind::ubytes, "ubytes");
    }
};

// The static schema is constructed on the first call, so the table is defined before its mapping
// is fetched, and only once for all tests.
const kinds_schema::mapping<every_kind>& Kinds() {
    static const kinds_schema defined;
    return kinds_schema::mapping<every_kind>::Instance(nullptr);
}

// Compares the columns that travel in a row. The row id and extra are left out, so tests that care
// about them check them on their own. The result refers into the object and must not outlive it.
auto Fields(const qb::object& o) {
    return std::tie(o.uuid, o.path, o.name, o.virname, o.virtype, o.level, o.time, o.size, o.status,
                    o.sent, o.user);
}

// The id travels as the bits of a VT_R8, not as its numeric value: id 1 becomes the smallest
// denormal double and id -1 a NaN. The argument must stay an integer, since a double would store
// other bits.
unique_variant RowId(long long id) { return Make(VT_R8, id); }

// VariantCopy duplicates texts and arrays, but for a VT_BYREF value it copies only the pointer.
// What such a value points at must outlive the copy.
unique_variant Copy(const VARIANT& v) {
    unique_variant copy;
    EXPECT_EQ(VariantCopy(copy.get(), &v), S_OK);
    return copy;
}

// A VT_ARRAY|VT_I1 of the bytes with lower bound `lower`.
unique_variant Chars(const std::vector<char>& bytes, LONG lower = 0) {
    // The lower bound changes only the index of the first element, not where the data starts, so
    // the bytes are copied to the start of the data whatever the bound is.
    SAFEARRAYBOUND bound = {static_cast<ULONG>(bytes.size()), lower};
    unique_variant v;
    v->vt = VT_ARRAY | VT_I1;
    v->parray = SafeArrayCreate(VT_I1, 1, &bound);
    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(v->parray, &data), S_OK);
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    EXPECT_EQ(SafeArrayUnaccessData(v->parray), S_OK);
    return v;
}

// The elements of a one-dimensional VARIANT array, copied.
std::vector<unique_variant> Elements(const VARIANT& row) {
    platform::safearray_view view;
    EXPECT_EQ(view.open(row.parray, 1, sizeof(VARIANT), VT_VARIANT), S_OK);
    std::vector<unique_variant> elements;
    // Each element is copied, so the result stays valid after the view is closed and the row is
    // released.
    for (std::size_t i = 0; i < view.size(); ++i) elements.push_back(Copy(view.data<VARIANT>()[i]));
    return elements;
}

// Reads the eight bytes as an integer. Going through dblVal would convert the number and lose the
// id or the packed time.
long long Bits(const VARIANT& v) { return v.llVal; }

class OplRows : public ::testing::Test {
protected:
    // Injected failures are global to the process. Clearing them here keeps a test that stops
    // early at an ASSERT from breaking the next one.
    void TearDown() override {
        platform::testing::CancelSafeArrayFailures();
        platform::testing::FailUuidToString(false);
    }
};

// --- Objects: defaults, layout, round trip ---------------------------------------------------

unsigned long long PackedNow(__time64_t when) {
    // Byte 0 stays zero, then come second, minute, hour, day and month with one byte each, and the
    // year in the top two bytes. A time of 16:15:14 gives 0x100F0E00 in the low half. tm_mon
    // counts from 0 and tm_year from 1900, hence the additions. The casts come before the shifts
    // because shifting an int by 32 or more is undefined.
    const std::tm local = *_localtime64(&when);
    return static_cast<unsigned long long>(local.tm_sec) << 8 |
           static_cast<unsigned long long>(local.tm_min) << 16 |
           static_cast<unsigned long long>(local.tm_hour) << 24 |
           static_cast<unsigned long long>(local.tm_mday) << 32 |
           static_cast<unsigned long long>(local.tm_mon + 1) << 40 |
           static_cast<unsigned long long>(local.tm_year + 1900) << 48;
}

TEST_F(OplRows, NewObjectDefaults) {
    // The clock is read on both sides of the construction, so the test still holds when the second
    // changes in between.
    const __time64_t before = _time64(nullptr);
    const qb::object a;
    const __time64_t after = _time64(nullptr);
    const qb::object b;
    EXPECT_EQ(a.rowid(), -1);
    EXPECT_EQ(a.virtype, 301);
    EXPECT_EQ(a.level, 404);
    EXPECT_EQ(a.size, 0u);
    EXPECT_EQ(a.status, 100);
    EXPECT_EQ(a.sent, 0);
    EXPECT_EQ(a.extra, 0);
    EXPECT_TRUE(a.path.empty() && a.name.empty() && a.virname.empty() && a.user.empty());
    for (const qb::object* o : {&a, &b}) {
        // 38 characters are the 36 of a UUID's text plus two braces.
        ASSERT_EQ(o->uuid.size(), 38u) << o->uuid;
        EXPECT_EQ(o->uuid.front(), L'{');
        EXPECT_EQ(o->uuid.back(), L'}');
        // The search starts after the opening brace and must stop at index 37, the closing one, so
        // the 36 characters between are lower-case hexadecimal digits or dashes.
        EXPECT_EQ(o->uuid.find_first_not_of(L"0123456789abcdef-", 1), 37u) << o->uuid;
    }
    EXPECT_NE(a.uuid, b.uuid);
    const auto packed = static_cast<unsigned long long>(a.time);
    EXPECT_TRUE(packed == PackedNow(before) || packed == PackedNow(after)) << std::hex << packed;
    EXPECT_EQ(packed & 0xFF, 0u);
}

// A UUID that cannot be turned into text makes no object.
TEST_F(OplRows, UuidTextFailureMakesNoObject) {
    // This failure stays on until TearDown turns it off, so it meets both the direct call and the
    // constructor below.
    platform::testing::FailUuidToString(true);
    try {
        qb::NewUuid();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "new_uuid failed: UuidToString return error");
    }
    EXPECT_THROW(qb::object(), std::runtime_error);
}

// The values are picked to expose a wrong conversion. The level is the largest 32-bit signed
// number, the size is too large for a signed 32-bit one, the virtype is negative and two texts
// hold Cyrillic. The extra value of 99 is there to show that it does not travel.
qb::object Sample() {
    qb::object o;
    o.set_rowid(-1);
    o.uuid = L"{00000000-1111-2222-3333-444444444444}";
    o.path = L"C:\\quarantine\\файл";
    o.name = L"файл.exe";
    o.virname = L"EICAR-Test-File";
    o.virtype = -7;
    o.level = 2147483647;
    o.time = 0x07EA0C16100F0E00;
    o.size = 4000000000u;
    o.status = 3;
    o.sent = 1;
    o.user = L"DOMAIN\\Пользователь";
    o.extra = 99;
    return o;
}

TEST_F(OplRows, ObjectRowLayout) {
    unique_variant row;
    ASSERT_TRUE(qb::ObjectToRow(Sample(), row.get()));
    ASSERT_EQ(row->vt, VT_ARRAY | VT_VARIANT);
    LONG lower = -1;
    ASSERT_EQ(SafeArrayGetLBound(row->parray, 1, &lower), S_OK);
    EXPECT_EQ(lower, 0);
    const std::vector<unique_variant> e = Elements(*row.get());
    // The row id comes first, then the eleven columns in the order of Fields. The packed time
    // takes the same VT_R8 form as the id, and the unsigned size is VT_UINT where the signed
    // numbers are VT_I4.
    const VARTYPE types[] = {VT_R8, VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_I4,
                             VT_I4, VT_R8,   VT_UINT, VT_I4,   VT_I4,   VT_BSTR};
    ASSERT_EQ(e.size(), std::size(types));
    for (std::size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i]->vt, types[i]) << "element " << i;
    unsigned char id_bytes[8];
    // As a double, all ones is a NaN and compares unequal even to itself, so the bytes are checked
    // instead.
    std::memcpy(id_bytes, &e[0]->llVal, 8);
    for (const unsigned char byte : id_bytes) EXPECT_EQ(byte, 0xFF) << "row id -1 is all ones";
    EXPECT_EQ(Bits(*e[7].get()), 0x07EA0C16100F0E00) << "the packed time's bits, not a number";
    EXPECT_EQ(e[8]->uintVal, 4000000000u);
    EXPECT_EQ(e[5]->lVal, -7);
    EXPECT_EQ(platform::BstrToWString(e[11]->bstrVal), L"DOMAIN\\Пользователь");
}

// Back into a default object: every column equal; the extra value is not in the row.
TEST_F(OplRows, ObjectRoundTrip) {
    qb::object source = Sample();
    // The set bits of this id span 57 places, more than the 53 a double can hold. An id converted
    // to a number on the way, instead of carried as bits, would come back changed.
    source.set_rowid(0x123456789ABCDEF0);
    unique_variant row;
    ASSERT_TRUE(qb::ObjectToRow(source, row.get()));
    qb::object read;
    // The source holds 99 here, so a 5 after the read shows that the member was neither copied nor
    // reset.
    read.extra = 5;
    ASSERT_TRUE(qb::RowToObject(*row.get(), read));
    EXPECT_EQ(read.rowid(), 0x123456789ABCDEF0);
    EXPECT_EQ(Fields(read), Fields(source));
    EXPECT_EQ(read.extra, 5);
}

// A row that cannot be put into an array is a failure, and the output stays as it was.
TEST_F(OplRows, ObjectToRowFailuresLeaveOutput) {
    EXPECT_FALSE(qb::ObjectToRow(Sample(), nullptr));
    unique_variant out = platform::testing::I4(123);
    // The output is made before the failure is armed, so the failure meets an array of the row.
    // The output still holds 123 afterwards, so it may be replaced only once the row is complete.
    platform::testing::FailNextSafeArrayCreate();
    EXPECT_FALSE(qb::ObjectToRow(Sample(), out.get()));
    EXPECT_EQ(out->vt, VT_I4);
    EXPECT_EQ(out->lVal, 123);
}

// --- Every value kind -------------------------------------------------------------------------

TEST_F(OplRows, EveryKindWrittenAndReadBack) {
    // Most numbers lie at or near an end of their range, where a wrong width or sign changes them:
    // 200 as a signed char would be -56, and 65000 as a signed short would be -536.
    every_kind source;
    source.set_rowid(42);
    source.i8 = -8;
    source.u8 = 200;
    source.i16 = -16000;
    source.u16 = 65000;
    source.i32 = -2000000000;
    source.u32 = 4000000000u;
    source.l32 = -2147483647 - 1;
    source.ul32 = 4294967295u;
    source.i64 = std::numeric_limits<long long>::min();
    source.u64 = std::numeric_limits<unsigned long long>::max();
    source.flag = false;
    source.narrow = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in the ANSI code page
    // The length is given because the constructor from a plain literal would stop at the NUL and
    // keep only the first letter.
    source.wide = std::wstring(L"a\0b", 3);
    source.bytes = {};
    source.ubytes = {0, 0x80, 0xFF};
    unique_variant row;
    ASSERT_TRUE(detail::RecordToRow(Kinds(), source, row.get()));
    const std::vector<unique_variant> e = Elements(*row.get());
    // int and long keep separate types although both take 32 bits: VT_INT and VT_UINT against
    // VT_I4 and VT_UI4. The 64-bit kinds share the bit form of the row id, bool is written as
    // VT_INT, and both byte vectors become arrays of VT_I1, the unsigned one too.
    const VARTYPE types[] = {VT_R8,   VT_I1,   VT_UI1,           VT_I2,           VT_UI2, VT_INT,
                             VT_UINT, VT_I4,   VT_UI4,           VT_R8,           VT_R8,  VT_INT,
                             VT_BSTR, VT_BSTR, VT_ARRAY | VT_I1, VT_ARRAY | VT_I1};
    ASSERT_EQ(e.size(), std::size(types));
    for (std::size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i]->vt, types[i]) << "element " << i;
    EXPECT_EQ(e[11]->intVal, 0) << "false is VT_INT 0";
    EXPECT_EQ(platform::BstrToWString(e[12]->bstrVal), L"Привет");
    EXPECT_EQ(SysStringLen(e[13]->bstrVal), 3u) << "wide text is copied whole";
    EXPECT_EQ(e[14]->parray->rgsabound[0].cElements, 0u) << "an empty byte column";

    every_kind read;
    ASSERT_TRUE(detail::RowToRecord(Kinds(), *row.get(), read));
    EXPECT_EQ(read, source);
}

// A page made with the columns taken once holds, row by row, what each record's own row holds:
// the same element types, and the same record read back.
TEST_F(OplRows, PageOfRecordsMatchesTheirOwnRows) {
    every_kind changed;
    changed.set_rowid(-1);
    changed.flag = false;
    changed.i64 = std::numeric_limits<long long>::min();
    changed.wide = std::wstring(L"a\0b", 3);
    changed.ubytes = {};
    const every_kind plain;
    // The changed record stands between two plain ones, so a value carried from one row into the
    // next would show in the second or the third.
    const std::vector<every_kind> records = {plain, changed, plain};
    unique_variant page;
    ASSERT_TRUE(detail::RecordsToPage(Kinds(), records, page.get()));
    const std::vector<unique_variant> rows = Elements(*page.get());
    ASSERT_EQ(rows.size(), records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        unique_variant own;
        ASSERT_TRUE(detail::RecordToRow(Kinds(), records[r], own.get()));
        const std::vector<unique_variant> expected = Elements(*own.get());
        const std::vector<unique_variant> made = Elements(*rows[r].get());
        ASSERT_EQ(made.size(), expected.size()) << "row " << r;
        for (std::size_t i = 0; i < made.size(); ++i) {
            // Only the element types are compared directly; the values are checked by reading each
            // row back into a record.
            EXPECT_EQ(made[i]->vt, expected[i]->vt) << "row " << r << " element " << i;
        }
        every_kind read;
        ASSERT_TRUE(detail::RowToRecord(Kinds(), *rows[r].get(), read));
        EXPECT_EQ(read, records[r]) << "row " << r;
    }
    unique_variant empty;
    // No records make a valid page with no rows, which is a success, while a null output is a
    // failure whatever the records are.
    ASSERT_TRUE(detail::RecordsToPage(Kinds(), std::vector<every_kind>(), empty.get()));
    EXPECT_TRUE(Elements(*empty.get()).empty());
    EXPECT_FALSE(detail::RecordsToPage(Kinds(), records, nullptr));

    qb::object object = Sample();
    unique_variant objects;
    ASSERT_TRUE(qb::ObjectsToPage({object}, objects.get()));
    qb::object back;
    // The vector of copied elements is a temporary that lives until the end of this full
    // expression, which is long enough for the read.
    ASSERT_TRUE(qb::RowToObject(*Elements(*objects.get())[0].get(), back));
    EXPECT_EQ(Fields(back), Fields(object));
    EXPECT_EQ(back.rowid(), object.rowid());
}

// A long beyond 32 bits has no VT_I4 form: a failure, not a cut value.
TEST_F(OplRows, LongBeyondThirtyTwoBitsIsRefused) {
    every_kind source;
    // long has 64 bits here, so the shift is valid. The low 32 bits of the result are all zero, so
    // a cut value would look like a plausible 0.
    source.l32 = 1L << 40;
    unique_variant out;
    EXPECT_FALSE(detail::RecordToRow(Kinds(), source, out.get()));
    EXPECT_EQ(out->vt, VT_EMPTY);
    // The signed column is put back in range so that the second failure can come only from the
    // unsigned one, whose low 32 bits are zero too.
    source.l32 = 0;
    source.ul32 = 1UL << 32;
    EXPECT_FALSE(detail::RecordToRow(Kinds(), source, out.get()));
}

// A byte array that cannot be made fails the row instead of leaving the column empty.
TEST_F(OplRows, ByteArrayFailureFailsTheRow) {
    const qb::attributes attrs;
    const auto& mapping = qb::schema::mapping<qb::attributes>::Instance(nullptr);
    unique_variant out = platform::testing::I4(1);
    // The failure is used up by the next array creation. The same call then succeeds below, with
    // the byte array at element 3, behind the row id and two columns.
    platform::testing::FailNextSafeArrayCreate();
    EXPECT_FALSE(detail::RecordToRow(mapping, attrs, out.get()));
    EXPECT_EQ(out->vt, VT_I4);
    ASSERT_TRUE(detail::RecordToRow(mapping, attrs, out.put()));
    EXPECT_EQ(Elements(*out.get())[3]->vt, VT_ARRAY | VT_I1);
}

// One element, the column it is read into and the outcome. The predicate also runs after a failed
// read, where it confirms that the column kept its default.
struct CellCase {
    const char* label;
    std::size_t column;  // 0 = i8 ... 14 = ubytes
    unique_variant element;
    HRESULT error;                                // S_OK when the read succeeds
    std::function<bool(const every_kind&)> read;  // what the record holds afterwards
};

// The cells of the conversion table, with what their references point at.
struct CellTable {
    CellTable();
    // Some cases hold pointers to the members below, and the destructor frees raw_text. A copy
    // would point into the first table and free the same text twice.
    CellTable(const CellTable&) = delete;
    CellTable& operator=(const CellTable&) = delete;
    // The case that refers to this text is still alive at this point, but clearing a VT_BYREF
    // value does not touch its target, so the order does no harm.
    ~CellTable() { SysFreeString(raw_text); }

    double real = 1.5;
    unique_variant referenced_text = Text(L"x");
    unique_variant referenced_id = RowId(77);
    BSTR raw_text = SysAllocString(L"y");
    LONG raw_long = 4;
    std::vector<CellCase> cases;
};

// A BSTR of the characters, embedded NULs included.
unique_variant TextOf(std::wstring_view text) {
    // The view carries its own length, so four characters with a NUL in third place arrive as
    // four.
    unique_variant v;
    v->vt = VT_BSTR;
    v->bstrVal = platform::CopyToBstr(text);
    return v;
}

CellTable::CellTable() {
    const every_kind defaults;
    // The defaults are captured by value because the predicate is stored in the cases and called
    // long after this constructor has returned.
    const auto unchanged = [defaults](const every_kind& r) { return r == defaults; };
    // S_OK with the unchanged predicate marks an element that is passed over without an error: a
    // 64-bit column takes only the row id form and a byte column only arrays of VT_I1. The other
    // columns go through the VARIANT conversion, so 1.5 rounds to 2, digits become numbers, and a
    // bad or too large value raises its HRESULT. A reference is followed only when it points to a
    // VARIANT.
    CellCase table[] = {
        {"I4 into int becomes VT_INT", 4, platform::testing::I4(7), S_OK,
         [](const every_kind& r) { return r.i32 == 7; }},
        {"digits into long", 6, Text(L"12"), S_OK, [](const every_kind& r) { return r.l32 == 12; }},
        {"letters into long", 6, Text(L"abc"), DISP_E_TYPEMISMATCH, unchanged},
        {"300 into char", 0, platform::testing::I4(300), DISP_E_OVERFLOW, unchanged},
        {"-1 into unsigned short", 3, platform::testing::I4(-1), DISP_E_OVERFLOW, unchanged},
        {"text into unsigned int", 5, Text(L"4000000000"), S_OK,
         [](const every_kind& r) { return r.u32 == 4000000000u; }},
        {"R8 1.5 into short rounds", 2, Make(VT_R8, 1.5), S_OK,
         [](const every_kind& r) { return r.i16 == 2; }},
        {"empty into int is 0", 4, unique_variant(), S_OK,
         [](const every_kind& r) { return r.i32 == 0; }},
        {"null into int", 4, Make(VT_NULL), DISP_E_TYPEMISMATCH, unchanged},
        {"non-zero into bool", 10, platform::testing::I4(5), S_OK,
         [](const every_kind& r) { return r.flag; }},
        {"zero into bool", 10, Text(L"0"), S_OK, [](const every_kind& r) { return !r.flag; }},
        {"id bits into long long", 8, RowId(-5), S_OK,
         [](const every_kind& r) { return r.i64 == -5; }},
        {"UI8 into unsigned long long", 9, Make(VT_UI8, ~0ULL), S_OK,
         [](const every_kind& r) { return r.u64 == ~0ULL; }},
        {"I4 into long long keeps it", 8, platform::testing::I4(5), S_OK, unchanged},
        {"UINT into long long keeps it", 8, Make(VT_UINT, 5u), S_OK, unchanged},
        {"wide text into narrow", 11, Text(L"Привет"), S_OK,
         [](const every_kind& r) { return r.narrow == "\xCF\xF0\xE8\xE2\xE5\xF2"; }},
        {"number into narrow", 11, platform::testing::I4(42), S_OK,
         [](const every_kind& r) { return r.narrow == "42"; }},
        {"null text into wide", 12, platform::testing::NullText(), S_OK,
         [](const every_kind& r) { return r.wide.empty(); }},
        {"reference to a VARIANT is followed", 12,
         unique_variant(platform::testing::Ref(VT_BYREF | VT_VARIANT, referenced_text.get())), S_OK,
         [](const every_kind& r) { return r.wide == L"x"; }},
        {"reference to an id is followed", 8,
         unique_variant(platform::testing::Ref(VT_BYREF | VT_VARIANT, referenced_id.get())), S_OK,
         [](const every_kind& r) { return r.i64 == 77; }},
        {"reference to a BSTR is not followed", 12,
         unique_variant(platform::testing::Ref(VT_BYREF | VT_BSTR, &raw_text)), DISP_E_TYPEMISMATCH,
         unchanged},
        {"reference to a long is not followed", 6,
         unique_variant(platform::testing::Ref(VT_BYREF | VT_I4, &raw_long)), DISP_E_TYPEMISMATCH,
         unchanged},
        {"reference to a real is no id", 8,
         unique_variant(platform::testing::Ref(VT_BYREF | VT_R8, &real)), S_OK, unchanged},
        {"I1 array into bytes", 13, Chars({1, 2}), S_OK,
         [](const every_kind& r) {
             return r.bytes == std::vector<char>{1, 2};
         }},
        {"I1 array from lower bound 3", 14, Chars({7, 8, 9}, 3), S_OK,
         [](const every_kind& r) {
             // Indexes 3, 4 and 5 of the array become positions 0, 1 and 2. Reading by index from
             // 0 would miss the data.
             return r.ubytes == std::vector<unsigned char>{7, 8, 9};
         }},
        {"UI1 array into bytes keeps them", 13, platform::testing::Bytes({1}), S_OK, unchanged},
        {"text into bytes keeps them", 14, Text(L"01"), S_OK, unchanged},
        {"I1 into char", 0, Make(VT_I1, static_cast<char>(-5)), S_OK,
         [](const every_kind& r) { return r.i8 == -5; }},
        {"UI4 into unsigned long", 7, Make(VT_UI4, 4000000000u), S_OK,
         [](const every_kind& r) { return r.ul32 == 4000000000ul; }},
        {"I4 into long", 6, platform::testing::I4(-9), S_OK,
         [](const every_kind& r) { return r.l32 == -9; }},
        {"ASCII into narrow", 11, Text(L"kb 42\t~"), S_OK,
         [](const every_kind& r) { return r.narrow == "kb 42\t~"; }},
        {"narrow text ends at a NUL", 11, TextOf(std::wstring_view(L"ab\0c", 4)), S_OK,
         [](const every_kind& r) { return r.narrow == "ab"; }},
        {"wide text keeps a NUL", 12, TextOf(std::wstring_view(L"ab\0c", 4)), S_OK,
         [](const every_kind& r) { return r.wide == std::wstring(L"ab\0c", 4); }},
        {"ASCII then Cyrillic into narrow", 11, Text(L"a\x0416"), S_OK,
         [](const every_kind& r) { return r.narrow == "a\xC6"; }},
    };
    // The elements are moved one by one because a vector built from a braced list would have to
    // copy them.
    for (CellCase& c : table) cases.push_back(std::move(c));
}

// One element read into one column, the row ending after it: the converted value, or the
// conversion's error with the record unchanged.
TEST_F(OplRows, CellConversions) {
    // The row built from a case may hold pointers into this table, so the table must outlive each
    // row.
    const CellTable table;
    const every_kind defaults;
    for (const CellCase& c : table.cases) {
        std::vector<unique_variant> slots;
        // The row id comes first so that the case's element lands in its own column. For column 4
        // the row is the id, four empty elements and then the element, six in all.
        slots.push_back(RowId(-1));
        // Columns before the case's read VT_EMPTY; restore their defaults before comparing.
        for (std::size_t i = 0; i < c.column; ++i) slots.emplace_back();
        slots.push_back(Copy(*c.element.get()));
        const unique_variant row = Items(std::move(slots));
        every_kind record;
        try {
            ASSERT_TRUE(detail::RowToRecord(Kinds(), *row.get(), record)) << c.label;
            // Reaching this line means that nothing was thrown, which is right only for a case
            // without an error. The catch below checks the cases that have one.
            EXPECT_EQ(c.error, S_OK) << c.label << ": no error";
        } catch (const _com_error& e) {
            EXPECT_EQ(e.Error(), c.error) << c.label;
        }
        // The empty columns before read as 0 or empty text; compare the case's column alone.
        every_kind probe = defaults;
        // The row id is taken over as well because the unchanged predicate compares whole records,
        // id included.
        probe.set_rowid(record.rowid());
        // The numbers must follow the order of the Field calls in kinds_schema. A column without
        // an entry would leave the probe at its defaults, and an unchanged case would then pass
        // without checking anything.
        switch (c.column) {
// A macro is used because the members have different types, so no single pointer to member could
// pick one by number.
#define TAKE(n, member)               \
    case n:                           \
        probe.member = record.member; \
        break;
            TAKE(0, i8)
            TAKE(1, u8)
            TAKE(2, i16)
            TAKE(3, u16)
            TAKE(4, i32)
            TAKE(5, u32)
            TAKE(6, l32)
            TAKE(7, ul32)
            TAKE(8, i64)
            TAKE(9, u64)
            TAKE(10, flag)
            TAKE(11, narrow)
            TAKE(12, wide)
            TAKE(13, bytes)
            TAKE(14, ubytes)
#undef TAKE
        }
        // The whole record is compared here, not just the case's column. For letters into the long
        // at column 6, the six empty columns before it had already converted to 0, and none of
        // that may reach the record.
        if (c.error != S_OK) {
            EXPECT_EQ(record, defaults) << c.label << ": a failed read changes nothing";
        }
        EXPECT_TRUE(c.read(probe)) << c.label;
    }
}

// Every cell of the table in a full row of a page, between full rows: each record of the page is
// what one row read into a fresh default record gives, a kept member keeping its default.
TEST_F(OplRows, PageRowsReadAsSingleRows) {
    const CellTable table;
    // These values differ from the defaults so that a leak from the row before can be seen. When
    // an I4 is passed over by i64 in the middle row, that record must hold the default 9 and not
    // the -20 of the first row.
    every_kind sample;
    sample.set_rowid(3);
    sample.narrow = "sample";
    sample.wide = L"sample";
    sample.bytes = {'s', 't'};
    sample.ubytes = {1, 2, 3};
    sample.i64 = -20;
    unique_variant full;
    ASSERT_TRUE(detail::RecordToRow(Kinds(), sample, full.get()));
    for (const CellCase& c : table.cases) {
        std::vector<unique_variant> cells = Elements(*full.get());
        // The added 1 steps over the row id at element 0.
        cells[c.column + 1] = Copy(*c.element.get());
        const unique_variant row = Items(std::move(cells));
        // The record read from the row alone is the reference for the same row inside a page,
        // whether it converts or fails.
        every_kind single;
        HRESULT single_error = S_OK;
        try {
            ASSERT_TRUE(detail::RowToRecord(Kinds(), *row.get(), single)) << c.label;
        } catch (const _com_error& e) {
            single_error = e.Error();
        }
        ASSERT_EQ(single_error, c.error) << c.label;

        // The case's row stands in the middle, so the page shows both what the row before leaves
        // behind and whether the row after is read in full.
        const unique_variant page =
            Items(List(Copy(*full.get()), Copy(*row.get()), Copy(*full.get())));
        // One record marked as kept is already in the output. A success must replace it with
        // three, and an error must leave it, even though the first row of the page was readable.
        std::vector<every_kind> records(1);
        records[0].wide = L"kept";
        try {
            ASSERT_TRUE(detail::ExtractRecords(Kinds(), *page.get(), records)) << c.label;
            EXPECT_EQ(c.error, S_OK) << c.label << ": no error";
        } catch (const _com_error& e) {
            EXPECT_EQ(e.Error(), c.error) << c.label;
            ASSERT_EQ(records.size(), 1u) << c.label;
            EXPECT_EQ(records[0].wide, L"kept") << c.label;
            // After an error there are no new records to compare.
            continue;
        }
        ASSERT_EQ(records.size(), 3u) << c.label;
        EXPECT_EQ(records[0], sample) << c.label;
        EXPECT_EQ(records[1], single) << c.label;
        EXPECT_EQ(records[2], sample) << c.label;
    }
}

// --- The row id form --------------------------------------------------------------------------

TEST_F(OplRows, RowIdForm) {
    unique_variant out = Text(L"kept bits are overwritten");
    unique_variant written;
    ASSERT_TRUE(RowIdToVariant(-1, written.get()));
    EXPECT_EQ(written->vt, VT_R8);
    EXPECT_EQ(written->llVal, -1);
    // A null output is a plain false, not an exception.
    EXPECT_FALSE(RowIdToVariant(1, nullptr));

    unique_variant id = RowId(9);
    // A reference to a reference needs a VARIANT that is itself one, so this value stands between
    // the last case and the id.
    unique_variant nested = unique_variant(platform::testing::Ref(VT_BYREF | VT_VARIANT, id.get()));
    IUnknown* unknown = nullptr;
    double real = 0;
    // The form is decided by the type alone: VT_R8, VT_DATE and VT_UI8 are ids, and VT_I8 is not,
    // although it also has eight bytes. One step through a reference to a VARIANT is allowed; a
    // second step, a null reference or a reference to another type is refused.
    const struct {
        const char* label;
        unique_variant value;
        bool taken;
    } cases[] = {
        {"R8", RowId(9), true},
        {"DATE", Make(VT_DATE, 9LL), true},
        {"UI8", Make(VT_UI8, 9ULL), true},
        {"denormal 1", Make(VT_R8, 1LL), true},
        {"reference to a VARIANT",
         unique_variant(platform::testing::Ref(VT_BYREF | VT_VARIANT, id.get())), true},
        {"UINT", Make(VT_UINT, 9u), false},
        {"I8", Make(VT_I8, 9LL), false},
        {"I4", platform::testing::I4(9), false},
        {"EMPTY", unique_variant(), false},
        {"UNKNOWN", Make(VT_UNKNOWN), false},
        {"reference to R8", unique_variant(platform::testing::Ref(VT_BYREF | VT_R8, &real)), false},
        {"reference to UNKNOWN",
         unique_variant(platform::testing::Ref(VT_BYREF | VT_UNKNOWN, &unknown)), false},
        {"null reference", unique_variant(platform::testing::Ref(VT_BYREF | VT_VARIANT, nullptr)),
         false},
        {"reference to a reference",
         unique_variant(platform::testing::Ref(VT_BYREF | VT_VARIANT, nested.get())), false},
    };
    for (const auto& c : cases) {
        // 1234 appears in none of the cases, so finding it afterwards proves that a refusal did
        // not write to the output.
        long long rowid = 1234;
        EXPECT_EQ(VariantToRowId(*c.value.get(), rowid), c.taken) << c.label;
        // Accepted cases hold the id 9, except the denormal one, which holds 1. The label is made
        // a std::string so that its characters are compared and not its address.
        EXPECT_EQ(rowid, c.taken ? (std::string(c.label) == "denormal 1" ? 1 : 9) : 1234)
            << c.label;
    }
}

// Element 0 is the row id only in its form; otherwise it is the first column.
TEST_F(OplRows, FirstElementIsRowIdOnlyInItsForm) {
    qb::object record;
    record.set_rowid(55);
    // With no id in front, the first text goes to uuid and the second to path, and the record
    // keeps its id of 55.
    const unique_variant by_text = Items(List(Text(L"{u}"), Text(L"p")));
    ASSERT_TRUE(qb::RowToObject(*by_text.get(), record));
    EXPECT_EQ(record.rowid(), 55);
    EXPECT_EQ(record.uuid, L"{u}");
    EXPECT_EQ(record.path, L"p");

    // VT_UINT is a number but not the id form, so the 6 is read into uuid as text instead of
    // replacing the id.
    const unique_variant by_uint = Items(List(Make(VT_UINT, 6u)));
    ASSERT_TRUE(qb::RowToObject(*by_uint.get(), record));
    EXPECT_EQ(record.rowid(), 55);
    EXPECT_EQ(record.uuid, L"6");

    // VT_DATE is an id form, so the 8 becomes the row id and the text after it moves up to uuid.
    const unique_variant by_date = Items(List(Make(VT_DATE, 8LL), Text(L"{d}")));
    ASSERT_TRUE(qb::RowToObject(*by_date.get(), record));
    EXPECT_EQ(record.rowid(), 8);
    EXPECT_EQ(record.uuid, L"{d}");
}

// A short row leaves the remaining members; a failing one leaves the whole record.
TEST_F(OplRows, ShortAndFailingRows) {
    qb::object record = Sample();
    // Three elements cover the row id, uuid and path. The columns from name on have no element and
    // keep the values of Sample.
    const unique_variant shorter = Items(List(RowId(3), Text(L"{s}"), Text(L"p2")));
    ASSERT_TRUE(qb::RowToObject(*shorter.get(), record));
    EXPECT_EQ(record.uuid, L"{s}");
    EXPECT_EQ(record.path, L"p2");
    EXPECT_EQ(record.name, Sample().name);
    EXPECT_EQ(record.user, Sample().user);

    const qb::object before = record;
    // The sixth element is for virtype, and its letters are no number. The id 4 and four texts
    // before it had already converted, yet none of them may show in the record.
    const unique_variant failing =
        Items(List(RowId(4), Text(L"{f}"), Text(L""), Text(L""), Text(L""), Text(L"abc")));
    EXPECT_THROW(qb::RowToObject(*failing.get(), record), _com_error);
    // The id is checked on its own because Fields leaves it out.
    EXPECT_EQ(record.rowid(), before.rowid());
    EXPECT_EQ(Fields(record), Fields(before));
}

// --- Pages ------------------------------------------------------------------------------------

// Each row starts from a fresh default object: nothing of the previous row carries over.
TEST_F(OplRows, ExtractObjectsStartsEachRowFresh) {
    unique_variant first;
    qb::object full = Sample();
    full.set_rowid(5);
    ASSERT_TRUE(qb::ObjectToRow(full, first.get()));
    // The page holds a full row with id 5, a row with nothing but a uuid, a bare number and a row
    // with nothing but id 7. Three of the four elements are rows, so the last row ends up at index
    // 2 of the result.
    const unique_variant page = Items(List(std::move(first), Items(List(Text(L"{second}"))),
                                           platform::testing::I4(1), Items(List(RowId(7)))));
    std::vector<qb::object> objects;
    ASSERT_TRUE(qb::ExtractObjects(*page.get(), objects));
    ASSERT_EQ(objects.size(), 3u) << "the I4 element is no row and is skipped";
    EXPECT_EQ(Fields(objects[0]), Fields(full));
    EXPECT_EQ(objects[0].rowid(), 5);
    EXPECT_EQ(objects[1].rowid(), -1) << "no row id element: the default, not the previous id";
    EXPECT_EQ(objects[1].uuid, L"{second}");
    EXPECT_TRUE(objects[1].path.empty()) << "a short row keeps the defaults";
    EXPECT_EQ(objects[1].virtype, 301);
    EXPECT_EQ(objects[2].rowid(), 7);
    EXPECT_NE(objects[2].uuid, objects[1].uuid) << "a fresh record has its own uuid";
    EXPECT_EQ(objects[2].uuid.size(), 38u);
}

// A conversion error leaves the function and the vector as it was.
TEST_F(OplRows, ExtractObjectsConversionErrorKeepsOutput) {
    unique_variant good;
    ASSERT_TRUE(qb::ObjectToRow(Sample(), good.get()));
    // The first row is good and the second fails at virtype, so the page fails only after one
    // object has been read. That object must not reach the output.
    const unique_variant page = Items(
        List(std::move(good),
             Items(List(RowId(1), Text(L"{x}"), Text(L""), Text(L""), Text(L""), Text(L"abc")))));
    std::vector<qb::object> objects(1);
    objects[0].path = L"kept";
    EXPECT_THROW(qb::ExtractObjects(*page.get(), objects), _com_error);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].path, L"kept");
}

// Counted from the page's own lower bound, which is 1 here.
TEST_F(OplRows, RowIdsSkipOtherElements) {
    // The page has five elements with indexes 1 to 5. Only those in the row id form count: the
    // text 5 is not converted, and the VT_UINT 6 is passed over as well.
    const unique_variant page = platform::testing::VariantArray(
        {{5, 1}}, List(RowId(3), Text(L"5"), Make(VT_UI8, 4ULL), Make(VT_UINT, 6u), RowId(-2)));
    // The 99 must be gone afterwards, which shows that ids replace the old content instead of
    // being added to it.
    std::vector<long long> ids = {99};
    ASSERT_TRUE(VariantToRowIds(*page.get(), ids));
    EXPECT_EQ(ids, (std::vector<long long>{3, 4, -2}));
}

// The shared checks of a received page, for all three page readers: a false result leaves the
// output; the count comes from the array's own bounds.
TEST_F(OplRows, PageChecks) {
    unique_variant rows = Items(List(Items(List(RowId(1), Text(L"{a}"))), Items(List(RowId(2)))));
    unique_variant bytes = Chars({'x', 'y'});
    // A VT_BYREF array value holds the address of an array pointer, so each referenced array needs
    // a pointer variable. The arrays stay owned by rows and bytes, which must live as long as the
    // cases.
    SAFEARRAY* rows_array = rows->parray;
    SAFEARRAY* bytes_array = bytes->parray;
    SAFEARRAY* null_array = nullptr;
    const auto by_bounds = [](LONG lower, std::vector<unique_variant> slots) {
        // The count is taken in its own statement. Inside the call below it could be read after
        // the slots had been moved out, because the order of evaluating arguments is not fixed.
        const auto count = static_cast<ULONG>(slots.size());
        return platform::testing::VariantArray({{count, lower}}, std::move(slots));
    };
    const auto ref = [](VARTYPE vt, void* target) {
        return unique_variant(platform::testing::Ref(vt, target));
    };
    // Each dimension has one element starting at 0, so the number of dimensions is the only ground
    // for refusing these arrays.
    SAFEARRAYBOUND square[2] = {{1, 0}, {1, 0}};
    unique_variant two_dims;
    two_dims->vt = VT_ARRAY | VT_VARIANT;
    two_dims->parray = SafeArrayCreate(VT_VARIANT, 2, square);
    unique_variant two_dim_bytes;
    two_dim_bytes->vt = VT_ARRAY | VT_I1;
    two_dim_bytes->parray = SafeArrayCreate(VT_I1, 2, square);
    // This array has one dimension and one element, so only its element type can cause the
    // refusal.
    unique_variant texts;
    texts->vt = VT_ARRAY | VT_BSTR;
    texts->parray = SafeArrayCreateVector(VT_BSTR, 0, 1);

    const struct {
        const char* label;
        unique_variant page;
        std::size_t rows;  // 0: refused
    } pages[] = {
        {"empty", unique_variant(), 0},
        {"I4", platform::testing::I4(1), 0},
        {"array of BSTR", Copy(*texts.get()), 0},
        {"null array", Make(VT_ARRAY | VT_VARIANT), 0},
        {"two dimensions", Copy(*two_dims.get()), 0},
        {"null array reference", ref(VT_BYREF | VT_ARRAY | VT_VARIANT, nullptr), 0},
        {"reference to a null array", ref(VT_BYREF | VT_ARRAY | VT_VARIANT, &null_array), 0},
        {"lower bound 1",
         by_bounds(1, List(Items(List(RowId(1))), Items(List(RowId(2))), Items(List(RowId(3))))),
         3},
        {"lower bound -2", by_bounds(-2, List(Items(List(RowId(1))))), 1},
        {"array reference", ref(VT_BYREF | VT_ARRAY | VT_VARIANT, &rows_array), 2},
        {"VARIANT reference", ref(VT_BYREF | VT_VARIANT, rows.get()), 2},
    };
    for (const auto& c : pages) {
        // Four is not the row count of any accepted page, so a size of 4 afterwards means that the
        // vector was left alone.
        std::vector<qb::object> objects(4);
        std::vector<long long> ids = {99};
        EXPECT_EQ(qb::ExtractObjects(*c.page.get(), objects), c.rows > 0) << c.label;
        EXPECT_EQ(VariantToRowIds(*c.page.get(), ids), c.rows > 0) << c.label;
        EXPECT_EQ(objects.size(), c.rows > 0 ? c.rows : 4) << c.label;
        // Rows are no ids: an accepted page of rows gives no ids.
        EXPECT_EQ(ids.size(), c.rows > 0 ? 0 : 1) << c.label;
        // With lower bound 1 the last row has index 3. Finding its id here shows that the reading
        // neither starts one row late nor stops one row early.
        if (c.rows == 3) {
            EXPECT_EQ(objects[2].rowid(), 3);
        }
        // A single row passes the same checks as a page, so what is refused as a page must be
        // refused as a row too, with the record left as it was.
        if (c.rows == 0) {
            qb::object record;
            record.path = L"kept";
            EXPECT_FALSE(qb::RowToObject(*c.page.get(), record)) << c.label;
            EXPECT_EQ(record.path, L"kept") << c.label;
        }
    }

    // An array of no bytes is taken and empties the output, unlike a null array, which is refused
    // and leaves it. Arrays of VT_UI1 are refused even when the target is a vector of unsigned
    // char.
    const struct {
        const char* label;
        unique_variant value;
        std::vector<char> read;
        bool taken;
    } arrays[] = {
        {"I1", Copy(*bytes.get()), {'x', 'y'}, true},
        {"lower bound 5", Chars({'a', 'b', 'c'}, 5), {'a', 'b', 'c'}, true},
        {"empty", Chars({}), {}, true},
        {"array reference", ref(VT_BYREF | VT_ARRAY | VT_I1, &bytes_array), {'x', 'y'}, true},
        {"VARIANT reference", ref(VT_BYREF | VT_VARIANT, bytes.get()), {'x', 'y'}, true},
        {"UI1", platform::testing::Bytes({1, 2}), {}, false},
        {"VARIANT array", Copy(*rows.get()), {}, false},
        {"two dimensions", Copy(*two_dim_bytes.get()), {}, false},
        {"null", Make(VT_ARRAY | VT_I1), {}, false},
        {"text", Text(L"xy"), {}, false},
    };
    for (const auto& c : arrays) {
        // Each output starts with one element, so a refusal shows as size 1 and an accepted empty
        // array as size 0.
        std::vector<char> read = {'?'};
        std::vector<unsigned char> uread = {1};
        EXPECT_EQ(ExtractCharArray(*c.value.get(), read), c.taken) << c.label;
        EXPECT_EQ(ExtractCharArray(*c.value.get(), uread), c.taken) << c.label;
        EXPECT_EQ(read, c.taken ? c.read : std::vector<char>{'?'}) << c.label;
        EXPECT_EQ(uread.size(), c.taken ? c.read.size() : 1u) << c.label;
    }
}

// A page whose data cannot be locked is a failure, and nothing is read.
TEST_F(OplRows, LockFailureIsFailure) {
    const unique_variant page = Items(List(Items(List(RowId(1)))));
    const unique_variant bytes = Chars({'a'});
    std::vector<qb::object> objects(2);
    std::vector<long long> ids = {5};
    std::vector<char> read = {'?'};
    qb::object record;
    record.set_rowid(8);
    // Each armed failure is used up by one lock, so it is set again before every call. The inputs
    // are built beforehand, so the failure meets the reader and not the code that makes the input.
    platform::testing::FailNextSafeArrayLock();
    EXPECT_FALSE(qb::ExtractObjects(*page.get(), objects));
    platform::testing::FailNextSafeArrayLock();
    EXPECT_FALSE(VariantToRowIds(*page.get(), ids));
    platform::testing::FailNextSafeArrayLock();
    EXPECT_FALSE(ExtractCharArray(*bytes.get(), read));
    // This row is made before the failure is armed again, for the same reason.
    const unique_variant row = Items(List(RowId(1)));
    platform::testing::FailNextSafeArrayLock();
    EXPECT_FALSE(qb::RowToObject(*row.get(), record));
    EXPECT_EQ(objects.size(), 2u);
    EXPECT_EQ(ids, std::vector<long long>{5});
    EXPECT_EQ(read, std::vector<char>{'?'});
    EXPECT_EQ(record.rowid(), 8);

    // A row of the page that cannot be locked is skipped.
    platform::testing::FailNextSafeArrayLock(1);
    // The argument 1 lets the page's own lock succeed and fails the next one, that of its only
    // row. The call therefore succeeds, and the two old objects are replaced by none.
    ASSERT_TRUE(qb::ExtractObjects(*page.get(), objects));
    EXPECT_TRUE(objects.empty());
}

}  // namespace
