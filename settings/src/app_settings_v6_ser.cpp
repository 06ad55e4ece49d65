// Both stored forms of the previous version's application settings sections.
#include "settings/app_settings_v6_ser.h"

#include "record_fields.h"
#include "section_fields.h"

#include "basalt/serialization/version.h"

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using basalt::Serialization::VersionInfo;

// Stores and loads the Version6 settings records by the same scheme as the current codec:
// AppSettingsV6Codec takes the version, field list and lines from a Layout and passes them to the
// detail functions. Each Layout here has kLines, so Read makes no choice by form. Lists taken from
// detail are shared with the current records, and a change to one alters both stored formats; the
// lists written out here are those whose ids or names differ from the current ones. The unnamed
// namespace keeps this Layout and kFile apart from those of the current codec.
constexpr const char* kFile = "settings\\app_settings_v6_ser";

// Each record's version, its fields in stored order and the lines of its version errors.
template <class Record>
struct Layout;

// The two report period fields at 13 and 14 push the trace fields up by two against the current
// section: EnableTrace is 15 here and 13 there. Ids 27 and 28 hold the audit period here but the
// self-recovery fields there. Copying ids between the two lists would therefore load values into
// the wrong members.
template <>
struct Layout<Version6::BLSettings> {
    static constexpr VersionInfo kVersion{1, 1};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        detail::kLoadAndRecoveryFields(r, field);
        field(Tag{13, L"UseReportsStorePeriod"}, r.UseReportsStorePeriod);
        field(Tag{14, L"ReportsStorePeriod"}, r.ReportsStorePeriod);
        field(Tag{15, L"EnableTrace"}, r.EnableTrace);
        field(Tag{16, L"TraceMode"}, r.TraceMode);
        field(Tag{17, L"TraceFolder"}, r.TraceFolder);
        field(Tag{18, L"TraceSeverityLevel"}, r.TraceSeverityLevel);
        field(Tag{19, L"TraceFileMaxSize"}, r.TraceFileMaxSize);
        field(Tag{20, L"TraceSubsystems"}, r.TraceSubsystems);
        field(Tag{21, L"BasesOutdateThresholdWarning"}, r.BasesOutdateThresholdWarning);
        field(Tag{22, L"BasesOutdateThresholdCritical"}, r.BasesOutdateThresholdCritical);
        field(Tag{23, L"FullscanOutdateThreshold"}, r.FullscanOutdateThreshold);
        // Follows FullscanOutdateThreshold directly, as this version has no threshold for critical
        // areas scans. The current section has one at id 22, which narrows the shift from two to
        // one: this field is 24 here and 23 there.
        field(Tag{24, L"CreateCrashDump"}, r.CreateCrashDump);
        field(Tag{25, L"CrashDumpFolder"}, r.CrashDumpFolder);
        field(Tag{26, L"QBSizeCheckPeriod"}, r.QBSizeCheckPeriod);
        field(Tag{27, L"UseAuditStorePeriod"}, r.UseAuditStorePeriod);
        field(Tag{28, L"AuditStorePeriod"}, r.AuditStorePeriod);
        // The one field tied to minor 1: a 1.0 record ends at field 28 and does not have it read.
        field(Tag{29, L"AutoStartTrayIconApplication"}, r.AutoStartTrayIconApplication, 1);
    };
    static constexpr detail::VersionLines kLines{169, 175};
};

// The shared list is applied to this type and to the current QuarantineSettings alike, so both
// must have members with the names it uses. A field meant for the current section alone has to go
// into that section's Layout.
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

// The filter is versioned apart from the HostBlockingSettings section below, so either can gain a
// minor without the other.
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

// Fields 3 and 4 match the current section in id and name, but 1 and 2 are other members with
// other names. The current section is major 2 against major 1 here, which keeps the two meanings
// of those ids apart.
template <>
struct Layout<Version6::PredefinedTasksSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"EnableFileMonitorTaskScheduling"}, r.EnableFileMonitorTaskScheduling);
        field(Tag{2, L"EnableSCTaskScheduling"}, r.EnableSCTaskScheduling);
        field(Tag{3, L"EnableSystemOdsTasksScheduling"}, r.EnableSystemOdsTasksScheduling);
        field(Tag{4, L"EnableUpdateTasksScheduling"}, r.EnableUpdateTasksScheduling);
    };
    static constexpr detail::VersionLines kLines{1887, 1893};
};

template <>
struct Layout<Version6::NetsendSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kNetsendFields;
    static constexpr detail::VersionLines kLines{802, 808};
};

template <>
struct Layout<Version6::EmailSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kEmailFields;
    static constexpr detail::VersionLines kLines{887, 893};
};

template <>
struct Layout<Version6::CmdExecSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kCmdExecFields;
    static constexpr detail::VersionLines kLines{980, 986};
};

template <>
struct Layout<Version6::NotificationSettings::EventAlertOptions> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kEventAlertFields;
    static constexpr detail::VersionLines kLines{1101, 1107};
};

// Alert options have their own Layout above, so the version here covers only the fields of the
// section itself.
template <>
struct Layout<Version6::NotificationSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kNotificationFields;
    static constexpr detail::VersionLines kLines{1218, 1224};
};

template <>
struct Layout<Version6::TrustedZoneSettings::TrustedProcess> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kTrustedProcessFields;
    static constexpr detail::VersionLines kLines{1529, 1535};
};

template <>
struct Layout<Version6::TrustedZoneSettings::ExclusionRule::Object> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kExclusionObjectFields;
    static constexpr detail::VersionLines kLines{1606, 1612};
};

// The current rule's fields up to 9, the description under another name.
template <>
struct Layout<Version6::TrustedZoneSettings::ExclusionRule> {
    // A 1.0 rule has fields 1 to 7 read; 8 and 9 need minor 1. The current rule has the same major
    // and goes on to minor 4, so the major alone does not tell the two apart.
    static constexpr VersionInfo kVersion{1, 1};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"Enabled"}, r.Enabled);
        field(Tag{2, L"UseObjects"}, r.UseObjects);
        field(Tag{3, L"Objects"}, r.Objects);
        field(Tag{4, L"UseThreatNameMasks"}, r.UseThreatNameMasks);
        field(Tag{5, L"ThreatNameMasks"}, r.ThreatNameMasks);
        field(Tag{6, L"ApplyForFileMonitor"}, r.ApplyForFileMonitor);
        field(Tag{7, L"ApplyForOnDemandScan"}, r.ApplyForOnDemandScan);
        field(Tag{8, L"ApplyForScriptChecker"}, r.ApplyForScriptChecker, 1);
        // Shares id 9 with the current rule's Description. A container that looks up by id finds
        // either one, but one that looks up by name does not, so the name must stay as it is here.
        field(Tag{9, L"RuleDescription"}, r.RuleDescription, 1);
    };
    static constexpr detail::VersionLines kLines{1699, 1705};
};

// This version and the current section both write 1.1 with the same shared list. A field added to
// that list under a new minor would need both kVersion values raised.
template <>
struct Layout<Version6::TrustedZoneSettings> {
    static constexpr VersionInfo kVersion{1, 1};
    static constexpr auto kFields = detail::kTrustedZoneFields;
    static constexpr detail::VersionLines kLines{1803, 1809};
};

template <>
struct Layout<Version6::ReportingSettings::EventStoreSettings::EventParams> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kEventParamsFields;
    static constexpr detail::VersionLines kLines{551, 557};
};

template <>
struct Layout<Version6::ReportingSettings::EventStoreSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kEventStoreFields;
    static constexpr detail::VersionLines kLines{624, 630};
};

// The shared component list is all this version stores. The current section begins with the same
// list and marks its additions with minor 1 or later, so a 1.0 record holds just this common part.
template <>
struct Layout<Version6::ReportingSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kComponentStoreFields;
    static constexpr detail::VersionLines kLines{717, 723};
};

}  // namespace

// Writes in the older format with the version from the Version6 Layout, never the current one, so
// the data stays readable by the Read below.
template <class Record>
void AppSettingsV6Codec<Record>::Write(const Record& record, IContainer& container,
                                       SettingsForm form) {
    detail::WriteFields(record, container, form, Layout<Record>::kVersion, Layout<Record>::kFields);
}

// Both forms go to the reader with the same source name and line pair. A Layout added without
// kLines would fail to compile here, while the current codec would fall back to its own file and
// line.
template <class Record>
void AppSettingsV6Codec<Record>::Read(Record& record, const IContainer& container,
                                      SettingsForm form) {
    detail::ReadFieldsOf(kFile, record, container, form, Layout<Record>::kVersion.major,
                         Layout<Record>::kLines, Layout<Record>::kFields);
}

// The codec bodies are visible only in this source, so each Version6 record used elsewhere needs a
// line here as well as a Layout above. Embedded records such as HostFilter and EventParams are
// listed in their own right, next to the sections.
template struct AppSettingsV6Codec<Version6::BLSettings>;
template struct AppSettingsV6Codec<Version6::QuarantineSettings>;
template struct AppSettingsV6Codec<Version6::BackupSettings>;
template struct AppSettingsV6Codec<Version6::HostBlockingSettings::HostFilter>;
template struct AppSettingsV6Codec<Version6::HostBlockingSettings>;
template struct AppSettingsV6Codec<Version6::PredefinedTasksSettings>;
template struct AppSettingsV6Codec<Version6::NetsendSettings>;
template struct AppSettingsV6Codec<Version6::EmailSettings>;
template struct AppSettingsV6Codec<Version6::CmdExecSettings>;
template struct AppSettingsV6Codec<Version6::NotificationSettings::EventAlertOptions>;
template struct AppSettingsV6Codec<Version6::NotificationSettings>;
template struct AppSettingsV6Codec<Version6::TrustedZoneSettings::TrustedProcess>;
template struct AppSettingsV6Codec<Version6::TrustedZoneSettings::ExclusionRule::Object>;
template struct AppSettingsV6Codec<Version6::TrustedZoneSettings::ExclusionRule>;
template struct AppSettingsV6Codec<Version6::TrustedZoneSettings>;
template struct AppSettingsV6Codec<Version6::ReportingSettings::EventStoreSettings::EventParams>;
template struct AppSettingsV6Codec<Version6::ReportingSettings::EventStoreSettings>;
template struct AppSettingsV6Codec<Version6::ReportingSettings>;

}  // namespace Orvex::Settings
