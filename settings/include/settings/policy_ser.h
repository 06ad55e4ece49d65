// Readers of the policy form that the service reports policies in: every entry a nested container
// with the value and the keep-own-value flag under "VLPRSS_Val" and the optional mandatory flag,
// lock mark and locking names; records inside a value hold their fields value-only. There is no
// writer: the service writes this form, the console only reads it.
//
// Each reader accepts one major version (IncompatibleVersionError from "settings/policy_ser"
// otherwise; a nested record of another major names its own serializer), reads the keys the
// stored minor has into a default record and replaces the target with it, so that an entry the
// form lacks is left at its default, not mandatory. A missing or mistyped "VLPRSS_Val" raises the
// container's element access error; the target is then unchanged.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/protection_policy.h"
#include "settings/scan_task_policy.h"
#include "settings/section_policy.h"

namespace Orvex::Settings {

// Major 2; UseNubis from minor 1.
void ReadPolicy(OasPolicy& policy, const basalt::Serialization::IContainer& container);
// Major 1; UseTrustedZoneSettings from minor 1, the heuristic entries from minor 2.
void ReadPolicy(SCPolicy& policy, const basalt::Serialization::IContainer& container);
// Major 2; the two real-time self-recovery entries from minor 1.
void ReadPolicy(BLPolicy& policy, const basalt::Serialization::IContainer& container);
// Major 1.
void ReadPolicy(QuarantinePolicy& policy, const basalt::Serialization::IContainer& container);
// Major 1.
void ReadPolicy(BackupPolicy& policy, const basalt::Serialization::IContainer& container);
// Major 1.
void ReadPolicy(HSMPolicy& policy, const basalt::Serialization::IContainer& container);
// Major 2; key 7 from minor 1, 8 from minor 2, 9 to 11 from minor 3.
void ReadPolicy(PredefinedTasksPolicy& policy, const basalt::Serialization::IContainer& container);
// Major 1.
void ReadPolicy(NotificationPolicy& policy, const basalt::Serialization::IContainer& container);
// Major 1; keys 9 to 15 from minor 1, 16 from minor 2, 17 from minor 3, 18 and 19 from minor 4.
void ReadPolicy(ReportingPolicy& policy, const basalt::Serialization::IContainer& container);
// Major 1; ExclutionRules from minor 1.
void ReadPolicy(TrustedZonePolicy& policy, const basalt::Serialization::IContainer& container);
// Major 1; keys 2 to 14.
void ReadPolicy(NubisServicePolicy& policy, const basalt::Serialization::IContainer& container);
// Major 1; keys 30 to 37 from minor 1, 38 to 40 from minor 2, 41 from minor 3.
void ReadPolicy(OdsPolicy& policy, const basalt::Serialization::IContainer& container);

}  // namespace Orvex::Settings
