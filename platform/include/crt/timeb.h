// The C run time's current time with milliseconds and the local time zone (_ftime64).
#pragma once

#include "crt/time64.h"

// The block _ftime64 fills; 16 bytes, the last two padding.
struct __timeb64 {
    __time64_t time;         // seconds since 1970-01-01 00:00:00 UTC
    unsigned short millitm;  // milliseconds, 0 to 999
    short timezone;          // minutes west of UTC of the zone's standard time
    short dstflag;           // nonzero while daylight-saving time is in effect
};
static_assert(sizeof(__timeb64) == 16);

// Fills the block with the current time, from the clock _time64 reads, and the machine's time
// zone (the TZ setting). Note: the zone is read once, and again whenever TZ has changed since.
void _ftime64(__timeb64* time) noexcept;
