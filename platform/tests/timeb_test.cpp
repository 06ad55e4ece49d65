// _ftime64, the process clock and the performance counter.
#include "crt/timeb.h"

#include "crt/clock.h"
#include "crt/time.h"
#include "kernel/perf_counter.h"
#include "testing/process_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <latch>
#include <string>
#include <thread>
namespace {

// Sets TZ for the length of a test and restores it.
class ZoneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        had_zone_ = old != nullptr;
        if (had_zone_) old_zone_ = old;
    }
    void TearDown() override {
        if (had_zone_) {
            ::setenv("TZ", old_zone_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    static __timeb64 NowIn(const char* zone) {
        ::setenv("TZ", zone, 1);
        __timeb64 now;
        _ftime64(&now);
        return now;
    }

private:
    bool had_zone_ = false;
    std::string old_zone_;
};

}  // namespace

// The block's layout is stored byte by byte in trace messages; a changed offset breaks them.
TEST(Timeb, BlockLayout) {
    EXPECT_EQ(offsetof(__timeb64, time), 0u);
    EXPECT_EQ(offsetof(__timeb64, millitm), 8u);
    EXPECT_EQ(offsetof(__timeb64, timezone), 10u);
    EXPECT_EQ(offsetof(__timeb64, dstflag), 12u);
}

// The seconds must be UTC whatever the zone, and the zone must be the standard time's minutes
// west with the daylight-saving flag apart (a zone east of UTC has a negative value).
TEST_F(ZoneFixture, FillsUtcSecondsAndTheZone) {
    const __time64_t before = _time64(nullptr);
    const __timeb64 utc = NowIn("UTC0");
    const __timeb64 moscow = NowIn("MSK-3");
    const __timeb64 new_york_summer = NowIn("EST5EDT,J1,J365/25");  // daylight time all year
    const __time64_t after = _time64(nullptr);

    EXPECT_GE(utc.time, before);
    EXPECT_LE(moscow.time, after);
    EXPECT_LT(utc.millitm, 1000);
    EXPECT_EQ(utc.timezone, 0);
    EXPECT_EQ(utc.dstflag, 0);
    EXPECT_EQ(moscow.timezone, -180);
    EXPECT_EQ(moscow.dstflag, 0);
    EXPECT_EQ(new_york_summer.timezone, 300) << "standard time, not the daylight offset";
    EXPECT_NE(new_york_summer.dstflag, 0);
}

// A thread that has read the zone once must still see a later change of TZ, made by another
// thread and without tzset().
TEST_F(ZoneFixture, EachThreadFollowsAChangeOfTz) {
    ::setenv("TZ", "MSK-3", 1);
    std::latch first_read(1);
    std::latch zone_changed(1);
    __timeb64 before{};
    __timeb64 after{};
    std::thread reader([&] {
        _ftime64(&before);
        first_read.count_down();
        zone_changed.wait();
        _ftime64(&after);
    });
    first_read.wait();
    ::setenv("TZ", "EST5", 1);
    zone_changed.count_down();
    reader.join();
    EXPECT_EQ(before.timezone, -180);
    EXPECT_EQ(after.timezone, 300);
}

// The process clock counts wall-clock milliseconds (a sleeping process still advances it),
// which POSIX clock() does not.
TEST(ProcessClock, CountsWallClockMilliseconds) {
    const std::int32_t start = platform::ProcessClock();
    EXPECT_GE(start, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GE(platform::ProcessClock() - start, 30);
    EXPECT_EQ(platform::kProcessClocksPerSec, 1000);
}

// Windows' clock() gives -1 once the milliseconds no longer fit its 32 bits (after about 24.8
// days) instead of wrapping to a negative count.
TEST(ProcessClock, MinusOneOnceItNoLongerFits) {
    using std::chrono::milliseconds;
    const struct {
        milliseconds elapsed;
        std::int32_t ticks;
    } cases[] = {
        {milliseconds(0), 0},
        {milliseconds(1500), 1500},
        {std::chrono::hours(24 * 24), 2073600000},
        {milliseconds(2147483647), 2147483647},
        {milliseconds(2147483648LL), -1},
        {std::chrono::hours(24 * 30), -1},
        {milliseconds(4294967296LL + 5), -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::testing::ProcessClockAfter(c.elapsed), c.ticks)
            << c.elapsed.count() << " ms";
    }
}

// _time64 and _ftime64 read one clock: a _time64 taken right after an _ftime64 never shows an
// earlier second, nor the next _ftime64 an earlier one than that _time64. The pairs run at least
// a million times and across a change of second, where a coarser clock lags behind.
TEST(ClockPair, NeverGoesBackwards) {
    const __time64_t first = _time64(nullptr);
    __time64_t previous = first;
    for (long round = 0; round < 1'000'000 || previous == first; ++round) {
        __timeb64 precise;
        _ftime64(&precise);
        ASSERT_GE(precise.time, previous) << "round " << round;
        previous = _time64(nullptr);
        ASSERT_GE(previous, precise.time) << "round " << round;
    }
}

// The counter must be monotonic and agree with its frequency.
TEST(PerformanceCounter, MonotonicAtItsFrequency) {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER first{};
    LARGE_INTEGER second{};
    ASSERT_EQ(QueryPerformanceFrequency(&frequency), TRUE);
    ASSERT_EQ(QueryPerformanceCounter(&first), TRUE);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(QueryPerformanceCounter(&second), TRUE);
    EXPECT_GT(frequency.QuadPart, 0);
    EXPECT_GE((second.QuadPart - first.QuadPart) * 1000 / frequency.QuadPart, 20);
    EXPECT_EQ(QueryPerformanceCounter(nullptr), FALSE);
    EXPECT_EQ(QueryPerformanceFrequency(nullptr), FALSE);
}
