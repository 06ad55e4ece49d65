// The script checking and cloud reputation statistics out of a statistics reply: each counter from
// its numbered key, refused versions with their lines and VARIANTs that are no byte array leave
// the record as it was.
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

using basalt::Serialization::Tag;

// A reply of the version given whose counter n holds 10 * n.
platform::unique_variant Reply(std::uint16_t major, std::uint16_t minor, std::uint32_t counters) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    basalt::Serialization::WriteVersion(*tree, basalt::Serialization::kVersionInfoTag, major,
                                        minor);
    for (std::uint32_t n = 1; n <= counters; ++n) {
        const std::wstring name = std::to_wstring(n);
        tree->Put(Tag{n, name.c_str()}, static_cast<ULONG>(10 * n));
    }
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    platform::unique_variant blob;
    EXPECT_TRUE(BinaryToVariant(bytes, blob.put()));
    return blob;
}

// Catches counters read from the wrong key or in the wrong order, and a later minor refused.
TEST(RtpStatisticsUnpack, CountersByKey) {
    Orvex::ScTaskStatistics sc;
    ASSERT_TRUE(Orvex::VariantToScStatistics(*Reply(1, 4, 4).get(), sc));
    EXPECT_EQ(sc.ScriptsProcessed, 10u);
    EXPECT_EQ(sc.DangerousDetected, 20u);
    EXPECT_EQ(sc.SuspiciousDetected, 30u);
    EXPECT_EQ(sc.ScriptsBlocked, 40u);

    Orvex::NubisTaskStatistics nubis;
    ASSERT_TRUE(Orvex::UnpackNubisStatistics(*Reply(1, 9, 10).get(), nubis));
    EXPECT_EQ(nubis.FileRequestsSent, 10u);
    EXPECT_EQ(nubis.UntrustedVerdicts, 20u);
    EXPECT_EQ(nubis.Disinfected, 50u);
    EXPECT_EQ(nubis.NotDisinfected, 80u);
    platform::unique_variant again;
    ASSERT_TRUE(Orvex::NubisTaskStatisticsSerializer::ToVariant(nubis, again.put()));
    Orvex::NubisTaskStatistics reread;
    ASSERT_TRUE(Orvex::UnpackNubisStatistics(*again.get(), reread));
    EXPECT_EQ(reread, nubis);
}

// Catches a refused or foreign input (a refused major, a missing counter, a text, an empty
// VARIANT, bytes that are no tree) that is read or changes the record.
TEST(RtpStatisticsUnpack, RefusedInputLeavesTheRecord) {
    platform::unique_variant text;
    text.get()->vt = VT_BSTR;
    text.get()->bstrVal = SysAllocString(L"no statistics");
    platform::unique_variant empty;
    platform::unique_variant garbage;
    ASSERT_TRUE(BinaryToVariant(std::vector<char>{'\x01', '\x02'}, garbage.put()));
    const platform::unique_variant major2 = Reply(2, 0, 10);
    const platform::unique_variant major0 = Reply(0, 1, 10);
    const platform::unique_variant short3 = Reply(1, 0, 3);
    const struct {
        const char* label;
        const VARIANT* input;
    } cases[] = {{"major 2", major2.get()}, {"major 0", major0.get()}, {"three", short3.get()},
                 {"text", text.get()},      {"empty", empty.get()},    {"garbage", garbage.get()}};
    for (const auto& c : cases) {
        Orvex::ScTaskStatistics sc;
        sc.ScriptsBlocked = 5;
        const Orvex::ScTaskStatistics scBefore = sc;
        EXPECT_FALSE(Orvex::VariantToScStatistics(*c.input, sc)) << c.label;
        EXPECT_EQ(sc, scBefore) << c.label;
        Orvex::NubisTaskStatistics nubis;
        nubis.Deleted = 6;
        const Orvex::NubisTaskStatistics nubisBefore = nubis;
        EXPECT_FALSE(Orvex::UnpackNubisStatistics(*c.input, nubis)) << c.label;
        EXPECT_EQ(nubis, nubisBefore) << c.label;
    }
}

}  // namespace
