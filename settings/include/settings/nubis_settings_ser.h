// The keyed forms of the cloud reputation service settings and its three connection records,
// each version 1.0; the action on a detection is an "ActionType" enumeration record. Readers
// accept major 1 only and raise IncompatibleVersionError otherwise: the connection records in
// either form from "settings\shared_settings_structs_ser" (proxy credentials lines 347 and 353,
// default proxy 424 and 430, connection options 513 and 519), the action on a detection from
// "settings\task_settings_ser" (4137 and 4143), the record itself with lines 4242 and 4248 from
// "settings\task_settings_ser" in the plain form and "settings/task_settings_ser" in the service
// form. They raise the container's element access error for a missing or
// mistyped key; the record is then unchanged.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/enumeration_record_ser.h"
#include "settings/field_ser.h"
#include "settings/nubis_settings.h"

namespace Orvex::Settings {

template <>
struct RecordCodec<NubisProxyAuth> {
    static void Write(const NubisProxyAuth& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(NubisProxyAuth& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

template <>
struct RecordCodec<NubisDefaultProxy> {
    static void Write(const NubisDefaultProxy& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(NubisDefaultProxy& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

template <>
struct RecordCodec<NubisConnectionOptions> {
    static void Write(const NubisConnectionOptions& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(NubisConnectionOptions& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

// Keys 2 to 14; no key with id 1.
template <>
struct RecordCodec<NubisServiceSettings> {
    static void Write(const NubisServiceSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(NubisServiceSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

}  // namespace Orvex::Settings
