// File mappings of an open file or backed by the paging file (CreateFileMapping on
// INVALID_HANDLE_VALUE: shared memory of a fixed size, zero-filled), and their views. Mappings
// are closed with CloseHandle.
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

// A mapping of size (high and low 32 bits) bytes of file, or backed by the paging file when file
// is INVALID_HANDLE_VALUE. For a file, size 0 is the file's size, and a larger size grows the
// file (PAGE_READWRITE only); the mapping stays valid after the file's handle is closed.
// Returns null on failure: ERROR_NOT_SUPPORTED (a name), ERROR_INVALID_PARAMETER (an unknown
// protection, size 0 without a file), ERROR_INVALID_HANDLE (no regular file),
// ERROR_ACCESS_DENIED (no read access, or PAGE_READWRITE without write access),
// ERROR_FILE_INVALID (an empty file and size 0), ERROR_NOT_ENOUGH_MEMORY (PAGE_READONLY beyond
// the file's end, memory that cannot be had), or the system's error.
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
