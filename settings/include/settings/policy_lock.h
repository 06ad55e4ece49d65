// The lock rule applied to a whole settings record: every entry of a policy record locks or
// unlocks the settings field it governs. Entries are paired with fields by the field they govern,
// never by position, since some policy records do not mirror their settings record's order.
#pragma once

#include "settings/application_control_settings.h"
#include "settings/common_settings.h"
#include "settings/control_task_policy.h"
#include "settings/network_storage_settings.h"
#include "settings/notification_settings.h"
#include "settings/nubis_settings.h"
#include "settings/oas_settings.h"
#include "settings/ods_settings.h"
#include "settings/predefined_tasks_settings.h"
#include "settings/protection_policy.h"
#include "settings/scan_task_policy.h"
#include "settings/script_checker_settings.h"
#include "settings/section_policy.h"
#include "settings/traffic_settings.h"
#include "settings/trusted_zone_settings.h"
#include "settings/update_settings.h"

namespace Orvex::Settings {

// Each overload runs ApplyPolicyEntry for every entry of the policy on the field it governs;
// settings fields that no entry governs are left as they are, and no own value ever changes.
void ApplyPolicy(const OasPolicy& policy, OasSettings& settings);
void ApplyPolicy(const SCPolicy& policy, SCSettings& settings);
void ApplyPolicy(const BLPolicy& policy, BLSettings& settings);
void ApplyPolicy(const QuarantinePolicy& policy, QuarantineSettings& settings);
void ApplyPolicy(const BackupPolicy& policy, BackupSettings& settings);
void ApplyPolicy(const HSMPolicy& policy, HSMSettings& settings);
void ApplyPolicy(const PredefinedTasksPolicy& policy, PredefinedTasksSettings& settings);
void ApplyPolicy(const NotificationPolicy& policy, NotificationSettings& settings);
// The rule generator's event store has no entry and is left as it is.
void ApplyPolicy(const ReportingPolicy& policy, ReportingSettings& settings);
void ApplyPolicy(const TrustedZonePolicy& policy, TrustedZoneSettings& settings);
void ApplyPolicy(const NubisServicePolicy& policy, NubisServiceSettings& settings);
// The scan-settings entries govern the scan settings of every area of the task's own area list
// (the policy never locks that list); then UseTrustedZoneSettings, the heuristic and the cloud
// entries the task's own fields.
void ApplyPolicy(const OdsPolicy& policy, OdsSettings& settings);
void ApplyPolicy(const NetAppMonitorPolicy& policy, NetAppMonitorSettings& settings);
void ApplyPolicy(const ICAPScannerPolicy& policy, ICAPScannerSettings& settings);
void ApplyPolicy(const TrafficMonitorBasePolicy& policy, TrafficMonitorBaseSettings& settings);
void ApplyPolicy(const WebTrafficMonitorPolicy& policy, WebTrafficMonitorSettings& settings);
void ApplyPolicy(const MailTrafficMonitorPolicy& policy, MailTrafficMonitorSettings& settings);
void ApplyPolicy(const HostBlockingPolicy& policy, HostBlockingSettings& settings);
void ApplyPolicy(const ApplicationControlPolicy& policy, ApplicationControlSettings& settings);
void ApplyPolicy(const RuleGeneratorPolicy& policy, RuleGeneratorSettings& settings);
void ApplyPolicy(const UpdateCommonPolicy& policy, UpdateCommonSettings& settings);
// The database update task: the common part only.
void ApplyPolicy(const UpdatePolicy& policy, UpdateBasesSettings& settings);
// The module update task: all entries.
void ApplyPolicy(const UpdatePolicy& policy, UpdateComponentsSettings& settings);
void ApplyPolicy(const RetranslateUpdatesPolicy& policy, RetranslateUpdatesSettings& settings);

}  // namespace Orvex::Settings
