/*
 * Reads one task's general data, its schedule and its run-as account from the registry under
 * HKEY_LOCAL_MACHINE into settings records. Each loader holds the path of the task's key and a
 * layout number, which GetRegConstant turns into the names of the values and sub-keys to read. The
 * three loaders don't depend on one another and can run in any order. They write into the record
 * as they go, so a false result can leave it partly filled.
 */
#include "settings_export/task_loaders.h"

#include "datastruct/packed_time.h"
#include "settings_export/reg_constants.h"
#include "settings_export/registry_key.h"

#include "com/objbase.h"
#include "crt/time.h"

namespace Orvex::Migration {
namespace {

// The modulus in TimeOfDay drops whole days and the division drops odd seconds: 90061 becomes
// 3661, then 61 minutes, then 3660, which is 01:01.
constexpr DWORD kSecondsPerDay = 24 * 60 * 60;

// Seconds since 1970 UTC as the hours and minutes of that moment, in seconds after midnight.
ULONG TimeOfDay(DWORD seconds) { return seconds % kSecondsPerDay / 60 * 60; }

// The match is exact, including case. Unknown text gives type 0, which has no predefined id.
TaskType TaskTypeOfText(const std::wstring& text) {
    if (text == L"ods") return TaskType::OnDemand;
    if (text == L"oas") return TaskType::OnAccess;
    if (text == L"updater") return TaskType::UpdateBases;
    if (text == L"rollback") return TaskType::RollbackBases;
    return TaskType{0};
}

// Numbers without a case, such as 4 and 5, give kNoSchedule rather than an error.
Settings::TaskSchedule::FrequencyType FrequencyOfType(DWORD type) {
    using Schedule = Settings::TaskSchedule;
    switch (type) {
        case 1:
            return Schedule::kHourly;
        case 2:
            return Schedule::kDaily;
        case 3:
            return Schedule::kWeekly;
        case 6:
            return Schedule::kAtApplicationStart;
        case 7:
            return Schedule::kAfterBasesUpdate;
        default:
            return Schedule::kNoSchedule;
    }
}

// The bit of each of "WeekDay0" ... "WeekDay6": the older product counted from Monday.
constexpr unsigned char kWeekDayBits[7] = {0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x01};

}  // namespace

// The id is new on each call, so two loads of one task differ until a caller replaces it. An
// unreadable type is tolerated and becomes 0, but an unreadable origin ends the load before the
// name, alias and description are read.
bool TaskPersistentInfoLoader::Load(TaskPersistentInfo& out) {
    RegKeyHandle key;
    if (!OpenKeyForReading(HKEY_LOCAL_MACHINE, task_key_path_, key)) return false;
    GUID id{};
    if (FAILED(CoCreateGuid(&id))) return false;
    out.PersistentTaskId = id;
    std::wstring type;
    out.Type = ReadStringValue(key.get(), GetRegConstant(0x7B, layout_), type)
                   ? TaskTypeOfText(type)
                   : TaskType{0};
    DWORD origin = 0;
    if (!ReadDwordValue(key.get(), GetRegConstant(0x7C, layout_), origin)) return false;
    out.Category =
        origin == 1 ? TaskCategory::System : (origin == 2 ? TaskCategory::User : TaskCategory{0});
    // These three texts are optional: their results are ignored.
    ReadStringValue(key.get(), GetRegConstant(0x78, layout_), out.Name);
    ReadStringValue(key.get(), GetRegConstant(0x79, layout_), out.Alias);
    ReadStringValue(key.get(), GetRegConstant(0x7A, layout_), out.Description);
    return true;
}

// The schedule path is built from the member because the parameter has already been moved from.
// Members are initialised in declaration order, so task_key_path_ must stay declared before
// schedule_key_path_.
TaskScheduleLoader::TaskScheduleLoader(std::wstring task_key_path, int layout)
    : layout_(layout),
      task_key_path_(std::move(task_key_path)),
      schedule_key_path_(task_key_path_ + L"\\" + GetRegConstant(0x07, layout)) {}

bool TaskScheduleLoader::Load(Settings::TaskSchedule& out) {
    // The suspend window comes first and never decides the result.
    RegKeyHandle suspend;
    if (OpenKeyForReading(HKEY_LOCAL_MACHINE,
                          task_key_path_ + L"\\" + GetRegConstant(0x56, layout_), suspend)) {
        DWORD value = 0;
        if (ReadDwordValue(suspend.get(), GetRegConstant(0x57, layout_), value)) {
            out.EnableSuspend = value != 0;
            // Each value is read only if the one before it was, so an end time is never stored
            // without a start time.
            if (ReadDwordValue(suspend.get(), GetRegConstant(0x58, layout_), value)) {
                out.SuspendFrom = TimeOfDay(value);
                if (ReadDwordValue(suspend.get(), GetRegConstant(0x59, layout_), value)) {
                    out.SuspendTill = TimeOfDay(value);
                }
            }
        }
    }

    RegKeyHandle key;
    if (!OpenKeyForReading(HKEY_LOCAL_MACHINE, schedule_key_path_, key)) return false;
    DWORD mode = 0;
    if (!ReadDwordValue(key.get(), GetRegConstant(0x49, layout_), mode)) return false;
    out.Enable = mode != 0;
    // Mode 2 is a fixed hourly schedule with a count of 1 and needs no type value. Other modes, 0
    // included, must have one.
    if (mode == 2) {
        out.Frequency = Settings::TaskSchedule::kHourly;
        out.UnitCount = 1;
    } else {
        DWORD type = 0;
        if (!ReadDwordValue(key.get(), GetRegConstant(0x4A, layout_), type)) return false;
        out.Frequency = FrequencyOfType(type);
        DWORD count = 0;
        if (out.Frequency == Settings::TaskSchedule::kHourly) {
            // Only the low 16 bits fit UnitCount: 65537 is stored as 1. An unreadable count gives
            // 0.
            out.UnitCount = ReadDwordValue(key.get(), GetRegConstant(0x4C, layout_), count)
                                ? static_cast<unsigned short>(count & 0xFFFF)
                                : 0;
        } else if (out.Frequency == Settings::TaskSchedule::kDaily) {
            out.UnitCount = ReadDwordValue(key.get(), GetRegConstant(0x4D, layout_), count)
                                ? static_cast<unsigned short>(count & 0xFFFF)
                                : 0;
        } else if (out.Frequency == Settings::TaskSchedule::kWeekly) {
            out.UnitCount = 1;
        }
    }
    // The seven day entries are consecutive, 0x4E to 0x54, so the day number is added to the
    // first. Days 0 and 6 set give 0x02 | 0x01 = 0x03. An unreadable day counts as not set.
    if (out.Frequency == Settings::TaskSchedule::kWeekly) {
        out.DaysOfWeek = 0;
        for (int day = 0; day < 7; ++day) {
            DWORD set = 0;
            if (ReadDwordValue(key.get(), GetRegConstant(0x4E + day, layout_), set) && set != 0) {
                out.DaysOfWeek |= kWeekDayBits[day];
            }
        }
    }
    DWORD missed = 0;
    if (!ReadDwordValue(key.get(), GetRegConstant(0x55, layout_), missed)) return false;
    out.RunMissedTasks = missed != 0;
    DWORD use_time = 0;
    // The start time counts only when this flag is set. Otherwise ActivateTime and StartTime keep
    // what the caller's record held.
    if (ReadDwordValue(key.get(), GetRegConstant(0x5B, layout_), use_time) && use_time != 0) {
        const __time64_t now = _time64(nullptr);
        out.ActivateTime = static_cast<LONGLONG>(LocalTimeFromTime64(&now));
        DWORD time = 0;
        if (ReadDwordValue(key.get(), GetRegConstant(0x5A, layout_), time)) {
            out.StartTime = TimeOfDay(time);
        }
    }
    return true;
}

bool RunAsInfoLoader::Load(Settings::TaskRunAsInfo& out) {
    RegKeyHandle task;
    if (!OpenKeyForReading(HKEY_LOCAL_MACHINE, task_key_path_, task)) return false;
    RegKeyHandle runas;
    // A task without this sub-key has no run-as account, which is a valid state and not a failure.
    // Once the sub-key exists, both the flag and the login must be readable, even if the flag is
    // off.
    if (!OpenKeyForReading(task.get(), GetRegConstant(0x74, layout_), runas)) {
        out.Enable = false;
        return true;
    }
    DWORD enable = 0;
    if (!ReadDwordValue(runas.get(), GetRegConstant(0x75, layout_), enable)) return false;
    out.Enable = enable != 0;
    return ReadStringValue(runas.get(), GetRegConstant(0x76, layout_), out.ImpersonationLogin);
}

}  // namespace Orvex::Migration
