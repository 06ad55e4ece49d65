// The Windows wide formatting: its meaning of %s, %S, %hs, %c and I64, and the counted result.
#include "crt/wide_printf.h"

#include "crt/wide_compare.h"

#include <gtest/gtest.h>

#include <string>

// Conversions as the Windows run time reads them in a wide format.
TEST(WidePrintf, WindowsConversions) {
    wchar_t out[100];
    EXPECT_EQ(_snwprintf(out, 100, L"%s|%ls|%ws", L"wide", L"also", L"wide too"), 18);
    EXPECT_STREQ(out, L"wide|also|wide too");
    EXPECT_EQ(_snwprintf(out, 100, L"%S/%hs", "narrow", "short"), 12);
    EXPECT_STREQ(out, L"narrow/short");
    EXPECT_EQ(_snwprintf(out, 100, L"%c%C%lc", L'Ж', 'a', L'ы'), 3);
    EXPECT_STREQ(out, L"Жaы");
    EXPECT_EQ(_snwprintf(out, 100, L"%I64d %I64u %Id %5.2f%%", -5000000000LL,
                         18446744073709551615ULL, static_cast<std::ptrdiff_t>(-7), 3.14159),
              42);
    EXPECT_STREQ(out, L"-5000000000 18446744073709551615 -7  3.14%");
    EXPECT_EQ(_snwprintf(out, 100, L"%-6s|%08X", L"ab", 0xBEEFu), 15);
    EXPECT_STREQ(out, L"ab    |0000BEEF");
}

// Room for the text and its NUL, exactly the text, and less: each has its own result.
TEST(WidePrintf, CountedResult) {
    const struct {
        std::size_t count;
        int result;
        std::wstring held;  // the first characters of the buffer afterwards
    } cases[] = {
        {6, 5, std::wstring(L"12345\0", 6)},
        {5, 5, L"12345"},
        {3, -1, L"123"},
        {0, -1, L""},
    };
    for (const auto& c : cases) {
        wchar_t out[8];
        std::fill(std::begin(out), std::end(out), L'#');
        EXPECT_EQ(_snwprintf(out, c.count, L"%d", 12345), c.result) << c.count;
        EXPECT_EQ(std::wstring(out, c.held.size()), c.held) << c.count;
        EXPECT_EQ(out[c.count], L'#') << "nothing written past count " << c.count;
    }
    wchar_t out[8];
    EXPECT_EQ(_snwprintf(out, 8, L"%", 1), -1) << "an unfinished conversion";
}

// Comparison without regard to case, Cyrillic included, and counted.
TEST(WideCompare, IgnoresCase) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_EQ(_wcsicmp(L"Scanner-07", L"SCANNER-07"), 0);
    EXPECT_LT(_wcsicmp(L"abc", L"ABD"), 0);
    EXPECT_GT(_wcsicmp(L"abcd", L"ABC"), 0);
    EXPECT_EQ(_wcsicmp(L"Сервер", L"сЕРВЕР"), 0);
    EXPECT_EQ(_wcsnicmp(L"HOSTNAME", L"hostile", 4), 0);
    EXPECT_NE(_wcsnicmp(L"HOSTNAME", L"hostile", 5), 0);
    std::setlocale(LC_CTYPE, "C");
}
