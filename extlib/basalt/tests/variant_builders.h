// VARIANTs as a COM peer would send them, built in tests, and a compact text of a VARIANT tree
// ("{'A'=I4 1, 'B'=(UI2 1, UI2 0)}") for comparisons with readable failure messages.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "com/resource.h"
#include "com/safearray.h"
#include "com/variant.h"

namespace basalt::testing {

// The object bytes of value are copied to the start of the VARIANT's value union, where the member
// that vt selects reads them back. Nothing checks that vt fits T, so the caller must pair them, as
// I4 pairs VT_I4 with LONG.
template <class T>
platform::unique_variant Scalar(VARTYPE vt, T value) {
    // llVal is eight bytes wide; a larger T would make the memcpy write past it.
    static_assert(sizeof(T) <= 8);
    platform::unique_variant v;
    v->vt = vt;
    std::memcpy(&v->llVal, &value, sizeof value);
    return v;
}

inline platform::unique_variant Empty() { return platform::unique_variant(); }
inline platform::unique_variant I4(LONG value) { return Scalar(VT_I4, value); }

inline platform::unique_variant Text(std::wstring_view text) {
    platform::unique_variant v;
    v->vt = VT_BSTR;
    // The explicit length keeps embedded NULs and needs no terminator in text. An empty text gives
    // a zero-length BSTR, not the null pointer of NullText.
    v->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return v;
}

// A VT_BSTR whose string pointer is null.
inline platform::unique_variant NullText() {
    platform::unique_variant v;
    v->vt = VT_BSTR;
    return v;
}

// Move-only values as one vector.
template <class... Values>
std::vector<platform::unique_variant> List(Values&&... values) {
    // A braced initializer list would copy its elements, which move-only values forbid, so they
    // are pushed one by one, left to right.
    std::vector<platform::unique_variant> list;
    (list.push_back(std::forward<Values>(values)), ...);
    return list;
}

// A VARIANT of type vt over a new SAFEARRAY of VARIANT with these bounds (leftmost first), its
// elements taken from slots in memory order.
inline platform::unique_variant VariantArray(std::vector<SAFEARRAYBOUND> bounds,
                                             std::vector<platform::unique_variant> slots,
                                             VARTYPE vt = VT_ARRAY | VT_VARIANT) {
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, static_cast<UINT>(bounds.size()), bounds.data());
    void* data = nullptr;
    if (array != nullptr && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        auto* elements = static_cast<VARIANT*>(data);
        // release() hands strings and nested arrays over to the new array; a plain copy would
        // leave two owners. The loop is bounded by slots alone, so slots must not outnumber the
        // cells that bounds describe. Cells without a slot stay VT_EMPTY.
        for (std::size_t i = 0; i < slots.size(); ++i) elements[i] = slots[i].release();
        static_cast<void>(SafeArrayUnaccessData(array));
    }
    platform::unique_variant v;
    // vt is only the label on the result: the array itself holds VARIANTs whatever the caller
    // passes.
    v->vt = vt;
    v->parray = array;
    return v;
}

// A one-dimensional array of the values, lower bound 0.
inline platform::unique_variant Items(std::vector<platform::unique_variant> items) {
    // Counted in its own statement because the arguments below may be evaluated in either order,
    // and items is moved from there.
    const auto count = static_cast<ULONG>(items.size());
    return VariantArray({{count, 0}}, std::move(items));
}

// A container: names in column 0 and values in column 1, lower bounds `lower`.
inline platform::unique_variant Record(const std::vector<std::wstring>& names,
                                       std::vector<platform::unique_variant> values,
                                       LONG lower = 0) {
    std::vector<platform::unique_variant> slots;
    // The leftmost index varies fastest in a SAFEARRAY, so column 0 comes first as a whole: names
    // A, B with values 1, 0 are laid out as A, B, 1, 0. Both lists need the same length.
    for (const std::wstring& name : names) slots.push_back(Text(name));
    for (platform::unique_variant& value : values) slots.push_back(std::move(value));
    const auto count = static_cast<ULONG>(names.size());
    return VariantArray({{count, lower}, {2, lower}}, std::move(slots));
}

// A VT_ARRAY|VT_UI1 of the bytes with the lower bound `lower`.
inline platform::unique_variant Bytes(const std::vector<unsigned char>& bytes, LONG lower = 0) {
    SAFEARRAYBOUND bound = {static_cast<ULONG>(bytes.size()), lower};
    SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
    void* data = nullptr;
    if (array != nullptr && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        // An empty vector may return a null data(), which memcpy must not be given even for zero
        // bytes.
        if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
        static_cast<void>(SafeArrayUnaccessData(array));
    }
    platform::unique_variant v;
    v->vt = VT_ARRAY | VT_UI1;
    v->parray = array;
    return v;
}

// Declared ahead because DescribeArray and Describe call each other for nested values.
std::wstring Describe(const VARIANT& v);

inline std::wstring DescribeArray(VARTYPE vt, SAFEARRAY* array) {
    if (array == nullptr) return L"null array";
    const UINT dims = SafeArrayGetDim(array);
    std::vector<ULONG> counts;
    std::wstring bounds;
    for (UINT d = 1; d <= dims; ++d) {
        LONG lower = 0;
        LONG upper = 0;
        static_cast<void>(SafeArrayGetLBound(array, d, &lower));
        static_cast<void>(SafeArrayGetUBound(array, d, &upper));
        // Unsigned arithmetic lets an empty dimension wrap to zero: bounds 0 and -1 give
        // 0xFFFFFFFF - 0 + 1 = 0. Bounds 5 and 7 give 3.
        counts.push_back(static_cast<ULONG>(upper) - static_cast<ULONG>(lower) + 1u);
        // Marks follow dimension order without naming the dimension: 5 in both gives "@5@5", 5 in
        // just one gives "@5".
        if (lower != 0) bounds += L"@" + std::to_wstring(lower);
    }
    void* data = nullptr;
    // A failed access holds no lock, so returning here is balanced. The branches below do not
    // return, so that they reach the unaccess call.
    if (FAILED(SafeArrayAccessData(array, &data))) return L"unlockable array";
    std::wstring text;
    if (vt == (VT_ARRAY | VT_UI1) && dims == 1) {
        text = L"UI1[";
        for (ULONG i = 0; i < counts[0]; ++i) {
            wchar_t hex[4];
            std::swprintf(hex, 4, L"%02X", static_cast<const BYTE*>(data)[i]);
            text += (i ? L" " : L"") + std::wstring(hex);
        }
        text += L"]";
    } else if (vt == (VT_ARRAY | VT_VARIANT) && dims == 1) {
        const auto* items = static_cast<const VARIANT*>(data);
        text = L"(";
        for (ULONG i = 0; i < counts[0]; ++i) text += (i ? L", " : L"") + Describe(items[i]);
        text += L")";
    } else if (vt == (VT_ARRAY | VT_VARIANT) && dims == 2 && counts[1] == 2) {
        const auto* slots = static_cast<const VARIANT*>(data);
        text = L"{";
        for (ULONG i = 0; i < counts[0]; ++i) {
            const VARIANT& name = slots[i];
            text += i ? L", " : L"";
            // A name that is not a string, or is a null one, is described with its type and
            // without quotes, so it cannot pass for a real name.
            text += name.vt == VT_BSTR && name.bstrVal != nullptr
                        ? L"'" + std::wstring(name.bstrVal, SysStringLen(name.bstrVal)) + L"'"
                        : Describe(name);
            // The value of row i lies one whole column after its name: with 3 rows, row 1 has its
            // name in slot 1 and its value in slot 4.
            text += L"=" + Describe(slots[counts[0] + i]);
        }
        text += L"}";
    } else {
        // Other shapes show just the label and dimension count, not their elements: a
        // two-dimensional VT_ARRAY|VT_UI1 reads "array of vt 8209 in 2D".
        text = L"array of vt " + std::to_wstring(vt) + L" in " + std::to_wstring(dims) + L"D";
    }
    static_cast<void>(SafeArrayUnaccessData(array));
    return text + bounds;
}

// "I4 -5", "BSTR 'text'", "BSTR null", "BOOL -1", "EMPTY", "(...)" for an array,
// "{'name'=value, ...}" for a container; a lower bound other than 0 follows as "@5".
inline std::wstring Describe(const VARIANT& v) {
    // With VT_BYREF the union holds a pointer to the array pointer, so parray would be misread;
    // such a VARIANT falls to the default case and shows its number.
    if ((v.vt & VT_ARRAY) != 0 && (v.vt & VT_BYREF) == 0) return DescribeArray(v.vt, v.parray);
    switch (v.vt) {
        case VT_EMPTY:
            return L"EMPTY";
        case VT_I1:
            return L"I1 " + std::to_wstring(v.cVal);
        case VT_UI1:
            return L"UI1 " + std::to_wstring(v.bVal);
        case VT_I2:
            return L"I2 " + std::to_wstring(v.iVal);
        case VT_UI2:
            return L"UI2 " + std::to_wstring(v.uiVal);
        case VT_I4:
            return L"I4 " + std::to_wstring(v.lVal);
        case VT_UI4:
            return L"UI4 " + std::to_wstring(v.ulVal);
        case VT_R8:
            // to_wstring prints six decimals, so 1.5 becomes "R8 1.500000" and smaller differences
            // do not show.
            return L"R8 " + std::to_wstring(v.dblVal);
        case VT_BOOL:
            // The raw number keeps VARIANT_TRUE (-1) distinct from a stored 1.
            return L"BOOL " + std::to_wstring(v.boolVal);
        case VT_BSTR:
            if (v.bstrVal == nullptr) return L"BSTR null";
            return L"BSTR '" + std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) + L"'";
        default:
            return L"vt " + std::to_wstring(v.vt);
    }
}

}  // namespace basalt::testing
