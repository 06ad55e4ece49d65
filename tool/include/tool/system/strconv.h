// Wide text to the ANSI code page, reporting failure with a standard exception.
#pragma once

#include <string>

namespace winapi {

// The text in the ANSI code page, embedded NULs kept. Throws std::runtime_error
// "conv_to_char called wcstombs() and failed." when a character cannot be represented in it
// (nothing is replaced by '?') or is no character at all (a lone surrogate).
std::string conv_to_char(const std::wstring& text);

}  // namespace winapi
