// Whether text is an XML name (the Name production of XML 1.0, colons allowed).
#pragma once

#include <string_view>

namespace platform::xml_detail {

// False for the empty text.
bool IsXmlName(std::wstring_view name) noexcept;

}  // namespace platform::xml_detail
