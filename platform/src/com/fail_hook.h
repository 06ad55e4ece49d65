// A one-shot failure that tests arm to reach the error paths of allocation and locking, and the
// hooks of this layer that the testing target arms.
#pragma once

#include <atomic>

namespace platform::detail {

class FailHook {
public:
    // Fails the call after the next `skip` calls.
    void Arm(unsigned skip) noexcept;
    void Disarm() noexcept { left_.store(-1); }
    // True for exactly the one call the hook was armed for.
    bool ShouldFail() noexcept;

private:
    std::atomic<long long> left_{-1};
};

// One BSTR allocation (SysAlloc*, SysReAlloc*).
extern FailHook bstr_allocation_fault;
// One array creation (SafeArrayCreate*, SafeArrayAllocDescriptor*, SafeArrayCopy).
extern FailHook safearray_create_fault;
// One SafeArrayLock (also through SafeArrayAccessData and element access).
extern FailHook safearray_lock_fault;
// While set, UuidToStringW fails with RPC_S_OUT_OF_MEMORY.
extern std::atomic<bool> uuid_to_string_fault;

}  // namespace platform::detail
