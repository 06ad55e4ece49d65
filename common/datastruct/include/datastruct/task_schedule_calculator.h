// The next-run calculator and its form of a schedule: the fields of a task schedule with its
// dates as times since 1970, and the calculator's own working fields.
#pragma once

#include "datastruct/task_schedule.h"

#include "crt/time64.h"
#include "kernel/types.h"

class TaskScheduleCalculator {
public:
    struct Schedule;

    // Seeds the C run time's random generator with the current time.
    TaskScheduleCalculator();

    // The next start after from (0: now) as a local time since 1970, or 0 when there is none:
    // disabled, frequency other than hourly, daily, weekly or once, unit count or weekday mask 0,
    // the deactivation passed, or a time the local clock cannot represent.
    __time64_t NextRunTime(const Schedule& schedule, __time64_t from) const;

    struct Schedule {
        bool operator==(const Schedule&) const = default;

        // Sets the random start offset back to 0.
        void ClearRandomStartOffset() { RandomStartOffset = 0; }

        bool Enable = false;
        __time64_t ActivateTime = -1;  // -1: no time
        bool EnableDeactivate = false;
        __time64_t DeactivateTime = -1;  // -1: no time
        Orvex::Settings::TaskSchedule::FrequencyType Frequency =
            Orvex::Settings::TaskSchedule::kNoSchedule;
        unsigned short UnitCount = 0;
        unsigned char DaysOfWeek = 0;
        ULONG StartTime = 0xFFFFFFFF;
        bool EnableDurationLimit = false;
        ULONG DurationLimit = 0;
        bool EnableSuspend = false;
        ULONG SuspendFrom = 0xFFFFFFFF;
        ULONG SuspendTill = 0xFFFFFFFF;
        bool RunMissedTasks = false;
        bool EnableRandomizationPeriod = false;
        unsigned short RandomizationPeriod = 0;

        // Working fields of the calculator, never serialized: the random start offset, a time
        // kept as its low and high 32 bits, and a value.
        unsigned short RandomStartOffset = 0;
        ULONG WorkTimeLow = 0;
        ULONG WorkTimeHigh = 0;
        ULONG WorkValue = 0;
    };
};

// t moved by one hour (back in daylight-saving time, forward outside it) when a change of
// daylight saving lies between it and the wall-clock time it was computed for: when
// checkReferenceDay and the change happened earlier on reference's day, when
// compareWithReference and t and reference differ in it, or when it changed earlier on t's day.
// *adjusted (when given) becomes true when t was moved. 0 stays 0.
__time64_t AdjustForDaylightSaving(__time64_t t, __time64_t reference, bool* adjusted,
                                   bool compareWithReference, bool checkReferenceDay);

// The same form under the name the schedule conversion's callers also use.
using LocalTaskSchedule = TaskScheduleCalculator::Schedule;
