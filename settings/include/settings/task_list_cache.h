// What the settings helpers read of the connection's cache of task entries: the status the
// connector recorded for each task of a type group.
#pragma once

#include "kernel/types.h"
#include "kernel/winerror.h"

#include <vector>

namespace Orvex::Settings {

// One cached task entry, as far as the helpers read it.
struct TaskListCacheEntry {
    HRESULT Status = S_OK;  // the status the connector recorded for the task
};

class ITaskListCache {
public:
    virtual ~ITaskListCache() = default;

    // Appends a copy of every cached entry whose task type has all bits of type_mask; nothing
    // for an empty cache.
    virtual void GetTasksByTypeMask(DWORD type_mask,
                                    std::vector<TaskListCacheEntry>& entries) const = 0;
};

}  // namespace Orvex::Settings
