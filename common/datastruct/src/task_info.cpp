// Constructors and equality of the task descriptors.
#include "datastruct/task_info.h"

#include "crt/time.h"
#include "rpc/uuid.h"

#include <utility>

namespace Orvex {
namespace {

// Builds the persistent, runtime and historical parts of a task, joins them with a schedule into
// TaskInfo, and compares records and lists by value. The constructors store what they are given
// without checking it; the persistent ones that get no creation time read the clock instead.
// Record equality compares identifiers through SameId and the other fields with ==. The
// AreListsEqual overloads pass their lists to EqualLists, which looks through the shared pointers
// at the records, so two lists built separately can be equal. SameId copies both identifiers
// because UuidCompare takes pointers to non-const.
bool SameId(const GUID& a, const GUID& b) {
    RPC_STATUS status = RPC_S_OK;
    GUID left = a;
    GUID right = b;
    return UuidCompare(&left, &right, &status) == 0;
}

// Compares position by position, so order and duplicates count: [A, B] and [B, A] differ unless A
// equals B. Two empty lists are equal.
template <class Record>
bool EqualLists(const std::vector<boost::shared_ptr<Record>>& a,
                const std::vector<boost::shared_ptr<Record>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Null elements are settled before the dereference below. Null against null counts as a
        // match and the loop goes on; null against a record makes the lists differ.
        if (!a[i] || !b[i]) {
            if (a[i] || b[i]) return false;
            continue;
        }
        if (!(*a[i] == *b[i])) return false;
    }
    return true;
}

}  // namespace

// The creation time is the current time in whole seconds, so two default-built records compare
// unequal when the clock ticked between them.
TaskPersistentInfo::TaskPersistentInfo() : CreationTime(_time64(nullptr)) {}

TaskPersistentInfo::TaskPersistentInfo(const GUID& id, TaskType type, TaskCategory category)
    : PersistentTaskId(id), Type(type), Category(category), CreationTime(_time64(nullptr)) {}

// With five arguments the last string is the description and Alias keeps its default. In the
// six-argument form the fifth argument is the alias, so adding a string at the end changes the
// meaning of the one before it.
TaskPersistentInfo::TaskPersistentInfo(const GUID& id, TaskType type, TaskCategory category,
                                       std::wstring name, std::wstring description)
    : PersistentTaskId(id),
      Type(type),
      Category(category),
      Name(std::move(name)),
      Description(std::move(description)),
      CreationTime(_time64(nullptr)) {}

// Delegates to the constructor below, with the present moment as the creation time.
TaskPersistentInfo::TaskPersistentInfo(const GUID& id, TaskType type, TaskCategory category,
                                       std::wstring name, std::wstring alias,
                                       std::wstring description)
    : TaskPersistentInfo(id, type, category, std::move(name), std::move(alias),
                         std::move(description), _time64(nullptr)) {}

// Stores the given time unchanged and does not read the clock, so a record can be rebuilt with its
// original creation time and still equal the original.
TaskPersistentInfo::TaskPersistentInfo(const GUID& id, TaskType type, TaskCategory category,
                                       std::wstring name, std::wstring alias,
                                       std::wstring description, __time64_t creation_time)
    : PersistentTaskId(id),
      Type(type),
      Category(category),
      Name(std::move(name)),
      Alias(std::move(alias)),
      Description(std::move(description)),
      CreationTime(creation_time) {}

// CreationTime takes part, so two records of the same task made at different seconds are unequal
// even if the rest agrees.
bool TaskPersistentInfo::operator==(const TaskPersistentInfo& other) const {
    return SameId(PersistentTaskId, other.PersistentTaskId) && Type == other.Type &&
           Category == other.Category && Name == other.Name && Alias == other.Alias &&
           Description == other.Description && CreationTime == other.CreationTime;
}

// The two identifiers, the two states and the two times are neighbours of the same type. Swapped
// arguments still compile, so check the order at the call.
TaskRuntimeInfo::TaskRuntimeInfo(const GUID& persistent_id, const GUID& runtime_id,
                                 LONG current_state, LONG previous_state,
                                 unsigned char complete_percent, __time64_t start_time,
                                 __time64_t estimated_finish_time)
    : PersistentTaskId(persistent_id),
      RuntimeTaskId(runtime_id),
      CurrentState(current_state),
      PreviousState(previous_state),
      CompletePercent(complete_percent),
      StartTime(start_time),
      EstimatedFinishTime(estimated_finish_time) {}

bool TaskRuntimeInfo::operator==(const TaskRuntimeInfo& other) const {
    return SameId(PersistentTaskId, other.PersistentTaskId) &&
           SameId(RuntimeTaskId, other.RuntimeTaskId) && CurrentState == other.CurrentState &&
           PreviousState == other.PreviousState && CompletePercent == other.CompletePercent &&
           StartTime == other.StartTime && EstimatedFinishTime == other.EstimatedFinishTime;
}

// The three times run start, finish, completed and share one type, so the compiler does not notice
// a wrong order.
TaskHistoricalInfo::TaskHistoricalInfo(const GUID& persistent_id, const GUID& last_runtime_id,
                                       LONG last_final_state, __time64_t last_start_time,
                                       __time64_t last_finish_time, __time64_t last_completed_time,
                                       unsigned char last_complete_percent)
    : PersistentTaskId(persistent_id),
      LastRuntimeTaskId(last_runtime_id),
      LastFinalState(last_final_state),
      LastStartTime(last_start_time),
      LastFinishTime(last_finish_time),
      LastCompletedTime(last_completed_time),
      LastCompletePercent(last_complete_percent) {}

bool TaskHistoricalInfo::operator==(const TaskHistoricalInfo& other) const {
    return SameId(PersistentTaskId, other.PersistentTaskId) &&
           SameId(LastRuntimeTaskId, other.LastRuntimeTaskId) &&
           LastFinalState == other.LastFinalState && LastStartTime == other.LastStartTime &&
           LastFinishTime == other.LastFinishTime && LastCompletedTime == other.LastCompletedTime &&
           LastCompletePercent == other.LastCompletePercent;
}

// HistoricalInfo and ActualSchedule are left to their own default initialization.
TaskInfo::TaskInfo(TaskPersistentInfo persistent, TaskRuntimeInfo runtime)
    : PersistentInfo(std::move(persistent)), RuntimeInfo(std::move(runtime)) {}

TaskInfo::TaskInfo(TaskPersistentInfo persistent, TaskRuntimeInfo runtime,
                   TaskHistoricalInfo historical)
    : PersistentInfo(std::move(persistent)),
      RuntimeInfo(std::move(runtime)),
      HistoricalInfo(std::move(historical)) {}

TaskInfo::TaskInfo(TaskPersistentInfo persistent, TaskRuntimeInfo runtime,
                   TaskHistoricalInfo historical, Settings::TaskSchedule schedule)
    : PersistentInfo(std::move(persistent)),
      RuntimeInfo(std::move(runtime)),
      HistoricalInfo(std::move(historical)),
      ActualSchedule(std::move(schedule)) {}

// The overloads give callers in other files access to EqualLists, which is local to this one.
bool AreListsEqual(const TaskPersistentInfoList& a, const TaskPersistentInfoList& b) {
    return EqualLists(a, b);
}

bool AreListsEqual(const TaskRuntimeInfoList& a, const TaskRuntimeInfoList& b) {
    return EqualLists(a, b);
}

bool AreListsEqual(const TaskInfoList& a, const TaskInfoList& b) { return EqualLists(a, b); }

}  // namespace Orvex
