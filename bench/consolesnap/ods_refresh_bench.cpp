// The on-demand scan group's refresh of its task nodes from the task list, with 100 and 1,000
// tasks, beside the copy of the task list every refresh starts with (std::vector of the cache's
// entries): the group's own part should grow with the tasks, not with their square.
#include "ods_node.h"

#include "connector/connector.h"
#include "connector/connector_registry.h"

#include "mmc/mmc.h"
#include "testing/ui/console_stub.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// A console without a name space: the refresh updates its children and writes nothing.
class QuietConsole final : public platform::testing::ConsoleStub<> {};

Orvex::ConnectionHolder ConnectionWithTasks(int count) {
    Orvex::ConnectionHolder connection =
        Orvex::CBLConnectorRegistry::Instance()->GetConnection(false, L"");
    Orvex::CTaskListCache& list = connection->GetTaskListCache();
    list.RemoveTasksOfCategory(0x2000);
    for (int i = 0; i < count; ++i) {
        Orvex::TaskInfo task;
        task.PersistentInfo.PersistentTaskId = {
            static_cast<DWORD>(i + 1), 0x82, 0x2001, {1, 2, 3, 4, 5, 6, 7, 8}};
        task.PersistentInfo.Type = Orvex::TaskType::OnDemand;
        task.PersistentInfo.Category = Orvex::TaskCategory::User;
        task.PersistentInfo.Name = L"Проверка " + std::to_wstring((i * 7919) % count);
        task.RuntimeInfo.PersistentTaskId = task.PersistentInfo.PersistentTaskId;
        task.HistoricalInfo.PersistentTaskId = task.PersistentInfo.PersistentTaskId;
        list.AddOrUpdateTask(task);
    }
    return connection;
}

void BM_RefreshTasks(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Orvex::ConnectionHolder connection = ConnectionWithTasks(count);
    Orvex::CODSNode group;
    group.SetConnection(connection);
    if (!group.Init() || group.Children().size() != static_cast<std::size_t>(count)) {
        state.SkipWithError("the group did not take the tasks");
        return;
    }
    auto* console = new QuietConsole;
    for (auto _ : state) {
        group.RefreshTasks(console, false);
        benchmark::ClobberMemory();
    }
    console->Release();
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RefreshTasks)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_CopyTaskList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Orvex::ConnectionHolder connection = ConnectionWithTasks(count);
    for (auto _ : state) {
        std::vector<Orvex::TaskListEntry> entries;
        connection->GetTaskListCache().GetTasksByTypeMask(0x2000, entries);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CopyTaskList)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
