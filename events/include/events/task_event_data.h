// The records of the task-state and task-error events; each holds TaskEventData under key 1.
#pragma once

#include "basalt/serialization/container.h"
#include "events/event_data.h"

#include "com/guid.h"
#include "kernel/types.h"

#include <string>

namespace Orvex::Events {

// Version 1.1: key 5 is read only from a record of minor version 1 or more.
struct TaskStateEventData {
    TaskEventData Parent;
    LONG NewState = 0;           // 2: the state the task has entered
    LONG Value = 0;              // 3
    LONG Value2 = 0;             // 4
    GUID RuntimeId = GUID_NULL;  // 5: the runtime id of the task's run
    ORVEX_RECORD_VALUE(TaskStateEventData);
};

struct TaskInternalErrorEventData {
    TaskEventData Parent;
    ULONG Value = 0;    // 2
    LONG Value2 = 0;    // 3
    std::string Text;   // 4
    std::string Text2;  // 5
    ORVEX_RECORD_VALUE(TaskInternalErrorEventData);
};

// Write and Read of every record above, as those of event_data.h.
ORVEX_DECLARE_RECORD_IO(TaskStateEventData);
ORVEX_DECLARE_RECORD_IO(TaskInternalErrorEventData);

}  // namespace Orvex::Events
