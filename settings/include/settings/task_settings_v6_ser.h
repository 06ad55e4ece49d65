// Both stored forms of the previous version's task settings: on-access and on-demand 1.1, their
// scan settings 1.1, areas 1.0, the quarantine rescan 1.0, the script checker 1.1, the integrity
// check, database test and rollback 1.0 (the rollback the version element alone), the update tasks,
// their common part and its custom sources 1.0, every field
// under its (ordinal, name) key; in the service's form a lockable field is an array (value, policy
// value, flag), in the plain form its value alone, so that the records without lockable fields
// are the same in both. Readers accept major 1 only and raise
// IncompatibleVersionError from "settings\task_settings_v6_ser" with the line of the case (newer
// major, or 0), read the keys the stored minor has and keep the other fields, and raise the
// container's element access error for a missing or mistyped key; the record is then unchanged.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/field_ser.h"
#include "settings/task_settings_v6.h"

namespace Orvex::Settings {

// The codec of the records below; instantiated for each of them.
template <class Record>
struct TaskSettingsV6Codec {
    static void Write(const Record& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(Record& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

// Keys 1 to 26 always, 27 to 33 from minor 1; lines 380 and 386. No ScanObjects, ScanSubfolders
// or ScanSubfiles: key 1 is ScanType.
template <>
struct RecordCodec<Version6::OasScanSettings> : TaskSettingsV6Codec<Version6::OasScanSettings> {};
// Keys 1 to 29 always, 30 to 36 from minor 1; lines 1133 and 1139.
template <>
struct RecordCodec<Version6::OdsScanSettings> : TaskSettingsV6Codec<Version6::OdsScanSettings> {};

// Keys 1 to 4; lines 580 and 586 (on-access), 1345 and 1351 (on-demand).
template <>
struct RecordCodec<Version6::OasSettings::ScanArea>
    : TaskSettingsV6Codec<Version6::OasSettings::ScanArea> {};
template <>
struct RecordCodec<Version6::OdsSettings::ScanArea>
    : TaskSettingsV6Codec<Version6::OdsSettings::ScanArea> {};

// Keys 1 to 3 always, 4 from minor 1; lines 726 and 732.
template <>
struct RecordCodec<Version6::OasSettings> : TaskSettingsV6Codec<Version6::OasSettings> {};
// Keys 1 to 4 always, 5 from minor 1; lines 1495 and 1501.
template <>
struct RecordCodec<Version6::OdsSettings> : TaskSettingsV6Codec<Version6::OdsSettings> {};
// Keys 1 to 4, plain fields; the scan settings in the form of the record. Lines 1583 and 1589.
template <>
struct RecordCodec<Version6::ScanQuarantineSettings>
    : TaskSettingsV6Codec<Version6::ScanQuarantineSettings> {};

// Key 1 always, 2 from minor 1; lines 1656 and 1662.
template <>
struct RecordCodec<Version6::SCSettings> : TaskSettingsV6Codec<Version6::SCSettings> {};
// Keys 1 and 2; lines 2291 and 2297.
template <>
struct RecordCodec<Version6::CheckAppIntegritySettings>
    : TaskSettingsV6Codec<Version6::CheckAppIntegritySettings> {};
// Keys 1 and 2; lines 2177 and 2183.
template <>
struct RecordCodec<Version6::TestBasesSettings> : TaskSettingsV6Codec<Version6::TestBasesSettings> {
};
// Lines 2234 and 2240.
template <>
struct RecordCodec<Version6::RollbackBasesSettings>
    : TaskSettingsV6Codec<Version6::RollbackBasesSettings> {};

// Keys 1 and 2; lines 1724 and 1730.
template <>
struct RecordCodec<Version6::UpdateCommonSettings::UpdateCustomSource>
    : TaskSettingsV6Codec<Version6::UpdateCommonSettings::UpdateCustomSource> {};
// Keys 1 to 15, every one lockable: in the service's form the custom sources are an array of three
// whose items 0 and 1 are arrays of containers. Lines 1841 and 1847.
template <>
struct RecordCodec<Version6::UpdateCommonSettings>
    : TaskSettingsV6Codec<Version6::UpdateCommonSettings> {};
// Key 1, the common part as a nested container in the form of the record; lines 1954 and 1960.
template <>
struct RecordCodec<Version6::UpdateBasesSettings>
    : TaskSettingsV6Codec<Version6::UpdateBasesSettings> {};
// Keys 1 to 5; lines 2027 and 2033.
template <>
struct RecordCodec<Version6::UpdateComponentsSettings>
    : TaskSettingsV6Codec<Version6::UpdateComponentsSettings> {};
// Keys 1 to 3; lines 2108 and 2114.
template <>
struct RecordCodec<Version6::RetranslateUpdatesSettings>
    : TaskSettingsV6Codec<Version6::RetranslateUpdatesSettings> {};

}  // namespace Orvex::Settings
