// CharUpperBuffW over the C library's wide case table of the UTF-8 locale.
#include "user/char_case.h"

#include <locale.h>
#include <wctype.h>

namespace {

// Upper-cases a buffer in place through a locale created once on first use and kept, falling back
// to a to z when that locale cannot be created.
locale_t UnicodeLocale() {
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return unicode;
}

}  // namespace

DWORD CharUpperBuffW(LPWSTR lpsz, DWORD cchLength) noexcept {
    if (lpsz == nullptr) return 0;
    const locale_t unicode = UnicodeLocale();
    // The count alone bounds the loop, so embedded nulls do not end it.
    for (DWORD i = 0; i < cchLength; ++i) {
        const wchar_t c = lpsz[i];
        if (unicode != nullptr) {
            lpsz[i] = static_cast<wchar_t>(::towupper_l(static_cast<wint_t>(c), unicode));
        } else if (c >= L'a' && c <= L'z') {
            lpsz[i] = static_cast<wchar_t>(c - L'a' + L'A');
        }
    }
    return cchLength;
}
