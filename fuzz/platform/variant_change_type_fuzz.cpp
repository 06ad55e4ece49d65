// VariantChangeType on arbitrary text and scalar values, to any type code. Input: a mode byte,
// the target type (2 bytes), the flags byte, then UTF-16 text (mode even) or a source type index
// and 8 data bytes (mode odd).
#include "com/owners.h"
#include "com/variant.h"
#include "kernel/utf16.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// Scalar types whose data bytes hold no pointer, so any bytes make a well-formed value.
constexpr VARTYPE kScalars[] = {VT_EMPTY, VT_NULL, VT_I1,   VT_UI1,   VT_I2,  VT_UI2,
                                VT_I4,    VT_UI4,  VT_I8,   VT_UI8,   VT_INT, VT_UINT,
                                VT_R4,    VT_R8,   VT_BOOL, VT_ERROR, VT_CY,  VT_DATE};

// Equal values: texts by their characters, everything else by the bytes its type uses (the
// element size of an array of that type; none for VT_EMPTY and VT_NULL).
bool Same(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) return false;
    if (a.vt == VT_BSTR) {
        const UINT length = SysStringLen(a.bstrVal);
        return length == SysStringLen(b.bstrVal) && std::wmemcmp(a.bstrVal, b.bstrVal, length) == 0;
    }
    const platform::unique_safearray shape(SafeArrayCreateVector(a.vt, 0, 0));
    return std::memcmp(&a.llVal, &b.llVal, SafeArrayGetElemsize(shape.get())) == 0;
}

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

void Check(const VARIANT& source, USHORT flags, VARTYPE vt) {
    platform::unique_variant dest;
    dest->vt = VT_BSTR;
    dest->bstrVal = SysAllocString(L"sentinel");
    BSTR const sentinel = dest->bstrVal;
    const HRESULT hr = VariantChangeType(dest.get(), &source, flags, vt);
    if (FAILED(hr)) {
        Require(dest->vt == VT_BSTR && dest->bstrVal == sentinel);
        Require(std::wcscmp(dest->bstrVal, L"sentinel") == 0);
        return;
    }
    Require(hr == S_OK && dest->vt == vt);

    // A result that has a text survives the trip through it and back, except a real (its text
    // keeps 15 digits) and a VT_BOOL other than VARIANT_TRUE or VARIANT_FALSE.
    const bool exact = vt != VT_R4 && vt != VT_R8 &&
                       (vt != VT_BOOL || dest->boolVal == VARIANT_TRUE || dest->boolVal == 0);
    platform::unique_variant text;
    if (exact && SUCCEEDED(VariantChangeType(text.get(), dest.get(), 0, VT_BSTR))) {
        platform::unique_variant back;
        Require(VariantChangeType(back.get(), text.get(), 0, vt) == S_OK);
        Require(Same(*back.get(), *dest.get()));
    }
    // Converting in place gives the same as converting into another variant.
    platform::unique_variant in_place;
    Require(VariantCopy(in_place.get(), &source) == S_OK);
    Require(VariantChangeType(in_place.get(), in_place.get(), flags, vt) == S_OK);
    Require(Same(*in_place.get(), *dest.get()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint8_t mode = data[0];
    const auto vt = static_cast<VARTYPE>(data[1] | (data[2] << 8));
    const USHORT flags = data[3];
    data += 4;
    size -= 4;

    platform::unique_variant source;
    if (mode % 2 == 0) {
        std::u16string units(size / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i) {
            units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        }
        const std::wstring text = platform::Utf16ToWide(units);
        source->vt = VT_BSTR;
        source->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (source->bstrVal == nullptr) return 0;
    } else {
        if (size < 9) return 0;
        source->vt = kScalars[data[0] % std::size(kScalars)];
        std::memcpy(&source->llVal, data + 1, 8);
    }
    Check(*source.get(), flags, vt);
    return 0;
}
