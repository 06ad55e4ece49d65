// The statistics records' writers and blobs: zero and filled records of every kind carry their
// exact form, and the value operations clear, copy and compare the counter groups they name.
#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "datastruct/task_statistics_ser.h"
#include "datastruct/variant_helpers.h"

#include "com/owners.h"
#include "com/variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Orvex;
using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;

// A form of a level, one token per key from 1 on: U unsigned long, B bool, C<minor>[...] a child
// container with its own version (major 1) and form.
struct Form {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::string kinds;
    std::vector<ULONG> values;
};

Tag KeyTag(std::uint32_t key, std::wstring& name) {
    name = std::to_wstring(key);
    return Tag{key, name.c_str()};
}

Form FormOf(const IContainer& level) {
    Form form;
    basalt::Serialization::ReadVersion(level, basalt::Serialization::kVersionInfoTag, form.major,
                                       form.minor);
    for (std::uint32_t key = 1;; ++key) {
        std::wstring name;
        const Tag tag = KeyTag(key, name);
        if (!level.HasElement(tag)) break;
        ULONG value = 0;
        bool flag = false;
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
        EXPECT_EQ(1, inner.major);
        form.kinds += "C" + std::to_string(inner.minor) + "[" + inner.kinds + "]";
        form.values.insert(form.values.end(), inner.values.begin(), inner.values.end());
    }
    return form;
}

// Fills level in the form of kinds (minor given) with 1, 2, 3, ... for counters and true flags.
std::size_t Build(IContainer& level, std::uint16_t minor, const std::string& kinds, std::size_t at,
                  ULONG& next) {
    basalt::Serialization::WriteVersion(level, basalt::Serialization::kVersionInfoTag, 1, minor);
    std::uint32_t key = 1;
    while (at < kinds.size() && kinds[at] != ']') {
        std::wstring name;
        const Tag tag = KeyTag(key++, name);
        const char kind = kinds[at++];
        if (kind == 'U') {
            level.Put(tag, next++);
        } else if (kind == 'B') {
            level.Put(tag, true);
        } else {
            const std::uint16_t inner_minor = static_cast<std::uint16_t>(kinds[at] - '0');
            at = Build(*level.CreateContainer(tag), inner_minor, kinds, at + 2, next) + 1;
        }
    }
    return at;
}

struct Case {
    const char* label;
    std::uint16_t minor;
    std::string kinds;
    // Reads a record from the container, or makes a new one for null, and gives its blob's form.
    std::function<Form(const IContainer*)> blob;
};

template <class Serializer, class Record>
Case For(const char* label, std::uint16_t minor, std::string kinds,
         void (*read)(Record&, const IContainer&)) {
    return {label, minor, std::move(kinds), [read](const IContainer* source) {
                Record record;
                if (source != nullptr) read(record, *source);
                platform::unique_variant blob;
                EXPECT_TRUE(Serializer::ToVariant(record, blob.get()));
                EXPECT_EQ(VT_ARRAY | VT_UI1, blob->vt);
                return FormOf(*ContainerFromVariantBytes(*blob.get()));
            }};
}

std::vector<Case> Cases() {
    return {
        For<ScTaskStatisticsSerializer>("ScTaskStatistics", 0, "UUUU", &DeserializeScStatistics),
        For<AppControlTaskStatisticsSerializer>("AppControlTaskStatistics", 0, "UUUU",
                                                &DeserializeAppControlStatistics),
        For<RuleGeneratorTaskStatisticsSerializer>("RuleGeneratorTaskStatistics", 0, "UUUUU",
                                                   &DeserializeRuleGeneratorStatistics),
        For<NubisTaskStatisticsSerializer>("NubisTaskStatistics", 0, std::string(10, 'U'),
                                           &DeserializeNubisStatistics),
        For<TaskStatisticsSerializer>("OdsTaskStatistics", 1, std::string(19, 'U'),
                                      &DeserializeOdsStatistics),
        For<NetAppTaskStatisticsSerializer>("NetAppTaskStatistics", 1, std::string(20, 'U'),
                                            &DeserializeNetAppStatistics),
        For<OasScanCountersSerializer>("OasScanCounters", 0, std::string(8, 'U'),
                                       &DeserializeOasObjectCounters),
        For<OasTaskStatisticsSerializer>("OasTaskStatistics", 1,
                                         std::string(17, 'U') + "C0[UUUUUUUU]UU",
                                         &DeserializeOasStatistics),
        For<UpdateTaskStateSerializer>("UpdateTaskState", 0, "U", &DeserializeUpdateTaskState),
        For<UpdateTaskStatisticsSerializer>("UpdateTaskStatistics", 1, "C0[U]UUUUBBU",
                                            &DeserializeUpdateStatistics),
    };
}

// A new record that is not all zeros, a counter at the wrong key or of the wrong element kind, a
// flag written as a number, a nested record inlined or a wrong version in the blob.
TEST(TaskStatisticsBlob, EveryRecordCarriesItsExactForm) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.label);
        const Form zero = c.blob(nullptr);
        EXPECT_EQ(1, zero.major);
        EXPECT_EQ(c.minor, zero.minor);
        EXPECT_EQ(c.kinds, zero.kinds);
        for (const ULONG value : zero.values) EXPECT_EQ(0u, value);

        const auto source = basalt::Serialization::StlDTree::CreateContainer();
        ULONG next = 1;
        Build(*source, c.minor, c.kinds, 0, next);
        const Form filled = c.blob(source.get());
        EXPECT_EQ(c.kinds, filled.kinds);
        EXPECT_EQ(FormOf(*source).values, filled.values);
    }
}

// A conversion that reports success without an output.
TEST(TaskStatisticsBlob, NoOutputGivesFalse) {
    EXPECT_FALSE(TaskStatisticsSerializer::ToVariant(OdsTaskStatistics(), nullptr));
    EXPECT_FALSE(UpdateTaskStatisticsSerializer::ToVariant(UpdateTaskStatistics(), nullptr));
}

// The writer clearing what the container held before.
TEST(TaskStatisticsBlob, WriterAddsToTheContainer) {
    const auto container = basalt::Serialization::StlDTree::CreateContainer();
    const Tag extra{99, L"99"};
    container->Put(extra, LONG{5});
    ScTaskStatistics record;
    record.ScriptsBlocked = 7;
    ScTaskStatisticsSerializer::Write(record, *container);
    EXPECT_TRUE(container->HasElement(extra));
    EXPECT_EQ((std::vector<ULONG>{0, 0, 0, 7}), FormOf(*container).values);
}

// Clearing more or less than the group a clear names, or comparing a group loosely.
TEST(TaskStatisticsValue, ClearCopyAndCompareByGroup) {
    OdsTaskStatistics ods;
    ods.Scan.PasswordProtected = 3;  // key 13, past the common 12
    ods.Scan.NotBackedUp = 4;        // key 12
    ods.Counter19 = 5;
    OdsTaskStatistics copy;
    copy.CopyFrom(ods);
    EXPECT_TRUE(copy == ods);
    ods.ClearCounters();
    EXPECT_EQ(0u, ods.Scan.NotBackedUp);
    EXPECT_EQ(3u, ods.Scan.PasswordProtected);
    EXPECT_EQ(5u, ods.Counter19);
    ods.Clear();
    EXPECT_TRUE(ods == OdsTaskStatistics());

    OasTaskStatistics oas;
    oas.ObjectCounters.Counters[7] = 1;
    OasTaskStatistics other;
    EXPECT_FALSE(oas == other) << "the counter block takes part";
    other = oas;
    EXPECT_TRUE(oas == other);
    oas.Counter20 = 2;
    oas.Scan.ThreatsDetected = 3;
    oas.Init();
    EXPECT_TRUE(oas == OasTaskStatistics());

    UpdateTaskStatistics update;
    update.Flag7 = true;
    EXPECT_FALSE(update == UpdateTaskStatistics());
    update.Clear();
    EXPECT_TRUE(update == UpdateTaskStatistics());

    ScanCounters a;
    ScanCounters b;
    a.NotBackedUp = 1;
    a.Corrupted = 2;
    CopyCommonCounters(b, a);
    EXPECT_EQ(1u, b.NotBackedUp);
    EXPECT_EQ(0u, b.Corrupted) << "only the 12 common counters are copied";
    EXPECT_TRUE(CommonCountersEqual(a, b));
    EXPECT_FALSE(a == b);
    b.ObjectsScanned = 1;
    EXPECT_FALSE(CommonCountersEqual(a, b));
    ClearCommonCounters(a);
    EXPECT_EQ(0u, a.NotBackedUp);
    EXPECT_EQ(2u, a.Corrupted);
}

}  // namespace
