// The NameStartChar, NameChar and Char classes of XML 1.0 (fifth edition).
#include "xml/xml_name.h"

namespace platform::xml_detail {
namespace {

// Each wchar_t is judged alone as a whole code point. The gaps between ranges are deliberate:
// 0xD7, 0xF7 and 0x37E fail, as do the surrogates 0xD800 to 0xDFFF.
bool IsNameStart(wchar_t c) noexcept {
    // A negative wchar_t, where the type is signed, turns into a huge value above every range and
    // so fails.
    const auto u = static_cast<unsigned long>(c);
    return u == ':' || (u >= 'A' && u <= 'Z') || u == '_' || (u >= 'a' && u <= 'z') ||
           (u >= 0xC0 && u <= 0xD6) || (u >= 0xD8 && u <= 0xF6) || (u >= 0xF8 && u <= 0x2FF) ||
           (u >= 0x370 && u <= 0x37D) || (u >= 0x37F && u <= 0x1FFF) ||
           (u >= 0x200C && u <= 0x200D) || (u >= 0x2070 && u <= 0x218F) ||
           (u >= 0x2C00 && u <= 0x2FEF) || (u >= 0x3001 && u <= 0xD7FF) ||
           (u >= 0xF900 && u <= 0xFDCF) || (u >= 0xFDF0 && u <= 0xFFFD) ||
           (u >= 0x10000 && u <= 0xEFFFF);
}

bool IsNameChar(wchar_t c) noexcept {
    const auto u = static_cast<unsigned long>(c);
    return IsNameStart(c) || u == '-' || u == '.' || (u >= '0' && u <= '9') || u == 0xB7 ||
           (u >= 0x300 && u <= 0x36F) || (u >= 0x203F && u <= 0x2040);
}

// A shortcut for common names: it accepts only a subset of IsNameChar, so it spares range tests
// without changing the result.
bool IsAsciiNameChar(wchar_t c) noexcept {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'_' || c == L':' || c == L'-' || c == L'.';
}

}  // namespace

bool IsXmlName(std::wstring_view name) noexcept {
    // The empty test must come first, since front() on an empty view is undefined.
    if (name.empty() || !IsNameStart(name.front())) return false;
    // The first character has passed the stricter test: "a-1" is a name, "-a1" is not.
    for (const wchar_t c : name.substr(1)) {
        if (!IsAsciiNameChar(c) && !IsNameChar(c)) return false;
    }
    return true;
}

// Empty text passes.
bool IsXmlText(std::wstring_view text) noexcept {
    for (const wchar_t c : text) {
        const auto u = static_cast<unsigned long>(c);
        if (u >= 0x20 && u <= 0xD7FF) continue;
        if (u == 0x9 || u == 0xA || u == 0xD) continue;
        if ((u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF)) continue;
        return false;
    }
    return true;
}

}  // namespace platform::xml_detail
