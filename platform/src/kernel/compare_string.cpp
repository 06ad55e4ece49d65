// CompareStringW: without flags over the C library's wcscoll in the thread's collation locale
// (texts that it ranks alike but that differ are ordered by code unit); with folding flags over
// ICU: case folding by u_strFoldCase, width folding of the full-width ASCII block and the
// ideographic space.
#include "kernel/compare_string.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cwchar>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr DWORD kKnownFlags = NORM_IGNORECASE | NORM_IGNOREWIDTH;

char32_t FoldWidth(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFF01 + 0x21;
    if (c == 0x3000) return 0x20;
    return c;
}

// The text as UTF-16 for ICU, folded by the flags; false for a value that is no code point.
bool Fold(const wchar_t* text, std::size_t count, DWORD flags, std::vector<UChar>& out) {
    std::vector<UChar> units;
    units.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if (c > 0x10FFFF) return false;
        if ((flags & NORM_IGNOREWIDTH) != 0) c = FoldWidth(c);
        if (c <= 0xFFFF) {
            units.push_back(static_cast<UChar>(c));
        } else {
            units.push_back(U16_LEAD(c));
            units.push_back(U16_TRAIL(c));
        }
    }
    if ((flags & NORM_IGNORECASE) == 0) {
        out = std::move(units);
        return true;
    }
    // Full folding can grow a text (ß becomes ss), at most threefold.
    out.assign(units.size() * 3 + 1, 0);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), units.data(),
                      static_cast<int32_t>(units.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return false;
    out.resize(static_cast<std::size_t>(length));
    return true;
}

std::size_t Count(const wchar_t* text, int count) {
    return count < 0 ? std::wcslen(text) : static_cast<std::size_t>(count);
}

int Order(int result) {
    if (result < 0) return CSTR_LESS_THAN;
    return result > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

// The locale's order; equal only for the same code units.
int Collate(std::wstring_view first, std::wstring_view second) {
    const bool terminated = first.find(L'\0') == std::wstring_view::npos &&
                            second.find(L'\0') == std::wstring_view::npos;
    if (terminated) {
        const std::wstring a(first);
        const std::wstring b(second);
        if (const int order = std::wcscoll(a.c_str(), b.c_str()); order != 0) return Order(order);
    }
    return Order(first.compare(second));
}

}  // namespace

int CompareStringW(LCID, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2,
                   int cchCount2) noexcept try {
    if ((dwCmpFlags & ~kKnownFlags) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (lpString1 == nullptr || lpString2 == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::size_t count1 = Count(lpString1, cchCount1);
    const std::size_t count2 = Count(lpString2, cchCount2);
    if (dwCmpFlags == 0) {
        return Collate(std::wstring_view(lpString1, count1), std::wstring_view(lpString2, count2));
    }
    std::vector<UChar> first;
    std::vector<UChar> second;
    if (!Fold(lpString1, count1, dwCmpFlags, first) ||
        !Fold(lpString2, count2, dwCmpFlags, second)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int32_t order = u_strCompare(first.data(), static_cast<int32_t>(first.size()),
                                       second.data(), static_cast<int32_t>(second.size()), true);
    if (order < 0) return CSTR_LESS_THAN;
    return order > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
} catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}
