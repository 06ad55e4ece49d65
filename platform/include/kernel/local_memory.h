// Local memory blocks: what functions of this layer allocate for their caller to free.
#pragma once

#include "kernel/types.h"

using HLOCAL = void*;

// LocalAlloc flags.
inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;  // the block starts zero-filled
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// A fixed block of uBytes bytes (at least one byte is allocated for 0); null with
// ERROR_NOT_ENOUGH_MEMORY when it cannot be had, ERROR_INVALID_PARAMETER for movable blocks.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) noexcept;

// Frees a block from LocalAlloc (null is ignored); returns null.
HLOCAL LocalFree(HLOCAL hMem) noexcept;
