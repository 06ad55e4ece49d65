// A fixed system version for tests: while an override lives, GetVersionExW reports its major and
// minor version instead of 10.0.
#pragma once

#include "kernel/types.h"

namespace platform::testing {

// Puts the version in place for the whole process; the one before comes back when it ends.
class OsVersionOverride {
public:
    OsVersionOverride(DWORD major, DWORD minor);
    ~OsVersionOverride();
    OsVersionOverride(const OsVersionOverride&) = delete;
    OsVersionOverride& operator=(const OsVersionOverride&) = delete;

private:
    ULONGLONG saved_;
};

}  // namespace platform::testing
