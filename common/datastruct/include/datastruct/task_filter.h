// The selection of tasks that the console sends with a request for task descriptors.
#pragma once

#include "datastruct/task_types.h"

#include "kernel/types.h"

namespace Orvex {

struct TaskFilter {
    // Every task: no mask, no type, no category, persistent and temporary ones.
    TaskFilter() = default;
    TaskFilter(DWORD type_mask, TaskType type, TaskCategory category, bool persistent,
               bool temporary)
        : TypeMask(type_mask),
          Type(type),
          Category(category),
          Persistent(persistent),
          Temporary(temporary) {}
    // Type 0.
    TaskFilter(DWORD type_mask, TaskCategory category, bool persistent, bool temporary)
        : TaskFilter(type_mask, TaskType{0}, category, persistent, temporary) {}
    // TypeMask 0.
    TaskFilter(TaskType type, TaskCategory category, bool persistent, bool temporary)
        : TaskFilter(0, type, category, persistent, temporary) {}

    bool operator==(const TaskFilter&) const = default;

    DWORD TypeMask = 0;  // group bits the task type must hold (kTaskGroup masks)
    TaskType Type = TaskType{0};
    TaskCategory Category = TaskCategory{0};
    bool Persistent = true;
    bool Temporary = true;
};

}  // namespace Orvex
