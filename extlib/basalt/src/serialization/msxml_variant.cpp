// Value texts of the XML container. The small numbers go through the VARIANT conversion, 64-bit
// numbers and bools are read from the text here.
#include "msxml_variant.h"

#include "basalt/text/strconv.h"
#include "basalt/util/error.h"

#include "com/bstr.h"
#include "com/com_error.h"
#include "xml/msxml.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <iomanip>
#include <iterator>
#include <limits>
#include <sstream>
#include <type_traits>

namespace basalt::Serialization::Xml {
namespace {

// Converts serialized values to and from the texts kept in XML, by two routes. ToVariant and
// FromVariant go through a VARIANT with one visitor per direction, and the type already held in
// the ValueVariant decides how a text is read. ToPlainText and FromPlainText work directly on
// narrow text and return false for forms they do not handle, which leaves the value to the VARIANT
// route. Both routes share the decimal readers, so a number accepted by either of those gives the
// same result. Failures differ by type: small numbers and bad hexadecimal text raise errors, while
// the other readings return false.
constexpr const char* kFile = "extlib/basalt/src/serialization/msxml_variant";

// SysAllocString copies up to the first NUL, so text after an embedded NUL is dropped here.
platform::unique_variant Text(const std::wstring& text) {
    platform::unique_variant out;
    out->bstrVal = SysAllocString(text.c_str());
    if (out->bstrVal == nullptr) _com_issue_error(E_OUTOFMEMORY);
    // The type is set after the allocation has been checked, so the variant is marked as a string
    // only once it owns one.
    out->vt = VT_BSTR;
    return out;
}

// vt and T must describe the same type, as nothing here compares them. T selects the union member
// that is written and vt tells readers which member to use; the pairs are fixed in
// ToVariantVisitor.
template <class T>
platform::unique_variant Number(VARTYPE vt, T value) {
    platform::unique_variant out;
    out->vt = vt;
    if constexpr (std::is_same_v<T, char>) out->cVal = value;
    if constexpr (std::is_same_v<T, unsigned char>) out->bVal = value;
    if constexpr (std::is_same_v<T, short>) out->iVal = value;
    if constexpr (std::is_same_v<T, unsigned short>) out->uiVal = value;
    if constexpr (std::is_same_v<T, LONG>) out->lVal = value;
    if constexpr (std::is_same_v<T, ULONG>) out->ulVal = value;
    return out;
}

// Small numbers stay numbers in the VARIANT, whereas bools, 64-bit numbers and byte vectors become
// text. The spellings have to remain readable by FromVariantVisitor: "yes" and "no" for bools,
// pairs of hexadecimal digits for bytes.
struct ToVariantVisitor : boost::static_visitor<platform::unique_variant> {
    platform::unique_variant operator()(bool value) const { return Text(value ? L"yes" : L"no"); }
    platform::unique_variant operator()(char value) const { return Number(VT_I1, value); }
    platform::unique_variant operator()(unsigned char value) const { return Number(VT_UI1, value); }
    platform::unique_variant operator()(short value) const { return Number(VT_I2, value); }
    platform::unique_variant operator()(unsigned short value) const {
        return Number(VT_UI2, value);
    }
    platform::unique_variant operator()(LONG value) const { return Number(VT_I4, value); }
    platform::unique_variant operator()(ULONG value) const { return Number(VT_UI4, value); }
    platform::unique_variant operator()(LONGLONG value) const { return Text(text::ntos(value)); }
    platform::unique_variant operator()(ULONGLONG value) const { return Text(text::ntos(value)); }
    platform::unique_variant operator()(const std::string& value) const {
        return Text(text::conv_to_wchar(value.c_str()));
    }
    platform::unique_variant operator()(const std::wstring& value) const { return Text(value); }
    platform::unique_variant operator()(const std::vector<unsigned char>& value) const {
        return Text(text::conv_to_wchar(byte2hex(value).c_str()));
    }
};

// A null BSTR counts as no text here, although COM treats it as an empty string. The readers that
// test this first then return false instead of giving an empty value.
bool HasText(const VARIANT& stored) { return stored.vt == VT_BSTR && stored.bstrVal != nullptr; }

// Uses the stored BSTR length, so embedded NULs are kept, unlike in AnsiTextOf. Callers check
// HasText first.
std::wstring TextOf(const VARIANT& stored) {
    return std::wstring(stored.bstrVal, SysStringLen(stored.bstrVal));
}

// The text in the ANSI code page up to its first NUL. ASCII is the same in every ANSI code page,
// so the common all-ASCII text skips the code page conversion.
std::string AnsiTextOf(const VARIANT& stored) {
    const std::size_t length = std::wcslen(stored.bstrVal);
    std::string out(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        const wchar_t c = stored.bstrVal[i];
        // The first character beyond ASCII abandons the partial result and converts the whole text
        // again. The cast to unsigned also catches negative values where wchar_t is signed.
        if (static_cast<unsigned long>(c) >= 0x80) return text::conv_to_char(stored.bstrVal);
        out[i] = static_cast<char>(c);
    }
    return out;
}

// Plain decimal text ("-" and at most 10 digits) that fits T, as the VARIANT conversion reads it;
// false for any other form, which the conversion then reads itself. The same for wide text and
// for UTF-8, no byte of whose longer sequences is a sign or digit.
template <class T, class Char>
bool ReadPlainDecimalText(std::basic_string_view<Char> text, T& value) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    // A lone "-" has no digits left and is refused. Ten digits are enough for the largest 32-bit
    // number, 4294967295, and cannot overflow the long long below.
    if (text.size() - i == 0 || text.size() - i > 10) return false;
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = magnitude * 10 + (text[i] - '0');
    }
    const long long number = negative ? -magnitude : magnitude;
    // The comparison is made in long long, before narrowing. For unsigned short, "65535" passes,
    // while "65536" and "-1" are refused and value stays untouched.
    if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max()) {
        return false;
    }
    value = static_cast<T>(number);
    return true;
}

// A decimal number at the start of the text, read as a stream of the classic locale reads it:
// blanks skipped, an optional sign, digits up to the first other character (the rest is
// ignored); no digits or a number out of range is a failure. A negative text is refused for an
// unsigned target rather than wrapped around. Wide text or UTF-8, as above.
template <class T, class Char>
bool ReadWideText(std::basic_string_view<Char> text, T& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The sign alone decides, so even "-0" is refused for an unsigned target.
    if (negative && std::is_unsigned_v<T>) return false;
    using Magnitude = std::make_unsigned_t<T>;
    // The negative range reaches one further than the positive one, hence the extra 1: for
    // LONGLONG the limit is 9223372036854775808 after a minus sign and 9223372036854775807
    // otherwise.
    const Magnitude limit = negative ? Magnitude(std::numeric_limits<T>::max()) + 1
                                     : Magnitude(std::numeric_limits<T>::max());
    Magnitude magnitude = 0;
    const std::size_t digits = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<Magnitude>(text[i] - '0');
        // Tests before multiplying, so the magnitude cannot wrap. With limit 9223372036854775807
        // and magnitude 922337203685477580, a next digit 7 gives (limit - 7) / 10 =
        // 922337203685477580 and passes; an 8 gives 922337203685477579 and is refused.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    // No digit was consumed, as with an empty text or "+".
    if (i == digits) return false;
    // Negating in the unsigned type avoids signed overflow for the lowest value, whose magnitude
    // does not fit T.
    value = negative ? static_cast<T>(Magnitude(0) - magnitude) : static_cast<T>(magnitude);
    return true;
}

// The view borrows the BSTR's memory and must not outlive the VARIANT. Its length includes
// embedded NULs, so a text with one is not taken as plain decimal.
std::wstring_view BstrText(const VARIANT& stored) {
    return std::wstring_view(stored.bstrVal, SysStringLen(stored.bstrVal));
}

template <class T>
bool ReadPlainDecimal(const VARIANT& stored, T& value) {
    return stored.vt == VT_BSTR && stored.bstrVal != nullptr &&
           ReadPlainDecimalText(BstrText(stored), value);
}

// The BSTR's text ends at its first NUL here, as a stream reads it.
template <class T>
bool ReadWide(const VARIANT& stored, T& value) {
    // HasText must come first: building a string view from a null pointer is undefined.
    return HasText(stored) && ReadWideText(std::wstring_view(stored.bstrVal), value);
}

// Tries the plain decimal form first and leaves other texts, and VARIANTs that hold no string, to
// VariantChangeType. A failed conversion throws instead of returning a status. T must be one of
// the six types listed at the end, and vt must be its matching VARTYPE.
template <class T>
T Convert(const VARIANT& stored, VARTYPE vt) {
    if (T plain{}; ReadPlainDecimal(stored, plain)) return plain;
    platform::unique_variant out;
    const HRESULT hr = VariantChangeType(out.get(), &stored, 0, vt);
    if (FAILED(hr)) _com_issue_error(hr);
    if constexpr (std::is_same_v<T, char>) return out->cVal;
    if constexpr (std::is_same_v<T, unsigned char>) return out->bVal;
    if constexpr (std::is_same_v<T, short>) return out->iVal;
    if constexpr (std::is_same_v<T, unsigned short>) return out->uiVal;
    if constexpr (std::is_same_v<T, LONG>) return out->lVal;
    if constexpr (std::is_same_v<T, ULONG>) return out->ulVal;
}

// boost::apply_visitor calls the overload for the type the ValueVariant currently holds, and that
// overload overwrites the held value. False means the stored text is absent or not readable as
// that type.
struct FromVariantVisitor : boost::static_visitor<bool> {
    explicit FromVariantVisitor(const VARIANT& stored) : stored(stored) {}

    bool operator()(bool& value) const {
        if (!HasText(stored)) return false;
        std::wstring text = TextOf(stored);
        // Lowercasing makes "Yes" and "TRUE" match. Blanks are not trimmed, so " yes" is no bool.
        for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        if (text == L"yes" || text == L"true" || text == L"1") {
            value = true;
            return true;
        }
        if (text == L"no" || text == L"false" || text == L"0") {
            value = false;
            return true;
        }
        return false;
    }
    bool operator()(char& value) const { return Store(value, Convert<char>(stored, VT_I1)); }
    bool operator()(unsigned char& value) const {
        return Store(value, Convert<unsigned char>(stored, VT_UI1));
    }
    bool operator()(short& value) const { return Store(value, Convert<short>(stored, VT_I2)); }
    bool operator()(unsigned short& value) const {
        return Store(value, Convert<unsigned short>(stored, VT_UI2));
    }
    bool operator()(LONG& value) const { return Store(value, Convert<LONG>(stored, VT_I4)); }
    bool operator()(ULONG& value) const { return Store(value, Convert<ULONG>(stored, VT_UI4)); }
    bool operator()(LONGLONG& value) const { return ReadWide(stored, value); }
    bool operator()(ULONGLONG& value) const { return ReadWide(stored, value); }
    bool operator()(std::string& value) const {
        if (!HasText(stored)) return false;
        value = AnsiTextOf(stored);
        return true;
    }
    bool operator()(std::wstring& value) const {
        if (!HasText(stored)) return false;
        value = TextOf(stored);
        return true;
    }
    bool operator()(std::vector<unsigned char>& value) const {
        if (!HasText(stored)) return false;
        // hex2byte raises an error on malformed digits, so false here stands for missing text
        // alone.
        value = hex2byte(AnsiTextOf(stored));
        return true;
    }

    // Returns true unconditionally because Convert reports its failures by throwing; it merely
    // fits the small numbers to the visitor's bool result.
    template <class T>
    static bool Store(T& target, T value) {
        target = value;
        return true;
    }

    // Held by reference, so the VARIANT must outlive the visitor; FromVariant uses the visitor as
    // a temporary within one call.
    const VARIANT& stored;
};

constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One pair that is not two hexadecimal digits: the error the number reading gives for it.
[[noreturn]] void RaisePairError(const std::string& pair) {
    const LONG d = text::ston_h(pair, true);
    if (d < 0) RaiseError(0, 0, "hex2byte(): negative", kFile, __LINE__);
    RaiseError(0, 0, "hex2byte(): invalid symbols", kFile, __LINE__);
}

bool IsAscii(std::string_view text) {
    // Eight bytes a step, the rest one by one.
    std::size_t i = 0;
    // The mask tests the top bit of eight bytes at once, and byte order does not matter for that.
    // A text of 19 bytes takes two such steps and leaves three bytes for the loop below.
    for (; i + sizeof(std::uint64_t) <= text.size(); i += sizeof(std::uint64_t)) {
        std::uint64_t word;
        // memcpy reads the word without requiring text.data() to be aligned for 64-bit access.
        std::memcpy(&word, text.data() + i, sizeof(word));
        if ((word & 0x8080808080808080u) != 0) return false;
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    }
    return true;
}

bool ReadBoolText(std::string_view text, bool& value) {
    // The longest word is five letters; anything else is no bool, which the general path says.
    wchar_t lowered[6];
    // The length test bounds the writes into lowered, and the ASCII test ensures that no negative
    // char is passed to towlower.
    if (text.size() >= std::size(lowered) || !IsAscii(text)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        lowered[i] = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(text[i])));
    }
    const std::wstring_view word(lowered, text.size());
    if (word == L"yes" || word == L"true" || word == L"1") {
        value = true;
        return true;
    }
    if (word == L"no" || word == L"false" || word == L"0") {
        value = false;
        return true;
    }
    return false;
}

// The value of each hexadecimal digit; -1 for other bytes.
constexpr std::array<signed char, 256> kHexDigits = [] {
    std::array<signed char, 256> digits{};
    // Bytes from 128 up match none of the digit ranges after the cast to char, so they get -1
    // whether char is signed or not.
    for (int c = 0; c < 256; ++c)
        digits[c] = static_cast<signed char>(HexDigit(static_cast<char>(c)));
    return digits;
}();

// Returns false on bad input where hex2byte raises an error, so the caller can let the general
// route report it. Empty text is valid and gives an empty vector.
bool ReadHexText(std::string_view text, std::vector<unsigned char>& value) {
    if (text.size() % 2 != 0) return false;
    std::vector<unsigned char> bytes(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = kHexDigits[static_cast<unsigned char>(text[i])];
        const int low = kHexDigits[static_cast<unsigned char>(text[i + 1])];
        // -1 has all bits set, so the OR is negative as soon as either digit is invalid.
        if ((high | low) < 0) return false;
        bytes[i / 2] = static_cast<unsigned char>(high * 16 + low);
    }
    // Handed over after the last pair has been checked, so a failure leaves value as it was.
    value = std::move(bytes);
    return true;
}

// Plain ASCII that XML carries, up to the first NUL (where the BSTR form ends), into text.
template <class Char>
bool AppendPlainAscii(const std::basic_string<Char>& value, std::string& text) {
    // Despite the name, earlier content of text is discarded. When false is returned, text may
    // hold the part copied so far and must not be used.
    text.clear();
    text.reserve(value.size());
    for (const Char c : value) {
        const auto u = static_cast<std::make_unsigned_t<Char>>(c);
        if (u == 0) break;
        // XML 1.0 allows no control characters below 0x20 except tab, line feed and carriage
        // return.
        if (u >= 0x80 || (u < 0x20 && u != '\t' && u != '\n' && u != '\r')) return false;
        text.push_back(static_cast<char>(u));
    }
    return true;
}

}  // namespace

// Writes value in the form the VARIANT route would store. False can come only from the string
// types, when a character is not plain ASCII that XML carries.
template <class T>
bool ToPlainText(const T& value, std::string& text) {
    if constexpr (std::is_same_v<T, bool>) {
        text = value ? "yes" : "no";
        return true;
    } else if constexpr (std::is_same_v<T, char>) {
        // VT_I1: the signed value.
        text = std::to_string(static_cast<int>(static_cast<signed char>(value)));
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        // unsigned char is promoted to int by to_string, so the byte 65 becomes "65" and not "A".
        text = std::to_string(value);
        return true;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::wstring>) {
        return AppendPlainAscii(value, text);
    } else {
        // Two lowercase digits per byte with the high half first, as byte2hex writes them: 0xA5
        // becomes "a5".
        static constexpr char kDigits[] = "0123456789abcdef";
        text.resize(value.size() * 2);
        for (std::size_t i = 0; i < value.size(); ++i) {
            text[2 * i] = kDigits[value[i] >> 4];
            text[2 * i + 1] = kDigits[value[i] & 0x0F];
        }
        return true;
    }
}

// The template body is in this source file, so each supported type needs an explicit instantiation
// here. A new value type without one would fail at link time in other sources.
template bool ToPlainText(const bool&, std::string&);
template bool ToPlainText(const char&, std::string&);
template bool ToPlainText(const unsigned char&, std::string&);
template bool ToPlainText(const short&, std::string&);
template bool ToPlainText(const unsigned short&, std::string&);
template bool ToPlainText(const LONG&, std::string&);
template bool ToPlainText(const ULONG&, std::string&);
template bool ToPlainText(const LONGLONG&, std::string&);
template bool ToPlainText(const ULONGLONG&, std::string&);
template bool ToPlainText(const std::string&, std::string&);
template bool ToPlainText(const std::wstring&, std::string&);
template bool ToPlainText(const std::vector<unsigned char>&, std::string&);

// The counterpart of ToPlainText for reading. False does not prove the text invalid: small numbers
// in other notations and narrow text beyond ASCII are also declined and need the VARIANT route.
template <class T>
bool FromPlainText(std::string_view text, T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return ReadBoolText(text, value);
    } else if constexpr (std::is_same_v<T, LONGLONG> || std::is_same_v<T, ULONGLONG>) {
        return ReadWideText(text, value);
    } else if constexpr (std::is_integral_v<T>) {
        // Takes the sign-and-digits form alone; "+5" or "1e2" gives false here, where Convert
        // would pass it to VariantChangeType.
        return ReadPlainDecimalText(text, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        // A NUL ends the text the BSTR form is read up to.
        if (!IsAscii(text) || text.find('\0') != std::string_view::npos) return false;
        value.assign(text);
        return true;
    } else if constexpr (std::is_same_v<T, std::wstring>) {
        // The DOM's texts end in a NUL and hold none.
        if (!IsAscii(text)) return SUCCEEDED(platform::XmlTextToWide(text.data(), &value));
        // Every byte is below 0x80 at this point, so widening each one gives the correct character
        // without decoding.
        std::wstring wide(text.begin(), text.end());
        value = std::move(wide);
        return true;
    } else {
        if (!IsAscii(text) || text.find('\0') != std::string_view::npos) return false;
        return ReadHexText(text, value);
    }
}

template bool FromPlainText(std::string_view, bool&);
template bool FromPlainText(std::string_view, char&);
template bool FromPlainText(std::string_view, unsigned char&);
template bool FromPlainText(std::string_view, short&);
template bool FromPlainText(std::string_view, unsigned short&);
template bool FromPlainText(std::string_view, LONG&);
template bool FromPlainText(std::string_view, ULONG&);
template bool FromPlainText(std::string_view, LONGLONG&);
template bool FromPlainText(std::string_view, ULONGLONG&);
template bool FromPlainText(std::string_view, std::string&);
template bool FromPlainText(std::string_view, std::wstring&);
template bool FromPlainText(std::string_view, std::vector<unsigned char>&);

platform::unique_variant ToVariant(const ValueVariant& value) {
    return boost::apply_visitor(ToVariantVisitor(), value);
}

// On entry value must hold an alternative of the wanted type, as that type selects the reading;
// its old content is replaced on success. Besides returning false, the call can throw for small
// numbers and hexadecimal text.
bool FromVariant(const VARIANT& stored, ValueVariant& value) {
    // Converted into a copy, so that a failure leaves value unchanged.
    ValueVariant read = value;
    if (!boost::apply_visitor(FromVariantVisitor(stored), read)) return false;
    // Reached on success alone, so an error thrown by the visitor also leaves the caller's value
    // as it was.
    value = std::move(read);
    return true;
}

std::string byte2hex(const std::vector<unsigned char>& bytes) {
    std::ostringstream out;
    out << std::hex << std::setfill('0');
    // setw applies to a single output and is repeated for each byte, while hex and the fill
    // character persist. The cast makes the stream print a number instead of a character: the
    // bytes 10 and 255 give "0aff".
    for (const unsigned char byte : bytes) out << std::setw(2) << static_cast<unsigned>(byte);
    return out.str();
}

// Reads pairs of digits in either case, high digit first, so "4F" gives 4 * 16 + 15 = 79. An odd
// length is refused up front, which also keeps text[i + 1] within the text.
std::vector<unsigned char> hex2byte(const std::string& text) {
    if (text.size() % 2 != 0) RaiseError(0, 0, "hex2byte(): invalid length", kFile, __LINE__);
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) RaisePairError(text.substr(i, 2));
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

}  // namespace basalt::Serialization::Xml
