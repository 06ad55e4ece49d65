// The keyed form of an enumeration record: version 1.0, then (1, the enumeration's name) as a
// signed 32-bit code. The reader accepts major 1 only (IncompatibleVersionError from
// "settings/task_settings_ser" otherwise); the record is unchanged when it fails.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/enumeration_record.h"
#include "settings/field_ser.h"

namespace Orvex::Settings {

// Instantiated for the enumerations of the cloud service and application control records.
template <class Name>
struct RecordCodec<EnumerationRecord<Name>> {
    static void Write(const EnumerationRecord<Name>& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(EnumerationRecord<Name>& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

}  // namespace Orvex::Settings
