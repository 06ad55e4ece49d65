// The clock of timers: the steady clock in milliseconds from an unspecified start, or a virtual
// time that only moves when a test advances it.
#include "user/message_clock.h"

#include "testing/virtual_clock.h"
#include "user/timer.h"

#include <time.h>

#include <atomic>

namespace {

std::atomic<bool> g_virtual{false};
std::atomic<ULONGLONG> g_virtual_now{0};

// Starts at one day so that time stamps near the start are not 0.
constexpr ULONGLONG kRealClockOffset = 86'400'000;

// The coarse monotonic clock: a few milliseconds of resolution (as GetTickCount has on Windows)
// at a fraction of the cost of the precise one, since every posted message reads it.
ULONGLONG RealNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<ULONGLONG>(now.tv_sec) * 1000 +
           static_cast<ULONGLONG>(now.tv_nsec) / 1'000'000 + kRealClockOffset;
}

}  // namespace

namespace platform::detail {

ULONGLONG ClockNow() noexcept {
    return g_virtual.load(std::memory_order_acquire) ? g_virtual_now.load() : RealNow();
}

bool ClockIsVirtual() noexcept { return g_virtual.load(std::memory_order_acquire); }

std::chrono::steady_clock::time_point ClockDeadline(ULONGLONG milliseconds) noexcept {
    // One more millisecond covers the coarse clock's lag, so a timer is due when the wait ends.
    const ULONGLONG now = RealNow();
    const auto from_now = milliseconds > now ? milliseconds - now + 1 : 1;
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(from_now);
}

}  // namespace platform::detail

DWORD GetTickCount() noexcept { return static_cast<DWORD>(platform::detail::ClockNow()); }

ULONGLONG GetTickCount64() noexcept { return platform::detail::ClockNow(); }

namespace platform::testing {

VirtualClock::VirtualClock(ULONGLONG start_milliseconds) {
    g_virtual_now.store(start_milliseconds);
    g_virtual.store(true, std::memory_order_release);
}

VirtualClock::~VirtualClock() {
    g_virtual.store(false, std::memory_order_release);
    platform::detail::WakeAllQueues();
}

void VirtualClock::Advance(std::chrono::milliseconds step) {
    g_virtual_now.fetch_add(static_cast<ULONGLONG>(step.count()));
    platform::detail::WakeAllQueues();
}

ULONGLONG VirtualClock::Now() const { return g_virtual_now.load(); }

}  // namespace platform::testing
