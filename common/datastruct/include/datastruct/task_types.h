// The value sets of task descriptors: task kinds with their groups and export names, task
// origins, and task states with the ids of the texts that name them.
#pragma once

#include "kernel/types.h"

namespace Orvex {

// Kind of a task; the high bits give its group (the kTaskGroup masks). Any stored value is kept.
enum class TaskType : LONG {
    NetAppMonitor = 0x201,
    ICAPProtection = 0x202,
    OnAccess = 0x1001,
    ScriptChecker = 0x1002,
    WebTrafficMonitor = 0x1004,
    MailTrafficMonitor = 0x1005,
    NubisService = 0x1006,
    ApplicationControl = 0x1007,
    OnDemand = 0x2001,
    ScanQuarantine = 0x2002,
    CheckAppIntegrity = 0x2003,
    RuleGenerator = 0x2004,
    UpdateBases = 0x4001,
    UpdateComponents = 0x4002,
    RetranslateUpdates = 0x4003,
    RollbackBases = 0x4004,
    TestBases = 0x4005,
};

// Group bits of a task type.
inline constexpr DWORD kTaskGroupNetworkStorage = 0x200;       // network storage protection
inline constexpr DWORD kTaskGroupRealTimeProtection = 0x1000;  // real-time protection
inline constexpr DWORD kTaskGroupOnDemand = 0x2000;            // on-demand scans
inline constexpr DWORD kTaskGroupUpdate = 0x4000;              // updates

// Origin of a task. Any stored value is kept.
enum class TaskCategory : LONG {
    System = 1,
    User = 2,
    Group = 3,
};

// The element name that settings files use for tasks of the type; null for a type that settings
// files do not name (and for an unknown one).
const wchar_t* TaskTypeExportName(TaskType type) noexcept;

// The export name of a category ("SystemLocal", "UserLocal", "Group"); null for any other value.
const wchar_t* TaskCategoryExportName(TaskCategory category) noexcept;

// The id of the text naming a category; the id of "unknown" (133) for any other value.
UINT TaskCategoryTextId(TaskCategory category) noexcept;

// The id of the text naming a task state; an unknown state reads like 0, not running (475).
UINT TaskStateTextId(LONG state) noexcept;

// True for the states of a run in progress (2 to 4 and 6 to 10), whose times are the runtime
// descriptor's; the others show the historical ones.
bool IsTaskRunInProgress(LONG state) noexcept;

}  // namespace Orvex
