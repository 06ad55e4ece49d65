// Kernel object handles: HANDLE, CloseHandle, and the handle table that kernel objects of this
// layer register in.
#pragma once

#include <memory>

#include "kernel/types.h"

using HANDLE = void*;
using PHANDLE = HANDLE*;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

// Closes a handle; FALSE with ERROR_INVALID_HANDLE for null, INVALID_HANDLE_VALUE, an unknown or
// an already closed handle. The object lives on while another handle or owner still holds it.
BOOL CloseHandle(HANDLE handle) noexcept;

namespace platform {

// Base of everything a HANDLE can name (events, files, threads, ...).
class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// A new handle that holds the object; never null or INVALID_HANDLE_VALUE. Handle values are not
// reused within a process, so a stale handle is reported rather than aliased.
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);

// The object a handle names; empty for an unknown or closed handle.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

// The object a handle names when it is of type T; empty otherwise.
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace platform
