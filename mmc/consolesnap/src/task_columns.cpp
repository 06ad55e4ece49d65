// The status columns of the real-time task nodes.
#include "task_columns.h"

#include "oas_node.h"

#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/task_schedule_calculator.h"
#include "datastruct/task_schedule_ser.h"
#include "localizer/general_localizer.h"

namespace Orvex::detail {

namespace {

// Turns a TaskInfo into the texts a task node shows and keeps a CRefreshStatWindow in step with
// the task. TaskColumnTexts first settles which schedule applies, the task's own or the one of a
// locked policy, and derives the schedule and next start columns from it. FollowTaskState and
// FollowSeenRun are two ways to react to a new state: both run the timer in state 3 and pass on
// the id from RunIdOf, but the second asks for final statistics once per run it has seen.
constexpr UINT kAtStartText = 253;
constexpr UINT kAfterUpdateText = 255;
constexpr UINT kByServerText = 655;
constexpr UINT kForbiddenText = 656;
constexpr UINT kByPolicyText = 819;
constexpr UINT kSystemText = 133;
constexpr UINT kGroupText = 134;
constexpr UINT kUserText = 145;
constexpr UINT kUnknownText = 146;

}  // namespace

std::wstring CategoryText(const TaskInfo& info) {
    switch (static_cast<int>(info.PersistentInfo.Category)) {
        case 1:
            return LoadText(133);
        case 2:
            return LoadText(145);
        case 3:
            return LoadText(134);
        default:
            return LoadText(146);
    }
}

// GUID_NULL comes back when the task has neither a current nor a last run; ReadTaskData takes that
// as a task that never ran.
GUID RunIdOf(const TaskInfo& info) {
    return info.RuntimeInfo.RuntimeTaskId != GUID_NULL ? info.RuntimeInfo.RuntimeTaskId
                                                       : info.HistoricalInfo.LastRuntimeTaskId;
}

std::wstring TaskCategoryText(LONG category) {
    switch (category) {
        case 1:
            return LoadText(kSystemText);
        case 2:
            return LoadText(kUserText);
        case 3:
            return LoadText(kGroupText);
        default:
            return LoadText(kUnknownText);
    }
}

void FollowTaskState(CRefreshStatWindow& window, const TaskInfo& info) {
    const LONG state = info.RuntimeInfo.CurrentState;
    if (state == 3) {
        window.StartTimer();
    } else {
        window.StopTimer();
    }
    // States 5, 11 and 12 are handled as ends of a run. The timer is already stopped here, so the
    // last figures need this separate request, which is repeated at each call made in such a
    // state.
    if (state == 5 || state == 11 || state == 12) window.RequestStatistics();
    window.SetTask(RunIdOf(info), info.PersistentInfo.PersistentTaskId);
}

void FollowSeenRun(CRefreshStatWindow& window, const TaskInfo& info, bool& wasActive) {
    const LONG current = info.RuntimeInfo.CurrentState;
    if (current == 3) {
        window.StartTimer();
    } else {
        window.StopTimer();
    }
    window.SetTask(RunIdOf(info), info.PersistentInfo.PersistentTaskId);
    if (wasActive) {
        // Once the run has no runtime id, CurrentState no longer speaks for it and the final state
        // comes from the history. Example: a call with state 3 sets wasActive; the next, with no
        // runtime id and LastFinalState 5, requests the statistics and clears the flag; a third
        // with the same data requests nothing.
        const LONG state = info.RuntimeInfo.RuntimeTaskId != GUID_NULL
                               ? current
                               : info.HistoricalInfo.LastFinalState;
        if (state == 5 || state == 11 || state == 12) {
            window.RequestStatistics();
            wasActive = false;
        }
    }
    // Set after the check above, so a task first seen when already finished causes no request.
    if (current == 1 || current == 3) wasActive = true;
}

TaskColumns TaskColumnTexts(const TaskInfo& info,
                            const Settings::Lockable<Settings::TaskStartOptions>* startOptions) {
    TaskColumns columns;
    LONG shown = 0;
    // The task's own schedule stands unless a locked policy replaces it below. An unlocked or null
    // startOptions changes nothing.
    Settings::TaskSchedule schedule = info.ActualSchedule;
    bool byPolicy = false;
    bool forbidden = false;
    if (startOptions != nullptr && startOptions->locked) {
        const Settings::TaskStartOptions& policy = startOptions->policyValue;
        if (policy.Mode == 2) {
            schedule = policy.Schedule;
            // Mode 2 keeps the policy's Enable flag but forces the start at application start and
            // switches off the limits that could stop, suspend or shift it.
            schedule.Frequency = Settings::TaskSchedule::kAtApplicationStart;
            schedule.EnableDeactivate = false;
            schedule.EnableDurationLimit = false;
            schedule.EnableSuspend = false;
            schedule.EnableRandomizationPeriod = false;
            schedule.RunMissedTasks = true;
            byPolicy = true;
        } else if (policy.Mode == 3) {
            schedule = policy.Schedule;
            byPolicy = true;
        } else {
            forbidden = true;
        }
    }
    if (const auto texts = TaskTexts(); texts) {
        columns.state = texts->TaskStatusText(info, &shown);
        columns.schedule = texts->ScheduleText(schedule);
    }
    // shown is filled in by TaskStatusText and stays 0 when no texts are available, so the time is
    // then left empty too. State 3 gets a time, for example, while 5 and 12 do not.
    if (shown != 0 && shown != 2 && shown != 5 && shown != 12 && shown != 13) {
        const __time64_t start = info.RuntimeInfo.RuntimeTaskId != GUID_NULL
                                     ? info.RuntimeInfo.StartTime
                                     : info.HistoricalInfo.LastStartTime;
        columns.time = FormatDateTime(start, false);
    }
    // Only the next start is replaced: state, time and the task's own schedule are already filled
    // in above.
    if (forbidden) {
        columns.nextStart = LoadText(kForbiddenText);
        return columns;
    }
    // The three named frequencies depend on an event and have no clock time to compute, so they
    // show a fixed text, or nothing when the schedule is disabled. For the others a next run of 0
    // leaves the column empty.
    switch (schedule.Frequency) {
        case Settings::TaskSchedule::kAtApplicationStart:
            if (schedule.Enable) columns.nextStart = LoadText(kAtStartText);
            break;
        case Settings::TaskSchedule::kAfterBasesUpdate:
            if (schedule.Enable) columns.nextStart = LoadText(kAfterUpdateText);
            break;
        case Settings::TaskSchedule::kByAdministrationServer:
            if (schedule.Enable) columns.nextStart = LoadText(kByServerText);
            break;
        default: {
            const TaskScheduleCalculator calculator;
            const __time64_t next =
                calculator.NextRunTime(Settings::TaskScheduleToLocalTime(schedule), 0);
            if (next != 0) columns.nextStart = FormatDateTime(next, false);
            break;
        }
    }
    // The policy note is added only to an existing text. In mode 2 with Enable set the column
    // reads text 253, a space and text 819; with Enable off it stays empty.
    if (byPolicy && !columns.nextStart.empty()) {
        columns.nextStart += L" " + LoadText(kByPolicyText);
    }
    return columns;
}

}  // namespace Orvex::detail
