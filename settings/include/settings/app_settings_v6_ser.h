// Both stored forms of the previous version's application settings sections: version 1.0 (the
// common settings, the trusted zone and its rules 1.1), every field under its (ordinal, name) key;
// in the service's form a lockable field is an array (value, policy value, flag), in the plain
// form its value alone. Readers accept major 1 only and raise IncompatibleVersionError from
// "settings\app_settings_v6_ser" with the line of the case (newer major, or 0), read the keys the
// stored minor has and keep the other fields, and raise the container's element access error for
// a missing or mistyped key; the record is then unchanged.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/app_settings_v6.h"
#include "settings/field_ser.h"

namespace Orvex::Settings {

// The codec of the records below; instantiated for each of them.
template <class Record>
struct AppSettingsV6Codec {
    static void Write(const Record& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(Record& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

// Keys 1 to 28 always, 29 from minor 1; lines 169 and 175.
template <>
struct RecordCodec<Version6::BLSettings> : AppSettingsV6Codec<Version6::BLSettings> {};
// Keys 1 to 7; lines 365 and 371.
template <>
struct RecordCodec<Version6::QuarantineSettings>
    : AppSettingsV6Codec<Version6::QuarantineSettings> {};
// Keys 1 to 6; lines 466 and 472.
template <>
struct RecordCodec<Version6::BackupSettings> : AppSettingsV6Codec<Version6::BackupSettings> {};

// Keys 1 to 3, the addresses narrow text; lines 1287 and 1293.
template <>
struct RecordCodec<Version6::HostBlockingSettings::HostFilter>
    : AppSettingsV6Codec<Version6::HostBlockingSettings::HostFilter> {};
// Keys 1 to 14; lines 1404 and 1410.
template <>
struct RecordCodec<Version6::HostBlockingSettings>
    : AppSettingsV6Codec<Version6::HostBlockingSettings> {};

// Keys 1 to 4; lines 1887 and 1893.
template <>
struct RecordCodec<Version6::PredefinedTasksSettings>
    : AppSettingsV6Codec<Version6::PredefinedTasksSettings> {};

// An alert's recipients, mail and command settings: lines 802 and 808, 887 and 893, 980 and 986;
// the alert itself 1101 and 1107; the section 1218 and 1224.
template <>
struct RecordCodec<Version6::NetsendSettings> : AppSettingsV6Codec<Version6::NetsendSettings> {};
template <>
struct RecordCodec<Version6::EmailSettings> : AppSettingsV6Codec<Version6::EmailSettings> {};
template <>
struct RecordCodec<Version6::CmdExecSettings> : AppSettingsV6Codec<Version6::CmdExecSettings> {};
template <>
struct RecordCodec<Version6::NotificationSettings::EventAlertOptions>
    : AppSettingsV6Codec<Version6::NotificationSettings::EventAlertOptions> {};
template <>
struct RecordCodec<Version6::NotificationSettings>
    : AppSettingsV6Codec<Version6::NotificationSettings> {};

// A trusted process: lines 1529 and 1535; a rule's object 1606 and 1612.
template <>
struct RecordCodec<Version6::TrustedZoneSettings::TrustedProcess>
    : AppSettingsV6Codec<Version6::TrustedZoneSettings::TrustedProcess> {};
template <>
struct RecordCodec<Version6::TrustedZoneSettings::ExclusionRule::Object>
    : AppSettingsV6Codec<Version6::TrustedZoneSettings::ExclusionRule::Object> {};
// Version 1.1: keys 1 to 7 always, 8 and "RuleDescription" 9 from minor 1; lines 1699 and 1705.
template <>
struct RecordCodec<Version6::TrustedZoneSettings::ExclusionRule>
    : AppSettingsV6Codec<Version6::TrustedZoneSettings::ExclusionRule> {};
// Version 1.1: keys 1 to 3 always, 4 from minor 1; lines 1803 and 1809.
template <>
struct RecordCodec<Version6::TrustedZoneSettings>
    : AppSettingsV6Codec<Version6::TrustedZoneSettings> {};

// An event's params: lines 551 and 557; a component's events 624 and 630; the section, keys 1 to
// 8, 717 and 723.
template <>
struct RecordCodec<Version6::ReportingSettings::EventStoreSettings::EventParams>
    : AppSettingsV6Codec<Version6::ReportingSettings::EventStoreSettings::EventParams> {};
template <>
struct RecordCodec<Version6::ReportingSettings::EventStoreSettings>
    : AppSettingsV6Codec<Version6::ReportingSettings::EventStoreSettings> {};
template <>
struct RecordCodec<Version6::ReportingSettings> : AppSettingsV6Codec<Version6::ReportingSettings> {
};

}  // namespace Orvex::Settings
