// The process clock's limit, through the platform's seam.
#include "testing/process_clock.h"

#include "crt/process_clock_limit.h"

namespace platform::testing {

std::int32_t ProcessClockAfter(std::chrono::milliseconds elapsed) noexcept {
    return detail::ProcessClockAfter(elapsed);
}

}  // namespace platform::testing
