// Decimal text to int, as the standard stream extraction reads it.
#pragma once

#include <string>

namespace winapi {

// Reads an int (leading blanks skipped, optional sign). Throws std::runtime_error
// "ston(): conversion failed" when no number can be read or it is out of range, and, when
// strict, when any character follows the number.
int ston(const std::string& text, bool strict);
int ston(const std::wstring& text, bool strict);

}  // namespace winapi
