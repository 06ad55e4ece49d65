// The clock of the Windows C run time. Note: unlike the POSIX clock(), it measures wall-clock
// time since the process started, not processor time, at 1000 ticks per second.
#pragma once

#include <cstdint>

namespace platform {

// Ticks of ProcessClock() per second.
inline constexpr std::int32_t kProcessClocksPerSec = 1000;

// Wall-clock milliseconds since the process started, as the Windows clock() gives them; -1 once
// they no longer fit (after about 24.8 days), as on Windows.
std::int32_t ProcessClock() noexcept;

}  // namespace platform
