// Change detection of edited task settings and the on-demand task state check.
#include "settings/settings_change.h"

#include "datastruct/task_types.h"

#include "kernel/winerror.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace Orvex::Settings {
namespace {

// The same elements the same number of times, order ignored: each element of a is paired with a
// distinct equal element of b. Pairing one to one keeps [A, A] apart from [A, B].
template <class Record>
bool SameElements(const SharedList<Record>& a, const SharedList<Record>& b) {
    if (a.size() != b.size()) return false;
    std::vector<bool> paired(b.size(), false);
    for (const auto& item : a) {
        bool found = false;
        for (std::size_t j = 0; j < b.size() && !found; ++j) {
            if (!paired[j] && SharedList<Record>::PointeesEqual(item, b[j])) {
                paired[j] = true;
                found = true;
            }
        }
        if (!found) return false;
    }
    return true;
}

template <class Settings>
bool SameScope(const Settings& first, const Settings& second) {
    return SameElements(first.ScanScope.Effective(), second.ScanScope.Effective()) &&
           SameElements(first.ExcludedFromScanScope.Effective(),
                        second.ExcludedFromScanScope.Effective());
}

template <class Settings>
bool Equivalent(Settings first, const Settings& second) {
    const Settings kept = first;
    first.ScanScope = second.ScanScope;
    first.ExcludedFromScanScope = second.ExcludedFromScanScope;
    if (!(first == second)) return false;
    return SameScope(kept, second);
}

// The status (FACILITY_ITF, code 9) that makes the group nodes leave out their schedule columns.
constexpr ULONG kBlockedFacility = 4;
constexpr ULONG kBlockedCode = 9;

}  // namespace

bool SettingsEquivalent(OdsSettings first, OdsSettings second) {
    return Equivalent(std::move(first), second);
}

bool SettingsEquivalent(OasSettings first, OasSettings second) {
    return Equivalent(std::move(first), second);
}

bool SettingsEquivalent(NetAppMonitorSettings first, NetAppMonitorSettings second) {
    return Equivalent(std::move(first), second);
}

bool ScopeEquivalent(const OdsSettings& first, const OdsSettings& second) {
    return SameScope(first, second);
}

bool ScopeEquivalent(const OasSettings& first, const OasSettings& second) {
    return SameScope(first, second);
}

bool ScopeEquivalent(const NetAppMonitorSettings& first, const NetAppMonitorSettings& second) {
    return SameScope(first, second);
}

bool CheckOnDemandTaskStates(const ITaskListCache& cache) {
    std::vector<TaskListCacheEntry> entries;
    cache.GetTasksByTypeMask(kTaskGroupOnDemand, entries);
    for (const TaskListCacheEntry& entry : entries) {
        if (HRESULT_FACILITY(entry.Status) == kBlockedFacility &&
            HRESULT_CODE(entry.Status) == kBlockedCode) {
            return false;
        }
    }
    return true;
}

}  // namespace Orvex::Settings
