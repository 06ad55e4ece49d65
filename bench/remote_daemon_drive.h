// A drive of this process served by the stand-in daemon as another computer over TLS on
// loopback, for the benchmarks that list a big folder remotely and locally.
#pragma once

#include "basalt/crypt/data_protection.h"

#include "com/objbase.h"
#include "crypt/protect_key_folder.h"
#include "kernel/drive_table.h"
#include "kernel/utf16.h"
#include "testing/child_process.h"
#include "testing/environment.h"
#include "testing/registry_folders.h"
#include "testing/remote_host.h"

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Must match the text piped to add-account in the constructor, which is spelled out there a second
// time.
inline constexpr const wchar_t* kDaemonPassword = L"bench-password";

// mkdtemp replaces the X's in place, so pattern holds the real name afterwards. An empty path
// means the folder could not be made.
inline std::filesystem::path TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fsbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// A folder "big" of entries files (every folderEvery-th one a folder, 0: none) as drive C: of
// this process and of the daemon, which runs as another computer named server1 in a temporary
// hosts table with the account operator.
class RemoteDaemonDrive {
public:
    // Failures are reported through failure and an early return, not by throwing, so the
    // destructor still runs and undoes the global settings.
    RemoteDaemonDrive(int entries, int folderEvery) : root_(TempFolder()) {
        previousRegistry_ = platform::testing::SetRegistryFolders(
            platform::RegistryFolders{root_ / "machine", root_ / "user"});
        // The same two folders again as environment variables, which a child process inherits by
        // default, while the call above covers this process.
        environment_.Set(platform::kRegistryMachineFolderVariable, (root_ / "machine").string());
        environment_.Set(platform::kRegistryUserFolderVariable, (root_ / "user").string());
        platform::testing::SetUserFolders(environment_, root_);
        previousKeys_ = platform::DataProtectionKeyFolder();
        platform::SetDataProtectionKeyFolder({});
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const auto big = root_ / "c" / "big";
        std::filesystem::create_directories(big);
        for (int i = 0; i < entries; ++i) {
            // With folderEvery 4, entries 0, 4 and 8 become folders named entry0, entry4 and
            // entry8, and the others one-byte files such as entry1.dat.
            const bool folder = folderEvery > 0 && i % folderEvery == 0;
            const auto name = big / ("entry" + std::to_string(i) + (folder ? "" : ".dat"));
            if (folder) {
                std::filesystem::create_directory(name);
            } else {
                std::ofstream(name) << "x";
            }
        }
        previousDrives_ = platform::DriveTable();
        static_cast<void>(platform::SetDriveTable({{L'C', root_ / "c", DRIVE_FIXED, {}}}));
        const std::string data = (root_ / "data").string();
        // The account must exist before the daemon starts on the same data folder. The password
        // goes in as input text, not as an argument.
        if (platform::testing::ChildProcess(SERVICE_DAEMON,
                                            {"add-account", "--data", data, "--user", "operator"},
                                            "bench-password\n")
                .ExitCode() != 0) {
            failure = "add-account failed";
            return;
        }
        daemon_ = std::make_unique<platform::testing::ChildProcess>(
            SERVICE_DAEMON,
            std::vector<std::string>{"--data", data, "--port", "0", "--drive",
                                     "C:=" + (root_ / "c").string() + ",fixed"},
            std::string(), SIGTERM);
        // Port 0 lets the system pick a free port, so Port() is asked only once the daemon is
        // ready.
        if (!daemon_->Ready() ||
            !platform::testing::NameLoopbackHost(L"server1", daemon_->Port())) {
            failure = "the daemon did not start";
            return;
        }
        const auto units = platform::WideToUtf16(kDaemonPassword);
        // The size is in bytes, two for each UTF-16 unit: 14 characters make 28 bytes, without a
        // terminator.
        if (!basalt::ProtectBytes(units->data(), units->size() * 2, password, 0)) {
            failure = "the password cannot be protected";
        }
    }
    ~RemoteDaemonDrive() {
        // The daemon stops first, since it serves files from the folder removed at the end.
        daemon_.reset();
        CoUninitialize();
        static_cast<void>(platform::SetDriveTable(previousDrives_));
        platform::SetDataProtectionKeyFolder(previousKeys_);
        environment_.Restore();
        platform::testing::SetRegistryFolders(previousRegistry_);
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& Root() const { return root_; }
    // Empty when the drive is ready to use; check it after construction, before anything else.
    std::string failure;
    // The output of ProtectBytes, not the plain password. It stays empty when the constructor
    // returns early.
    std::vector<BYTE> password;

private:
    std::filesystem::path root_;
    // The previous values are process-wide settings, kept so the destructor can put them back.
    std::optional<platform::RegistryFolders> previousRegistry_;
    std::filesystem::path previousKeys_;
    platform::testing::ScopedEnvironment environment_;
    std::vector<platform::DriveEntry> previousDrives_;
    std::unique_ptr<platform::testing::ChildProcess> daemon_;
};

}  // namespace bench
