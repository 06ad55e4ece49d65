// Wide text to the ANSI code page, reporting failure with a standard exception.
#pragma once

#include <string>

namespace winapi {

// The text in the ANSI code page; characters the code page lacks become '?'. Throws
// std::runtime_error "conv_to_char called wcstombs() and failed." when it cannot be converted.
std::string conv_to_char(const std::wstring& text);

}  // namespace winapi
