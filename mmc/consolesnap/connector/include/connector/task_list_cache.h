// The console's copy of one connection's task list: one entry per task with its descriptor,
// runtime state and the settings, statistics, schedule and run-as blobs with the state and
// result of the last operation on each.
#pragma once

#include "connector/scoped_lock.h"
#include "datastruct/task_info.h"
#include "settings/task_list_cache.h"

#include "com/guid.h"
#include "com/variant.h"
#include "kernel/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace BLGate {
struct IController;
}

namespace Orvex {

// The state of a cached blob.
enum CacheDataState : int {
    NotLoaded = 0,   // nothing cached (also written to drop cached data)
    Requested = 1,   // asked for, reply awaited
    Loaded = 2,      // what the service returned
    Modified = 3,    // changed data waiting to be sent
    Saved = 4,       // the service accepted it
    LoadFailed = 5,  // reading failed; the result holds the HRESULT
    SaveFailed = 6,  // sending failed; the result holds the HRESULT, the blob what was to be sent
};

// False for NotLoaded, Requested and LoadFailed; true for every other value.
bool IsCachedDataAvailable(CacheDataState state) noexcept;

// A VARIANT that owns its value; copies are deep (VariantCopy).
class CachedVariant {
public:
    CachedVariant() noexcept { VariantInit(&value_); }
    CachedVariant(const CachedVariant& other);
    CachedVariant& operator=(const CachedVariant& other);
    ~CachedVariant();

    const VARIANT& get() const noexcept { return value_; }
    // Replaces the value with a copy of value; _com_error when it cannot be copied.
    void Assign(const VARIANT& value);
    // Copies the value into *out (cleared first); _com_error when it cannot be copied.
    void CopyTo(VARIANT* out) const;
    // Replaces the value with *value itself, leaving *value empty.
    void Take(VARIANT* value) noexcept;
    // Hands the value itself to *out (cleared first), leaving this one empty.
    void MoveTo(VARIANT* out) noexcept;
    void Clear() noexcept;

private:
    VARIANT value_;
};

struct TaskListEntry {
    // Every integer 0, HasInfo false, a default descriptor, every blob empty.
    TaskListEntry() = default;
    TaskListEntry(const TaskListEntry& other) = default;
    TaskListEntry& operator=(const TaskListEntry& other) = default;
    ~TaskListEntry() = default;

    // As the default entry, then HasInfo true and Info a copy of info.
    void InitFromInfo(const TaskInfo& info);
    // The task's name from its descriptor.
    static std::wstring GetName(const TaskListEntry& entry);
    // The current run's state while there is one (runtime id not nil), else the last final one.
    int GetState() const noexcept;
    // SettingsResult in *result, a copy of Settings in *settings when not null; SettingsState.
    CacheDataState GetSettingsState(HRESULT* result, VARIANT* settings) const;
    // Sets the current state and, when percent is given, the complete percent.
    void SetRuntimeState(int state, const std::uint8_t* percent) noexcept;
    void GetStatistics(VARIANT* statistics, HRESULT* result) const;
    void SetStatistics(const VARIANT& statistics, HRESULT result);
    void GetSchedule(VARIANT* schedule, HRESULT* result) const;
    void SetSchedule(const VARIANT& schedule, HRESULT result);
    void GetRunAs(VARIANT* runAs, HRESULT* result) const;
    void SetRunAs(const VARIANT& runAs, HRESULT result);

    int SettingsState = NotLoaded;
    int SettingsResult = 0;
    bool HasInfo = false;
    TaskInfo Info;
    CachedVariant Settings;
    CachedVariant Statistics;
    int StatisticsResult = 0;
    CachedVariant Schedule;
    CachedVariant RunAs;
    int ScheduleResult = 0;
    int RunAsResult = 0;
};

// Every operation holds the cache's lock from its first to its last access and never calls the
// service or posts a message while it does. Lookups give the first match; callers get copies.
// A nil GUID stands for an id that is not given. The settings helpers read it as their task-list
// cache: each entry's status is its settings result.
class CTaskListCache final : public Settings::ITaskListCache {
public:
    CTaskListCache() = default;
    CTaskListCache(const CTaskListCache&) = delete;
    CTaskListCache& operator=(const CTaskListCache&) = delete;

    // A copy of the entry found by task id (when not nil) or else by runtime id (an idle task
    // also by the runtime id of its last run); false when none.
    bool GetTask(const GUID& taskId, const GUID& runtimeId, TaskListEntry& out);
    // The first entry of exactly this type; false when none.
    bool FindTaskByType(int type, TaskListEntry& out);
    // The first entry of this exact (case-sensitive) name and, when category is not 0, of this
    // category; copied into *out when not null. False for a null name or no match.
    bool FindTaskByName(const wchar_t* name, int category, TaskListEntry* out);
    // Appends a copy of every entry whose type holds every bit of mask (0: every entry).
    void GetTasksByTypeMask(int mask, std::vector<TaskListEntry>& out);
    // The same entries as the settings helpers read them: the settings result as the status.
    void GetTasksByTypeMask(DWORD type_mask,
                            std::vector<Settings::TaskListCacheEntry>& entries) const override;
    // True when an entry whose type holds every bit of mask is running (state 3).
    bool IsAnyTaskRunning(int mask);

    // The entry's settings state, result and (when settings is not null) blob; NotLoaded and
    // nothing written when there is no entry.
    CacheDataState GetTaskSettings(const GUID& taskId, const GUID& runtimeId, HRESULT* result,
                                   VARIANT* settings);
    bool GetTaskStatistics(const GUID& taskId, const GUID& runtimeId, VARIANT* statistics,
                           HRESULT* result);
    // schedule true: the schedule blob and result, false: the run-as ones.
    bool GetTaskScheduleOrRunAs(const GUID& taskId, const GUID& runtimeId, HRESULT* result,
                                VARIANT* blob, bool schedule);

    // Sets the settings state and result; replaces the blob only when settings is not null.
    bool SetTaskSettings(const GUID& taskId, const GUID& runtimeId, CacheDataState state,
                         HRESULT result, const VARIANT* settings);
    // The same, unless the entry holds an edit waiting to be sent (Modified) or one the service
    // refused (SaveFailed): a read the service answers later never replaces what a page stored
    // meanwhile, nor reads as its save. False then, as without the task.
    bool RefreshTaskSettings(const GUID& taskId, const GUID& runtimeId, CacheDataState state,
                             HRESULT result, const VARIANT* settings);
    bool SetTaskStatistics(const GUID& taskId, const GUID& runtimeId, const VARIANT& statistics,
                           HRESULT result);
    bool SetTaskScheduleOrRunAs(const GUID& taskId, const GUID& runtimeId, HRESULT result,
                                const VARIANT& blob, bool schedule);

    // Replaces the list with every task the controller enumerates, in its order. The call's
    // HRESULT when it fails, E_FAIL when the filter cannot be written or the answer read; the
    // list is then unchanged.
    [[nodiscard]] HRESULT Load(BLGate::IController* controller);
    // Replaces the descriptor of the entry it names (blobs kept) or appends a new entry.
    void AddOrUpdateTask(const TaskInfo& info);
    // Removes every entry whose type holds every bit of mask, keeping the others' order.
    void RemoveTasksOfCategory(int mask);
    // Removes every entry whose type holds every bit of mask, then adds or updates an entry for
    // each descriptor, as one step. Settings a node stored to be sent (state Modified) stay with
    // a task that is among the descriptors.
    void ReplaceTasksOfCategory(int mask, const TaskInfoList& infos);
    // Replaces the runtime record of the entry each record's runtime id names; others ignored.
    void SetRuntimeInfo(const TaskRuntimeInfoList& infos);
    // Sets the runtime id of the entry of taskId; false when none.
    bool SetRuntimeId(const GUID& taskId, const GUID& runtimeId);
    // Stores a zeroed statistics record of the task's kind as its statistics, result 0.
    void ResetStatistics(const GUID& taskId);
    // Applies a state change unless it is stale (stopping after the end, starting while
    // running); completed sets 100 percent. The entry's task type, 0 when there is none.
    int SetTaskRuntimeState(const GUID& taskId, const GUID& runtimeId, int state,
                            const std::uint8_t* percent);
    // Erases the first entry with this task id; false when none.
    bool RemoveTask(const GUID& taskId);
    // Erases the first temporary entry (nil task id) of this runtime id; false when none.
    bool RemoveTemporaryTask(const GUID& runtimeId);

    // The number of entries.
    std::size_t Size();

private:
    TaskListEntry* FindEntry(const GUID& taskId, const GUID& runtimeId);
    // Runs use on the entry FindEntry gives, under the lock; false when there is none.
    template <class Use>
    bool WithEntry(const GUID& taskId, const GUID& runtimeId, Use&& use);

    mutable CriticalSection lock_;
    std::vector<TaskListEntry> entries_;
};

}  // namespace Orvex
