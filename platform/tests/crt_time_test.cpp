// The C run time's 64-bit time functions: range limits, normalisation, daylight-saving time and
// per-thread buffers, under pinned time zones (POSIX rule strings, so no zone files are needed).
#include "crt/time.h"
#include "testing/calendar.h"
#include "testing/time_zone.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

using platform::testing::kCentralEurope;
using platform::testing::kMoscow;
using platform::testing::kUtc;
using TimeZone = platform::testing::TimeZoneTest;

using platform::testing::Tm;

// The fields a caller reads, for comparisons with a readable failure message.
std::string Fields(const std::tm& value) {
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d wday %d yday %d dst %d",
                  value.tm_year + 1900, value.tm_mon + 1, value.tm_mday, value.tm_hour,
                  value.tm_min, value.tm_sec, value.tm_wday, value.tm_yday, value.tm_isdst);
    return text;
}

bool AllMinusOne(const std::tm& value) {
    return value.tm_sec == -1 && value.tm_min == -1 && value.tm_hour == -1 && value.tm_mday == -1 &&
           value.tm_mon == -1 && value.tm_year == -1 && value.tm_wday == -1 &&
           value.tm_yday == -1 && value.tm_isdst == -1;
}

}  // namespace

// The range ends exactly at the epoch and at 3000-12-31 23:59:59 UTC, in UTC and in local time;
// a rejected date leaves the caller's tm as it was.
TEST_F(TimeZone, MakeTimeRangeLimits) {
    struct Case {
        const char* label;
        const char* zone;
        bool local;  // _mktime64, else _mkgmtime64
        std::tm value;
        __time64_t expected;
    };
    const Case cases[] = {
        {"utc epoch", kUtc, false, Tm(1970, 1, 1, 0, 0, 0), 0},
        {"utc one second before", kUtc, false, Tm(1969, 12, 31, 23, 59, 59), -1},
        {"utc upper limit", kUtc, false, Tm(3000, 12, 31, 23, 59, 59), _MAX__TIME64_T},
        {"utc one second past", kUtc, false, Tm(3001, 1, 1, 0, 0, 0), -1},
        {"local utc epoch", kUtc, true, Tm(1970, 1, 1, 0, 0, 0), 0},
        {"local utc upper limit", kUtc, true, Tm(3000, 12, 31, 23, 59, 59), _MAX__TIME64_T},
        {"moscow epoch", kMoscow, true, Tm(1970, 1, 1, 3, 0, 0), 0},
        {"moscow local midnight is before the epoch", kMoscow, true, Tm(1970, 1, 1, 0, 0, 0), -1},
        {"moscow one second before", kMoscow, true, Tm(1970, 1, 1, 2, 59, 59), -1},
        {"moscow upper limit", kMoscow, true, Tm(3001, 1, 1, 2, 59, 59), _MAX__TIME64_T},
        {"moscow one second past", kMoscow, true, Tm(3001, 1, 1, 3, 0, 0), -1},
        {"gm time ignores the zone", kMoscow, false, Tm(1970, 1, 1, 0, 0, 0), 0},
        {"year overflow", kUtc, false, Tm(2147483000, 1, 1, 0, 0, 0), -1},
    };
    for (const Case& c : cases) {
        Use(c.zone);
        std::tm value = c.value;
        errno = 0;
        const __time64_t got = c.local ? _mktime64(&value) : _mkgmtime64(&value);
        EXPECT_EQ(got, c.expected) << c.label;
        if (c.expected == -1) {
            EXPECT_EQ(errno, EINVAL) << c.label;
            EXPECT_EQ(Fields(value), Fields(c.value)) << c.label << ": tm must stay unchanged";
        }
    }
    errno = 0;
    EXPECT_EQ(_mktime64(nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(_mkgmtime64(nullptr), -1);
}

// Out-of-range fields must carry into the next field and the tm must come back normalised.
TEST_F(TimeZone, MakeTimeNormalisesFields) {
    Use(kUtc);
    struct Case {
        const char* label;
        std::tm value;
        const char* normalised;
    };
    std::tm month_13 = Tm(2024, 13, 5, 0, 0, 0);  // tm_mon 12
    std::tm negative_minutes = Tm(2024, 3, 1, 0, -1, 0);
    std::tm big_seconds = Tm(2024, 1, 1, 0, 0, 86400 * 31 + 61);
    std::tm wrong_wday = Tm(2024, 6, 15, 12, 0, 0);
    wrong_wday.tm_wday = 0;
    wrong_wday.tm_yday = 7;
    const Case cases[] = {
        {"month past december", month_13, "2025-01-05 00:00:00 wday 0 yday 4 dst 0"},
        {"day zero is last day of previous month", Tm(2024, 3, 0, 10, 0, 0),
         "2024-02-29 10:00:00 wday 4 yday 59 dst 0"},
        {"february 30 in a leap year", Tm(2024, 2, 30, 0, 0, 0),
         "2024-03-01 00:00:00 wday 5 yday 60 dst 0"},
        {"february 29 in a common year", Tm(2023, 2, 29, 0, 0, 0),
         "2023-03-01 00:00:00 wday 3 yday 59 dst 0"},
        {"negative minutes borrow from the day", negative_minutes,
         "2024-02-29 23:59:00 wday 4 yday 59 dst 0"},
        {"seconds carry through a month", big_seconds, "2024-02-01 00:01:01 wday 4 yday 31 dst 0"},
        {"wday and yday are outputs only", wrong_wday, "2024-06-15 12:00:00 wday 6 yday 166 dst 0"},
    };
    for (const Case& c : cases) {
        std::tm local = c.value;
        std::tm gm = c.value;
        EXPECT_GT(_mktime64(&local), 0) << c.label;
        EXPECT_GT(_mkgmtime64(&gm), 0) << c.label;
        EXPECT_EQ(Fields(local), c.normalised) << c.label;
        EXPECT_EQ(Fields(gm), c.normalised) << c.label;
    }
}

// tm_isdst decides how an hour that exists twice or not at all is read, and a wrong hint is
// corrected, not trusted; _mkgmtime64 ignores it.
TEST_F(TimeZone, MakeTimeDaylightSaving) {
    Use(kCentralEurope);
    struct Case {
        const char* label;
        std::tm value;
        __time64_t expected;
        const char* normalised;
    };
    const Case cases[] = {
        {"winter, rules decide", Tm(2024, 1, 15, 12, 0, 0, -1), 1705316400,
         "2024-01-15 12:00:00 wday 1 yday 14 dst 0"},
        {"summer, rules decide", Tm(2024, 7, 1, 12, 0, 0, -1), 1719828000,
         "2024-07-01 12:00:00 wday 1 yday 182 dst 1"},
        {"summer, said dst", Tm(2024, 7, 1, 12, 0, 0, 1), 1719828000,
         "2024-07-01 12:00:00 wday 1 yday 182 dst 1"},
        {"summer read as standard time", Tm(2024, 7, 1, 12, 0, 0, 0), 1719831600,
         "2024-07-01 13:00:00 wday 1 yday 182 dst 1"},
        {"gap, rules decide: clock moves on", Tm(2024, 3, 31, 2, 30, 0, -1), 1711848600,
         "2024-03-31 03:30:00 wday 0 yday 90 dst 1"},
        {"gap read as summer time", Tm(2024, 3, 31, 2, 30, 0, 1), 1711845000,
         "2024-03-31 01:30:00 wday 0 yday 90 dst 0"},
        {"overlap, first pass (dst)", Tm(2024, 10, 27, 2, 30, 0, 1), 1729989000,
         "2024-10-27 02:30:00 wday 0 yday 300 dst 1"},
        {"overlap, second pass (standard)", Tm(2024, 10, 27, 2, 30, 0, 0), 1729992600,
         "2024-10-27 02:30:00 wday 0 yday 300 dst 0"},
    };
    for (const Case& c : cases) {
        std::tm value = c.value;
        EXPECT_EQ(_mktime64(&value), c.expected) << c.label;
        EXPECT_EQ(Fields(value), c.normalised) << c.label;
    }

    std::tm gm = Tm(2024, 7, 1, 12, 0, 0, 1);
    EXPECT_EQ(_mkgmtime64(&gm), 1719835200);
    EXPECT_EQ(gm.tm_isdst, 0);
}

// Breaking a time down must follow the zone and refuse what _mktime64 would refuse.
TEST_F(TimeZone, LocalAndGmTime) {
    Use(kCentralEurope);
    struct Case {
        const char* label;
        __time64_t value;
        const char* local;  // null: out of range
        const char* gm;
    };
    const Case cases[] = {
        {"epoch", 0, "1970-01-01 01:00:00 wday 4 yday 0 dst 0",
         "1970-01-01 00:00:00 wday 4 yday 0 dst 0"},
        {"summer", 1719828000, "2024-07-01 12:00:00 wday 1 yday 182 dst 1",
         "2024-07-01 10:00:00 wday 1 yday 182 dst 0"},
        {"upper limit", _MAX__TIME64_T, "3001-01-01 00:59:59 wday 4 yday 0 dst 0",
         "3000-12-31 23:59:59 wday 3 yday 364 dst 0"},
        {"one second before the epoch", -1, nullptr, nullptr},
        {"one second past the limit", _MAX__TIME64_T + 1, nullptr, nullptr},
        {"most negative", INT64_MIN, nullptr, nullptr},
    };
    // A broken-down time as expected (null: refused with EINVAL).
    const auto expect = [](const std::tm* got, const char* expected, const char* label) {
        if (expected == nullptr) {
            EXPECT_EQ(got, nullptr) << label;
            EXPECT_EQ(errno, EINVAL) << label;
            return;
        }
        ASSERT_NE(got, nullptr) << label;
        EXPECT_EQ(Fields(*got), expected) << label;
    };
    for (const Case& c : cases) {
        errno = 0;
        expect(_localtime64(&c.value), c.local, c.label);
        errno = 0;
        expect(_gmtime64(&c.value), c.gm, c.label);
    }
    EXPECT_EQ(_localtime64(nullptr), nullptr);
    EXPECT_EQ(_gmtime64(nullptr), nullptr);
}

// A zone change through TZ and tzset must reach _localtime64 as it reaches _mktime64.
TEST_F(TimeZone, LocalTimeFollowsZoneChange) {
    const __time64_t noon_utc = 1705320000;  // 2024-01-15 12:00:00 UTC
    Use(kUtc);
    EXPECT_EQ(_localtime64(&noon_utc)->tm_hour, 12);
    Use(kMoscow);
    EXPECT_EQ(_localtime64(&noon_utc)->tm_hour, 15);
    std::tm value = Tm(2024, 1, 15, 15, 0, 0, -1);
    EXPECT_EQ(_mktime64(&value), noon_utc);
    // TZ changed without tzset, here or by another thread, is seen as well.
    setenv("TZ", kUtc, 1);
    EXPECT_EQ(_localtime64(&noon_utc)->tm_hour, 12);
    std::thread([] { setenv("TZ", kMoscow, 1); }).join();
    EXPECT_EQ(_localtime64(&noon_utc)->tm_hour, 15);
}

// The _s forms: a null destination is left alone, a bad time marks every field -1.
TEST_F(TimeZone, SecureFormsReportEinval) {
    Use(kUtc);
    const __time64_t good = 86400;
    const __time64_t negative = -1;
    const __time64_t too_late = _MAX__TIME64_T + 1;
    using Split = errno_t (*)(std::tm*, const __time64_t*);
    const struct {
        const char* label;
        Split split;
    } functions[] = {{"_localtime64_s", _localtime64_s}, {"_gmtime64_s", _gmtime64_s}};
    for (const auto& f : functions) {
        std::tm value{};
        EXPECT_EQ(f.split(&value, &good), 0) << f.label;
        EXPECT_EQ(Fields(value), "1970-01-02 00:00:00 wday 5 yday 1 dst 0") << f.label;

        for (const __time64_t* bad :
             {static_cast<const __time64_t*>(nullptr), &negative, &too_late}) {
            value = Tm(2024, 1, 1, 0, 0, 0);
            errno = 0;
            EXPECT_EQ(f.split(&value, bad), EINVAL) << f.label;
            EXPECT_EQ(errno, EINVAL) << f.label;
            EXPECT_TRUE(AllMinusOne(value)) << f.label << ": " << Fields(value);
        }
        errno = 0;
        EXPECT_EQ(f.split(nullptr, &good), EINVAL) << f.label;
        EXPECT_EQ(errno, EINVAL) << f.label;
    }
}

// The returned buffer belongs to the calling thread: another thread's call must not change it.
TEST_F(TimeZone, BufferIsPerThread) {
    Use(kUtc);
    const __time64_t mine = 0;
    const std::tm* result = _gmtime64(&mine);
    ASSERT_NE(result, nullptr);
    const std::tm* other = nullptr;
    std::thread([&] {
        const __time64_t theirs = _MAX__TIME64_T;
        other = _gmtime64(&theirs);
    }).join();
    EXPECT_NE(result, other);
    EXPECT_EQ(Fields(*result), "1970-01-01 00:00:00 wday 4 yday 0 dst 0");
}

// _time64 must give the clock's time and store it where asked.
TEST(Time64, ReadsTheClock) {
    const auto seconds = [] {
        return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
            .time_since_epoch()
            .count();
    };
    const __time64_t before = seconds();
    __time64_t stored = -5;
    const __time64_t now = _time64(&stored);
    const __time64_t after = seconds();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    EXPECT_EQ(stored, now);
    EXPECT_GE(_time64(nullptr), now);
}

TEST(DiffTime64, SubtractsAndRejectsNegativeTimes) {
    EXPECT_EQ(_difftime64(_MAX__TIME64_T, 0), 32535215999.0);
    EXPECT_EQ(_difftime64(10, 70), -60.0);
    errno = 0;
    EXPECT_EQ(_difftime64(-1, 5), 0.0);
    EXPECT_EQ(errno, EINVAL);
}
