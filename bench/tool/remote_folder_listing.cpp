// Listing one folder of 10,000 entries: through WMI on the daemon as another computer over TLS
// on loopback (the remote enumerator), with the local enumerator over the drive table, and with
// std::filesystem::directory_iterator as a plain program would.
#include "basalt/crypt/data_protection.h"
#include "tool/system/fs_enumerator.h"

#include "com/objbase.h"
#include "crypt/protect_key_folder.h"
#include "kernel/drive_table.h"
#include "kernel/utf16.h"
#include "testing/child_process.h"
#include "testing/environment.h"
#include "testing/registry_folders.h"
#include "testing/remote_host.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 10'000;
constexpr const char* kPassword = "bench-password";

std::filesystem::path TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fsbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// A folder of kEntries files and folders as drive C: of this process and of the daemon, which
// runs as another computer named in a temporary hosts table.
class Setting {
public:
    Setting() : root_(TempFolder()) {
        previousRegistry_ = platform::testing::SetRegistryFolders(
            platform::RegistryFolders{root_ / "machine", root_ / "user"});
        environment_.Set(platform::kRegistryMachineFolderVariable, (root_ / "machine").string());
        environment_.Set(platform::kRegistryUserFolderVariable, (root_ / "user").string());
        platform::testing::SetUserFolders(environment_, root_);
        previousKeys_ = platform::DataProtectionKeyFolder();
        platform::SetDataProtectionKeyFolder({});
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const auto big = root_ / "c" / "big";
        std::filesystem::create_directories(big);
        for (int i = 0; i < kEntries; ++i) {
            const auto name = big / ("entry" + std::to_string(i) + (i % 10 == 0 ? "" : ".dat"));
            if (i % 10 == 0) {
                std::filesystem::create_directory(name);
            } else {
                std::ofstream(name) << "x";
            }
        }
        previousDrives_ = platform::DriveTable();
        static_cast<void>(platform::SetDriveTable({{L'C', root_ / "c", DRIVE_FIXED, {}}}));
        const std::string data = (root_ / "data").string();
        if (platform::testing::ChildProcess(SERVICE_DAEMON,
                                            {"add-account", "--data", data, "--user", "operator"},
                                            std::string(kPassword) + "\n")
                .ExitCode() != 0) {
            failure = "add-account failed";
            return;
        }
        daemon_ = std::make_unique<platform::testing::ChildProcess>(
            SERVICE_DAEMON,
            std::vector<std::string>{"--data", data, "--port", "0", "--drive",
                                     "C:=" + (root_ / "c").string() + ",fixed"},
            std::string(), SIGTERM);
        if (!daemon_->Ready() ||
            !platform::testing::NameLoopbackHost(L"server1", daemon_->Port())) {
            failure = "the daemon did not start";
            return;
        }
        const auto units = platform::WideToUtf16(L"bench-password");
        if (!basalt::ProtectBytes(units->data(), units->size() * 2, password, 0)) {
            failure = "the password cannot be protected";
        }
    }
    ~Setting() {
        daemon_.reset();
        CoUninitialize();
        static_cast<void>(platform::SetDriveTable(previousDrives_));
        platform::SetDataProtectionKeyFolder(previousKeys_);
        environment_.Restore();
        platform::testing::SetRegistryFolders(previousRegistry_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& Root() const { return root_; }
    std::string failure;
    std::vector<BYTE> password;

private:
    std::filesystem::path root_;
    std::optional<platform::RegistryFolders> previousRegistry_;
    std::filesystem::path previousKeys_;
    platform::testing::ScopedEnvironment environment_;
    std::vector<platform::DriveEntry> previousDrives_;
    std::unique_ptr<platform::testing::ChildProcess> daemon_;
};

Setting& TheSetting() {
    static Setting setting;
    return setting;
}

void Check(benchmark::State& state, bool listed, std::size_t count) {
    if (!listed || count != static_cast<std::size_t>(kEntries)) {
        state.SkipWithError("the folder did not list whole");
    }
}

// One connection, then every iteration lists the folder through WMI on the daemon.
void BM_RemoteEnumerator(benchmark::State& state) {
    Setting& setting = TheSetting();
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
        const bool listed = enumerator.GetChildren({2, L"C:\\big", false}, entries);
        Check(state, listed, entries.size());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_RemoteEnumerator)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalEnumerator(benchmark::State& state) {
    Setting& setting = TheSetting();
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
    Setting& setting = TheSetting();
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
