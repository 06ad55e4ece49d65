// The keyed forms of the application settings sections and the records they embed. Versions
// written: BLSettings 2.1, PredefinedTasksSettings 2.3, ReportingSettings 1.4, TrustedZoneSettings
// 1.1, ExclusionRule 1.4, every other record 1.0. In the service's form every lockable field is an
// array (value, policy value, flag); the plain form holds the values alone. Readers accept their
// major only and raise IncompatibleVersionError otherwise: the plain form of a section and either
// form of a nested record name "settings\app_settings_ser" and lines of their own, the service's
// form of a section "settings/app_settings_ser". They read the keys the stored minor has, keep
// the other fields, and raise the container's element access error for a missing or mistyped
// key; the record is then unchanged. Writing a list with a null element raises
// std::invalid_argument.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/common_settings.h"
#include "settings/field_ser.h"
#include "settings/notification_settings.h"
#include "settings/predefined_tasks_settings.h"
#include "settings/trusted_zone_settings.h"

namespace Orvex::Settings {

// The codec of the records below; instantiated for each of them.
template <class Record>
struct AppSettingsCodec {
    static void Write(const Record& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(Record& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

// Keys 1 to 26 always, 27 and 28 from minor 1.
template <>
struct RecordCodec<BLSettings> : AppSettingsCodec<BLSettings> {};
template <>
struct RecordCodec<QuarantineSettings> : AppSettingsCodec<QuarantineSettings> {};
template <>
struct RecordCodec<BackupSettings> : AppSettingsCodec<BackupSettings> {};
template <>
struct RecordCodec<HSMSettings> : AppSettingsCodec<HSMSettings> {};

// Mode as a plain value in either form, the schedule as a nested container in its own form.
template <>
struct RecordCodec<TaskStartOptions> {
    static void Write(const TaskStartOptions& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(TaskStartOptions& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

// Keys 1 to 6 always, 7 from minor 1, 8 from minor 2, 9 to 11 from minor 3.
template <>
struct RecordCodec<PredefinedTasksSettings> : AppSettingsCodec<PredefinedTasksSettings> {};

template <>
struct RecordCodec<NetsendSettings> : AppSettingsCodec<NetsendSettings> {};
template <>
struct RecordCodec<EmailSettings> : AppSettingsCodec<EmailSettings> {};
template <>
struct RecordCodec<CmdExecSettings> : AppSettingsCodec<CmdExecSettings> {};
template <>
struct RecordCodec<NotificationSettings::EventAlertOptions>
    : AppSettingsCodec<NotificationSettings::EventAlertOptions> {};
template <>
struct RecordCodec<NotificationSettings> : AppSettingsCodec<NotificationSettings> {};

template <>
struct RecordCodec<ReportingSettings::EventStoreSettings::EventParams>
    : AppSettingsCodec<ReportingSettings::EventStoreSettings::EventParams> {};
template <>
struct RecordCodec<ReportingSettings::EventStoreSettings>
    : AppSettingsCodec<ReportingSettings::EventStoreSettings> {};
// Keys 1 to 8 always, 9 to 15 from minor 1, 16 from minor 2, 17 from minor 3, 18, 20 and 21 from
// minor 4; no key 19.
template <>
struct RecordCodec<ReportingSettings> : AppSettingsCodec<ReportingSettings> {};

template <>
struct RecordCodec<TrustedZoneSettings::TrustedProcess>
    : AppSettingsCodec<TrustedZoneSettings::TrustedProcess> {};
template <>
struct RecordCodec<TrustedZoneSettings::ExclusionRule::Object>
    : AppSettingsCodec<TrustedZoneSettings::ExclusionRule::Object> {};
// Keys 1 to 7 always, 8 and 9 from minor 1, 12 from minor 3, 13 from minor 4; no keys 10, 11.
template <>
struct RecordCodec<TrustedZoneSettings::ExclusionRule>
    : AppSettingsCodec<TrustedZoneSettings::ExclusionRule> {};
// Keys 1 to 3 always, 4 from minor 1.
template <>
struct RecordCodec<TrustedZoneSettings> : AppSettingsCodec<TrustedZoneSettings> {};

template <>
struct RecordCodec<HostBlockingSettings::HostFilter>
    : AppSettingsCodec<HostBlockingSettings::HostFilter> {};
template <>
struct RecordCodec<HostBlockingSettings> : AppSettingsCodec<HostBlockingSettings> {};

}  // namespace Orvex::Settings
