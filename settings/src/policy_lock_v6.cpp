// The version-6 lock rule applied to whole settings records, entry by entry, paired by the
// governed field.
#include "settings/policy_lock_v6.h"

#include "scan_policy_entries.h"
#include "section_policy_entries.h"

#include "settings/lockable.h"

namespace Orvex::Settings::Version6 {

namespace {

// The scan-settings entries, applied to one area.
void ApplyToScanSettings(const OasPolicy& policy, OasScanSettings& settings) {
    // The Oas pair takes no entries besides the shared ones, so an entry for both scan kinds
    // belongs in ApplySharedScanEntries, and one for Oas areas alone belongs here.
    detail::ApplySharedScanEntries(policy, settings);
}

// Three entries that the Oas overload does not pair come first, then the shared list. ApplyToAreas
// finds this overload by the policy type; both overloads have to be declared above that template,
// because argument-dependent lookup does not look inside an unnamed namespace.
void ApplyToScanSettings(const OdsPolicy& policy, OdsScanSettings& settings) {
    ApplyPolicyEntry(policy.ScanObjects, settings.ScanObjects);
    ApplyPolicyEntry(policy.ScanSubfolders, settings.ScanSubfolders);
    ApplyPolicyEntry(policy.ScanSubfiles, settings.ScanSubfiles);
    detail::ApplySharedScanEntries(policy, settings);
}

// The policies hold one set of scan settings and no areas: the set goes to every area of the
// own list, in order.
template <class Policy, class Area>
void ApplyToAreas(const Policy& policy, SharedList<Area>& areas) {
    // The loop edits areas that the list already has. It adds none and removes none, so with an
    // empty list the policy's scan entries have no effect. The const covers the list element and
    // not the area it points to, which is why area->ScanSettings can still be changed in place.
    for (const auto& area : areas) {
        // A null element is skipped and stays in the list. With three elements of which the second
        // is null, the first and third get the policy's entries and the list still has three.
        if (area) ApplyToScanSettings(policy, area->ScanSettings);
    }
}

// The entries common to the three update tasks; both update policies hold them.
template <class Policy>
void ApplyToCommon(const Policy& policy, UpdateCommonSettings& settings) {
    // The policy holds these fifteen entries directly, while the settings keep them in a nested
    // CommonSettings record that the callers pass in. ApplyPolicyEntry gets one pair per call, so
    // the lock is decided field by field and the result can mix sources, for example a ProxyServer
    // from the policy beside the task's own ProxyPort.
    ApplyPolicyEntry(policy.SourceType, settings.SourceType);
    ApplyPolicyEntry(policy.CustomSources, settings.CustomSources);
    ApplyPolicyEntry(policy.UseVLServersWhenUnavailable, settings.UseVLServersWhenUnavailable);
    ApplyPolicyEntry(policy.UseProxyForVLServers, settings.UseProxyForVLServers);
    ApplyPolicyEntry(policy.UseProxyForCustomSources, settings.UseProxyForCustomSources);
    ApplyPolicyEntry(policy.PreferredCountry, settings.PreferredCountry);
    ApplyPolicyEntry(policy.ProxyUsage, settings.ProxyUsage);
    ApplyPolicyEntry(policy.ProxyServer, settings.ProxyServer);
    ApplyPolicyEntry(policy.ProxyPort, settings.ProxyPort);
    ApplyPolicyEntry(policy.ProxyBypassLocalAddresses, settings.ProxyBypassLocalAddresses);
    // Type, user and password are three separate locks as well, so a policy that is to impose a
    // complete login has to lock all three.
    ApplyPolicyEntry(policy.ProxyAuthType, settings.ProxyAuthType);
    ApplyPolicyEntry(policy.ProxyAuthUser, settings.ProxyAuthUser);
    ApplyPolicyEntry(policy.ProxyAuthPassword, settings.ProxyAuthPassword);
    ApplyPolicyEntry(policy.UseFtpPassiveMode, settings.UseFtpPassiveMode);
    ApplyPolicyEntry(policy.FtpConnectionTimeout, settings.FtpConnectionTimeout);
}

}  // namespace

// The pairs are written out by hand, so an entry added to both records takes effect once it has
// its own line here. A switch and its number are separate entries: CpuUsageThreshold is handed to
// the lock rule whatever UseCpuUsageThreshold holds.
void ApplyPolicy(const BLPolicy& policy, BLSettings& settings) {
    ApplyPolicyEntry(policy.UseCpuUsageThreshold, settings.UseCpuUsageThreshold);
    ApplyPolicyEntry(policy.CpuUsageThreshold, settings.CpuUsageThreshold);
    ApplyPolicyEntry(policy.UseFileSystemUsageThreshold, settings.UseFileSystemUsageThreshold);
    ApplyPolicyEntry(policy.FileSystemUsageThreshold, settings.FileSystemUsageThreshold);
    ApplyPolicyEntry(policy.UseAutoScalability, settings.UseAutoScalability);
    ApplyPolicyEntry(policy.ScalabilityProcessCount, settings.ScalabilityProcessCount);
    ApplyPolicyEntry(policy.ScalabilityProcessCountUsedByRtp,
                     settings.ScalabilityProcessCountUsedByRtp);
    ApplyPolicyEntry(policy.ScalabilityLowPriorityProcessCount,
                     settings.ScalabilityLowPriorityProcessCount);
    // One self-recovery pair serves this record, whereas the BLPolicy read in policy_ser.cpp has
    // one pair for Ods and another for Rtp.
    ApplyPolicyEntry(policy.UseSelfRecovery, settings.UseSelfRecovery);
    ApplyPolicyEntry(policy.SelfRecoveryAttempts, settings.SelfRecoveryAttempts);
    ApplyPolicyEntry(policy.StopScansIfNoSupply, settings.StopScansIfNoSupply);
    ApplyPolicyEntry(policy.DontStartTasksIfNoSupply, settings.DontStartTasksIfNoSupply);
    ApplyPolicyEntry(policy.UseReportsStorePeriod, settings.UseReportsStorePeriod);
    ApplyPolicyEntry(policy.ReportsStorePeriod, settings.ReportsStorePeriod);
    ApplyPolicyEntry(policy.EnableTrace, settings.EnableTrace);
    ApplyPolicyEntry(policy.TraceMode, settings.TraceMode);
    ApplyPolicyEntry(policy.TraceFolder, settings.TraceFolder);
    ApplyPolicyEntry(policy.TraceSeverityLevel, settings.TraceSeverityLevel);
    ApplyPolicyEntry(policy.TraceFileMaxSize, settings.TraceFileMaxSize);
    ApplyPolicyEntry(policy.TraceSubsystems, settings.TraceSubsystems);
    ApplyPolicyEntry(policy.BasesOutdateThresholdWarning, settings.BasesOutdateThresholdWarning);
    ApplyPolicyEntry(policy.BasesOutdateThresholdCritical, settings.BasesOutdateThresholdCritical);
    ApplyPolicyEntry(policy.FullscanOutdateThreshold, settings.FullscanOutdateThreshold);
    ApplyPolicyEntry(policy.CreateCrashDump, settings.CreateCrashDump);
    ApplyPolicyEntry(policy.CrashDumpFolder, settings.CrashDumpFolder);
    ApplyPolicyEntry(policy.QBSizeCheckPeriod, settings.QBSizeCheckPeriod);
    ApplyPolicyEntry(policy.UseAuditStorePeriod, settings.UseAuditStorePeriod);
    ApplyPolicyEntry(policy.AuditStorePeriod, settings.AuditStorePeriod);
    ApplyPolicyEntry(policy.AutoStartTrayIconApplication, settings.AutoStartTrayIconApplication);
}

// The pairs are listed in detail::ApplyQuarantineEntries, so a new entry is added there and not in
// this overload.
void ApplyPolicy(const QuarantinePolicy& policy, QuarantineSettings& settings) {
    detail::ApplyQuarantineEntries(policy, settings);
}

// Unlike Quarantine, Backup lists its pairs in place, so a change to the Quarantine helper does
// not reach it.
void ApplyPolicy(const BackupPolicy& policy, BackupSettings& settings) {
    ApplyPolicyEntry(policy.StorePath, settings.StorePath);
    ApplyPolicyEntry(policy.CheckSizeLimit, settings.CheckSizeLimit);
    ApplyPolicyEntry(policy.SizeLimit, settings.SizeLimit);
    ApplyPolicyEntry(policy.CheckFreeSpaceThreshold, settings.CheckFreeSpaceThreshold);
    ApplyPolicyEntry(policy.FreeSpaceThreshold, settings.FreeSpaceThreshold);
    ApplyPolicyEntry(policy.RestorePath, settings.RestorePath);
}

// Each entry is the complete store settings of one event source. The lock rule gets it as a unit,
// and this function does not pair single values inside it.
void ApplyPolicy(const ReportingPolicy& policy, ReportingSettings& settings) {
    ApplyPolicyEntry(policy.BLEventsStoreSettings, settings.BLEventsStoreSettings);
    ApplyPolicyEntry(policy.QuarantineEventsStoreSettings, settings.QuarantineEventsStoreSettings);
    ApplyPolicyEntry(policy.HBEventsStoreSettings, settings.HBEventsStoreSettings);
    ApplyPolicyEntry(policy.BackupEventsStoreSettings, settings.BackupEventsStoreSettings);
    ApplyPolicyEntry(policy.FileMonitorEventsStoreSettings,
                     settings.FileMonitorEventsStoreSettings);
    ApplyPolicyEntry(policy.OdsEventsStoreSettings, settings.OdsEventsStoreSettings);
    ApplyPolicyEntry(policy.SCEventsStoreSettings, settings.SCEventsStoreSettings);
    ApplyPolicyEntry(policy.UpdateEventsStoreSettings, settings.UpdateEventsStoreSettings);
}

void ApplyPolicy(const PredefinedTasksPolicy& policy, PredefinedTasksSettings& settings) {
    ApplyPolicyEntry(policy.EnableFileMonitorTaskScheduling,
                     settings.EnableFileMonitorTaskScheduling);
    ApplyPolicyEntry(policy.EnableSCTaskScheduling, settings.EnableSCTaskScheduling);
    ApplyPolicyEntry(policy.EnableSystemOdsTasksScheduling,
                     settings.EnableSystemOdsTasksScheduling);
    ApplyPolicyEntry(policy.EnableUpdateTasksScheduling, settings.EnableUpdateTasksScheduling);
}

void ApplyPolicy(const NotificationPolicy& policy, NotificationSettings& settings) {
    detail::ApplyNotificationEntries(policy, settings);
}

void ApplyPolicy(const HostBlockingPolicy& policy, HostBlockingSettings& settings) {
    detail::ApplyHostBlockingEntries(policy, settings);
}

void ApplyPolicy(const TrustedZonePolicy& policy, TrustedZoneSettings& settings) {
    detail::ApplyTrustedZoneEntries(policy, settings);
}

void ApplyPolicy(const SCPolicy& policy, SCSettings& settings) {
    ApplyPolicyEntry(policy.SuspiciousScriptAction, settings.SuspiciousScriptAction);
    ApplyPolicyEntry(policy.UseTrustedZoneSettings, settings.UseTrustedZoneSettings);
}

void ApplyPolicy(const OasPolicy& policy, OasSettings& settings) {
    ApplyPolicyEntry(policy.ScanByAccessType, settings.ScanByAccessType);
    // The list inside the ScanScope entry is passed, not the entry itself. The policy therefore
    // changes the scan settings of the areas, while the choice of areas and whatever else the
    // entry holds beside its value stay as they were.
    ApplyToAreas(policy, settings.ScanScope.value);
    ApplyPolicyEntry(policy.UseTrustedZoneSettings, settings.UseTrustedZoneSettings);
}

void ApplyPolicy(const OdsPolicy& policy, OdsSettings& settings) {
    // As for Oas, the own areas are kept and their settings governed; the Area type of the list
    // and the policy type together lead to the Ods overload of ApplyToScanSettings.
    ApplyToAreas(policy, settings.ScanScope.value);
    ApplyPolicyEntry(policy.UseTrustedZoneSettings, settings.UseTrustedZoneSettings);
}

// One UpdatePolicy serves both this task and the components task, and the second argument picks
// the overload. The bases task takes the common part alone; Action and the other three entries of
// the policy are not applied to it.
void ApplyPolicy(const UpdatePolicy& policy, UpdateBasesSettings& settings) {
    ApplyToCommon(policy, settings.CommonSettings);
}

void ApplyPolicy(const UpdatePolicy& policy, UpdateComponentsSettings& settings) {
    ApplyToCommon(policy, settings.CommonSettings);
    // These four lie in the components settings themselves, beside the nested common record, so
    // they are paired here and not in ApplyToCommon.
    ApplyPolicyEntry(policy.Action, settings.Action);
    ApplyPolicyEntry(policy.AppRestartAllowed, settings.AppRestartAllowed);
    ApplyPolicyEntry(policy.ServerRebootAllowed, settings.ServerRebootAllowed);
    ApplyPolicyEntry(policy.DownloadPlannedUpdatesInfo, settings.DownloadPlannedUpdatesInfo);
}

// The policy type differs from UpdatePolicy but has the same common entries by name, which is what
// lets the ApplyToCommon template serve both.
void ApplyPolicy(const RetranslateUpdatesPolicy& policy, RetranslateUpdatesSettings& settings) {
    ApplyToCommon(policy, settings.CommonSettings);
    ApplyPolicyEntry(policy.RetranslationFolder, settings.RetranslationFolder);
    ApplyPolicyEntry(policy.RetranslationMode, settings.RetranslationMode);
}

}  // namespace Orvex::Settings::Version6
