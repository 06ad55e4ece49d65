// The keyed forms of the scan settings and of the records they embed. Every record opens with its
// version: the action, actions-per-verdict, actions-per-certainty and tiered-storage records 1.0,
// the on-access and short layouts 2.0, the lockable layout 1.3. Readers accept their major only
// (IncompatibleVersionError from "settings/task_settings_ser" otherwise) and raise the container's
// element access error for a missing or mistyped key; the record is then unchanged.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/field_ser.h"
#include "settings/scan_settings.h"

namespace Orvex::Settings {

template <>
struct RecordCodec<ScanAction> {
    static void Write(const ScanAction& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(ScanAction& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

template <>
struct RecordCodec<HSMOptions> {
    static void Write(const HSMOptions& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(HSMOptions& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

// Instantiated for the four families.
template <class Family>
struct RecordCodec<BasicActionsOnCertainty<Family>> {
    static void Write(const BasicActionsOnCertainty<Family>& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(BasicActionsOnCertainty<Family>& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

template <class Family>
struct RecordCodec<BasicActionsOnVerdict<Family>> {
    static void Write(const BasicActionsOnVerdict<Family>& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(BasicActionsOnVerdict<Family>& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

// All 34 keys whatever the minor.
template <>
struct RecordCodec<OasScanSettings> {
    static void Write(const OasScanSettings& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(OasScanSettings& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

// Keys 1 to 29 always, 30 to 36 from minor 1, 37 from minor 2, 38 from minor 3; fields not read
// keep their values.
template <>
struct RecordCodec<OdsScanSettings> {
    static void Write(const OdsScanSettings& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(OdsScanSettings& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

// Keys 1, 2 and 5 to 24 under the on-access layout's ids. Instantiated for both short families.
template <class Family>
struct RecordCodec<ShortScanSettings<Family>> {
    static void Write(const ShortScanSettings<Family>& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(ShortScanSettings<Family>& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

}  // namespace Orvex::Settings
