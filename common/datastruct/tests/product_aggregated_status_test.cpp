// The aggregated status and its alert states: keys by minor version (no key 23), nested records,
// the version lines, the byte-array reader, and the storage fill warnings in 64 bits.
#include "keyed_record_support.h"

#include "datastruct/product_aggregated_status_ser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace basalt::Serialization;
using namespace Orvex;
using datastruct_testing::Counters;
using datastruct_testing::ExpectAccessError;
using datastruct_testing::ExpectVersionError;
using datastruct_testing::kContainerKinds;
using datastruct_testing::Key;
using datastruct_testing::ThroughTree;
using datastruct_testing::Version;

// Passed to ExpectVersionError with a line number, so a case pins down which check refused the
// record. The alerts have their own name, which tells a failure inside key 19 from one of the
// status itself.
constexpr const char* kStatusFile = "common/datastruct/product_aggregated_status_ser";
constexpr const char* kAlertsFile = "common/datastruct/AppAlertsSer";

// A nested counter record of version 1.minor with keys 1 to last holding base + n.
void Nested(IContainer& c, std::uint32_t key, std::uint32_t last, ULONG base,
            std::uint16_t minor = 0) {
    // Callers mostly pass 100 times the key as base, so a value tells where it came from: 1003 is
    // key 3 of the record under key 10.
    const auto nested = c.CreateContainer(Key(key));
    Version(*nested, 1, minor);
    Counters(*nested, 1, last, base);
}

void WriteAlerts(IContainer& c, std::uint16_t major, std::uint16_t minor) {
    Version(c, major, minor);
    // The keys start at 2, and the values differ from each other so that swapped fields show. Key
    // 5 exists from minor 1 on; a 2.0 record ends at key 4.
    c.Put(Key(2), LONG{1});
    c.Put(Key(3), LONG{5});
    c.Put(Key(4), LONG{3});
    if (minor >= 1) c.Put(Key(5), LONG{2});
}

// An aggregated status as the service writes it, keys of later minors included as minor says;
// skip leaves one key out.
void WriteStatus(IContainer& c, std::uint16_t minor, std::uint32_t skip = 0,
                 std::uint16_t alerts_minor = 1) {
    // The minors build on each other: 2.1 adds keys 18 and 19, 2.2 adds key 20, and 2.3 adds 21,
    // 22 and 24 to 32.
    Version(c, 2, minor);
    const auto put = [&](std::uint32_t key, auto value) {
        // Only keys written through this lambda can be left out; nested records ignore skip. The
        // default of 0 drops nothing because the keys start at 1.
        if (key != skip) c.Put(Key(key), value);
    };
    // The lambda takes the value as auto, so the type of the argument picks the type stored. The
    // casts and the LONG and ULONG braces here are therefore part of the format under test.
    put(1, static_cast<unsigned short>(1));
    put(2, static_cast<unsigned short>(2));
    put(3, std::wstring(L"oas"));
    put(4, LONG{4});
    const auto oas = c.CreateContainer(Key(5));
    Version(*oas, 1, 0);
    // Counters 1 to 17 hold 501 to 517, and the block under key 18 sits inside this record, not in
    // the status. Its base is 0, so its counters hold 1 to 8.
    Counters(*oas, 1, 17, 500);
    Nested(*oas, 18, 8, 0);
    put(6, std::wstring(L"sc"));
    put(7, LONG{7});
    Nested(c, 8, 4, 800);
    put(9, true);
    Nested(c, 10, 3, 1000);
    put(11, ULONG{11});
    put(12, ULONG{12});
    // Quarantine and backup have one level more than the other records: a versioned container
    // whose key 1 holds the versioned record with the six counters.
    const auto quarantine = c.CreateContainer(Key(13));
    Version(*quarantine, 1, 0);
    Nested(*quarantine, 1, 6, 1300);
    put(14, ULONG{14});
    put(15, ULONG{15});
    const auto backup = c.CreateContainer(Key(16));
    Version(*backup, 1, 0);
    Nested(*backup, 1, 6, 1600);
    put(17, true);
    if (minor < 1) return;
    const auto app = c.CreateContainer(Key(18));
    Version(*app, 1, 1);
    // Keys 1, 5, 6 and 7 are stored as 64-bit values, while 2 to 4 go through Counters. All of
    // them hold 1800 plus the key; key 8 breaks the pattern with a LONG of 11.
    for (std::uint32_t key : {1, 5, 6, 7}) app->Put(Key(key), LONGLONG{1800 + key});
    Counters(*app, 2, 4, 1800);
    app->Put(Key(8), LONG{11});
    // The alerts carry a minor of their own, independent of the status's, so a 2.1 status can hold
    // 2.0 alerts.
    WriteAlerts(*c.CreateContainer(Key(19)), 2, alerts_minor);
    if (minor < 2) return;
    // This nested record is written as version 1.1, unlike the others made by Nested here, which
    // are 1.0.
    Nested(c, 20, 20, 2000, 1);
    if (minor < 3) return;
    Nested(c, 21, 10, 2100);
    Nested(c, 22, 4, 2200);
    Nested(c, 24, 19, 2400);
    // Keys 25 to 32 form four pairs, an odd key with a text and the next even key with a LONG. Key
    // 27 holds the text 27 and key 28 the number 28.
    for (std::uint32_t key = 25; key <= 31; key += 2) {
        put(key, std::to_wstring(key));
        put(key + 1, LONG(key + 1));
    }
}

// Catches a key read into the wrong field, keys of a later minor read from an older record,
// or key 23 required.
TEST(ProductAggregatedStatus, KeysByMinorVersion) {
    product_aggregated_status full;
    ProductAggregatedStatusSerializer::Read(full,
                                            *ThroughTree([](IContainer& c) { WriteStatus(c, 3); }));
    EXPECT_EQ(full.Value1, 1);
    EXPECT_EQ(full.Value2, 2);
    EXPECT_EQ(full.OasText, L"oas");
    EXPECT_EQ(full.OasState, 4);
    // 517 is the base 500 plus key 17, the last counter before the nested block.
    EXPECT_EQ(full.OasStatistics.Scan.ThreatsDetected, 517u);
    EXPECT_EQ(full.ScText, L"sc");
    EXPECT_EQ(full.ScState, 7);
    EXPECT_EQ(full.ScStatistics.DangerousDetected, 802u);
    EXPECT_TRUE(full.Flag9);
    EXPECT_EQ(full.HostBlocking.BlockedNow, 1003u);
    EXPECT_EQ(full.QuarantineMaxSize, 11u);
    EXPECT_EQ(full.QuarantineSizeThreshold, 12u);
    // 1302 is key 2 of the inner record, so it also proves that the extra level under key 13 was
    // followed.
    EXPECT_EQ(full.Quarantine.Storage.StorageSize, 1302u);
    EXPECT_EQ(full.BackupMaxSize, 14u);
    EXPECT_EQ(full.BackupSizeThreshold, 15u);
    EXPECT_EQ(full.Backup.Storage.ObjectCount, 1601u);
    EXPECT_TRUE(full.Flag17);
    EXPECT_EQ(full.AppStatistics, (app_statistics{1801, 1802, 1803, 1804, 1805, 1806, 1807, 11}));
    EXPECT_EQ(full.Alerts,
              (AppAlerts{1, 5, DatabaseState::Outdated, CelerraAgentState::ProtectionOff}));
    EXPECT_EQ(full.NetAppStatistics.Counter20, 2020u);
    EXPECT_EQ(full.NubisStatistics.NotBackedUp, 2110u);
    EXPECT_EQ(full.AppControlStatistics.ProcessingErrors, 2204u);
    EXPECT_EQ(full.IcapStatistics.Counter19, 2419u);
    EXPECT_EQ(full.Text25, L"25");
    EXPECT_EQ(full.State26, 26);
    EXPECT_EQ(full.NetAppText, L"27");
    EXPECT_EQ(full.NetAppState, 28);
    EXPECT_EQ(full.IcapText, L"29");
    EXPECT_EQ(full.IcapState, 30);
    EXPECT_EQ(full.Text31, L"31");
    EXPECT_EQ(full.State32, 32);

    // Each older minor reads its own keys and keeps the rest as they were.
    struct Case {
        std::uint16_t minor;
        bool app, netapp, later;
    } const cases[] = {{0, false, false, false}, {1, true, false, false}, {2, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "2." << c.minor);
        product_aggregated_status read;
        // No key is written with 77, so a field that still holds it was not read. The defaults
        // could not show that for a reader that resets fields it has no key for.
        read.NetAppStatistics.Counter18 = 77;
        read.IcapState = 77;
        read.AppStatistics.Value2 = 77;
        ProductAggregatedStatusSerializer::Read(
            read, *ThroughTree([&](IContainer& w) { WriteStatus(w, c.minor); }));
        EXPECT_EQ(read.Backup, full.Backup);
        EXPECT_EQ(read.AppStatistics.Value2, c.app ? 1802u : 77u);
        // The alerts came with the same minor as key 18, so they share its flag. They were not
        // preset, hence a 2.0 status leaves them at their defaults.
        EXPECT_EQ(read.Alerts, c.app ? full.Alerts : AppAlerts());
        EXPECT_EQ(read.NetAppStatistics.Counter18, c.netapp ? 2018u : 77u);
        // The ICAP state is key 30, which only 2.3 has, so the preset value survives in all three
        // cases.
        EXPECT_EQ(read.IcapState, 77);
        EXPECT_EQ(read.NubisStatistics, NubisTaskStatistics());
    }
}

// Catches a missing key of 2.3 read silently, key 5 of the alerts required from a 2.0 record,
// or a record changed by a failed read.
TEST(ProductAggregatedStatus, MissingKeysAndOlderAlerts) {
    // Key 25 comes after nearly all the other keys. A reader that filled the caller's record in
    // key order would already have stored the text of key 3 and the 1 of key 1 when it failed.
    const auto without_25 = ThroughTree([](IContainer& c) { WriteStatus(c, 3, 25); });
    product_aggregated_status read;
    read.OasText = L"before";
    ExpectAccessError([&] { ProductAggregatedStatusSerializer::Read(read, *without_25); }, 25,
                      kElementNotFound);
    EXPECT_EQ(read.OasText, L"before");
    EXPECT_EQ(read.Value1, 0);

    product_aggregated_status with_old_alerts;
    // The arguments after the minor are skip, where 0 leaves nothing out, and the minor of the
    // alerts, here 0.
    ProductAggregatedStatusSerializer::Read(
        with_old_alerts, *ThroughTree([](IContainer& c) { WriteStatus(c, 1, 0, 0); }));
    EXPECT_EQ(with_old_alerts.Alerts,
              (AppAlerts{1, 5, DatabaseState::Outdated, CelerraAgentState{0}}));
}

// Catches a reader that accepts another major, lines of another record, and a nested failure
// that leaves part of the record read.
TEST(ProductAggregatedStatus, VersionLines) {
    // alerts_alone picks the reader to call and the record checked afterwards. A major above 2 and
    // one below it are expected on different lines, so 1.9 and 0.0 share 181 while 3.0 has 175.
    struct Case {
        const char* label;
        std::function<void(IContainer&)> fill;
        bool alerts_alone;
        const char* file;
        int line;
    } const cases[] = {
        {"status 3.0", [](IContainer& c) { Version(c, 3, 0); }, false, kStatusFile, 175},
        {"status 1.9", [](IContainer& c) { Version(c, 1, 9); }, false, kStatusFile, 181},
        {"status 0.0", [](IContainer& c) { Version(c, 0, 0); }, false, kStatusFile, 181},
        {"alerts 3.0", [](IContainer& c) { WriteAlerts(c, 3, 0); }, true, kAlertsFile, 71},
        {"alerts 1.0", [](IContainer& c) { WriteAlerts(c, 1, 0); }, true, kAlertsFile, 77},
        {"alerts 0.1", [](IContainer& c) { WriteAlerts(c, 0, 1); }, true, kAlertsFile, 77},
        {"alerts 1.0 inside the status",
         [](IContainer& c) {
             // The status is first written whole with alerts 2.1, then key 19 is created again
             // with major 1. The status's own version is accepted, and the error must name the
             // alerts' file.
             WriteStatus(c, 1);
             WriteAlerts(*c.CreateContainer(Key(19)), 1, 0);
         },
         false, kAlertsFile, 77},
        {"on-access statistics 2.0 inside the status",
         [](IContainer& c) {
             // Only the version of the existing container is overwritten; its counters stay valid,
             // so nothing but the major can cause the refusal.
             WriteStatus(c, 0);
             Version(*c.GetContainer(Key(5)), 2, 0);
         },
         false, "statistics/task_statistics_ser", 245},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto tree = ThroughTree(c.fill);
        if (c.alerts_alone) {
            // These values differ from the ones WriteAlerts stores, so even one field taken over
            // before the refusal breaks the comparison below.
            AppAlerts alerts{9, 9, DatabaseState::Corrupted, CelerraAgentState::ProtectionOn};
            const AppAlerts before = alerts;
            ExpectVersionError([&] { AppAlertsSerializer::Read(alerts, *tree); }, c.file, c.line);
            EXPECT_EQ(alerts, before);
        } else {
            product_aggregated_status status;
            // A whole status stores 1 under key 1. In the two nested cases a reader that had
            // already copied that key would turn this 9 into 1.
            status.Value1 = 9;
            const product_aggregated_status before = status;
            ExpectVersionError([&] { ProductAggregatedStatusSerializer::Read(status, *tree); },
                               c.file, c.line);
            EXPECT_EQ(status, before);
        }
    }
}

// Catches a writer whose output the reader does not take back, in either container and through
// the byte array.
TEST(ProductAggregatedStatus, RoundTripsAndByteArray) {
    // Reading a full 2.3 status fills the record with known values from its nested records too,
    // without setting each field by hand.
    product_aggregated_status written;
    ProductAggregatedStatusSerializer::Read(written,
                                            *ThroughTree([](IContainer& c) { WriteStatus(c, 3); }));
    for (const auto& kind : kContainerKinds) {
        product_aggregated_status read;
        ProductAggregatedStatusSerializer::Read(read, *kind.carry([&](IContainer& c) {
            ProductAggregatedStatusSerializer::Write(written, c);
        }));
        EXPECT_EQ(read, written) << kind.label;
    }
    const auto bytes = datastruct_testing::BytesOf(
        [&](IContainer& c) { ProductAggregatedStatusSerializer::Write(written, c); });
    product_aggregated_status from_bytes;
    EXPECT_TRUE(ProductAggregatedStatusSerializer::FromVariant(*bytes.get(), from_bytes));
    EXPECT_EQ(from_bytes, written);

    const auto text = datastruct_testing::TextVariant(L"status");
    const auto junk = datastruct_testing::JunkBytes();
    const auto without_25 =
        datastruct_testing::BytesOf([](IContainer& c) { WriteStatus(c, 3, 25); });
    // The three inputs fail at different depths: a text VARIANT, bytes that are junk, and a
    // well-formed status that lacks key 25. The last one shows that an access error inside the
    // read ends as false.
    for (const VARIANT* v : {text.get(), junk.get(), without_25.get()}) {
        product_aggregated_status kept = written;
        EXPECT_FALSE(ProductAggregatedStatusSerializer::FromVariant(*v, kept));
        EXPECT_EQ(kept, written);
    }
}

// Catches the maximum in megabytes wrapping at 32 bits, the threshold subtracted from a maximum
// of 0 or one below it, and the excess measured from the wrong amount.
TEST(StorageFill, SixtyFourBitLimits) {
    // Sizes are in bytes, but the maximum and the threshold are in megabytes. The 64-bit type
    // matters: 4096 megabytes are 2^32 bytes, which would become 0 in 32 bits.
    constexpr ULONGLONG kMb = 1024 * 1024;
    struct Case {
        const char* label;
        ULONGLONG size;
        ULONG max, threshold;
        // Both limits must be passed, not just reached. With 100 and 10 the near limit is 90 MB: a
        // size of exactly 100 MB is 10 MB past it, while 7 bytes more count from the maximum and
        // give 7. A threshold at or above the maximum puts the near limit at 0, so one byte is
        // already an excess of 1.
        StorageFill expected;
    } const cases[] = {
        {"no maximum, no threshold", 5 * kMb, 0, 0, {}},
        {"no maximum with a threshold", 5 * kMb, 0, 100, {}},
        {"within limits", 50 * kMb, 100, 10, {}},
        {"at the near limit", 90 * kMb, 100, 10, {}},
        {"one byte past the near limit", 90 * kMb + 1, 100, 10, {StorageFill::kNearMaximum, 1}},
        {"at the maximum", 100 * kMb, 100, 10, {StorageFill::kNearMaximum, 10 * kMb}},
        {"over the maximum", 100 * kMb + 7, 100, 10, {StorageFill::kOverMaximum, 7}},
        {"over the maximum without threshold", 101 * kMb, 100, 0, {StorageFill::kOverMaximum, kMb}},
        {"maximum of 4 GiB", 0xFFFFFFFFull, 4096, 0, {}},
        {"maximum of 4 GiB with 1 MiB threshold",
         0xFFFFFFFFull,
         4096,
         1,
         {StorageFill::kNearMaximum, kMb - 1}},
        {"maximum above 4 GiB", 0x1'0000'0000ull + 1, 4097, 0, {}},
        {"largest maximum",
         0xFFFFFFFFull,
         0xFFFFFFFFu,
         0xFFFFFFFFu,
         {StorageFill::kNearMaximum, 0xFFFFFFFFull}},
        {"threshold above the maximum", 1, 10, 20, {StorageFill::kNearMaximum, 1}},
        {"threshold above the maximum, empty", 0, 10, 20, {}},
    };
    for (const Case& c : cases) {
        const StorageFill fill = CheckStorageFill(c.size, c.max, c.threshold);
        EXPECT_EQ(fill.level, c.expected.level) << c.label;
        EXPECT_EQ(fill.excess, c.expected.excess) << c.label;
    }

    product_aggregated_status status;
    // 4095 MB are 2^32 - 2^20 bytes, so this size lies 2^20 - 1 bytes above the maximum.
    status.Quarantine.Storage.StorageSize = 0xFFFFFFFFu;
    status.QuarantineMaxSize = 4095;
    // The near limit is 4 - 2 = 2 MB, and 3 MB exceed it by one. The two stores get different
    // levels, so a helper that reads the other store's fields fails.
    status.Backup.Storage.StorageSize = 3 * 1024 * 1024;
    status.BackupMaxSize = 4;
    status.BackupSizeThreshold = 2;
    EXPECT_EQ(QuarantineFill(status), (StorageFill{StorageFill::kOverMaximum, kMb - 1}));
    EXPECT_EQ(BackupFill(status), (StorageFill{StorageFill::kNearMaximum, kMb}));
}

}  // namespace
