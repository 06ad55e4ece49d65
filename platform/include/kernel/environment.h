// Expansion of %NAME% references in text from the process's environment.
#pragma once

#include "kernel/types.h"

#include <string>
#include <string_view>

// Copies lpSrc into lpDst with every %NAME% replaced by the value of the environment variable
// NAME (names match regardless of ASCII letter case); a reference to a variable that is not set
// (and a lone '%') stays as written; SystemRoot and windir are "C:\Windows" unless set. Returns the
// characters the expansion needs, terminator included; the text is written only when nSize is at
// least that (so nSize 0 with a null lpDst asks for the size). 0 with ERROR_INVALID_PARAMETER for a
// null lpSrc, or for a null lpDst with a non-zero nSize.
DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) noexcept;

// The same in the ANSI code page; sizes in bytes. 0 with ERROR_NO_UNICODE_TRANSLATION when the
// text or a value has no translation in that code page.
DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) noexcept;

namespace platform {

// The text with its %NAME% references expanded as above.
std::wstring ExpandEnvironmentText(std::wstring_view text);

}  // namespace platform
