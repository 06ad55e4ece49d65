// The task list cache and its entries.
#include "connector/task_list_cache.h"

#include "blgate/interfaces.h"
#include "datastruct/task_filter.h"
#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_statistics_ser.h"

#include "com/com_error.h"
#include "com/owners.h"

#include <algorithm>

namespace Orvex {

namespace {

constexpr int kStateRunning = 3;
constexpr int kStateStopping = 4;
constexpr int kStateStarting = 2;
constexpr int kStateStoppedByUser = 5;
constexpr int kStateFailed = 11;
constexpr int kStateCompleted = 12;

bool IsNil(const GUID& id) { return IsEqualGUID(id, GUID_NULL); }

// Requires all bits of the mask, not just one: type 0x1002 matches mask 0x1000 but not 0x3000,
// since 0x1002 & 0x3000 is 0x1000. A zero mask matches every type.
bool HasEveryBit(int type, int mask) { return (type & mask) == mask; }

int TypeOf(const TaskListEntry& entry) { return static_cast<int>(entry.Info.PersistentInfo.Type); }

// A zeroed statistics record of the task type's kind as a blob; VT_EMPTY for other kinds.
void WriteZeroStatistics(int type, VARIANT* out) {
    // Starts as true so that a type without a statistics record falls through as success and
    // leaves the output as it was.
    bool written = true;
    switch (type) {
        case 0x201:
            written = NetAppTaskStatisticsSerializer::ToVariant(NetAppTaskStatistics(), out);
            break;
        case 0x1001:
            written = OasTaskStatisticsSerializer::ToVariant(OasTaskStatistics(), out);
            break;
        case 0x1002:
            written = ScTaskStatisticsSerializer::ToVariant(ScTaskStatistics(), out);
            break;
        case 0x1006:
            written = NubisTaskStatisticsSerializer::ToVariant(NubisTaskStatistics(), out);
            break;
        case 0x1007:
            written =
                AppControlTaskStatisticsSerializer::ToVariant(AppControlTaskStatistics(), out);
            break;
        case 0x4001:
        case 0x4003:
            written = UpdateTaskStateSerializer::ToVariant(UpdateTaskState(), out);
            break;
        case 0x4002:
            written = UpdateTaskStatisticsSerializer::ToVariant(UpdateTaskStatistics(), out);
            break;
        default:
            // This tests a bit where the cases above compare whole values, so 0x2001 and any other
            // unlisted type with bit 0x2000 get the same record.
            if ((type & 0x2000) != 0) {
                written = TaskStatisticsSerializer::ToVariant(OdsTaskStatistics(), out);
            }
            break;
    }
    // Throws, so ResetStatistics never reaches its store and the old statistics remain.
    if (!written) _com_issue_error(E_OUTOFMEMORY);
}

void ReadBlob(const CachedVariant& blob, int stored, VARIANT* out, HRESULT* result) {
    if (out != nullptr) blob.CopyTo(out);
    if (result != nullptr) *result = stored;
}

// The blob is assigned first: if the copy throws, the stored result still belongs to the old blob.
void WriteBlob(CachedVariant& blob, int& stored, const VARIANT& value, HRESULT result) {
    blob.Assign(value);
    stored = result;
}

}  // namespace

// Everything except these three states counts as available, including Modified and SaveFailed,
// where the entry holds the user's edit.
bool IsCachedDataAvailable(CacheDataState state) noexcept {
    return state != NotLoaded && state != Requested && state != LoadFailed;
}

// Delegates to the default constructor first because Assign clears value_, which must be a valid
// VARIANT by then.
CachedVariant::CachedVariant(const CachedVariant& other) : CachedVariant() { Assign(other.value_); }

CachedVariant& CachedVariant::operator=(const CachedVariant& other) {
    if (this != &other) Assign(other.value_);
    return *this;
}

CachedVariant::~CachedVariant() { Clear(); }

// Copies into a local before clearing the old value. A failed copy throws with the old value
// intact, and assigning a value from itself works.
void CachedVariant::Assign(const VARIANT& value) {
    VARIANT copy;
    VariantInit(&copy);
    const HRESULT hr = VariantCopy(&copy, &value);
    if (FAILED(hr)) _com_issue_error(hr);
    Clear();
    value_ = copy;
}

// Makes a deep copy that the caller must clear. The destination is cleared only after the copy has
// succeeded, so it must be initialised and keeps its old contents on failure.
void CachedVariant::CopyTo(VARIANT* out) const {
    VARIANT copy;
    VariantInit(&copy);
    const HRESULT hr = VariantCopy(&copy, &value_);
    if (FAILED(hr)) _com_issue_error(hr);
    static_cast<void>(VariantClear(out));
    *out = copy;
}

// Takes ownership by copying the raw structure, so nothing is allocated and nothing can fail.
void CachedVariant::Take(VARIANT* value) noexcept {
    Clear();
    value_ = *value;
    // Marks the source as empty; otherwise both sides would free the same string or array.
    VariantInit(value);
}

void CachedVariant::MoveTo(VARIANT* out) noexcept {
    static_cast<void>(VariantClear(out));
    *out = value_;
    VariantInit(&value_);
}

void CachedVariant::Clear() noexcept { static_cast<void>(VariantClear(&value_)); }

// Resets the whole entry, so cached settings, statistics, schedule and run-as data are dropped
// too. The argument must not be this entry's own Info, which the reset would blank before it is
// copied.
void TaskListEntry::InitFromInfo(const TaskInfo& info) {
    *this = TaskListEntry();
    HasInfo = true;
    Info = info;
}

std::wstring TaskListEntry::GetName(const TaskListEntry& entry) {
    return entry.Info.PersistentInfo.Name;
}

// The current state counts only while the entry has a runtime id; without one the last final state
// is reported.
int TaskListEntry::GetState() const noexcept {
    if (!IsNil(Info.RuntimeInfo.RuntimeTaskId)) return Info.RuntimeInfo.CurrentState;
    return Info.HistoricalInfo.LastFinalState;
}

CacheDataState TaskListEntry::GetSettingsState(HRESULT* result, VARIANT* settings) const {
    if (result != nullptr) *result = SettingsResult;
    if (settings != nullptr) Settings.CopyTo(settings);
    return static_cast<CacheDataState>(SettingsState);
}

// A null percent keeps the previous progress value.
void TaskListEntry::SetRuntimeState(int state, const std::uint8_t* percent) noexcept {
    Info.RuntimeInfo.CurrentState = state;
    if (percent != nullptr) Info.RuntimeInfo.CompletePercent = *percent;
}

void TaskListEntry::GetStatistics(VARIANT* statistics, HRESULT* result) const {
    ReadBlob(Statistics, StatisticsResult, statistics, result);
}

void TaskListEntry::SetStatistics(const VARIANT& statistics, HRESULT result) {
    WriteBlob(Statistics, StatisticsResult, statistics, result);
}

void TaskListEntry::GetSchedule(VARIANT* schedule, HRESULT* result) const {
    ReadBlob(Schedule, ScheduleResult, schedule, result);
}

void TaskListEntry::SetSchedule(const VARIANT& schedule, HRESULT result) {
    WriteBlob(Schedule, ScheduleResult, schedule, result);
}

void TaskListEntry::GetRunAs(VARIANT* runAs, HRESULT* result) const {
    ReadBlob(RunAs, RunAsResult, runAs, result);
}

void TaskListEntry::SetRunAs(const VARIANT& runAs, HRESULT result) {
    WriteBlob(RunAs, RunAsResult, runAs, result);
}

// The caller holds the lock, and the pointer is good until entries_ changes. A non-nil task id
// decides alone: if it is not found, the runtime id is not tried. Two nil ids find nothing.
TaskListEntry* CTaskListCache::FindEntry(const GUID& taskId, const GUID& runtimeId) {
    if (!IsNil(taskId)) {
        for (TaskListEntry& entry : entries_) {
            if (entry.Info.PersistentInfo.PersistentTaskId == taskId) return &entry;
        }
        return nullptr;
    }
    if (IsNil(runtimeId)) return nullptr;
    for (TaskListEntry& entry : entries_) {
        const GUID& own = entry.Info.RuntimeInfo.RuntimeTaskId;
        if (own == runtimeId) return &entry;
        // A task with no current run can still be found by the id of its last run, so late data
        // for that run reaches its entry.
        if (IsNil(own) && entry.Info.HistoricalInfo.LastRuntimeTaskId == runtimeId) return &entry;
    }
    return nullptr;
}

// Runs the callback under the lock and returns false without calling it when there is no match.
// The callback must not keep the reference or add and remove entries, as either could leave a
// dangling reference.
template <class Use>
bool CTaskListCache::WithEntry(const GUID& taskId, const GUID& runtimeId, Use&& use) {
    ScopedLock lock(lock_);
    TaskListEntry* entry = FindEntry(taskId, runtimeId);
    if (entry == nullptr) return false;
    use(*entry);
    return true;
}

bool CTaskListCache::GetTask(const GUID& taskId, const GUID& runtimeId, TaskListEntry& out) {
    return WithEntry(taskId, runtimeId, [&](const TaskListEntry& entry) { out = entry; });
}

bool CTaskListCache::FindTaskByType(int type, TaskListEntry& out) {
    ScopedLock lock(lock_);
    for (const TaskListEntry& entry : entries_) {
        if (TypeOf(entry) == type) {
            out = entry;
            return true;
        }
    }
    return false;
}

// The name must match exactly, and category 0 accepts any category. The first match in list order
// wins; out may be null when only existence matters.
bool CTaskListCache::FindTaskByName(const wchar_t* name, int category, TaskListEntry* out) {
    if (name == nullptr) return false;
    ScopedLock lock(lock_);
    for (const TaskListEntry& entry : entries_) {
        if (entry.Info.PersistentInfo.Name != name) continue;
        if (category != 0 && static_cast<int>(entry.Info.PersistentInfo.Category) != category) {
            continue;
        }
        if (out != nullptr) *out = entry;
        return true;
    }
    return false;
}

// Appends to out without clearing it, so results of several masks can be collected in one vector.
void CTaskListCache::GetTasksByTypeMask(int mask, std::vector<TaskListEntry>& out) {
    ScopedLock lock(lock_);
    for (const TaskListEntry& entry : entries_) {
        if (HasEveryBit(TypeOf(entry), mask)) out.push_back(entry);
    }
}

void CTaskListCache::GetTasksByTypeMask(DWORD type_mask,
                                        std::vector<Settings::TaskListCacheEntry>& entries) const {
    ScopedLock lock(lock_);
    for (const TaskListEntry& entry : entries_) {
        if (HasEveryBit(TypeOf(entry), static_cast<int>(type_mask))) {
            entries.push_back({static_cast<HRESULT>(entry.SettingsResult)});
        }
    }
}

bool CTaskListCache::IsAnyTaskRunning(int mask) {
    ScopedLock lock(lock_);
    return std::any_of(entries_.begin(), entries_.end(), [mask](const TaskListEntry& entry) {
        // Just state 3 counts: a task that is starting (2) or stopping (4) is not reported as
        // running.
        return HasEveryBit(TypeOf(entry), mask) && entry.GetState() == kStateRunning;
    });
}

CacheDataState CTaskListCache::GetTaskSettings(const GUID& taskId, const GUID& runtimeId,
                                               HRESULT* result, VARIANT* settings) {
    // This is also the answer for an unknown task, so NotLoaded does not tell a missing task from
    // one whose settings were not read. In the missing case both outputs stay untouched.
    CacheDataState state = NotLoaded;
    WithEntry(taskId, runtimeId, [&](const TaskListEntry& entry) {
        state = entry.GetSettingsState(result, settings);
    });
    return state;
}

bool CTaskListCache::GetTaskStatistics(const GUID& taskId, const GUID& runtimeId,
                                       VARIANT* statistics, HRESULT* result) {
    return WithEntry(taskId, runtimeId,
                     [&](const TaskListEntry& entry) { entry.GetStatistics(statistics, result); });
}

bool CTaskListCache::GetTaskScheduleOrRunAs(const GUID& taskId, const GUID& runtimeId,
                                            HRESULT* result, VARIANT* blob, bool schedule) {
    return WithEntry(taskId, runtimeId, [&](const TaskListEntry& entry) {
        if (schedule) {
            entry.GetSchedule(blob, result);
        } else {
            entry.GetRunAs(blob, result);
        }
    });
}

// Stores unconditionally, even over an unsent edit; RefreshTaskSettings is the variant that
// respects one. Null settings keep the old blob and update just state and result.
bool CTaskListCache::SetTaskSettings(const GUID& taskId, const GUID& runtimeId,
                                     CacheDataState state, HRESULT result,
                                     const VARIANT* settings) {
    return WithEntry(taskId, runtimeId, [&](TaskListEntry& entry) {
        if (settings != nullptr) entry.Settings.Assign(*settings);
        entry.SettingsState = state;
        entry.SettingsResult = result;
    });
}

bool CTaskListCache::RefreshTaskSettings(const GUID& taskId, const GUID& runtimeId,
                                         CacheDataState state, HRESULT result,
                                         const VARIANT* settings) {
    bool replaced = false;
    const bool found = WithEntry(taskId, runtimeId, [&](TaskListEntry& entry) {
        // An edit waiting to be sent, or one the service refused, is the user's; a read does not
        // replace it, nor turn the refusal into a success.
        if (entry.SettingsState == Modified || entry.SettingsState == SaveFailed) return;
        if (settings != nullptr) entry.Settings.Assign(*settings);
        entry.SettingsState = state;
        entry.SettingsResult = result;
        replaced = true;
    });
    // False therefore means either that the task is unknown or that its user edit was kept.
    return found && replaced;
}

bool CTaskListCache::SetTaskStatistics(const GUID& taskId, const GUID& runtimeId,
                                       const VARIANT& statistics, HRESULT result) {
    return WithEntry(taskId, runtimeId,
                     [&](TaskListEntry& entry) { entry.SetStatistics(statistics, result); });
}

bool CTaskListCache::SetTaskScheduleOrRunAs(const GUID& taskId, const GUID& runtimeId,
                                            HRESULT result, const VARIANT& blob, bool schedule) {
    return WithEntry(taskId, runtimeId, [&](TaskListEntry& entry) {
        if (schedule) {
            entry.SetSchedule(blob, result);
        } else {
            entry.SetRunAs(blob, result);
        }
    });
}

// Builds the new list completely before touching entries_, so any failure leaves the old list in
// place. The controller call and the parsing run without the lock, so they do not block readers.
HRESULT CTaskListCache::Load(BLGate::IController* controller) {
    if (controller == nullptr) return E_POINTER;
    platform::unique_variant filter;
    if (!TaskFilterSerializer::ToVariant(TaskFilter(), filter.put())) return E_FAIL;
    platform::unique_variant answer;
    const HRESULT hr = controller->EnumTasks(*filter.get(), answer.put());
    if (FAILED(hr)) return hr;
    TaskInfoList infos;
    if (!TaskInfoListSerializer::FromVariant(*answer.get(), infos)) return E_FAIL;
    std::vector<TaskListEntry> loaded;
    loaded.reserve(infos.size());
    for (const auto& info : infos) {
        // One null item rejects the whole answer, unlike ReplaceTasksOfCategory, which skips such
        // items.
        if (!info) return E_FAIL;
        loaded.emplace_back().InitFromInfo(*info);
    }
    ScopedLock lock(lock_);
    // The swap keeps the locked part short. The old entries, with their cached blobs, end up in
    // loaded, which is destroyed after the lock because it was declared earlier.
    entries_.swap(loaded);
    return S_OK;
}

void CTaskListCache::AddOrUpdateTask(const TaskInfo& info) {
    ScopedLock lock(lock_);
    TaskListEntry* entry =
        FindEntry(info.PersistentInfo.PersistentTaskId, info.RuntimeInfo.RuntimeTaskId);
    if (entry != nullptr) {
        // Just the task information is replaced here; the settings, statistics, schedule and
        // run-as data already cached for the task survive.
        entry->HasInfo = true;
        entry->Info = info;
        return;
    }
    TaskListEntry added;
    added.InitFromInfo(info);
    entries_.push_back(std::move(added));
}

void CTaskListCache::RemoveTasksOfCategory(int mask) {
    ScopedLock lock(lock_);
    std::erase_if(entries_,
                  [mask](const TaskListEntry& entry) { return HasEveryBit(TypeOf(entry), mask); });
}

// Rebuilds the entries matching the mask from infos and leaves the others in place. Unsent
// settings edits are carried over by task id; other cached data of the erased entries is lost. It
// all happens under one lock, so no reader sees the category half filled.
void CTaskListCache::ReplaceTasksOfCategory(int mask, const TaskInfoList& infos) {
    struct Pending {
        GUID taskId;
        CachedVariant settings;
        int result;
    };
    ScopedLock lock(lock_);
    std::vector<Pending> pending;
    for (const TaskListEntry& entry : entries_) {
        // Edits must be copied out now because the erase below destroys them. Entries with a nil
        // task id are skipped: that id identifies no task, and every temporary task would match
        // it.
        if (HasEveryBit(TypeOf(entry), mask) && entry.SettingsState == Modified &&
            !IsNil(entry.Info.PersistentInfo.PersistentTaskId)) {
            pending.push_back(
                {entry.Info.PersistentInfo.PersistentTaskId, entry.Settings, entry.SettingsResult});
        }
    }
    std::erase_if(entries_,
                  [mask](const TaskListEntry& entry) { return HasEveryBit(TypeOf(entry), mask); });
    for (const auto& info : infos) {
        if (!info) continue;
        TaskListEntry* entry =
            FindEntry(info->PersistentInfo.PersistentTaskId, info->RuntimeInfo.RuntimeTaskId);
        // Reached when infos repeats a task or when the task is still listed under a type outside
        // the mask; updating it avoids a duplicate entry.
        if (entry != nullptr) {
            entry->HasInfo = true;
            entry->Info = *info;
            continue;
        }
        entries_.emplace_back().InitFromInfo(*info);
        for (const Pending& kept : pending) {
            if (kept.taskId == info->PersistentInfo.PersistentTaskId) {
                TaskListEntry& added = entries_.back();
                // For example, a task whose entry was Modified returns with fresh information but
                // its edited settings, still marked as waiting to be sent. An edit whose task is
                // absent from infos is dropped.
                added.SettingsState = Modified;
                added.SettingsResult = kept.result;
                added.Settings = kept.settings;
                break;
            }
        }
    }
}

void CTaskListCache::SetRuntimeInfo(const TaskRuntimeInfoList& infos) {
    ScopedLock lock(lock_);
    for (const auto& info : infos) {
        if (!info) continue;
        // The list carries no task ids, so the lookup goes by runtime id. Information for an
        // unknown run is ignored, not added.
        TaskListEntry* entry = FindEntry(GUID_NULL, info->RuntimeTaskId);
        if (entry != nullptr) entry->Info.RuntimeInfo = *info;
    }
}

// Passing a nil runtime id ends the current run for the cache: GetState then falls back to the
// last final state.
bool CTaskListCache::SetRuntimeId(const GUID& taskId, const GUID& runtimeId) {
    return WithEntry(taskId, GUID_NULL, [&](TaskListEntry& entry) {
        entry.Info.RuntimeInfo.RuntimeTaskId = runtimeId;
    });
}

void CTaskListCache::ResetStatistics(const GUID& taskId) {
    WithEntry(taskId, GUID_NULL, [](TaskListEntry& entry) {
        platform::unique_variant zero;
        WriteZeroStatistics(TypeOf(entry), zero.put());
        entry.SetStatistics(*zero.get(), S_OK);
    });
}

// Returns the task's type, or 0 when the task is not found. The type is returned even if the new
// state was ignored as stale.
int CTaskListCache::SetTaskRuntimeState(const GUID& taskId, const GUID& runtimeId, int state,
                                        const std::uint8_t* percent) {
    const std::uint8_t complete = 100;
    // A completed task shows 100 percent whatever the caller passed. The local must stay in scope
    // because percent points to it.
    if (state == kStateCompleted) percent = &complete;
    ScopedLock lock(lock_);
    TaskListEntry* entry = FindEntry(taskId, runtimeId);
    if (entry == nullptr) return 0;
    const int current = entry->GetState();
    // Notifications may arrive late. With current state 12, an incoming 4 is dropped, so a
    // finished task does not go back to stopping; likewise 2 is dropped once the task is at 3.
    const bool staleStop =
        state == kStateStopping &&
        (current == kStateStoppedByUser || current == kStateFailed || current == kStateCompleted);
    const bool staleStart = state == kStateStarting && current == kStateRunning;
    if (!staleStop && !staleStart) entry->SetRuntimeState(state, percent);
    return TypeOf(*entry);
}

bool CTaskListCache::RemoveTask(const GUID& taskId) {
    ScopedLock lock(lock_);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const TaskListEntry& e) {
        return e.Info.PersistentInfo.PersistentTaskId == taskId;
    });
    if (found == entries_.end()) return false;
    entries_.erase(found);
    return true;
}

bool CTaskListCache::RemoveTemporaryTask(const GUID& runtimeId) {
    ScopedLock lock(lock_);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const TaskListEntry& e) {
        // The nil task id check keeps a saved task in the list even when its current run has this
        // runtime id; RemoveTask handles saved ones.
        return IsNil(e.Info.PersistentInfo.PersistentTaskId) &&
               e.Info.RuntimeInfo.RuntimeTaskId == runtimeId;
    });
    if (found == entries_.end()) return false;
    entries_.erase(found);
    return true;
}

// The count can be out of date as soon as the lock is released, so it should not be used to decide
// whether a task exists.
std::size_t CTaskListCache::Size() {
    ScopedLock lock(lock_);
    return entries_.size();
}

}  // namespace Orvex
