// The object picker's search list over 10,000 users and 10,000 groups of the NSS test wrapper's
// files, beside what a user would otherwise run for the same list: getent passwd and getent
// group over the same files. The program starts itself again under the wrapper.
#include "ui/name_search.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kAccounts = 10000;
constexpr const char* kFolderVariable = "PICKER_SEARCH_BENCH_FOLDER";

// Removes the files at exit of the run under the wrapper.
struct FilesRemoved {
    ~FilesRemoved() {
        if (const char* folder = std::getenv(kFolderVariable)) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
} g_files_removed;

// Writes the files and starts this program again under the wrapper; returns only when it
// already runs under it (or cannot).
[[maybe_unused]] const bool kUnderWrapper = [] {
#ifdef NSS_WRAPPER_LIBRARY
    if (std::getenv("NSS_WRAPPER_PASSWD") != nullptr) return true;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("picker_search_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream passwd(folder / "passwd");
        std::ofstream group(folder / "group");
        for (int i = 0; i < kAccounts; ++i) {
            passwd << "user" << i << ":x:" << 20000 + i << ":" << 30000 + i % 100 << "::/home/user"
                   << i << ":/bin/sh\n";
            group << "group" << i << ":x:" << 30000 + i << ":user" << i << "\n";
        }
    }
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(cmdline)), {});
    std::vector<std::string> args;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find('\0', at);
        args.push_back(all.substr(at, end - at));
        at = end == std::string::npos ? all.size() : end + 1;
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    setenv("LD_PRELOAD", NSS_WRAPPER_LIBRARY, 1);
    setenv("NSS_WRAPPER_PASSWD", (folder / "passwd").c_str(), 1);
    setenv("NSS_WRAPPER_GROUP", (folder / "group").c_str(), 1);
    setenv(kFolderVariable, folder.c_str(), 1);
    execv("/proc/self/exe", argv.data());
#endif
    return false;
}();

// The lines a command prints.
std::size_t Lines(const char* command) {
    FILE* pipe = popen(command, "r");
    if (pipe == nullptr) return 0;
    std::size_t lines = 0;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) ++lines;
    pclose(pipe);
    return lines;
}

void BM_PickerSearch(benchmark::State& state) {
    platform::ui::NameSearch search;
    search.groups = true;
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<std::wstring> names = platform::ui::SearchNames(search);
        found = names.size();
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["names"] = static_cast<double>(found);
    if (std::getenv("NSS_WRAPPER_PASSWD") == nullptr) state.SkipWithError("no NSS test wrapper");
}
BENCHMARK(BM_PickerSearch)->Unit(benchmark::kMillisecond);

void BM_GetentPasswdAndGroup(benchmark::State& state) {
    std::size_t found = 0;
    for (auto _ : state) {
        found = Lines("getent passwd") + Lines("getent group");
    }
    state.counters["names"] = static_cast<double>(found);
    if (std::getenv("NSS_WRAPPER_PASSWD") == nullptr) state.SkipWithError("no NSS test wrapper");
}
BENCHMARK(BM_GetentPasswdAndGroup)->Unit(benchmark::kMillisecond);

}  // namespace
