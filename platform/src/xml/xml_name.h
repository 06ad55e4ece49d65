// Whether text is an XML name (the Name production of XML 1.0, colons allowed), and whether XML
// 1.0 can carry a text.
#pragma once

#include <string_view>

namespace platform::xml_detail {

// False for the empty text.
bool IsXmlName(std::wstring_view name) noexcept;

// True when every character is one of the Char production of XML 1.0.
bool IsXmlText(std::wstring_view text) noexcept;

}  // namespace platform::xml_detail
