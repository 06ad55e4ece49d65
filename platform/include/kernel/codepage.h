// Code page conversions between multibyte text and wide text, and the process's ANSI and OEM
// code pages. Note: wide text is 32-bit wchar_t, so a character above U+FFFF is ONE wchar_t here
// (two UTF-16 units on Windows); counts and buffer sizes are in wchar_t.
#pragma once

#include "kernel/types.h"

// Code pages that name a process setting rather than a table.
inline constexpr UINT CP_ACP = 0;    // the process's ANSI code page (GetACP)
inline constexpr UINT CP_OEMCP = 1;  // the process's OEM code page (GetOEMCP)
inline constexpr UINT CP_UTF8 = 65001;

// MultiByteToWideChar flags.
inline constexpr DWORD MB_PRECOMPOSED = 0x00000001;  // accepted; single-byte pages only
inline constexpr DWORD MB_ERR_INVALID_CHARS =
    0x00000008;  // fail on invalid input instead of U+FFFD

// WideCharToMultiByte flags.
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;  // UTF-8 only: fail on a lone surrogate
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;  // single-byte pages only; see below

// Converts multibyte text of a code page to wide text. A negative cbMultiByte (-1 or any other)
// reads up to and including the terminating NUL (and counts it); cchWideChar 0 returns the size
// needed. Gives the number of wchar_t written (or needed), or 0 with the last error:
// ERROR_INVALID_PARAMETER (null or same buffers, bad sizes, unknown code page),
// ERROR_INVALID_FLAGS (flags the code page does not take: UTF-8 takes only
// MB_ERR_INVALID_CHARS), ERROR_INSUFFICIENT_BUFFER, or ERROR_NO_UNICODE_TRANSLATION for invalid
// input under MB_ERR_INVALID_CHARS. Without that flag each invalid UTF-8 sequence (its maximal
// well-formed prefix, or one byte) and each byte a single-byte page does not define becomes
// U+FFFD. The five bytes 1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) are the C1
// controls of the same value, without an error.
// Note: on any failure the output buffer is left unchanged (Windows may fill it partly).
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) noexcept;

// Converts wide text to multibyte text of a code page; a negative cchWideChar and cbMultiByte 0
// as above, result in bytes; U+0081, U+008D, U+008F, U+0090 and U+009D are bytes of 1252. For a
// single-byte page each character it lacks becomes *lpDefaultChar ('?' when null) and sets
// *lpUsedDefaultChar (which is set to FALSE otherwise). For UTF-8 both must be null and only
// WC_ERR_INVALID_CHARS is taken; a lone surrogate or a value above U+10FFFF becomes U+FFFD, or
// fails with ERROR_NO_UNICODE_TRANSLATION under that flag.
// Note: no best-fit mapping is done (a character is never replaced by a look-alike, e.g. a
// full-width solidus by '/'), so WC_NO_BEST_FIT_CHARS is always in effect.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar) noexcept;

// The process's ANSI code page (1251 unless set otherwise).
UINT GetACP() noexcept;
// The process's OEM code page (866 unless set otherwise).
UINT GetOEMCP() noexcept;
// TRUE for a code page number this layer converts (not for CP_ACP / CP_OEMCP).
BOOL IsValidCodePage(UINT CodePage) noexcept;
