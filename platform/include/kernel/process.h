// The calling process and thread, and the file names of loaded modules.
#pragma once

#include "kernel/types.h"

// A loaded module: here any address inside it (a function or object of the module); null names
// the process's executable.
using HMODULE = void*;
using HINSTANCE = void*;

// The id of the calling process.
DWORD GetCurrentProcessId() noexcept;
// The id of the calling thread, unique among the live threads of the system.
DWORD GetCurrentThreadId() noexcept;

// Writes the full path of the module (the executable for null) and a NUL into buffer; returns
// the number of characters without the NUL. When size is too small the path is cut to size - 1
// characters and a NUL, size is returned and the last error is ERROR_INSUFFICIENT_BUFFER.
// 0 with ERROR_MOD_NOT_FOUND for an address that lies in no module.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) noexcept;
// The same in the ANSI code page; the size and the result count bytes.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) noexcept;
