// Values of the VARIANT container as VARIANTs and back: the VARIANT type and text of each value
// type, reading through the VARIANT conversions, and the version text.
#pragma once

#include "com_variant_nodes.h"

#include "com/owners.h"

#include <cstdint>
#include <string_view>

namespace basalt::Serialization::ComVariant {

// A VT_BSTR holding a copy of text; raises _com_error E_OUTOFMEMORY when it cannot be made.
platform::unique_variant MakeText(std::wstring_view text);

// A new node holding value in its VARIANT form: 8- to 32-bit integers as their VARIANT types,
// bool as VT_BOOL, 64-bit integers as decimal text, texts up to their first NUL (narrow text from
// the ANSI code page), byte vectors as base64 text. Raises _com_error when it cannot be made.
template <class T>
ValuePtr MakeOrdinal(const T& value);

// The node's content as T, converted through the VARIANT type system; false, value unchanged,
// for an array, a container or a failed conversion. Raises _com_error for E_OUTOFMEMORY.
template <class T>
bool ReadValue(const Value& node, T& value);

// One number of a version text: digits only, above 4294967295 counted as that; false otherwise.
bool ParseVersionPart(std::wstring_view text, std::uint32_t& number);

}  // namespace basalt::Serialization::ComVariant
