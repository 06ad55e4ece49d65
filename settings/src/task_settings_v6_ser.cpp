// Both stored forms of the previous version's script checker, integrity check, database test and
// rollback settings.
#include "settings/task_settings_v6_ser.h"

#include "record_fields.h"

#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using basalt::Serialization::VersionInfo;

constexpr const char* kFile = "settings\\task_settings_v6_ser";

// Each record's version written, its fields in stored order with the minor from which they are
// read, and the lines of its version errors.
template <class Record>
struct Layout;

template <>
struct Layout<Version6::SCSettings> {
    static constexpr VersionInfo kVersion{1, 1};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"SuspiciousScriptAction"}, r.SuspiciousScriptAction);
        field(Tag{2, L"UseTrustedZoneSettings"}, r.UseTrustedZoneSettings, 1);
    };
    static constexpr detail::VersionLines kLines{1656, 1662};
};

template <>
struct Layout<Version6::CheckAppIntegritySettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"AppFilesPath"}, r.AppFilesPath);
        field(Tag{2, L"ZariFilesPath"}, r.ZariFilesPath);
    };
    static constexpr detail::VersionLines kLines{2291, 2297};
};

template <>
struct Layout<Version6::TestBasesSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"AvdbPath"}, r.AvdbPath);
        field(Tag{2, L"SfdbPath"}, r.SfdbPath);
    };
    static constexpr detail::VersionLines kLines{2177, 2183};
};

template <>
struct Layout<Version6::RollbackBasesSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = [](auto&, auto&&) {};
    static constexpr detail::VersionLines kLines{2234, 2240};
};

}  // namespace

template <class Record>
void TaskSettingsV6Codec<Record>::Write(const Record& record, IContainer& container,
                                        SettingsForm form) {
    detail::WriteFields(record, container, form, Layout<Record>::kVersion, Layout<Record>::kFields);
}

template <class Record>
void TaskSettingsV6Codec<Record>::Read(Record& record, const IContainer& container,
                                       SettingsForm form) {
    detail::ReadFieldsOf(kFile, record, container, form, Layout<Record>::kVersion.major,
                         Layout<Record>::kLines, Layout<Record>::kFields);
}

template struct TaskSettingsV6Codec<Version6::SCSettings>;
template struct TaskSettingsV6Codec<Version6::CheckAppIntegritySettings>;
template struct TaskSettingsV6Codec<Version6::TestBasesSettings>;
template struct TaskSettingsV6Codec<Version6::RollbackBasesSettings>;

}  // namespace Orvex::Settings
