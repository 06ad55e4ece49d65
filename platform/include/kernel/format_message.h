// Message texts by number from the system's table or a module's, or from a given text, with
// their inserts filled.
#pragma once

#include "kernel/types.h"

#include <cstdarg>

// buffer is an LPWSTR* that receives a LocalAlloc block (free it with LocalFree); size is then
// the least number of characters to allocate.
inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;  // %1.. stay as they are
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;     // source is the text
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;    // source is the module
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;     // the system's texts
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;  // arguments is DWORD_PTR*
// The low byte: 0 keeps the text's line breaks; FORMAT_MESSAGE_MAX_WIDTH_MASK turns them into
// spaces and keeps only %n breaks; other widths are treated as the mask.
inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

// Writes the message and a NUL into buffer (size characters), or into a new block (above); the
// number of characters without the NUL. Inserts: %1..%99, each a wide string or %n!format! with a
// printf format of the Windows C run time; %0 ends the text, %n is a line break, %% %. %! %space
// and %t stand for themselves and a tab. Texts of the system end with a line break and are in
// English or Russian by language_id (a neutral language, such as 0 or LANG_USER_DEFAULT, is the
// user's: Russian); a module's table has one language. 0 with ERROR_MR_MID_NOT_FOUND when no
// table has the id, ERROR_RESOURCE_LANG_NOT_FOUND for another language of the system's texts,
// ERROR_INSUFFICIENT_BUFFER when it does not fit, ERROR_INVALID_PARAMETER for a missing source,
// buffer or argument (an allocated buffer is then null).
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id,
                     LPWSTR buffer, DWORD size, va_list* arguments) noexcept;
