#include "com/bstr_text.h"
#include "com/number_text.h"
#include "com/owners.h"
#include "com/variant.h"
#include "com/variant_types.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

using platform::detail::Int128;

// The integer types: their width in bytes (kept at the start of the data, little-endian) and
// whether they are signed.
struct IntegerType {
    VARTYPE vt;
    std::size_t size;
    bool is_signed;
};
constexpr IntegerType kIntegerTypes[] = {
    {VT_I1, 1, true}, {VT_UI1, 1, false}, {VT_I2, 2, true},  {VT_UI2, 2, false},
    {VT_I4, 4, true}, {VT_UI4, 4, false}, {VT_INT, 4, true}, {VT_UINT, 4, false},
    {VT_I8, 8, true}, {VT_UI8, 8, false},
};

const IntegerType* FindInteger(VARTYPE vt) {
    for (const IntegerType& type : kIntegerTypes) {
        if (type.vt == vt) return &type;
    }
    return nullptr;
}

bool IsInteger(VARTYPE vt) { return FindInteger(vt) != nullptr; }
bool IsReal(VARTYPE vt) { return vt == VT_R4 || vt == VT_R8; }

// The low `size` bytes of bits as a value of the type, as a cast to it would give.
Int128 Truncate(ULONGLONG bits, const IntegerType& type) {
    const unsigned shift = 64 - 8 * static_cast<unsigned>(type.size);
    bits = (bits << shift) >> shift;
    if (!type.is_signed) return bits;
    return static_cast<LONGLONG>(bits << shift) >> shift;
}

Int128 IntegerOf(const VARIANT& v) { return Truncate(v.ullVal, *FindInteger(v.vt)); }

// Stores an integer in an integer type, DISP_E_OVERFLOW when it does not fit.
HRESULT StoreInteger(Int128 value, VARTYPE vt, VARIANT* out) {
    const IntegerType* type = FindInteger(vt);
    if (type == nullptr) return DISP_E_TYPEMISMATCH;
    const auto bits = static_cast<ULONGLONG>(value);
    if (Truncate(bits, *type) != value) return DISP_E_OVERFLOW;
    std::memcpy(&out->llVal, &bits, type->size);
    out->vt = vt;
    return S_OK;
}

HRESULT StoreReal(double value, VARTYPE vt, VARIANT* out) {
    if (vt == VT_R8) {
        out->dblVal = value;
    } else {
        // Infinities included; NaN passes as NaN.
        if (std::fabs(value) > FLT_MAX) return DISP_E_OVERFLOW;
        out->fltVal = static_cast<float>(value);
    }
    out->vt = vt;
    return S_OK;
}

HRESULT StoreText(const std::wstring& text, VARIANT* out) {
    const BSTR copy = platform::CopyToBstr(text);
    if (copy == nullptr) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = copy;
    return S_OK;
}

HRESULT StoreBool(bool value, VARIANT* out) {
    out->vt = VT_BOOL;
    out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// An integer value (from an integer type, VT_EMPTY, or VT_BOOL by wrapping) to any scalar type.
HRESULT FromInteger(Int128 value, VARTYPE vt, VARIANT* out) {
    if (IsInteger(vt)) return StoreInteger(value, vt, out);
    if (IsReal(vt)) return StoreReal(static_cast<double>(value), vt, out);
    if (vt == VT_BOOL) return StoreBool(value != 0, out);
    if (vt == VT_BSTR) return StoreText(platform::detail::FormatInteger(value), out);
    return DISP_E_TYPEMISMATCH;
}

HRESULT FromReal(double value, int digits, VARTYPE vt, VARIANT* out) {
    if (IsInteger(vt)) {
        Int128 rounded = 0;
        const HRESULT hr = platform::detail::RoundToInteger(value, &rounded);
        if (FAILED(hr)) return hr;
        return StoreInteger(rounded, vt, out);
    }
    if (IsReal(vt)) return StoreReal(value, vt, out);
    if (vt == VT_BOOL) return StoreBool(value != 0, out);
    if (vt == VT_BSTR) return StoreText(platform::detail::FormatReal(value, digits), out);
    return DISP_E_TYPEMISMATCH;
}

// A VARIANT_BOOL keeps its 16 bits when it becomes an integer (VARIANT_TRUE is 255 as VT_UI1).
HRESULT FromBool(VARIANT_BOOL value, USHORT flags, VARTYPE vt, VARIANT* out) {
    if (vt == VT_BSTR && (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) != 0) {
        return StoreText(value != VARIANT_FALSE ? L"True" : L"False", out);
    }
    const IntegerType* type = FindInteger(vt);
    if (type == nullptr) return FromInteger(value, vt, out);
    return StoreInteger(Truncate(static_cast<ULONGLONG>(LONGLONG{value}), *type), vt, out);
}

bool EqualsIgnoringCase(std::wstring_view text, std::wstring_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i] >= L'A' && text[i] <= L'Z' ? text[i] - L'A' + L'a' : text[i];
        if (c != word[i]) return false;
    }
    return true;
}

std::wstring_view Trim(std::wstring_view text) {
    const auto blank = [](wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Text ends at its first NUL, as a C string does. Booleans are also read from the words
// "True" / "False" and "#TRUE#" / "#FALSE#" (either case); "&H" / "&O" integers are numbers too.
HRESULT FromText(BSTR source, VARTYPE vt, VARIANT* out) {
    std::wstring_view text = platform::BstrView(source);
    text = text.substr(0, text.find(L'\0'));
    if (vt == VT_BOOL) {
        const std::wstring_view word = Trim(text);
        if (EqualsIgnoringCase(word, L"true") || EqualsIgnoringCase(word, L"#true#")) {
            return StoreBool(true, out);
        }
        if (EqualsIgnoringCase(word, L"false") || EqualsIgnoringCase(word, L"#false#")) {
            return StoreBool(false, out);
        }
    }
    if (!IsInteger(vt) && !IsReal(vt) && vt != VT_BOOL) return DISP_E_TYPEMISMATCH;
    if (const auto prefixed = platform::detail::ParsePrefixedInteger(text)) {
        if (FAILED(prefixed->hr)) return prefixed->hr;
        return FromInteger(prefixed->value, vt, out);
    }
    if (long long plain = 0; IsInteger(vt) && platform::detail::ParsePlainInteger(text, &plain)) {
        return StoreInteger(plain, vt, out);
    }
    const std::optional<platform::detail::NumberText> number = platform::detail::ParseNumber(text);
    if (!number) return DISP_E_TYPEMISMATCH;
    if (vt == VT_BOOL) return StoreBool(!platform::detail::IsZero(*number), out);
    if (IsInteger(vt)) {
        Int128 value = 0;
        const HRESULT hr = platform::detail::RoundToInteger(*number, &value);
        if (FAILED(hr)) return hr;
        return StoreInteger(value, vt, out);
    }
    double value = 0;
    const HRESULT hr = platform::detail::ToReal(*number, &value);
    if (FAILED(hr)) return hr;
    return StoreReal(value, vt, out);
}

HRESULT FromInterface(const VARIANT& source, VARTYPE vt, VARIANT* out) {
    if (vt != VT_UNKNOWN && vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    void* object = nullptr;
    if (source.punkVal != nullptr) {
        const HRESULT hr =
            platform::detail::AsUnknown(source.punkVal)
                ->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &object);
        if (FAILED(hr)) return hr;
    }
    out->vt = vt;
    out->byref = object;
    return S_OK;
}

// Converts a scalar (not VT_BYREF, not an array) of another type than vt into *out, which is
// empty; *out owns the result on success and is still empty on failure.
HRESULT Convert(const VARIANT& source, USHORT flags, VARTYPE vt, VARIANT* out) {
    if (vt == VT_EMPTY) return S_OK;
    switch (source.vt) {
        case VT_EMPTY:
            if (vt == VT_BSTR) return StoreText(std::wstring(), out);
            if (vt == VT_NULL) {
                out->vt = VT_NULL;
                return S_OK;
            }
            return FromInteger(0, vt, out);
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return FromInteger(IntegerOf(source), vt, out);
        case VT_R4:
            return FromReal(source.fltVal, 7, vt, out);
        case VT_R8:
            return FromReal(source.dblVal, 15, vt, out);
        case VT_BOOL:
            return FromBool(source.boolVal, flags, vt, out);
        case VT_BSTR:
            return FromText(source.bstrVal, vt, out);
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return FromInterface(source, vt, out);
        default:
            // VT_NULL, VT_ERROR, and currency, dates and decimals, which do not convert here.
            return DISP_E_TYPEMISMATCH;
    }
}

}  // namespace

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* source, USHORT flags,
                          VARTYPE vt) noexcept {
    return VariantChangeTypeEx(dest, source, LOCALE_USER_DEFAULT, flags, vt);
}

HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* source, LCID, USHORT flags,
                            VARTYPE vt) noexcept {
    if (dest == nullptr || source == nullptr) return E_INVALIDARG;
    if (!platform::detail::IsValidVariantType(source->vt) ||
        !platform::detail::IsValidVariantType(vt)) {
        return DISP_E_BADVARTYPE;
    }
    // A reference is converted as the value it refers to.
    platform::unique_variant referred;
    const VARIANT* value = source;
    if ((source->vt & VT_BYREF) != 0) {
        const HRESULT hr = VariantCopyInd(referred.get(), source);
        if (FAILED(hr)) return hr;
        value = referred.get();
    }
    platform::unique_variant result;
    HRESULT hr = S_OK;
    if (value->vt == vt) {
        hr = VariantCopy(result.get(), value);
    } else if ((value->vt & VT_ARRAY) != 0 || (vt & (VT_ARRAY | VT_BYREF)) != 0) {
        hr = DISP_E_TYPEMISMATCH;
    } else {
        hr = Convert(*value, flags, vt, result.get());
    }
    // The copy of a referred value goes before dest is cleared, which may be the source.
    referred.reset();
    if (SUCCEEDED(hr)) hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    const VARIANT converted = result.release();
    std::memcpy(dest, &converted, sizeof converted);
    return S_OK;
}
