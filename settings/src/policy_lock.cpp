// The lock rule applied to whole settings records, entry by entry, paired by the governed field.
#include "settings/policy_lock.h"

#include "scan_policy_entries.h"
#include "section_policy_entries.h"

#include "settings/lockable.h"

namespace Orvex::Settings {

// Applies a policy record to the matching settings record in place, one pair of fields at a time.
// The lock rule itself sits in ApplyPolicyEntry, and the overloads here decide only which policy
// entry governs which setting. Some overloads list their pairs directly, some leave them to a
// detail helper, and the traffic monitor and update overloads first apply a common part. On-demand
// policies are carried into each scan area. A policy field has an effect only if it is paired
// somewhere, so a new field needs a new line.
void ApplyPolicy(const OasPolicy& policy, OasSettings& settings) {
    ApplyPolicyEntry(policy.ScanByAccessType, settings.ScanByAccessType);
    // The scope is a single entry, so the area list is governed as a whole here, unlike in the
    // on-demand overload, which goes into the areas.
    ApplyPolicyEntry(policy.ScanScope, settings.ScanScope);
    ApplyPolicyEntry(policy.ExcludedFromScanScope, settings.ExcludedFromScanScope);
    ApplyPolicyEntry(policy.UseTrustedZoneSettings, settings.UseTrustedZoneSettings);
    ApplyPolicyEntry(policy.UseHeuristicAnalyzer, settings.UseHeuristicAnalyzer);
    ApplyPolicyEntry(policy.HeuristicAnalyzerLevel, settings.HeuristicAnalyzerLevel);
    ApplyPolicyEntry(policy.UseNubis, settings.UseNubis);
}

// Suits the record that ScSettingsToVariant stores; the pairs carry equal names on both sides.
void ApplyPolicy(const SCPolicy& policy, SCSettings& settings) {
    ApplyPolicyEntry(policy.SuspiciousScriptAction, settings.SuspiciousScriptAction);
    ApplyPolicyEntry(policy.UseTrustedZoneSettings, settings.UseTrustedZoneSettings);
    ApplyPolicyEntry(policy.UseHeuristicAnalyzer, settings.UseHeuristicAnalyzer);
    ApplyPolicyEntry(policy.HeuristicAnalyzerLevel, settings.HeuristicAnalyzerLevel);
}

// Most pairs share a name, but three do not: the two Ods recovery entries and RtpUseSelfRecovery
// map to settings that are named differently. Matching by name alone would miss them.
void ApplyPolicy(const BLPolicy& policy, BLSettings& settings) {
    // A switch and its threshold are two entries with separate marks, so a policy can govern one
    // and leave the other to the local settings.
    ApplyPolicyEntry(policy.UseCpuUsageThreshold, settings.UseCpuUsageThreshold);
    ApplyPolicyEntry(policy.CpuUsageThreshold, settings.CpuUsageThreshold);
    ApplyPolicyEntry(policy.UseFileSystemUsageThreshold, settings.UseFileSystemUsageThreshold);
    ApplyPolicyEntry(policy.FileSystemUsageThreshold, settings.FileSystemUsageThreshold);
    // The process counts are handed on regardless of what UseAutoScalability ends up as; no entry
    // in this function depends on the result of another.
    ApplyPolicyEntry(policy.UseAutoScalability, settings.UseAutoScalability);
    ApplyPolicyEntry(policy.ScalabilityProcessCount, settings.ScalabilityProcessCount);
    ApplyPolicyEntry(policy.ScalabilityProcessCountUsedByRtp,
                     settings.ScalabilityProcessCountUsedByRtp);
    ApplyPolicyEntry(policy.ScalabilityLowPriorityProcessCount,
                     settings.ScalabilityLowPriorityProcessCount);
    // The settings drop the Ods prefix: UseSelfRecovery and SelfRecoveryAttempts are the on-demand
    // values, while the real-time ones are paired at the end of the list.
    ApplyPolicyEntry(policy.OdsUseSelfRecovery, settings.UseSelfRecovery);
    ApplyPolicyEntry(policy.OdsSelfRecoveryAttempts, settings.SelfRecoveryAttempts);
    ApplyPolicyEntry(policy.StopScansIfNoSupply, settings.StopScansIfNoSupply);
    ApplyPolicyEntry(policy.DontStartTasksIfNoSupply, settings.DontStartTasksIfNoSupply);
    ApplyPolicyEntry(policy.EnableTrace, settings.EnableTrace);
    ApplyPolicyEntry(policy.TraceMode, settings.TraceMode);
    ApplyPolicyEntry(policy.TraceFolder, settings.TraceFolder);
    ApplyPolicyEntry(policy.TraceSeverityLevel, settings.TraceSeverityLevel);
    ApplyPolicyEntry(policy.TraceFileMaxSize, settings.TraceFileMaxSize);
    ApplyPolicyEntry(policy.TraceSubsystems, settings.TraceSubsystems);
    ApplyPolicyEntry(policy.BasesOutdateThresholdWarning, settings.BasesOutdateThresholdWarning);
    ApplyPolicyEntry(policy.BasesOutdateThresholdCritical, settings.BasesOutdateThresholdCritical);
    ApplyPolicyEntry(policy.FullscanOutdateThreshold, settings.FullscanOutdateThreshold);
    ApplyPolicyEntry(policy.CriticalAreasScanOutdateThreshold,
                     settings.CriticalAreasScanOutdateThreshold);
    ApplyPolicyEntry(policy.CreateCrashDump, settings.CreateCrashDump);
    ApplyPolicyEntry(policy.CrashDumpFolder, settings.CrashDumpFolder);
    ApplyPolicyEntry(policy.QBSizeCheckPeriod, settings.QBSizeCheckPeriod);
    ApplyPolicyEntry(policy.AutoStartTrayIconApplication, settings.AutoStartTrayIconApplication);
    // The word order differs here, RtpUseSelfRecovery against UseRtpSelfRecovery. Pairing it with
    // UseSelfRecovery by mistake would govern the on-demand switch instead.
    ApplyPolicyEntry(policy.RtpUseSelfRecovery, settings.UseRtpSelfRecovery);
    ApplyPolicyEntry(policy.RtpSelfRecoveryAttempts, settings.RtpSelfRecoveryAttempts);
}

// The pairs are listed in the detail helper, so a new quarantine entry is added there and not
// here.
void ApplyPolicy(const QuarantinePolicy& policy, QuarantineSettings& settings) {
    detail::ApplyQuarantineEntries(policy, settings);
}

// Each limit has its own switch, CheckSizeLimit for SizeLimit and CheckFreeSpaceThreshold for
// FreeSpaceThreshold, and all four are governed one by one.
void ApplyPolicy(const BackupPolicy& policy, BackupSettings& settings) {
    ApplyPolicyEntry(policy.StorePath, settings.StorePath);
    ApplyPolicyEntry(policy.CheckSizeLimit, settings.CheckSizeLimit);
    ApplyPolicyEntry(policy.SizeLimit, settings.SizeLimit);
    ApplyPolicyEntry(policy.CheckFreeSpaceThreshold, settings.CheckFreeSpaceThreshold);
    ApplyPolicyEntry(policy.FreeSpaceThreshold, settings.FreeSpaceThreshold);
    // The same setting is spelled RESTORE_PATH in the policy and RestorePath in the settings.
    ApplyPolicyEntry(policy.RESTORE_PATH, settings.RestorePath);
}

void ApplyPolicy(const HSMPolicy& policy, HSMSettings& settings) {
    ApplyPolicyEntry(policy.ActionType, settings.ActionType);
}

// Two kinds of entry are mixed here: start options for some tasks and scheduling switches for
// others. Each task has just one of the two.
void ApplyPolicy(const PredefinedTasksPolicy& policy, PredefinedTasksSettings& settings) {
    ApplyPolicyEntry(policy.OasTaskStartOptions, settings.OasTaskStartOptions);
    ApplyPolicyEntry(policy.SCTaskStartOptions, settings.SCTaskStartOptions);
    ApplyPolicyEntry(policy.EnableSystemOdsTasksScheduling,
                     settings.EnableSystemOdsTasksScheduling);
    ApplyPolicyEntry(policy.EnableUpdateTasksScheduling, settings.EnableUpdateTasksScheduling);
    ApplyPolicyEntry(policy.EnableWebTrafficMonitorTaskScheduling,
                     settings.EnableWebTrafficMonitorTaskScheduling);
    ApplyPolicyEntry(policy.EnableMailTrafficMonitorTaskScheduling,
                     settings.EnableMailTrafficMonitorTaskScheduling);
    ApplyPolicyEntry(policy.NetAppTaskStartOptions, settings.NetAppTaskStartOptions);
    // The spelling NubisSeriveStartOptions is the member name on both sides, so a rename has to
    // cover the policy, the settings and this line together.
    ApplyPolicyEntry(policy.NubisSeriveStartOptions, settings.NubisSeriveStartOptions);
    ApplyPolicyEntry(policy.ApplicationControlStartOptions,
                     settings.ApplicationControlStartOptions);
    ApplyPolicyEntry(policy.EnableRuleGeneratorTasksScheduling,
                     settings.EnableRuleGeneratorTasksScheduling);
    ApplyPolicyEntry(policy.ICAPSCannerStartOptions, settings.ICAPSCannerStartOptions);
}

// As for quarantine, the pairs themselves are kept in the detail helper.
void ApplyPolicy(const NotificationPolicy& policy, NotificationSettings& settings) {
    detail::ApplyNotificationEntries(policy, settings);
}

// Every event store is one entry, so the fields inside a store's settings cannot be governed
// separately from here.
void ApplyPolicy(const ReportingPolicy& policy, ReportingSettings& settings) {
    ApplyPolicyEntry(policy.BLEventsStoreSettings, settings.BLEventsStoreSettings);
    ApplyPolicyEntry(policy.HBEventsStoreSettings, settings.HBEventsStoreSettings);
    ApplyPolicyEntry(policy.QuarantineEventsStoreSettings, settings.QuarantineEventsStoreSettings);
    ApplyPolicyEntry(policy.BackupEventsStoreSettings, settings.BackupEventsStoreSettings);
    ApplyPolicyEntry(policy.FileMonitorEventsStoreSettings,
                     settings.FileMonitorEventsStoreSettings);
    ApplyPolicyEntry(policy.OdsEventsStoreSettings, settings.OdsEventsStoreSettings);
    ApplyPolicyEntry(policy.SCEventsStoreSettings, settings.SCEventsStoreSettings);
    ApplyPolicyEntry(policy.UpdateEventsStoreSettings, settings.UpdateEventsStoreSettings);
    ApplyPolicyEntry(policy.WebTMEventsStoreSettings, settings.WebTMEventsStoreSettings);
    ApplyPolicyEntry(policy.MailTMEventsStoreSettings, settings.MailTMEventsStoreSettings);
    // The task journal and audit periods each come as a switch and a value, paired independently
    // of one another.
    ApplyPolicyEntry(policy.UseTaskJournalsStorePeriod, settings.UseTaskJournalsStorePeriod);
    ApplyPolicyEntry(policy.TaskJournalsStorePeriod, settings.TaskJournalsStorePeriod);
    ApplyPolicyEntry(policy.UseAuditStorePeriod, settings.UseAuditStorePeriod);
    ApplyPolicyEntry(policy.AuditStorePeriod, settings.AuditStorePeriod);
    ApplyPolicyEntry(policy.JournalsStoreFolder, settings.JournalsStoreFolder);
    ApplyPolicyEntry(policy.NetAppMonitorEventsStoreSettings,
                     settings.NetAppMonitorEventsStoreSettings);
    ApplyPolicyEntry(policy.NubisServiceEventsStoreSettings,
                     settings.NubisServiceEventsStoreSettings);
    // The member names differ by one letter's case, ICAPSCanner in the policy and ICAPScanner in
    // the settings; the start options above use the first spelling on both sides.
    ApplyPolicyEntry(policy.ICAPSCannerEventsStoreSettings,
                     settings.ICAPScannerEventsStoreSettings);
    ApplyPolicyEntry(policy.ApplicationControlEventsStoreSettings,
                     settings.ApplicationControlEventsStoreSettings);
}

// Only forwards the two records; which trusted zone fields are governed is decided in the detail
// helper.
void ApplyPolicy(const TrustedZonePolicy& policy, TrustedZoneSettings& settings) {
    detail::ApplyTrustedZoneEntries(policy, settings);
}

// The thirteen pairs follow the order of kNubisFields in nubis_settings_ser.cpp. A field added to
// that list is stored, but no policy governs it until it is paired here too.
void ApplyPolicy(const NubisServicePolicy& policy, NubisServiceSettings& settings) {
    ApplyPolicyEntry(policy.ActionOnDetect, settings.ActionOnDetect);
    ApplyPolicyEntry(policy.SendTimeOut, settings.SendTimeOut);
    ApplyPolicyEntry(policy.WaitTimeOut, settings.WaitTimeOut);
    ApplyPolicyEntry(policy.MaxBatchSizeTcp, settings.MaxBatchSizeTcp);
    ApplyPolicyEntry(policy.MaxBatchSizeUdp, settings.MaxBatchSizeUdp);
    ApplyPolicyEntry(policy.ConnectionTimeOutTcp, settings.ConnectionTimeOutTcp);
    ApplyPolicyEntry(policy.StartPingDelay, settings.StartPingDelay);
    ApplyPolicyEntry(policy.ConfirmTermsAndConditions, settings.ConfirmTermsAndConditions);
    ApplyPolicyEntry(policy.UseNubisProxy, settings.UseNubisProxy);
    ApplyPolicyEntry(policy.NubisProxyServer, settings.NubisProxyServer);
    ApplyPolicyEntry(policy.NubisProxyPort, settings.NubisProxyPort);
    ApplyPolicyEntry(policy.NubisProxyKey, settings.NubisProxyKey);
    // Handed over as one entry, so a policy governs the connection options together and not, say,
    // the proxy apart from the cache timeouts.
    ApplyPolicyEntry(policy.ConnectionOptions, settings.ConnectionOptions);
}

// Shares six entries with the on-access overload, has none for ScanByAccessType, and adds the
// filer and connection entries.
void ApplyPolicy(const NetAppMonitorPolicy& policy, NetAppMonitorSettings& settings) {
    ApplyPolicyEntry(policy.ScanScope, settings.ScanScope);
    ApplyPolicyEntry(policy.ExcludedFromScanScope, settings.ExcludedFromScanScope);
    ApplyPolicyEntry(policy.UseTrustedZoneSettings, settings.UseTrustedZoneSettings);
    ApplyPolicyEntry(policy.UseHeuristicAnalyzer, settings.UseHeuristicAnalyzer);
    ApplyPolicyEntry(policy.HeuristicAnalyzerLevel, settings.HeuristicAnalyzerLevel);
    ApplyPolicyEntry(policy.CheckFilerStatusPeriod, settings.CheckFilerStatusPeriod);
    ApplyPolicyEntry(policy.AttemptFilerReconnectThreshold,
                     settings.AttemptFilerReconnectThreshold);
    ApplyPolicyEntry(policy.ClearFilerCacheWhenAvBasesUpdated,
                     settings.ClearFilerCacheWhenAvBasesUpdated);
    ApplyPolicyEntry(policy.NetAppConnectAsInfo, settings.NetAppConnectAsInfo);
    ApplyPolicyEntry(policy.UseNubis, settings.UseNubis);
}

// The port and the two mode URIs are separate entries, so a policy can fix the port and leave the
// URIs to the local settings.
void ApplyPolicy(const ICAPScannerPolicy& policy, ICAPScannerSettings& settings) {
    ApplyPolicyEntry(policy.ScanScope, settings.ScanScope);
    ApplyPolicyEntry(policy.UseTrustedZoneSettings, settings.UseTrustedZoneSettings);
    ApplyPolicyEntry(policy.UseHeuristicAnalyzer, settings.UseHeuristicAnalyzer);
    ApplyPolicyEntry(policy.HeuristicAnalyzerLevel, settings.HeuristicAnalyzerLevel);
    ApplyPolicyEntry(policy.UseNubis, settings.UseNubis);
    ApplyPolicyEntry(policy.ServerPort, settings.ServerPort);
    ApplyPolicyEntry(policy.RespModeUri, settings.RespModeUri);
    ApplyPolicyEntry(policy.ReqModeUri, settings.ReqModeUri);
}

// Called by the web and mail overloads before their own entries. ScanArchived, UseSizeLimit and
// SizeLimit occur in both of those but are paired there and not here, so a change to them has to
// be made twice.
void ApplyPolicy(const TrafficMonitorBasePolicy& policy, TrafficMonitorBaseSettings& settings) {
    ApplyPolicyEntry(policy.UseTrustedZoneSettings, settings.UseTrustedZoneSettings);
    ApplyPolicyEntry(policy.ScanType, settings.ScanType);
    ApplyPolicyEntry(policy.ScanExtensionMasks, settings.ScanExtensionMasks);
    ApplyPolicyEntry(policy.ScanSfxArchived, settings.ScanSfxArchived);
    ApplyPolicyEntry(policy.ScanPacked, settings.ScanPacked);
    ApplyPolicyEntry(policy.ScanOle, settings.ScanOle);
    ApplyPolicyEntry(policy.UseTimeLimit, settings.UseTimeLimit);
    ApplyPolicyEntry(policy.TimeLimit, settings.TimeLimit);
}

// Applies the base entries and then the web ones; the two sets name different fields, so neither
// step overwrites the other.
void ApplyPolicy(const WebTrafficMonitorPolicy& policy, WebTrafficMonitorSettings& settings) {
    // The casts select the base overload. Without them the exact match would be this very
    // function, which would then call itself without end.
    ApplyPolicy(static_cast<const TrafficMonitorBasePolicy&>(policy),
                static_cast<TrafficMonitorBaseSettings&>(settings));
    ApplyPolicyEntry(policy.EnableHttp, settings.EnableHttp);
    ApplyPolicyEntry(policy.EnableFtp, settings.EnableFtp);
    ApplyPolicyEntry(policy.EnableAntiPhishing, settings.EnableAntiPhishing);
    ApplyPolicyEntry(policy.ScanArchived, settings.ScanArchived);
    ApplyPolicyEntry(policy.ScanPlainMail, settings.ScanPlainMail);
    // Web traffic has one action for infected and one for suspicious objects, where mail has a
    // first and a second action for each.
    ApplyPolicyEntry(policy.InfectedAction, settings.InfectedAction);
    ApplyPolicyEntry(policy.SuspiciousAction, settings.SuspiciousAction);
    ApplyPolicyEntry(policy.UseAdvancedActions, settings.UseAdvancedActions);
    // The advanced actions are governed as one value, and they are handed on whether or not
    // UseAdvancedActions is set.
    ApplyPolicyEntry(policy.AdvancedActions, settings.AdvancedActions);
    ApplyPolicyEntry(policy.UseSizeLimit, settings.UseSizeLimit);
    ApplyPolicyEntry(policy.SizeLimit, settings.SizeLimit);
    ApplyPolicyEntry(policy.EnableFinalByteScanningMode, settings.EnableFinalByteScanningMode);
    ApplyPolicyEntry(policy.FinalByteScanningModeSizeThreshold,
                     settings.FinalByteScanningModeSizeThreshold);
}

// Built like the web overload, with the base part first and then the mail entries.
void ApplyPolicy(const MailTrafficMonitorPolicy& policy, MailTrafficMonitorSettings& settings) {
    // The casts are needed here for the same reason: they keep the call from choosing this
    // overload again.
    ApplyPolicy(static_cast<const TrafficMonitorBasePolicy&>(policy),
                static_cast<TrafficMonitorBaseSettings&>(settings));
    ApplyPolicyEntry(policy.EnableSmtp, settings.EnableSmtp);
    ApplyPolicyEntry(policy.EnablePop3, settings.EnablePop3);
    ApplyPolicyEntry(policy.EnableImap, settings.EnableImap);
    ApplyPolicyEntry(policy.ScanScope, settings.ScanScope);
    ApplyPolicyEntry(policy.ScanArchived, settings.ScanArchived);
    // First and second actions are separate entries, so a policy may govern the first and leave
    // the second local. Nothing here compares the two.
    ApplyPolicyEntry(policy.InfectedFirstAction, settings.InfectedFirstAction);
    ApplyPolicyEntry(policy.InfectedSecondAction, settings.InfectedSecondAction);
    ApplyPolicyEntry(policy.SuspiciousFirstAction, settings.SuspiciousFirstAction);
    ApplyPolicyEntry(policy.SuspiciousSecondAction, settings.SuspiciousSecondAction);
    ApplyPolicyEntry(policy.UseAdvancedActions, settings.UseAdvancedActions);
    ApplyPolicyEntry(policy.AdvancedActions, settings.AdvancedActions);
    ApplyPolicyEntry(policy.UseSizeLimit, settings.UseSizeLimit);
    ApplyPolicyEntry(policy.SizeLimit, settings.SizeLimit);
}

// The governed fields are listed in the detail helper, which is the place to extend.
void ApplyPolicy(const HostBlockingPolicy& policy, HostBlockingSettings& settings) {
    detail::ApplyHostBlockingEntries(policy, settings);
}

// Every pair here uses the same name on both sides, including the spelling EnforsmentMode.
void ApplyPolicy(const ApplicationControlPolicy& policy, ApplicationControlSettings& settings) {
    ApplyPolicyEntry(policy.MonitorDllLoading, settings.MonitorDllLoading);
    ApplyPolicyEntry(policy.EnforsmentMode, settings.EnforsmentMode);
    ApplyPolicyEntry(policy.BlockUntrustedApplication, settings.BlockUntrustedApplication);
    ApplyPolicyEntry(policy.AllowTrustedApplication, settings.AllowTrustedApplication);
    ApplyPolicyEntry(policy.AllowUserOrGroups, settings.AllowUserOrGroups);
    // The rules are governed as a whole collection; single rules are not merged or matched up
    // here.
    ApplyPolicyEntry(policy.RuleCollection, settings.RuleCollection);
}

// The conditions, paths and rule prefix are applied one by one, with no check here that the
// resulting combination fits together.
void ApplyPolicy(const RuleGeneratorPolicy& policy, RuleGeneratorSettings& settings) {
    ApplyPolicyEntry(policy.RuleForRunningApplication, settings.RuleForRunningApplication);
    ApplyPolicyEntry(policy.RulesForBinary, settings.RulesForBinary);
    ApplyPolicyEntry(policy.RulesForScriptOrMsi, settings.RulesForScriptOrMsi);
    ApplyPolicyEntry(policy.PathesToScan, settings.PathesToScan);
    ApplyPolicyEntry(policy.PrimaryCondition, settings.PrimaryCondition);
    ApplyPolicyEntry(policy.SecondaryCondition, settings.SecondaryCondition);
    ApplyPolicyEntry(policy.UserOrGroup, settings.UserOrGroup);
    // This entry and the next differ only in the trailing 2. If their types are equal, a crossed
    // pair would still compile, so keep each name on its own line.
    ApplyPolicyEntry(policy.AddResultToZedIzadoruRules, settings.AddResultToZedIzadoruRules);
    ApplyPolicyEntry(policy.AddResultToZedIzadoruRules2, settings.AddResultToZedIzadoruRules2);
    ApplyPolicyEntry(policy.ExportGeneratedRulesToFile, settings.ExportGeneratedRulesToFile);
    ApplyPolicyEntry(policy.RuleNamePrefix, settings.RuleNamePrefix);
}

// The part common to the update tasks. The three overloads below reach it through the
// CommonSettings member of their settings.
void ApplyPolicy(const UpdateCommonPolicy& policy, UpdateCommonSettings& settings) {
    ApplyPolicyEntry(policy.SourceOptions, settings.SourceOptions);
    ApplyPolicyEntry(policy.ConnectionOptions, settings.ConnectionOptions);
}

// UpdatePolicy also governs the component update, so its Action, restart, reboot and download
// entries have no counterpart here and only the common part is applied.
void ApplyPolicy(const UpdatePolicy& policy, UpdateBasesSettings& settings) {
    // The policy has the common part as a base while the settings hold it as a member, so only the
    // policy is cast.
    ApplyPolicy(static_cast<const UpdateCommonPolicy&>(policy), settings.CommonSettings);
}

// Takes the same policy type as the overload above; the type of the settings argument decides
// which of the two runs.
void ApplyPolicy(const UpdatePolicy& policy, UpdateComponentsSettings& settings) {
    ApplyPolicy(static_cast<const UpdateCommonPolicy&>(policy), settings.CommonSettings);
    ApplyPolicyEntry(policy.Action, settings.Action);
    ApplyPolicyEntry(policy.AppRestartAllowed, settings.AppRestartAllowed);
    // Application restart and server reboot are separate permissions, and each is governed by its
    // own entry.
    ApplyPolicyEntry(policy.ServerRebootAllowed, settings.ServerRebootAllowed);
    ApplyPolicyEntry(policy.DownloadPlannedUpdatesInfo, settings.DownloadPlannedUpdatesInfo);
}

// Follows the pattern of the component update: common part first, then the folder and mode that
// belong to this task alone.
void ApplyPolicy(const RetranslateUpdatesPolicy& policy, RetranslateUpdatesSettings& settings) {
    ApplyPolicy(static_cast<const UpdateCommonPolicy&>(policy), settings.CommonSettings);
    ApplyPolicyEntry(policy.RetranslationFolder, settings.RetranslationFolder);
    ApplyPolicyEntry(policy.RetranslationMode, settings.RetranslationMode);
}

namespace {

// The entries that govern the scan settings of an area.
void ApplyToScanSettings(const OdsPolicy& policy, OdsScanSettings& settings) {
    ApplyPolicyEntry(policy.ScanObjects, settings.ScanObjects);
    ApplyPolicyEntry(policy.ScanSubfolders, settings.ScanSubfolders);
    ApplyPolicyEntry(policy.ScanSubfiles, settings.ScanSubfiles);
    // Further scan entries are paired in this helper; look there before adding one here, so that
    // no setting is paired twice.
    detail::ApplySharedScanEntries(policy, settings);
    ApplyPolicyEntry(policy.UseMicrosoftSignChecking, settings.UseMicrosoftSignChecking);
}

// Applies the same policy to each area, so all areas receive the same governed values. An empty
// list does nothing.
void ApplyToAreas(const OdsPolicy& policy, SharedList<OdsSettings::ScanArea>& areas) {
    // The const applies to the pointer and not to the area behind it, which is changed in place.
    // Anyone else holding the same area sees the change.
    for (const auto& area : areas) {
        // Null entries are passed over: for a list of A, null and B, the settings of A and B are
        // updated and the null stays in its place.
        if (area) ApplyToScanSettings(policy, area->ScanSettings);
    }
}

}  // namespace

// The policy has no pair for the scope as a whole. Its scan entries go into the areas, and the
// remaining four apply to the task itself.
void ApplyPolicy(const OdsPolicy& policy, OdsSettings& settings) {
    // Goes past the scope's own wrapper straight to its value, because the entries govern fields
    // inside the areas. No area is added, removed or reordered.
    ApplyToAreas(policy, settings.ScanScope.value);
    ApplyPolicyEntry(policy.UseTrustedZoneSettings, settings.UseTrustedZoneSettings);
    ApplyPolicyEntry(policy.UseHeuristicAnalyzer, settings.UseHeuristicAnalyzer);
    ApplyPolicyEntry(policy.HeuristicAnalyzerLevel, settings.HeuristicAnalyzerLevel);
    ApplyPolicyEntry(policy.UseNubis, settings.UseNubis);
}

}  // namespace Orvex::Settings
