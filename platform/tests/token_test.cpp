// Privileges: names and their LUIDs, the token's checks, and, in child processes started
// from this binary with chosen capabilities, enabling that fails without the capabilities and
// enabling that holds on every thread.
#include "kernel/token.h"

#include "kernel/backup.h"
#include "kernel/file.h"
#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/system_info.h"
#include "kernel/winerror.h"
#include "testing/self_process.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/capability.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kModeVariable = "TOKEN_TEST_CHILD";
constexpr const char* kFolderVariable = "TOKEN_TEST_FOLDER";
constexpr uid_t kOtherOwner = 4242;
constexpr cap_value_t kMapped[] = {CAP_DAC_READ_SEARCH, CAP_DAC_OVERRIDE, CAP_CHOWN, CAP_FOWNER};

// Clears the mapped capabilities from the effective set, and from the permitted set too when
// asked; false when the system refuses.
bool DropCapabilities(bool permitted) {
    cap_t caps = cap_get_proc();
    if (caps == nullptr) return false;
    cap_set_flag(caps, CAP_EFFECTIVE, 4, kMapped, CAP_CLEAR);
    if (permitted) {
        cap_set_flag(caps, CAP_PERMITTED, 4, kMapped, CAP_CLEAR);
        cap_set_flag(caps, CAP_INHERITABLE, 4, kMapped, CAP_CLEAR);
    }
    const bool done = cap_set_proc(caps) == 0;
    cap_free(caps);
    return done;
}

// Enables or disables both privileges; the last error tells whether all were assigned.
BOOL SwitchBoth(bool enable, TOKEN_PRIVILEGES* previous = nullptr, DWORD previous_size = 0) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        return FALSE;
    }
    struct {
        DWORD count;
        LUID_AND_ATTRIBUTES entries[2];
    } wanted{2, {}};
    LookupPrivilegeValueW(nullptr, SE_BACKUP_NAME, &wanted.entries[0].Luid);
    LookupPrivilegeValueW(nullptr, SE_RESTORE_NAME, &wanted.entries[1].Luid);
    for (auto& entry : wanted.entries) entry.Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    DWORD needed = 0;
    const BOOL ok =
        AdjustTokenPrivileges(token, FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(&wanted),
                              previous_size, previous, previous ? &needed : nullptr);
    const DWORD error = GetLastError();
    CloseHandle(token);
    SetLastError(error);
    return ok;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

HANDLE OpenForReading(const std::string& path) {
    const std::wstring wide(path.begin(), path.end());
    return CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

// Without the capabilities: enabling reports ERROR_NOT_ALL_ASSIGNED, and a security record
// that gives the file another owner fails with ERROR_INVALID_OWNER, the owner kept.
int RunWithout(const std::string& folder) {
    if (!DropCapabilities(true)) return 2;
    if (!SwitchBoth(true)) return 10;
    if (GetLastError() != ERROR_NOT_ALL_ASSIGNED) return 11;
    const std::string record = Read(folder + "/record");
    const std::wstring target(folder.begin(), folder.end());
    HANDLE file = CreateFileW((target + L"/target").c_str(), GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 12;
    std::vector<BYTE> bytes(record.begin(), record.end());
    LPVOID context = nullptr;
    DWORD written = 0;
    const BOOL ok = BackupWrite(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                FALSE, TRUE, &context);
    const DWORD error = GetLastError();
    BackupWrite(file, nullptr, 0, &written, TRUE, TRUE, &context);
    CloseHandle(file);
    if (ok || error != ERROR_INVALID_OWNER) return 13;
    struct stat status;
    if (::stat((folder + "/target").c_str(), &status) != 0 || status.st_uid != getuid()) return 14;
    return 0;
}

// With the capabilities permitted but not effective: a file of another owner opens only while
// the privileges are enabled, on a thread other than the one that enabled them, and disabling
// on that thread holds on the first one again.
int RunThreads(const std::string& folder) {
    if (!DropCapabilities(false)) return 2;
    const std::string secret = folder + "/secret";
    HANDLE denied = OpenForReading(secret);
    if (denied != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return 20;

    std::promise<void> enabled;
    std::promise<int> opened;
    std::thread other([&] {
        enabled.get_future().wait();
        HANDLE file = OpenForReading(secret);
        if (file == INVALID_HANDLE_VALUE) return opened.set_value(22);
        char buffer[16] = {};
        DWORD read = 0;
        const bool contents = ReadFile(file, buffer, sizeof buffer, &read, nullptr) &&
                              std::string(buffer, read) == "kept";
        CloseHandle(file);
        if (!contents) return opened.set_value(23);
        struct {
            DWORD count;
            LUID_AND_ATTRIBUTES entries[2];
        } previous{};
        if (!SwitchBoth(false, reinterpret_cast<TOKEN_PRIVILEGES*>(&previous), sizeof previous) ||
            GetLastError() != ERROR_SUCCESS || previous.count != 2 ||
            previous.entries[0].Attributes != SE_PRIVILEGE_ENABLED) {
            return opened.set_value(24);
        }
        opened.set_value(0);
    });
    const BOOL ok = SwitchBoth(true);
    const DWORD error = GetLastError();
    enabled.set_value();
    const int result = opened.get_future().get();
    other.join();
    if (!ok || error != ERROR_SUCCESS) return 21;
    if (result != 0) return result;
    denied = OpenForReading(secret);
    if (denied != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return 25;
    return 0;
}

[[maybe_unused]] const int kChildMode = [] {
    const char* mode = std::getenv(kModeVariable);
    const char* folder = std::getenv(kFolderVariable);
    if (mode == nullptr || folder == nullptr) return 0;
    std::_Exit(std::string(mode) == "without" ? RunWithout(folder) : RunThreads(folder));
}();

// The exit code of this binary run as a child in mode on folder.
int RunChild(const std::string& mode, const std::string& folder) {
    const pid_t pid = platform::testing::StartSelf(
        {std::string(kModeVariable) + "=" + mode, std::string(kFolderVariable) + "=" + folder});
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// True when this process may give files away and read what is not its own.
bool Capable() {
    cap_t caps = cap_get_proc();
    bool all = caps != nullptr;
    for (const cap_value_t value : kMapped) {
        cap_flag_value_t flag = CAP_CLEAR;
        all = all && cap_get_flag(caps, value, CAP_EFFECTIVE, &flag) == 0 && flag == CAP_SET;
    }
    cap_free(caps);
    return all;
}

class Token : public platform::testing::TempFolderTest {};

// Names are looked up case-insensitively on the local system only; unknown names and missing
// arguments give their codes.
TEST_F(Token, LookupPrivilegeValue) {
    LUID backup{};
    LUID restore{};
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, L"SeBackupPrivilege", &backup));
    ASSERT_TRUE(LookupPrivilegeValueW(L"", L"serestoreprivilege", &restore));
    EXPECT_EQ(backup.LowPart, 17u);
    EXPECT_EQ(restore.LowPart, 18u);
    EXPECT_EQ(backup.HighPart, 0);
    struct Case {
        const wchar_t* system;
        const wchar_t* name;
        PLUID luid;
        DWORD error;
    } cases[] = {
        {nullptr, L"SeDebugPrivilege", &backup, ERROR_NO_SUCH_PRIVILEGE},
        {nullptr, L"SeBackupPrivilegeX", &backup, ERROR_NO_SUCH_PRIVILEGE},
        {nullptr, L"SeBackup", &backup, ERROR_NO_SUCH_PRIVILEGE},
        {nullptr, nullptr, &backup, ERROR_INVALID_PARAMETER},
        {nullptr, SE_BACKUP_NAME, nullptr, ERROR_INVALID_PARAMETER},
        {L"server", SE_BACKUP_NAME, &backup, ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(LookupPrivilegeValueW(c.system, c.name, c.luid));
        EXPECT_EQ(GetLastError(), c.error) << (c.name ? c.name : L"(null)");
    }
    EXPECT_EQ(backup.LowPart, 17u) << "a failed lookup leaves the LUID";
}

// The token checks its handle and access before anything changes.
TEST_F(Token, HandleAndAccessChecks) {
    HANDLE token = nullptr;
    EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(1234), TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    TOKEN_PRIVILEGES state{1, {{{17, 0}, SE_PRIVILEGE_ENABLED}}};
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &state, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(token);
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &state, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << "a closed token";
    EXPECT_FALSE(AdjustTokenPrivileges(GetCurrentProcess(), FALSE, &state, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << "a process is no token";

    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    state.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &state, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    CloseHandle(token);
}

// A child without the capabilities: enabling is TRUE with ERROR_NOT_ALL_ASSIGNED, and giving a
// file another owner fails with ERROR_INVALID_OWNER.
TEST_F(Token, ChildWithoutCapabilitiesIsRefused) {
    if (!Capable()) GTEST_SKIP() << "needs the capabilities to drop them";
    const std::string other = (root() / "other").string();
    std::ofstream(other) << "x";
    ASSERT_EQ(::chown(other.c_str(), kOtherOwner, kOtherOwner), 0);
    std::ofstream(root() / "target") << "y";
    // The record comes from the real reader: the security of a file of another owner.
    HANDLE file = OpenForReading(other);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LPVOID context = nullptr;
    BYTE buffer[512];
    DWORD read = 0;
    ASSERT_TRUE(BackupRead(file, buffer, 20, &read, FALSE, TRUE, &context));
    const DWORD body = buffer[8] | buffer[9] << 8;
    ASSERT_TRUE(BackupRead(file, buffer + 20, body, &read, FALSE, TRUE, &context));
    ASSERT_EQ(read, body);
    ASSERT_TRUE(BackupRead(file, nullptr, 0, &read, TRUE, TRUE, &context));
    CloseHandle(file);
    std::ofstream(root() / "record", std::ios::binary)
        .write(reinterpret_cast<const char*>(buffer), 20 + body);

    EXPECT_EQ(RunChild("without", root().string()), 0);
}

// A child with the capabilities permitted, not effective: enabled on one thread, the
// privileges hold on another; disabled there, they are off on the first again.
TEST_F(Token, EnablingHoldsOnEveryThread) {
    if (!Capable()) GTEST_SKIP() << "needs the capabilities";
    const std::string secret = (root() / "secret").string();
    std::ofstream(secret) << "kept";
    ASSERT_EQ(::chown(secret.c_str(), kOtherOwner, kOtherOwner), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    EXPECT_EQ(RunChild("threads", root().string()), 0);
}

}  // namespace
