#include "crt/timeb.h"

#include "crt/zone.h"

#include <chrono>
#include <ctime>

namespace {

// The zone fields of the last second this thread converted: within one second they cannot
// change, and most calls fall in the same second as the one before.
struct ZoneOfSecond {
    bool valid = false;
    std::int64_t seconds = 0;
    short timezone = 0;
    short dstflag = 0;
};

}  // namespace

void _ftime64(__timeb64* time) noexcept {
    const auto now = std::chrono::system_clock::now();
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Floor division, so that a time before 1970 still has milliseconds from 0 to 999.
    std::int64_t seconds = milliseconds / 1000;
    std::int64_t rest = milliseconds % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    time->time = seconds;
    time->millitm = static_cast<unsigned short>(rest);
    thread_local ZoneOfSecond last;
    if (platform::detail::RefreshZone()) last.valid = false;
    if (last.valid && last.seconds == seconds) {
        time->timezone = last.timezone;
        time->dstflag = last.dstflag;
        return;
    }
    const std::time_t local_seconds = static_cast<std::time_t>(seconds);
    std::tm local{};
    const bool known = ::localtime_r(&local_seconds, &local) != nullptr;
    const bool dst = known && local.tm_isdst > 0;
    // tm_gmtoff is seconds east and includes the daylight-saving shift; the block keeps the
    // standard time's minutes west, as the Windows run time does (its daylight bias is an hour).
    const long east = known ? local.tm_gmtoff - (dst ? 3600 : 0) : 0;

    time->timezone = static_cast<short>(-east / 60);
    time->dstflag = static_cast<short>(dst ? 1 : 0);
    last = {true, seconds, time->timezone, time->dstflag};
}
