// Conversions between wide text and the ANSI code page, and the decimal and hexadecimal number
// texts of the XML container.
#pragma once

#include "kernel/types.h"

#include <string>

namespace basalt::text {

// The NUL-terminated wide text in the ANSI code page; characters the code page lacks become '?'.
// Raises basalt::Error ("conv_to_char called WideCharToMultiByte() and failed.") when the text
// cannot be converted at all, a null pointer included.
std::string conv_to_char(const wchar_t* text);

// The NUL-terminated text of the ANSI code page as wide text. Raises basalt::Error
// ("conv_to_char called MultiByteToWideChar() and failed.") when it cannot be converted, a null
// pointer included.
std::wstring conv_to_wchar(const char* text);

// The decimal text of value. Raises basalt::Error ("ntos(): conversion failed") when the stream
// fails.
std::wstring ntos(LONGLONG value);
std::wstring ntos(ULONGLONG value);

// The signed 32-bit number that text holds in base 16 (leading blanks and a sign allowed). Raises
// basalt::Error ("ston_h(): conversion failed") when no number starts the text or, with strict,
// when anything follows it.
LONG ston_h(const std::string& text, bool strict);

}  // namespace basalt::text
