// Broken-down times (std::tm) built from calendar fields in tests.
#pragma once

#include <ctime>

namespace platform::testing {

// The std::tm of a date and time: month 1 to 12, day 1 to 31; the week and year days are 0.
inline std::tm Tm(int year, int month, int day, int hour, int minute, int second, int isdst = 0) {
    std::tm value{};
    value.tm_year = year - 1900;
    value.tm_mon = month - 1;
    value.tm_mday = day;
    value.tm_hour = hour;
    value.tm_min = minute;
    value.tm_sec = second;
    value.tm_isdst = isdst;
    return value;
}

}  // namespace platform::testing
