// The task holders made from their task types.
#include "settings/application_control_settings_ser.h"
#include "settings/nubis_settings_ser.h"
#include "settings/script_checker_settings_ser.h"
#include "settings/settings_holder_factory.h"
#include "settings/task_settings_ser.h"
#include "settings/task_settings_v6_ser.h"
#include "settings/traffic_settings_ser.h"
#include "settings/update_settings_ser.h"

namespace Orvex::Settings {
namespace {

// Turns a numeric task type into a new settings holder for that task, handed back through the
// shared base pointer. Two switches do the choosing, one over the current settings types and one
// over the Version6 types; both build the holder through Make and both end in a ProductError when
// no case matches. No state is kept between calls, so a call that returns gives a fresh holder and
// never a null pointer. Nothing is derived from the number itself, so a new task type needs a case
// of its own.
template <class Base, class Holder>
std::shared_ptr<Base> Make() {
    return std::make_shared<Holder>();
}

}  // namespace

// A switch over the listed values: no group mask selects a holder.
std::shared_ptr<TaskSettingsHolderBase> CreateTaskSettingsHolder(std::uint32_t taskType) {
    using Base = TaskSettingsHolderBase;
    switch (taskType) {
        case 0x201:
            return Make<Base, TaskSettingsHolder<NetAppMonitorSettings>>();
        case 0x202:
            return Make<Base, TaskSettingsHolder<ICAPScannerSettings>>();
        case 0x1001:
            return Make<Base, TaskSettingsHolder<OasSettings>>();
        case 0x1002:
            return Make<Base, TaskSettingsHolder<SCSettings>>();
        case 0x1004:
            return Make<Base, TaskSettingsHolder<WebTrafficMonitorSettings>>();
        case 0x1005:
            return Make<Base, TaskSettingsHolder<MailTrafficMonitorSettings>>();
        case 0x1006:
            return Make<Base, TaskSettingsHolder<NubisServiceSettings>>();
        case 0x1007:
            return Make<Base, TaskSettingsHolder<ApplicationControlSettings>>();
        case 0x2001:
            return Make<Base, TaskSettingsHolder<OdsSettings>>();
        case 0x2002:
            return Make<Base, TaskSettingsHolder<ScanQuarantineSettings>>();
        case 0x2003:
            return Make<Base, TaskSettingsHolder<CheckAppIntegritySettings>>();
        case 0x2004:
            return Make<Base, TaskSettingsHolder<RuleGeneratorSettings>>();
        case 0x4001:
            return Make<Base, TaskSettingsHolder<UpdateBasesSettings>>();
        case 0x4002:
            return Make<Base, TaskSettingsHolder<UpdateComponentsSettings>>();
        case 0x4003:
            return Make<Base, TaskSettingsHolder<RetranslateUpdatesSettings>>();
        case 0x4004:
            return Make<Base, TaskSettingsHolder<RollbackBasesSettings>>();
        case 0x4005:
            return Make<Base, TaskSettingsHolder<TestBasesSettings>>();
        // Gaps between listed values land here too: 0x1003 has no case although 0x1002 and 0x1004
        // do, so it leaves the switch and reaches the throw below.
        default:
            break;
    }
    throw ProductError(kNoTaskHolderError, kTaskSettingsHolderSource, kNoTaskHolderLine);
}

namespace Version6 {

// Inside this namespace the unqualified settings names find the Version6 types first, so the same
// text as in the switch above makes holders of other types. Moving a case out of the namespace
// would still compile but would select the current type.
std::shared_ptr<TaskSettingsHolderBase> CreateTaskSettingsHolderV6(std::uint32_t taskType) {
    using Base = TaskSettingsHolderBase;
    // The numbers keep their meaning from the current switch, but fewer are listed: 0x201, 0x202,
    // 0x1004 to 0x1007 and 0x2004 are absent. A task type of 0x1007 therefore gets a holder from
    // the other factory and an exception from this one.
    switch (taskType) {
        case 0x1001:
            return Make<Base, TaskSettingsHolder<OasSettings>>();
        case 0x1002:
            return Make<Base, TaskSettingsHolder<SCSettings>>();
        case 0x2001:
            return Make<Base, TaskSettingsHolder<OdsSettings>>();
        case 0x2002:
            return Make<Base, TaskSettingsHolder<ScanQuarantineSettings>>();
        case 0x2003:
            return Make<Base, TaskSettingsHolder<CheckAppIntegritySettings>>();
        case 0x4001:
            return Make<Base, TaskSettingsHolder<UpdateBasesSettings>>();
        case 0x4002:
            return Make<Base, TaskSettingsHolder<UpdateComponentsSettings>>();
        case 0x4003:
            return Make<Base, TaskSettingsHolder<RetranslateUpdatesSettings>>();
        case 0x4004:
            return Make<Base, TaskSettingsHolder<RollbackBasesSettings>>();
        case 0x4005:
            return Make<Base, TaskSettingsHolder<TestBasesSettings>>();
        default:
            break;
    }
    // The error code and source match those of the other factory; only the line constant tells
    // which of the two rejected the type.
    throw ProductError(kNoTaskHolderError, kTaskSettingsHolderSource, kNoTaskHolderV6Line);
}

}  // namespace Version6
}  // namespace Orvex::Settings
