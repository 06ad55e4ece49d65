// Locale values and the size protocol of GetLocaleInfoW.
#include "kernel/locale_info.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <string>

// Each value for each known locale; the defaults are Russian.
TEST(LocaleInfo, ValuesByLocale) {
    const struct {
        LCID locale;
        LCTYPE type;
        const wchar_t* expected;
    } cases[] = {
        {LOCALE_USER_DEFAULT, LOCALE_SLIST, L";"},
        {LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, L"H:mm:ss"},
        {LOCALE_SYSTEM_DEFAULT, LOCALE_STIME | LOCALE_NOUSEROVERRIDE, L":"},
        {0x0419, LOCALE_SSHORTTIME, L"H:mm"},
        {0x0409, LOCALE_SLIST, L","},
        {0x0409, LOCALE_STIMEFORMAT, L"h:mm:ss tt"},
        {LOCALE_INVARIANT, LOCALE_STIMEFORMAT, L"HH:mm:ss"},
    };
    for (const auto& c : cases) {
        wchar_t value[16];
        const int written = GetLocaleInfoW(c.locale, c.type, value, 16);
        EXPECT_EQ(written, static_cast<int>(std::wcslen(c.expected)) + 1) << c.type;
        EXPECT_STREQ(value, c.expected) << c.type;
    }
}

// Count 0 asks for the size; a short buffer, an unknown type or locale fail with their codes.
TEST(LocaleInfo, SizesAndErrors) {
    EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_STIMEFORMAT, nullptr, 0), 11);
    wchar_t value[4] = L"abc";
    EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_STIMEFORMAT, value, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetLocaleInfoW(0x0409, 0x7777, value, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SLIST, value, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
