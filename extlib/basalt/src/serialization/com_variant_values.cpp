// The VARIANT forms of the container's values and the readers that convert them back.
#include "com_variant_values.h"

#include "basalt/text/base64.h"
#include "basalt/text/strconv.h"

#include "com/bstr.h"
#include "com/bstr_text.h"
#include "com/com_error.h"
#include "kernel/codepage.h"
#include "kernel/last_error.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace basalt::Serialization::ComVariant {
namespace {

// Texts end at their first NUL.
template <class Char>
std::basic_string_view<Char> UpToNul(std::basic_string_view<Char> text) {
    // Without a NUL, find gives npos and substr keeps the whole text. The result is a view into
    // the caller's characters, so it must not outlive them.
    return text.substr(0, text.find(Char{}));
}

// Narrow text of the ANSI code page as wide text; bytes the code page lacks become U+FFFD.
std::wstring AnsiToWide(std::string_view text) {
    // MultiByteToWideChar fails on a length of 0, so empty text never reaches it; that is what
    // lets a size of 0 below mean failure.
    if (text.empty()) return {};
    // The API takes the length as an int; a longer text would be cut or turn negative in the cast.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        _com_issue_error(E_OUTOFMEMORY);
    }
    const int length = static_cast<int>(text.size());
    // The first call only measures. With flags 0 an invalid byte is replaced rather than failing
    // the call, and because the length is explicit no terminating NUL is counted in size.
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    if (size == 0 || MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), size) == 0) {
        _com_issue_error(HRESULT_FROM_WIN32(GetLastError()));
    }
    return wide;
}

// The VARIANT type and field of each integer value type.
template <class T, VARTYPE Type, T VARIANT::*Field>
struct ScalarField {
    static constexpr VARTYPE kType = Type;
    static constexpr T VARIANT::*kField = Field;
};
// Left undefined on purpose of lookup: a type with no specialization below fails to compile
// instead of being stored under a wrong VARTYPE. bool and the 64-bit integers have none, as
// overloads of their own handle them.
template <class T>
struct Scalar;
// A char travels as a small number, not as a character: 'A' is stored as 65, and the text "65"
// reads back as 'A'.
template <>
struct Scalar<char> : ScalarField<char, VT_I1, &VARIANT::cVal> {};
template <>
struct Scalar<unsigned char> : ScalarField<unsigned char, VT_UI1, &VARIANT::bVal> {};
template <>
struct Scalar<short> : ScalarField<short, VT_I2, &VARIANT::iVal> {};
template <>
struct Scalar<unsigned short> : ScalarField<unsigned short, VT_UI2, &VARIANT::uiVal> {};
template <>
struct Scalar<LONG> : ScalarField<LONG, VT_I4, &VARIANT::lVal> {};
template <>
struct Scalar<ULONG> : ScalarField<ULONG, VT_UI4, &VARIANT::ulVal> {};

// Serves the 8- to 32-bit integers. For the other types the non-template overloads below match
// equally well, and overload resolution then prefers them.
template <class T>
platform::unique_variant MakeVariant(T value) {
    platform::unique_variant variant;
    variant->vt = Scalar<T>::kType;
    variant.get()->*Scalar<T>::kField = value;
    return variant;
}

platform::unique_variant MakeVariant(bool value) {
    platform::unique_variant variant;
    variant->vt = VT_BOOL;
    // VARIANT_TRUE is -1 (all bits set), so a plain cast of true, giving 1, would not be equal to
    // it.
    variant->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return variant;
}

platform::unique_variant MakeVariant(LONGLONG value) { return MakeText(std::to_wstring(value)); }
platform::unique_variant MakeVariant(ULONGLONG value) { return MakeText(std::to_wstring(value)); }

platform::unique_variant MakeVariant(const std::wstring& value) {
    return MakeText(UpToNul<wchar_t>(value));
}

// The cut comes before the conversion, so bytes after the first NUL are never converted and cannot
// make it fail.
platform::unique_variant MakeVariant(const std::string& value) {
    return MakeText(AnsiToWide(UpToNul<char>(value)));
}

// The base64 text goes straight into the BSTR.
platform::unique_variant MakeVariant(const std::vector<unsigned char>& value) {
    const std::string text = Base64Encode(value);
    // SysAllocStringLen takes a UINT length; a larger size would be cut by the cast below and the
    // copy would then run past the allocation.
    if (text.size() > std::numeric_limits<UINT>::max()) _com_issue_error(E_OUTOFMEMORY);
    // A null source allocates the characters without filling them and adds the terminator after
    // them, so the copy below has to write exactly text.size() characters. Base64 is ASCII, so
    // each char widens to one wchar_t.
    const BSTR copy = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
    if (copy == nullptr) _com_issue_error(E_OUTOFMEMORY);
    std::copy(text.begin(), text.end(), copy);
    // Nothing owns the BSTR until the variant holds it; a step that can raise, added before that
    // point, would leak it.
    platform::unique_variant variant;
    variant->vt = VT_BSTR;
    variant->bstrVal = copy;
    return variant;
}

// ---- VARIANTs to values; each reader writes value only when it returns true

// value converted to vt (no flags); false when it does not convert.
bool ChangeType(const VARIANT& value, VARTYPE vt, platform::unique_variant& converted) {
    const HRESULT hr = VariantChangeType(converted.put(), &value, 0, vt);
    // Running out of memory says nothing about the value, so it is raised; other failures, such as
    // a type mismatch or an overflow, become false.
    if (hr == E_OUTOFMEMORY) _com_issue_error(hr);
    return SUCCEEDED(hr);
}

std::wstring TextOf(BSTR text) {
    // By COM convention a null BSTR is an empty text, not an error.
    if (text == nullptr) return {};
    return std::wstring(UpToNul(platform::BstrView(text)));
}

template <class T>
bool ReadVariant(const VARIANT& variant, T& value) {
    // A matching type is read directly. Otherwise the system converts with its range checks: a
    // VT_I4 of 200 reads as unsigned char 200, while 300 overflows and gives false.
    if (variant.vt == Scalar<T>::kType) {
        value = variant.*Scalar<T>::kField;
        return true;
    }
    platform::unique_variant converted;
    if (!ChangeType(variant, Scalar<T>::kType, converted)) return false;
    value = converted.get()->*Scalar<T>::kField;
    return true;
}

bool ReadVariant(const VARIANT& variant, bool& value) {
    if (variant.vt == VT_BOOL) {
        // A received VT_BOOL may hold a nonzero value other than VARIANT_TRUE, such as 1; it
        // counts as true.
        value = variant.boolVal != VARIANT_FALSE;
        return true;
    }
    platform::unique_variant converted;
    if (!ChangeType(variant, VT_BOOL, converted)) return false;
    value = converted->boolVal == VARIANT_TRUE;
    return true;
}

bool ReadVariant(const VARIANT& variant, std::wstring& value) {
    if (variant.vt == VT_BSTR) {
        value = TextOf(variant.bstrVal);
        return true;
    }
    platform::unique_variant converted;
    if (!ChangeType(variant, VT_BSTR, converted)) return false;
    // TextOf copies the characters, which matters because converted frees its BSTR on return.
    value = TextOf(converted->bstrVal);
    return true;
}

bool ReadVariant(const VARIANT& variant, std::string& value) {
    std::wstring wide;
    if (!ReadVariant(variant, wide)) return false;
    // Passing c_str() loses nothing, since the wide text was already cut at its first NUL.
    value = text::conv_to_char(wide.c_str());
    return true;
}

// Decimal text as a wide stream in the classic locale reads it: leading white space skipped, an
// optional sign, digits, nothing after them, and out-of-range values refused. An unsigned value
// refuses the minus sign, which the stream would wrap around.
template <class T>
bool ParseDecimal(const std::wstring& text, T& value) {
    std::size_t i = text.find_first_not_of(L" \t\n\v\f\r");
    // Covers both an empty text and one of white space only.
    if (i == std::wstring::npos) return false;
    bool negative = false;
    if (text[i] == L'+' || text[i] == L'-') {
        negative = text[i] == L'-';
        // Even "-0" is refused for an unsigned type.
        if (negative && std::is_unsigned_v<T>) return false;
        ++i;
    }
    // A sign with nothing after it is not a number.
    if (i == text.size()) return false;
    // The magnitude's limit: the largest value, or one past it for a negative one.
    const std::uint64_t limit = negative
                                    ? std::uint64_t{1} << 63
                                    : static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c < L'0' || c > L'9') return false;
        const auto digit = static_cast<std::uint64_t>(c - L'0');
        // Tested before multiplying, so magnitude never wraps. For ULONGLONG with
        // 1844674407370955161 read so far, a next digit 5 gives (limit - 5) / 10 =
        // 1844674407370955161 and passes, reaching the maximum; a digit 6 gives one less and is
        // refused.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    if constexpr (std::is_unsigned_v<T>) {
        value = static_cast<T>(magnitude);
    } else {
        // The negation is done in unsigned arithmetic because the lowest value has no positive
        // counterpart: for -9223372036854775808 the magnitude is 2^63, 0 - 2^63 wraps to 2^63, and
        // the cast yields the minimum.
        value = negative ? static_cast<T>(0 - magnitude) : static_cast<T>(magnitude);
    }
    return true;
}

// Every source type goes through text, matching how MakeVariant stores 64-bit values. A VT_R8 of
// 2.5 is therefore refused at its decimal separator, where the 32-bit readers would round it.
bool ReadVariant(const VARIANT& variant, LONGLONG& value) {
    std::wstring text;
    return ReadVariant(variant, text) && ParseDecimal(text, value);
}

// A negative number, such as a VT_I4 of -1, becomes "-1" and is refused instead of wrapping to a
// huge value.
bool ReadVariant(const VARIANT& variant, ULONGLONG& value) {
    std::wstring text;
    return ReadVariant(variant, text) && ParseDecimal(text, value);
}

bool ReadVariant(const VARIANT& variant, std::vector<unsigned char>& value) {
    std::string text;
    if (variant.vt == VT_BSTR) {
        // ASCII text is the same in every code page, so it skips the conversion.
        const std::wstring_view wide = UpToNul(platform::BstrView(variant.bstrVal));
        if (std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return c >= 0 && c < 0x80; })) {
            text.assign(wide.begin(), wide.end());
            return Base64Decode(text, value);
        }
    }
    // Reached for a BSTR with non-ASCII characters and for any other type, whose text form is then
    // taken as base64.
    if (!ReadVariant(variant, text)) return false;
    return Base64Decode(text, value);
}

}  // namespace

// Text is passed on whole; cutting at the first NUL is the job of the MakeVariant overloads that
// call this.
platform::unique_variant MakeText(std::wstring_view text) {
    const BSTR copy = platform::CopyToBstr(text);
    if (copy == nullptr) _com_issue_error(E_OUTOFMEMORY);
    platform::unique_variant variant;
    variant->vt = VT_BSTR;
    variant->bstrVal = copy;
    return variant;
}

template <class T>
ValuePtr MakeOrdinal(const T& value) {
    return boost::make_shared<OrdinalValue>(MakeVariant(value));
}

// The template's body is visible only here, so callers elsewhere can link only against the types
// listed. A new type needs a line here, one in the ReadValue list below, and MakeVariant and
// ReadVariant support.
template ValuePtr MakeOrdinal<std::vector<unsigned char>>(const std::vector<unsigned char>&);
template ValuePtr MakeOrdinal<bool>(const bool&);
template ValuePtr MakeOrdinal<std::wstring>(const std::wstring&);
template ValuePtr MakeOrdinal<std::string>(const std::string&);
template ValuePtr MakeOrdinal<ULONGLONG>(const ULONGLONG&);
template ValuePtr MakeOrdinal<LONGLONG>(const LONGLONG&);
template ValuePtr MakeOrdinal<ULONG>(const ULONG&);
template ValuePtr MakeOrdinal<LONG>(const LONG&);
template ValuePtr MakeOrdinal<unsigned short>(const unsigned short&);
template ValuePtr MakeOrdinal<short>(const short&);
template ValuePtr MakeOrdinal<char>(const char&);
template ValuePtr MakeOrdinal<unsigned char>(const unsigned char&);

// The ordinal value's content as T; false for an array, a container or a failed conversion.
template <class T>
bool ReadValue(const Value& node, T& value) {
    // The static_cast below is unchecked and valid only for an ordinal node, so the kind is tested
    // first.
    if (node.GetKind() != Value::kOrdinal) return false;
    // Reading into a local keeps the caller's value intact even when a reader fails or raises
    // halfway.
    T read{};
    if (!ReadVariant(static_cast<const OrdinalValue&>(node).variant(), read)) return false;
    value = std::move(read);
    return true;
}

template bool ReadValue<std::vector<unsigned char>>(const Value&, std::vector<unsigned char>&);
template bool ReadValue<bool>(const Value&, bool&);
template bool ReadValue<std::wstring>(const Value&, std::wstring&);
template bool ReadValue<std::string>(const Value&, std::string&);
template bool ReadValue<ULONGLONG>(const Value&, ULONGLONG&);
template bool ReadValue<LONGLONG>(const Value&, LONGLONG&);
template bool ReadValue<ULONG>(const Value&, ULONG&);
template bool ReadValue<LONG>(const Value&, LONG&);
template bool ReadValue<unsigned short>(const Value&, unsigned short&);
template bool ReadValue<short>(const Value&, short&);
template bool ReadValue<char>(const Value&, char&);
template bool ReadValue<unsigned char>(const Value&, unsigned char&);

// One version number: digits only, above 4294967295 counted as that.
bool ParseVersionPart(std::wstring_view text, std::uint32_t& number) {
    // Refuses a version with a side missing, such as "1." or ".5".
    if (text.empty()) return false;
    std::uint64_t value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        // Capping at every step means value * 10 + 9 never exceeds 42949672959, so a digit string
        // of any length stays within 64 bits. Once at the cap, further digits keep it there.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - L'0'),
                                        std::numeric_limits<std::uint32_t>::max());
    }
    number = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace basalt::Serialization::ComVariant
