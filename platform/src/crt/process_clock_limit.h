// The process clock as a function of the time elapsed, the seam through which tests reach its
// limit without waiting for it.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform::detail {

// What ProcessClock() gives once `elapsed` has passed since the process started: the
// milliseconds, or -1 when they no longer fit its 32 bits.
std::int32_t ProcessClockAfter(std::chrono::milliseconds elapsed) noexcept;

}  // namespace platform::detail
