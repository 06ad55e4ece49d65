// The COM task allocator and the text forms of class ids that callers free with it.
#pragma once

#include "com/guid.h"
#include "kernel/types.h"

// Memory that any module may free with CoTaskMemFree; null when cb bytes are not available.
LPVOID CoTaskMemAlloc(SIZE_T cb) noexcept;
// Resizes a block (null pv allocates; cb 0 frees and gives null); null on failure, pv kept.
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) noexcept;
// Frees a block; null is ignored.
void CoTaskMemFree(LPVOID pv) noexcept;
// The braced upper-case text of clsid in a block for CoTaskMemFree; E_OUTOFMEMORY, E_INVALIDARG
// for a null lplpsz (*lplpsz is null on failure).
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) noexcept;
// The same for an interface id.
HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) noexcept;
