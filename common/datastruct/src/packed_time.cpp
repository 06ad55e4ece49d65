// The packed local date-time through the C run time's 64-bit local time functions.
#include "datastruct/packed_time.h"

#include "crt/time.h"

#include <ctime>

namespace {

// Packs a local date-time into 64 bits and unpacks it: seconds in byte 1, minutes in 2, hours in
// 3, day in 4, month (1 to 12) in 5 and the year in the top 16 bits, with byte 0 left zero.
constexpr ULONGLONG kMaxYear = 2500;

ULONGLONG Byte(ULONGLONG packed, int index) { return (packed >> (8 * index)) & 0xFF; }

}  // namespace

ULONGLONG LocalTimeFromTime64(const __time64_t* time) noexcept {
    const std::tm* local = _localtime64(time);
    if (local == nullptr) return 0;
    const auto field = [](int value) { return static_cast<ULONGLONG>(value) & 0xFF; };
    return field(local->tm_sec) << 8 | field(local->tm_min) << 16 | field(local->tm_hour) << 24 |
           field(local->tm_mday) << 32 | field(local->tm_mon + 1) << 40 |
           (static_cast<ULONGLONG>(local->tm_year + 1900) & 0xFFFF) << 48;
}

__time64_t Time64FromLocalTime(ULONGLONG packed) noexcept {
    std::tm local{};
    // A negative value lets the run time decide whether daylight saving applies.
    local.tm_isdst = -1;
    const ULONGLONG year = packed >> 48;
    // Packed 0 becomes 1 January 1900, and a year above 2500 leaves the fields zero; both precede
    // 1970, so _mktime64 returns -1.
    if (year <= kMaxYear) {
        local.tm_year = year < 1900 ? 0 : static_cast<int>(year - 1900);
        local.tm_mon = Byte(packed, 5) == 0 ? 0 : static_cast<int>(Byte(packed, 5) - 1);
        local.tm_mday = Byte(packed, 4) == 0 ? 1 : static_cast<int>(Byte(packed, 4));
        local.tm_hour = static_cast<int>(Byte(packed, 3));
        local.tm_min = static_cast<int>(Byte(packed, 2));
        local.tm_sec = static_cast<int>(Byte(packed, 1));
    }
    return _mktime64(&local);
}
