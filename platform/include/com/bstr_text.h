// Our own BSTR helpers: the one checked copy of wide text into a new BSTR, and the text of a BSTR.
#pragma once

#include "com/bstr.h"

#include <string>
#include <string_view>

namespace platform {

// A new BSTR holding the characters of text, embedded NULs included; null when allocation fails
// or the text is longer than a BSTR can hold.
BSTR CopyToBstr(std::wstring_view text) noexcept;

// The characters of a BSTR, embedded NULs included; empty for null.
std::wstring_view BstrView(BSTR text) noexcept;
std::wstring BstrToWString(BSTR text);

}  // namespace platform
