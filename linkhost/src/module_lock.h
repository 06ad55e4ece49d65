// The program's count of live objects and server locks; the idle monitor ends the program when
// it stays at 0 (module.h).
#pragma once

#include "kernel/types.h"

namespace linkhost {

// Each object holds one lock from its construction to its destruction; the new count.
LONG ModuleLock() noexcept;
LONG ModuleUnlock() noexcept;
LONG ModuleLockCount() noexcept;

// Held by an object for its lifetime.
class ObjectLock {
public:
    ObjectLock() noexcept { ModuleLock(); }
    ~ObjectLock() { ModuleUnlock(); }
    ObjectLock(const ObjectLock&) = delete;
    ObjectLock& operator=(const ObjectLock&) = delete;
};

}  // namespace linkhost
