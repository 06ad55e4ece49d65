// Rows VARIANTs decoded into records and records built into rows: every record kind round trips,
// cells convert by member type or fail the whole call, and malformed rows and pages are refused
// without touching the caller's records.
#include "listrows/row_decoders.h"

#include "record_samples.h"

#include "com/owners.h"
#include "com/safearray.h"
#include "com/safearray_view.h"
#include "kernel/winerror.h"
#include "testing/fault_injection.h"
#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace listrows_test;
using platform::unique_variant;
namespace pt = platform::testing;

template <class R>
unique_variant RowOf(const R& record) {
    unique_variant row;
    EXPECT_TRUE(RecordToRow(record, row.get()));
    return row;
}

unique_variant RowId(long long id) { return pt::Make(VT_R8, id); }

// A page of rows.
unique_variant Page(std::vector<unique_variant> rows) { return pt::Items(std::move(rows)); }

template <class R>
class RoundTrip : public ::testing::Test {};
using Kinds = ::testing::Types<TaskRecord, TaskStatistics, TaskSettings, HistTaskSettings,
                               TaskDetailRecord, AuditRecord, qb::object>;
TYPED_TEST_SUITE(RoundTrip, Kinds);

// Each record builds a row of the row id and one cell per column, and reads back equal.
TYPED_TEST(RoundTrip, RecordToRowThenExtractRecord) {
    for (int n : {0, 1, 2}) {
        const TypeParam sample = Sample<TypeParam>(n);
        const unique_variant row = RowOf(sample);
        ASSERT_EQ(row->vt, VT_ARRAY | VT_VARIANT);
        EXPECT_EQ(SafeArrayGetDim(row->parray), 1u);
        TypeParam read;
        ASSERT_TRUE(ExtractRecord(*row.get(), read));
        EXPECT_TRUE(Same(read, sample)) << n;
    }
    EXPECT_FALSE(RecordToRow(Sample<TypeParam>(0), nullptr));
}

// The list decoders of each kind read a page of such rows in order.
TEST(RowDecoders, PagesOfEveryKind) {
    const auto check = [](auto decode, auto tag) {
        using R = decltype(tag);
        const std::vector<R> samples{Sample<R>(0), Sample<R>(1), Sample<R>(2)};
        std::vector<unique_variant> rows;
        for (const R& sample : samples) rows.push_back(RowOf(sample));
        const unique_variant page = Page(std::move(rows));
        std::vector<R> read(1);
        ASSERT_TRUE(decode(*page.get(), read));
        ASSERT_EQ(read.size(), 3u);
        for (int n = 0; n < 3; ++n) EXPECT_TRUE(Same(read[n], samples[n])) << n;
    };
    check(ExtractTaskRecords, TaskRecord());
    check(ExtractTaskDetailRecords, TaskDetailRecord());
    check(ExtractAuditRecords, AuditRecord());
    check(ExtractHistTaskSettings, HistTaskSettings());
    check(ExtractObjectRecords, qb::object());
}

// The cells of a row as built: the row id's bits in a VT_R8, 64-bit members the same way, byte
// vectors as VT_I1 arrays, unsigned long as VT_UI4, narrow text as BSTR.
TEST(RowDecoders, CellForms) {
    HistTaskSettings hist = Sample<HistTaskSettings>(1);
    hist.set_rowid(1);
    hist.time = -1;
    const unique_variant row = RowOf(hist);
    platform::safearray_view cells;
    ASSERT_TRUE(SUCCEEDED(cells.open(row->parray, 1, sizeof(VARIANT))));
    ASSERT_EQ(cells.size(), 4u);
    const VARIANT* c = cells.data<VARIANT>();
    EXPECT_EQ(c[0].vt, VT_R8);
    EXPECT_EQ(c[0].llVal, 1) << "bits, not 1.0";
    EXPECT_LT(c[0].dblVal, 1e-300) << "a denormal";
    EXPECT_EQ(c[1].vt, VT_BSTR);
    EXPECT_EQ(c[2].vt, VT_R8);
    EXPECT_EQ(static_cast<unsigned long long>(c[2].llVal), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(c[3].vt, VT_ARRAY | VT_I1);

    const unique_variant audit = RowOf(Sample<AuditRecord>(0));
    platform::safearray_view acells;
    ASSERT_TRUE(SUCCEEDED(acells.open(audit->parray, 1, sizeof(VARIANT))));
    ASSERT_EQ(acells.size(), 19u);
    const VARIANT* a = acells.data<VARIANT>();
    EXPECT_EQ(a[1].vt, VT_INT) << "severity";
    EXPECT_EQ(a[14].vt, VT_UI4) << "errcode";
    EXPECT_EQ(a[14].ulVal, 0xFFFFFFFFu);
    EXPECT_EQ(a[16].vt, VT_BSTR) << "kbid";
}

// One cell read into one member of an audit record (the record with every kind of member): the
// converted value, or the call failing with the record unchanged.
struct CellCase {
    const char* label;
    std::size_t column;  // 1-based cell of the audit row
    std::function<unique_variant()> cell;
    bool converts;
    std::function<bool(const AuditRecord&)> check;  // on the converted record
};

TEST(RowDecoders, CellConversions) {
    static double r8 = 2.0;
    static VARIANT referenced = {};
    referenced.vt = VT_R8;
    referenced.llVal = 77;
    static long long raw = 88;
    const CellCase cases[] = {
        {"text digits into long", 6, [] { return pt::Text(L"42"); }, true,
         [](const AuditRecord& r) { return r.evttype == 42; }},
        {"letters into long", 6, [] { return pt::Text(L"abc"); }, false, nullptr},
        {"null into long", 6, [] { return pt::Make(VT_NULL); }, false, nullptr},
        {"empty into long", 6, [] { return pt::Empty(); }, true,
         [](const AuditRecord& r) { return r.evttype == 0; }},
        {"I4 into int", 1, [] { return pt::I4(3); }, true,
         [](const AuditRecord& r) { return r.severity == 3; }},
        {"bool true into int", 1, [] { return pt::Bool(true); }, true,
         [](const AuditRecord& r) { return r.severity == -1; }},
        {"UI4 max into unsigned long", 14, [] { return pt::Make(VT_UI4, 0xFFFFFFFFu); }, true,
         [](const AuditRecord& r) { return r.errcode == 0xFFFFFFFFu; }},
        {"negative I4 into unsigned long", 14, [] { return pt::I4(-1); }, false, nullptr},
        {"empty into wide text", 2, [] { return pt::Empty(); }, true,
         [](const AuditRecord& r) { return r.username.empty(); }},
        {"null BSTR into wide text", 2, [] { return pt::NullText(); }, true,
         [](const AuditRecord& r) { return r.username.empty(); }},
        {"I4 into wide text", 2, [] { return pt::I4(5); }, true,
         [](const AuditRecord& r) { return r.username == L"5"; }},
        {"null BSTR into narrow text", 16, [] { return pt::NullText(); }, true,
         [](const AuditRecord& r) { return r.kbid.empty(); }},
        {"text into narrow text", 16, [] { return pt::Text(L"KB42"); }, true,
         [](const AuditRecord& r) { return r.kbid == "KB42"; }},
        {"R8 bits into 64-bit", 4, [] { return pt::Make(VT_R8, 1LL); }, true,
         [](const AuditRecord& r) { return r.block_till == 1; }},
        {"UI8 bits into 64-bit", 4, [] { return pt::Make(VT_UI8, 5LL); }, true,
         [](const AuditRecord& r) { return r.block_till == 5; }},
        {"DATE bits into 64-bit", 4, [] { return pt::Make(VT_DATE, 6LL); }, true,
         [](const AuditRecord& r) { return r.block_till == 6; }},
        {"I8 leaves 64-bit", 4, [] { return pt::Make(VT_I8, 1LL); }, true,
         [](const AuditRecord& r) { return r.block_till == kPacked + 1; }},
        {"UINT leaves 64-bit", 4, [] { return pt::Make(VT_UINT, 9u); }, true,
         [](const AuditRecord& r) { return r.block_till == kPacked + 1; }},
        {"UNKNOWN leaves 64-bit", 4, [] { return pt::Make(VT_UNKNOWN, 0LL); }, true,
         [](const AuditRecord& r) { return r.block_till == kPacked + 1; }},
        {"BYREF R8 leaves 64-bit", 4,
         [] {
             unique_variant v;
             *v.get() = pt::Ref(VT_BYREF | VT_R8, &r8);
             return v;
         },
         true, [](const AuditRecord& r) { return r.block_till == kPacked + 1; }},
        {"BYREF VARIANT followed into 64-bit", 4,
         [] {
             unique_variant v;
             *v.get() = pt::Ref(VT_BYREF | VT_VARIANT, &referenced);
             return v;
         },
         true, [](const AuditRecord& r) { return r.block_till == 77; }},
        {"BYREF UNKNOWN not followed", 4,
         [] {
             unique_variant v;
             *v.get() = pt::Ref(VT_BYREF | VT_UNKNOWN, &raw);
             return v;
         },
         true, [](const AuditRecord& r) { return r.block_till == kPacked + 1; }},
    };
    const AuditRecord before = Sample<AuditRecord>(1);
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The sample's row with the cell in place.
        const unique_variant row = RowOf(before);
        platform::safearray_view cells;
        ASSERT_TRUE(SUCCEEDED(cells.open(row->parray, 1, sizeof(VARIANT))));
        VARIANT* slot = const_cast<VARIANT*>(cells.data<VARIANT>()) + c.column;
        ASSERT_TRUE(SUCCEEDED(VariantClear(slot)));
        unique_variant cell = c.cell();
        *slot = cell.release();
        AuditRecord read = before;
        EXPECT_EQ(ExtractRecord(*row.get(), read), c.converts);
        if (c.converts) {
            EXPECT_TRUE(c.check(read));
        } else {
            EXPECT_TRUE(Same(read, before)) << "record left as it was";
        }
        // The same cell inside a page fails or passes the whole page.
        std::vector<AuditRecord> page(2);
        std::vector<unique_variant> rows;
        rows.push_back(RowOf(before));
        unique_variant copy;
        ASSERT_TRUE(SUCCEEDED(VariantCopy(copy.get(), row.get())));
        rows.push_back(std::move(copy));
        const unique_variant rows_page = Page(std::move(rows));
        EXPECT_EQ(ExtractAuditRecords(*rows_page.get(), page), c.converts);
        EXPECT_EQ(page.size(), 2u) << "decoded, or the two records kept";
    }
}

// Pages and rows of other shapes.
TEST(RowDecoders, MalformedPagesLeaveRecords) {
    const TaskRecord kept = Sample<TaskRecord>(2);
    const auto one_row_page = [] {
        std::vector<unique_variant> rows;
        rows.push_back(RowOf(Sample<TaskRecord>(0)));
        return rows;
    };
    const struct {
        const char* label;
        std::function<unique_variant()> page;
    } cases[] = {
        {"not an array", [] { return pt::I4(1); }},
        {"array of I4",
         [] {
             return pt::Bytes({1, 2});
         }},
        {"null array", [] { return pt::Make(VT_ARRAY | VT_VARIANT); }},
        {"two dimensions",
         [&] {
             return pt::VariantArray({{1, 0}, {1, 0}}, one_row_page());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const unique_variant page = c.page();
        std::vector<TaskRecord> records{kept};
        EXPECT_FALSE(ExtractTaskRecords(*page.get(), records));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_TRUE(Same(records[0], kept));
        TaskRecord record = kept;
        EXPECT_FALSE(ExtractRecord(*page.get(), record));
        EXPECT_TRUE(Same(record, kept));
    }
}

TEST(RowDecoders, PageShapes) {
    // Empty page: empty vector and true.
    {
        const unique_variant page = Page({});
        std::vector<TaskRecord> records(3);
        EXPECT_TRUE(ExtractTaskRecords(*page.get(), records));
        EXPECT_TRUE(records.empty());
    }
    // By reference, as by value.
    {
        std::vector<unique_variant> rows;
        rows.push_back(RowOf(Sample<TaskRecord>(1)));
        unique_variant page = Page(std::move(rows));
        VARIANT ref = pt::Ref(VT_BYREF | VT_ARRAY | VT_VARIANT, &page->parray);
        std::vector<TaskRecord> records;
        ASSERT_TRUE(ExtractTaskRecords(ref, records));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_TRUE(Same(records[0], Sample<TaskRecord>(1)));
    }
    // A row of another type is skipped; a row without its row id, and a short row, start from
    // the defaults, not from the previous row.
    {
        std::vector<unique_variant> rows;
        rows.push_back(RowOf(Sample<TaskRecord>(1)));
        rows.push_back(pt::I4(7));
        rows.push_back(pt::Items(pt::List(pt::Text(L"no-id"), pt::Text(L"{ptid}"))));
        rows.push_back(pt::Items(pt::List(RowId(1), pt::Text(L"short"))));
        const unique_variant page = Page(std::move(rows));
        std::vector<TaskRecord> records;
        ASSERT_TRUE(ExtractTaskRecords(*page.get(), records));
        ASSERT_EQ(records.size(), 3u);
        EXPECT_TRUE(Same(records[0], Sample<TaskRecord>(1)));
        TaskRecord no_id;
        no_id.rtid = L"no-id";
        no_id.ptid = L"{ptid}";
        EXPECT_TRUE(Same(records[1], no_id)) << "row id -1, the rest defaults";
        TaskRecord short_row;
        short_row.set_rowid(1);
        short_row.rtid = L"short";
        EXPECT_TRUE(Same(records[2], short_row)) << "row id 1 from a denormal's bits";
    }
    // Lower bound 1: counted from the array's own bounds, nothing read past its end.
    {
        const unique_variant row =
            pt::VariantArray({{2, 1}}, pt::List(RowId(5), pt::Text(L"run")), VT_ARRAY | VT_VARIANT);
        std::vector<unique_variant> rows;
        rows.push_back(pt::VariantArray({{1, 1}}, pt::List(RowOf(Sample<TaskRecord>(0)))));
        const unique_variant page = pt::VariantArray({{1, 1}}, [&] {
            std::vector<unique_variant> one;
            unique_variant copy;
            EXPECT_TRUE(SUCCEEDED(VariantCopy(copy.get(), row.get())));
            one.push_back(std::move(copy));
            return one;
        }());
        std::vector<TaskRecord> records;
        ASSERT_TRUE(ExtractTaskRecords(*page.get(), records));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].rowid(), 5);
        EXPECT_EQ(records[0].rtid, L"run");
        EXPECT_TRUE(records[0].ptid.empty());
    }
}

// A page or row whose data cannot be reached: the page fails, the row is skipped (not
// appended as a copy of another), and a row that cannot be built is refused.
TEST(RowDecoders, AccessFailures) {
    std::vector<unique_variant> rows;
    rows.push_back(RowOf(Sample<TaskRecord>(0)));
    rows.push_back(RowOf(Sample<TaskRecord>(1)));
    const unique_variant page = Page(std::move(rows));
    const std::vector<TaskRecord> kept{Sample<TaskRecord>(2)};

    std::vector<TaskRecord> records = kept;
    platform::testing::FailNextSafeArrayLock(0);
    EXPECT_FALSE(ExtractTaskRecords(*page.get(), records));
    platform::testing::CancelSafeArrayFailures();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(Same(records[0], kept[0]));

    platform::testing::FailNextSafeArrayLock(1);
    EXPECT_TRUE(ExtractTaskRecords(*page.get(), records));
    platform::testing::CancelSafeArrayFailures();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(Same(records[0], Sample<TaskRecord>(1)));

    unique_variant out = pt::I4(99);
    platform::testing::FailNextSafeArrayCreate(0);
    EXPECT_FALSE(RecordToRow(Sample<HistTaskSettings>(1), out.get()));
    platform::testing::CancelSafeArrayFailures();
    EXPECT_EQ(out->vt, VT_I4) << "output untouched";
    EXPECT_EQ(out->lVal, 99);
    // The byte cell's array is the first one made, the row's the second.
    platform::testing::FailNextSafeArrayCreate(1);
    EXPECT_FALSE(RecordToRow(Sample<HistTaskSettings>(1), out.get()));
    platform::testing::CancelSafeArrayFailures();
    EXPECT_EQ(out->vt, VT_I4);
}

}  // namespace
