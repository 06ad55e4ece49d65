// Starting programs: the command-line split, the program looked up by path and in PATH, the
// start folder, the exit code through a wait on the handle, and the failures.
#include "kernel/create_process.h"

#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/sync.h"
#include "kernel/thread.h"
#include "kernel/winerror.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using CreateProcessTest = platform::testing::TempFolderTest;

// Runs the line and waits for its end; the exit code, or -1 when it did not start.
long long RunToEnd(const std::wstring& line, const wchar_t* folder = nullptr) {
    std::wstring buffer = line;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, folder,
                        &startup, &info)) {
        return -1;
    }
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 20'000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    return code;
}

void WriteScript(const std::filesystem::path& path, const std::string& body, bool executable) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), executable ? 0700 : 0600);
}

// A quoted path with blanks, escaped quotes and backslashes must reach the program as the C run
// time would read them, or a file name is cut or changed on the way.
TEST(CreateProcess, SplitsTheCommandLine) {
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> words;
    };
    const Case cases[] = {
        {L"", {}},
        {L"  prog", {L"prog"}},
        {L"notepad.exe \"C:\\a b\\eula.txt\"", {L"notepad.exe", L"C:\\a b\\eula.txt"}},
        {L"\"C:\\my tools\\p.exe\" x", {L"C:\\my tools\\p.exe", L"x"}},
        {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},
        {L"p \"a\\\\\" b", {L"p", L"a\\", L"b"}},
        {L"p a\\b\\\\c", {L"p", L"a\\b\\\\c"}},
        {L"p \"x \"\"y\"\" z\"", {L"p", L"x \"y\" z"}},
        {L"p\t\"\"  \t", {L"p", L""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line, c.line + std::wcslen(c.line)));
        EXPECT_EQ(platform::detail::SplitCommandLine(c.line), c.words);
    }
}

// The program's arguments and start folder arrive, and its exit code is the handle's.
TEST_F(CreateProcessTest, RunsAProgramWithItsArguments) {
    const std::filesystem::path script = root() / "record";
    WriteScript(script, "pwd > \"$2\"; printf '%s\\n' \"$1\" >> \"$2\"; exit 7", true);
    const std::wstring line = L"\"" + script.wstring() + L"\" \"two words\" " + Path("out.txt");
    const std::wstring folder = root().wstring();
    EXPECT_EQ(RunToEnd(line, folder.c_str()), 7);
    EXPECT_EQ(Contents("out.txt"), std::filesystem::canonical(root()).string() + "\ntwo words\n");
}

// A bare name is looked up in PATH, as a shell would; not found and not executable are told
// apart.
TEST_F(CreateProcessTest, LooksTheProgramUpInPath) {
    const std::filesystem::path bin = root() / "bin";
    std::filesystem::create_directory(bin);
    WriteScript(bin / "tool.exe", "exit 3", true);
    WriteScript(bin / "plain.exe", "exit 0", false);
    const char* before = std::getenv("PATH");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
    EXPECT_EQ(RunToEnd(L"tool.exe"), 3);
    EXPECT_EQ(RunToEnd(L"missing-tool.exe"), -1);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RunToEnd(L"plain.exe"), -1);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ::setenv("PATH", saved.c_str(), 1);
}

// Bad arguments fail before anything starts, and a closed handle names no process.
TEST(CreateProcess, Refusals) {
    std::wstring line = L"sh -c true";
    PROCESS_INFORMATION info{};
    EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    std::wstring empty = L"   ";
    EXPECT_FALSE(CreateProcessW(nullptr, empty.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                nullptr, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    wchar_t block[] = L"A=1\0";
    EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, block, nullptr,
                                nullptr, &info));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeProcess(nullptr, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    ASSERT_TRUE(CreateProcessW(L"/bin/sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &info));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 20'000), WAIT_OBJECT_0);
    EXPECT_FALSE(GetExitCodeProcess(info.hProcess, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_FALSE(GetExitCodeProcess(info.hProcess, &code));
}

}  // namespace
