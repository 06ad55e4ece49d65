// Checked views of received SAFEARRAYs and the builder of new ones.
#include "com/safearray_view.h"

#include <limits>

namespace platform {

// Gives checked access to SAFEARRAYs that come from outside and builds new ones to hand out in a
// VARIANT. A view compares shape, element size and, on request, type before it takes access to the
// data. A builder holds access to its array from create until move_into, which gives it up before
// passing the array on. Element counts are derived from the bounds in unsigned arithmetic, so
// bounds 0 and -1 give 0.
HRESULT SafeArrayElementCount(SAFEARRAY* array, UINT dimension, ULONG* count) noexcept {
    if (count == nullptr) return E_INVALIDARG;
    LONG lower = 0;
    LONG upper = 0;
    HRESULT hr = SafeArrayGetLBound(array, dimension, &lower);
    if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, dimension, &upper);
    if (FAILED(hr)) return hr;
    *count = static_cast<ULONG>(upper) - static_cast<ULONG>(lower) + 1u;
    return S_OK;
}

HRESULT safearray_view::open(SAFEARRAY* array, UINT dims, ULONG element_size, VARTYPE vt) noexcept {
    // Cleared first, so a failed open leaves an empty view even if an array was open before.
    access_.reset();
    array_ = nullptr;
    size_ = 0;
    if (array == nullptr || SafeArrayGetDim(array) != dims ||
        SafeArrayGetElemsize(array) != element_size) {
        return E_INVALIDARG;
    }
    // VT_EMPTY asks for no type check; otherwise an array without a recorded type fails too.
    if (vt != VT_EMPTY) {
        VARTYPE recorded = VT_EMPTY;
        if (FAILED(SafeArrayGetVartype(array, &recorded)) || recorded != vt) return E_INVALIDARG;
    }
    std::size_t size = 1;
    for (UINT d = 1; d <= dims; ++d) {
        ULONG count = 0;
        if (FAILED(SafeArrayElementCount(array, d, &count))) return E_INVALIDARG;
        size *= count;
    }
    const HRESULT hr = access_.access(array);
    if (FAILED(hr)) return hr;
    // Missing data is acceptable only when there are no elements to read.
    if (size > 0 && access_.data() == nullptr) {
        access_.reset();
        return E_UNEXPECTED;
    }
    array_ = array;
    size_ = size;
    return S_OK;
}

ULONG safearray_view::count(UINT dimension) const noexcept {
    ULONG count = 0;
    if (array_ == nullptr || FAILED(SafeArrayElementCount(array_, dimension, &count))) return 0;
    return count;
}

HRESULT safearray_builder::create(VARTYPE vt, std::size_t count) noexcept {
    // Refused here because the cast below would silently shorten the count.
    if (count > std::numeric_limits<ULONG>::max()) return E_OUTOFMEMORY;
    SAFEARRAYBOUND bound = {static_cast<ULONG>(count), 0};
    return create(vt, 1, &bound);
}

HRESULT safearray_builder::create(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) noexcept {
    access_.reset();
    array_.reset(SafeArrayCreate(vt, dims, bounds));
    if (!array_) return E_OUTOFMEMORY;
    const HRESULT hr = access_.access(array_.get());
    if (FAILED(hr)) {
        array_.reset();
        return hr;
    }
    vt_ = vt;
    return S_OK;
}

HRESULT safearray_builder::move_into(VARIANT* out) noexcept {
    if (out == nullptr || !array_) return E_INVALIDARG;
    // Access ends before ownership leaves. If clearing out then fails, the builder still owns the
    // array.
    access_.reset();
    const HRESULT hr = VariantClear(out);
    if (FAILED(hr)) return hr;
    out->vt = static_cast<VARTYPE>(VT_ARRAY | vt_);
    out->parray = array_.release();
    return S_OK;
}

}  // namespace platform
