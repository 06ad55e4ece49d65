// Both stored forms of the previous version's script checker (1.1), integrity check (1.0),
// database test (1.0) and rollback (1.0, the version element alone) settings; in the service's
// form a lockable field is an array (value, policy value, flag), in the plain form its value
// alone, and the three records without lockable fields are the same in both. Readers accept
// major 1 only and raise IncompatibleVersionError from "settings\task_settings_v6_ser" with the
// line of the case (newer major, or 0), read the keys the stored minor has and keep the other
// fields, and raise the container's element access error for a missing or mistyped key; the
// record is then unchanged.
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

}  // namespace Orvex::Settings
