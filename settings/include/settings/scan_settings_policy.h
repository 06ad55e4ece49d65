// The scan-settings policy of an on-demand scan task as the scope editor takes it: the on-demand
// policy record, read from its policy form or from the byte array that carries that form.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/scan_task_policy.h"

#include "com/variant.h"

namespace Orvex::Settings {

// One record for the task's policy and for the policy of the scan settings of its areas.
using ScanSettingsPolicy = OdsPolicy;

// Reads the policy form of major 1 (fields 30 to 37 from minor 1, 38 to 40 from minor 2, 41 from
// minor 3; the others keep their defaults) into policy. Raises IncompatibleVersionError
// ("settings/policy_ser") for major 0 or 2 and above, and the container's element access errors;
// policy is then unchanged.
void DeserializeScanSettingsPolicy(ScanSettingsPolicy& policy,
                                   const basalt::Serialization::IContainer& container);

// Reads the policy from a one-dimensional VT_ARRAY|VT_UI1 holding the in-memory tree's binary
// form. False, policy unchanged, for any other VARIANT or when the bytes or the record do not read.
bool ScanSettingsPolicyFromVariant(const VARIANT& variant, ScanSettingsPolicy& policy) noexcept;

}  // namespace Orvex::Settings
