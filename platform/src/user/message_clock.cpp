// The clock of timers: the steady clock in milliseconds from an unspecified start, or a virtual
// time that only moves when a test advances it.
#include "user/message_clock.h"

#include <atomic>

#include "testing/virtual_clock.h"
#include "user/timer.h"

namespace {

std::atomic<bool> g_virtual{false};
std::atomic<ULONGLONG> g_virtual_now{0};

// Starts at one day so that time stamps near the start are not 0.
constexpr ULONGLONG kRealClockOffset = 86'400'000;

ULONGLONG RealNow() {
    using namespace std::chrono;
    return static_cast<ULONGLONG>(
               duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) +
           kRealClockOffset;
}

}  // namespace

namespace platform::detail {

ULONGLONG ClockNow() noexcept {
    return g_virtual.load(std::memory_order_acquire) ? g_virtual_now.load() : RealNow();
}

bool ClockIsVirtual() noexcept { return g_virtual.load(std::memory_order_acquire); }

std::chrono::steady_clock::time_point ClockDeadline(ULONGLONG milliseconds) noexcept {
    const ULONGLONG now = RealNow();
    const auto from_now = milliseconds > now ? milliseconds - now : 0;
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
