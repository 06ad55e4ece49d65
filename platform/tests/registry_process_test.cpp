// Processes sharing one hive: real processes (this test binary started again as a writer)
// change different values of one key at the same time, and none of the changes is lost.
#include "kernel/winerror.h"
#include "registry/registry.h"
#include "testing/self_process.h"
#include "testing/temporary_registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kWriterVariable = "REGISTRY_TEST_WRITER";
constexpr int kValuesPerWriter = 40;

// Writer mode: "<name>" sets kValuesPerWriter values "<name>-<i>" under HKCU\Software\Shared,
// each in its own open, set and close, then exits before any test runs.
int RunWriter(const std::string& name) {
    for (int i = 0; i < kValuesPerWriter; ++i) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) != 0) {
            return 10;
        }
        const std::string value = name + "-" + std::to_string(i);
        const std::wstring wide(value.begin(), value.end());
        const DWORD number = static_cast<DWORD>(i);
        const LSTATUS status = RegSetValueExW(key, wide.c_str(), 0, REG_DWORD,
                                              reinterpret_cast<const BYTE*>(&number), 4);
        RegCloseKey(key);
        if (status != 0) return 11;
    }
    return 0;
}

[[maybe_unused]] const int kWriterMode = [] {
    if (const char* name = std::getenv(kWriterVariable)) std::_Exit(RunWriter(name));
    return 0;
}();

pid_t StartWriter(const std::string& name) {
    return platform::testing::StartSelf({std::string(kWriterVariable) + "=" + name});
}

class RegistryProcesses : public platform::testing::TemporaryRegistryTest {};

// Two writers at once, each re-reading the hive under its lock before it saves: every value of
// both is there afterwards, and this process sees them on its next open.
TEST_F(RegistryProcesses, TwoWritersLoseNothing) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              0);
    const DWORD mine = 1;
    ASSERT_EQ(RegSetValueExW(key, L"parent", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mine), 4),
              0);
    RegCloseKey(key);

    const pid_t first = StartWriter("first");
    const pid_t second = StartWriter("second");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    for (const pid_t pid : {first, second}) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "writer failed";
    }

    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Shared", 0, KEY_READ, &key), 0);
    std::set<std::wstring> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[64];
        DWORD chars = 64;
        if (RegEnumValueW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != 0) {
            break;
        }
        names.emplace(name, chars);
    }
    RegCloseKey(key);
    EXPECT_EQ(names.size(), 2u * kValuesPerWriter + 1);
    for (int i = 0; i < kValuesPerWriter; ++i) {
        EXPECT_TRUE(names.count(L"first-" + std::to_wstring(i))) << i;
        EXPECT_TRUE(names.count(L"second-" + std::to_wstring(i))) << i;
    }
    EXPECT_TRUE(names.count(L"parent"));
}

}  // namespace
