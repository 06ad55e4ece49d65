// Which VARTYPEs a VARIANT may hold here, and the storage size of each element type.
#pragma once

#include "com/variant.h"

#include <cstddef>

namespace platform::detail {

// True for a type a VARIANT may carry: the plain scalar, text and interface types, VT_EMPTY and
// VT_NULL alone, VT_VARIANT only with VT_BYREF or VT_ARRAY. Records and property-set types
// (VT_VECTOR, VT_LPSTR, ...) are not.
bool IsValidVariantType(VARTYPE vt) noexcept;

// Bytes one value of a base type takes in an array or behind VT_BYREF; 0 for a type that
// cannot be stored that way.
std::size_t ElementSize(VARTYPE base) noexcept;

// The interface pointer of a VT_UNKNOWN or VT_DISPATCH value. IDispatch derives from IUnknown
// alone, so both kinds of pointer share their value.
IUnknown* AsUnknown(void* pointer) noexcept;

}  // namespace platform::detail
