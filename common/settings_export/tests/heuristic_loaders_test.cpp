/*
 * Writes values of an older installation to the registry, loads them into settings records and
 * compares the fields with tables of expected results. The emulation test gives every case its own
 * profile key and runs the same loader over three record types, while the host blocking test
 * rebuilds one fixed key per layout before every case. Both seed fields before loading, so that a
 * value the loader wrote can be told from one it left alone. The mapping from stored number to
 * level is also tested directly, without the registry.
 */
#include "settings_export/heuristic_loaders.h"

#include "migration_support.h"
#include "older_registry_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace Orvex::Migration::testing {
namespace {

using HeuristicLoadersTest = OlderRegistryTest;

// Paths relative to the profile key; MigrationEntries joins them to it with a backslash. The
// second is a child of the first and is the fallback place for kind 0.
const std::wstring kSettings = L"settings";
const std::wstring kSettings0 = L"settings\\0";

// Catches a wrong level table, a fallback key taken by the wrong kind, values read in layout 0,
// and a lock flag invented where the registry has none; the same for all three records.
TEST_F(HeuristicLoadersTest, EmulationSwitchAndLevel) {
    struct Case {
        const char* label;
        int layout;
        int kind;
        std::vector<MigrationValue> values;
        bool ok;
        bool use;  // when ok, or after a partial write
        LONG level;
        bool unlocks;  // both fields written with the registry's lock flags
    };
    // The records start with the analyzer off at level 7, both locked.
    const Case cases[] = {
        {"layout 0 reads nothing",
         0,
         0,
         {Dword(0x6F, 1, kSettings), Dword(0x70, 3, kSettings)},
         true,
         false,
         7,
         false},
        {"kind 0, value 3",
         1,
         0,
         {Dword(0x6F, 1, kSettings), Dword(0x70, 3, kSettings)},
         true,
         true,
         2,
         true},
        {"kind 0, value 1",
         2,
         0,
         {Dword(0x6F, 1, kSettings), Dword(0x70, 1, kSettings)},
         true,
         true,
         1,
         true},
        {"kind 0, value 10, off",
         1,
         0,
         {Dword(0x6F, 0, kSettings), Dword(0x70, 10, kSettings)},
         true,
         false,
         3,
         true},
        {"kind 0, value 5: no level",
         1,
         0,
         {Dword(0x6F, 1, kSettings), Dword(0x70, 5, kSettings)},
         false,
         false,
         7,
         false},
        {"kind 1, value 5",
         1,
         1,
         {Dword(0x6F, 1, kSettings), Dword(0x70, 5, kSettings)},
         true,
         true,
         2,
         true},
        {"kind 2, value 3",
         2,
         2,
         {Dword(0x6F, 1, kSettings), Dword(0x70, 3, kSettings)},
         true,
         true,
         1,
         true},
        {"kind 2, value 10",
         1,
         2,
         {Dword(0x6F, 1, kSettings), Dword(0x70, 10, kSettings)},
         true,
         true,
         3,
         true},
        {"kind 1, value 1: no level",
         1,
         1,
         {Dword(0x6F, 1, kSettings), Dword(0x70, 1, kSettings)},
         false,
         false,
         7,
         false},
        {"kind 2 without EmulEnable: on at level 1",
         1,
         2,
         {SubKey(kSettings)},
         true,
         true,
         1,
         false},
        {"kind 1 without EmulEnable: on at level 1",
         2,
         1,
         {SubKey(kSettings), Dword(0x6F, 0, kSettings0), Dword(0x70, 10, kSettings0)},
         true,
         true,
         1,
         false},
        {"kind 0 from settings\\0",
         1,
         0,
         {Dword(0x70, 1, kSettings), Dword(0x6F, 1, kSettings0), Dword(0x70, 10, kSettings0)},
         true,
         true,
         3,
         true},
        {"kind 0 without EmulEnable anywhere",
         1,
         0,
         {SubKey(kSettings), SubKey(kSettings0)},
         false,
         false,
         7,
         false},
        {"kind 0 without settings\\0", 1, 0, {SubKey(kSettings)}, false, false, 7, false},
        {"kind 3 without EmulEnable", 1, 3, {SubKey(kSettings)}, false, false, 7, false},
        {"kind 3 has no level",
         1,
         3,
         {Dword(0x6F, 1, kSettings), Dword(0x70, 3, kSettings)},
         false,
         false,
         7,
         false},
        {"no EmulValue", 1, 1, {Dword(0x6F, 1, kSettings)}, false, false, 7, false},
        {"no settings key", 1, 2, {}, false, false, 7, false},
    };
    // The running number gives every case a key of its own, so values written for one case cannot
    // satisfy the next.
    int index = 0;
    for (const Case& c : cases) {
        const std::wstring key = L"SOFTWARE\\Older\\emul" + std::to_wstring(index++);
        // Value names come from GetRegConstant for this layout, so the loader below must be given
        // the same layout to find them.
        WriteMigrationValues(key, c.values, c.layout);
        const std::shared_ptr<DataKey> profile = OpenRegistryKey(HKEY_LOCAL_MACHINE, key);
        ASSERT_TRUE(profile);
        // Takes the record by value and returns the loaded copy, because the lock fields have
        // different names in the record types and are checked by the caller.
        const auto check = [&](auto record, const char* what) {
            record.UseHeuristicAnalyzer.value = false;
            record.HeuristicAnalyzerLevel.value = 7;
            // Taken after the two seeds, so the comparison on failure covers the seeded values and
            // whatever the caller had set beforehand.
            const auto before = record;
            using Record = decltype(record);
            EXPECT_EQ(
                HeuristicAnalyzerSettingsLoader<Record>(profile, c.kind, c.layout).Load(record),
                c.ok)
                << c.label << ", " << what;
            EXPECT_EQ(record.UseHeuristicAnalyzer.value, c.use) << c.label << ", " << what;
            EXPECT_EQ(record.HeuristicAnalyzerLevel.value, c.level) << c.label << ", " << what;
            // A failed load has to leave the whole record as it was. In the case with value 5 and
            // kind 0 the switch itself is readable, yet it must stay off because the level is not.
            if (!c.ok) {
                EXPECT_TRUE(record == before) << c.label << ", " << what;
            }
            return record;
        };
        Settings::OasSettings oas;
        oas.UseHeuristicAnalyzer.locked = true;
        oas.HeuristicAnalyzerLevel.locked = true;
        oas.UseHeuristicAnalyzer.policyValue = true;
        oas = check(oas, "on-access");
        // The registry has no lock flags: a written field is unlocked, its policy value kept.
        EXPECT_EQ(oas.UseHeuristicAnalyzer.locked, !c.unlocks) << c.label;
        EXPECT_EQ(oas.HeuristicAnalyzerLevel.locked, !c.unlocks) << c.label;
        // In the case "kind 0, value 10, off" the loaded value is false while this stays true,
        // which shows that the two are kept apart.
        EXPECT_TRUE(oas.UseHeuristicAnalyzer.policyValue) << c.label;
        // The lock flags are not looked at for this record, so the returned copy is dropped.
        check(Settings::OdsSettings{}, "on-demand");
        Settings::OasPolicy policy;
        policy.UseHeuristicAnalyzer.valueLocked = true;
        policy.HeuristicAnalyzerLevel.valueLocked = true;
        policy = check(policy, "policy");
        EXPECT_EQ(policy.UseHeuristicAnalyzer.valueLocked, !c.unlocks) << c.label;
        EXPECT_EQ(policy.HeuristicAnalyzerLevel.valueLocked, !c.unlocks) << c.label;
    }
}

TEST(HeuristicLevelOf, TablesByKind) {
    // The neighbours 2, 4, 9 and 11 show that the numbers are matched exactly and not by range; 0
    // in the tables below means no level.
    const DWORD values[] = {0, 1, 2, 3, 4, 5, 9, 10, 11};
    const LONG kind0[] = {0, 1, 0, 2, 0, 0, 0, 3, 0};
    // Shared by kinds 1 and 2. A stored 3 is level 1 here but level 2 for kind 0, and a stored 1
    // has a level for kind 0 alone.
    const LONG scans[] = {0, 0, 0, 1, 0, 2, 0, 3, 0};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(HeuristicLevelOf(0, values[i]), kind0[i]) << values[i];
        EXPECT_EQ(HeuristicLevelOf(1, values[i]), scans[i]) << values[i];
        EXPECT_EQ(HeuristicLevelOf(2, values[i]), scans[i]) << values[i];
        EXPECT_EQ(HeuristicLevelOf(3, values[i]), 0) << values[i];
        EXPECT_EQ(HeuristicLevelOf(-1, values[i]), 0) << values[i];
    }
}

// Catches a blocking period left in minutes or wrapped around, and a missing key taken for a
// failure.
TEST_F(HeuristicLoadersTest, HostBlockingFromBanUser) {
    struct Case {
        const char* label;
        std::vector<MigrationValue> values;  // below the real-time profile
        bool ok;
        bool enabled;
        ULONG period;
    };
    // Minutes become seconds: 15 * 60 = 900. The largest count that fits is 71582788, giving
    // 4294967280; 0x4444445 is one more, and its 4294967340 would wrap to 44, so the maximum is
    // expected. Without BanUserPeriod the switch is already written when the load fails, and
    // without BanUser the stored 15 minutes are not applied.
    const Case cases[] = {
        {"15 minutes", {Dword(0x72, 1, kSettings), Dword(0x73, 15, kSettings)}, true, true, 900},
        {"off", {Dword(0x72, 0, kSettings), Dword(0x73, 1, kSettings)}, true, false, 60},
        {"a period that overflows",
         {Dword(0x72, 2, kSettings), Dword(0x73, 0x4444445, kSettings)},
         true,
         true,
         0xFFFFFFFF},
        {"the last period that fits",
         {Dword(0x72, 2, kSettings), Dword(0x73, 71582788, kSettings)},
         true,
         true,
         4294967280U},
        {"no BanUserPeriod", {Dword(0x72, 1, kSettings)}, false, true, 15},
        {"no BanUser", {Dword(0x73, 15, kSettings)}, false, false, 15},
        {"no settings key", {}, true, false, 15},
    };
    // Unlike the emulation loader, which reads nothing in layout 0, this one gives the same
    // results in all three layouts.
    for (int layout = 0; layout < 3; ++layout) {
        for (const Case& c : cases) {
            // The cases of a layout share one key. Without the deletion, a BanUserPeriod left by
            // an earlier case would let the case that lacks it succeed.
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, GetRegConstant(0x0B, layout).c_str());
            WriteMigrationValues(GetRegConstant(0x0B, layout), c.values, layout);
            Settings::Version6::HostBlockingSettings loaded;
            loaded.AutoBlockEnabled.value = false;
            loaded.AutoBlockPeriod.locked = true;
            loaded.AutoBlockPeriod.policyValue = 15;
            EXPECT_EQ(HostBlockingSettingsLoader(layout).Load(loaded), c.ok) << c.label;
            // Loads a second time over the same record, so the checks below see the outcome of
            // both calls. It reports success as 0 and failure as 1.
            EXPECT_EQ(LoadHostBlockingSettingsV6(L"ignored", loaded, layout), c.ok ? 0 : 1)
                << c.label;
            EXPECT_EQ(loaded.Enabled.value, c.enabled) << c.label;
            // One registry value drives both switches, and any nonzero number such as 2 turns them
            // on.
            EXPECT_EQ(loaded.AutoBlockEnabled.value, c.enabled) << c.label;
            EXPECT_EQ(loaded.AutoBlockPeriod.value, c.period) << c.label;
            // Here a written period stays locked, in contrast to the heuristic loader, which
            // clears the flag on the fields it writes.
            EXPECT_TRUE(loaded.AutoBlockPeriod.locked) << c.label;
            EXPECT_EQ(loaded.AttemptsThreshold.value, 200U) << c.label;
        }
    }
}

}  // namespace
}  // namespace Orvex::Migration::testing
