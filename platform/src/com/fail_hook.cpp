// The fault hooks of this layer, all disarmed until a test arms them.
#include "com/fail_hook.h"

namespace platform::detail {

// The static is built on the first call and shared by later ones, so a test and the code it probes
// reach the same hook.
FailHook& BstrAllocationFault() noexcept {
    static FailHook hook;
    return hook;
}

FailHook& SafeArrayCreateFault() noexcept {
    static FailHook hook;
    return hook;
}

FailHook& SafeArrayLockFault() noexcept {
    static FailHook hook;
    return hook;
}

FailHook& CryptEncryptFault() noexcept {
    static FailHook hook;
    return hook;
}

std::atomic<bool>& UuidToStringFault() noexcept {
    static std::atomic<bool> fail{false};
    return fail;
}

void FailHook::Arm(unsigned skip) noexcept { left_.store(static_cast<long long>(skip)); }

// After Arm(2), two calls pass, the third moves 0 to -1 and fails; a failed exchange reloads left.
bool FailHook::ShouldFail() noexcept {
    long long left = left_.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left_.compare_exchange_weak(left, left - 1)) return left == 0;
    }
    return false;
}

}  // namespace platform::detail
