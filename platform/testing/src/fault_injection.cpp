// The one-shot failures, armed on the platform's fault hooks.
#include "testing/fault_injection.h"

#include "com/fail_hook.h"

namespace platform::testing {

void FailNextBstrAllocation(unsigned skip) noexcept { detail::bstr_allocation_fault.Arm(skip); }
void CancelBstrFailure() noexcept { detail::bstr_allocation_fault.Disarm(); }

void FailNextSafeArrayCreate(unsigned skip) noexcept { detail::safearray_create_fault.Arm(skip); }
void FailNextSafeArrayLock(unsigned skip) noexcept { detail::safearray_lock_fault.Arm(skip); }
void CancelSafeArrayFailures() noexcept {
    detail::safearray_create_fault.Disarm();
    detail::safearray_lock_fault.Disarm();
}

void FailUuidToString(bool fail) noexcept { detail::uuid_to_string_fault.store(fail); }

}  // namespace platform::testing
