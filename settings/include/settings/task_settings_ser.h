// The keyed forms of the task settings: on-access 1.3, on-demand 1.3, scan-quarantine 1.3,
// NetApp 1.5 and ICAP 1.0, with their areas, exclusions and connect-as record (each 1.0). In the
// service's form every field is a Lockable array (value, policy value, flag); the plain form holds
// the values alone. Readers accept major 1 only (IncompatibleVersionError from
// "settings/task_settings_ser" otherwise), read the keys the stored minor has, keep the other
// fields, and raise the container's element access error for a missing or mistyped key; the
// record is then unchanged. Writing a list with a null element raises std::invalid_argument.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/field_ser.h"
#include "settings/network_storage_settings.h"
#include "settings/oas_settings.h"
#include "settings/ods_settings.h"
#include "settings/scan_area.h"
#include "settings/scan_settings_ser.h"

namespace Orvex::Settings {

// Instantiated for the areas of the four tasks.
template <class ScanSettingsType>
struct RecordCodec<BasicScanArea<ScanSettingsType>> {
    static void Write(const BasicScanArea<ScanSettingsType>& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(BasicScanArea<ScanSettingsType>& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

// Instantiated for the exclusions of the on-access, on-demand and NetApp tasks.
template <class Family>
struct RecordCodec<BasicExcludedFromScanArea<Family>> {
    static void Write(const BasicExcludedFromScanArea<Family>& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(BasicExcludedFromScanArea<Family>& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

// Keys 1 to 3 always, 4 from minor 1, 5 and 6 from minor 2, 7 from minor 3.
template <>
struct RecordCodec<OasSettings> {
    static void Write(const OasSettings& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(OasSettings& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

// Keys 1 to 4 always, 5 from minor 1, 6 to 8 from minor 2, 9 from minor 3.
template <>
struct RecordCodec<OdsSettings> {
    static void Write(const OdsSettings& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(OdsSettings& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

// Keys 1 to 4 always, 5 to 7 from minor 2, 8 from minor 3.
template <>
struct RecordCodec<ScanQuarantineSettings> {
    static void Write(const ScanQuarantineSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(ScanQuarantineSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

template <>
struct RecordCodec<NetAppConnectAsInfo> {
    static void Write(const NetAppConnectAsInfo& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(NetAppConnectAsInfo& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

// Keys 2 and 3 always, 4 from minor 1, 5 and 6 from minor 2, 7 to 9 from minor 3, 10 from minor
// 4, 11 from minor 5.
template <>
struct RecordCodec<NetAppMonitorSettings> {
    static void Write(const NetAppMonitorSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(NetAppMonitorSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

// Every key.
template <>
struct RecordCodec<ICAPScannerSettings> {
    static void Write(const ICAPScannerSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(ICAPScannerSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

}  // namespace Orvex::Settings
