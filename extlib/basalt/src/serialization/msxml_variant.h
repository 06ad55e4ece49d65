// The text of values in the XML container: the value variant, its conversion to the VARIANT an
// element stores and back, and the hexadecimal form of bytes.
#pragma once

#include "com/owners.h"
#include "com/variant.h"
#include "kernel/types.h"

#include <boost/variant/variant.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace basalt::Serialization::Xml {

// The twelve value types; the current alternative selects the conversion.
using ValueVariant =
    boost::variant<bool, char, unsigned char, short, unsigned short, LONG, ULONG, LONGLONG,
                   ULONGLONG, std::string, std::wstring, std::vector<unsigned char>>;

// The VARIANT an element stores for value: bools as "yes"/"no", 8- to 32-bit numbers as their
// VARIANT types, 64-bit numbers in decimal text, texts up to their first NUL, bytes as hex text.
// Raises basalt::Error when a narrow text cannot be converted from the ANSI code page.
platform::unique_variant ToVariant(const ValueVariant& value);

// Reads the text in stored into value as value's current alternative; false (value unchanged)
// when it does not fit. Raises _com_error when an 8- to 32-bit number cannot be converted, and
// the errors of hex2byte for bytes.
bool FromVariant(const VARIANT& stored, ValueVariant& value);

// Reads UTF-8 text (followed by a NUL, as the DOM gives it) into value as FromVariant reads the
// same text as a BSTR, for the texts it reads without the VARIANT or code page conversions; false
// (value unchanged) for any other text, which the caller then reads through FromVariant.
// Instantiated for the twelve value types.
template <class T>
bool FromPlainText(std::string_view text, T& value);

// The UTF-8 text an element stores for value, as ToVariant and the DOM's text conversion make it,
// for the values that need neither the VARIANT nor the code page conversion and hold only
// characters XML carries; false (text unspecified) for the others, which the caller then writes
// through ToVariant. Instantiated for the twelve value types.
template <class T>
bool ToPlainText(const T& value, std::string& text);

// Two lowercase hexadecimal digits per byte; empty for no bytes.
std::string byte2hex(const std::vector<unsigned char>& bytes);

// The bytes of hexadecimal text, either case. Raises basalt::Error: "hex2byte(): invalid length"
// for an odd length, "ston_h(): conversion failed" for a pair that is no number,
// "hex2byte(): negative" and "hex2byte(): invalid symbols" for a pair that is not two digits.
std::vector<unsigned char> hex2byte(const std::string& text);

}  // namespace basalt::Serialization::Xml
