// The on-demand scan-settings policy and an area's lockable scan settings, both ways.
#pragma once

#include "settings/scan_settings.h"
#include "settings/scan_settings_policy.h"

namespace Orvex::TreePane {

// A policy that makes mandatory, at the policy value, every field locked in settings; the task's
// own fields (trusted zone, signature checking, heuristics, cloud) stay at their defaults.
Settings::ScanSettingsPolicy PolicyFromScanSettings(const Settings::OdsScanSettings& settings);

// Applies the policy's per-area fields to settings: a mandatory field locks, any other unlocks.
void ApplyScanSettingsPolicy(Settings::OdsScanSettings& settings,
                             const Settings::ScanSettingsPolicy& policy);

}  // namespace Orvex::TreePane
