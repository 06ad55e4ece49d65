// The application-wide statistics: the keys of each record, the defaults of app_statistics and
// its keys of 1.1, the version lines and the byte-array readers.
#include "keyed_record_support.h"

#include "datastruct/app_statistics_ser.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace basalt::Serialization;
using namespace Orvex;
using datastruct_testing::Counters;
using datastruct_testing::ExpectVersionError;
using datastruct_testing::kContainerKinds;
using datastruct_testing::Key;
using datastruct_testing::ThroughTree;
using datastruct_testing::Version;
using datastruct_testing::VersionLine;

constexpr const char* kFile = "statistics/app_statistics_ser";

constexpr StorageStatistics kNumberedStorage = {.ObjectCount = 1,
                                                .StorageSize = 2,
                                                .Counter3 = 3,
                                                .SuspiciousObjects = 4,
                                                .FalseAlarms = 5,
                                                .Disinfected = 6};

void AppStatisticsKeys(IContainer& c, std::uint16_t minor) {
    Version(c, 1, minor);
    c.Put(Key(1), LONGLONG{0x100000001});
    Counters(c, 2, 4);
    c.Put(Key(5), LONGLONG{5});
    c.Put(Key(6), LONGLONG{1234567890});
    if (minor < 1) return;
    c.Put(Key(7), LONGLONG{0});
    c.Put(Key(8), LONG{11});
}

// Catches a default of 0 where the record holds -1, and an equality that skips a field.
TEST(AppStatistics, DefaultsDifferFromZeros) {
    const app_statistics fresh;
    EXPECT_EQ(fresh, (app_statistics{-1, 0, 0, 0, -1, -1, -1, 0}));
    for (LONGLONG app_statistics::*member :
         {&app_statistics::Value1, &app_statistics::Value5, &app_statistics::LastDatabaseUpdate,
          &app_statistics::LastCriticalAreasScan}) {
        app_statistics zeroed;
        zeroed.*member = 0;
        EXPECT_NE(zeroed, fresh);
    }
    EXPECT_EQ(StorageStatistics(), (StorageStatistics{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(HostBlockingStatistics(), (HostBlockingStatistics{0, 0, 0}));
}

// Catches a key read into the wrong member, keys 7 and 8 read from a 1.0 record, or the 64-bit
// values narrowed.
TEST(AppStatistics, KeysByMinorVersion) {
    app_statistics read;
    DeserializeAppStatistics(read, *ThroughTree([](IContainer& c) { AppStatisticsKeys(c, 1); }));
    EXPECT_EQ(read, (app_statistics{0x100000001, 2, 3, 4, 5, 1234567890, 0, 11}));

    app_statistics old;
    DeserializeAppStatistics(old, *ThroughTree([](IContainer& c) { AppStatisticsKeys(c, 0); }));
    EXPECT_EQ(old, (app_statistics{0x100000001, 2, 3, 4, 5, 1234567890, -1, 0}));
}

// Catches the storage counters read from the wrong keys or not from the nested container, and a
// host blocking key swapped.
TEST(StorageStatistics, NestedUnderKeyOne) {
    const auto storage = [](IContainer& c) {
        Version(c, 1, 0);
        const auto nested = c.CreateContainer(Key(1));
        Version(*nested, 1, 0);
        Counters(*nested, 1, 6);
    };
    QuarantineStatistics quarantine;
    DeserializeQuarantineStatistics(quarantine, *ThroughTree(storage));
    EXPECT_EQ(quarantine.Storage, kNumberedStorage);
    BackupStatistics backup;
    DeserializeBackupStatistics(backup, *ThroughTree(storage));
    EXPECT_EQ(backup.Storage, kNumberedStorage);

    HostBlockingStatistics hosts;
    DeserializeHostBlockingStatistics(hosts, *ThroughTree([](IContainer& c) {
                                          Version(c, 1, 0);
                                          Counters(c, 1, 3);
                                      }));
    EXPECT_EQ(hosts, (HostBlockingStatistics{1, 2, 3}));
}

template <class Record, void (*read)(Record&, const IContainer&)>
void ReadFresh(const IContainer& container) {
    Record record;
    read(record, container);
}

// Catches a reader that accepts another major, a line of another record, a nested storage record
// read without its own check, and a record changed by a failed read.
TEST(AppStatistics, VersionLines) {
    struct Case {
        const char* label;
        void (*read)(const IContainer&);
        int too_new_line, too_old_line;
    } const cases[] = {
        {"app_statistics", ReadFresh<app_statistics, DeserializeAppStatistics>, 84, 90},
        {"StorageStatistics", ReadFresh<StorageStatistics, DeserializeStorageStatistics>, 192, 198},
        {"QuarantineStatistics", ReadFresh<QuarantineStatistics, DeserializeQuarantineStatistics>,
         269, 275},
        {"BackupStatistics", ReadFresh<BackupStatistics, DeserializeBackupStatistics>, 326, 332},
        {"HostBlockingStatistics",
         ReadFresh<HostBlockingStatistics, DeserializeHostBlockingStatistics>, 391, 397},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const VersionLine& v :
             {VersionLine{2, 0, c.too_new_line}, VersionLine{0, 0, c.too_old_line}}) {
            const auto tree = ThroughTree([&](IContainer& w) {
                Version(w, v.major, v.minor);
                Counters(w, 1, 8);
            });
            ExpectVersionError([&] { c.read(*tree); }, kFile, v.line);
        }
    }

    const auto nested_too_new = ThroughTree([](IContainer& c) {
        Version(c, 1, 0);
        const auto nested = c.CreateContainer(Key(1));
        Version(*nested, 2, 0);
        Counters(*nested, 1, 6);
    });
    QuarantineStatistics quarantine;
    quarantine.Storage.FalseAlarms = 7;
    const QuarantineStatistics before = quarantine;
    ExpectVersionError([&] { DeserializeQuarantineStatistics(quarantine, *nested_too_new); }, kFile,
                       192);
    EXPECT_EQ(quarantine, before);
}

// Catches a writer whose output its reader does not take back in either container.
TEST(AppStatistics, WritersRoundTripThroughBothContainers) {
    const app_statistics app{-5, 2, 3, 4, 0x7FFFFFFFFFFFFFFF, 1234567890, 1234567999, 12};
    const QuarantineStatistics quarantine{kNumberedStorage};
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        app_statistics app_read;
        DeserializeAppStatistics(
            app_read, *kind.carry([&](IContainer& c) { SerializeAppStatistics(app, c); }));
        EXPECT_EQ(app_read, app);
        QuarantineStatistics quarantine_read;
        DeserializeQuarantineStatistics(quarantine_read, *kind.carry([&](IContainer& c) {
            SerializeQuarantineStatistics(quarantine, c);
        }));
        EXPECT_EQ(quarantine_read, quarantine);
    }
}

// Catches a byte-array reader that takes another VARIANT or changes the record on failure.
TEST(StorageStatistics, FromVariant) {
    const auto good = datastruct_testing::BytesOf(
        [](IContainer& c) { SerializeBackupStatistics(BackupStatistics{kNumberedStorage}, c); });
    const auto text = datastruct_testing::TextVariant(L"");
    BackupStatistics backup;
    EXPECT_TRUE(FromVariant(*good.get(), backup));
    EXPECT_EQ(backup.Storage, kNumberedStorage);
    BackupStatistics untouched;
    untouched.Storage.ObjectCount = 3;
    EXPECT_FALSE(FromVariant(*text.get(), untouched));
    EXPECT_FALSE(FromVariant(*datastruct_testing::JunkBytes().get(), untouched));
    EXPECT_EQ(untouched.Storage.ObjectCount, 3u);
    // A quarantine record read as host blocking statistics lacks keys 2 and 3.
    HostBlockingStatistics hosts;
    EXPECT_FALSE(FromVariant(*good.get(), hosts));
    EXPECT_EQ(hosts, HostBlockingStatistics());
}

}  // namespace
