// The security-level presets of scan settings: three fixed combinations of the fields that a page
// applies and that the settings summaries recognise, and the level of a record.
#pragma once

#include "settings/scan_settings.h"

#include "kernel/types.h"

namespace Orvex::Settings {

struct TrafficMonitorBaseSettings;
struct WebTrafficMonitorSettings;
struct MailTrafficMonitorSettings;

namespace Version6 {
struct OasScanSettings;
struct OdsScanSettings;
}  // namespace Version6

inline constexpr LONG kSecurityLevelMaxProtection = 1;
inline constexpr LONG kSecurityLevelRecommended = 2;
inline constexpr LONG kSecurityLevelMaxSpeed = 3;
inline constexpr LONG kSecurityLevelCustom = 4;

struct ScanSettingsSecurityLevel {
    // True when the settings equal preset level (1 to 3) in every field the preset names; the
    // lockable layout compares effective values. False for any other level and any other type.
    static bool Matches(const OasScanSettings& settings, LONG level);
    static bool Matches(const OdsScanSettings& settings, LONG level);
    static bool Matches(const NetAppScanSettings& settings, LONG level);
    static bool Matches(const IcapScanSettings& settings, LONG level);
    // The traffic records by effective values, the base part's fields first.
    static bool Matches(const TrafficMonitorBaseSettings& settings, LONG level);
    static bool Matches(const WebTrafficMonitorSettings& settings, LONG level);
    static bool Matches(const MailTrafficMonitorSettings& settings, LONG level);
    // The previous version's two kinds by the values in force.
    static bool Matches(const Version6::OasScanSettings& settings, LONG level);
    static bool Matches(const Version6::OdsScanSettings& settings, LONG level);
    template <class Other>
    static bool Matches(const Other&, LONG) {
        return false;
    }
};

// The level of the settings: 2 when they match preset 2, else 1, else 3 (tested in this order),
// else kSecurityLevelCustom; kSecurityLevelCustom for any other type.
LONG ScanSettingsSecurityLevel(const OasScanSettings& settings);
LONG ScanSettingsSecurityLevel(const OdsScanSettings& settings);
LONG ScanSettingsSecurityLevel(const NetAppScanSettings& settings);
LONG ScanSettingsSecurityLevel(const IcapScanSettings& settings);
LONG ScanSettingsSecurityLevel(const TrafficMonitorBaseSettings& settings);
LONG ScanSettingsSecurityLevel(const WebTrafficMonitorSettings& settings);
LONG ScanSettingsSecurityLevel(const MailTrafficMonitorSettings& settings);
LONG ScanSettingsSecurityLevel(const Version6::OasScanSettings& settings);
LONG ScanSettingsSecurityLevel(const Version6::OdsScanSettings& settings);
template <class Other>
LONG ScanSettingsSecurityLevel(const Other&) {
    return kSecurityLevelCustom;
}

// Sets the fields that preset level names (the lockable layout: their own values, flags and
// policy values untouched). Any other level, and any other type, leaves the settings unchanged.
void ApplyScanSettingsSecurityLevel(OasScanSettings& settings, LONG level);
void ApplyScanSettingsSecurityLevel(OdsScanSettings& settings, LONG level);
void ApplyScanSettingsSecurityLevel(NetAppScanSettings& settings, LONG level);
void ApplyScanSettingsSecurityLevel(IcapScanSettings& settings, LONG level);
// The traffic records: their own values, the base part included.
void ApplyScanSettingsSecurityLevel(WebTrafficMonitorSettings& settings, LONG level);
void ApplyScanSettingsSecurityLevel(MailTrafficMonitorSettings& settings, LONG level);
// The previous version's two kinds: their own values; policy values and flags untouched.
void ApplyScanSettingsSecurityLevel(Version6::OasScanSettings& settings, LONG level);
void ApplyScanSettingsSecurityLevel(Version6::OdsScanSettings& settings, LONG level);
template <class Other>
void ApplyScanSettingsSecurityLevel(Other&, LONG) {}

}  // namespace Orvex::Settings
