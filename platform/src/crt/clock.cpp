#include "crt/clock.h"

#include <chrono>

namespace {
// Taken when the platform library loads, which is part of starting the process.
const auto g_process_start = std::chrono::steady_clock::now();
}  // namespace

namespace platform {

std::int32_t ProcessClock() noexcept {
    const auto elapsed = std::chrono::steady_clock::now() - g_process_start;
    return static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace platform
