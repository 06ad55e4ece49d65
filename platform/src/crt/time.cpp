#include "crt/time.h"

#include "crt/zone.h"

#include <cerrno>
#include <chrono>

namespace {

static_assert(sizeof(std::time_t) == sizeof(__time64_t), "time_t is 64-bit here");

bool InRange(__time64_t value) { return value >= 0 && value <= _MAX__TIME64_T; }

// The buffer _localtime64 and _gmtime64 hand out, one per thread as on Windows.
std::tm& ThreadTm() {
    thread_local std::tm buffer{};
    return buffer;
}

// Converts a tm with `convert` (mktime or timegm) and keeps the normalised tm only on success.
template <class Convert>
__time64_t MakeTime(std::tm* timeptr, Convert convert) {
    if (timeptr == nullptr) {
        errno = EINVAL;
        return -1;
    }
    std::tm normalised = *timeptr;
    const std::time_t result = convert(&normalised);
    if (!InRange(result)) {
        errno = EINVAL;
        return -1;
    }
    *timeptr = normalised;
    return result;
}

void FillInvalid(std::tm& value) {
    value = std::tm{};
    value.tm_sec = value.tm_min = value.tm_hour = -1;
    value.tm_mday = value.tm_mon = value.tm_year = -1;
    value.tm_wday = value.tm_yday = value.tm_isdst = -1;
}

// Breaks a time down with `split` (localtime_r or gmtime_r), under the _s functions' rules.
template <class Split>
errno_t SplitTime(std::tm* tmDest, const __time64_t* sourceTime, Split split) {
    if (tmDest == nullptr) {
        errno = EINVAL;
        return EINVAL;
    }
    if (sourceTime == nullptr || !InRange(*sourceTime)) {
        FillInvalid(*tmDest);
        errno = EINVAL;
        return EINVAL;
    }
    const std::time_t value = *sourceTime;
    std::tm result{};
    if (split(&value, &result) == nullptr) {
        FillInvalid(*tmDest);
        errno = EINVAL;
        return EINVAL;
    }
    *tmDest = result;
    return 0;
}

std::tm* LocalTime(const std::time_t* value, std::tm* result) {
    // localtime_r need not look at TZ again; Windows callers expect mktime's zone.
    platform::detail::RefreshZone();
    return localtime_r(value, result);
}

}  // namespace

__time64_t _time64(__time64_t* destTime) noexcept {
    // The clock _ftime64 reads: glibc's time() reads a coarser one that lags behind it, so a
    // _time64 right after an _ftime64 could show the earlier second.
    const __time64_t now =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
            .time_since_epoch()
            .count();
    if (destTime != nullptr) *destTime = now;
    return now;
}

__time64_t _mktime64(std::tm* timeptr) noexcept { return MakeTime(timeptr, ::mktime); }

__time64_t _mkgmtime64(std::tm* timeptr) noexcept { return MakeTime(timeptr, ::timegm); }

errno_t _localtime64_s(std::tm* tmDest, const __time64_t* sourceTime) noexcept {
    return SplitTime(tmDest, sourceTime, LocalTime);
}

errno_t _gmtime64_s(std::tm* tmDest, const __time64_t* sourceTime) noexcept {
    return SplitTime(tmDest, sourceTime, ::gmtime_r);
}

std::tm* _localtime64(const __time64_t* sourceTime) noexcept {
    std::tm& buffer = ThreadTm();
    return _localtime64_s(&buffer, sourceTime) == 0 ? &buffer : nullptr;
}

std::tm* _gmtime64(const __time64_t* sourceTime) noexcept {
    std::tm& buffer = ThreadTm();
    return _gmtime64_s(&buffer, sourceTime) == 0 ? &buffer : nullptr;
}

double _difftime64(__time64_t timeEnd, __time64_t timeStart) noexcept {
    if (timeEnd < 0 || timeStart < 0) {
        errno = EINVAL;
        return 0;
    }
    return static_cast<double>(timeEnd - timeStart);
}
