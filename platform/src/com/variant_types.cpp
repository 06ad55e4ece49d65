/*
 * Decides which type codes a VARIANT may carry and how many bytes each base type takes. The
 * validity test rests on the size table: VT_EMPTY, VT_NULL and VT_VARIANT have rules of their own,
 * and another base is valid exactly when its size is not 0. A type added to the switch therefore
 * becomes valid too.
 */
#include "com/variant_types.h"

namespace platform::detail {

std::size_t ElementSize(VARTYPE base) noexcept {
    switch (base) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_R4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
            return 4;
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_I8:
        case VT_UI8:
            return 8;
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return sizeof(void*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        case VT_DECIMAL:
            return 16;
        default:
            return 0;
    }
}

bool IsValidVariantType(VARTYPE vt) noexcept {
    if ((vt & (VT_VECTOR | VT_RESERVED)) != 0) return false;
    const VARTYPE base = vt & VT_TYPEMASK;
    const bool plain = (vt & (VT_BYREF | VT_ARRAY)) == 0;
    if (base == VT_EMPTY || base == VT_NULL) return plain;
    if (base == VT_VARIANT) return !plain;
    // VT_I4 | VT_BYREF passes with size 4; VT_LPSTR gets 0 and is refused.
    return ElementSize(base) != 0;
}

IUnknown* AsUnknown(void* pointer) noexcept { return static_cast<IUnknown*>(pointer); }

}  // namespace platform::detail
