// The C run time's 64-bit time functions with their Windows range, 1970-01-01 00:00:00 UTC to
// 3000-12-31 23:59:59 UTC; local time follows the machine's time zone (TZ, tzset).
#pragma once

#include "crt/time64.h"

#include <ctime>

using errno_t = int;

// The last time the 64-bit functions take: 3000-12-31 23:59:59 UTC.
inline constexpr __time64_t _MAX__TIME64_T = 32535215999LL;

// The current time; also stored in *destTime when that is not null. -1 if the clock fails.
__time64_t _time64(__time64_t* destTime) noexcept;

// The time of a local date and time. Out-of-range fields are carried over (tm_mon 12 is January
// of the next year, tm_mday 0 the last day of the month before) and *timeptr is rewritten
// normalised, with tm_wday, tm_yday and tm_isdst filled in. tm_isdst > 0 reads the time as
// daylight-saving time, 0 as standard time, < 0 lets the zone's rules decide (in a gap the
// clock moves on: 02:30 on a spring-forward day is 03:30 summer time). -1 with errno EINVAL,
// *timeptr unchanged, for null or a result outside the range above.
__time64_t _mktime64(std::tm* timeptr) noexcept;

// As _mktime64 for a UTC date and time; tm_isdst is ignored and comes back 0.
__time64_t _mkgmtime64(std::tm* timeptr) noexcept;

// The local / UTC date and time of a time, in a buffer of the calling thread that the next
// _localtime64 or _gmtime64 call on that thread overwrites. Null with errno EINVAL for null or a
// time outside the range above (negative ones included).
std::tm* _localtime64(const __time64_t* sourceTime) noexcept;
std::tm* _gmtime64(const __time64_t* sourceTime) noexcept;

// As _localtime64 / _gmtime64 into the caller's *tmDest; 0, or EINVAL (errno too): for a null
// tmDest, which is left alone, or for a null or out-of-range time, which sets every field of
// *tmDest to -1.
errno_t _localtime64_s(std::tm* tmDest, const __time64_t* sourceTime) noexcept;
errno_t _gmtime64_s(std::tm* tmDest, const __time64_t* sourceTime) noexcept;

// timeEnd - timeStart in seconds; 0 with errno EINVAL when either is negative.
double _difftime64(__time64_t timeEnd, __time64_t timeStart) noexcept;
