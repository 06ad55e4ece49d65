// The on-access statistics out of a statistics reply: the last two counters by the stored minor,
// refused versions and VARIANTs that are no byte array leave the record as it was.
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "datastruct/task_statistics_ser.h"
#include "datastruct/variant_helpers.h"

#include "com/owners.h"
#include "com/variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;

void PutCounter(IContainer& level, std::uint32_t key, ULONG value) {
    const std::wstring name = std::to_wstring(key);
    level.Put(Tag{key, name.c_str()}, value);
}

// A statistics reply of the version given: counter n holds n, block counter n holds 100 + n.
platform::unique_variant Reply(std::uint16_t major, std::uint16_t minor) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    basalt::Serialization::WriteVersion(*tree, basalt::Serialization::kVersionInfoTag, major,
                                        minor);
    for (std::uint32_t n = 1; n <= 17; ++n) PutCounter(*tree, n, n);
    const auto block = tree->CreateContainer(Tag{18, L"18"});
    basalt::Serialization::WriteVersion(*block, basalt::Serialization::kVersionInfoTag, 1, 0);
    for (std::uint32_t n = 1; n <= 8; ++n) PutCounter(*block, n, 100 + n);
    if (minor >= 1) {
        PutCounter(*tree, 19, 19);
        PutCounter(*tree, 20, 20);
    }
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    platform::unique_variant blob;
    EXPECT_TRUE(BinaryToVariant(bytes, blob.put()));
    return blob;
}

Orvex::OasTaskStatistics Marked() {
    Orvex::OasTaskStatistics record;
    record.Counter19 = 7;
    record.Counter20 = 8;
    record.ObjectCounters.Counters[0] = 9;
    return record;
}

// Catches counters 19 and 20 read from a 1.0 reply, or left out of a 1.1 one.
TEST(UnpackOasStatistics, LastCountersByStoredMinor) {
    Orvex::OasTaskStatistics record = Marked();
    ASSERT_TRUE(Orvex::UnpackOasStatistics(*Reply(1, 0).get(), record));
    EXPECT_EQ(record.ObjectCounters.Counters[7], 108u);
    EXPECT_EQ(record.Counter19, 7u) << "a 1.0 reply keeps counter 19";
    EXPECT_EQ(record.Counter20, 8u);

    ASSERT_TRUE(Orvex::UnpackOasStatistics(*Reply(1, 1).get(), record));
    EXPECT_EQ(record.Counter19, 19u);
    EXPECT_EQ(record.Counter20, 20u);
}

// Catches a refused or foreign input that changes the record.
TEST(UnpackOasStatistics, RefusedInputLeavesTheRecord) {
    platform::unique_variant text;
    text.get()->vt = VT_BSTR;
    text.get()->bstrVal = SysAllocString(L"no statistics");
    platform::unique_variant empty;
    const platform::unique_variant major2 = Reply(2, 0);
    const platform::unique_variant major0 = Reply(0, 1);
    platform::unique_variant garbage;
    ASSERT_TRUE(BinaryToVariant(std::vector<char>{'\x01', '\x02'}, garbage.put()));
    const struct {
        const char* label;
        const VARIANT* input;
    } cases[] = {{"major 2", major2.get()},
                 {"major 0", major0.get()},
                 {"text", text.get()},
                 {"empty", empty.get()},
                 {"garbage", garbage.get()}};
    for (const auto& c : cases) {
        Orvex::OasTaskStatistics record = Marked();
        EXPECT_FALSE(Orvex::UnpackOasStatistics(*c.input, record)) << c.label;
        EXPECT_EQ(record, Marked()) << c.label;
    }
}

}  // namespace
