// The keyed form of the task schedule, the schedule carried in a VARIANT byte array, and its
// conversion into the next-run calculator's form.
#pragma once

#include "basalt/serialization/container.h"
#include "datastruct/task_schedule.h"
#include "datastruct/task_schedule_calculator.h"

#include "com/variant.h"

namespace Orvex::Settings {

namespace TaskScheduleSerializer {

// Writes version 1.0 and all sixteen fields.
void Write(const TaskSchedule& schedule, basalt::Serialization::IContainer& container);

// Reads a record of major version 1 (any minor). Raises IncompatibleVersionError for another
// major and the container's element access error for a missing or mistyped field; the schedule
// is then unchanged.
void Read(TaskSchedule& schedule, const basalt::Serialization::IContainer& container);

}  // namespace TaskScheduleSerializer

// Reads the schedule from a VT_ARRAY|VT_UI1 holding an in-memory container's binary form. False,
// schedule unchanged, for any other VARIANT and for bytes or a record that cannot be read.
bool ParseTaskSchedule(const VARIANT& variant, TaskSchedule& schedule);

// Stores the schedule as an in-memory container's binary form in *out, a VT_ARRAY|VT_UI1. False,
// *out untouched, when writing fails.
bool SerializeTaskScheduleToVariant(const TaskSchedule& schedule, VARIANT* out);

// The schedule in the calculator's form: dates converted from packed local date-times (-1 where
// there is none or it cannot be represented), Frequency kept only when it is 0 to 6 (else 0).
TaskScheduleCalculator::Schedule TaskScheduleToLocalTime(const TaskSchedule& schedule);

}  // namespace Orvex::Settings
