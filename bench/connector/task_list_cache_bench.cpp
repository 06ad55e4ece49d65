// Selecting the on-demand scan tasks out of a task list cache of 200 entries, each copied out
// with its blobs, side by side with the same selection from a plain vector without a lock.
#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kEntries = 200;
constexpr LONG kTypes[] = {0x1001, 0x2001, 0x4001, 0x2004};

Orvex::TaskInfo Info(int n) {
    Orvex::TaskInfo info;
    info.PersistentInfo.PersistentTaskId.Data1 = static_cast<ULONG>(n + 1);
    info.PersistentInfo.Type = static_cast<Orvex::TaskType>(kTypes[n % 4]);
    info.PersistentInfo.Name = L"Task " + std::to_wstring(n);
    return info;
}

void CacheSelection(benchmark::State& state) {
    Orvex::CTaskListCache cache;
    for (int n = 0; n < kEntries; ++n) cache.AddOrUpdateTask(Info(n));
    for (auto _ : state) {
        std::vector<Orvex::TaskListEntry> scans;
        cache.GetTasksByTypeMask(0x2000, scans);
        benchmark::DoNotOptimize(scans.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void PlainVectorSelection(benchmark::State& state) {
    std::vector<Orvex::TaskListEntry> entries(kEntries);
    for (int n = 0; n < kEntries; ++n) entries[n].InitFromInfo(Info(n));
    for (auto _ : state) {
        std::vector<Orvex::TaskListEntry> scans;
        for (const auto& entry : entries) {
            if ((static_cast<int>(entry.Info.PersistentInfo.Type) & 0x2000) == 0x2000) {
                scans.push_back(entry);
            }
        }
        benchmark::DoNotOptimize(scans.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

BENCHMARK(CacheSelection)->Name("GetTasksByTypeMask/200/CTaskListCache");
BENCHMARK(PlainVectorSelection)->Name("GetTasksByTypeMask/200/PlainVector");

}  // namespace
