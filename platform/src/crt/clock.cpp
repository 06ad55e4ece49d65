#include "crt/clock.h"

#include "crt/process_clock_limit.h"

#include <chrono>
#include <limits>

namespace {
// Taken when the platform library loads, which is part of starting the process.
const auto g_process_start = std::chrono::steady_clock::now();
}  // namespace

namespace platform {

std::int32_t ProcessClock() noexcept {
    return detail::ProcessClockAfter(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - g_process_start));
}

}  // namespace platform

namespace platform::detail {

std::int32_t ProcessClockAfter(std::chrono::milliseconds elapsed) noexcept {
    if (elapsed.count() > std::numeric_limits<std::int32_t>::max()) return -1;
    return static_cast<std::int32_t>(elapsed.count());
}

}  // namespace platform::detail
