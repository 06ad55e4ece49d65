// The entries of the application sections whose policies are alike in both versions, in their
// order of application.
#pragma once

#include "settings/lockable.h"

namespace Orvex::Settings::detail {

// The settings are changed in place, one entry per call, so an exception part way would leave the
// earlier entries applied. Both types must have all seven members; a record with only the fields
// of kBackupFields would not compile here for want of ScanAfterUpdate.
template <class Policy, class Settings>
void ApplyQuarantineEntries(const Policy& policy, Settings& settings) {
    ApplyPolicyEntry(policy.StorePath, settings.StorePath);
    ApplyPolicyEntry(policy.CheckSizeLimit, settings.CheckSizeLimit);
    ApplyPolicyEntry(policy.SizeLimit, settings.SizeLimit);
    ApplyPolicyEntry(policy.CheckFreeSpaceThreshold, settings.CheckFreeSpaceThreshold);
    ApplyPolicyEntry(policy.FreeSpaceThreshold, settings.FreeSpaceThreshold);
    ApplyPolicyEntry(policy.ScanAfterUpdate, settings.ScanAfterUpdate);
    ApplyPolicyEntry(policy.RestorePath, settings.RestorePath);
}

// EventsAlertOptions is handed over as one entry, so this function does not pick out single
// events; the list is treated as a whole by ApplyPolicyEntry.
template <class Policy, class Settings>
void ApplyNotificationEntries(const Policy& policy, Settings& settings) {
    ApplyPolicyEntry(policy.EventsAlertOptions, settings.EventsAlertOptions);
    ApplyPolicyEntry(policy.TerminalUsersNotificationTimeout,
                     settings.TerminalUsersNotificationTimeout);
}

// Each call sees only its own pair of members. A switch and the values that belong to it, such as
// AutoBlockEnabled and AutoBlockPeriod, are therefore passed on separately, and no call here
// checks that the resulting combination fits together.
template <class Policy, class Settings>
void ApplyHostBlockingEntries(const Policy& policy, Settings& settings) {
    ApplyPolicyEntry(policy.Enabled, settings.Enabled);
    ApplyPolicyEntry(policy.AttemptsThreshold, settings.AttemptsThreshold);
    ApplyPolicyEntry(policy.AutoBlockEnabled, settings.AutoBlockEnabled);
    ApplyPolicyEntry(policy.AutoBlockPeriod, settings.AutoBlockPeriod);
    ApplyPolicyEntry(policy.ExecActionEnabled, settings.ExecActionEnabled);
    ApplyPolicyEntry(policy.ExecActionCommandLine, settings.ExecActionCommandLine);
    ApplyPolicyEntry(policy.ExecActionImpersonationLogin, settings.ExecActionImpersonationLogin);
    ApplyPolicyEntry(policy.ExecActionImpersonationPassword,
                     settings.ExecActionImpersonationPassword);
    ApplyPolicyEntry(policy.CheckExcludeList, settings.CheckExcludeList);
    // The list is passed on whatever CheckExcludeList holds, since that flag is an entry of its
    // own.
    ApplyPolicyEntry(policy.ExcludeHostsList, settings.ExcludeHostsList);
    ApplyPolicyEntry(policy.IncreaseFileMonitorLevel, settings.IncreaseFileMonitorLevel);
    ApplyPolicyEntry(policy.IncreaseFileMonitorLevelBlockedHostsThreshold,
                     settings.IncreaseFileMonitorLevelBlockedHostsThreshold);
    ApplyPolicyEntry(policy.RestoreFileMonitorLevel, settings.RestoreFileMonitorLevel);
    ApplyPolicyEntry(policy.RestoreFileMonitorLevelBlockedHostsThreshold,
                     settings.RestoreFileMonitorLevelBlockedHostsThreshold);
}

// The four entries match the four fields of kTrustedZoneFields, including the spelling of
// ExclutionRules, which both the policy and the settings type must use.
template <class Policy, class Settings>
void ApplyTrustedZoneEntries(const Policy& policy, Settings& settings) {
    ApplyPolicyEntry(policy.TrustedProcessesEnabled, settings.TrustedProcessesEnabled);
    ApplyPolicyEntry(policy.TrustedProcesses, settings.TrustedProcesses);
    ApplyPolicyEntry(policy.TrustAllBackupReadOperations, settings.TrustAllBackupReadOperations);
    ApplyPolicyEntry(policy.ExclutionRules, settings.ExclutionRules);
}

}  // namespace Orvex::Settings::detail
