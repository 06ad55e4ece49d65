// The four status columns of a real-time task node (state, start time, schedule, next start) and
// the refresh timer that follows the task's state.
#pragma once

#include "refresh_stat_window.h"

#include "datastruct/task_info.h"
#include "settings/lockable.h"
#include "settings/predefined_tasks_settings.h"

#include <string>

namespace Orvex::detail {

struct TaskColumns {
    std::wstring state;
    std::wstring time;
    std::wstring schedule;
    std::wstring nextStart;
};

// The columns of the task; startOptions (null when section 8 does not read) decides what a
// policy lock shows: mode 2 the policy's schedule at application start, mode 3 the policy's
// schedule, any other mode text 656.
TaskColumns TaskColumnTexts(const TaskInfo& info,
                            const Settings::Lockable<Settings::TaskStartOptions>* startOptions);

// The timer runs while the task runs; a finished run asks for its last statistics; the window
// follows the current run (the last one when none runs).
void FollowTaskState(CRefreshStatWindow& window, const TaskInfo& info);

// The same for a node that asks for a finished run's statistics only after it saw the run start
// or go: wasActive is set by a starting or running task and cleared once they were asked for.
void FollowSeenRun(CRefreshStatWindow& window, const TaskInfo& info, bool& wasActive);

// Text 133, 145 or 134 of a system, user or group task; 146 for any other category.
std::wstring CategoryText(const TaskInfo& info);

// The current run's id, the last run's when none runs.
GUID RunIdOf(const TaskInfo& info);

// Texts 133 system, 145 user, 134 group, 146 any other category.
std::wstring TaskCategoryText(LONG category);

}  // namespace Orvex::detail
