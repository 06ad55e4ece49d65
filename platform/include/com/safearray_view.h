// Our own SAFEARRAY helpers: the element count of a dimension, a view that checks an array's
// shape and locks its data in one call, and a builder of a new array stored into a VARIANT.
#pragma once

#include "com/owners.h"
#include "com/safearray.h"
#include "com/variant.h"

#include <cstddef>

namespace platform {

// The element count of dimension (1 = leftmost) from its bounds. The upper bound wraps around
// the LONG range with the lower one (an empty array at the lowest bound has the highest upper
// bound), so the count is taken modulo 2^32. The errors of SafeArrayGetLBound; *count unchanged.
[[nodiscard]] HRESULT SafeArrayElementCount(SAFEARRAY* array, UINT dimension,
                                            ULONG* count) noexcept;

// A SAFEARRAY whose shape was checked and whose data stays locked while the view lives.
class safearray_view {
public:
    // Checks that array has dims dimensions of elements of element_size bytes, and unless vt is
    // VT_EMPTY that it records the element type vt; then locks its data. E_INVALIDARG for a null
    // array or another shape, the errors of SafeArrayAccessData, E_UNEXPECTED for elements
    // without data; nothing is held on failure.
    [[nodiscard]] HRESULT open(SAFEARRAY* array, UINT dims, ULONG element_size,
                               VARTYPE vt = VT_EMPTY) noexcept;

    // Element count of dimension (1 = leftmost); 0 when nothing is open.
    ULONG count(UINT dimension = 1) const noexcept;
    // Number of elements of all dimensions.
    std::size_t size() const noexcept { return size_; }
    template <class T>
    const T* data() const noexcept {
        return access_.data<const T>();
    }

private:
    SAFEARRAY* array_ = nullptr;
    std::size_t size_ = 0;
    unique_safearray_access access_;
};

// A new SAFEARRAY with its data accessed for filling, until it is moved into a VARIANT.
class safearray_builder {
public:
    // A new zeroed one-dimensional array of count elements of vt, lower bound 0. E_OUTOFMEMORY
    // for a count above the ULONG range or a failed creation, the errors of SafeArrayAccessData;
    // nothing is held on failure.
    [[nodiscard]] HRESULT create(VARTYPE vt, std::size_t count) noexcept;
    // The same with dims dimensions of the bounds (bounds[0] leftmost).
    [[nodiscard]] HRESULT create(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) noexcept;

    template <class T = void>
    T* data() const noexcept {
        return access_.data<T>();
    }

    // Unlocks the data, clears *out and stores the array there as VT_ARRAY | vt. E_INVALIDARG
    // for null, the errors of VariantClear; the builder keeps the array on failure.
    [[nodiscard]] HRESULT move_into(VARIANT* out) noexcept;

private:
    VARTYPE vt_ = VT_EMPTY;
    unique_safearray array_;
    unique_safearray_access access_;
};

}  // namespace platform
