// The lock rule of the previous product version's policies over its settings records: every
// entry locks or unlocks the field it governs, paired by meaning, in the policy's order of
// application; fields no entry governs are left as they are and no own value ever changes.
#pragma once

#include "settings/app_settings_v6.h"
#include "settings/policy_v6.h"
#include "settings/task_settings_v6.h"

namespace Orvex::Settings::Version6 {

void ApplyPolicy(const BLPolicy& policy, BLSettings& settings);
void ApplyPolicy(const QuarantinePolicy& policy, QuarantineSettings& settings);
void ApplyPolicy(const BackupPolicy& policy, BackupSettings& settings);
void ApplyPolicy(const ReportingPolicy& policy, ReportingSettings& settings);
void ApplyPolicy(const PredefinedTasksPolicy& policy, PredefinedTasksSettings& settings);
void ApplyPolicy(const NotificationPolicy& policy, NotificationSettings& settings);
void ApplyPolicy(const HostBlockingPolicy& policy, HostBlockingSettings& settings);
void ApplyPolicy(const TrustedZonePolicy& policy, TrustedZoneSettings& settings);
void ApplyPolicy(const SCPolicy& policy, SCSettings& settings);
// ScanByAccessType, then the scan-settings entries in every area of the own area list (the policy
// never locks that list), then UseTrustedZoneSettings; the excluded areas are left as they are.
void ApplyPolicy(const OasPolicy& policy, OasSettings& settings);
// The scan-settings entries in every area of the own area list, then UseTrustedZoneSettings.
void ApplyPolicy(const OdsPolicy& policy, OdsSettings& settings);
void ApplyPolicy(const UpdatePolicy& policy, UpdateBasesSettings& settings);
void ApplyPolicy(const UpdatePolicy& policy, UpdateComponentsSettings& settings);
void ApplyPolicy(const RetranslateUpdatesPolicy& policy, RetranslateUpdatesSettings& settings);

}  // namespace Orvex::Settings::Version6
