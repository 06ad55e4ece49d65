// The task group elements.
#include "settings_export/settings_document.h"

#include "datastruct/task_types.h"

namespace Orvex::SettingsDocument {

// Picks the group element name by testing bits in a fixed order, so the first match wins. A type
// with none of the four bits gives null, which callers must handle.
const wchar_t* TaskGroupName(long taskType) noexcept {
    const auto bits = static_cast<unsigned long>(taskType);
    if ((bits & kTaskGroupRealTimeProtection) != 0) return L"RealTimeProtectionTasks";
    if ((bits & kTaskGroupOnDemand) != 0) return L"OnDemandTasks";
    if ((bits & kTaskGroupUpdate) != 0) return L"UpdateTasks";
    if ((bits & kTaskGroupNetworkStorage) != 0) return L"NASProtectionTasks";
    return nullptr;
}

}  // namespace Orvex::SettingsDocument
