// Wide text to the ANSI code page.
#include "tool/system/strconv.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// Wide configuration values go to the ANSI code page (1251 by default); a character it lacks
// fails the whole text with the conversion error instead of becoming '?', so a path or a pipe
// name never changes silently.
TEST(ConvToChar, WideToAnsi) {
    EXPECT_EQ(winapi::conv_to_char(L""), "");
    EXPECT_EQ(winapi::conv_to_char(L"logging=on"), "logging=on");
    EXPECT_EQ(winapi::conv_to_char(L"\x0422\x0435\x0441\x0442"), "\xD2\xE5\xF1\xF2");
    EXPECT_EQ(winapi::conv_to_char(std::wstring(L"a\0b", 3)), std::string("a\0b", 3))
        << "embedded NUL kept";

    const std::wstring unconvertible[] = {
        L"a\x4E2D"
        L"b",                                                  // a character 1251 lacks
        L"C:\\trace\\\xE9t\xE9.log",                           // e-acute is not in 1251 either
        std::wstring(L"pipe") + static_cast<wchar_t>(0xD800),  // a lone surrogate
    };
    for (const std::wstring& text : unconvertible) {
        try {
            const std::string converted = winapi::conv_to_char(text);
            ADD_FAILURE() << "converted to '" << converted << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "conv_to_char called wcstombs() and failed.");
        }
    }
}
