// Wide text to the ANSI code page.
#include "tool/system/strconv.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// Wide configuration values go to the ANSI code page (1251 by default); characters it lacks
// become '?' instead of failing the whole text.
TEST(ConvToChar, WideToAnsi) {
    EXPECT_EQ(winapi::conv_to_char(L""), "");
    EXPECT_EQ(winapi::conv_to_char(L"logging=on"), "logging=on");
    EXPECT_EQ(winapi::conv_to_char(L"\x0422\x0435\x0441\x0442"), "\xD2\xE5\xF1\xF2");
    EXPECT_EQ(winapi::conv_to_char(L"a\x4E2D"
                                   L"b"),
              "a?b");
    EXPECT_EQ(winapi::conv_to_char(std::wstring(L"a\0b", 3)), std::string("a\0b", 3))
        << "embedded NUL kept";
}
