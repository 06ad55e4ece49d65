/*
 * Converts between UTF-16 and wide strings that hold a whole code point per character, splitting
 * and joining surrogate pairs. Values above 0x10FFFF fail the way out, while unpaired surrogates
 * pass through unchanged in both directions.
 */
#include "kernel/utf16.h"

namespace platform {

namespace {
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
}  // namespace

std::optional<std::u16string> WideToUtf16(std::wstring_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (const wchar_t wide : text) {
        const auto code = static_cast<char32_t>(wide);
        if (code > kMaxCodePoint) return std::nullopt;
        if (code < 0x10000) {
            units.push_back(static_cast<char16_t>(code));
            continue;
        }
        // U+1F600 gives the offset 0xF600; its upper bits 0x3D make 0xD83D and its lower ten bits
        // 0x200 make 0xDE00.
        const char32_t offset = code - 0x10000;
        units.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    }
    return units;
}

std::wstring Utf16ToWide(std::u16string_view units) {
    std::wstring text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        // The bounds test comes before the look at the next unit, so a high surrogate at the end
        // is kept as it is.
        if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            const char32_t low = units[++i];
            text.push_back(
                static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
            continue;
        }
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

}  // namespace platform
