// The stand-in's mail and web traffic tasks: created with their settings, started and stopped as
// the console does, and statistics whose counters advance while they run and stand still once
// stopped.
#include "service_test_support.h"

#include "basalt/util/uuid_text.h"
#include "datastruct/record_io.h"
#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_statistics_ser.h"
#include "settings/traffic_settings_ser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace service_test;

// Drives mail and web tasks through controller_ and checks their state and counters as Advance
// moves time on. A task has two ids: Create returns the one State takes, while Start makes a run
// of that task and returns the run id Statistics takes. One test creates and starts its own tasks,
// the other seeds them through service_ and finds them by type.
class TrafficTasks : public ServiceTest {
protected:
    // EXPECT is used in these helpers because a fatal ASSERT returns without a value and does not
    // compile in a function that returns one. After a failure the test therefore carries on.
    std::wstring Create(LONG type) {
        unique_bstr id;
        EXPECT_EQ(controller_->CreateTask(type, Bstr(L"Traffic").get(), Bstr(L"").get(), id.put()),
                  S_OK);
        return Text(id);
    }
    LONG State(const std::wstring& id) {
        unique_variant value;
        EXPECT_EQ(controller_->GetTaskRuntimeInfo(Bstr(id).get(), value.put()), S_OK);
        Orvex::TaskRuntimeInfo info;
        EXPECT_TRUE(Orvex::TaskRuntimeInfoSerializer::FromVariant(*value.get(), info));
        return info.CurrentState;
    }
    // Record cannot be deduced from the run id, so the caller names it, and it has to fit the type
    // of the task behind the run.
    template <class Record>
    Record Statistics(const std::wstring& run) {
        unique_variant value;
        EXPECT_EQ(controller_->GetTaskStatistics(Bstr(run).get(), value.put()), S_OK);
        Record record;
        EXPECT_TRUE(Orvex::FromVariant(*value.get(), record));
        return record;
    }
    // The run has to be created first, because StartTaskRun takes the id that CreateTaskRun hands
    // out.
    std::wstring Start(const std::wstring& id) {
        unique_bstr run;
        EXPECT_EQ(controller_->CreateTaskRun(Bstr(id).get(), run.put()), S_OK);
        EXPECT_EQ(controller_->StartTaskRun(run.get()), S_OK);
        return Text(run);
    }
};

TEST_F(TrafficTasks, CountersAdvanceWhileRunning) {
    const std::wstring kWeb = Create(0x1004);
    const std::wstring kMail = Create(0x1005);
    // Settings are requested before either task has been started, so creation alone must be enough
    // to provide them.
    for (const auto& [id, type] : {std::pair{kWeb, 0x1004L}, std::pair{kMail, 0x1005L}}) {
        unique_variant settings;
        EXPECT_EQ(controller_->GetTaskSettings(Bstr(id).get(), type, settings.put()), S_OK);
    }
    const std::wstring web = Start(kWeb);
    const std::wstring mail = Start(kMail);
    Advance(0);
    EXPECT_EQ(State(kWeb), 3);
    Advance(10'000);
    const auto web1 = Statistics<Orvex::WebTrafficTaskStatistics>(web);
    const auto mail1 = Statistics<Orvex::MailTrafficTaskStatistics>(mail);
    EXPECT_GT(web1.Scan.ObjectsScanned, 0u);
    EXPECT_GT(web1.ScannedOverHttp, 0u);
    EXPECT_GT(mail1.ScannedOverPop3, 0u);
    Advance(100'000);
    const auto web2 = Statistics<Orvex::WebTrafficTaskStatistics>(web);
    const auto mail2 = Statistics<Orvex::MailTrafficTaskStatistics>(mail);
    EXPECT_GT(web2.Scan.ObjectsScanned, web1.Scan.ObjectsScanned);
    // Detections are expected only at this second reading, after 110'000 in all; the first reading
    // makes no check on them.
    EXPECT_GT(web2.Scan.InfectedDetected, 0u);
    EXPECT_GT(mail2.Scan.ObjectsScanned, mail1.Scan.ObjectsScanned);
    EXPECT_EQ(State(kMail), 3) << "a real-time task runs until it is stopped";

    ASSERT_EQ(controller_->StopTask(Bstr(kWeb).get()), S_OK);
    Advance(0);
    // Five times the step that first raised the counters above zero, so an unchanged count cannot
    // be put down to too short a wait.
    Advance(50'000);
    EXPECT_EQ(Statistics<Orvex::WebTrafficTaskStatistics>(web).Scan.ObjectsScanned,
              web2.Scan.ObjectsScanned)
        << "stopped, the counters stand still";
}

// Catches the fixture's traffic tasks missing, named otherwise, holding their defaults, or the
// mail one not running with counters that advance.
TEST_F(TrafficTasks, SeededTasksHoldTheirSettingsAndTheMailOneRuns) {
    ASSERT_EQ(service_->SeedTrafficTasks(), S_OK);
    unique_variant filter;
    ASSERT_TRUE(Orvex::TaskFilterSerializer::ToVariant(Orvex::TaskFilter(), filter.put()));
    unique_variant value;
    ASSERT_EQ(controller_->EnumTasks(*filter.get(), value.put()), S_OK);
    Orvex::TaskInfoList tasks;
    ASSERT_TRUE(Orvex::TaskInfoListSerializer::FromVariant(*value.get(), tasks));
    // The pointer returned belongs to tasks, which must outlive it. The return type is spelled out
    // because task.get() and nullptr have different types and could not be deduced together.
    const auto find = [&](LONG type) -> const Orvex::TaskInfo* {
        for (const auto& task : tasks) {
            if (task && static_cast<LONG>(task->PersistentInfo.Type) == type) return task.get();
        }
        return nullptr;
    };
    const Orvex::TaskInfo* web = find(0x1004);
    const Orvex::TaskInfo* mail = find(0x1005);
    ASSERT_NE(web, nullptr);
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(web->PersistentInfo.Name, L"Постоянная проверка веб-трафика");
    EXPECT_EQ(mail->PersistentInfo.Name, L"Проверка почтового трафика");
    // Seeding leaves the web task at 0 and the mail task at 3, the state the other test expects of
    // a running task.
    EXPECT_EQ(web->RuntimeInfo.CurrentState, 0);
    EXPECT_EQ(mail->RuntimeInfo.CurrentState, 3);

    // A failed ASSERT in here leaves only the lambda; the test then goes on with the record as far
    // as it was filled.
    const auto settings = [&](const Orvex::TaskInfo& task, auto& record) {
        unique_variant blob;
        ASSERT_EQ(controller_->GetTaskSettings(
                      Bstr(UuidToWString(task.PersistentInfo.PersistentTaskId)).get(),
                      static_cast<LONG>(task.PersistentInfo.Type), blob.put()),
                  S_OK);
        ASSERT_TRUE(Orvex::detail::RecordFromBytes(
            *blob.get(), record, [](auto& out, const basalt::Serialization::IContainer& c) {
                Orvex::Settings::ReadRecord(out, c, Orvex::Settings::SettingsForm::kService);
            }));
    };
    Orvex::Settings::MailTrafficMonitorSettings mailSettings;
    settings(*mail, mailSettings);
    EXPECT_EQ(mailSettings.ScanScope.value, 2);
    EXPECT_FALSE(mailSettings.EnableImap.value);
    EXPECT_TRUE(mailSettings.UseTrustedZoneSettings.locked);
    EXPECT_EQ(mailSettings.ScanExtensionMasks.value,
              (std::vector<std::wstring>{L"*.exe", L"*.doc"}));
    Orvex::Settings::WebTrafficMonitorSettings webSettings;
    settings(*web, webSettings);
    EXPECT_FALSE(webSettings.EnableAntiPhishing.value);
    // 16 shifted left by 20 is 16 × 1,048,576 = 16,777,216.
    EXPECT_EQ(webSettings.SizeLimit.value, 16u << 20);

    // Seeding started this run itself, so its id comes from the task's runtime info and not from
    // Start.
    const std::wstring run = UuidToWString(mail->RuntimeInfo.RuntimeTaskId);
    Advance(0);
    const auto before = Statistics<Orvex::MailTrafficTaskStatistics>(run);
    Advance(20'000);
    EXPECT_GT(Statistics<Orvex::MailTrafficTaskStatistics>(run).Scan.ObjectsScanned,
              before.Scan.ObjectsScanned);
}

}  // namespace
