// The schedule pages and their policy rule.
#include "schedule_pages.h"

#include "pending_settings.h"
#include "task_node_support.h"
#include "wait_dialog.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/task_schedule_ser.h"
#include "settings/predefined_tasks_settings.h"

#include "com/owners.h"
#include "controls/date_time.h"
#include "controls/up_down.h"
#include "user/dialog.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <ctime>
#include <string>

namespace Orvex {

namespace {

// Lets a user edit one task schedule across two property pages, with a policy rule deciding how
// much of it may change. Each page reads the schedule from the task-list cache, or from the parent
// sheet while the task id is still GUID_NULL, runs it through the rule, fills its controls and
// recomputes the next-start text after edits. Leaving a page writes its own fields over the
// current schedule and keeps the result, which is how the other page sees them when it becomes
// active. Storing does the same merge, with checks that can refuse it.
constexpr UINT kPolicyDefinedText = 819;
constexpr UINT kForbiddenText = 656;
constexpr UINT kUndefinedText = 840;
constexpr UINT kAtStartText = 253;
constexpr UINT kAfterUpdateText = 255;
constexpr UINT kAdminServerText = 655;
constexpr UINT kSaveFailedText = 166;
constexpr UINT kPackFailedText = 245;
constexpr UINT kDatesText = 322;
constexpr UINT kNoWeekdayText = 354;
constexpr UINT kNoSuspensionText = 355;
constexpr int kWaitSaveSchedule = 10;

constexpr int kNextStart = 372;
constexpr int kWarningIcon = 1085;

// "Расписание".
constexpr int kEnable = 342;
constexpr int kFrequency = 343;
constexpr int kUnits = 344;
constexpr int kUnitsSpin = 345;
constexpr int kStartTime = 346;
constexpr int kStartDate = 347;
constexpr int kEveryLabel = 348;
constexpr int kTimeLabel = 349;
constexpr int kDateLabel = 350;
constexpr int kUnitLabel = 351;
constexpr int kLaunchGroup = 469;
// The weekday check boxes by DaysOfWeek bit (0 Sunday).
constexpr int kDays[7] = {356, 352, 353, 354, 355, 357, 358};

// "Дополнительно".
constexpr int kDuration = 359;
constexpr int kSuspend = 360;
constexpr int kHours = 361;
constexpr int kHoursSpin = 362;
constexpr int kMinutes = 363;
constexpr int kMinutesSpin = 364;
constexpr int kSuspendFrom = 365;
constexpr int kSuspendTill = 366;
constexpr int kDeactivate = 367;
constexpr int kRunMissed = 368;
constexpr int kRandomize = 369;
constexpr int kRandomMinutes = 370;
constexpr int kRandomSpin = 371;
constexpr int kDeactivateDate = 374;

constexpr int kUpdateBit = 0x4000;
// Type 0x2004 carries this bit too, so the policy rule has to compare for 0x2004 itself to pick a
// different settings field for it.
constexpr int kScanBit = 0x2000;

SYSTEMTIME Now() {
    SYSTEMTIME now{};
    static_cast<void>(TimeToSystemTime(static_cast<__time64_t>(std::time(nullptr)), now));
    return now;
}

// Only hour and minute come from the argument: 45000 gives 12:30, and 86400 wraps to 00:00. The
// date is today's because a date-time picker rejects a SYSTEMTIME without a valid date.
SYSTEMTIME TimeOfDay(ULONG seconds) {
    SYSTEMTIME time = Now();
    time.wHour = static_cast<WORD>(seconds / 3600 % 24);
    time.wMinute = static_cast<WORD>(seconds % 3600 / 60);
    time.wSecond = 0;
    time.wMilliseconds = 0;
    return time;
}

// Reverses TimeOfDay to the minute and ignores the date and the seconds, so 12:30:45 gives 45000.
ULONG SecondsOf(const SYSTEMTIME& time) { return time.wHour * 3600UL + time.wMinute * 60UL; }

bool Checked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }
void Check(HWND page, int id, bool on) {
    ::CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}
void SetPicker(HWND page, int id, const SYSTEMTIME& time) {
    ::SendDlgItemMessageW(page, id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
}
// Anything but GDT_VALID, such as a picker with no date set, gives back the caller's fallback, so
// a failed read leaves the previous value in force.
SYSTEMTIME Picker(HWND page, int id, const SYSTEMTIME& fallback) {
    SYSTEMTIME time = fallback;
    if (::SendDlgItemMessageW(page, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) !=
        GDT_VALID) {
        return fallback;
    }
    return time;
}
// The read is unsigned, so an empty field, a minus sign or other text leaves ok FALSE and yields
// the fallback. A typed 0 is a successful read and comes back as 0.
int Number(HWND page, int id, int fallback) {
    BOOL ok = FALSE;
    const UINT value = ::GetDlgItemInt(page, id, &ok, FALSE);
    return ok ? static_cast<int>(value) : fallback;
}
void Show(HWND page, int id, bool shown) {
    ::ShowWindow(::GetDlgItem(page, id), shown ? SW_SHOW : SW_HIDE);
}

// The result points into the settings argument and is valid only as long as that object lives. A
// null result sends ApplySchedulePolicy on to its tests by task type and bit.
const Settings::Lockable<Settings::TaskStartOptions>* StartOptionsOf(
    const Settings::PredefinedTasksSettings& settings, int taskType) {
    switch (taskType) {
        case 0x1001:
            return &settings.OasTaskStartOptions;
        case 0x1002:
            return &settings.SCTaskStartOptions;
        case 0x201:
            return &settings.NetAppTaskStartOptions;
        case 0x202:
            return &settings.ICAPSCannerStartOptions;
        default:
            return nullptr;
    }
}

}  // namespace

// Works on the caller's schedule in place, so pass a copy if the original is still needed. The
// lock starts as readOnly and can only be raised here. In the same way groupTask is set but not
// cleared, so a page that has once found a group task keeps that knowledge.
SchedulePolicy ApplySchedulePolicy(const ConnectionHolder& connection, int taskType,
                                   const GUID& taskId, bool readOnly, bool& groupTask,
                                   Settings::TaskSchedule& schedule) {
    SchedulePolicy policy;
    policy.lock = readOnly;
    // Every return goes through here, after any imposed schedule has been copied in, so a
    // server-driven frequency locks the page whether it came from the task or from the policy.
    const auto finish = [&] {
        if (schedule.Frequency == Settings::TaskSchedule::kByAdministrationServer) {
            policy.lock = true;
        }
        return policy;
    };
    const std::optional<Settings::PredefinedTasksSettings> settings =
        detail::PredefinedTasks(connection);
    // Without policy settings the lock depends on readOnly and the frequency alone, and the
    // schedule stays as passed in.
    if (!settings) return finish();
    // A failed lookup gives -1, which matches neither of the categories tested below (1 and 3), so
    // a task missing from the cache is treated as neither.
    const auto category = [&]() -> int {
        TaskListEntry entry;
        if (!connection || !connection->GetTaskListCache().GetTask(taskId, GUID_NULL, entry)) {
            return -1;
        }
        return static_cast<int>(entry.Info.PersistentInfo.Category);
    };
    if (const auto* options = StartOptionsOf(*settings, taskType)) {
        // Options that are not locked impose nothing: the schedule and the flags stay as they
        // were.
        if (options->locked) {
            policy.lock = true;
            const Settings::TaskStartOptions& imposed = options->policyValue;
            // Mode 2 takes the imposed schedule but forces a start with the application and
            // switches off the duration limit, suspension, deactivation and random delay. Mode 3
            // takes the imposed schedule unchanged.
            if (imposed.Mode == 2) {
                policy.definedByPolicy = true;
                schedule = imposed.Schedule;
                schedule.Frequency = Settings::TaskSchedule::kAtApplicationStart;
                schedule.RunMissedTasks = true;
                schedule.EnableDurationLimit = false;
                schedule.EnableSuspend = false;
                schedule.EnableDeactivate = false;
                schedule.EnableRandomizationPeriod = false;
            } else if (imposed.Mode == 3) {
                policy.definedByPolicy = true;
                schedule = imposed.Schedule;
            } else {
                // Any other mode leaves the task's own schedule in place. The flag makes
                // RefreshNextStart show the forbidden text instead of a time.
                policy.forbidden = true;
            }
        }
    } else if (taskType == 0x1004 || taskType == 0x1005) {
        const auto& field = taskType == 0x1004 ? settings->EnableWebTrafficMonitorTaskScheduling
                                               : settings->EnableMailTrafficMonitorTaskScheduling;
        // This branch does not touch the lock. A page picks it up on its next activation, when
        // OnSetActive passes the forbidden flag as readOnly.
        policy.forbidden = !field.Effective();
    } else if ((taskType & kUpdateBit) != 0) {
        const auto& field = settings->EnableUpdateTasksScheduling;
        policy.forbidden = !field.Effective();
        // Category 3 marks a group task, which is locked even where scheduling is allowed. Other
        // update tasks are locked when scheduling is off and the policy has locked that field.
        if (category() == 3) groupTask = true;
        if (groupTask || (policy.forbidden && field.locked)) policy.lock = true;
    } else if (taskType == 0x2004 || (taskType & kScanBit) != 0) {
        const auto& field = taskType == 0x2004 ? settings->EnableRuleGeneratorTasksScheduling
                                               : settings->EnableSystemOdsTasksScheduling;
        const int found = category();
        // Only category 1 is subject to the policy field. Category 3 is locked as a group task
        // without consulting it, and other categories pass through unchanged.
        if (found == 1) {
            policy.forbidden = !field.Effective();
            if (policy.forbidden && field.locked) policy.lock = true;
        } else if (found == 3) {
            groupTask = true;
            policy.lock = true;
        }
    }
    return finish();
}

// ---- What both pages share.

CScheduleBasePage::CScheduleBasePage(WORD dialogId, const ConnectionHolder& connection,
                                     int taskType, const GUID& taskId, int* cleanPages, int* pages,
                                     int itemId)
    : CSmartPropertyPage(dialogId, connection, cleanPages, pages, itemId, taskId),
      taskType_(taskType),
      taskId_(taskId) {}

// WM_SETFONT does not hand the font over to the control, so the page owns the handle and has to
// delete it.
CScheduleBasePage::~CScheduleBasePage() {
    if (boldFont_ != nullptr) DeleteObject(boldFont_);
}

// A task without an id has its draft in the parent sheet, which answers 0 on success and can be
// reached only while the page has a window. Any other task is read from the cache and needs a
// connection. On false, callers carry on with the schedule they already had.
bool CScheduleBasePage::ReadCurrent(Settings::TaskSchedule& schedule) {
    platform::unique_variant blob;
    if (taskId_ == GUID_NULL) {
        if (m_hWnd == nullptr || ::SendMessageW(GetParent(), WM_ADD_TASK_GIVE_SCHEDULE,
                                                reinterpret_cast<WPARAM>(blob.get()), 0) != 0) {
            return false;
        }
    } else {
        HRESULT hr = S_OK;
        if (!connection() || !connection()->GetTaskListCache().GetTaskScheduleOrRunAs(
                                 taskId_, GUID_NULL, &hr, blob.get(), true)) {
            return false;
        }
    }
    return Settings::ParseTaskSchedule(*blob.get(), schedule);
}

// Writes to the same two places ReadCurrent reads from. Nothing is validated here, and a
// serialisation failure returns before either place is touched.
bool CScheduleBasePage::Keep(const Settings::TaskSchedule& schedule) {
    platform::unique_variant blob;
    if (!Settings::SerializeTaskScheduleToVariant(schedule, blob.put())) return false;
    if (taskId_ == GUID_NULL) {
        return m_hWnd != nullptr && ::SendMessageW(GetParent(), WM_ADD_TASK_KEEP_SCHEDULE,
                                                   reinterpret_cast<WPARAM>(blob.get()), 0) == 0;
    }
    return connection() && connection()->GetTaskListCache().SetTaskScheduleOrRunAs(
                               taskId_, GUID_NULL, S_OK, *blob.get(), true);
}

// Moves the draft from the sheet to the cache once a new task receives its id. The old id is saved
// first because it tells whether a draft exists, while the cache entry must be written under the
// new one.
void CScheduleBasePage::SetTaskId(const GUID& taskId) {
    const GUID old = taskId_;
    taskId_ = taskId;
    if (old != GUID_NULL || m_hWnd == nullptr || !connection()) return;
    platform::unique_variant blob;
    if (::SendMessageW(GetParent(), WM_ADD_TASK_GIVE_SCHEDULE, reinterpret_cast<WPARAM>(blob.get()),
                       0) != 0) {
        return;
    }
    connection()->GetTaskListCache().SetTaskScheduleOrRunAs(taskId_, GUID_NULL, S_OK, *blob.get(),
                                                            true);
}

// Always returns false, so a check can show its message and fail in one return statement.
bool CScheduleBasePage::Error(UINT text) {
    detail::ShowPageError(m_hWnd, LoadText(text));
    return false;
}

// Starts from the whole current schedule and lets ReadControls overwrite just this page's fields.
// Starting from an empty schedule instead would wipe what the other page stored.
bool CScheduleBasePage::StoreMerged(bool midnight) {
    Settings::TaskSchedule merged;
    platform::unique_variant cached;
    HRESULT hr = S_OK;
    if (taskId_ != GUID_NULL && connection() &&
        connection()->GetTaskListCache().GetTaskScheduleOrRunAs(taskId_, GUID_NULL, &hr,
                                                                cached.get(), true)) {
        static_cast<void>(Settings::ParseTaskSchedule(*cached.get(), merged));
    } else if (taskId_ == GUID_NULL) {
        static_cast<void>(ReadCurrent(merged));
    }
    ReadControls(merged);
    // Cutting the activation to midnight makes the comparison below forgiving within a day:
    // activation on the 15th at 14:20 becomes the 15th at 00:00, so deactivation on the 15th at
    // 10:00 is still accepted.
    if (midnight) {
        SYSTEMTIME date{};
        if (PackedDateTimeToSystemTime(merged.ActivateTime, date)) {
            date.wHour = date.wMinute = date.wSecond = date.wMilliseconds = 0;
            merged.ActivateTime = SystemTimeToPackedDateTime(date);
        }
        if (merged.EnableDeactivate && merged.ActivateTime > merged.DeactivateTime) {
            return Error(kDatesText);
        }
        // A weekly schedule with no day ticked would have no day to start on.
        if (merged.Frequency == Settings::TaskSchedule::kWeekly && merged.DaysOfWeek == 0) {
            return Error(kNoWeekdayText);
        }
    }
    platform::unique_variant blob;
    if (!Settings::SerializeTaskScheduleToVariant(merged, blob.put())) {
        return Error(kPackFailedText);
    }
    if (taskId_ == GUID_NULL) {
        // The task does not exist yet: the sheet keeps it until the create hands the id.
        if (::SendMessageW(GetParent(), WM_ADD_TASK_KEEP_SCHEDULE,
                           reinterpret_cast<WPARAM>(blob.get()), 0) != 0) {
            return Error(kSaveFailedText);
        }
        return true;
    }
    if (!connection() || !connection()->GetTaskListCache().SetTaskScheduleOrRunAs(
                             taskId_, GUID_NULL, S_OK, *blob.get(), true)) {
        return Error(kSaveFailedText);
    }
    return true;
}

// The send addresses a task by its id, so a task that has none yet is refused here.
bool CScheduleBasePage::ApplySettings() {
    if (taskId_ == GUID_NULL) return false;
    return detail::SendScheduleOrRunAs(*this, kWaitSaveSchedule, taskType_, taskId_, true);
}

// Also brings schedule_ up to date with the controls, since ReadControls writes into it before the
// text is chosen. The initialised_ test matters because a half-filled dialog would otherwise be
// read back over the loaded values.
void CScheduleBasePage::RefreshNextStart() {
    if (!initialised_ || m_hWnd == nullptr) return;
    ReadControls(schedule_);
    std::wstring text;
    // A group task shows its start time even when scheduling is forbidden, because the forbidden
    // text is meant for tasks scheduled on their own.
    if (!policy_.forbidden || groupTask_) {
        switch (schedule_.Frequency) {
            case Settings::TaskSchedule::kAtApplicationStart:
                if (schedule_.Enable) text = LoadText(kAtStartText);
                break;
            case Settings::TaskSchedule::kAfterBasesUpdate:
                if (schedule_.Enable) text = LoadText(kAfterUpdateText);
                break;
            case Settings::TaskSchedule::kByAdministrationServer:
                if (schedule_.Enable) text = LoadText(kAdminServerText);
                break;
            default:
                // Timed frequencies are turned into local time and given to the calculator. The
                // start kinds above have no clock time, so they show a fixed phrase, and only when
                // the schedule is enabled.
                text = FormatDateTime(
                    calculator_.NextRunTime(Settings::TaskScheduleToLocalTime(schedule_), 0),
                    false);
                break;
        }
        // The note goes only after real text, so an empty result falls through to the undefined
        // text below without a policy remark attached.
        if (policy_.definedByPolicy && !text.empty()) text += L" " + LoadText(kPolicyDefinedText);
    } else {
        text = LoadText(kForbiddenText);
    }
    if (text.empty()) text = LoadText(kUndefinedText);
    ::SetDlgItemTextW(m_hWnd, kNextStart, text.c_str());
}

// Derives the font from the one the control already uses, so face and size match the dialog.
// Weight 600 lies between normal (400) and bold (700). If any step fails, the label keeps its old
// font. Call it once per page, because a second call would overwrite the handle the destructor
// deletes.
void CScheduleBasePage::PrepareNextStartFont() {
    const HWND next = GetDlgItem(kNextStart);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(next, WM_GETFONT, 0, 0));
    LOGFONTW logical{};
    if (font != nullptr && GetObjectW(font, sizeof logical, &logical) != 0) {
        logical.lfWeight = 600;
        boldFont_ = CreateFontIndirectW(&logical);
        if (boldFont_ != nullptr) {
            ::SendMessageW(next, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
        }
    }
}

// With a null instance LoadIconW returns a shared system icon, which must not be destroyed.
void CScheduleBasePage::ShowWarningIcon() {
    ::SendDlgItemMessageW(m_hWnd, kWarningIcon, STM_SETICON,
                          reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_WARNING)), 0);
}

// ---- "Расписание".

CSchedulePage::CSchedulePage(const ConnectionHolder& connection, int taskType, const GUID& taskId,
                             const std::wstring& taskName, int* cleanPages, int* pages, int itemId)
    : CScheduleBasePage(242, connection, taskType, taskId, cleanPages, pages, itemId),
      taskName_(taskName),
      startTime_(Now()),
      startDate_(Now()) {
    schedule_.Frequency = Settings::TaskSchedule::kHourly;
    schedule_.UnitCount = 1;
    schedule_.DaysOfWeek = 0;
}

// May run before the window exists: the members are filled then, and OnInitDialog moves them to
// the controls later.
void CSchedulePage::LoadSchedule(const Settings::TaskSchedule& schedule, bool readOnly) {
    Settings::TaskSchedule copy = schedule;
    // The rule runs before anything is taken from the copy, since a policy may replace the whole
    // schedule.
    policy_ = ApplySchedulePolicy(connection(), taskType_, taskId_, readOnly, groupTask_, copy);
    for (const int id : {kEnable, kStartTime, kStartDate, kFrequency, kUnits}) {
        SetPolicyLock(id, policy_.lock);
    }
    for (const int id : kDays) SetPolicyLock(id, policy_.lock);
    schedule_ = copy;
    LONGLONG activate = copy.ActivateTime;
    const bool defaulted = activate <= 0;
    if (defaulted) activate = SystemTimeToPackedDateTime(Now());
    SYSTEMTIME when{};
    if (!PackedDateTimeToSystemTime(activate, when)) when = Now();
    startTime_ = when;
    startDate_ = when;
    // A schedule with no activation time gets today at midnight as its date and the next hour as
    // its time: opened at 14:20 it offers 15:20, and at 23:20 the hour wraps to 0.
    if (defaulted) {
        startTime_.wHour = static_cast<WORD>((startTime_.wHour + 1) % 24);
        startDate_.wHour = startDate_.wMinute = startDate_.wSecond = 0;
        startDate_.wMilliseconds = 0;
    } else {
        // For a stored schedule ActivateTime supplies the date, but hour and minute come from
        // StartTime: 30600 gives 8:30.
        startTime_.wHour = static_cast<WORD>(copy.StartTime / 3600 % 24);
        startTime_.wMinute = static_cast<WORD>(copy.StartTime % 3600 / 60);
    }
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    ToControls();
    // The combo must be set before FrequencyRule, which reads the selected item back into
    // schedule_.Frequency and shows or hides controls by it.
    SelectFrequency();
    FrequencyRule(false);
    EnableRule();
    RefreshNextStart();
}

// Matches on item data and not on position, because the list is shorter for update tasks.
// Frequency 0 is shown as entry 1. If nothing matches, found stays -1, which clears the selection.
void CSchedulePage::SelectFrequency() {
    const HWND combo = GetDlgItem(kFrequency);
    const LONG wanted = schedule_.Frequency == 0 ? 1 : static_cast<LONG>(schedule_.Frequency);
    const auto count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    int found = -1;
    for (int i = 0; i < count; ++i) {
        if (::SendMessageW(combo, CB_GETITEMDATA, i, 0) == wanted) found = i;
    }
    // OnInitDialog does not offer this frequency, so it is added only when a loaded schedule
    // already uses it.
    if (found < 0 && wanted == Settings::TaskSchedule::kByAdministrationServer) {
        found = static_cast<int>(::SendMessageW(
            combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(kAdminServerText).c_str())));
        ::SendMessageW(combo, CB_SETITEMDATA, found, wanted);
    }
    ::SendMessageW(combo, CB_SETCURSEL, found, 0);
}

void CSchedulePage::ToControls() {
    Check(m_hWnd, kEnable, schedule_.Enable);
    ::SetDlgItemInt(m_hWnd, kUnits, schedule_.UnitCount == 0 ? 1 : schedule_.UnitCount, FALSE);
    // The array index is the bit number, so 0x22 (bits 1 and 5) ticks Monday and Friday.
    for (int bit = 0; bit < 7; ++bit) Check(m_hWnd, kDays[bit], (schedule_.DaysOfWeek >> bit) & 1);
    SetPicker(m_hWnd, kStartTime, startTime_);
    SetPicker(m_hWnd, kStartDate, startDate_);
}

// The combo is filled before a frequency is selected, and initialised_ is set last. Until then
// RefreshNextStart returns at once, so the calls made inside the two rules do nothing and the
// final one computes the text from complete controls.
LRESULT CSchedulePage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    PrepareNextStartFont();
    if (const std::wstring format = GetShortTimeFormat(); !format.empty()) {
        ::SendDlgItemMessageW(m_hWnd, kStartTime, DTM_SETFORMATW, 0,
                              reinterpret_cast<LPARAM>(format.c_str()));
    }
    ShowWarningIcon();
    const HWND combo = GetDlgItem(kFrequency);
    const auto add = [&](UINT text, LONG data) {
        const auto index = ::SendMessageW(combo, CB_ADDSTRING, 0,
                                          reinterpret_cast<LPARAM>(LoadText(text).c_str()));
        ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
    };
    // The second argument becomes the item data, which FrequencyRule and ReadControls cast
    // straight to FrequencyType, so these numbers must agree with that enum.
    add(250, 1);
    add(251, 2);
    add(252, 3);
    add(kAtStartText, 4);
    // Update tasks are not offered a start that follows an update.
    if ((taskType_ & kUpdateBit) == 0) add(kAfterUpdateText, 5);
    SelectFrequency();
    ::SendDlgItemMessageW(m_hWnd, kUnitsSpin, UDM_SETRANGE32, 1, 999);
    ToControls();
    FrequencyRule(false);
    EnableRule();
    initialised_ = true;
    RefreshNextStart();
    return 0;
}

// Takes the frequency from the combo, not from schedule_, and rebuilds the labels and visible
// controls around it. byUser separates a real choice, which marks the page as changed, from a
// load, which must not.
void CSchedulePage::FrequencyRule(bool byUser) {
    const HWND combo = GetDlgItem(kFrequency);
    const auto selected = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    const LONG frequency =
        selected < 0 ? 0 : static_cast<LONG>(::SendMessageW(combo, CB_GETITEMDATA, selected, 0));
    schedule_.Frequency = static_cast<Settings::TaskSchedule::FrequencyType>(frequency);
    ::SetDlgItemTextW(m_hWnd, kEveryLabel, LoadText(frequency == 3 ? 88 : 87).c_str());
    const UINT unit = frequency == 1 ? 256 : frequency == 2 ? 257 : frequency == 3 ? 258 : 0;
    ::SetDlgItemTextW(m_hWnd, kUnitLabel, unit != 0 ? LoadText(unit).c_str() : L"");
    ::SetDlgItemTextW(m_hWnd, kTimeLabel, LoadText(frequency == 1 ? 261 : 262).c_str());
    for (const int id : kDays) Show(m_hWnd, id, frequency == 3);
    // Frequencies 4 and 5 start on an event, so interval, time and date mean nothing for them.
    // With no selection the value is 0, which keeps the timed controls visible but leaves the unit
    // label blank.
    const bool timed = frequency != 4 && frequency != 5 && frequency != 100;
    for (const int id : {kEveryLabel, kUnits, kUnitsSpin, kUnitLabel, kTimeLabel, kStartTime,
                         kDateLabel, kStartDate, kLaunchGroup}) {
        Show(m_hWnd, id, timed);
    }
    if (byUser) SetDirty(true);
    RefreshNextStart();
}

// The check box itself is left out of the lists, or the user could not switch the schedule on
// again. Values in greyed controls are kept and still read by ReadControls.
void CSchedulePage::EnableRule() {
    const bool on = Checked(m_hWnd, kEnable);
    for (const int id : {kFrequency, kUnits, kUnitsSpin, kStartTime, kStartDate}) {
        EnableControl(id, on);
    }
    for (const int id : kDays) EnableControl(id, on);
    RefreshNextStart();
}

// Copies the controls to the members and the members to the argument. Without a window the first
// step is skipped and the last loaded values are written. Only this page's six fields are
// assigned, which lets callers overlay them on a full schedule. The argument may be schedule_
// itself, as in RefreshNextStart.
void CSchedulePage::ReadControls(Settings::TaskSchedule& schedule) {
    if (m_hWnd != nullptr) {
        schedule_.Enable = Checked(m_hWnd, kEnable);
        schedule_.UnitCount = static_cast<unsigned short>(Number(m_hWnd, kUnits, 1));
        // Packs the ticks back into bits: Sunday and Saturday give 1 + 64 = 65.
        unsigned char days = 0;
        for (int bit = 0; bit < 7; ++bit) {
            if (Checked(m_hWnd, kDays[bit])) days |= static_cast<unsigned char>(1 << bit);
        }
        schedule_.DaysOfWeek = days;
        startTime_ = Picker(m_hWnd, kStartTime, startTime_);
        // Only the time of day counts here, as the day comes from the date picker. LoadSchedule
        // puts a full date back before this value is shown again.
        startTime_.wYear = startTime_.wMonth = startTime_.wDay = 0;
        startDate_ = Picker(m_hWnd, kStartDate, startDate_);
        startDate_.wMilliseconds = 0;
        const HWND combo = GetDlgItem(kFrequency);
        const auto selected = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
        schedule_.Frequency = static_cast<Settings::TaskSchedule::FrequencyType>(
            selected < 0 ? 0 : ::SendMessageW(combo, CB_GETITEMDATA, selected, 0));
    }
    schedule.Frequency = schedule_.Frequency;
    schedule.Enable = schedule_.Enable;
    schedule.UnitCount = schedule_.UnitCount;
    schedule.DaysOfWeek = schedule_.DaysOfWeek;
    schedule.StartTime = SecondsOf(startTime_);
    schedule.ActivateTime = SystemTimeToPackedDateTime(startDate_);
}

LRESULT CSchedulePage::OnEnableClicked(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    // EnableRule ends by refreshing the next-start text, so no separate call follows.
    EnableRule();
    return 0;
}

LRESULT CSchedulePage::OnFrequencyChanged(WORD, WORD, HWND, BOOL&) {
    FrequencyRule(true);
    return 0;
}

LRESULT CSchedulePage::OnUnitsChanged(WORD, WORD, HWND, BOOL&) {
    // Setting the number from code raises the same notification as typing, and during setup that
    // must not mark the page as changed.
    if (!initialised_) return 0;
    static_cast<void>(GetIntAtLeast(kUnits, 1));
    SetDirty(true);
    RefreshNextStart();
    return 0;
}

LRESULT CSchedulePage::OnDayClicked(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    RefreshNextStart();
    return 0;
}

LRESULT CSchedulePage::OnNotify(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header == nullptr || header->code != DTN_DATETIMECHANGE ||
        (wparam != kStartTime && wparam != kStartDate)) {
        // Clearing handled lets other message handlers see notifications that are not a date or
        // time change of these two pickers.
        handled = FALSE;
        return 0;
    }
    if (initialised_) SetDirty(true);
    RefreshNextStart();
    return 0;
}

// Reloads on each activation because the other page may have changed the schedule meanwhile. If
// the read fails, the controls stay as they are. Passing the two policy flags as readOnly keeps
// the controls locked after an earlier load found them set.
bool CSchedulePage::OnSetActive() {
    Settings::TaskSchedule current = schedule_;
    if (ReadCurrent(current)) {
        LoadSchedule(current, policy_.forbidden || policy_.definedByPolicy);
    }
    return CSmartPropertyPage::OnSetActive();
}

// Both results are ignored so that switching pages is not blocked from here. Date and weekday
// checks wait for StorePageData. If the read fails, schedule_ serves as the base for the merge.
bool CSchedulePage::OnKillActive() {
    Settings::TaskSchedule current = schedule_;
    static_cast<void>(ReadCurrent(current));
    ReadControls(current);
    static_cast<void>(Keep(current));
    return true;
}

bool CSchedulePage::StorePageData() { return StoreMerged(true); }

// ---- "Дополнительно".

CSchAdditionalPage::CSchAdditionalPage(const ConnectionHolder& connection, int taskType,
                                       const GUID& taskId, int* cleanPages, int* pages, int itemId)
    : CScheduleBasePage(295, connection, taskType, taskId, cleanPages, pages, itemId),
      suspendFrom_(Now()),
      suspendTill_(Now()),
      deactivateDate_(Now()) {}

// The decimal values are types the policy rule writes in hex: 513 is 0x201, 514 is 0x202 and 8196
// is 0x2004. For these and for update types the duration limit and suspension are always stored as
// off.
bool CSchAdditionalPage::NoDurationType() const {
    return (taskType_ & kUpdateBit) != 0 || taskType_ == 513 || taskType_ == 514 ||
           taskType_ == 8196;
}

void CSchAdditionalPage::LoadSchedule(const Settings::TaskSchedule& schedule, bool readOnly) {
    Settings::TaskSchedule copy = schedule;
    policy_ = ApplySchedulePolicy(connection(), taskType_, taskId_, readOnly, groupTask_, copy);
    for (const int id :
         {kSuspendFrom, kSuspendTill, kDeactivateDate, kMinutes, kHours, kRandomMinutes, kDuration,
          kSuspend, kDeactivate, kRandomize, kRunMissed}) {
        SetPolicyLock(id, policy_.lock);
    }
    const bool startKinds = copy.Frequency == Settings::TaskSchedule::kAtApplicationStart ||
                            copy.Frequency == Settings::TaskSchedule::kAfterBasesUpdate;
    // A start tied to an event has no planned time to miss or to spread, so both options are
    // cleared and locked. The loop above sets both locks afresh on the next load, which frees them
    // if the frequency has changed.
    if (m_hWnd != nullptr && startKinds) {
        Check(m_hWnd, kRandomize, false);
        Check(m_hWnd, kRunMissed, false);
        copy.EnableRandomizationPeriod = false;
        copy.RunMissedTasks = false;
        SetPolicyLock(kRandomize, true);
        SetPolicyLock(kRunMissed, true);
    }
    schedule_ = copy;
    // A missing or unreadable deactivation date shows the current date, so the picker has a valid
    // value even while the option is off.
    if (copy.DeactivateTime <= 0 ||
        !PackedDateTimeToSystemTime(copy.DeactivateTime, deactivateDate_)) {
        deactivateDate_ = Now();
    }
    duration_ = copy.EnableDurationLimit;
    // A positive activation time marks a schedule that has been set up before. Its limit is in
    // minutes, so 150 becomes 2 hours 30 minutes. Otherwise the fields offer 1 hour.
    if (copy.ActivateTime > 0) {
        hours_ = static_cast<int>(copy.DurationLimit / 60);
        minutes_ = static_cast<int>(copy.DurationLimit % 60);
    } else {
        hours_ = 1;
        minutes_ = 0;
    }
    suspend_ = copy.EnableSuspend;
    suspendFrom_ = TimeOfDay(copy.SuspendFrom);
    suspendTill_ = TimeOfDay(copy.SuspendTill);
    deactivate_ = copy.EnableDeactivate;
    runMissed_ = copy.RunMissedTasks;
    randomize_ = copy.EnableRandomizationPeriod;
    // Stored in seconds but edited in minutes: 900 shows as 15, and ReadControls multiplies it
    // back.
    randomMinutes_ = copy.RandomizationPeriod / 60;
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    ToControls();
    Rules();
    RefreshNextStart();
}

// Setting a number field raises a change notification. With initialised_ still true, that handler
// would read the remaining, not yet filled controls back over the members. The old value is
// restored instead of true because OnInitDialog calls this before the page is ready.
void CSchAdditionalPage::ToControls() {
    const bool wasInitialised = initialised_;
    initialised_ = false;
    Check(m_hWnd, kDuration, duration_);
    ::SetDlgItemInt(m_hWnd, kHours, static_cast<UINT>(hours_), FALSE);
    ::SetDlgItemInt(m_hWnd, kMinutes, static_cast<UINT>(minutes_), FALSE);
    Check(m_hWnd, kSuspend, suspend_);
    SetPicker(m_hWnd, kSuspendFrom, suspendFrom_);
    SetPicker(m_hWnd, kSuspendTill, suspendTill_);
    Check(m_hWnd, kDeactivate, deactivate_);
    SetPicker(m_hWnd, kDeactivateDate, deactivateDate_);
    Check(m_hWnd, kRunMissed, runMissed_);
    Check(m_hWnd, kRandomize, randomize_);
    ::SetDlgItemInt(m_hWnd, kRandomMinutes, static_cast<UINT>(randomMinutes_), FALSE);
    initialised_ = wasInitialised;
}

// A dependent field of duration, suspension or deactivation is usable only if its check box is
// both ticked and enabled. The first step must therefore come first, as it disables the boxes
// tested later. Nothing here enables kDuration or kSuspend again; OnSetActive does that.
void CSchAdditionalPage::Rules() {
    const auto checkedAndEnabled = [this](int id) {
        return Checked(m_hWnd, id) && ::IsWindowEnabled(GetDlgItem(id));
    };
    if (NoDurationType()) {
        EnableControl(kDuration, false);
        EnableControl(kSuspend, false);
    }
    const bool duration = !NoDurationType() && checkedAndEnabled(kDuration);
    for (const int id : {kHours, kMinutes, kHoursSpin, kMinutesSpin}) EnableControl(id, duration);
    const bool suspend = !NoDurationType() && checkedAndEnabled(kSuspend);
    for (const int id : {kSuspendFrom, kSuspendTill}) EnableControl(id, suspend);
    EnableControl(kDeactivateDate, checkedAndEnabled(kDeactivate));
    const bool randomize = Checked(m_hWnd, kRandomize);
    for (const int id : {kRandomMinutes, kRandomSpin}) EnableControl(id, randomize);
}

// The spin ranges set here bound the arrows, while typed numbers are held to the same limits by
// OnDurationChanged and OnSpreadChanged. initialised_ is set after ToControls and Rules, so
// filling the fields does not count as an edit.
LRESULT CSchAdditionalPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                         BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    PrepareNextStartFont();
    if (const std::wstring format = GetShortTimeFormat(); !format.empty()) {
        for (const int id : {kSuspendFrom, kSuspendTill}) {
            ::SendDlgItemMessageW(m_hWnd, id, DTM_SETFORMATW, 0,
                                  reinterpret_cast<LPARAM>(format.c_str()));
        }
    }
    ShowWarningIcon();
    ::SendDlgItemMessageW(m_hWnd, kHoursSpin, UDM_SETRANGE32, 0, 999);
    ::SendDlgItemMessageW(m_hWnd, kMinutesSpin, UDM_SETRANGE32, 0, 59);
    ::SendDlgItemMessageW(m_hWnd, kRandomSpin, UDM_SETRANGE32, 1, 59);
    ToControls();
    Rules();
    initialised_ = true;
    RefreshNextStart();
    return 0;
}

// Follows the same two steps as the schedule page but assigns only the limits and options, leaving
// frequency, start time and activation date to the other page. An empty number field keeps its
// last value.
void CSchAdditionalPage::ReadControls(Settings::TaskSchedule& schedule) {
    if (m_hWnd != nullptr) {
        // A tick left on a type without a duration limit is ignored, whatever the control shows.
        duration_ = Checked(m_hWnd, kDuration) && !NoDurationType();
        hours_ = Number(m_hWnd, kHours, hours_);
        minutes_ = Number(m_hWnd, kMinutes, minutes_);
        suspend_ = Checked(m_hWnd, kSuspend) && !NoDurationType();
        suspendFrom_ = Picker(m_hWnd, kSuspendFrom, suspendFrom_);
        suspendTill_ = Picker(m_hWnd, kSuspendTill, suspendTill_);
        deactivate_ = Checked(m_hWnd, kDeactivate);
        deactivateDate_ = Picker(m_hWnd, kDeactivateDate, deactivateDate_);
        runMissed_ = Checked(m_hWnd, kRunMissed);
        randomize_ = Checked(m_hWnd, kRandomize);
        randomMinutes_ = Number(m_hWnd, kRandomMinutes, randomMinutes_);
    }
    // The date and the limits are written even when their option is off, so the values survive and
    // the Enable flags alone decide whether they apply.
    schedule.DeactivateTime = SystemTimeToPackedDateTime(deactivateDate_);
    schedule.EnableDurationLimit = duration_;
    // 2 hours 30 minutes is stored as 150.
    schedule.DurationLimit = static_cast<ULONG>(hours_ * 60 + minutes_);
    schedule.EnableSuspend = suspend_;
    schedule.SuspendFrom = SecondsOf(suspendFrom_);
    schedule.SuspendTill = SecondsOf(suspendTill_);
    schedule.EnableDeactivate = deactivate_;
    schedule.RunMissedTasks = runMissed_;
    schedule.EnableRandomizationPeriod = randomize_;
    // At the field's limit of 59 minutes this is 3540 seconds, which fits in 16 bits.
    schedule.RandomizationPeriod = static_cast<unsigned short>(randomMinutes_ * 60);
}

LRESULT CSchAdditionalPage::OnRuleClicked(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    Rules();
    // Rules, unlike EnableRule on the schedule page, does not refresh the text itself.
    RefreshNextStart();
    return 0;
}

LRESULT CSchAdditionalPage::OnMarked(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    RefreshNextStart();
    return 0;
}

// Clearing initialised_ stops re-entry, because correcting a field raises this same notification.
// A limit of 0 hours 0 minutes becomes 1 minute, so an enabled limit is not zero.
LRESULT CSchAdditionalPage::OnDurationChanged(WORD, WORD, HWND, BOOL&) {
    if (!initialised_) return 0;
    initialised_ = false;
    const int hours = GetClampedInt(kHours, 0, 999);
    const int minutes = GetClampedInt(kMinutes, 0, 59);
    if (hours == 0 && minutes == 0) ::SetDlgItemTextW(m_hWnd, kMinutes, L"1");
    initialised_ = true;
    SetDirty(true);
    RefreshNextStart();
    return 0;
}

// Uses the same re-entry guard as OnDurationChanged and holds the spread to 1 to 59 minutes.
LRESULT CSchAdditionalPage::OnSpreadChanged(WORD, WORD, HWND, BOOL&) {
    if (!initialised_) return 0;
    initialised_ = false;
    static_cast<void>(GetClampedInt(kRandomMinutes, 1, 59));
    initialised_ = true;
    SetDirty(true);
    RefreshNextStart();
    return 0;
}

LRESULT CSchAdditionalPage::OnNotify(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header == nullptr || header->code != DTN_DATETIMECHANGE ||
        (wparam != kSuspendFrom && wparam != kSuspendTill && wparam != kDeactivateDate)) {
        handled = FALSE;
        return 0;
    }
    if (initialised_) SetDirty(true);
    RefreshNextStart();
    return 0;
}

// Unlike the schedule page, this one reloads from schedule_ even when the read fails. Enabling
// comes after the load because it depends on the schedule's Enable flag, which is edited on the
// other page.
bool CSchAdditionalPage::OnSetActive() {
    Settings::TaskSchedule current = schedule_;
    static_cast<void>(ReadCurrent(current));
    LoadSchedule(current, policy_.forbidden || policy_.definedByPolicy);
    const bool enable = current.Enable;
    if (NoDurationType()) {
        for (const int id : {kDuration, kSuspend, kHours, kMinutes, kSuspendFrom, kSuspendTill}) {
            EnableControl(id, false);
        }
    } else {
        EnableControl(kDuration, enable);
        EnableControl(kSuspend, enable);
        if (enable) {
            // Rules tests whether the duration and suspend boxes are enabled, so it has to follow
            // the two calls above.
            Rules();
        } else {
            for (const int id : {kHours, kMinutes, kSuspendFrom, kSuspendTill}) {
                EnableControl(id, false);
            }
        }
    }
    for (const int id : {kDeactivate, kRandomize, kRandomSpin}) EnableControl(id, enable);
    if (!enable) {
        EnableControl(kDeactivateDate, false);
        EnableControl(kRandomMinutes, false);
    } else {
        // Each field follows its own tick, so enabling the schedule does not open the input of an
        // option that is off.
        EnableControl(kDeactivateDate, Checked(m_hWnd, kDeactivate));
        EnableControl(kRandomMinutes, Checked(m_hWnd, kRandomize));
    }
    const bool startKinds = current.Frequency == Settings::TaskSchedule::kAtApplicationStart ||
                            current.Frequency == Settings::TaskSchedule::kAfterBasesUpdate;
    EnableControl(kRunMissed, enable && !startKinds);
    // ReadControls takes the missed-run option from the check box, so unticking it here is what
    // gets false stored for starts tied to an event.
    if (startKinds) {
        Check(m_hWnd, kRunMissed, false);
        runMissed_ = false;
        EnableControl(kRandomize, false);
        EnableControl(kRandomMinutes, false);
    }
    return CSmartPropertyPage::OnSetActive();
}

// The values are kept before they are checked, so what the user typed is stored even when a check
// fails and the page reports false.
bool CSchAdditionalPage::OnKillActive() {
    Settings::TaskSchedule current = schedule_;
    static_cast<void>(ReadCurrent(current));
    ReadControls(current);
    static_cast<void>(Keep(current));
    // Under a policy the user cannot correct the values, so the checks would only trap them on the
    // page.
    if (policy_.forbidden || policy_.definedByPolicy) return true;
    if (current.EnableDeactivate) {
        const SYSTEMTIME now = Now();
        // When both times are equal, the start must still lie ahead today: with StartTime 54000
        // (15:00) it passes at 14:20 (51600) and fails from 15:00 on.
        if (current.ActivateTime > current.DeactivateTime ||
            (current.ActivateTime == current.DeactivateTime &&
             SecondsOf(now) >= current.StartTime)) {
            return Error(kDatesText);
        }
    }
    // Equal times would give a suspension of no length. A start later than the end, such as 22:00
    // to 06:00, is accepted.
    if (current.EnableSuspend && current.SuspendFrom == current.SuspendTill) {
        return Error(kNoSuspensionText);
    }
    return true;
}

}  // namespace Orvex
