// Expansion of %NAME% references: defined, undefined and unterminated references, the size
// query, and the narrow twin in the ANSI code page.
#include "kernel/environment.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(setenv("EXPAND_TEST_ROOT", "C:\\WINDOWS", 1), 0);
        ASSERT_EQ(setenv("EXPAND_TEST_WIDE", "\xD0\x96", 1), 0);
        unsetenv("EXPAND_TEST_UNSET");
    }
    void TearDown() override {
        unsetenv("EXPAND_TEST_ROOT");
        unsetenv("EXPAND_TEST_WIDE");
    }
};

std::wstring Expand(const std::wstring& text) {
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    EXPECT_GT(needed, 0u);
    std::wstring out(needed, L'#');
    EXPECT_EQ(ExpandEnvironmentStringsW(text.c_str(), out.data(), needed), needed);
    EXPECT_EQ(out.back(), L'\0');
    out.pop_back();
    return out;
}

}  // namespace

// Catches undefined references dropped or half-expanded, names matched by prefix, and names
// compared with their letter case.
TEST_F(EnvironmentTest, ReferencesExpandOrStayAsWritten) {
    const struct {
        const wchar_t* text;
        const wchar_t* expanded;
    } cases[] = {
        {L"%EXPAND_TEST_ROOT%\\system32", L"C:\\WINDOWS\\system32"},
        {L"x%EXPAND_TEST_WIDE%y", L"x\u0416y"},
        {L"%EXPAND_TEST_UNSET%\\a", L"%EXPAND_TEST_UNSET%\\a"},
        {L"%EXPAND_TEST_ROO%", L"%EXPAND_TEST_ROO%"},
        {L"%expand_test_Root%", L"C:\\WINDOWS"},
        {L"%%", L"%%"},
        {L"50% of %EXPAND_TEST_ROOT", L"50% of %EXPAND_TEST_ROOT"},
        {L"%EXPAND_TEST_ROOT%%EXPAND_TEST_ROOT%", L"C:\\WINDOWSC:\\WINDOWS"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Expand(c.text), c.expanded) << c.text;
    }
}

// Catches a short buffer overrun or filled in part, and a size that leaves out the terminator.
TEST_F(EnvironmentTest, ShortBufferGetsOnlyTheSize) {
    const wchar_t* text = L"%EXPAND_TEST_ROOT%";
    wchar_t buffer[8] = {L'#', L'#', L'#', L'#', L'#', L'#', L'#', L'#'};
    EXPECT_EQ(ExpandEnvironmentStringsW(text, buffer, 5), 11u);
    EXPECT_EQ(buffer[0], L'#');
    SetLastError(0);
    EXPECT_EQ(ExpandEnvironmentStringsW(nullptr, buffer, 8), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ExpandEnvironmentStringsW(text, nullptr, 8), 0u);
}

// Catches the narrow twin sizing in characters of the wide text, or losing the code page.
TEST_F(EnvironmentTest, NarrowTwinUsesTheAnsiCodePage) {
    const char* text = "%EXPAND_TEST_WIDE%\\%EXPAND_TEST_UNSET%";
    const DWORD needed = ExpandEnvironmentStringsA(text, nullptr, 0);
    std::string out(needed, '#');
    ASSERT_EQ(ExpandEnvironmentStringsA(text, out.data(), needed), needed);
    EXPECT_EQ(out, std::string("\xC6\\%EXPAND_TEST_UNSET%") + std::string(1, 0));
}
