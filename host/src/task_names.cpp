// Task names through the connector's cache.
#include "task_names.h"

#include "connector/task_list_cache.h"

namespace host {

// Builds a new cache on each call and copies the names out before it goes; a null controller or
// failed load gives the same empty list as no tasks.
std::vector<std::wstring> TaskNames(BLGate::IController* controller) {
    std::vector<std::wstring> names;
    if (controller == nullptr) return names;
    Orvex::CTaskListCache cache;
    if (FAILED(cache.Load(controller))) return names;
    std::vector<Orvex::TaskListEntry> entries;
    cache.GetTasksByTypeMask(0, entries);
    for (const Orvex::TaskListEntry& entry : entries) {
        names.push_back(Orvex::TaskListEntry::GetName(entry));
    }
    return names;
}

}  // namespace host
