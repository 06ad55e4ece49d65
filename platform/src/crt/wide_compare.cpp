/*
 * Compares wide strings ignoring case, giving -1 or 1 from the first differing lowercase pair and
 * 0 for equality.
 */
#include "crt/wide_compare.h"

#include <cwctype>

int _wcsicmp(const wchar_t* a, const wchar_t* b) noexcept {
    // The largest size_t leaves the terminator to end the loop.
    return _wcsnicmp(a, b, static_cast<std::size_t>(-1));
}

int _wcsnicmp(const wchar_t* a, const wchar_t* b, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const auto ca = static_cast<long>(std::towlower(static_cast<wint_t>(a[i])));
        const auto cb = static_cast<long>(std::towlower(static_cast<wint_t>(b[i])));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}
