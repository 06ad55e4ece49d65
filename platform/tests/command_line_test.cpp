// The process's command line: its real arguments joined so that they split back, and the test
// override.
#include "kernel/command_line.h"

#include "testing/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const wchar_t kChildMarker[] = L"--command-line-child";
// What the child is started with after its program and filter, and how its line must end.
const std::vector<std::string> kChildArguments = {
    "--command-line-child", "a b", "", "q\"t", "end\\", "e n\\", "/avserver:srv", "Имя"};
const wchar_t kChildLineEnd[] =
    L" --command-line-child \"a b\" \"\" \"q\\\"t\" end\\ \"e n\\\\\" /avserver:srv Имя";

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// A line that splits differently from the arguments would hand an option to the wrong word;
// the arguments come from the real process, started here as a child of the test.
TEST(CommandLine, ChildSeesItsArguments) {
    const std::wstring line = GetCommandLineW();
    if (line.find(kChildMarker) != std::wstring::npos) {
        EXPECT_TRUE(EndsWith(line, kChildLineEnd));
        return;
    }
    std::vector<std::string> arguments = {"/proc/self/exe",
                                          "--gtest_filter=CommandLine.ChildSeesItsArguments"};
    arguments.insert(arguments.end(), kChildArguments.begin(), kChildArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's line did not end as expected";
    EXPECT_EQ(line.find(L"/avserver:"), std::wstring::npos);
}

// An override gives its text while it lives, nested ones in order.
TEST(CommandLine, OverrideNests) {
    const std::wstring own = GetCommandLineW();
    {
        platform::testing::CommandLineOverride outer(L"mmc.exe /avserver:one");
        EXPECT_STREQ(GetCommandLineW(), L"mmc.exe /avserver:one");
        {
            platform::testing::CommandLineOverride inner(L"");
            EXPECT_STREQ(GetCommandLineW(), L"");
        }
        EXPECT_STREQ(GetCommandLineW(), L"mmc.exe /avserver:one");
    }
    EXPECT_EQ(GetCommandLineW(), own);
}
