// The next-run calculator under pinned time zones (POSIX rules, daylight saving in central
// Europe: 2026-03-29 02:00 -> 03:00 and 2026-10-25 03:00 -> 02:00): the cases of each frequency,
// deactivation, and a property test against a reference that steps through local days.
#include "datastruct/task_schedule_calculator.h"

#include "datastruct/task_schedule_ser.h"
#include "datastruct/variant_helpers.h"

#include "crt/time.h"
#include "testing/time_zone.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>

namespace {

using Orvex::Settings::TaskSchedule;
using platform::testing::kCentralEurope;
using platform::testing::kUtc;
using NextRun = platform::testing::TimeZoneTest;

// Start times are seconds after local midnight, so 10:00 is 36000.
constexpr ULONG kTen = 10 * 3600;

// The local time of a wall-clock date and time, the zone's rules deciding daylight saving.
__time64_t Local(int year, int month, int day, int hour = 0, int minute = 0) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so March 2026 goes in as 126 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // With 0 here a summer date would be read as standard time, and 10:00 on 2026-06-01 would
    // become 11:00 on the summer clock.
    t.tm_isdst = -1;
    // The conversion uses the zone in force at the moment of the call, so a test has to call Use
    // before it builds its times.
    return _mktime64(&t);
}

// Times are compared as local text, so a failure shows dates instead of raw seconds. The text
// stops at minutes: two times that differ by a few seconds within one minute compare equal.
std::string Text(__time64_t time) {
    // 0 is the calculator's answer for no next run, so it gets its own word and does not read as a
    // date in 1970.
    if (time == 0) return "none";
    std::tm local{};
    if (_localtime64_s(&local, &time) != 0) return "invalid";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M %a", &local);
    return text;
}

// Sets no weekdays and no deactivation; Weekly and Deactivated add those on top.
LocalTaskSchedule Schedule(TaskSchedule::FrequencyType frequency, unsigned short unitCount,
                           __time64_t activate, ULONG startTime = kTen) {
    LocalTaskSchedule s;
    s.Enable = true;
    s.Frequency = frequency;
    s.UnitCount = unitCount;
    s.ActivateTime = activate;
    s.StartTime = startTime;
    return s;
}

// Bit n of days stands for weekday n as in tm_wday, Sunday being bit 0. The start time stays at
// the default 10:00.
LocalTaskSchedule Weekly(unsigned short unitCount, unsigned char days, __time64_t activate) {
    LocalTaskSchedule s = Schedule(TaskSchedule::kWeekly, unitCount, activate);
    s.DaysOfWeek = days;
    return s;
}

// Takes the schedule by value and returns the changed copy, so it can wrap a call to Schedule or
// Weekly directly.
LocalTaskSchedule Deactivated(LocalTaskSchedule s, __time64_t deactivate) {
    s.EnableDeactivate = true;
    s.DeactivateTime = deactivate;
    return s;
}

constexpr unsigned char kMonday = 1 << 1;
constexpr unsigned char kFriday = 1 << 5;

// One question to the calculator: asked at the moment from, it should answer expected, where 0
// means no next run.
struct Case {
    const char* name;
    LocalTaskSchedule schedule;
    __time64_t from;
    __time64_t expected;
};

// Runs the half-open range from begin to end. EXPECT_EQ lets the remaining cases run after a
// mismatch, and the case name tells which one failed.
void Check(const Case* begin, const Case* end) {
    const TaskScheduleCalculator calculator;
    for (const Case* c = begin; c != end; ++c) {
        EXPECT_EQ(Text(calculator.NextRunTime(c->schedule, c->from)), Text(c->expected)) << c->name;
    }
}

// Catches the day count not rounded to the unit, the first-start rule missing, a single run
// repeated, and a start past the deactivation answered.
TEST_F(NextRun, HourlyDailyAndSingleRuns) {
    Use(kCentralEurope);
    const __time64_t monday = Local(2026, 1, 5);
    const __time64_t first = Local(2026, 1, 5, 10);
    const auto daily = Schedule(TaskSchedule::kDaily, 1, monday);
    // Counted from Monday the 5th, the runs fall on the 5th, 7th and 9th. Asked on the 7th at
    // 10:30, that day's run has passed and the 8th is not a multiple of two, which leaves the 9th.
    const auto everyTwoDays = Schedule(TaskSchedule::kDaily, 2, monday);
    // The hours count on from the 10:00 start: 10, 13, 16, 19, 22, then 01:00 the next day. That
    // is why 23:59 leads to the 6th at 01:00 and not back to 10:00.
    const auto hourly = Schedule(TaskSchedule::kHourly, 3, monday);
    const auto once = Schedule(TaskSchedule::kOnce, 0, monday);
    // A run exactly at the moment asked counts as the next run; one second later it is past, hence
    // first + 1. A unit count of 0 still answers the first start and has no run after it.
    const Case cases[] = {
        {"daily, Wednesday 09:00", daily, Local(2026, 1, 7, 9), Local(2026, 1, 7, 10)},
        {"daily, Wednesday 10:30", daily, Local(2026, 1, 7, 10, 30), Local(2026, 1, 8, 10)},
        {"every two days, Wednesday 10:30", everyTwoDays, Local(2026, 1, 7, 10, 30),
         Local(2026, 1, 9, 10)},
        {"every two days, Tuesday", everyTwoDays, Local(2026, 1, 6, 8), Local(2026, 1, 7, 10)},
        {"daily, before activation", daily, Local(2025, 12, 1), first},
        {"daily, at the first start", daily, first, first},
        {"hourly, at the first start", hourly, first, first},
        {"once, at the first start", once, first, first},
        {"once, before", once, Local(2026, 1, 4, 12), first},
        {"once, after", once, first + 1, 0},
        {"every three hours, 11:00", hourly, Local(2026, 1, 5, 11), Local(2026, 1, 5, 13)},
        {"every three hours, 13:00", hourly, Local(2026, 1, 5, 13), Local(2026, 1, 5, 13)},
        {"every three hours, 23:59", hourly, Local(2026, 1, 5, 23, 59), Local(2026, 1, 6, 1)},
        {"hourly, unit count 0", Schedule(TaskSchedule::kHourly, 0, monday), first + 1, 0},
        {"daily, unit count 0", Schedule(TaskSchedule::kDaily, 0, monday), first + 1, 0},
        {"daily, unit count 0, before", Schedule(TaskSchedule::kDaily, 0, monday), first, first},
    };
    Check(std::begin(cases), std::end(cases));
}

// Catches the deactivation tested on the first start, not tested on later runs, or the moment
// of deactivation itself refused.
TEST_F(NextRun, Deactivation) {
    Use(kCentralEurope);
    const __time64_t monday = Local(2026, 1, 5);
    const __time64_t first = Local(2026, 1, 5, 10);
    const __time64_t early = Local(2026, 1, 5, 8);  // before the first start
    // Noon on Friday lies between that day's 10:00 run and Saturday's. Asked at 09:00 the Friday
    // run still counts; asked at 11:00 the next would be Saturday at 10:00, past the deactivation,
    // so the answer is none.
    const __time64_t friday = Local(2026, 1, 9, 12);
    // Two separate limits are checked. A question later than the deactivation gets none. A later
    // run past the deactivation gets none too, but the first start is answered even when it lies
    // past it, as with 10:00 against a deactivation at 08:00.
    const Case cases[] = {
        {"daily, first start after deactivation",
         Deactivated(Schedule(TaskSchedule::kDaily, 1, monday), early), Local(2026, 1, 5, 7),
         first},
        {"hourly, first start after deactivation",
         Deactivated(Schedule(TaskSchedule::kHourly, 1, monday), early), Local(2026, 1, 5, 7),
         first},
        {"once, first start after deactivation",
         Deactivated(Schedule(TaskSchedule::kOnce, 0, monday), early), Local(2026, 1, 5, 7), first},
        {"daily, next run after deactivation",
         Deactivated(Schedule(TaskSchedule::kDaily, 1, monday), friday), Local(2026, 1, 9, 11), 0},
        {"daily, next run before deactivation",
         Deactivated(Schedule(TaskSchedule::kDaily, 1, monday), friday), Local(2026, 1, 9, 9),
         Local(2026, 1, 9, 10)},
        {"daily, asked at the deactivation",
         Deactivated(Schedule(TaskSchedule::kDaily, 1, monday), Local(2026, 1, 9, 10)),
         Local(2026, 1, 9, 10), Local(2026, 1, 9, 10)},
        {"daily, asked after deactivation",
         Deactivated(Schedule(TaskSchedule::kDaily, 1, monday), early), early + 1, 0},
        {"once, asked after deactivation",
         Deactivated(Schedule(TaskSchedule::kOnce, 0, monday), early), early + 1, 0},
        {"hourly, next run after deactivation",
         Deactivated(Schedule(TaskSchedule::kHourly, 1, monday), Local(2026, 1, 5, 11, 30)),
         Local(2026, 1, 5, 11, 10), 0},
        {"weekly, next run after deactivation", Deactivated(Weekly(1, kMonday, monday), friday),
         Local(2026, 1, 6), 0},
        {"weekly, asked after deactivation", Deactivated(Weekly(1, kMonday, monday), friday),
         friday + 1, 0},
    };
    Check(std::begin(cases), std::end(cases));
}

// Catches weeks counted from the activation day instead of its Sunday, a weekday before the
// activation day taken in the first week, and the unit count ignored.
TEST_F(NextRun, Weekly) {
    Use(kCentralEurope);
    const __time64_t wednesday = Local(2026, 1, 7);  // the week of Sunday 2026-01-04
    // With unit 2 the weeks starting on Sunday 4 January, 18 January and 1 February count. Monday
    // the 5th precedes the activation, so Monday alone first runs on the 19th, while Friday the
    // 9th still belongs to week 0. A weekly schedule has no first-start answer: asked before
    // activation, it gives the first chosen weekday.
    const Case cases[] = {
        {"Monday, unit 1, the Tuesday before", Weekly(1, kMonday, wednesday), Local(2026, 1, 6),
         Local(2026, 1, 12, 10)},
        {"Monday, unit 2, the Tuesday before", Weekly(2, kMonday, wednesday), Local(2026, 1, 6),
         Local(2026, 1, 19, 10)},
        {"Monday and Friday, unit 2, the Tuesday before", Weekly(2, kMonday | kFriday, wednesday),
         Local(2026, 1, 6), Local(2026, 1, 9, 10)},
        {"unit 2, week 0's Friday passed", Weekly(2, kMonday | kFriday, wednesday),
         Local(2026, 1, 10), Local(2026, 1, 19, 10)},
        {"unit 2, week 2's Monday passed", Weekly(2, kMonday | kFriday, wednesday),
         Local(2026, 1, 20), Local(2026, 1, 23, 10)},
        {"unit 2, week 2 over", Weekly(2, kMonday | kFriday, wednesday), Local(2026, 1, 24),
         Local(2026, 2, 2, 10)},
        {"unit 2, at week 4's Monday run", Weekly(2, kMonday | kFriday, wednesday),
         Local(2026, 2, 2, 10), Local(2026, 2, 2, 10)},
        {"Wednesday, on the activation day", Weekly(1, 1 << 3, wednesday), Local(2026, 1, 7, 9),
         Local(2026, 1, 7, 10)},
        {"unit count 0", Weekly(0, kMonday, wednesday), Local(2026, 1, 6), 0},
        {"no weekday", Weekly(1, 0, wednesday), Local(2026, 1, 6), 0},
    };
    Check(std::begin(cases), std::end(cases));
}

// Catches the wall-clock time lost across a change of daylight saving (09:00 or 11:00 instead
// of 10:00) on the day of a change, after it, and for a schedule activated on it, and a start
// put back by the hour answered although it lies before the question.
TEST_F(NextRun, DaylightSavingKeepsTheWallClock) {
    Use(kCentralEurope);
    // Activated in standard time, so adding whole days of 86400 seconds to the 10:00 start would
    // show 11:00 after 29 March.
    const __time64_t winter = Local(2026, 3, 23);  // a Monday
    // The opposite direction: activated in summer time, plain 86400-second steps would show 09:00
    // after 25 October.
    const __time64_t summer = Local(2026, 10, 19);
    const auto daily = Schedule(TaskSchedule::kDaily, 1, winter);
    const auto fromSummer = Schedule(TaskSchedule::kDaily, 1, summer);
    const auto everyTwo = Schedule(TaskSchedule::kDaily, 2, winter);
    const auto hourly = Schedule(TaskSchedule::kHourly, 1, winter);
    // Both clock changes fall on a Sunday, so bit 0 is needed to have a weekly run on the day
    // itself.
    const auto weekly = Weekly(1, kMonday | (1 << 0), winter);
    // The 1 June 10:30 case is the delicate one. Fixed steps from winter give 11:00 that day,
    // which looks like a future run; put back to 10:00 it is already past, so the answer has to
    // move on to 2 June.
    const Case cases[] = {
        {"daily, the day it begins", daily, Local(2026, 3, 28, 12), Local(2026, 3, 29, 10)},
        {"daily, the day after", daily, Local(2026, 3, 29, 12), Local(2026, 3, 30, 10)},
        {"daily, summer, before 10:00", daily, Local(2026, 6, 1, 9, 30), Local(2026, 6, 1, 10)},
        {"daily, summer, 10:30", daily, Local(2026, 6, 1, 10, 30), Local(2026, 6, 2, 10)},
        {"daily, summer, 11:00", daily, Local(2026, 6, 1, 11), Local(2026, 6, 2, 10)},
        {"daily, the day it ends", fromSummer, Local(2026, 10, 24, 12), Local(2026, 10, 25, 10)},
        {"daily, after it ends", fromSummer, Local(2026, 10, 26, 9), Local(2026, 10, 26, 10)},
        {"daily, winter to winter across summer", daily, Local(2026, 12, 1, 10, 1),
         Local(2026, 12, 2, 10)},
        {"every two days, summer", everyTwo, Local(2026, 4, 1, 10, 30), Local(2026, 4, 2, 10)},
        {"daily, activated the day it begins",
         Schedule(TaskSchedule::kDaily, 1, Local(2026, 3, 29)), Local(2026, 3, 29, 0, 30),
         Local(2026, 3, 29, 10)},
        {"daily, activated the day it begins, the day after",
         Schedule(TaskSchedule::kDaily, 1, Local(2026, 3, 29)), Local(2026, 3, 29, 12),
         Local(2026, 3, 30, 10)},
        {"daily, activated the day it ends, winter",
         Schedule(TaskSchedule::kDaily, 1, Local(2026, 10, 25)), Local(2026, 12, 1, 12),
         Local(2026, 12, 2, 10)},
        {"hourly, summer, 10:30", hourly, Local(2026, 6, 1, 10, 30), Local(2026, 6, 1, 11)},
        {"hourly, summer, 11:00", hourly, Local(2026, 6, 1, 11), Local(2026, 6, 1, 11)},
        {"weekly, the Sunday it begins", weekly, Local(2026, 3, 28), Local(2026, 3, 29, 10)},
        {"weekly, the Monday after", weekly, Local(2026, 3, 29, 11), Local(2026, 3, 30, 10)},
        {"weekly, the Sunday it ends", weekly, Local(2026, 10, 24), Local(2026, 10, 25, 10)},
    };
    Check(std::begin(cases), std::end(cases));
}

// Catches a frequency without a next run answered, and a disabled schedule answered.
TEST_F(NextRun, NoNextRun) {
    Use(kUtc);
    const __time64_t monday = Local(2026, 1, 5);
    const TaskScheduleCalculator calculator;
    for (const auto frequency :
         {TaskSchedule::kNoSchedule, TaskSchedule::kAtApplicationStart,
          TaskSchedule::kAfterBasesUpdate, TaskSchedule::kByAdministrationServer}) {
        LocalTaskSchedule s = Schedule(frequency, 1, monday);
        // With the seven weekday bits set, an empty weekday mask cannot be the reason for the
        // answer 0.
        s.DaysOfWeek = 0x7F;
        EXPECT_EQ(calculator.NextRunTime(s, monday - 1), 0) << frequency;
    }
    LocalTaskSchedule disabled = Schedule(TaskSchedule::kDaily, 1, monday);
    disabled.Enable = false;
    // Asked before the first start, an enabled daily schedule would answer that start, so Enable
    // alone decides here.
    EXPECT_EQ(calculator.NextRunTime(disabled, monday - 1), 0);
}

// Catches the stored schedule's conversion and the calculator disagreeing: frequency 100 as it
// arrives from the administration server, a packed 0 and years above 2500 as -1, and 10:00 kept
// when the stored record changes through the page's byte-array form.
TEST_F(NextRun, FromTheStoredRecord) {
    Use(kCentralEurope);
    // Puts the year at bit 48, the month at bit 40 and the day at bit 32, leaving the low 32 bits
    // zero. 2026-03-23 becomes 0x07EA031700000000.
    constexpr auto Pack = [](LONGLONG year, LONGLONG month, LONGLONG day) {
        return year << 48 | month << 40 | day << 32;
    };
    TaskSchedule stored;
    stored.Enable = true;
    stored.Frequency = TaskSchedule::kDaily;
    stored.UnitCount = 1;
    stored.ActivateTime = Pack(2026, 3, 23);
    stored.StartTime = kTen;
    VARIANT bytes{};
    ASSERT_TRUE(Orvex::Settings::SerializeTaskScheduleToVariant(stored, &bytes));
    TaskSchedule read;
    ASSERT_TRUE(Orvex::Settings::ParseTaskSchedule(bytes, read));
    // Releases the array held by the VARIANT, so it has to come after the parse.
    EXPECT_EQ(VariantClear(&bytes), S_OK);
    EXPECT_EQ(read, stored);

    const TaskScheduleCalculator calculator;
    // Takes the path from stored record to answer: conversion to local time first, then the
    // calculator.
    const auto next = [&](const TaskSchedule& s, __time64_t from) {
        return Text(calculator.NextRunTime(Orvex::Settings::TaskScheduleToLocalTime(s), from));
    };
    // The activation lies before the March change and the question after it, so this also checks
    // that a converted date keeps 10:00 in summer.
    EXPECT_EQ(next(read, Local(2026, 4, 2, 10, 30)), Text(Local(2026, 4, 3, 10)));
    read.StartTime = 9 * 3600 + 15 * 60;  // 10:00 changed to 09:15
    EXPECT_EQ(next(read, Local(2026, 4, 2, 10, 30)), Text(Local(2026, 4, 3, 9, 15)));

    TaskSchedule byServer = stored;
    byServer.Frequency = TaskSchedule::kByAdministrationServer;
    EXPECT_EQ(next(byServer, Local(2026, 4, 2)), "none");

    // The same value goes into both dates, so the conversion of each is checked for -1.
    for (const LONGLONG packed : {LONGLONG{0}, Pack(2501, 1, 1), Pack(1969, 12, 31)}) {
        TaskSchedule s = stored;
        s.ActivateTime = packed;
        s.DeactivateTime = packed;
        const LocalTaskSchedule local = Orvex::Settings::TaskScheduleToLocalTime(s);
        EXPECT_EQ(local.ActivateTime, -1) << std::hex << packed;
        EXPECT_EQ(local.DeactivateTime, -1) << std::hex << packed;
    }
    EXPECT_EQ(Orvex::Settings::TaskScheduleToLocalTime(stored).ActivateTime, Local(2026, 3, 23));
}

// Catches a null pointer written, 0 moved, and the three kinds of check mixed up.
TEST_F(NextRun, AdjustForDaylightSaving) {
    Use(kCentralEurope);
    const __time64_t winter = Local(2026, 3, 28, 10);
    const __time64_t summer = Local(2026, 3, 30, 10);
    // The clock has already moved at 02:00, so 10:00 on this day is summer time.
    const __time64_t changeDay = Local(2026, 3, 29, 10);
    constexpr __time64_t H = 3600;
    bool adjusted = false;
    // A time of 0 stays 0 with both checks switched on, and the flag keeps its false.
    EXPECT_EQ(AdjustForDaylightSaving(0, winter, &adjusted, true, true), 0);
    EXPECT_FALSE(adjusted);
    EXPECT_EQ(AdjustForDaylightSaving(summer, winter, nullptr, false, false), summer);
    // The first time is shifted by the difference between its offset and that of the second. A
    // start computed as 11:00 in summer from a winter base comes back to 10:00 by losing an hour;
    // the reverse case below gains one.
    EXPECT_EQ(AdjustForDaylightSaving(summer, winter, &adjusted, true, false), summer - H);
    EXPECT_TRUE(adjusted);
    EXPECT_EQ(AdjustForDaylightSaving(winter, summer, nullptr, true, false), winter + H);
    // With both switches off, a time that itself lies on the day of a change is still shifted. The
    // fifth argument extends this to a second time on such a day, as the next two lines show.
    EXPECT_EQ(AdjustForDaylightSaving(changeDay, winter, nullptr, false, false), changeDay - H);
    EXPECT_EQ(AdjustForDaylightSaving(summer, changeDay, nullptr, false, true), summer - H);
    EXPECT_EQ(AdjustForDaylightSaving(summer, changeDay, nullptr, false, false), summer);
    // A negative second time gives no offset to compare with, so the first comes back unchanged.
    EXPECT_EQ(AdjustForDaylightSaving(summer, -5, nullptr, true, true), summer);
}

// A reference that walks local calendar days and asks the zone for the wall-clock start of each.
class Reference {
public:
    // The activation must already have been through _mktime64, because Next reads its tm_wday.
    Reference(std::tm activation, const LocalTaskSchedule& s) : day_(activation), s_(s) {}

    __time64_t Next(__time64_t now) const {
        // Tested before the first start, so a question past the deactivation gets none even when
        // the first start is still ahead.
        if (s_.EnableDeactivate && now > s_.DeactivateTime) return 0;
        const __time64_t first = Start(0);
        // Returned without a look at the deactivation, the same rule the Deactivation cases fix.
        // Weekly is left out because the activation day need not be a chosen weekday.
        if (s_.Frequency != TaskSchedule::kWeekly && now <= first) return first;
        if (s_.Frequency == TaskSchedule::kOnce) return 0;
        // The walk has no upper bound and divides by the unit count. It needs a unit count of at
        // least 1 and, for weekly, at least one weekday bit; a frequency other than daily is
        // treated as weekly here.
        for (int i = 0;; ++i) {
            const int weekday = (day_.tm_wday + i) % 7;
            // Adding tm_wday makes the division count weeks from the Sunday of the activation
            // week. For a Wednesday (3) and unit 2, Monday at i = 5 gives 8 / 7 = 1 and is
            // skipped; at i = 12 it gives 15 / 7 = 2 and runs.
            const bool runs = s_.Frequency == TaskSchedule::kDaily
                                  ? i % s_.UnitCount == 0
                                  : ((day_.tm_wday + i) / 7) % s_.UnitCount == 0 &&
                                        (s_.DaysOfWeek & (1 << weekday)) != 0;
            if (!runs) continue;
            const __time64_t t = Start(i);
            // Starts grow with i, so the first one not before now is the next run. If it lies past
            // the deactivation, the later ones do too, and the search can end with 0.
            if (t >= now) return s_.EnableDeactivate && t > s_.DeactivateTime ? 0 : t;
        }
    }

private:
    __time64_t Start(int days) const {
        // Works on a copy, since _mktime64 rewrites the fields it is given.
        std::tm t = day_;
        // The day may run past the end of the month; _mktime64 carries it over, so 35 January
        // becomes 4 February.
        t.tm_mday += days;
        // 33300 seconds give hour 9 and minute 15. Seconds below a minute are dropped, which suits
        // start times in whole minutes.
        t.tm_hour = static_cast<int>(s_.StartTime / 3600);
        t.tm_min = static_cast<int>(s_.StartTime / 60 % 60);
        // The stored day carries the daylight saving flag of the activation day. Keeping it would
        // shift starts on the other side of a change by an hour.
        t.tm_isdst = -1;
        return _mktime64(&t);
    }

    std::tm day_;
    LocalTaskSchedule s_;
};

// Random daily, weekly and single-run schedules against the reference, asked at random moments
// up to two years after activation. Start times avoid the hours the clock skips or repeats,
// where the wall-clock start is not one time.
TEST_F(NextRun, AgreesWithDayByDayReference) {
    Use(kCentralEurope);
    // A fixed seed repeats the same schedules on each run, so a failure can be reproduced.
    std::mt19937 random(20260329);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const TaskScheduleCalculator calculator;
    const TaskSchedule::FrequencyType frequencies[] = {TaskSchedule::kDaily, TaskSchedule::kWeekly,
                                                       TaskSchedule::kOnce};
    for (int compared = 0; compared < 6000; ++compared) {
        std::tm day{};
        day.tm_year = 2025 - 1900;
        day.tm_mon = 0;
        // Counted from 1 January 2025, day 1095 is 31 December 2027, so activations spread over
        // three years and both kinds of clock change.
        day.tm_mday = pick(1, 3 * 365);
        day.tm_isdst = -1;
        // Also normalises day and fills in its tm_wday, so it has to run before the Reference is
        // built from it.
        const __time64_t activate = _mktime64(&day);

        const TaskSchedule::FrequencyType frequency = frequencies[pick(0, 2)];
        int hour = pick(0, 20);
        if (hour >= 1) hour += 3;  // 0 or 4 to 23
        LocalTaskSchedule s = Schedule(frequency, static_cast<unsigned short>(pick(1, 4)), activate,
                                       static_cast<ULONG>(hour * 3600 + pick(0, 59) * 60));
        // Starts at 1 so that a weekday is set; with 0 the reference would search for a weekly run
        // without end.
        s.DaysOfWeek = static_cast<unsigned char>(pick(1, 127));
        if (pick(0, 3) == 0) {
            s.EnableDeactivate = true;
            // The range begins two days before activation, so some schedules are deactivated
            // before their first start.
            s.DeactivateTime = activate + pick(-2, 200) * 86400LL + pick(0, 86399);
        }
        // Reaches ten days back, to cover questions before activation, and well beyond the latest
        // deactivation.
        const __time64_t from = activate + pick(-10, 700) * 86400LL + pick(0, 86399);
        const Reference reference(day, s);
        const __time64_t expected = reference.Next(from);
        // Stops at the first mismatch instead of reporting thousands, and prints the inputs needed
        // to rebuild that schedule as a named case.
        ASSERT_EQ(Text(calculator.NextRunTime(s, from)), Text(expected))
            << "frequency " << frequency << ", unit " << s.UnitCount << ", days "
            << int(s.DaysOfWeek) << ", activated " << Text(activate) << ", start " << s.StartTime
            << ", asked " << Text(from) << ", deactivated "
            << (s.EnableDeactivate ? Text(s.DeactivateTime) : "never");
        // Checks the reference itself: a run it names must not lie before the question.
        if (expected != 0) {
            EXPECT_GE(expected, from);
        }
    }
}

}  // namespace
