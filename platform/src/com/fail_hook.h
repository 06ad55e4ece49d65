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

// The hooks are function-local objects rather than exported globals, so that a second copy of
// the library loaded into the process has hooks of its own.
// One BSTR allocation (SysAlloc*, SysReAlloc*).
FailHook& BstrAllocationFault() noexcept;
// One array creation (SafeArrayCreate*, SafeArrayAllocDescriptor*, SafeArrayCopy).
FailHook& SafeArrayCreateFault() noexcept;
// One SafeArrayLock (also through SafeArrayAccessData and element access).
FailHook& SafeArrayLockFault() noexcept;
// While set, UuidToStringW fails with RPC_S_OUT_OF_MEMORY.
std::atomic<bool>& UuidToStringFault() noexcept;
// One CryptEncrypt data pass (a size pass never fails by it).
FailHook& CryptEncryptFault() noexcept;

}  // namespace platform::detail
