// VARIANT with the OLE Automation layout (type code, three reserved words, 8 or 16 data bytes),
// the VT_ type codes, and VariantInit / VariantClear / VariantCopy / VariantChangeType.
#pragma once

#include "com/bstr.h"
#include "com/unknwn.h"
#include "kernel/lcid.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

struct IDispatch;    // com/dispatch.h; derives from IUnknown alone
struct IRecordInfo;  // record variants are not supported here
struct SAFEARRAY;    // com/safearray.h

// {00020400-0000-0000-C000-000000000046}
inline constexpr IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using SCODE = LONG;
using DATE = DOUBLE;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Currency: a 64-bit integer scaled by 10000.
union CY {
    struct {
        ULONG Lo;
        LONG Hi;
    };
    LONGLONG int64;
};

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_INT_PTR = 37,
    VT_UINT_PTR = 38,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_STREAM = 66,
    VT_STORAGE = 67,
    VT_STREAMED_OBJECT = 68,
    VT_STORED_OBJECT = 69,
    VT_BLOB_OBJECT = 70,
    VT_CF = 71,
    VT_CLSID = 72,
    VT_VERSIONED_STREAM = 73,
    VT_BSTR_BLOB = 0x0FFF,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_ILLEGAL = 0xFFFF,
    VT_ILLEGALMASKED = 0x0FFF,
    VT_TYPEMASK = 0x0FFF,
};

// Note: the data bytes are kept raw; copying a VARIANT copies them and never goes through the
// member its type names (a VT_R8 may carry the bits of a 64-bit integer).
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        PVOID byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        struct {
            PVOID pvRecord;
            IRecordInfo* pRecInfo;
        };
    };
};

using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
using LPVARIANTARG = VARIANT*;

static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*), "16 bytes, 24 with 64-bit pointers");
static_assert(offsetof(VARIANT, llVal) == 8);

// Accessors in the usual macro form.
#define V_VT(X) ((X)->vt)
#define V_ISBYREF(X) ((V_VT(X) & VT_BYREF) != 0)
#define V_ISARRAY(X) ((V_VT(X) & VT_ARRAY) != 0)
#define V_I1(X) ((X)->cVal)
#define V_UI1(X) ((X)->bVal)
#define V_I2(X) ((X)->iVal)
#define V_UI2(X) ((X)->uiVal)
#define V_I4(X) ((X)->lVal)
#define V_UI4(X) ((X)->ulVal)
#define V_I8(X) ((X)->llVal)
#define V_UI8(X) ((X)->ullVal)
#define V_INT(X) ((X)->intVal)
#define V_UINT(X) ((X)->uintVal)
#define V_R4(X) ((X)->fltVal)
#define V_R8(X) ((X)->dblVal)
#define V_BOOL(X) ((X)->boolVal)
#define V_ERROR(X) ((X)->scode)
#define V_BSTR(X) ((X)->bstrVal)
#define V_UNKNOWN(X) ((X)->punkVal)
#define V_DISPATCH(X) ((X)->pdispVal)
#define V_ARRAY(X) ((X)->parray)
#define V_BYREF(X) ((X)->byref)
#define V_VARIANTREF(X) ((X)->pvarVal)

// VariantChangeType flags, one bit each.
// Do not ask an object for its value property (objects never convert here anyway).
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
// VT_BOOL to text gives "True" / "False" in place of "-1" / "0".
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
// Ignore user overrides of the locale (there are none here).
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
// VT_BOOL to text in the locale's words; only the English words exist here.
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

// Sets the type to VT_EMPTY and zeroes the rest, without looking at what was there.
void VariantInit(VARIANTARG* variant) noexcept;
// Frees what the variant owns (BSTR, array, interface reference; nothing for VT_BYREF) and sets
// VT_EMPTY. E_INVALIDARG for null, DISP_E_BADVARTYPE for an invalid type and
// DISP_E_ARRAYISLOCKED for a locked array; the variant is unchanged on failure.
[[nodiscard]] HRESULT VariantClear(VARIANTARG* variant) noexcept;
// Clears dest and stores a deep copy of source: BSTRs and arrays copied (a null BSTR becomes an
// empty one), interfaces AddRef'd, VT_BYREF pointers copied as they are. On failure (E_INVALIDARG,
// DISP_E_BADVARTYPE, E_OUTOFMEMORY, or the error of clearing dest) dest is unchanged.
[[nodiscard]] HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* source) noexcept;
// As VariantCopy, but a VT_BYREF source is copied as the value it refers to. E_INVALIDARG for
// a null reference or a VT_BYREF|VT_VARIANT that refers to another one. dest may be source.
[[nodiscard]] HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* source) noexcept;
// Converts source (followed through VT_BYREF) to type vt and stores the result in dest, which
// may be source. DISP_E_BADVARTYPE for an invalid type, DISP_E_TYPEMISMATCH for a conversion
// that does not exist or text that is no number, DISP_E_OVERFLOW for a value out of range of
// vt (a real beyond FLT_MAX, infinity included, as VT_R4). Numbers in text use the invariant
// format or are "&H" hex / "&O" octal integers; VT_BOOL also reads "True", "False", "#TRUE#"
// and "#FALSE#" in either case. dest is unchanged on failure.
[[nodiscard]] HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* source, USHORT flags,
                                        VARTYPE vt) noexcept;
// VariantChangeType for a given locale.
[[nodiscard]] HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* source, LCID lcid,
                                          USHORT flags, VARTYPE vt) noexcept;
