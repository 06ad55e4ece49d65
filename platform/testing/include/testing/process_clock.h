// The process clock as a function of the time elapsed, so that tests reach its limit without
// waiting for it.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform::testing {

// What ProcessClock() gives once `elapsed` has passed since the process started: the
// milliseconds, or -1 when they no longer fit its 32 bits.
std::int32_t ProcessClockAfter(std::chrono::milliseconds elapsed) noexcept;

}  // namespace platform::testing
