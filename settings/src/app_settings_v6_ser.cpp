// Both stored forms of the previous version's application settings sections.
#include "settings/app_settings_v6_ser.h"

#include "record_fields.h"
#include "section_fields.h"

#include "basalt/serialization/version.h"

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::VersionInfo;

constexpr const char* kFile = "settings\\app_settings_v6_ser";

// Each record's version, its fields in stored order and the lines of its version errors.
template <class Record>
struct Layout;

template <>
struct Layout<Version6::QuarantineSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kQuarantineFields;
    static constexpr detail::VersionLines kLines{365, 371};
};

template <>
struct Layout<Version6::BackupSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kBackupFields;
    static constexpr detail::VersionLines kLines{466, 472};
};

template <>
struct Layout<Version6::HostBlockingSettings::HostFilter> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kHostFilterFields;
    static constexpr detail::VersionLines kLines{1287, 1293};
};

template <>
struct Layout<Version6::HostBlockingSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kHostBlockingFields;
    static constexpr detail::VersionLines kLines{1404, 1410};
};

}  // namespace

template <class Record>
void AppSettingsV6Codec<Record>::Write(const Record& record, IContainer& container,
                                       SettingsForm form) {
    detail::WriteFields(record, container, form, Layout<Record>::kVersion, Layout<Record>::kFields);
}

template <class Record>
void AppSettingsV6Codec<Record>::Read(Record& record, const IContainer& container,
                                      SettingsForm form) {
    detail::ReadFieldsOf(kFile, record, container, form, Layout<Record>::kVersion.major,
                         Layout<Record>::kLines, Layout<Record>::kFields);
}

template struct AppSettingsV6Codec<Version6::QuarantineSettings>;
template struct AppSettingsV6Codec<Version6::BackupSettings>;
template struct AppSettingsV6Codec<Version6::HostBlockingSettings::HostFilter>;
template struct AppSettingsV6Codec<Version6::HostBlockingSettings>;

}  // namespace Orvex::Settings
