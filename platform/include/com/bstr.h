// BSTR: length-prefixed wide strings. A 4-byte byte count sits just before the characters, and a
// NUL character follows them; embedded NULs are allowed. A null BSTR reads as the empty string.
#pragma once

#include "kernel/types.h"

using BSTR = OLECHAR*;
using LPBSTR = BSTR*;

// A new BSTR holding the NUL-terminated text; null for null text or when allocation fails.
BSTR SysAllocString(const OLECHAR* text) noexcept;
// A new BSTR of length characters copied from text; for null text the characters are zero.
// Null when allocation fails or the byte count does not fit the prefix.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) noexcept;
// A new BSTR of length bytes copied from bytes (zero bytes for null); the prefix holds the byte
// count, which need not be a whole number of characters. Null when allocation fails.
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length) noexcept;
// Replaces *target with a copy of the NUL-terminated text (which may point into *target).
// FALSE, and *target unchanged, for a null target or when allocation fails.
INT SysReAllocString(BSTR* target, const OLECHAR* text) noexcept;
// Replaces *target with length characters of text, as SysAllocStringLen does; FALSE and
// *target unchanged on failure.
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) noexcept;
// Frees a BSTR; null is allowed.
void SysFreeString(BSTR text) noexcept;
// Length in characters (the byte count divided by the character size); 0 for null.
UINT SysStringLen(BSTR text) noexcept;
// Length in bytes as stored in the prefix, terminator excluded; 0 for null.
UINT SysStringByteLen(BSTR text) noexcept;
