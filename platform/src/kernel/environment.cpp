// Expansion of environment references over the C library's environment (UTF-8 names and values).
#include "kernel/environment.h"

#include "kernel/last_error.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <optional>
#include <string>
#include <string_view>

// The process's own list of "NAME=value" entries, ended by a null pointer. getenv finds the exact
// spelling only, so Lookup walks this list for the other spellings.
extern char** environ;

namespace {

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter for UTF-8 bytes above 0x7F: as plain char they may be negative, which
        // tolower does not accept.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The value of the variable name; names match regardless of ASCII letter case, as on Windows,
// the exact spelling first.
std::optional<std::wstring> Lookup(std::wstring_view name) {
    // "%%" arrives here as an empty name; without a value it stays "%%" in the expanded text.
    if (name.empty()) return std::nullopt;
    const std::optional<std::string> narrow = platform::WideToUtf8(name);
    // getenv stops at the first NUL, so a name with one inside would match a shorter variable.
    if (!narrow || narrow->find('\0') != std::string::npos) return std::nullopt;
    if (const char* found = std::getenv(narrow->c_str())) return platform::Utf8ToWide(found);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos && SameName(text.substr(0, equals), *narrow)) {
            // The value begins after the first "=", so "A=b=c" gives "b=c".
            return platform::Utf8ToWide(text.substr(equals + 1));
        }
    }
    // Windows always sets the system folder's variables.
    if (SameName(*narrow, "SystemRoot") || SameName(*narrow, "windir")) return L"C:\\Windows";
    return std::nullopt;
}

// Copies text with its terminator into out when it fits; the size it needs either way.
template <class Char>
DWORD Deliver(const std::basic_string<Char>& text, Char* out, DWORD size) {
    // The count includes the terminator and is in units of Char: bytes for the A call, wide
    // characters for the W call.
    const std::size_t needed = text.size() + 1;
    if (needed > 0xFFFFFFFFu) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // needed is at least 1, so a null out with size 0 is not touched. When the text does not fit,
    // out stays as it was and the caller learns the size from the result.
    if (size >= needed) {
        std::char_traits<Char>::copy(out, text.c_str(), needed);
    }
    return static_cast<DWORD>(needed);
}

}  // namespace

namespace platform {

// Goes through the text once from left to right. Values are appended without being searched again,
// so a "%NAME%" inside a value stays as it is.
std::wstring ExpandEnvironmentText(std::wstring_view text) {
    std::wstring out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find(L'%', at);
        const std::size_t close =
            open == std::wstring_view::npos ? std::wstring_view::npos : text.find(L'%', open + 1);
        // A "%" without a partner is plain text: "50% off" comes out unchanged.
        if (close == std::wstring_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, open - at));
        if (const auto value = Lookup(text.substr(open + 1, close - open - 1))) {
            out += *value;
        } else {
            // An unknown name keeps both its percent signs.
            out.append(text.substr(open, close - open + 1));
        }
        // The closing "%" is used up and cannot open the next reference. With B=1, "a%B%c" has
        // open 1 and close 3, goes on at 4 and gives "a1c".
        at = close + 1;
    }
    return out;
}

}  // namespace platform

DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) noexcept try {
    // A null buffer is accepted with size 0 only, which is how a caller asks for the size needed.
    if (lpSrc == nullptr || (lpDst == nullptr && nSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Deliver(platform::ExpandEnvironmentText(lpSrc), lpDst, nSize);
} catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) noexcept try {
    if (lpSrc == nullptr || (lpDst == nullptr && nSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::optional<std::wstring> wide = platform::AnsiToWide(lpSrc);
    // Expansion works on wide text, so the ANSI text is converted there and back; a failure in
    // either direction ends in the same error below.
    const std::optional<std::string> expanded =
        wide ? platform::WideToAnsi(platform::ExpandEnvironmentText(*wide)) : std::nullopt;
    if (!expanded) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return Deliver(*expanded, lpDst, nSize);
} catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}
