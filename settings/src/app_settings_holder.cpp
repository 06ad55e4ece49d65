// The section holders made from their numbers.
#include "settings/app_settings_ser.h"
#include "settings/app_settings_v6_ser.h"
#include "settings/settings_holder_factory.h"

namespace Orvex::Settings {
namespace {

// Builds a new default-constructed Holder on each call and returns it as a pointer to Base, so
// Holder must convert to Base. The shared_ptr made here keeps the deleter of the concrete Holder,
// so releasing the last Base pointer still destroys the whole object.
template <class Base, class Holder>
std::shared_ptr<Base> Make() {
    return std::make_shared<Holder>();
}

}  // namespace

// Maps section numbers 1 to 9 to a fresh holder and never returns null: 0 or 10, for example,
// falls to default and reaches the throw.
std::shared_ptr<AppSettingsHolderBase> CreateAppSettingsHolder(std::uint32_t section) {
    using Base = AppSettingsHolderBase;
    switch (section) {
        case 1:
            return Make<Base, AppSettingsHolder<BLSettings>>();
        case 2:
            return Make<Base, AppSettingsHolder<QuarantineSettings>>();
        case 3:
            return Make<Base, AppSettingsHolder<BackupSettings>>();
        case 4:
            return Make<Base, AppSettingsHolder<ReportingSettings>>();
        case 5:
            return Make<Base, AppSettingsHolder<HostBlockingSettings>>();
        case 6:
            return Make<Base, AppSettingsHolder<TrustedZoneSettings>>();
        case 7:
            return Make<Base, AppSettingsHolder<NotificationSettings>>();
        case 8:
            return Make<Base, AppSettingsHolder<PredefinedTasksSettings>>();
        case 9:
            return Make<Base, AppSettingsHolder<HSMSettings>>();
        default:
            break;
    }
    throw ProductError(kNoSectionHolderError, kAppSettingsHolderSource, kNoSectionHolderLine);
}

namespace Version6 {

// Unqualified record names are looked up in Version6 first, so the same spelling as in
// CreateAppSettingsHolder can name a different type; moving this function out of the namespace
// could change what it creates.
std::shared_ptr<AppSettingsHolderBase> CreateAppSettingsHolderV6(std::uint32_t section) {
    using Base = AppSettingsHolderBase;
    switch (section) {
        case 1:
            return Make<Base, AppSettingsHolder<BLSettings>>();
        case 2:
            return Make<Base, AppSettingsHolder<QuarantineSettings>>();
        case 3:
            return Make<Base, AppSettingsHolder<BackupSettings>>();
        case 4:
            return Make<Base, AppSettingsHolder<ReportingSettings>>();
        case 5:
            return Make<Base, AppSettingsHolder<HostBlockingSettings>>();
        case 6:
            return Make<Base, AppSettingsHolder<TrustedZoneSettings>>();
        case 7:
            return Make<Base, AppSettingsHolder<NotificationSettings>>();
        case 8:
            return Make<Base, AppSettingsHolder<PredefinedTasksSettings>>();
        default:
            break;
    }
    // Section 9 ends here although CreateAppSettingsHolder accepts it. Error code and source match
    // that function's throw; only the line constant differs.
    throw ProductError(kNoSectionHolderError, kAppSettingsHolderSource, kNoSectionHolderV6Line);
}

}  // namespace Version6
}  // namespace Orvex::Settings
