// The performance counter is the monotonic clock in nanoseconds.
#include "kernel/perf_counter.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <chrono>

namespace {
using Clock = std::chrono::steady_clock;
// Serves the counter and its fixed rate, so a difference divided by the rate gives seconds:
// 2,500,000 counts are 2.5 ms.
constexpr LONGLONG kCountsPerSecond = 1'000'000'000;
// Ticks are handed out unscaled, so a clock with another period must stop the build.
static_assert(std::ratio_equal_v<Clock::period, std::nano>);
}  // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) noexcept {
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    count->QuadPart = Clock::now().time_since_epoch().count();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) noexcept {
    if (!frequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    frequency->QuadPart = kCountsPerSecond;
    return TRUE;
}
