// The schedule by which the service starts a task by itself. Every time value is the server's
// local time: dates as packed local date-times, times of day as seconds after midnight.
#pragma once

#include "kernel/types.h"

namespace Orvex::Settings {

struct TaskSchedule {
    // Kind of repetition. Any stored value is kept.
    enum FrequencyType : LONG {
        kNoSchedule = 0,                // never
        kHourly = 1,                    // every UnitCount hours
        kDaily = 2,                     // every UnitCount days at StartTime
        kWeekly = 3,                    // every UnitCount weeks on DaysOfWeek at StartTime
        kAtApplicationStart = 4,        // when the application starts
        kAfterBasesUpdate = 5,          // after each database update
        kOnce = 6,                      // on ActivateTime at StartTime
        kByAdministrationServer = 100,  // as the central administration server decides
    };

    bool operator==(const TaskSchedule&) const = default;

    bool Enable = false;
    LONGLONG ActivateTime = 0;  // packed local date-time from which it applies; 0 = not set
    bool EnableDeactivate = false;
    LONGLONG DeactivateTime = 0;  // packed local date-time after which it ends; 0 = not set
    FrequencyType Frequency = kNoSchedule;
    unsigned short UnitCount = 0;
    unsigned char DaysOfWeek = 2;  // bit 0 Sunday ... bit 6 Saturday
    ULONG StartTime = 0;           // seconds after midnight
    bool EnableDurationLimit = false;
    ULONG DurationLimit = 60;  // minutes
    bool EnableSuspend = false;
    ULONG SuspendFrom = 0;  // seconds after midnight
    ULONG SuspendTill = 0;  // seconds after midnight
    bool RunMissedTasks = false;
    bool EnableRandomizationPeriod = false;
    unsigned short RandomizationPeriod = 60;  // seconds
};

}  // namespace Orvex::Settings
