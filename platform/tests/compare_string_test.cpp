// CompareStringW: exact order, case and width folding, counted and terminated texts, bad flags.
#include "kernel/compare_string.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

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

// Catches unknown flags or null texts answered as a comparison.
TEST(CompareString, RefusesBadArguments) {
    SetLastError(0);
    EXPECT_EQ(Compare(0x4, L"a", L"a"), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(CompareStringW(0, 0, nullptr, -1, L"a", -1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
