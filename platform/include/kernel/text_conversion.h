// Our own code page helpers: the code pages CP_ACP and CP_OEMCP stand for, and strict
// conversions between wide text and UTF-8, the ANSI code page or any code page.
#pragma once

#include "kernel/types.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Sets the code page CP_ACP / CP_OEMCP stand for; false (setting unchanged) for a code page
// IsValidCodePage rejects.
[[nodiscard]] bool SetAnsiCodePage(UINT codePage);
[[nodiscard]] bool SetOemCodePage(UINT codePage);

// Strict conversions for our own code: embedded NULs are kept, and the result is empty
// (std::nullopt) for input that has no exact translation: invalid or truncated UTF-8, a byte the
// code page does not define, a lone surrogate, a value above U+10FFFF, a character the code page
// lacks, or an unknown code page. Nothing is replaced by U+FFFD or '?'.
std::optional<std::wstring> Utf8ToWide(std::string_view bytes);
std::optional<std::string> WideToUtf8(std::wstring_view text);
std::optional<std::wstring> AnsiToWide(std::string_view bytes);
std::optional<std::string> WideToAnsi(std::wstring_view text);
std::optional<std::wstring> MultiByteToWide(UINT codePage, std::string_view bytes);
std::optional<std::string> WideToMultiByte(UINT codePage, std::wstring_view text);

}  // namespace platform
