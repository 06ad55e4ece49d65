// The packed local date-time both ways under pinned time zones (POSIX rule strings, so no zone
// files are needed): byte layout, defaults for missing fields, the year limit and dates the C run
// time cannot represent.
#include "datastruct/packed_time.h"

#include "testing/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using platform::testing::kCentralEurope;
using platform::testing::kMoscow;
using platform::testing::kUtc;
using PackedTime = platform::testing::TimeZoneTest;

constexpr ULONGLONG Pack(ULONGLONG year, ULONGLONG month, ULONGLONG day, ULONGLONG hour = 0,
                         ULONGLONG minute = 0, ULONGLONG second = 0) {
    return year << 48 | month << 40 | day << 32 | hour << 24 | minute << 16 | second << 8;
}

// Catches fields in the wrong bytes, the month or year not offset, or byte 0 not left 0.
TEST_F(PackedTime, LocalTimeIsPackedByteByByte) {
    Use(kMoscow);
    const __time64_t time = 1235885400 + 59;  // 2009-03-01 05:30:59 UTC
    EXPECT_EQ(LocalTimeFromTime64(&time), 0x07D9'03'01'08'1E'3B'00ull);
    EXPECT_EQ(LocalTimeFromTime64(&time), Pack(2009, 3, 1, 8, 30, 59));
    Use(kUtc);
    const __time64_t epoch = 0;
    EXPECT_EQ(LocalTimeFromTime64(&epoch), Pack(1970, 1, 1));
    const __time64_t last = 32535215999;  // 3000-12-31 23:59:59 UTC
    EXPECT_EQ(LocalTimeFromTime64(&last), Pack(3000, 12, 31, 23, 59, 59));
}

// Catches a time the run time refuses (before 1970, past its range, null) packed as garbage.
TEST_F(PackedTime, UnconvertibleTimeGivesZero) {
    Use(kUtc);
    for (const __time64_t time : {__time64_t{-1}, __time64_t{-86400}, __time64_t{32535216000}}) {
        EXPECT_EQ(LocalTimeFromTime64(&time), 0u) << "time " << time;
    }
    EXPECT_EQ(LocalTimeFromTime64(nullptr), 0u);
}

// Catches the local date read as UTC, daylight saving not decided by the zone's rules, missing
// day or month not read as 1 and January, and the year limits.
TEST_F(PackedTime, PackedLocalTimeToTime) {
    struct Case {
        const char* label;
        const char* zone;
        ULONGLONG packed;
        __time64_t time;
    };
    const Case cases[] = {
        {"Moscow winter", kMoscow, Pack(2009, 3, 1, 8, 30), 1235885400},
        {"Central Europe winter", kCentralEurope, Pack(2009, 3, 1, 6, 30), 1235885400},
        {"Central Europe summer", kCentralEurope, Pack(2009, 7, 1, 12), 1246442400},
        {"spring-forward gap moves on", kCentralEurope, Pack(2009, 3, 29, 2, 30), 1238290200},
        {"no day and no month", kUtc, Pack(2009, 0, 0), 1230768000},
        {"the last year taken", kUtc, Pack(2500, 1, 1), 16725225600},
        {"a year above 2500", kUtc, Pack(2501, 1, 1), -1},
        {"the largest year", kUtc, Pack(0xFFFF, 1, 1), -1},
        {"before 1970", kUtc, Pack(1969, 12, 31, 23, 59, 59), -1},
        {"a year below 1900", kUtc, Pack(1800, 6, 1), -1},
        {"no date", kUtc, 0, -1},
        {"byte 0 is ignored", kUtc, Pack(1970, 1, 1) | 0xFF, 0},
        {"a month past December carries over", kUtc, Pack(2008, 13, 1), 1230768000},
    };
    for (const Case& c : cases) {
        Use(c.zone);
        EXPECT_EQ(Time64FromLocalTime(c.packed), c.time) << c.label;
    }
}

// Catches a conversion pair that does not give back the packed value, or the time.
TEST_F(PackedTime, RoundTrip) {
    for (const char* zone : {kUtc, kMoscow, kCentralEurope}) {
        Use(zone);
        const ULONGLONG packed = Pack(2009, 3, 1, 8, 30);
        const __time64_t time = Time64FromLocalTime(packed);
        EXPECT_EQ(LocalTimeFromTime64(&time), packed) << zone;
        const __time64_t summer = 1246442400 + 17;
        const ULONGLONG summer_packed = LocalTimeFromTime64(&summer);
        EXPECT_EQ(Time64FromLocalTime(summer_packed), summer) << zone;
    }
}

}  // namespace
