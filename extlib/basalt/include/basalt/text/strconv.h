// Conversions between wide text and the ANSI code page.
#pragma once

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

}  // namespace basalt::text
