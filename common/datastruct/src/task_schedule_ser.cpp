// The task schedule's keyed form, the byte-array parser and the calculator's form.
#include "datastruct/task_schedule_ser.h"

#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "datastruct/packed_time.h"
#include "datastruct/record_io.h"
#include "datastruct/variant_helpers.h"

#include <exception>
#include <vector>

namespace Orvex::Settings {
namespace {

using basalt::Serialization::Tag;

// Converts a task schedule between the record, its tagged container and a byte array in a variant,
// and prepares it for the start time calculator. The container keeps the activation and
// deactivation times in packed form, exactly as the record has them; TaskScheduleToLocalTime alone
// turns them into __time64_t. ParseTaskSchedule goes from variant to bytes to container to Read,
// and SerializeTaskScheduleToVariant takes the opposite way through Write. A schedule is therefore
// parsed first and converted afterwards.
constexpr const char* kFile = "settings/task_schedule_ser";
// Fixed numbers reported by version errors; they do not follow the position of the check in this
// file.
constexpr std::int32_t kTooNewLine = 116;
constexpr std::int32_t kTooOldLine = 122;

constexpr Tag kEnable{1, L"Enable"};
constexpr Tag kActivateTime{2, L"ActivateTime"};
constexpr Tag kEnableDeactivate{3, L"EnableDeactivate"};
constexpr Tag kDeactivateTime{4, L"DeactivateTime"};
constexpr Tag kFrequency{5, L"Frequency"};
constexpr Tag kUnitCount{6, L"UnitCount"};
constexpr Tag kDaysOfWeek{7, L"DaysOfWeek"};
constexpr Tag kStartTime{8, L"StartTime"};
constexpr Tag kEnableDurationLimit{9, L"EnableDurationLimit"};
constexpr Tag kDurationLimit{10, L"DurationLimit"};
constexpr Tag kEnableSuspend{11, L"EnableSuspend"};
constexpr Tag kSuspendFrom{12, L"SuspendFrom"};
constexpr Tag kSuspendTill{13, L"SuspendTill"};
constexpr Tag kRunMissedTasks{14, L"RunMissedTasks"};
constexpr Tag kEnableRandomizationPeriod{15, L"EnableRandomizationPeriod"};
constexpr Tag kRandomizationPeriod{16, L"RandomizationPeriod"};

// The record holds the packed time as signed while the conversion takes it unsigned; the cast
// keeps the bits as they are.
__time64_t LocalTimeOf(LONGLONG packed) {
    return Time64FromLocalTime(static_cast<ULONGLONG>(packed));
}

}  // namespace

namespace TaskScheduleSerializer {

void Write(const TaskSchedule& schedule, basalt::Serialization::IContainer& container) {
    basalt::Serialization::WriteVersion(container, basalt::Serialization::kVersionInfoTag, 1, 0);
    container.Put(kEnable, schedule.Enable);
    container.Put(kActivateTime, schedule.ActivateTime);
    container.Put(kEnableDeactivate, schedule.EnableDeactivate);
    container.Put(kDeactivateTime, schedule.DeactivateTime);
    // Stored as LONG, and Read gets it through a LONG local before casting back.
    container.Put(kFrequency, static_cast<LONG>(schedule.Frequency));
    container.Put(kUnitCount, schedule.UnitCount);
    container.Put(kDaysOfWeek, schedule.DaysOfWeek);
    container.Put(kStartTime, schedule.StartTime);
    container.Put(kEnableDurationLimit, schedule.EnableDurationLimit);
    container.Put(kDurationLimit, schedule.DurationLimit);
    container.Put(kEnableSuspend, schedule.EnableSuspend);
    container.Put(kSuspendFrom, schedule.SuspendFrom);
    container.Put(kSuspendTill, schedule.SuspendTill);
    container.Put(kRunMissedTasks, schedule.RunMissedTasks);
    container.Put(kEnableRandomizationPeriod, schedule.EnableRandomizationPeriod);
    container.Put(kRandomizationPeriod, schedule.RandomizationPeriod);
}

void Read(TaskSchedule& schedule, const basalt::Serialization::IContainer& container) {
    detail::CheckRecordVersion(container, 1, kFile, kTooNewLine, kTooOldLine);
    // Works on a copy that replaces schedule after the sixteenth field, so a failed read cannot
    // mix two schedules.
    TaskSchedule read = schedule;
    container.Get(kEnable, read.Enable);
    container.Get(kActivateTime, read.ActivateTime);
    container.Get(kEnableDeactivate, read.EnableDeactivate);
    container.Get(kDeactivateTime, read.DeactivateTime);
    LONG frequency = 0;
    container.Get(kFrequency, frequency);
    read.Frequency = static_cast<TaskSchedule::FrequencyType>(frequency);
    container.Get(kUnitCount, read.UnitCount);
    container.Get(kDaysOfWeek, read.DaysOfWeek);
    container.Get(kStartTime, read.StartTime);
    container.Get(kEnableDurationLimit, read.EnableDurationLimit);
    container.Get(kDurationLimit, read.DurationLimit);
    container.Get(kEnableSuspend, read.EnableSuspend);
    container.Get(kSuspendFrom, read.SuspendFrom);
    container.Get(kSuspendTill, read.SuspendTill);
    container.Get(kRunMissedTasks, read.RunMissedTasks);
    container.Get(kEnableRandomizationPeriod, read.EnableRandomizationPeriod);
    container.Get(kRandomizationPeriod, read.RandomizationPeriod);
    schedule = read;
}

}  // namespace TaskScheduleSerializer

// Returns false if the variant yields no bytes, or if building the container or reading it throws
// a std::exception. In those cases schedule keeps its value, because Read assigns it last. Other
// exception types pass through to the caller.
bool ParseTaskSchedule(const VARIANT& variant, TaskSchedule& schedule) {
    std::vector<char> bytes;
    if (!VariantToBinary(variant, bytes)) return false;
    try {
        // The end pointer is one past the last byte, so an empty vector gives an empty range.
        const auto container = basalt::Serialization::StlDTree::CreateContainerFromRange(
            bytes.data(), bytes.data() + bytes.size());
        TaskScheduleSerializer::Read(schedule, *container);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SerializeTaskScheduleToVariant(const TaskSchedule& schedule, VARIANT* out) {
    return Orvex::detail::RecordToBytes(schedule, out, TaskScheduleSerializer::Write);
}

// Only the two packed times are converted. StartTime is copied because the calculator adds it as
// seconds to the activation time: 9000 means 2 hours 30 minutes after it.
TaskScheduleCalculator::Schedule TaskScheduleToLocalTime(const TaskSchedule& schedule) {
    TaskScheduleCalculator::Schedule local;
    local.Enable = schedule.Enable;
    local.ActivateTime = LocalTimeOf(schedule.ActivateTime);
    local.EnableDeactivate = schedule.EnableDeactivate;
    // Converted even when EnableDeactivate is off; the calculator looks at it only when the switch
    // is on.
    local.DeactivateTime = LocalTimeOf(schedule.DeactivateTime);
    // Counts hours, days or weeks depending on the frequency: a daily schedule with 3 has its
    // starts three days apart.
    local.UnitCount = schedule.UnitCount;
    // Bit d stands for weekday d with Sunday as 0, so 0x3E selects Monday to Friday.
    local.DaysOfWeek = schedule.DaysOfWeek;
    local.StartTime = schedule.StartTime;
    local.EnableDurationLimit = schedule.EnableDurationLimit;
    local.DurationLimit = schedule.DurationLimit;
    local.EnableSuspend = schedule.EnableSuspend;
    local.SuspendFrom = schedule.SuspendFrom;
    local.SuspendTill = schedule.SuspendTill;
    local.RunMissedTasks = schedule.RunMissedTasks;
    local.EnableRandomizationPeriod = schedule.EnableRandomizationPeriod;
    local.RandomizationPeriod = schedule.RandomizationPeriod;
    // Read accepts any stored number as a frequency, so the range is checked here. A value outside
    // it leaves local with its default frequency. The test relies on kNoSchedule and kOnce being
    // the lowest and highest enumerators.
    if (schedule.Frequency >= TaskSchedule::kNoSchedule &&
        schedule.Frequency <= TaskSchedule::kOnce) {
        local.Frequency = schedule.Frequency;
    }
    local.ClearRandomStartOffset();
    return local;
}

}  // namespace Orvex::Settings
