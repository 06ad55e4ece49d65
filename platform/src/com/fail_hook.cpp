// The fault hooks of this layer, all disarmed until a test arms them.
#include "com/fail_hook.h"

namespace platform::detail {

FailHook bstr_allocation_fault;
FailHook safearray_create_fault;
FailHook safearray_lock_fault;
std::atomic<bool> uuid_to_string_fault{false};

void FailHook::Arm(unsigned skip) noexcept { left_.store(static_cast<long long>(skip)); }

bool FailHook::ShouldFail() noexcept {
    long long left = left_.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left_.compare_exchange_weak(left, left - 1)) return left == 0;
    }
    return false;
}

}  // namespace platform::detail
