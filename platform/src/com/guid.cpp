/*
 * Turns GUIDs into text and back. FormatGuid and ParseGuid handle the bare 36 characters, and the
 * ole32 functions at the end add or check the braces around them. CLSIDFromString and
 * IIDFromString share one helper, so they accept the same texts and fail alike.
 */
#include "com/guid.h"

#include "com/guid_text.h"

#include <cwchar>

namespace platform::detail {

namespace {

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// The caller makes sure that `digits` characters can be read. *value is written only when each of
// them is a hex digit.
bool ReadHex(const wchar_t* text, int digits, ULONGLONG* value) {
    ULONGLONG result = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0) return false;
        result = (result << 4) | static_cast<ULONGLONG>(digit);
    }
    *value = result;
    return true;
}

// Offsets of the eight Data4 bytes in the text.
constexpr int kData4At[8] = {19, 21, 24, 26, 28, 30, 32, 34};

}  // namespace

void FormatGuid(const GUID& guid, wchar_t* out, bool upper_case) {
    const wchar_t* digits = upper_case ? L"0123456789ABCDEF" : L"0123456789abcdef";
    auto put_hex = [&](ULONGLONG value, int count) {
        for (int shift = (count - 1) * 4; shift >= 0; shift -= 4)
            *out++ = digits[(value >> shift) & 0xF];
    };
    put_hex(guid.Data1, 8);
    *out++ = L'-';
    put_hex(guid.Data2, 4);
    *out++ = L'-';
    put_hex(guid.Data3, 4);
    *out++ = L'-';
    for (int i = 0; i < 8; ++i) {
        // Splits Data4 into its groups of 4 and 12 digits.
        if (i == 2) *out++ = L'-';
        put_hex(guid.Data4[i], 2);
    }
}

bool ParseGuid(const wchar_t* text, GUID* guid) {
    // Looks for an early NUL first, because the fixed offsets below would read past the end of a
    // shorter string. Characters after the 36th are not looked at.
    for (int i = 0; i < kGuidTextLength; ++i) {
        if (text[i] == L'\0') return false;
    }
    if (text[8] != L'-' || text[13] != L'-' || text[18] != L'-' || text[23] != L'-') return false;
    // Filled locally, so that a bad digit near the end leaves *guid untouched.
    GUID parsed;
    ULONGLONG value = 0;
    if (!ReadHex(text, 8, &value)) return false;
    parsed.Data1 = static_cast<DWORD>(value);
    if (!ReadHex(text + 9, 4, &value)) return false;
    parsed.Data2 = static_cast<WORD>(value);
    if (!ReadHex(text + 14, 4, &value)) return false;
    parsed.Data3 = static_cast<WORD>(value);
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text + kData4At[i], 2, &value)) return false;
        parsed.Data4[i] = static_cast<BYTE>(value);
    }
    *guid = parsed;
    return true;
}

}  // namespace platform::detail

namespace {

constexpr int kBracedLength = platform::detail::kGuidTextLength + 2;

HRESULT GuidFromBracedText(LPCOLESTR text, GUID* guid) {
    if (guid == nullptr) return E_INVALIDARG;
    // A null text is not an error: it gives GUID_NULL.
    if (text == nullptr) {
        *guid = GUID_NULL;
        return S_OK;
    }
    // Only 38 characters with both braces pass. ParseGuid does not check where its text ends, so
    // the length is settled here.
    if (std::wcslen(text) != kBracedLength || text[0] != L'{' || text[kBracedLength - 1] != L'}') {
        return CO_E_CLASSSTRING;
    }
    return platform::detail::ParseGuid(text + 1, guid) ? S_OK : CO_E_CLASSSTRING;
}

}  // namespace

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int max_chars) noexcept {
    // The buffer needs 39 characters, the NUL included; a smaller one is left unwritten and gives
    // 0.
    if (buffer == nullptr || max_chars < kBracedLength + 1) return 0;
    buffer[0] = L'{';
    platform::detail::FormatGuid(guid, buffer + 1, true);
    buffer[kBracedLength - 1] = L'}';
    buffer[kBracedLength] = L'\0';
    return kBracedLength + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) noexcept {
    return GuidFromBracedText(text, clsid);
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) noexcept { return GuidFromBracedText(text, iid); }
