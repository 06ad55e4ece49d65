// The next-run calculator's form of a schedule: the fields of a task schedule with its dates as
// times since 1970, and the calculator's own working fields.
#pragma once

#include "datastruct/task_schedule.h"

#include "crt/time64.h"
#include "kernel/types.h"

class TaskScheduleCalculator {
public:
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

// The same form under the name the schedule conversion's callers also use.
using LocalTaskSchedule = TaskScheduleCalculator::Schedule;
