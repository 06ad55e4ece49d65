// Process and thread ids, and module file names with the documented truncation.
#include "kernel/process.h"

#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

std::wstring ExecutablePath() {
    char bytes[4096];
    const ssize_t length = ::readlink("/proc/self/exe", bytes, sizeof bytes);
    return std::wstring(bytes, bytes + (length > 0 ? length : 0));  // ASCII in the build tree
}

void FunctionOfTheExecutable() {}

}  // namespace

// Ids go into every trace line; a thread id shared by two threads makes traces unreadable.
TEST(Process, IdsOfProcessAndThreads) {
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
    const DWORD mine = GetCurrentThreadId();
    EXPECT_EQ(GetCurrentThreadId(), mine) << "stable";
    DWORD other = mine;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, mine);
    EXPECT_NE(other, 0u);
}

// The id is kept after the first call; a forked child must not report its parent's.
TEST(Process, ForkedChildHasItsOwnId) {
    const DWORD parent = GetCurrentProcessId();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(GetCurrentProcessId() == static_cast<DWORD>(::getpid()) &&
                        GetCurrentProcessId() != parent
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(GetCurrentProcessId(), parent);
}

// Null and an address in the executable name the executable; an address in a shared library
// names that library.
TEST(ModuleFileName, NamesTheModuleThatHoldsTheAddress) {
    wchar_t buffer[4096];
    const std::wstring executable = ExecutablePath();
    ASSERT_FALSE(executable.empty());

    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 4096), executable.size());
    EXPECT_EQ(std::wstring(buffer), executable);

    const auto own = reinterpret_cast<HMODULE>(&FunctionOfTheExecutable);
    EXPECT_EQ(GetModuleFileNameW(own, buffer, 4096), executable.size());
    EXPECT_EQ(std::wstring(buffer), executable);

    const auto library = reinterpret_cast<HMODULE>(&CloseHandle);
    const DWORD length = GetModuleFileNameW(library, buffer, 4096);
    ASSERT_GT(length, 0u);
    const std::wstring path(buffer, length);
    EXPECT_NE(path.find(L"libplatform.so"), std::wstring::npos)
        << std::string(path.begin(), path.end());

    char narrow[4096];
    EXPECT_EQ(GetModuleFileNameA(nullptr, narrow, 4096), executable.size());
    EXPECT_EQ(std::wstring(narrow, narrow + executable.size()), executable);
}

// A buffer that is too small gets size - 1 characters and a NUL, the result is the size and
// the last error ERROR_INSUFFICIENT_BUFFER; a fitting buffer leaves the last error alone.
TEST(ModuleFileName, TruncatesToTheBuffer) {
    const std::wstring executable = ExecutablePath();
    const auto length = static_cast<DWORD>(executable.size());
    struct Case {
        const char* label;
        DWORD size;
        DWORD result;
        DWORD error;
        std::size_t kept;
    };
    const Case cases[] = {
        {"one", 1, 1, ERROR_INSUFFICIENT_BUFFER, 0},
        {"five", 5, 5, ERROR_INSUFFICIENT_BUFFER, 4},
        {"no room for the NUL", length, length, ERROR_INSUFFICIENT_BUFFER, length - 1},
        {"exact", length + 1, length, 0, length},
    };
    for (const Case& c : cases) {
        std::wstring wide(length + 8, L'#');
        std::string narrow(length + 8, '#');
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameW(nullptr, wide.data(), c.size), c.result) << c.label;
        EXPECT_EQ(GetLastError(), c.error) << c.label;
        EXPECT_EQ(wide.substr(0, c.kept), executable.substr(0, c.kept)) << c.label;
        EXPECT_EQ(wide[c.kept], L'\0') << c.label;
        EXPECT_EQ(wide[c.kept + 1], L'#') << c.label << ": wrote past the NUL";

        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameA(nullptr, narrow.data(), c.size), c.result) << c.label;
        EXPECT_EQ(GetLastError(), c.error) << c.label;
        EXPECT_EQ(narrow[c.kept], '\0') << c.label;
        EXPECT_EQ(narrow[c.kept + 1], '#') << c.label;
    }

    wchar_t untouched = L'#';
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(nullptr, &untouched, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(untouched, L'#');
}

// An address that lies in no loaded object is not a module.
TEST(ModuleFileName, UnknownAddressFails) {
    wchar_t buffer[16] = L"unchanged";
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x10), buffer, 16), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(std::wstring(buffer), L"unchanged");
    char narrow[16];
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x10), narrow, 16), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}
