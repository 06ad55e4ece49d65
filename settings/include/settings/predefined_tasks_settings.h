// How the service's predefined tasks start (real-time file protection, script checking, network
// storage protection, cloud reputation service, application control, ICAP scanner), and whether
// the system on-demand scan, update, traffic-monitor and rule-generator tasks are scheduled.
#pragma once

#include "datastruct/task_schedule.h"
#include "settings/lockable.h"

#include "com/variant.h"
#include "kernel/types.h"

namespace Orvex::Settings {

// Mode takes the service's numbers.
struct TaskStartOptions {
    bool operator==(const TaskStartOptions&) const = default;

    LONG Mode = 2;
    TaskSchedule Schedule;
};

// Every field is lockable; equality compares effective values.
struct PredefinedTasksSettings {
    bool operator==(const PredefinedTasksSettings&) const = default;

    Lockable<TaskStartOptions> OasTaskStartOptions;  // task type 0x1001
    Lockable<TaskStartOptions> SCTaskStartOptions;   // 0x1002
    Lockable<bool> EnableSystemOdsTasksScheduling{true};
    Lockable<bool> EnableUpdateTasksScheduling{true};
    Lockable<bool> EnableWebTrafficMonitorTaskScheduling{true};
    Lockable<bool> EnableMailTrafficMonitorTaskScheduling{true};
    Lockable<TaskStartOptions> NetAppTaskStartOptions;          // 0x201
    Lockable<TaskStartOptions> NubisSeriveStartOptions;         // 0x1006
    Lockable<TaskStartOptions> ApplicationControlStartOptions;  // 0x1007
    Lockable<bool> EnableRuleGeneratorTasksScheduling{true};
    Lockable<TaskStartOptions> ICAPSCannerStartOptions;  // 0x202
};

// Reads the section from a VT_ARRAY|VT_UI1 holding an in-memory tree's binary form, in the
// service's form. False, settings unchanged, for any other VARIANT and for bytes or a record that
// cannot be read.
bool ReadPredefinedTasksSettingsFromVariant(const VARIANT& variant,
                                            PredefinedTasksSettings& settings);

}  // namespace Orvex::Settings
