// The clock of timers and message times: the steady clock, or a virtual one that tests set.
#pragma once

#include "kernel/types.h"

#include <chrono>

namespace platform::detail {

// Milliseconds on the current clock.
ULONGLONG ClockNow() noexcept;
// Whether a virtual clock is in place: waits for timers then last until the clock is advanced.
bool ClockIsVirtual() noexcept;
// The steady-clock time at which the current clock shows milliseconds (real clock only).
std::chrono::steady_clock::time_point ClockDeadline(ULONGLONG milliseconds) noexcept;

// Wakes every thread waiting for messages (the virtual clock moved).
void WakeAllQueues();

}  // namespace platform::detail
