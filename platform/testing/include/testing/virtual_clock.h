// A virtual clock for timers, message times and GetTickCount: while one lives, time moves only
// when a test advances it, so timer tests never sleep.
#pragma once

#include "kernel/types.h"

#include <chrono>

namespace platform::testing {

// Replaces the real clock of the whole process while it lives; the real clock comes back after.
// Note: one at a time.
class VirtualClock {
public:
    explicit VirtualClock(ULONGLONG start_milliseconds = 1'000'000);
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    // Moves time forward and wakes every thread waiting for messages, so that due timers fire.
    void Advance(std::chrono::milliseconds step);
    // The virtual time in milliseconds.
    ULONGLONG Now() const;
};

}  // namespace platform::testing
