// A one-shot failure that tests arm to reach the error paths of allocation and locking.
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

}  // namespace platform::detail
