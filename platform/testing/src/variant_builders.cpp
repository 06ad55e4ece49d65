// The VARIANT builders of the tests and the compact text of a VARIANT tree.
#include "testing/variant_builders.h"

#include "com/bstr_text.h"
#include "com/safearray_view.h"

#include <cstdio>

namespace platform::testing {
namespace {

// Writes bytes as UI1[01 FF], a list as (I4 1, I4 2) and a two-column table as {'a'=I4 1}.
// Elements go back through Describe, so nested arrays are written out too.
std::wstring DescribeArray(VARTYPE vt, SAFEARRAY* array) {
    if (array == nullptr) return L"null array";
    const UINT dims = SafeArrayGetDim(array);
    std::vector<ULONG> counts;
    std::wstring bounds;
    // SafeArray dimensions count from 1, so counts[0] belongs to dimension 1.
    for (UINT d = 1; d <= dims; ++d) {
        LONG lower = 0;
        ULONG count = 0;
        static_cast<void>(SafeArrayGetLBound(array, d, &lower));
        static_cast<void>(SafeArrayElementCount(array, d, &count));
        counts.push_back(count);
        // Only bounds other than 0 show: a table based at 1 in both dimensions ends in "@1@1".
        if (lower != 0) bounds += L"@" + std::to_wstring(lower);
    }
    unique_safearray_access access;
    if (FAILED(access.access(array))) return L"unlockable array";
    std::wstring text;
    if (vt == (VT_ARRAY | VT_UI1) && dims == 1) {
        text = L"UI1[";
        for (ULONG i = 0; i < counts[0]; ++i) {
            wchar_t hex[4];
            std::swprintf(hex, 4, L"%02X", access.data<const BYTE>()[i]);
            text += (i ? L" " : L"") + std::wstring(hex);
        }
        text += L"]";
    } else if (vt == (VT_ARRAY | VT_VARIANT) && dims == 1) {
        const auto* items = access.data<const VARIANT>();
        text = L"(";
        for (ULONG i = 0; i < counts[0]; ++i) text += (i ? L", " : L"") + Describe(items[i]);
        text += L")";
    } else if (vt == (VT_ARRAY | VT_VARIANT) && dims == 2 && counts[1] == 2) {
        const auto* slots = access.data<const VARIANT>();
        text = L"{";
        for (ULONG i = 0; i < counts[0]; ++i) {
            const VARIANT& name = slots[i];
            text += i ? L", " : L"";
            // A name with text is quoted without the BSTR prefix that Describe would add; a null
            // one reads "BSTR null".
            text += name.vt == VT_BSTR && name.bstrVal != nullptr
                        ? L"'" + BstrToWString(name.bstrVal) + L"'"
                        : Describe(name);
            // The first dimension varies fastest in memory, so the names come first and then the
            // values: with 3 fields, name 1 is slot 1 and its value slot 4.
            text += L"=" + Describe(slots[counts[0] + i]);
        }
        text += L"}";
    } else {
        text = L"array of vt " + std::to_wstring(vt) + L" in " + std::to_wstring(dims) + L"D";
    }
    return text + bounds;
}

}  // namespace

// Sets the type only; the caller fills in the value that belongs to it.
unique_variant Make(VARTYPE vt) {
    unique_variant v;
    v->vt = vt;
    return v;
}

// VARIANT_TRUE is -1, so Describe writes a true value as "BOOL -1".
unique_variant Bool(bool value) { return Make(VT_BOOL, value ? VARIANT_TRUE : VARIANT_FALSE); }

unique_variant Text(std::wstring_view text) {
    unique_variant v = Make(VT_BSTR);
    v->bstrVal = CopyToBstr(text);
    return v;
}

unique_variant NullText() { return Make(VT_BSTR); }

// The variant only points to target, which stays the caller's and has to outlive it. The type is
// stored as given, so VT_BYREF has to be part of vt.
VARIANT Ref(VARTYPE vt, void* target) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.byref = target;
    return v;
}

// Takes the slots in memory order, first dimension fastest, and they must not outnumber the
// elements that bounds describe. The elements are VARIANTs whatever vt says; vt only labels the
// result. If the array cannot be created, parray is null.
unique_variant VariantArray(std::vector<SAFEARRAYBOUND> bounds, std::vector<unique_variant> slots,
                            VARTYPE vt) {
    unique_safearray array(
        SafeArrayCreate(VT_VARIANT, static_cast<UINT>(bounds.size()), bounds.data()));
    unique_safearray_access access;
    if (array && SUCCEEDED(access.access(array.get()))) {
        auto* elements = access.data<VARIANT>();
        // release hands the content to the array, which clears its elements when it is destroyed.
        for (std::size_t i = 0; i < slots.size(); ++i) elements[i] = slots[i].release();
    }
    // The access ends before ownership moves on, because a locked array cannot be destroyed.
    access.reset();
    unique_variant v = Make(vt);
    v->parray = array.release();
    return v;
}

unique_variant Items(std::vector<unique_variant> items) {
    const auto count = static_cast<ULONG>(items.size());
    return VariantArray({{count, 0}}, std::move(items));
}

// Builds the table that Describe writes in braces: names a, b with values 1, 2 become the slots a,
// b, 1, 2. The array is sized from names alone, so values has to have the same length.
unique_variant Record(const std::vector<std::wstring>& names, std::vector<unique_variant> values,
                      LONG lower) {
    std::vector<unique_variant> slots;
    for (const std::wstring& name : names) slots.push_back(Text(name));
    for (unique_variant& value : values) slots.push_back(std::move(value));
    const auto count = static_cast<ULONG>(names.size());
    return VariantArray({{count, lower}, {2, lower}}, std::move(slots));
}

unique_variant Bytes(const std::vector<unsigned char>& bytes, LONG lower) {
    SAFEARRAYBOUND bound = {static_cast<ULONG>(bytes.size()), lower};
    safearray_builder array;
    unique_variant v;
    if (SUCCEEDED(array.create(VT_UI1, 1, &bound))) {
        // The data pointer of an empty vector may be null, which memcpy must not get even for 0
        // bytes.
        if (!bytes.empty()) std::memcpy(array.data(), bytes.data(), bytes.size());
        static_cast<void>(array.move_into(v.get()));
    }
    // If the array could not be created, this is still the variant as it was constructed.
    return v;
}

std::wstring TypeName(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
            return L"EMPTY";
        case VT_NULL:
            return L"NULL";
        case VT_I1:
            return L"I1";
        case VT_UI1:
            return L"UI1";
        case VT_I2:
            return L"I2";
        case VT_UI2:
            return L"UI2";
        case VT_I4:
            return L"I4";
        case VT_UI4:
            return L"UI4";
        case VT_I8:
            return L"I8";
        case VT_UI8:
            return L"UI8";
        case VT_INT:
            return L"INT";
        case VT_UINT:
            return L"UINT";
        case VT_R4:
            return L"R4";
        case VT_R8:
            return L"R8";
        case VT_BOOL:
            return L"BOOL";
        case VT_BSTR:
            return L"BSTR";
        case VT_UNKNOWN:
            return L"UNKNOWN";
        case VT_DISPATCH:
            return L"DISPATCH";
        default:
            // Also reached for types with flag bits: VT_BYREF | VT_I4 gives "vt 16387".
            return L"vt " + std::to_wstring(vt);
    }
}

std::wstring Describe(const VARIANT& v) {
    // Arrays go first because their flag bit matches no case below. An array by reference is not
    // followed and ends as its type number.
    if ((v.vt & VT_ARRAY) != 0 && (v.vt & VT_BYREF) == 0) return DescribeArray(v.vt, v.parray);
    std::wstring name = TypeName(v.vt);
    wchar_t real[64];
    switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return name;
        case VT_I1:
            return name + L" " + std::to_wstring(v.cVal);
        case VT_UI1:
            return name + L" " + std::to_wstring(v.bVal);
        case VT_I2:
            return name + L" " + std::to_wstring(v.iVal);
        case VT_UI2:
            return name + L" " + std::to_wstring(v.uiVal);
        case VT_I4:
            return name + L" " + std::to_wstring(v.lVal);
        case VT_UI4:
            return name + L" " + std::to_wstring(v.ulVal);
        case VT_I8:
            return name + L" " + std::to_wstring(v.llVal);
        case VT_UI8:
            return name + L" " + std::to_wstring(v.ullVal);
        case VT_INT:
            return name + L" " + std::to_wstring(v.intVal);
        case VT_UINT:
            return name + L" " + std::to_wstring(v.uintVal);
        case VT_BOOL:
            return name + L" " + std::to_wstring(v.boolVal);
        case VT_R4:
            // Nine digits for a float and seventeen for a double tell neighbouring values apart,
            // so a double 0.1 reads 0.10000000000000001.
            std::swprintf(real, 64, L"%.9g", static_cast<double>(v.fltVal));
            return name + L" " + real;
        case VT_R8:
            std::swprintf(real, 64, L"%.17g", v.dblVal);
            return name + L" " + real;
        case VT_BSTR:
            if (v.bstrVal == nullptr) return name + L" null";
            return name + L" '" + BstrToWString(v.bstrVal) + L"'";
        default:
            // Object pointers are left out, since their values would differ from run to run.
            return name;
    }
}

}  // namespace platform::testing
