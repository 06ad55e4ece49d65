/*
 * Loads a typical older installation through the settings loaders in three layouts and proves that
 * loading leaves the hive file alone. All three layouts are written first, then the hive's bytes
 * are kept, then a loop opens the profiles key of each layout, lists its tasks and passes their
 * paths to the loaders, and at the end the bytes are compared. The writes must come before the
 * snapshot, as any later write would show up as a change. A failed ASSERT leaves the test at once,
 * so the final comparison runs only when the loads it guards succeeded.
 */
#include "older_registry_support.h"

#include "settings_export/reg_constants.h"
#include "settings_export/registry_key.h"
#include "settings_export/task_loaders.h"
#include "settings_export/trusted_zone_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Orvex::Migration::testing {
namespace {

using OlderInstallationTest = OlderRegistryTest;

// Catches a loader that writes to the registry or misses a key of any layout: a typical
// installation loads whole in each layout and the hive file stays byte for byte the same.
TEST_F(OlderInstallationTest, EveryLayoutLoadsAndNothingIsWritten) {
    WriteDriveFile("Tools/agent.exe", "agent");
    // Layouts 1 and 2 share one profiles path, so their entries land in the same tree and the task
    // list below is read from the same key for both.
    for (int layout = 0; layout < 3; ++layout) {
        ASSERT_EQ(WriteEntries(TypicalInstallation(layout)), ERROR_SUCCESS) << layout;
    }
    const std::string before = ReadFileBytes(machine_hive());
    // ReadFileBytes gives an empty string for a file it cannot open, so without this check two
    // failed reads would compare equal at the end.
    ASSERT_FALSE(before.empty());
    for (int layout = 0; layout < 3; ++layout) {
        const std::shared_ptr<DataKey> profiles =
            OpenRegistryKey(HKEY_LOCAL_MACHINE, GetRegConstant(0x0C, layout));
        ASSERT_TRUE(profiles) << layout;
        std::vector<std::wstring> tasks;
        // Reaching the end of the list is the good outcome here, so success is ERROR_NO_MORE_ITEMS
        // and not ERROR_SUCCESS.
        EXPECT_EQ(profiles->EnumSubKeys(tasks), ERROR_NO_MORE_ITEMS);
        // The trusted zone's profiles lie beside the tasks and have no descriptor.
        EXPECT_EQ(tasks, (std::vector<std::wstring>{L"AVService", L"File_Monitoring", L"ProcMon",
                                                    L"Scan_My_Computer", L"Updater"}))
            << layout;

        const std::wstring scan = GetRegConstant(0x0C, layout) + L"\\Scan_My_Computer";
        TaskPersistentInfo info;
        ASSERT_TRUE(TaskPersistentInfoLoader(scan, layout).Load(info)) << layout;
        EXPECT_EQ(info.Type, TaskType::OnDemand);
        EXPECT_EQ(info.Category, TaskCategory::System);
        EXPECT_EQ(info.Name, L"Полная проверка");
        EXPECT_EQ(info.Alias, L"full_scan");
        Settings::TaskSchedule schedule;
        ASSERT_TRUE(TaskScheduleLoader(scan, layout).Load(schedule)) << layout;
        EXPECT_TRUE(schedule.Enable);
        EXPECT_EQ(schedule.Frequency, Settings::TaskSchedule::kWeekly);
        // 0x22 is 0x02 + 0x20, bits 1 and 5, so the days count from Sunday at bit 0.
        EXPECT_EQ(schedule.DaysOfWeek, 0x22) << "Monday and Friday";
        EXPECT_EQ(schedule.StartTime, 7200u);
        EXPECT_TRUE(schedule.EnableSuspend);
        EXPECT_EQ(schedule.SuspendFrom, 3600u);
        EXPECT_EQ(schedule.SuspendTill, 7200u);
        Settings::TaskRunAsInfo runas;
        ASSERT_TRUE(RunAsInfoLoader(scan, layout).Load(runas)) << layout;
        EXPECT_TRUE(runas.Enable);
        EXPECT_EQ(runas.ImpersonationLogin, L"DOMAIN\\scanner");

        // Runs the loaders over all five keys, so the byte comparison covers more than the scan
        // task. AVService and ProcMon must fail to load as tasks yet still give run-as data. The
        // schedule's result is not checked, as this pass only needs the read to happen.
        for (const std::wstring& task : tasks) {
            const std::wstring key = GetRegConstant(0x0C, layout) + L"\\" + task;
            TaskPersistentInfo any_info;
            Settings::TaskSchedule any_schedule;
            Settings::TaskRunAsInfo any_runas;
            const bool task_key = task != L"AVService" && task != L"ProcMon";
            EXPECT_EQ(TaskPersistentInfoLoader(key, layout).Load(any_info), task_key) << task;
            TaskScheduleLoader(key, layout).Load(any_schedule);
            EXPECT_TRUE(RunAsInfoLoader(key, layout).Load(any_runas)) << task;
        }

        Settings::Version6::TrustedZoneSettings zone;
        ASSERT_TRUE(TrustedZoneSettingsLoader(layout).Load(zone));
        // The sizes are asserted before the elements are used, since indexing a shorter vector
        // would be undefined.
        ASSERT_EQ(zone.ExclutionRules.value.size(), 2u) << layout;
        ASSERT_EQ(zone.ExclutionRules.value[0]->Objects.size(), 1u);
        EXPECT_EQ(zone.ExclutionRules.value[0]->Objects[0]->Path, L"C:\\Temp\\");
        EXPECT_FALSE(zone.ExclutionRules.value[1]->ApplyForFileMonitor);
        EXPECT_TRUE(zone.ExclutionRules.value[1]->ApplyForOnDemandScan);
        ASSERT_EQ(zone.TrustedProcesses.value.size(), 1u) << layout;
        EXPECT_EQ(zone.TrustedProcesses.value[0]->ExecuteModule, L"agent.exe");
    }
    EXPECT_EQ(ReadFileBytes(machine_hive()), before);
}

}  // namespace
}  // namespace Orvex::Migration::testing
