// The packed local date-time of schedules and reports: byte 1 second, 2 minute, 3 hour, 4 day of
// the month, 5 month (1-12), bytes 6-7 the year, byte 0 zero; 0 means no date.
#pragma once

#include "crt/time64.h"
#include "kernel/types.h"

// The local date-time of *time packed; 0 for null or a time _localtime64 cannot convert.
ULONGLONG LocalTimeFromTime64(const __time64_t* time) noexcept;

// The time of a packed local date-time (daylight saving as the zone's rules decide); -1 for a
// date _mktime64 cannot represent (before 1970, a packed 0 included) and for a year above 2500.
// A day or month of 0 reads as 1 (January); other fields out of range are carried over.
__time64_t Time64FromLocalTime(ULONGLONG packed) noexcept;
