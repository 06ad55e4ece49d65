// Packing and unpacking the trusted-zone section.
#include "trusted_zone_pack.h"

#include "datastruct/record_io.h"
#include "settings/app_settings_ser.h"

namespace Orvex {

// Both directions name SettingsForm::kService, and the two have to stay alike:
// StoreTrustedZoneSection unpacks a section with the one, edits the record and packs it again with
// the other.
bool PackTrustedZoneSettings(const Settings::TrustedZoneSettings& settings, VARIANT* blob) {
    return detail::RecordToBytes(settings, blob,
                                 [](const Settings::TrustedZoneSettings& record,
                                    basalt::Serialization::IContainer& container) {
                                     Settings::WriteRecord(record, container,
                                                           Settings::SettingsForm::kService);
                                 });
}

// Callers test the result before they use settings: StoreTrustedZoneSection stops on false, since
// packing a record that was not read would replace the cached section with defaults.
bool UnpackTrustedZoneSettings(const VARIANT& blob, Settings::TrustedZoneSettings& settings) {
    return detail::RecordFromBytes(blob, settings,
                                   [](Settings::TrustedZoneSettings& record,
                                      const basalt::Serialization::IContainer& container) {
                                       Settings::ReadRecord(record, container,
                                                            Settings::SettingsForm::kService);
                                   });
}

}  // namespace Orvex
