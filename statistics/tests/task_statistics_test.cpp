// The task statistics records: zero values, clearing and comparing the counter groups, and the
// serialized form every record's blob carries.
#include "statistics/task_statistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "basalt/serialization/errors.h"
#include "basalt/serialization/version.h"
#include "com/resource.h"
#include "com/variant.h"
#include "datastruct/variant_helpers.h"
#include "statistics/task_statistics_ser.h"

namespace {

using namespace Orvex::Statistics;
using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;

// Turns records into blobs, parses the blobs back and compares what they hold with expectations
// written out by hand. Cases has one entry for each serializer, and the first test runs every
// entry with a zero record and with a filled one whose counters are numbered in key order, so a
// swapped or skipped counter shows as a wrong number. BlobForm and FormOf reduce a blob to its
// version, a string of element kinds and a flat list of values. The remaining tests cover a null
// output, writing into a container that already holds elements, and clear, copy and compare on the
// plain records.
std::wstring Name(std::uint32_t key) { return std::to_wstring(key); }

// The elements of a level from key 1 on, one letter each: U unsigned long, B bool, C container
// (followed by its own form in brackets), stopping at the first key the level lacks; and the
// values of its counters in key order.
struct Form {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::string kinds;
    std::vector<ULONG> values;
};

// Walks the keys upward and calls itself for child containers. The filled module update record,
// for example, gives version 1.1, kinds C1.0[U]UUUUBBU and values 1, 2, 3, 4, 5, 1, 0, 8.
Form FormOf(const IContainer& level) {
    Form form;
    basalt::Serialization::ReadVersion(level, basalt::Serialization::kVersionInfoTag, form.major,
                                       form.minor);
    for (std::uint32_t key = 1;; ++key) {
        const std::wstring name = Name(key);
        const Tag tag{key, name.c_str()};
        // A gap ends the walk, so an element beyond a missing key is not reported.
        if (!level.HasElement(tag)) break;
        ULONG value = 0;
        bool flag = false;
        // The kind is found by trial: a Get of another type is expected to throw basalt::Error,
        // which leads on to the next attempt. What is neither a number nor a flag is taken as a
        // container.
        try {
            level.Get(tag, value);
            form.kinds += 'U';
            form.values.push_back(value);
            continue;
        } catch (const basalt::Error&) {
        }
        try {
            level.Get(tag, flag);
            form.kinds += 'B';
            form.values.push_back(flag ? 1 : 0);
            continue;
        } catch (const basalt::Error&) {
        }
        const Form inner = FormOf(*level.GetContainer(tag));
        form.kinds += "C" + std::to_string(inner.major) + "." + std::to_string(inner.minor) + "[" +
                      inner.kinds + "]";
        // The child's values go in at the child's place, so the flat list keeps the order of the
        // fields.
        form.values.insert(form.values.end(), inner.values.begin(), inner.values.end());
    }
    return form;
}

// The form the blob of a record carries.
Form BlobForm(const std::function<bool(VARIANT*)>& to_variant) {
    platform::unique_variant blob;
    // EXPECT is used because the fatal ASSERT macros need a function that returns void.
    EXPECT_TRUE(to_variant(blob.get()));
    EXPECT_EQ(VT_ARRAY | VT_UI1, blob->vt);
    return FormOf(*ContainerFromVariantBytes(*blob.get()));
}

// Counters 1, 2, 3, ... in field order.
template <std::size_t N>
void Number(CounterBlock<N>& block, ULONG& next) {
    // next is a reference, so the numbering runs on from one group to the following one.
    for (ULONG& value : block.Values) value = next++;
}

std::vector<ULONG> Ascending(ULONG count) {
    std::vector<ULONG> values;
    for (ULONG i = 1; i <= count; ++i) values.push_back(i);
    return values;
}

// One serializer with its expected form. The major version is not listed, as the test expects 1
// for all of them.
struct Case {
    const char* label;
    std::function<bool(VARIANT*, bool filled)> to_variant;
    std::uint16_t minor;
    std::string kinds;
    // The values expected of the filled record; their count also tells how many zeros the
    // untouched record must give.
    std::vector<ULONG> filled;
};

// Both types are named by the caller. The returned function keeps its own copy of fill, so it can
// run after Blob has returned, and it starts from a new record on every call.
template <class Serializer, class Record>
std::function<bool(VARIANT*, bool)> Blob(std::function<void(Record&)> fill) {
    return [fill](VARIANT* out, bool filled) {
        Record record;
        if (filled) fill(record);
        return Serializer::ToVariant(record, out);
    };
}

std::vector<Case> Cases() {
    const std::string u4(4, 'U');
    return {
        {"ScTaskStatistics", Blob<ScTaskStatisticsSerializer, ScTaskStatistics>([](auto& r) {
             ULONG n = 1;
             Number(r.Counters, n);
         }),
         0, u4, Ascending(4)},
        {"AppControlTaskStatistics",
         Blob<AppControlTaskStatisticsSerializer, AppControlTaskStatistics>([](auto& r) {
             ULONG n = 1;
             Number(r.Counters, n);
         }),
         0, u4, Ascending(4)},
        {"RuleGeneratorTaskStatistics",
         Blob<RuleGeneratorTaskStatisticsSerializer, RuleGeneratorTaskStatistics>([](auto& r) {
             ULONG n = 1;
             Number(r.Counters, n);
         }),
         0, std::string(5, 'U'), Ascending(5)},
        {"NubisTaskStatistics",
         Blob<NubisTaskStatisticsSerializer, NubisTaskStatistics>([](auto& r) {
             ULONG n = 1;
             Number(r.Counters, n);
         }),
         0, std::string(10, 'U'), Ascending(10)},
        {"OdsTaskStatistics", Blob<TaskStatisticsSerializer, OdsTaskStatistics>([](auto& r) {
             ULONG n = 1;
             // Numbers 1 to 12 go here and 13 to 19 into the further counters, so each value
             // equals its key.
             Number(r.Counters.Common, n);
             Number(r.Counters.Further, n);
         }),
         1, std::string(19, 'U'), Ascending(19)},
        {"NetAppTaskStatistics",
         Blob<NetAppTaskStatisticsSerializer, NetAppTaskStatistics>([](auto& r) {
             ULONG n = 1;
             Number(r.Counters, n);
         }),
         1, std::string(20, 'U'), Ascending(20)},
        {"OasScanCounters", Blob<OasScanCountersSerializer, OasScanCounters>([](auto& r) {
             ULONG n = 1;
             Number(r.Counters, n);
         }),
         0, std::string(8, 'U'), Ascending(8)},
        {"OasTaskStatistics", Blob<OasTaskStatisticsSerializer, OasTaskStatistics>([](auto& r) {
             ULONG n = 1;
             Number(r.Counters.Common, n);
             Number(r.Counters.Further, n);
             // n arrives as 18: the block takes 18 to 25 and the last two counters 26 and 27. From
             // here on the values no longer match the keys, since the block restarts its own at 1.
             Number(r.Block.Counters, n);
             Number(r.Last, n);
         }),
         1, std::string(17, 'U') + "C1.0[" + std::string(8, 'U') + "]UU", Ascending(27)},
        {"UpdateTaskState",
         Blob<UpdateTaskStateSerializer, UpdateTaskState>([](auto& r) { r.Counter = 1; }),
         0,
         "U",
         {1}},
        {"UpdateTaskStatistics",
         Blob<UpdateTaskStatisticsSerializer, UpdateTaskStatistics>([](auto& r) {
             r.State.Counter = 1;
             ULONG n = 2;
             Number(r.Counters, n);
             // The two flags differ, so exchanging them would turn the expected 1, 0 into 0, 1.
             r.Flag = true;
             r.Flag2 = false;
             // Key 8 holds 8, following the counters 2 to 5 at keys 2 to 5 and the flags at 6 and
             // 7.
             r.LastCounter = 8;
         }),
         1,
         "C1.0[U]UUUUBBU",
         {1, 2, 3, 4, 5, 1, 0, 8}},
    };
}

// A counter at the wrong key or of the wrong element kind, a flag written as a number, a nested
// record inlined, a wrong version, or a new record that is not all zeros.
TEST(TaskStatisticsBlob, EveryRecordCarriesItsExactForm) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.label);
        for (const bool filled : {false, true}) {
            // Binds filled, because BlobForm takes a function of the output alone.
            const Form form = BlobForm([&](VARIANT* out) { return c.to_variant(out, filled); });
            EXPECT_EQ(1, form.major);
            EXPECT_EQ(c.minor, form.minor);
            EXPECT_EQ(c.kinds, form.kinds);
            // The kinds are the same for both records; only the values fall to zeros, one for each
            // expected value.
            EXPECT_EQ(filled ? c.filled : std::vector<ULONG>(c.filled.size(), 0), form.values)
                << (filled ? "filled" : "zero");
        }
    }
}

// A conversion that reports success without an output, or touches the output on failure.
TEST(TaskStatisticsBlob, NoOutputGivesFalse) {
    EXPECT_FALSE(TaskStatisticsSerializer::ToVariant(OdsTaskStatistics(), nullptr));
    EXPECT_FALSE(UpdateTaskStatisticsSerializer::ToVariant(UpdateTaskStatistics(), nullptr));
}

// The writer clearing what the container held, or writing at a version it does not carry.
TEST(TaskStatisticsBlob, WriterAddsToTheContainer) {
    platform::unique_variant blob;
    ASSERT_TRUE(ScTaskStatisticsSerializer::ToVariant(ScTaskStatistics(), blob.get()));
    const auto container = ContainerFromVariantBytes(*blob.get());
    // Key 99 lies past the gap after key 4, so FormOf does not list it and HasElement has to look
    // for it.
    const Tag extra{99, L"99"};
    container->Put(extra, LONG{5});
    ScTaskStatistics record;
    record.Counters.Values[3] = 7;
    // The container already holds version 1.0 and four zeros from the blob. Writing again must
    // replace them under the same keys, which gives 0, 0, 0, 7.
    ScTaskStatisticsSerializer::Write(record, *container);
    EXPECT_TRUE(container->HasElement(extra));
    EXPECT_EQ((std::vector<ULONG>{0, 0, 0, 7}), FormOf(*container).values);
}

// Clearing more or less than the group a clear names, or comparing a group loosely.
TEST(TaskStatisticsValue, ClearCopyAndCompareByGroup) {
    OdsTaskStatistics ods;
    ods.Counters.Common.Values.fill(3);
    ods.Counters.Further.Values.fill(4);
    OdsTaskStatistics copy;
    copy.CopyFrom(ods);
    EXPECT_TRUE(copy == ods);
    ods.ClearCounters();
    EXPECT_EQ(CounterBlock<12>(), ods.Counters.Common);
    // Index 6 is the last of the seven further counters, which ClearCounters must leave at 4.
    EXPECT_EQ(ULONG{4}, ods.Counters.Further.Values[6]);
    EXPECT_FALSE(copy == ods);
    ods.Clear();
    EXPECT_TRUE(ods == OdsTaskStatistics());

    OasTaskStatistics oas;
    oas.Block.Counters.Values[7] = 1;
    OasTaskStatistics other;
    EXPECT_FALSE(oas == other) << "the block takes part";
    other = oas;
    EXPECT_TRUE(oas == other);
    // The block still holds its 1 from above, so Init now has a nonzero value to clear in the
    // further counters, the block and the last two.
    oas.Last.Values[1] = 2;
    oas.Counters.Further.Values[4] = 3;
    oas.Init();
    EXPECT_TRUE(oas == OasTaskStatistics());

    UpdateTaskStatistics update;
    update.Flag2 = true;
    EXPECT_FALSE(update == UpdateTaskStatistics());
    update.Clear();
    EXPECT_TRUE(update == UpdateTaskStatistics());

    // The two records are different types and cannot be compared whole, but their common part is
    // the same CounterBlock<12> in both.
    ScanCounters<5> seventeen;
    ScanCounters<7> nineteen;
    // Index 11 is the last common counter, so a copy that stopped short would show.
    seventeen.Common.Values[11] = 1;
    nineteen.Common.CopyFrom(seventeen.Common);
    EXPECT_EQ(seventeen.Common, nineteen.Common) << "the 12 common counters compare alone";
}

}  // namespace
