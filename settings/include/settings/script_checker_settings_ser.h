// The keyed form of the script checker settings, version 1.2. The reader accepts major 1 only
// (IncompatibleVersionError with lines 1877 and 1883 otherwise, from "settings/task_settings_ser"
// in the service form and "settings\task_settings_ser" in the plain form), reads key 1 always,
// key 2 from minor 1, keys 3 and 4 from minor 2 and keeps the other fields, and raises the
// container's element access error for a missing or mistyped key; the record is then unchanged.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/field_ser.h"
#include "settings/script_checker_settings.h"

namespace Orvex::Settings {

template <>
struct RecordCodec<SCSettings> {
    static void Write(const SCSettings& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(SCSettings& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

}  // namespace Orvex::Settings
