// SAFEARRAY with the OLE Automation layout: bounds stored rightmost dimension first, elements in
// column-major order (the leftmost index varies fastest), a lock count, and the functions that
// create, lock, index, copy and destroy it.
#pragma once

#include "com/variant.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
using LPSAFEARRAYBOUND = SAFEARRAYBOUND*;

// Note: rgsabound[0] is the rightmost dimension; dimension 1 of the functions below is the
// leftmost, stored at rgsabound[cDims - 1].
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

// fFeatures bits.
inline constexpr USHORT FADF_AUTO = 0x0001;         // allocated on the stack
inline constexpr USHORT FADF_STATIC = 0x0002;       // allocated statically
inline constexpr USHORT FADF_EMBEDDED = 0x0004;     // embedded in a structure
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;    // may not be resized or reallocated
inline constexpr USHORT FADF_RECORD = 0x0020;       // elements are records
inline constexpr USHORT FADF_HAVEIID = 0x0040;      // an IID is stored before the descriptor
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;  // the element VARTYPE is stored before it
inline constexpr USHORT FADF_BSTR = 0x0100;         // elements are BSTRs
inline constexpr USHORT FADF_UNKNOWN = 0x0200;      // elements are IUnknown pointers
inline constexpr USHORT FADF_DISPATCH = 0x0400;     // elements are IDispatch pointers
inline constexpr USHORT FADF_VARIANT = 0x0800;      // elements are VARIANTs
inline constexpr USHORT FADF_RESERVED = 0xF008;     // bits not to be set

// A new array of dims dimensions with the bounds in bounds[0] (leftmost) to bounds[dims - 1],
// elements zeroed (VT_EMPTY variants, null BSTRs and pointers). Null for dims 0, a null bounds
// pointer, an element type that cannot be stored (VT_EMPTY, VT_NULL, VT_RECORD, ...), a size
// that overflows, or a failed allocation.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) noexcept;
// SafeArrayCreate; extra (an IID or record information) is not used here, and VT_RECORD gives
// null.
SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds, PVOID extra) noexcept;
// A new fixed-size one-dimensional array (FADF_FIXEDSIZE); null as SafeArrayCreate.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG elements) noexcept;
// A descriptor of dims dimensions without data, for the caller to fill; E_INVALIDARG for dims 0
// or a null out, E_OUTOFMEMORY when allocation fails. *out is null on failure.
[[nodiscard]] HRESULT SafeArrayAllocDescriptor(UINT dims, SAFEARRAY** out) noexcept;
// SafeArrayAllocDescriptor that also records the element type (and its FADF_ flag and size).
[[nodiscard]] HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT dims, SAFEARRAY** out) noexcept;
// Allocates zeroed data for the descriptor's bounds and element size; E_INVALIDARG for null,
// E_OUTOFMEMORY for a size that overflows or a failed allocation.
[[nodiscard]] HRESULT SafeArrayAllocData(SAFEARRAY* array) noexcept;
// Frees the elements (BSTRs, VARIANTs, interface references), the data and the descriptor.
// S_OK for null; DISP_E_ARRAYISLOCKED while locked, and nothing is freed.
[[nodiscard]] HRESULT SafeArrayDestroy(SAFEARRAY* array) noexcept;
// Frees the elements and the data, keeps the descriptor; DISP_E_ARRAYISLOCKED while locked.
[[nodiscard]] HRESULT SafeArrayDestroyData(SAFEARRAY* array) noexcept;
// Frees the descriptor alone; DISP_E_ARRAYISLOCKED while locked.
[[nodiscard]] HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* array) noexcept;

// Number of dimensions; 0 for null.
UINT SafeArrayGetDim(SAFEARRAY* array) noexcept;
// Size of one element in bytes; 0 for null.
UINT SafeArrayGetElemsize(SAFEARRAY* array) noexcept;
// Lower bound of dimension (1 = leftmost). E_INVALIDARG for null arguments, DISP_E_BADINDEX for
// a dimension out of range; *bound is unchanged on failure.
[[nodiscard]] HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound) noexcept;
// Upper bound (lower bound + elements - 1) of dimension, with the errors of SafeArrayGetLBound.
[[nodiscard]] HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound) noexcept;
// Element type: the one recorded (FADF_HAVEVARTYPE), else VT_RECORD, VT_DISPATCH or VT_UNKNOWN
// by the FADF_ flag. E_INVALIDARG for null arguments or an array that names no type that way
// (FADF_BSTR or FADF_VARIANT alone do not).
[[nodiscard]] HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) noexcept;

// Increments the lock count; E_INVALIDARG for null, E_UNEXPECTED when it cannot be locked (it
// is locked 65535 times already).
[[nodiscard]] HRESULT SafeArrayLock(SAFEARRAY* array) noexcept;
// Decrements the lock count; E_INVALIDARG for null, E_UNEXPECTED when it is not locked.
[[nodiscard]] HRESULT SafeArrayUnlock(SAFEARRAY* array) noexcept;
// Locks the array and gives its data; *data is null on failure (the errors of SafeArrayLock).
[[nodiscard]] HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) noexcept;
// Undoes SafeArrayAccessData (the errors of SafeArrayUnlock).
[[nodiscard]] HRESULT SafeArrayUnaccessData(SAFEARRAY* array) noexcept;

// Address of the element at indices (one per dimension, leftmost first), without locking.
// E_INVALIDARG for null arguments, DISP_E_BADINDEX for an index out of bounds.
[[nodiscard]] HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, LONG* indices, void** element) noexcept;
// Stores a copy of value at indices: value is the BSTR or interface pointer itself for those
// types, else it points to the element value (a VARIANT is deep-copied). The old element is
// freed. DISP_E_BADINDEX out of bounds, E_OUTOFMEMORY; the element is unchanged on failure.
[[nodiscard]] HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) noexcept;
// Writes a copy of the element at indices to *value (a new BSTR, an AddRef'd pointer or a deep
// copy of a VARIANT, written over what was there); the caller owns it. Errors as
// SafeArrayPutElement; *value is unchanged on failure.
[[nodiscard]] HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value) noexcept;
// A deep copy of the array with the same type, bounds and element copies in *out; S_OK and
// null for a null array. E_INVALIDARG for a null out or an element size of 0, E_OUTOFMEMORY;
// *out is null on failure.
[[nodiscard]] HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** out) noexcept;
// Changes the bounds of the rightmost dimension (rgsabound[0]) to *bound; elements past a new
// end are freed, new ones zeroed. DISP_E_ARRAYISLOCKED while locked, E_INVALIDARG for a
// fixed-size array or null arguments, E_OUTOFMEMORY; the array is unchanged on failure.
[[nodiscard]] HRESULT SafeArrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* bound) noexcept;
