// The trusted-zone section (application settings section 6) as the service exchanges it: the
// binary form of an in-memory tree in a byte-array VARIANT.
#pragma once

#include "settings/trusted_zone_settings.h"

#include "com/variant.h"

namespace Orvex {

// Writes the record into *blob; false (nothing reported) when writing fails.
bool PackTrustedZoneSettings(const Settings::TrustedZoneSettings& settings, VARIANT* blob);
// Reads the record from the blob; false, record unchanged, for another VARIANT, malformed bytes,
// another major version or a missing key.
bool UnpackTrustedZoneSettings(const VARIANT& blob, Settings::TrustedZoneSettings& settings);

// The same under the names the nodes use.
inline bool TrustedZoneSettingsToVariant(const Settings::TrustedZoneSettings& settings,
                                         VARIANT* blob) {
    return PackTrustedZoneSettings(settings, blob);
}
inline bool VariantToTrustedZoneSettings(const VARIANT& blob,
                                         Settings::TrustedZoneSettings& settings) {
    return UnpackTrustedZoneSettings(blob, settings);
}

}  // namespace Orvex
