// Wide text (32-bit wchar_t) to UTF-16 code units and back, for every place where the bytes are
// fixed as UTF-16 (binary forms, UTF-16 files, protected text).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// UTF-16 code units of wide text: characters above U+FFFF become surrogate pairs; a lone
// surrogate value passes through as one unit, as on Windows. Empty for a value above U+10FFFF.
std::optional<std::u16string> WideToUtf16(std::wstring_view text);

// Wide text of UTF-16 code units: surrogate pairs join into one character; a lone surrogate
// passes through as its own value, so any unit sequence round-trips.
std::wstring Utf16ToWide(std::u16string_view units);

}  // namespace platform
