// CompareStringW: exact order, case and width folding, counted and terminated texts, bad flags.
#include "kernel/compare_string.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>

namespace {

constexpr DWORD kFold = NORM_IGNORECASE | NORM_IGNOREWIDTH;

int Compare(DWORD flags, const wchar_t* a, const wchar_t* b) {
    return CompareStringW(LOCALE_SYSTEM_DEFAULT, flags, a, -1, b, -1);
}

}  // namespace

// Catches folding that misses non-ASCII letters or full-width forms, or that folds without the
// flag.
TEST(CompareString, FoldsByTheFlags) {
    const struct {
        DWORD flags;
        const wchar_t* a;
        const wchar_t* b;
        int result;
    } cases[] = {
        {0, L"abc", L"abc", CSTR_EQUAL},
        {0, L"abc", L"ABC", CSTR_GREATER_THAN},
        {0, L"ab", L"abc", CSTR_LESS_THAN},
        {NORM_IGNORECASE, L"C:\\Windows", L"c:\\WINDOWS", CSTR_EQUAL},
        {NORM_IGNORECASE, L"\u0416\u0438\u0442", L"\u0436\u0418\u0422", CSTR_EQUAL},
        {NORM_IGNORECASE, L"stra\u00DFe", L"STRASSE", CSTR_EQUAL},
        {NORM_IGNORECASE, L"\uFF37", L"w", CSTR_GREATER_THAN},
        {NORM_IGNOREWIDTH, L"\uFF37\uFF49\uFF4E", L"Win", CSTR_EQUAL},
        {NORM_IGNOREWIDTH, L"\uFF37", L"w", CSTR_LESS_THAN},
        {kFold, L"\uFF37\uFF29\uFF2E\u3000x", L"win x", CSTR_EQUAL},
        {kFold, L"a", L"b", CSTR_LESS_THAN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Compare(c.flags, c.a, c.b), c.result) << c.a << L" / " << c.b;
    }
}

// Catches counts ignored, and texts compared past the count.
TEST(CompareString, CountsLimitTheTexts) {
    EXPECT_EQ(CompareStringW(0, kFold, L"C:\\WINDOWSAPPS", 10, L"c:\\windows", -1), CSTR_EQUAL);
    EXPECT_EQ(CompareStringW(0, kFold, L"C:\\WINDOWSAPPS", 11, L"c:\\windows", -1),
              CSTR_GREATER_THAN);
    EXPECT_EQ(CompareStringW(0, 0, L"", 0, L"", -1), CSTR_EQUAL);
}

// The case-sensitive comparison follows the thread's collation locale, and never calls two
// different texts equal. Catches a password and its confirmation that differ in case, in one
// letter or past a null character taken for the same text.
TEST(CompareString, CaseSensitiveByTheCollationLocale) {
    const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    ASSERT_NE(utf8, static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(utf8);
    EXPECT_EQ(Compare(0, L"\u043f\u0430\u0440\u043e\u043b\u044c",
                      L"\u041f\u0430\u0440\u043e\u043b\u044c"),
              CSTR_GREATER_THAN);
    EXPECT_EQ(Compare(0, L"\u0430", L"\u0431"), CSTR_LESS_THAN);
    EXPECT_EQ(Compare(0, L"s3cret \u043f", L"s3cret \u043f"), CSTR_EQUAL);
    EXPECT_EQ(CompareStringW(0, 0, L"a\0b", 3, L"a\0c", 3), CSTR_LESS_THAN);
    EXPECT_EQ(CompareStringW(0, 0, L"a\0b", 3, L"a\0b", 3), CSTR_EQUAL);
    uselocale(previous);
    freelocale(utf8);
}

// Catches unknown flags or null texts answered as a comparison.
TEST(CompareString, RefusesBadArguments) {
    SetLastError(0);
    EXPECT_EQ(Compare(0x4, L"a", L"a"), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(CompareStringW(0, 0, nullptr, -1, L"a", -1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
