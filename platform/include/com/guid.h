// GUID, IID and CLSID with the Windows field layout, comparison, and the ole32 text forms
// ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, with braces).
#pragma once

#include "kernel/types.h"
#include "kernel/winerror.h"

#include <cstring>

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using UUID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCLSID = CLSID*;

inline constexpr GUID GUID_NULL = {};
inline constexpr IID IID_NULL = {};
inline constexpr CLSID CLSID_NULL = {};

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

// Writes the braced upper-case text of a GUID and its terminating NUL into buffer; returns the
// number of characters written, NUL included (39), or 0 when max_chars is below 39.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int max_chars) noexcept;

// Reads a braced GUID text (either case); null text reads as GUID_NULL. E_INVALIDARG for a null
// clsid, CO_E_CLASSSTRING for text of another form; *clsid is left unchanged on failure.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) noexcept;
// The same rules as CLSIDFromString, for interface ids.
HRESULT IIDFromString(LPCOLESTR text, IID* iid) noexcept;
