// Tables of task kinds, origins and states.
#include "datastruct/task_types.h"

namespace Orvex {

// Looks up fixed names, text ids and a running flag for task types, categories and state numbers,
// with no shared state. The two name functions return string literals, which callers must not
// free, or null where there is no name, so the result needs a check. The two text id functions
// always return an id, falling back to 133 for a category and 475 for a state.
const wchar_t* TaskTypeExportName(TaskType type) noexcept {
    switch (type) {
        case TaskType::NetAppMonitor:
            return L"NetAppMonitor";
        case TaskType::ICAPProtection:
            return L"ICAPProtection";
        case TaskType::OnAccess:
            return L"OnAccess";
        case TaskType::ScriptChecker:
            return L"ScriptChecker";
        case TaskType::WebTrafficMonitor:
            return L"WebTrafficMonitor";
        case TaskType::MailTrafficMonitor:
            return L"MailTrafficMonitor";
        case TaskType::OnDemand:
            return L"OnDemand";
        case TaskType::ScanQuarantine:
            return L"ScanQuarantine";
        case TaskType::CheckAppIntegrity:
            return L"CheckAppIntegrity";
        case TaskType::UpdateBases:
            return L"UpdateBases";
        case TaskType::UpdateComponents:
            return L"UpdateModules";
        case TaskType::RetranslateUpdates:
            return L"RetranslateUpdates";
        case TaskType::RollbackBases:
            return L"RollbackBases";
        case TaskType::NubisService:
        case TaskType::ApplicationControl:
        case TaskType::RuleGenerator:
        case TaskType::TestBases:
            return nullptr;
    }
    return nullptr;
}

const wchar_t* TaskCategoryExportName(TaskCategory category) noexcept {
    switch (category) {
        case TaskCategory::System:
            return L"SystemLocal";
        case TaskCategory::User:
            return L"UserLocal";
        case TaskCategory::Group:
            return L"Group";
    }
    // Reached only by a value outside the enumerators, such as one cast from a stored number.
    return nullptr;
}

UINT TaskCategoryTextId(TaskCategory category) noexcept {
    switch (category) {
        case TaskCategory::System:
            return 135;
        case TaskCategory::User:
            return 134;
        case TaskCategory::Group:
            return 136;
    }
    return 133;
}

UINT TaskStateTextId(LONG state) noexcept {
    // Indexed by states 0 to 12. States 1 and 2 share 137, and state 9 gives 146; -1 and 13 are
    // out of range and give 475, as state 0 does.
    constexpr UINT kIds[] = {475, 137, 137, 138, 139, 140, 141, 142, 143, 146, 147, 144, 145};
    constexpr LONG kCount = sizeof kIds / sizeof kIds[0];
    return state >= 0 && state < kCount ? kIds[state] : kIds[0];
}

// States 0, 1, 5 and anything from 11 up are not in progress, so states 1 and 2 differ here
// although they share a text id.
bool IsTaskRunInProgress(LONG state) noexcept {
    return (state >= 2 && state <= 4) || (state >= 6 && state <= 10);
}

}  // namespace Orvex
