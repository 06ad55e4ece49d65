// The task schedule: defaults, its keyed form in both containers, the version rule, the parser of
// byte-array VARIANTs, and the calculator's form under pinned time zones.
#include "record_test_support.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/version.h"
#include "datastruct/task_schedule_ser.h"
#include "datastruct/variant_helpers.h"

#include "testing/time_zone.h"
#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace basalt::Serialization;
using datastruct_testing::kContainerKinds;
using Orvex::Settings::TaskSchedule;
using platform::testing::kCentralEurope;
using platform::testing::kMoscow;
using platform::testing::kUtc;
namespace Ser = Orvex::Settings::TaskScheduleSerializer;

// Packs a date into one 64-bit number: 16 bits of year at the top, then one byte each for month,
// day, hour, minute and second, with the lowest byte left zero. Pack(2009, 3, 1) gives
// 0x07D9030100000000, since 2009 is 0x7D9. Nothing is masked or range-checked, so a part above 255
// would spill into its neighbour; a year of 0x8000 reaches bit 63 and makes the number negative,
// which DatesAsLocalTimes uses.
constexpr LONGLONG Pack(LONGLONG year, LONGLONG month, LONGLONG day, LONGLONG hour = 0,
                        LONGLONG minute = 0, LONGLONG second = 0) {
    return year << 48 | month << 40 | day << 32 | hour << 24 | minute << 16 | second << 8;
}

// Every field away from its default.
TaskSchedule Sample() {
    TaskSchedule s;
    s.Enable = true;
    s.ActivateTime = Pack(2009, 3, 1);
    s.EnableDeactivate = true;
    // All six parts are nonzero and the three of the time differ from each other, so a dropped or
    // swapped part changes the converted time.
    s.DeactivateTime = Pack(2010, 12, 31, 23, 59, 58);
    s.Frequency = TaskSchedule::kWeekly;
    // The numbers are large on purpose: 65535 fills 16 bits, 86399 needs more than 16, and
    // 4000000000 is above the signed 32-bit maximum of 2147483647. A field stored too narrow or as
    // signed would come back changed.
    s.UnitCount = 65535;
    s.DaysOfWeek = 0x41;
    s.StartTime = 86399;
    s.EnableDurationLimit = true;
    s.DurationLimit = 4000000000u;
    s.EnableSuspend = true;
    s.SuspendFrom = 3600;
    s.SuspendTill = 7200;
    s.RunMissedTasks = true;
    s.EnableRandomizationPeriod = true;
    s.RandomizationPeriod = 600;
    return s;
}

// The tree's bytes come as char while the VARIANT builder takes unsigned char, so they are copied
// through an iterator range. The braces still pick the range constructor, because an iterator does
// not convert to unsigned char.
std::vector<unsigned char> ScheduleBytes(const TaskSchedule& schedule) {
    const std::vector<char> bytes =
        datastruct_testing::TreeBytes([&](IContainer& c) { Ser::Write(schedule, c); });
    return {bytes.begin(), bytes.end()};
}

// Catches a default that differs from the stored form's, a missing key, a key under another id,
// name or type, or a version other than 1.0.
TEST(TaskSchedule, DefaultFormInTheVariantContainer) {
    const TaskSchedule schedule;
    EXPECT_EQ(schedule.DaysOfWeek, 2);
    EXPECT_EQ(schedule.DurationLimit, 60u);
    EXPECT_EQ(schedule.RandomizationPeriod, 60);
    const platform::unique_variant v =
        datastruct_testing::VariantOf([&](IContainer& c) { Ser::Write(schedule, c); });
    // The whole description is compared at once, so the order of the keys counts as well as their
    // names and types. The two 64-bit dates appear as text ('0' as BSTR), unlike the narrower
    // numbers, which keep numeric types.
    EXPECT_EQ(platform::testing::Describe(*v.get()),
              L"{'__VersionInfo'=(UI2 1, UI2 0), 'Enable'=BOOL 0, 'ActivateTime'=BSTR '0', "
              L"'EnableDeactivate'=BOOL 0, 'DeactivateTime'=BSTR '0', 'Frequency'=I4 0, "
              L"'UnitCount'=UI2 0, 'DaysOfWeek'=UI1 2, 'StartTime'=UI4 0, "
              L"'EnableDurationLimit'=BOOL 0, 'DurationLimit'=UI4 60, 'EnableSuspend'=BOOL 0, "
              L"'SuspendFrom'=UI4 0, 'SuspendTill'=UI4 0, 'RunMissedTasks'=BOOL 0, "
              L"'EnableRandomizationPeriod'=BOOL 0, 'RandomizationPeriod'=UI2 60}");

    // The in-memory tree keys by id: every id from 1 to 16 with its type.
    const auto tree =
        datastruct_testing::ThroughTree([&](IContainer& c) { Ser::Write(schedule, c); });
    for (std::uint32_t id = 1; id <= 16; ++id) {
        EXPECT_TRUE(tree->HasElement(Tag(id, L""))) << "id " << id;
    }
    // Id 17 must be absent, so a field added to the record has to be added to this test too.
    EXPECT_FALSE(tree->HasElement(Tag(17, L"")));
    // Starts at 0, not at the expected 2, so a Get that stores nothing is noticed.
    unsigned char days = 0;
    tree->Get(Tag(7, L""), days);
    EXPECT_EQ(days, 2);
}

// Catches a field lost, swapped or narrowed in either container.
TEST(TaskSchedule, RoundTripsThroughBothContainers) {
    for (const auto& kind : kContainerKinds) {
        for (const TaskSchedule& written : {TaskSchedule(), Sample()}) {
            // The lambda fills a container of the kind under test, and carry hands back the one to
            // read from. The same write and read code thus runs for both kinds.
            const auto container = kind.carry([&](IContainer& c) { Ser::Write(written, c); });
            TaskSchedule read;
            // The target must not start out equal to what is read: the default schedule has
            // UnitCount 0, so a reader that skipped the field would leave 9 here and fail the
            // comparison.
            read.UnitCount = 9;
            Ser::Read(read, *container);
            EXPECT_EQ(read, written) << kind.label;
        }
    }
}

// Catches a reader that looks at the minor version, accepts another major, reports the wrong line
// or file, or changes the schedule before refusing it.
TEST(TaskSchedule, VersionRule) {
    struct Case {
        std::uint16_t major, minor;
        int line;  // 0: read
    } const cases[] = {{1, 0, 0},       {1, 3, 0},   {1, 65535, 0}, {2, 0, 116},
                       {65535, 0, 116}, {0, 9, 122}, {0, 0, 122}};
    for (const auto& kind : kContainerKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << kind.label << " version " << c.major << "." << c.minor);
            const auto container = kind.carry([&](IContainer& w) {
                Ser::Write(Sample(), w);
                // This must follow Ser::Write, which stores version 1.0 under the same tag; the
                // later value has to replace it. In the opposite order each case would be read as
                // 1.0.
                WriteVersion(w, kVersionInfoTag, c.major, c.minor);
            });
            TaskSchedule read;
            try {
                Ser::Read(read, *container);
                // Reached only when Read returns, so a version that should have been refused fails
                // here with its nonzero line.
                EXPECT_EQ(c.line, 0);
                EXPECT_EQ(read, Sample());
            } catch (const IncompatibleVersionError& e) {
                EXPECT_EQ(e.context()->line(), c.line);
                EXPECT_STREQ(e.context()->file(), "settings/task_schedule_ser");
                // The target was a default schedule before the call, so equality with a fresh one
                // means that nothing was assigned before the version was refused.
                EXPECT_EQ(read, TaskSchedule());
            }
        }
    }
}

// Catches a missing or mistyped key read silently, or a half-read schedule left behind. The
// VARIANT container converts what it can, so only the tree refuses a number of another width.
TEST(TaskSchedule, MistypedKeyLeavesTheScheduleAsItWas) {
    // Each case breaks one key of an otherwise complete record. Two of them hit id 16, the last
    // key: by then the other fields have been read, so a reader that assigned them straight to the
    // target would leave it half changed. Text "x" is no number and fails in both containers,
    // while LONG 60 fits into 16 bits and can be converted by the VARIANT container.
    struct Case {
        const char* label;
        void (*spoil)(IContainer&);
        bool tree_only;
    } const cases[] = {
        {"version of another type", [](IContainer& c) { c.Put(kVersionInfoTag, LONG{1}); }, false},
        {"last key as text",
         [](IContainer& c) { c.Put(Tag(16, L"RandomizationPeriod"), std::wstring(L"x")); }, false},
        {"last key as long",
         [](IContainer& c) { c.Put(Tag(16, L"RandomizationPeriod"), LONG{60}); }, true},
        {"Frequency as ulong", [](IContainer& c) { c.Put(Tag(5, L"Frequency"), ULONG{2}); }, true},
    };
    for (const auto& kind : kContainerKinds) {
        for (const Case& c : cases) {
            // Tells the kinds apart by address, which works because kind is a reference into
            // kContainerKinds; with a copy the addresses would never match and the tree-only cases
            // would be skipped everywhere. It also relies on the tree being the first entry.
            if (c.tree_only && &kind != &kContainerKinds[0]) continue;
            SCOPED_TRACE(testing::Message() << kind.label << ": " << c.label);
            const auto container = kind.carry([&](IContainer& w) {
                Ser::Write(Sample(), w);
                c.spoil(w);
            });
            TaskSchedule read;
            // 7 is neither the default's UnitCount (0) nor the sample's (65535), so both a reset
            // target and a filled one differ from the state before the call.
            read.UnitCount = 7;
            const TaskSchedule before = read;
            EXPECT_THROW(Ser::Read(read, *container), InvalidDataError);
            EXPECT_EQ(read, before);
        }
    }
    // A key missing altogether (the tree only can hold a record without it).
    const auto tree = StlDTree::CreateContainer();
    // The version is valid and id 1 is present, so the reader gets past both and stops at id 2,
    // the first key missing. The error must name exactly that id.
    WriteVersion(*tree, kVersionInfoTag, 1, 0);
    tree->Put(Tag(1, L"Enable"), true);
    TaskSchedule read;
    try {
        Ser::Read(read, *tree);
        // Without this a Read that returned normally would pass unnoticed, as the checks on the
        // error sit in the catch block.
        FAIL() << "no error";
    } catch (const ContainerElementAccessError& e) {
        EXPECT_EQ(e.tag_id(), 2u);
        EXPECT_EQ(e.access_kind(), kElementNotFound);
    }
    EXPECT_EQ(read, TaskSchedule());
}

// Catches a parser that accepts what is no byte array, lets an error of the bytes or the record
// escape, or changes the schedule when it returns false.
TEST(ParseTaskSchedule, ByteArraysOnly) {
    // Built by a lambda called on the spot, so that the vector can be const. The record is
    // complete and well formed; only its version, overwritten after the write, is too high.
    const std::vector<unsigned char> too_new = [] {
        const std::vector<char> bytes = datastruct_testing::TreeBytes([](IContainer& c) {
            Ser::Write(Sample(), c);
            WriteVersion(c, kVersionInfoTag, 2, 0);
        });
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    }();
    std::vector<unsigned char> truncated = ScheduleBytes(Sample());
    // A single byte is cut from the end, the smallest possible damage: the start of the data still
    // looks like a proper record.
    truncated.resize(truncated.size() - 1);
    const std::vector<unsigned char> other_record = [] {
        const std::vector<char> bytes = datastruct_testing::TreeBytes([](IContainer& c) {
            // The version passes the check, so the refusal has to come from the first key, which
            // holds a LONG where the schedule stores a bool.
            WriteVersion(c, kVersionInfoTag, 1, 0);
            c.Put(Tag(1, L"Enable"), LONG{1});
        });
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    }();

    struct Case {
        const char* label;
        platform::unique_variant variant;
        bool parsed;
    };
    // At lower bound 3 the first byte has index 3, so a parser that counted from 0 would fail on
    // valid data. The last case holds a valid schedule too, but as a VARIANT container and not as
    // bytes, and must be refused for its form alone.
    Case cases[] = {
        {"a valid schedule", platform::testing::Bytes(ScheduleBytes(Sample())), true},
        {"a valid schedule at lower bound 3", platform::testing::Bytes(ScheduleBytes(Sample()), 3),
         true},
        {"text", platform::testing::Text(L"schedule"), false},
        {"empty", platform::testing::Empty(), false},
        {"no bytes", platform::testing::Bytes({}), false},
        {"truncated bytes", platform::testing::Bytes(truncated), false},
        {"version 2.0", platform::testing::Bytes(too_new), false},
        {"a mistyped key", platform::testing::Bytes(other_record), false},
        {"a VARIANT container",
         datastruct_testing::VariantOf([](IContainer& c) { Ser::Write(Sample(), c); }), false},
    };
    for (Case& c : cases) {
        TaskSchedule schedule;
        schedule.UnitCount = 3;
        const TaskSchedule before = schedule;
        EXPECT_EQ(Orvex::Settings::ParseTaskSchedule(*c.variant.get(), schedule), c.parsed)
            << c.label;
        // Success must give the whole sample, including UnitCount 65535 in place of 3; failure
        // must leave the 3 and everything else as it was.
        EXPECT_EQ(schedule, c.parsed ? Sample() : before) << c.label;
    }
}

// The calculator's form field by field: types and order as the calculator reads them, its four
// working fields one 16-bit and three 32-bit ones after the schedule's, and the defaults (-1 for
// the times, 0 or false elsewhere). Catches a 64-bit working field or another order.
TEST(TaskScheduleCalculatorSchedule, LayoutAndDefaults) {
    using Schedule = TaskScheduleCalculator::Schedule;
    // offsetof, used below, is only sure to be defined for standard-layout types.
    static_assert(std::is_standard_layout_v<Schedule>);
    static_assert(std::is_same_v<decltype(Schedule::Enable), bool>);
    static_assert(std::is_same_v<decltype(Schedule::ActivateTime), std::int64_t>);
    static_assert(std::is_same_v<decltype(Schedule::DeactivateTime), std::int64_t>);
    static_assert(sizeof(Schedule::Frequency) == 4);
    static_assert(std::is_same_v<decltype(Schedule::UnitCount), std::uint16_t>);
    static_assert(std::is_same_v<decltype(Schedule::DaysOfWeek), std::uint8_t>);
    static_assert(std::is_same_v<decltype(Schedule::StartTime), std::uint32_t>);
    static_assert(std::is_same_v<decltype(Schedule::DurationLimit), std::uint32_t>);
    static_assert(std::is_same_v<decltype(Schedule::SuspendFrom), std::uint32_t>);
    static_assert(std::is_same_v<decltype(Schedule::SuspendTill), std::uint32_t>);
    static_assert(std::is_same_v<decltype(Schedule::RandomizationPeriod), std::uint16_t>);
    static_assert(std::is_same_v<decltype(Schedule::RandomStartOffset), std::uint16_t>);
    static_assert(sizeof(Schedule::WorkTimeLow) == 4 && sizeof(Schedule::WorkTimeHigh) == 4 &&
                  sizeof(Schedule::WorkValue) == 4);
    // The offsets are listed in the order the fields must have in memory, so a new field belongs
    // here at its place in the struct.
    const std::size_t order[] = {
        offsetof(Schedule, Enable),
        offsetof(Schedule, ActivateTime),
        offsetof(Schedule, EnableDeactivate),
        offsetof(Schedule, DeactivateTime),
        offsetof(Schedule, Frequency),
        offsetof(Schedule, UnitCount),
        offsetof(Schedule, DaysOfWeek),
        offsetof(Schedule, StartTime),
        offsetof(Schedule, EnableDurationLimit),
        offsetof(Schedule, DurationLimit),
        offsetof(Schedule, EnableSuspend),
        offsetof(Schedule, SuspendFrom),
        offsetof(Schedule, SuspendTill),
        offsetof(Schedule, RunMissedTasks),
        offsetof(Schedule, EnableRandomizationPeriod),
        offsetof(Schedule, RandomizationPeriod),
        offsetof(Schedule, RandomStartOffset),
        offsetof(Schedule, WorkTimeLow),
        offsetof(Schedule, WorkTimeHigh),
        offsetof(Schedule, WorkValue),
    };
    // is_sorted alone accepts equal neighbours, as two fields sharing storage would give. Together
    // with the search for equal neighbours on the next line it demands strictly rising offsets.
    EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order)));
    EXPECT_EQ(std::adjacent_find(std::begin(order), std::end(order)), std::end(order));

    Schedule cleared;
    // Set to something other than the default first; otherwise the check would pass even if
    // ClearRandomStartOffset did nothing.
    cleared.RandomStartOffset = 7;
    cleared.ClearRandomStartOffset();
    EXPECT_EQ(cleared.RandomStartOffset, 0);
    const Schedule fresh;
    EXPECT_EQ(fresh.ActivateTime, -1);
    EXPECT_EQ(fresh.DeactivateTime, -1);
    // 0xFFFFFFFF is -1 in an unsigned 32-bit field, so "not set" looks alike for times of day and
    // for dates.
    EXPECT_EQ(fresh.StartTime, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.SuspendFrom, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.SuspendTill, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.Frequency, TaskSchedule::kNoSchedule);
    EXPECT_EQ(fresh.UnitCount + fresh.DaysOfWeek + fresh.DurationLimit + fresh.RandomizationPeriod +
                  fresh.RandomStartOffset + fresh.WorkTimeLow + fresh.WorkTimeHigh +
                  fresh.WorkValue,
              0u);
    EXPECT_FALSE(fresh.Enable || fresh.EnableDeactivate || fresh.EnableDurationLimit ||
                 fresh.EnableSuspend || fresh.RunMissedTasks || fresh.EnableRandomizationPeriod);
}

using TaskScheduleToLocalTime = platform::testing::TimeZoneTest;

// Catches a field not copied, the frequencies outside 0 to 6 kept, or the calculator's defaults
// and working fields not as it expects.
TEST_F(TaskScheduleToLocalTime, CopiesFieldsAndKeepsKnownFrequencies) {
    // The zone is pinned before the conversion because the dates are taken as local times; under
    // UTC the expected numbers are simply the packed dates in seconds since 1970.
    Use(kUtc);
    // The function needs its full name, since the fixture alias of this test is also called
    // TaskScheduleToLocalTime and would be found first.
    const TaskScheduleCalculator::Schedule local =
        Orvex::Settings::TaskScheduleToLocalTime(Sample());
    EXPECT_TRUE(local.Enable);
    EXPECT_EQ(local.ActivateTime, 1235865600);  // 2009-03-01 00:00 UTC
    EXPECT_TRUE(local.EnableDeactivate);
    EXPECT_EQ(local.DeactivateTime, 1293839998);  // 2010-12-31 23:59:58 UTC
    EXPECT_EQ(local.Frequency, TaskSchedule::kWeekly);
    EXPECT_EQ(local.UnitCount, 65535);
    EXPECT_EQ(local.DaysOfWeek, 0x41);
    EXPECT_EQ(local.StartTime, 86399u);
    EXPECT_TRUE(local.EnableDurationLimit);
    EXPECT_EQ(local.DurationLimit, 4000000000u);
    EXPECT_TRUE(local.EnableSuspend);
    EXPECT_EQ(local.SuspendFrom, 3600u);
    EXPECT_EQ(local.SuspendTill, 7200u);
    EXPECT_TRUE(local.RunMissedTasks);
    EXPECT_TRUE(local.EnableRandomizationPeriod);
    EXPECT_EQ(local.RandomizationPeriod, 600);
    // A TaskSchedule has no counterpart for this field and the three after it, so the conversion
    // has to leave them at 0.
    EXPECT_EQ(local.RandomStartOffset, 0);
    EXPECT_EQ(local.WorkTimeLow, 0u);
    EXPECT_EQ(local.WorkTimeHigh, 0u);
    EXPECT_EQ(local.WorkValue, 0u);

    struct Case {
        LONG stored;
        LONG converted;
    } const frequencies[] = {{0, 0}, {1, 1}, {2, 2},   {3, 3},  {4, 4},         {5, 5},
                             {6, 6}, {7, 0}, {100, 0}, {-1, 0}, {0x7FFFFFFF, 0}};
    for (const Case& c : frequencies) {
        TaskSchedule schedule = Sample();
        // The cast lets in numbers outside the known frequencies, as a stored record might hold.
        // For example 7 and -1 must both become 0, while 6 stays 6.
        schedule.Frequency = static_cast<TaskSchedule::FrequencyType>(c.stored);
        EXPECT_EQ(Orvex::Settings::TaskScheduleToLocalTime(schedule).Frequency, c.converted)
            << "frequency " << c.stored;
    }

    // A default schedule: the calculator's form of it differs from the calculator's own default
    // only where the schedule's fields say so.
    TaskScheduleCalculator::Schedule expected;
    // ActivateTime and DeactivateTime are not set here: a default schedule stores 0 for them,
    // which converts to -1, the calculator's own default. StartTime and the suspend times do
    // change, because their stored 0 is copied as it is and replaces 0xFFFFFFFF.
    expected.DaysOfWeek = 2;
    expected.StartTime = 0;
    expected.DurationLimit = 60;
    expected.SuspendFrom = 0;
    expected.SuspendTill = 0;
    expected.RandomizationPeriod = 60;
    EXPECT_EQ(Orvex::Settings::TaskScheduleToLocalTime(TaskSchedule()), expected);
}

// Catches a date read as UTC, daylight saving not decided by the zone's rules, or a date that
// cannot be represented given as anything but -1.
TEST_F(TaskScheduleToLocalTime, DatesAsLocalTimes) {
    // Moscow at 08:30 (UTC+3) and Central Europe at 06:30 (UTC+1) are the same moment, 05:30 UTC,
    // hence the same number. Noon in July is 10:00 UTC, as summer time adds an hour. The clock
    // never shows 02:30 on 29 March 2009; it is taken with the winter offset as 01:30 UTC, which
    // is 03:30 summer time. The year 2500 gives a number beyond 32 bits.
    struct Case {
        const char* label;
        const char* zone;
        LONGLONG packed;
        __time64_t time;
    } const cases[] = {
        {"not set", kUtc, 0, -1},
        {"not set in another zone", kMoscow, 0, -1},
        {"Moscow", kMoscow, Pack(2009, 3, 1, 8, 30), 1235885400},
        {"Central Europe winter", kCentralEurope, Pack(2009, 3, 1, 6, 30), 1235885400},
        {"Central Europe summer", kCentralEurope, Pack(2009, 7, 1, 12), 1246442400},
        {"spring-forward gap", kCentralEurope, Pack(2009, 3, 29, 2, 30), 1238290200},
        {"the last year taken", kUtc, Pack(2500, 1, 1), 16725225600},
        {"a year above 2500", kUtc, Pack(2501, 1, 1), -1},
        {"before 1970", kUtc, Pack(1969, 12, 31, 23, 59, 59), -1},
        {"sign bit set", kUtc, Pack(0x8000, 1, 1), -1},
    };
    for (const Case& c : cases) {
        // Set anew for each case, before the conversion, since neighbouring cases use different
        // zones.
        Use(c.zone);
        TaskSchedule schedule;
        schedule.ActivateTime = c.packed;
        schedule.DeactivateTime = c.packed;
        const TaskScheduleCalculator::Schedule local =
            Orvex::Settings::TaskScheduleToLocalTime(schedule);
        EXPECT_EQ(local.ActivateTime, c.time) << c.label;
        EXPECT_EQ(local.DeactivateTime, c.time) << c.label;
    }
}

}  // namespace
