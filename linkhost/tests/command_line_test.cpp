// The modes of the program's command line and the idle time from the environment.
#include "module.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

using linkhost::Mode;

// Checks the two parsers that decide how the program runs: ScanCommandLine for the mode and
// IdleMillisecondsFromEnvironment for the idle time. Both tests walk a table of inputs and
// expected results. The second changes the environment of the whole test process and clears the
// variable at the end.
TEST(CommandLine, ModesByTheTextAfterAnOptionMark) {
    struct Case {
        const wchar_t* line;
        Mode mode;
    };
    // The text must match up to the end of the line, so "/RegServer now" and "/RegServerX" mean
    // server mode, and so does a name without a mark. The link-host paths put a hyphen ahead of
    // the real option, which the scan has to pass over.
    const Case cases[] = {
        {L"/usr/bin/linkhost /RegServer", Mode::kRegister},
        {L"/usr/bin/linkhost /regserver", Mode::kRegister},
        {L"/usr/bin/linkhost -REGSERVER", Mode::kRegister},
        {L"/usr/bin/linkhost /UnregServer", Mode::kUnregister},
        {L"/usr/bin/linkhost -unregserver", Mode::kUnregister},
        {L"/usr/bin/linkhost -Embedding", Mode::kServer},
        {L"/usr/bin/linkhost", Mode::kServer},
        {L"/usr/bin/linkhost /RegServer now", Mode::kServer},
        {L"/usr/bin/linkhost /RegServerX", Mode::kServer},
        {L"/usr/bin/linkhost RegServer", Mode::kServer},
        {L"/opt/link-host/bin/linkhost /UnregServer", Mode::kUnregister},
        {L"/opt/link-host/bin/linkhost -Embedding /regServer", Mode::kRegister},
        {L"", Mode::kServer},
        {L"/", Mode::kServer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linkhost::ScanCommandLine(c.line), c.mode)
            << std::string(c.line, c.line + std::wcslen(c.line));
    }
}

TEST(CommandLine, IdleTimeFromTheEnvironment) {
    struct Case {
        const char* value;
        DWORD milliseconds;
    };
    // 600000 is the largest value accepted; 600001, zero, a sign or trailing letters fall back to
    // 5000, the same as an unset or empty variable.
    const Case cases[] = {
        {nullptr, 5000}, {"", 5000},    {"300", 300},       {"0", 5000},
        {"-5", 5000},    {"12x", 5000}, {"600000", 600000}, {"600001", 5000},
    };
    for (const Case& c : cases) {
        if (c.value == nullptr) {
            unsetenv("LINKHOST_IDLE_MS");
        } else {
            // The last argument makes setenv replace the value left by the previous case.
            setenv("LINKHOST_IDLE_MS", c.value, 1);
        }
        EXPECT_EQ(linkhost::IdleMillisecondsFromEnvironment(), c.milliseconds)
            << (c.value ? c.value : "unset");
    }
    unsetenv("LINKHOST_IDLE_MS");
}

}  // namespace
