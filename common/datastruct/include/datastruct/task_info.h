// The task descriptors the service reports: what a task is (persistent), what its current run is
// doing (runtime), how its last run ended (historical), and their union with the schedule.
#pragma once

#include "datastruct/task_schedule.h"
#include "datastruct/task_types.h"

#include "com/guid.h"
#include "crt/time64.h"
#include "kernel/types.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <string>
#include <vector>

namespace Orvex {

// Times are seconds since 1970-01-01 00:00 UTC; -1 means no time.
struct TaskPersistentInfo {
    // Every field at its default; CreationTime is the current time.
    TaskPersistentInfo();
    TaskPersistentInfo(const GUID& id, TaskType type, TaskCategory category);
    TaskPersistentInfo(const GUID& id, TaskType type, TaskCategory category, std::wstring name,
                       std::wstring description);
    TaskPersistentInfo(const GUID& id, TaskType type, TaskCategory category, std::wstring name,
                       std::wstring alias, std::wstring description);
    TaskPersistentInfo(const GUID& id, TaskType type, TaskCategory category, std::wstring name,
                       std::wstring alias, std::wstring description, __time64_t creation_time);

    // Ids by the RPC run time's comparison, then the other fields in order.
    bool operator==(const TaskPersistentInfo& other) const;

    GUID PersistentTaskId = GUID_NULL;
    TaskType Type = TaskType{0};
    TaskCategory Category = TaskCategory{0};
    std::wstring Name;
    std::wstring Alias;
    std::wstring Description;
    __time64_t CreationTime = -1;
};

struct TaskRuntimeInfo {
    TaskRuntimeInfo() = default;
    TaskRuntimeInfo(const GUID& persistent_id, const GUID& runtime_id, LONG current_state,
                    LONG previous_state, unsigned char complete_percent, __time64_t start_time,
                    __time64_t estimated_finish_time);

    bool operator==(const TaskRuntimeInfo& other) const;

    GUID PersistentTaskId = GUID_NULL;
    GUID RuntimeTaskId = GUID_NULL;
    LONG CurrentState = 0;   // a task state (TaskStateTextId)
    LONG PreviousState = 0;  // the state before the last change
    unsigned char CompletePercent = 0;
    __time64_t StartTime = -1;
    __time64_t EstimatedFinishTime = -1;
};

struct TaskHistoricalInfo {
    TaskHistoricalInfo() = default;
    TaskHistoricalInfo(const GUID& persistent_id, const GUID& last_runtime_id,
                       LONG last_final_state, __time64_t last_start_time,
                       __time64_t last_finish_time, __time64_t last_completed_time,
                       unsigned char last_complete_percent);

    bool operator==(const TaskHistoricalInfo& other) const;

    GUID PersistentTaskId = GUID_NULL;
    GUID LastRuntimeTaskId = GUID_NULL;
    LONG LastFinalState = 0;
    __time64_t LastStartTime = -1;
    __time64_t LastFinishTime = -1;
    __time64_t LastCompletedTime = -1;  // end of the last run that completed
    unsigned char LastCompletePercent = 0;
};

struct TaskInfo {
    TaskInfo() = default;
    TaskInfo(TaskPersistentInfo persistent, TaskRuntimeInfo runtime);
    TaskInfo(TaskPersistentInfo persistent, TaskRuntimeInfo runtime, TaskHistoricalInfo historical);
    TaskInfo(TaskPersistentInfo persistent, TaskRuntimeInfo runtime, TaskHistoricalInfo historical,
             Settings::TaskSchedule schedule);

    bool operator==(const TaskInfo& other) const = default;

    TaskPersistentInfo PersistentInfo;
    TaskRuntimeInfo RuntimeInfo;
    TaskHistoricalInfo HistoricalInfo;
    Settings::TaskSchedule ActualSchedule;
};

using TaskPersistentInfoList = std::vector<boost::shared_ptr<TaskPersistentInfo>>;
using TaskRuntimeInfoList = std::vector<boost::shared_ptr<TaskRuntimeInfo>>;
using TaskInfoList = std::vector<boost::shared_ptr<TaskInfo>>;

// True when both lists have as many elements and the records they point to are equal pair by
// pair, in order (two null pointers are equal, a null and a record are not).
bool AreListsEqual(const TaskPersistentInfoList& a, const TaskPersistentInfoList& b);
bool AreListsEqual(const TaskRuntimeInfoList& a, const TaskRuntimeInfoList& b);
bool AreListsEqual(const TaskInfoList& a, const TaskInfoList& b);

}  // namespace Orvex
