// The handle table that the kernel objects of this layer register in: the object base, and
// registering and looking up the object a HANDLE names.
#pragma once

#include "kernel/handle.h"

#include <memory>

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
