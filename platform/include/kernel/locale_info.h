// Locale values: the list separator and the time formats of a locale.
#pragma once

#include "kernel/lcid.h"
#include "kernel/types.h"

using LCTYPE = DWORD;

inline constexpr LCTYPE LOCALE_SLIST = 0x0000000C;           // list item separator
inline constexpr LCTYPE LOCALE_STIME = 0x0000001E;           // time separator
inline constexpr LCTYPE LOCALE_STIMEFORMAT = 0x00001003;     // long time format
inline constexpr LCTYPE LOCALE_SSHORTTIME = 0x00000079;      // short time format
inline constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;  // accepted; there are no overrides

// The user's and the system's default locale here: Russian (Russia).
inline constexpr LCID kDefaultLocale = 0x0419;

// Copies the value and a NUL into data; the number of characters with the NUL (count 0 gives the
// size needed and writes nothing). 0 with ERROR_INSUFFICIENT_BUFFER when count is too small,
// ERROR_INVALID_FLAGS for an unknown type, ERROR_INVALID_PARAMETER for an unknown locale.
// Locales: Russian (0x0419, also the defaults), English (0x0409) and the invariant one.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int count) noexcept;
