// Global memory blocks: fixed (the handle is the address) or movable (locked for the address),
// as the clipboard and older interfaces pass them.
#pragma once

#include "kernel/module_resources.h"
#include "kernel/types.h"

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A block of bytes (zeroed with GMEM_ZEROINIT); null with ERROR_NOT_ENOUGH_MEMORY, or
// ERROR_INVALID_PARAMETER for unknown flags.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) noexcept;
// The block's address, counting a lock of a movable one; null with ERROR_INVALID_HANDLE for a
// handle that is not a block.
LPVOID GlobalLock(HGLOBAL memory) noexcept;
// Counts a lock off; FALSE once none is left (last error NO_ERROR) or for a fixed block.
BOOL GlobalUnlock(HGLOBAL memory) noexcept;
// The block's size in bytes; 0 with ERROR_INVALID_HANDLE for a handle that is not a block.
SIZE_T GlobalSize(HGLOBAL memory) noexcept;
// Frees a block; null on success, the handle again with ERROR_INVALID_HANDLE for one that is
// not a block.
HGLOBAL GlobalFree(HGLOBAL memory) noexcept;
// The handle of a fixed block's address or a movable block's locked address; null otherwise.
HGLOBAL GlobalHandle(LPCVOID address) noexcept;
