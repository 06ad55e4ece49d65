// The one-shot failures, armed on the platform's fault hooks.
#include "testing/fault_injection.h"

#include "com/fail_hook.h"
#include "shell/folder_hook.h"

namespace platform::testing {

void FailNextBstrAllocation(unsigned skip) noexcept { detail::BstrAllocationFault().Arm(skip); }
// For a test that armed the failure but may not have reached it, so that it does not stay armed
// for later code.
void CancelBstrFailure() noexcept { detail::BstrAllocationFault().Disarm(); }

void FailNextSafeArrayCreate(unsigned skip) noexcept { detail::SafeArrayCreateFault().Arm(skip); }
void FailNextSafeArrayLock(unsigned skip) noexcept { detail::SafeArrayLockFault().Arm(skip); }
// Disarms both faults, whichever of the two was armed.
void CancelSafeArrayFailures() noexcept {
    detail::SafeArrayCreateFault().Disarm();
    detail::SafeArrayLockFault().Disarm();
}

// Sets a flag instead of arming a fault, so there is no cancel function: passing false clears it.
void FailUuidToString(bool fail) noexcept { detail::UuidToStringFault().store(fail); }

void FailNextCryptEncrypt(unsigned skip) noexcept { detail::CryptEncryptFault().Arm(skip); }
void CancelCryptEncryptFailure() noexcept { detail::CryptEncryptFault().Disarm(); }

void FailFolderPathQuery(bool fail) noexcept { detail::FolderPathFault().store(fail); }

}  // namespace platform::testing
