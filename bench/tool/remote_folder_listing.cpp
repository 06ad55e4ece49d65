// Listing one folder of 10,000 entries: through WMI on the daemon as another computer over TLS
// on loopback (the remote enumerator), with the local enumerator over the drive table, and with
// std::filesystem::directory_iterator as a plain program would; and a remote listing of one
// entry, the part of the remote cost that does not grow with the folder.
#include "remote_daemon_drive.h"

#include "tool/system/fs_enumerator.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 10'000;

bench::RemoteDaemonDrive& TheSetting() {
    static bench::RemoteDaemonDrive setting(kEntries, 10);
    return setting;
}

void Check(benchmark::State& state, bool listed, std::size_t count) {
    if (!listed || count != static_cast<std::size_t>(kEntries)) {
        state.SkipWithError("the folder did not list whole");
    }
}

// One connection, then every iteration lists folder through WMI on the daemon and expects
// count entries.
void ListRemotely(benchmark::State& state, const FileSystemEntry& folder, std::size_t count) {
    bench::RemoteDaemonDrive& setting = TheSetting();
    if (!setting.failure.empty()) {
        state.SkipWithError(setting.failure.c_str());
        return;
    }
    CFSEnumerator enumerator;
    enumerator.SetComputer(false, L"server1", L"operator", setting.password);
    std::vector<FileSystemEntry> warm;
    enumerator.GetDrives(true, warm);
    for (auto _ : state) {
        std::vector<FileSystemEntry> entries;
        const bool listed = enumerator.GetChildren(folder, entries);
        if (!listed || entries.size() != count) state.SkipWithError("the folder did not list");
    }
}

void BM_RemoteEnumerator(benchmark::State& state) {
    ListRemotely(state, {2, L"C:\\big", false}, kEntries);
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_RemoteEnumerator)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one remote listing costs whatever its size: the drive's root, which holds the folder
// alone (the query, the login of its result's blanket, one batch).
void BM_RemoteEnumeratorOneEntry(benchmark::State& state) {
    ListRemotely(state, {3, L"C:", false}, 1);
}
BENCHMARK(BM_RemoteEnumeratorOneEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalEnumerator(benchmark::State& state) {
    bench::RemoteDaemonDrive& setting = TheSetting();
    if (!setting.failure.empty()) {
        state.SkipWithError(setting.failure.c_str());
        return;
    }
    CFSEnumerator enumerator;
    for (auto _ : state) {
        std::vector<FileSystemEntry> entries;
        const bool listed = enumerator.GetChildren({2, L"C:\\big", false}, entries);
        Check(state, listed, entries.size());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_LocalEnumerator)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectoryIterator(benchmark::State& state) {
    bench::RemoteDaemonDrive& setting = TheSetting();
    const auto big = setting.Root() / "c" / "big";
    for (auto _ : state) {
        std::vector<FileSystemEntry> entries;
        for (const auto& entry : std::filesystem::directory_iterator(big)) {
            entries.push_back(
                {entry.is_directory() ? 2 : 1, entry.path().filename().wstring(), false});
        }
        Check(state, true, entries.size());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_DirectoryIterator)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
