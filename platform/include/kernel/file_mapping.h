// File mappings backed by the paging file (CreateFileMapping on INVALID_HANDLE_VALUE) and their
// views: shared memory of a fixed size, zero-filled, closed with CloseHandle.
#pragma once

#include "kernel/handle.h"
#include "kernel/types.h"

struct SECURITY_ATTRIBUTES;

// Page protections of a mapping.
inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;

// Access of a view.
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;  // read and write
inline constexpr DWORD FILE_MAP_READ = 0x0004;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// A mapping of size (high and low 32 bits) bytes backed by the paging file. Only
// INVALID_HANDLE_VALUE is taken for file, without a name (ERROR_NOT_SUPPORTED otherwise); a
// size of 0 or an unknown protection fails with ERROR_INVALID_PARAMETER, memory that cannot be
// had with ERROR_NOT_ENOUGH_MEMORY (or the system's error). Returns null on failure.
HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES* security, DWORD protect,
                          DWORD size_high, DWORD size_low, LPCWSTR name) noexcept;

// A view of bytes (0: to the end of the mapping) from the offset (a multiple of 65536). Views of
// one mapping share their bytes; a view stays valid after the mapping's handle is closed. Null
// on failure: ERROR_INVALID_HANDLE (no mapping), ERROR_ACCESS_DENIED (FILE_MAP_WRITE on a
// read-only mapping), ERROR_MAPPED_ALIGNMENT, ERROR_INVALID_PARAMETER (past the end).
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low,
                     SIZE_T bytes) noexcept;

// Unmaps a view by its first byte; FALSE with ERROR_INVALID_ADDRESS for anything else.
BOOL UnmapViewOfFile(LPCVOID base) noexcept;
