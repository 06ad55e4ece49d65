// _ftime64, the process clock and the performance counter.
#include "crt/timeb.h"

#include "crt/clock.h"
#include "kernel/perf_counter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <ctime>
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
    const std::time_t before = std::time(nullptr);
    const __timeb64 utc = NowIn("UTC0");
    const __timeb64 moscow = NowIn("MSK-3");
    const __timeb64 new_york_summer = NowIn("EST5EDT,J1,J365/25");  // daylight time all year
    const std::time_t after = std::time(nullptr);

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

// The process clock counts wall-clock milliseconds (a sleeping process still advances it),
// which POSIX clock() does not.
TEST(ProcessClock, CountsWallClockMilliseconds) {
    const std::int32_t start = platform::ProcessClock();
    EXPECT_GE(start, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GE(platform::ProcessClock() - start, 30);
    EXPECT_EQ(platform::kProcessClocksPerSec, 1000);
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
