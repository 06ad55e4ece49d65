#include "com/variant.h"

#include "com/safearray.h"
#include "com/variant_types.h"

#include <cstring>

namespace {

using platform::detail::AsUnknown;

bool HoldsInterface(VARTYPE vt) { return vt == VT_UNKNOWN || vt == VT_DISPATCH; }

BSTR CopyText(BSTR text) {
    return SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
}

// Copies what a non-reference variant owns into *copy (already a bitwise copy of source),
// without taking interface references yet. A null BSTR becomes an empty one, as on Windows:
// callers of a copy rely on its text being there.
HRESULT CopyOwned(const VARIANT& source, VARIANT* copy) {
    if ((source.vt & VT_ARRAY) != 0) return SafeArrayCopy(source.parray, &copy->parray);
    if (source.vt == VT_BSTR) {
        copy->bstrVal = CopyText(source.bstrVal);
        if (copy->bstrVal == nullptr) return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Clears dest, then moves the finished copy in and takes its interface reference. When dest
// cannot be cleared the copy is discarded and dest stays as it was.
HRESULT Store(VARIANT* dest, VARIANT* copy) {
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        if (!HoldsInterface(copy->vt)) static_cast<void>(VariantClear(copy));
        return hr;
    }
    if (HoldsInterface(copy->vt) && copy->punkVal != nullptr) AsUnknown(copy->punkVal)->AddRef();
    std::memcpy(dest, copy, sizeof *copy);
    return S_OK;
}

// The value a VT_BYREF variant refers to, as a variant of its own (owning copies).
HRESULT Dereference(const VARIANT& source, VARIANT* value) {
    const VARTYPE base = source.vt & ~VT_BYREF;
    if (source.byref == nullptr) return E_INVALIDARG;
    if (base == VT_VARIANT) {
        const VARIANT& inner = *source.pvarVal;
        if (!platform::detail::IsValidVariantType(inner.vt)) return DISP_E_BADVARTYPE;
        if (inner.vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
        if ((inner.vt & VT_BYREF) != 0) return Dereference(inner, value);
        std::memcpy(value, &inner, sizeof inner);
        return CopyOwned(inner, value);
    }
    VariantInit(value);
    if ((base & VT_ARRAY) != 0) {
        value->vt = base;
        return SafeArrayCopy(*source.pparray, &value->parray);
    }
    if (base == VT_BSTR) {
        value->vt = VT_BSTR;
        value->bstrVal = CopyText(*source.pbstrVal);
        return value->bstrVal != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    if (base == VT_DECIMAL) {
        // A decimal fills the variant; its first word is where the type goes.
        std::memcpy(value, source.byref, 16);
        value->vt = VT_DECIMAL;
        return S_OK;
    }
    std::memcpy(&value->llVal, source.byref, platform::detail::ElementSize(base));
    value->vt = base;
    return S_OK;
}

}  // namespace

void VariantInit(VARIANTARG* variant) noexcept { std::memset(variant, 0, sizeof *variant); }

HRESULT VariantClear(VARIANTARG* variant) noexcept {
    if (variant == nullptr) return E_INVALIDARG;
    const VARTYPE vt = variant->vt;
    if (!platform::detail::IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
    if ((vt & VT_BYREF) == 0) {
        if ((vt & VT_ARRAY) != 0) {
            const HRESULT hr = SafeArrayDestroy(variant->parray);
            if (FAILED(hr)) return hr;
        } else if (vt == VT_BSTR) {
            SysFreeString(variant->bstrVal);
        } else if (HoldsInterface(vt) && variant->punkVal != nullptr) {
            AsUnknown(variant->punkVal)->Release();
        }
    }
    VariantInit(variant);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* source) noexcept {
    if (dest == nullptr || source == nullptr) return E_INVALIDARG;
    if (dest == source) return S_OK;
    if (!platform::detail::IsValidVariantType(source->vt)) return DISP_E_BADVARTYPE;
    VARIANT copy;
    std::memcpy(&copy, source, sizeof copy);
    if ((source->vt & VT_BYREF) == 0) {
        const HRESULT hr = CopyOwned(*source, &copy);
        if (FAILED(hr)) return hr;
    }
    return Store(dest, &copy);
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* source) noexcept {
    if (dest == nullptr || source == nullptr) return E_INVALIDARG;
    if ((source->vt & VT_BYREF) == 0) return VariantCopy(dest, source);
    if (!platform::detail::IsValidVariantType(source->vt)) return DISP_E_BADVARTYPE;
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = Dereference(*source, &value);
    if (FAILED(hr)) {
        if (!HoldsInterface(value.vt)) static_cast<void>(VariantClear(&value));
        return hr;
    }
    return Store(dest, &value);
}
