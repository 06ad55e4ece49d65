// Kernel object handles: HANDLE and CloseHandle.
#pragma once

#include "kernel/types.h"

using HANDLE = void*;
using PHANDLE = HANDLE*;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

// Closes a handle; FALSE with ERROR_INVALID_HANDLE for null, INVALID_HANDLE_VALUE, an unknown or
// an already closed handle. The object lives on while another handle or owner still holds it.
BOOL CloseHandle(HANDLE handle) noexcept;
