// The task list cache: finding entries, the state guards, statistics reset, the settings
// exchange and the initial load from the service.
#include "connector/task_list_cache.h"

#include "connector_test_support.h"

#include "datastruct/task_filter.h"
#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_statistics_ser.h"
#include "datastruct/variant_helpers.h"
#include "settings/settings_change.h"

#include "com/owners.h"
#include "testing/variant_builders.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using connector_test::Id;
using connector_test::Task;
using Orvex::CTaskListCache;
using Orvex::TaskListEntry;

using connector_test::Long;

// Finding by (task id, runtime id): the task id alone when given, else the runtime id of the
// current run or, for an idle task, of its last run.
TEST(CTaskListCache, FindsEntriesByTaskIdOrRuntimeId) {
    CTaskListCache cache;
    Orvex::TaskInfo idle = Task(1, 0, 0x2001, L"idle");
    idle.HistoricalInfo.LastRuntimeTaskId = Id(11);
    cache.AddOrUpdateTask(idle);
    cache.AddOrUpdateTask(Task(2, 12, 0x2001, L"running"));
    Orvex::TaskInfo temporary = Task(0, 13, 0x2001, L"temporary");
    cache.AddOrUpdateTask(temporary);
    // An entry running now with a run id that is another idle entry's last run.
    Orvex::TaskInfo shadow = Task(4, 0, 0x2001, L"shadow");
    shadow.HistoricalInfo.LastRuntimeTaskId = Id(12);
    cache.AddOrUpdateTask(shadow);

    struct Case {
        const char* label;
        unsigned char task;
        unsigned char run;
        const wchar_t* found;  // null: none
    } const cases[] = {
        {"task id alone", 1, 0, L"idle"},
        {"task id ignores the run id", 1, 12, L"idle"},
        {"unknown task id with a known run id", 9, 12, nullptr},
        {"last run of an idle task", 0, 11, L"idle"},
        {"current run first in order", 0, 12, L"running"},
        {"temporary task by its run", 0, 13, L"temporary"},
        {"unknown run id", 0, 99, nullptr},
        {"neither id", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        TaskListEntry entry;
        const bool found = cache.GetTask(Id(c.task), Id(c.run), entry);
        EXPECT_EQ(found, c.found != nullptr) << c.label;
        if (found && c.found) {
            EXPECT_EQ(TaskListEntry::GetName(entry), c.found) << c.label;
        }
    }

    // A runtime record reaches the entry its run id names, by the same rules.
    Orvex::TaskRuntimeInfoList infos;
    infos.push_back(boost::make_shared<Orvex::TaskRuntimeInfo>(Id(2), Id(12), 3, 2, 40, -1, -1));
    infos.push_back(boost::make_shared<Orvex::TaskRuntimeInfo>(Id(8), Id(88), 3, 2, 40, -1, -1));
    cache.SetRuntimeInfo(infos);
    EXPECT_TRUE(cache.IsAnyTaskRunning(0x2000));
    EXPECT_FALSE(cache.IsAnyTaskRunning(0x4000));
    EXPECT_EQ(cache.Size(), 4u) << "a record without an entry added one";
}

// The state guards: completed sets 100 percent, stale stopping and starting notifications
// change nothing, and the entry's type is returned (0 when there is none).
TEST(CTaskListCache, RuntimeStateGuards) {
    struct Case {
        const char* label;
        LONG current;
        int state;
        int percent;  // -1: none given
        LONG expectedState;
        int expectedPercent;
    } const cases[] = {
        {"completed forces 100 percent", 3, 12, 40, 12, 100},
        {"completed without a percent", 3, 12, -1, 12, 100},
        {"stopping after completed", 12, 4, -1, 12, 7},
        {"stopping after stopped by user", 5, 4, -1, 5, 7},
        {"stopping after an error", 11, 4, -1, 11, 7},
        {"stopping while running", 3, 4, -1, 4, 7},
        {"starting while running", 3, 2, 0, 3, 7},
        {"starting while idle", 0, 2, 0, 2, 0},
        {"running with progress", 2, 3, 55, 3, 55},
    };
    for (const Case& c : cases) {
        CTaskListCache cache;
        Orvex::TaskInfo info = Task(1, 21, 0x2001);
        info.RuntimeInfo.CurrentState = c.current;
        info.RuntimeInfo.CompletePercent = 7;
        cache.AddOrUpdateTask(info);
        const std::uint8_t percent = static_cast<std::uint8_t>(c.percent);
        const int type = cache.SetTaskRuntimeState(Id(1), GUID_NULL, c.state,
                                                   c.percent < 0 ? nullptr : &percent);
        EXPECT_EQ(type, 0x2001) << c.label;
        TaskListEntry entry;
        ASSERT_TRUE(cache.GetTask(Id(1), GUID_NULL, entry));
        EXPECT_EQ(entry.GetState(), c.expectedState) << c.label;
        EXPECT_EQ(entry.Info.RuntimeInfo.CompletePercent, c.expectedPercent) << c.label;
        EXPECT_EQ(entry.Info.RuntimeInfo.PreviousState, 0) << c.label;
    }
    CTaskListCache empty;
    EXPECT_EQ(empty.SetTaskRuntimeState(Id(1), GUID_NULL, 3, nullptr), 0);
}

// The state of an idle entry is that of its last run.
TEST(CTaskListCache, IdleStateIsLastFinalState) {
    TaskListEntry entry;
    entry.InitFromInfo(Task(1, 0, 0x2001));
    entry.Info.HistoricalInfo.LastFinalState = 11;
    entry.Info.RuntimeInfo.CurrentState = 3;
    EXPECT_EQ(entry.GetState(), 11);
    entry.Info.RuntimeInfo.RuntimeTaskId = Id(5);
    EXPECT_EQ(entry.GetState(), 3);
}

// Catches a default entry that claims data or a state, a null settings pointer not answered,
// and copies that share their source's blobs (the copy is read after the source is gone; under
// ASan a shared array is a use after free).
TEST(TaskListEntry, DefaultsAndCopiesOutlivingTheSource) {
    const TaskListEntry fresh;
    EXPECT_EQ(fresh.GetState(), 0);
    EXPECT_FALSE(fresh.HasInfo);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(fresh.GetSettingsState(&hr, nullptr), Orvex::NotLoaded);
    EXPECT_EQ(hr, S_OK);
    EXPECT_FALSE(Orvex::IsCachedDataAvailable(fresh.GetSettingsState(&hr, nullptr)));

    TaskListEntry copy;
    {
        auto source = std::make_unique<TaskListEntry>();
        source->InitFromInfo(Task(1, 0, 0x2001));
        source->SettingsState = Orvex::SaveFailed;
        source->SettingsResult = E_ACCESSDENIED;
        const std::vector<unsigned char> bytes = {1, 2, 3};
        for (auto set : {&TaskListEntry::SetStatistics, &TaskListEntry::SetSchedule,
                         &TaskListEntry::SetRunAs}) {
            platform::unique_variant blob;
            ASSERT_TRUE(BinaryToVariant(bytes, blob.put()));
            (source.get()->*set)(*blob.get(), E_FAIL);
        }
        platform::unique_variant settings;
        ASSERT_TRUE(BinaryToVariant(bytes, settings.put()));
        source->Settings.Assign(*settings.get());
        copy = *source;
        const TaskListEntry constructed(*source);
        source.reset();
        std::vector<unsigned char> read;
        platform::unique_variant blob;
        constructed.GetStatistics(blob.put(), &hr);
        ASSERT_TRUE(VariantToBinary(*blob.get(), read));
        EXPECT_EQ(read, bytes);
    }
    EXPECT_TRUE(copy.HasInfo);
    EXPECT_EQ(copy.GetSettingsState(&hr, nullptr), Orvex::SaveFailed);
    EXPECT_EQ(hr, E_ACCESSDENIED);
    for (auto get :
         {&TaskListEntry::GetStatistics, &TaskListEntry::GetSchedule, &TaskListEntry::GetRunAs}) {
        platform::unique_variant blob;
        HRESULT result = S_OK;
        (copy.*get)(blob.put(), &result);
        std::vector<unsigned char> read;
        ASSERT_TRUE(VariantToBinary(*blob.get(), read));
        EXPECT_EQ(read, (std::vector<unsigned char>{1, 2, 3}));
        EXPECT_EQ(result, E_FAIL);
    }
    platform::unique_variant settings;
    EXPECT_EQ(copy.GetSettingsState(&hr, settings.put()), Orvex::SaveFailed);
    std::vector<unsigned char> read;
    ASSERT_TRUE(VariantToBinary(*settings.get(), read));
    EXPECT_EQ(read.size(), 3u);
}

// True when the blob reads back into a changed record as that kind's zero record.
template <class Record>
bool ReadsAsZero(const VARIANT& blob, Record changed) {
    return Orvex::FromVariant(blob, changed) && changed == Record();
}

// Starting a task zeroes the statistics of its kind: the blob reads back as that kind's zero
// record, an unknown kind gets an empty blob; the result is 0 either way.
TEST(CTaskListCache, ResetStatisticsPerTaskType) {
    Orvex::NetAppTaskStatistics netApp;
    netApp.Scan.ObjectsScanned = 1;
    Orvex::OasTaskStatistics oas;
    oas.Counter19 = 1;
    Orvex::ScTaskStatistics sc;
    sc.ScriptsBlocked = 4;
    Orvex::OdsTaskStatistics ods;
    ods.Scan.Deleted = 3;
    Orvex::UpdateTaskState updateState;
    updateState.BytesReceived = 9;
    Orvex::UpdateTaskStatistics updateStatistics;
    updateStatistics.ApplyErrors = 2;

    using Check = std::function<bool(const VARIANT&)>;
    const Check empty = [](const VARIANT& v) { return v.vt == VT_EMPTY; };
    struct Case {
        LONG type;
        Check check;
    } const cases[] = {
        {0x201, [&](const VARIANT& v) { return ReadsAsZero(v, netApp); }},
        {0x1001, [&](const VARIANT& v) { return ReadsAsZero(v, oas); }},
        {0x1002, [&](const VARIANT& v) { return ReadsAsZero(v, sc); }},
        {0x1006, [](const VARIANT& v) { return ReadsAsZero(v, Orvex::NubisTaskStatistics()); }},
        {0x1007,
         [](const VARIANT& v) { return ReadsAsZero(v, Orvex::AppControlTaskStatistics()); }},
        {0x2001, [&](const VARIANT& v) { return ReadsAsZero(v, ods); }},
        {0x2004, [&](const VARIANT& v) { return ReadsAsZero(v, ods); }},
        {0x4001, [&](const VARIANT& v) { return ReadsAsZero(v, updateState); }},
        {0x4003, [&](const VARIANT& v) { return ReadsAsZero(v, updateState); }},
        {0x4002, [&](const VARIANT& v) { return ReadsAsZero(v, updateStatistics); }},
        {0x4005, empty},
        {0x1004, empty},
        {0x202, empty},
    };
    for (const Case& c : cases) {
        CTaskListCache cache;
        cache.AddOrUpdateTask(Task(1, 0, c.type));
        VARIANT stale = Long(5);
        ASSERT_TRUE(cache.SetTaskStatistics(Id(1), GUID_NULL, stale, E_FAIL));
        cache.ResetStatistics(Id(1));
        platform::unique_variant blob;
        HRESULT result = E_UNEXPECTED;
        ASSERT_TRUE(cache.GetTaskStatistics(Id(1), GUID_NULL, blob.put(), &result));
        EXPECT_EQ(result, S_OK) << std::hex << c.type;
        EXPECT_TRUE(c.check(*blob.get()))
            << "type 0x" << std::hex << c.type << " blob type " << blob->vt;
    }
    CTaskListCache none;
    none.ResetStatistics(Id(1));  // no entry: nothing happens
    EXPECT_EQ(none.Size(), 0u);
}

// The availability of cached data by state.
TEST(CTaskListCache, IsCachedDataAvailable) {
    const bool expected[] = {false, false, true, true, true, false, true};
    for (int state = 0; state < 7; ++state) {
        EXPECT_EQ(Orvex::IsCachedDataAvailable(static_cast<Orvex::CacheDataState>(state)),
                  expected[state])
            << state;
    }
}

// A failed send keeps the settings the user changed: a null blob updates only state and result.
TEST(CTaskListCache, SetTaskSettingsKeepsBlobWhenNoneGiven) {
    CTaskListCache cache;
    cache.AddOrUpdateTask(Task(1, 0, 0x2001));
    VARIANT pending = Long(42);
    ASSERT_TRUE(cache.SetTaskSettings(Id(1), GUID_NULL, Orvex::Modified, S_OK, &pending));
    ASSERT_TRUE(
        cache.SetTaskSettings(Id(1), GUID_NULL, Orvex::SaveFailed, E_ACCESSDENIED, nullptr));
    platform::unique_variant settings;
    HRESULT result = S_OK;
    EXPECT_EQ(cache.GetTaskSettings(Id(1), GUID_NULL, &result, settings.put()), Orvex::SaveFailed);
    EXPECT_EQ(result, E_ACCESSDENIED);
    EXPECT_EQ(settings->vt, VT_I4);
    EXPECT_EQ(settings->lVal, 42);

    // No entry: NotLoaded, the outputs untouched, nothing stored.
    HRESULT untouched = S_FALSE;
    EXPECT_EQ(cache.GetTaskSettings(Id(2), GUID_NULL, &untouched, nullptr), Orvex::NotLoaded);
    EXPECT_EQ(untouched, S_FALSE);
    EXPECT_FALSE(cache.SetTaskSettings(Id(2), GUID_NULL, Orvex::Modified, S_OK, &pending));
    EXPECT_FALSE(cache.SetTaskScheduleOrRunAs(Id(2), GUID_NULL, S_OK, pending, true));
    EXPECT_FALSE(cache.SetRuntimeId(Id(2), Id(3)));
}

// Schedule and run-as blobs are kept apart, each with its result; copies own their blobs.
TEST(CTaskListCache, ScheduleAndRunAsKeptApart) {
    CTaskListCache cache;
    cache.AddOrUpdateTask(Task(1, 0, 0x2001));
    platform::unique_variant schedule = platform::testing::Text(L"daily");
    VARIANT runAs = Long(7);
    ASSERT_TRUE(cache.SetTaskScheduleOrRunAs(Id(1), GUID_NULL, S_FALSE, *schedule.get(), true));
    ASSERT_TRUE(cache.SetTaskScheduleOrRunAs(Id(1), GUID_NULL, E_FAIL, runAs, false));
    schedule.reset();

    TaskListEntry copy;
    ASSERT_TRUE(cache.GetTask(Id(1), GUID_NULL, copy));
    // The update keeps every blob and result of the entry.
    Orvex::TaskInfo renamed = Task(1, 0, 0x2001, L"renamed");
    cache.AddOrUpdateTask(renamed);
    platform::unique_variant blob;
    HRESULT result = S_OK;
    ASSERT_TRUE(cache.GetTaskScheduleOrRunAs(Id(1), GUID_NULL, &result, blob.put(), true));
    EXPECT_EQ(result, S_FALSE);
    ASSERT_EQ(blob->vt, VT_BSTR);
    EXPECT_STREQ(blob->bstrVal, L"daily");
    ASSERT_TRUE(cache.GetTaskScheduleOrRunAs(Id(1), GUID_NULL, &result, blob.put(), false));
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(blob->lVal, 7);
    EXPECT_STREQ(copy.Schedule.get().bstrVal, L"daily") << "the copy shares the cache's blob";
    EXPECT_TRUE(cache.FindTaskByName(L"renamed", 0, nullptr));
}

// Removing a type group keeps the others in order; names are matched exactly and by category.
TEST(CTaskListCache, RemovalAndNameLookup) {
    CTaskListCache cache;
    cache.AddOrUpdateTask(Task(1, 0, 0x1001, L"rtp", 1));
    cache.AddOrUpdateTask(Task(2, 0, 0x2001, L"scan", 2));
    cache.AddOrUpdateTask(Task(3, 0, 0x4001, L"update", 1));
    cache.AddOrUpdateTask(Task(4, 0, 0x2004, L"Scan", 1));
    cache.AddOrUpdateTask(Task(5, 0, 0x1002, L"sc", 1));

    TaskListEntry entry;
    EXPECT_TRUE(cache.FindTaskByName(L"scan", 0, &entry));
    EXPECT_EQ(entry.Info.PersistentInfo.PersistentTaskId, Id(2));
    EXPECT_TRUE(cache.FindTaskByName(L"Scan", 1, nullptr));
    EXPECT_FALSE(cache.FindTaskByName(L"scan", 1, nullptr)) << "category ignored";
    EXPECT_FALSE(cache.FindTaskByName(L"SCAN", 0, nullptr)) << "case ignored";
    EXPECT_FALSE(cache.FindTaskByName(nullptr, 0, nullptr));
    EXPECT_TRUE(cache.FindTaskByType(0x4001, entry));
    EXPECT_FALSE(cache.FindTaskByType(0x4000, entry)) << "a group is not a type";

    std::vector<TaskListEntry> scans;
    cache.GetTasksByTypeMask(0x2000, scans);
    EXPECT_EQ(scans.size(), 2u);

    cache.RemoveTasksOfCategory(0x2000);
    std::vector<TaskListEntry> rest;
    cache.GetTasksByTypeMask(0, rest);
    std::vector<std::wstring> names;
    for (const TaskListEntry& e : rest) names.push_back(TaskListEntry::GetName(e));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"rtp", L"update", L"sc"}));

    EXPECT_TRUE(cache.RemoveTask(Id(3)));
    EXPECT_FALSE(cache.RemoveTask(Id(3)));
    cache.AddOrUpdateTask(Task(0, 30, 0x2001, L"temp"));
    EXPECT_FALSE(cache.RemoveTemporaryTask(Id(31)));
    EXPECT_TRUE(cache.RemoveTemporaryTask(Id(30)));
    cache.RemoveTasksOfCategory(0);
    EXPECT_EQ(cache.Size(), 0u);
}

// The initial load takes the service's task list in its order, every entry fresh.
class CTaskListCacheLoad : public connector_test::ServiceFixture {};

TEST_F(CTaskListCacheLoad, LoadsEveryTaskOfTheService) {
    CTaskListCache cache;
    cache.AddOrUpdateTask(Task(200, 0, 0x2001, L"stale"));
    ASSERT_EQ(cache.Load(controller_.get()), S_OK);

    platform::unique_variant filter;
    platform::unique_variant answer;
    ASSERT_TRUE(Orvex::TaskFilterSerializer::ToVariant(Orvex::TaskFilter(), filter.put()));
    ASSERT_EQ(controller_->EnumTasks(*filter.get(), answer.put()), S_OK);
    Orvex::TaskInfoList expected;
    ASSERT_TRUE(Orvex::TaskInfoListSerializer::FromVariant(*answer.get(), expected));
    ASSERT_GT(expected.size(), 3u);

    std::vector<TaskListEntry> entries;
    cache.GetTasksByTypeMask(0, entries);
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_TRUE(entries[i].HasInfo);
        EXPECT_EQ(entries[i].Info, *expected[i]) << i;
        EXPECT_EQ(entries[i].SettingsState, Orvex::NotLoaded);
        EXPECT_EQ(entries[i].Statistics.get().vt, VT_EMPTY);
    }
    EXPECT_FALSE(cache.FindTaskByName(L"stale", 0, nullptr));
    EXPECT_EQ(cache.Load(nullptr), E_POINTER);
    EXPECT_EQ(cache.Size(), expected.size()) << "a failed load changed the list";
}

// The settings helpers' check of the on-demand tasks runs on the connection's cache itself: an
// on-demand entry whose settings result has facility 4 and code 9 fails it, entries of other
// groups and other results do not.
TEST(CTaskListCache, OnDemandTaskStateCheckReadsTheSettingsResults) {
    const HRESULT blocked = static_cast<HRESULT>(0x80040009);
    struct Case {
        const char* label;
        std::vector<std::pair<LONG, HRESULT>> tasks;  // type and settings result
        bool expected;
    } const cases[] = {
        {"empty cache", {}, true},
        {"on-demand task blocked", {{0x1001, S_OK}, {0x2001, blocked}}, false},
        {"blocked outside the on-demand group", {{0x1001, blocked}, {0x4001, blocked}}, true},
        {"on-demand task with another result", {{0x2001, static_cast<HRESULT>(0x8004000A)}}, true},
        {"second on-demand task blocked", {{0x2001, S_OK}, {0x2002, blocked}}, false},
    };
    for (const Case& c : cases) {
        CTaskListCache cache;
        unsigned char n = 1;
        for (const auto& [type, result] : c.tasks) {
            cache.AddOrUpdateTask(Task(n, 0, type, L"task"));
            EXPECT_TRUE(
                cache.SetTaskSettings(Id(n), GUID_NULL, Orvex::LoadFailed, result, nullptr));
            ++n;
        }
        EXPECT_EQ(Orvex::Settings::CheckOnDemandTaskStates(cache), c.expected) << c.label;
    }
}

// Readers and writers on several threads at once (run under ThreadSanitizer too).
TEST(CTaskListCache, ConcurrentReadersAndWriters) {
    CTaskListCache cache;
    for (unsigned char i = 1; i <= 20; ++i) cache.AddOrUpdateTask(Task(i, i + 100, 0x2001));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            for (int round = 0; round < 200; ++round) {
                const unsigned char n = static_cast<unsigned char>(1 + (round + t) % 20);
                if (t % 2 == 0) {
                    const std::uint8_t percent = static_cast<std::uint8_t>(round % 100);
                    cache.SetTaskRuntimeState(Id(n), GUID_NULL, 3, &percent);
                    VARIANT value = Long(round);
                    cache.SetTaskStatistics(Id(n), GUID_NULL, value, S_OK);
                } else {
                    std::vector<TaskListEntry> all;
                    cache.GetTasksByTypeMask(0x2000, all);
                    EXPECT_EQ(all.size(), 20u);
                    static_cast<void>(cache.IsAnyTaskRunning(0x2000));
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(cache.IsAnyTaskRunning(0x2000));
}

}  // namespace
