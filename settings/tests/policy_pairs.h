// The pairs of policy entry and governed settings field, for the tests of the lock rule over whole
// settings records: each entry with the field it must lock, or none.
#pragma once

#include "settings/control_task_policy.h"
#include "settings/protection_policy.h"
#include "settings/scan_task_policy.h"
#include "settings/section_policy.h"

namespace settings_testing {

// Calls pair(label, entry of policy, field of settings or nullptr) for every entry.

template <class Pair>
void VisitPairs(Orvex::Settings::OasPolicy& p, Orvex::Settings::OasSettings& s, Pair&& pair) {
    // The callback gets the entry as a modifiable lvalue and a pointer into `s`, so one visit can
    // prepare the policy in place and another, after the policy is applied, can read the result
    // from the same objects. The pointers hold only while `s` lives and stays where it is. The
    // calls follow in a fixed order with no condition, so a counter in the callback identifies a
    // pair: position 0 is `ScanByAccessType` and position 6 is `UseNubis`, for one record as for
    // the next.
    pair("ScanByAccessType", p.ScanByAccessType, &s.ScanByAccessType);
    // The whole list field is one pair here, with nothing visited inside the areas, so a callback
    // sees one call for the scope however many areas the list holds, and an empty list still gives
    // that call.
    pair("ScanScope", p.ScanScope, &s.ScanScope);
    pair("ExcludedFromScanScope", p.ExcludedFromScanScope, &s.ExcludedFromScanScope);
    pair("UseTrustedZoneSettings", p.UseTrustedZoneSettings, &s.UseTrustedZoneSettings);
    pair("UseHeuristicAnalyzer", p.UseHeuristicAnalyzer, &s.UseHeuristicAnalyzer);
    pair("HeuristicAnalyzerLevel", p.HeuristicAnalyzerLevel, &s.HeuristicAnalyzerLevel);
    pair("UseNubis", p.UseNubis, &s.UseNubis);
}

// `pair` is taken as a forwarding reference, so a temporary lambda can be passed, but it is called
// as an lvalue and never forwarded. That is needed because the same callable runs once per entry
// and must keep its state, such as a running index, from call to call. Its entry and field
// parameters have to be generic, since it is instantiated for whatever types the pairs have.
template <class Pair>
void VisitPairs(Orvex::Settings::SCPolicy& p, Orvex::Settings::SCSettings& s, Pair&& pair) {
    pair("SuspiciousScriptAction", p.SuspiciousScriptAction, &s.SuspiciousScriptAction);
    pair("UseTrustedZoneSettings", p.UseTrustedZoneSettings, &s.UseTrustedZoneSettings);
    // The switch and its level are two pairs, so a test can lock one without the other: with only
    // `UseHeuristicAnalyzer` mandatory, `HeuristicAnalyzerLevel` is a field that has to stay
    // unlocked.
    pair("UseHeuristicAnalyzer", p.UseHeuristicAnalyzer, &s.UseHeuristicAnalyzer);
    pair("HeuristicAnalyzerLevel", p.HeuristicAnalyzerLevel, &s.HeuristicAnalyzerLevel);
}

// Makes 28 calls, at positions 0 to 27. Entry and field names differ for three of them, the two
// on-demand recovery entries and the switch for `Rtp` recovery, so the pairing cannot be derived
// from the label alone.
template <class Pair>
void VisitPairs(Orvex::Settings::BLPolicy& p, Orvex::Settings::BLSettings& s, Pair&& pair) {
    pair("UseCpuUsageThreshold", p.UseCpuUsageThreshold, &s.UseCpuUsageThreshold);
    pair("CpuUsageThreshold", p.CpuUsageThreshold, &s.CpuUsageThreshold);
    pair("UseFileSystemUsageThreshold", p.UseFileSystemUsageThreshold,
         &s.UseFileSystemUsageThreshold);
    pair("FileSystemUsageThreshold", p.FileSystemUsageThreshold, &s.FileSystemUsageThreshold);
    pair("UseAutoScalability", p.UseAutoScalability, &s.UseAutoScalability);
    pair("ScalabilityProcessCount", p.ScalabilityProcessCount, &s.ScalabilityProcessCount);
    pair("ScalabilityProcessCountUsedByRtp", p.ScalabilityProcessCountUsedByRtp,
         &s.ScalabilityProcessCountUsedByRtp);
    pair("ScalabilityLowPriorityProcessCount", p.ScalabilityLowPriorityProcessCount,
         &s.ScalabilityLowPriorityProcessCount);
    // The policy marks the on-demand recovery entries with `Ods`, while the record's fields have
    // no prefix. The label follows the entry, so a failure reported under `OdsUseSelfRecovery`,
    // position 8, concerns the field `UseSelfRecovery`.
    pair("OdsUseSelfRecovery", p.OdsUseSelfRecovery, &s.UseSelfRecovery);
    pair("OdsSelfRecoveryAttempts", p.OdsSelfRecoveryAttempts, &s.SelfRecoveryAttempts);
    pair("StopScansIfNoSupply", p.StopScansIfNoSupply, &s.StopScansIfNoSupply);
    pair("DontStartTasksIfNoSupply", p.DontStartTasksIfNoSupply, &s.DontStartTasksIfNoSupply);
    pair("EnableTrace", p.EnableTrace, &s.EnableTrace);
    pair("TraceMode", p.TraceMode, &s.TraceMode);
    pair("TraceFolder", p.TraceFolder, &s.TraceFolder);
    pair("TraceSeverityLevel", p.TraceSeverityLevel, &s.TraceSeverityLevel);
    pair("TraceFileMaxSize", p.TraceFileMaxSize, &s.TraceFileMaxSize);
    pair("TraceSubsystems", p.TraceSubsystems, &s.TraceSubsystems);
    // The warning and critical thresholds have names that differ in the last word only. Crossing
    // them would still compile if their types are the same, and a test would then expect the lock
    // on the wrong one, so check entry, label and field together when editing such neighbours.
    pair("BasesOutdateThresholdWarning", p.BasesOutdateThresholdWarning,
         &s.BasesOutdateThresholdWarning);
    pair("BasesOutdateThresholdCritical", p.BasesOutdateThresholdCritical,
         &s.BasesOutdateThresholdCritical);
    pair("FullscanOutdateThreshold", p.FullscanOutdateThreshold, &s.FullscanOutdateThreshold);
    pair("CriticalAreasScanOutdateThreshold", p.CriticalAreasScanOutdateThreshold,
         &s.CriticalAreasScanOutdateThreshold);
    pair("CreateCrashDump", p.CreateCrashDump, &s.CreateCrashDump);
    pair("CrashDumpFolder", p.CrashDumpFolder, &s.CrashDumpFolder);
    pair("QBSizeCheckPeriod", p.QBSizeCheckPeriod, &s.QBSizeCheckPeriod);
    pair("AutoStartTrayIconApplication", p.AutoStartTrayIconApplication,
         &s.AutoStartTrayIconApplication);
    // The prefix moves inside the name here: entry `RtpUseSelfRecovery` governs
    // `UseRtpSelfRecovery`, not the plain `UseSelfRecovery` that the `Ods` entry governs at
    // position 8. Mixing up the two would make a test expect the on-demand field to be locked by
    // the real-time entry. The attempts entry that follows has the same name on both sides.
    pair("RtpUseSelfRecovery", p.RtpUseSelfRecovery, &s.UseRtpSelfRecovery);
    pair("RtpSelfRecoveryAttempts", p.RtpSelfRecoveryAttempts, &s.RtpSelfRecoveryAttempts);
}

// Quarantine and backup share many member names, such as `StorePath` and `SizeLimit`. The overload
// is picked from the types of both arguments, which keeps the entries of one policy with the
// record meant for it, although the labels alone would not tell the two apart.
template <class Pair>
void VisitPairs(Orvex::Settings::QuarantinePolicy& p, Orvex::Settings::QuarantineSettings& s,
                Pair&& pair) {
    pair("StorePath", p.StorePath, &s.StorePath);
    // Each limit takes two calls, the switch first and its number next. With only position 1
    // mandatory, `CheckSizeLimit` is to be locked while `SizeLimit`, position 2, keeps its own
    // state.
    pair("CheckSizeLimit", p.CheckSizeLimit, &s.CheckSizeLimit);
    pair("SizeLimit", p.SizeLimit, &s.SizeLimit);
    pair("CheckFreeSpaceThreshold", p.CheckFreeSpaceThreshold, &s.CheckFreeSpaceThreshold);
    pair("FreeSpaceThreshold", p.FreeSpaceThreshold, &s.FreeSpaceThreshold);
    pair("ScanAfterUpdate", p.ScanAfterUpdate, &s.ScanAfterUpdate);
    pair("RestorePath", p.RestorePath, &s.RestorePath);
}

// Six calls against the seven for quarantine: `ScanAfterUpdate` has no counterpart here, so
// position 5 is the restore path in this visit but `ScanAfterUpdate` in the other. An index taken
// from one visit must not be used in the other.
template <class Pair>
void VisitPairs(Orvex::Settings::BackupPolicy& p, Orvex::Settings::BackupSettings& s, Pair&& pair) {
    pair("StorePath", p.StorePath, &s.StorePath);
    pair("CheckSizeLimit", p.CheckSizeLimit, &s.CheckSizeLimit);
    pair("SizeLimit", p.SizeLimit, &s.SizeLimit);
    pair("CheckFreeSpaceThreshold", p.CheckFreeSpaceThreshold, &s.CheckFreeSpaceThreshold);
    pair("FreeSpaceThreshold", p.FreeSpaceThreshold, &s.FreeSpaceThreshold);
    // The entry is written in capitals while the field is `RestorePath`, the spelling quarantine
    // uses on both sides. The label repeats the entry's form, so search for `RESTORE_PATH` when a
    // failure shows it.
    pair("RESTORE_PATH", p.RESTORE_PATH, &s.RestorePath);
}

// A single pair, so nothing here can show that an entry leaves a neighbour alone; a test over this
// record checks only that the one entry reaches its field.
template <class Pair>
void VisitPairs(Orvex::Settings::HSMPolicy& p, Orvex::Settings::HSMSettings& s, Pair&& pair) {
    pair("ActionType", p.ActionType, &s.ActionType);
}

// Start options and scheduling switches are mixed, and the order is not grouped by kind:
// `NetAppTaskStartOptions` comes at position 6, after four scheduling switches. A callback that
// needs to tell the kinds apart must go by type or label, not by a range of positions.
template <class Pair>
void VisitPairs(Orvex::Settings::PredefinedTasksPolicy& p,
                Orvex::Settings::PredefinedTasksSettings& s, Pair&& pair) {
    pair("OasTaskStartOptions", p.OasTaskStartOptions, &s.OasTaskStartOptions);
    pair("SCTaskStartOptions", p.SCTaskStartOptions, &s.SCTaskStartOptions);
    pair("EnableSystemOdsTasksScheduling", p.EnableSystemOdsTasksScheduling,
         &s.EnableSystemOdsTasksScheduling);
    pair("EnableUpdateTasksScheduling", p.EnableUpdateTasksScheduling,
         &s.EnableUpdateTasksScheduling);
    pair("EnableWebTrafficMonitorTaskScheduling", p.EnableWebTrafficMonitorTaskScheduling,
         &s.EnableWebTrafficMonitorTaskScheduling);
    pair("EnableMailTrafficMonitorTaskScheduling", p.EnableMailTrafficMonitorTaskScheduling,
         &s.EnableMailTrafficMonitorTaskScheduling);
    pair("NetAppTaskStartOptions", p.NetAppTaskStartOptions, &s.NetAppTaskStartOptions);
    // The member names are spelled this way in both the policy and the record, and the label
    // copies them, so all three must change together if the name is ever changed.
    pair("NubisSeriveStartOptions", p.NubisSeriveStartOptions, &s.NubisSeriveStartOptions);
    pair("ApplicationControlStartOptions", p.ApplicationControlStartOptions,
         &s.ApplicationControlStartOptions);
    pair("EnableRuleGeneratorTasksScheduling", p.EnableRuleGeneratorTasksScheduling,
         &s.EnableRuleGeneratorTasksScheduling);
    pair("ICAPSCannerStartOptions", p.ICAPSCannerStartOptions, &s.ICAPSCannerStartOptions);
}

// Two independent pairs: locking the timeout must leave `EventsAlertOptions` unlocked, and the
// reverse.
template <class Pair>
void VisitPairs(Orvex::Settings::NotificationPolicy& p, Orvex::Settings::NotificationSettings& s,
                Pair&& pair) {
    pair("EventsAlertOptions", p.EventsAlertOptions, &s.EventsAlertOptions);
    pair("TerminalUsersNotificationTimeout", p.TerminalUsersNotificationTimeout,
         &s.TerminalUsersNotificationTimeout);
}

// Makes 19 calls. The store settings of the single components are passed as whole fields, so a
// lock covers such a field as one unit and no member inside it is visited. The last four of them
// come after the journal periods and the folder, at positions 15 to 18.
template <class Pair>
void VisitPairs(Orvex::Settings::ReportingPolicy& p, Orvex::Settings::ReportingSettings& s,
                Pair&& pair) {
    pair("BLEventsStoreSettings", p.BLEventsStoreSettings, &s.BLEventsStoreSettings);
    pair("HBEventsStoreSettings", p.HBEventsStoreSettings, &s.HBEventsStoreSettings);
    pair("QuarantineEventsStoreSettings", p.QuarantineEventsStoreSettings,
         &s.QuarantineEventsStoreSettings);
    pair("BackupEventsStoreSettings", p.BackupEventsStoreSettings, &s.BackupEventsStoreSettings);
    pair("FileMonitorEventsStoreSettings", p.FileMonitorEventsStoreSettings,
         &s.FileMonitorEventsStoreSettings);
    pair("OdsEventsStoreSettings", p.OdsEventsStoreSettings, &s.OdsEventsStoreSettings);
    pair("SCEventsStoreSettings", p.SCEventsStoreSettings, &s.SCEventsStoreSettings);
    pair("UpdateEventsStoreSettings", p.UpdateEventsStoreSettings, &s.UpdateEventsStoreSettings);
    pair("WebTMEventsStoreSettings", p.WebTMEventsStoreSettings, &s.WebTMEventsStoreSettings);
    pair("MailTMEventsStoreSettings", p.MailTMEventsStoreSettings, &s.MailTMEventsStoreSettings);
    // Task journals and audit each have a switch and a period, giving four calls at positions 10
    // to 13. The two periods are separate fields, so a mandatory `TaskJournalsStorePeriod` must
    // not reach `AuditStorePeriod`.
    pair("UseTaskJournalsStorePeriod", p.UseTaskJournalsStorePeriod, &s.UseTaskJournalsStorePeriod);
    pair("TaskJournalsStorePeriod", p.TaskJournalsStorePeriod, &s.TaskJournalsStorePeriod);
    pair("UseAuditStorePeriod", p.UseAuditStorePeriod, &s.UseAuditStorePeriod);
    pair("AuditStorePeriod", p.AuditStorePeriod, &s.AuditStorePeriod);
    pair("JournalsStoreFolder", p.JournalsStoreFolder, &s.JournalsStoreFolder);
    pair("NetAppMonitorEventsStoreSettings", p.NetAppMonitorEventsStoreSettings,
         &s.NetAppMonitorEventsStoreSettings);
    pair("NubisServiceEventsStoreSettings", p.NubisServiceEventsStoreSettings,
         &s.NubisServiceEventsStoreSettings);
    // Entry and field differ by one letter's case: the policy has `ICAPSCanner`, the record
    // `ICAPScanner`. The names are case-sensitive, so copying the entry's name to the field side
    // here would not name the same member.
    pair("ICAPSCannerEventsStoreSettings", p.ICAPSCannerEventsStoreSettings,
         &s.ICAPScannerEventsStoreSettings);
    pair("ApplicationControlEventsStoreSettings", p.ApplicationControlEventsStoreSettings,
         &s.ApplicationControlEventsStoreSettings);
}

// The process list and the exclusion rules are passed as whole fields, one call each, whatever the
// number of items. An empty list is visited in the same way as a filled one.
template <class Pair>
void VisitPairs(Orvex::Settings::TrustedZonePolicy& p, Orvex::Settings::TrustedZoneSettings& s,
                Pair&& pair) {
    // The switch is locked apart from the list it stands beside: a policy may impose
    // `TrustedProcessesEnabled` and leave `TrustedProcesses` to the record, and the two positions,
    // 0 and 1, let a test check this.
    pair("TrustedProcessesEnabled", p.TrustedProcessesEnabled, &s.TrustedProcessesEnabled);
    pair("TrustedProcesses", p.TrustedProcesses, &s.TrustedProcesses);
    pair("TrustAllBackupReadOperations", p.TrustAllBackupReadOperations,
         &s.TrustAllBackupReadOperations);
    pair("ExclutionRules", p.ExclutionRules, &s.ExclutionRules);
}

template <class Pair>
void VisitPairs(Orvex::Settings::NubisServicePolicy& p, Orvex::Settings::NubisServiceSettings& s,
                Pair&& pair) {
    pair("ActionOnDetect", p.ActionOnDetect, &s.ActionOnDetect);
    pair("SendTimeOut", p.SendTimeOut, &s.SendTimeOut);
    pair("WaitTimeOut", p.WaitTimeOut, &s.WaitTimeOut);
    // The Tcp and Udp batch sizes are separate fields next to each other. Keep the suffix equal in
    // label, entry and field, because the compiler cannot notice a swap between members of one
    // type.
    pair("MaxBatchSizeTcp", p.MaxBatchSizeTcp, &s.MaxBatchSizeTcp);
    pair("MaxBatchSizeUdp", p.MaxBatchSizeUdp, &s.MaxBatchSizeUdp);
    pair("ConnectionTimeOutTcp", p.ConnectionTimeOutTcp, &s.ConnectionTimeOutTcp);
    pair("StartPingDelay", p.StartPingDelay, &s.StartPingDelay);
    pair("ConfirmTermsAndConditions", p.ConfirmTermsAndConditions, &s.ConfirmTermsAndConditions);
    // The proxy takes four calls, positions 8 to 11: the switch, then server, port and key. A lock
    // on the switch alone must leave the three details unlocked.
    pair("UseNubisProxy", p.UseNubisProxy, &s.UseNubisProxy);
    pair("NubisProxyServer", p.NubisProxyServer, &s.NubisProxyServer);
    pair("NubisProxyPort", p.NubisProxyPort, &s.NubisProxyPort);
    pair("NubisProxyKey", p.NubisProxyKey, &s.NubisProxyKey);
    pair("ConnectionOptions", p.ConnectionOptions, &s.ConnectionOptions);
}

// Has ten calls. Entries that other scan policies have too, such as `ScanScope` and `UseNubis`,
// stand at other positions here: `UseNubis` is 9, against 6 in the on-access visit. Only the label
// can be compared between visits of different records.
template <class Pair>
void VisitPairs(Orvex::Settings::NetAppMonitorPolicy& p, Orvex::Settings::NetAppMonitorSettings& s,
                Pair&& pair) {
    pair("ScanScope", p.ScanScope, &s.ScanScope);
    pair("ExcludedFromScanScope", p.ExcludedFromScanScope, &s.ExcludedFromScanScope);
    pair("UseTrustedZoneSettings", p.UseTrustedZoneSettings, &s.UseTrustedZoneSettings);
    pair("UseHeuristicAnalyzer", p.UseHeuristicAnalyzer, &s.UseHeuristicAnalyzer);
    pair("HeuristicAnalyzerLevel", p.HeuristicAnalyzerLevel, &s.HeuristicAnalyzerLevel);
    pair("CheckFilerStatusPeriod", p.CheckFilerStatusPeriod, &s.CheckFilerStatusPeriod);
    pair("AttemptFilerReconnectThreshold", p.AttemptFilerReconnectThreshold,
         &s.AttemptFilerReconnectThreshold);
    pair("ClearFilerCacheWhenAvBasesUpdated", p.ClearFilerCacheWhenAvBasesUpdated,
         &s.ClearFilerCacheWhenAvBasesUpdated);
    pair("NetAppConnectAsInfo", p.NetAppConnectAsInfo, &s.NetAppConnectAsInfo);
    pair("UseNubis", p.UseNubis, &s.UseNubis);
}

// The scope is visited but no excluded scope follows it, so `UseTrustedZoneSettings` is at
// position 1 here, not 2 as for the network storage monitor.
template <class Pair>
void VisitPairs(Orvex::Settings::ICAPScannerPolicy& p, Orvex::Settings::ICAPScannerSettings& s,
                Pair&& pair) {
    pair("ScanScope", p.ScanScope, &s.ScanScope);
    pair("UseTrustedZoneSettings", p.UseTrustedZoneSettings, &s.UseTrustedZoneSettings);
    pair("UseHeuristicAnalyzer", p.UseHeuristicAnalyzer, &s.UseHeuristicAnalyzer);
    pair("HeuristicAnalyzerLevel", p.HeuristicAnalyzerLevel, &s.HeuristicAnalyzerLevel);
    pair("UseNubis", p.UseNubis, &s.UseNubis);
    pair("ServerPort", p.ServerPort, &s.ServerPort);
    pair("RespModeUri", p.RespModeUri, &s.RespModeUri);
    pair("ReqModeUri", p.ReqModeUri, &s.ReqModeUri);
}

// Makes 21 calls, as many as the mail overload, yet the two lists differ in content and order. An
// equal count therefore does not show that the right overload ran; the labels do.
template <class Pair>
void VisitPairs(Orvex::Settings::WebTrafficMonitorPolicy& p,
                Orvex::Settings::WebTrafficMonitorSettings& s, Pair&& pair) {
    pair("UseTrustedZoneSettings", p.UseTrustedZoneSettings, &s.UseTrustedZoneSettings);
    pair("ScanType", p.ScanType, &s.ScanType);
    pair("ScanExtensionMasks", p.ScanExtensionMasks, &s.ScanExtensionMasks);
    pair("ScanSfxArchived", p.ScanSfxArchived, &s.ScanSfxArchived);
    pair("ScanPacked", p.ScanPacked, &s.ScanPacked);
    pair("ScanOle", p.ScanOle, &s.ScanOle);
    pair("UseTimeLimit", p.UseTimeLimit, &s.UseTimeLimit);
    pair("TimeLimit", p.TimeLimit, &s.TimeLimit);
    pair("EnableHttp", p.EnableHttp, &s.EnableHttp);
    pair("EnableFtp", p.EnableFtp, &s.EnableFtp);
    pair("EnableAntiPhishing", p.EnableAntiPhishing, &s.EnableAntiPhishing);
    pair("ScanArchived", p.ScanArchived, &s.ScanArchived);
    pair("ScanPlainMail", p.ScanPlainMail, &s.ScanPlainMail);
    // One action per verdict for web traffic, where mail has a first and a second action for each.
    pair("InfectedAction", p.InfectedAction, &s.InfectedAction);
    pair("SuspiciousAction", p.SuspiciousAction, &s.SuspiciousAction);
    pair("UseAdvancedActions", p.UseAdvancedActions, &s.UseAdvancedActions);
    pair("AdvancedActions", p.AdvancedActions, &s.AdvancedActions);
    pair("UseSizeLimit", p.UseSizeLimit, &s.UseSizeLimit);
    pair("SizeLimit", p.SizeLimit, &s.SizeLimit);
    pair("EnableFinalByteScanningMode", p.EnableFinalByteScanningMode,
         &s.EnableFinalByteScanningMode);
    // This threshold belongs with the mode switch before it and is separate from `SizeLimit`,
    // which has its own switch. Locking either number must leave the other as it was.
    pair("FinalByteScanningModeSizeThreshold", p.FinalByteScanningModeSizeThreshold,
         &s.FinalByteScanningModeSizeThreshold);
}

template <class Pair>
void VisitPairs(Orvex::Settings::MailTrafficMonitorPolicy& p,
                Orvex::Settings::MailTrafficMonitorSettings& s, Pair&& pair) {
    pair("UseTrustedZoneSettings", p.UseTrustedZoneSettings, &s.UseTrustedZoneSettings);
    pair("ScanType", p.ScanType, &s.ScanType);
    pair("ScanExtensionMasks", p.ScanExtensionMasks, &s.ScanExtensionMasks);
    pair("ScanSfxArchived", p.ScanSfxArchived, &s.ScanSfxArchived);
    pair("ScanPacked", p.ScanPacked, &s.ScanPacked);
    pair("ScanOle", p.ScanOle, &s.ScanOle);
    pair("UseTimeLimit", p.UseTimeLimit, &s.UseTimeLimit);
    pair("TimeLimit", p.TimeLimit, &s.TimeLimit);
    pair("EnableSmtp", p.EnableSmtp, &s.EnableSmtp);
    pair("EnablePop3", p.EnablePop3, &s.EnablePop3);
    pair("EnableImap", p.EnableImap, &s.EnableImap);
    pair("ScanScope", p.ScanScope, &s.ScanScope);
    pair("ScanArchived", p.ScanArchived, &s.ScanArchived);
    // Four actions in a row, first and second for infected and then for suspicious, at positions
    // 13 to 16. Each is locked by itself, so a mandatory `InfectedFirstAction` must leave
    // `InfectedSecondAction` unlocked.
    pair("InfectedFirstAction", p.InfectedFirstAction, &s.InfectedFirstAction);
    pair("InfectedSecondAction", p.InfectedSecondAction, &s.InfectedSecondAction);
    pair("SuspiciousFirstAction", p.SuspiciousFirstAction, &s.SuspiciousFirstAction);
    pair("SuspiciousSecondAction", p.SuspiciousSecondAction, &s.SuspiciousSecondAction);
    pair("UseAdvancedActions", p.UseAdvancedActions, &s.UseAdvancedActions);
    pair("AdvancedActions", p.AdvancedActions, &s.AdvancedActions);
    pair("UseSizeLimit", p.UseSizeLimit, &s.UseSizeLimit);
    pair("SizeLimit", p.SizeLimit, &s.SizeLimit);
}

// Fourteen calls, in which several switches are followed by the values they go with. Each switch
// and each value is visited as a pair of its own, so no lock on a switch is expected to spread to
// its values.
template <class Pair>
void VisitPairs(Orvex::Settings::HostBlockingPolicy& p, Orvex::Settings::HostBlockingSettings& s,
                Pair&& pair) {
    pair("Enabled", p.Enabled, &s.Enabled);
    pair("AttemptsThreshold", p.AttemptsThreshold, &s.AttemptsThreshold);
    pair("AutoBlockEnabled", p.AutoBlockEnabled, &s.AutoBlockEnabled);
    pair("AutoBlockPeriod", p.AutoBlockPeriod, &s.AutoBlockPeriod);
    pair("ExecActionEnabled", p.ExecActionEnabled, &s.ExecActionEnabled);
    pair("ExecActionCommandLine", p.ExecActionCommandLine, &s.ExecActionCommandLine);
    // Login and password are two pairs, which means a policy can lock one while the record keeps
    // its own other half.
    pair("ExecActionImpersonationLogin", p.ExecActionImpersonationLogin,
         &s.ExecActionImpersonationLogin);
    pair("ExecActionImpersonationPassword", p.ExecActionImpersonationPassword,
         &s.ExecActionImpersonationPassword);
    pair("CheckExcludeList", p.CheckExcludeList, &s.CheckExcludeList);
    pair("ExcludeHostsList", p.ExcludeHostsList, &s.ExcludeHostsList);
    pair("IncreaseFileMonitorLevel", p.IncreaseFileMonitorLevel, &s.IncreaseFileMonitorLevel);
    pair("IncreaseFileMonitorLevelBlockedHostsThreshold",
         p.IncreaseFileMonitorLevelBlockedHostsThreshold,
         &s.IncreaseFileMonitorLevelBlockedHostsThreshold);
    pair("RestoreFileMonitorLevel", p.RestoreFileMonitorLevel, &s.RestoreFileMonitorLevel);
    // The raise and restore thresholds differ by a single word in a long name. The switch of each
    // comes directly before it, giving positions 10 and 11 for `Increase` and 12 and 13 for
    // `Restore`, which is a quick way to check that none were crossed.
    pair("RestoreFileMonitorLevelBlockedHostsThreshold",
         p.RestoreFileMonitorLevelBlockedHostsThreshold,
         &s.RestoreFileMonitorLevelBlockedHostsThreshold);
}

// Six calls; the rule collection is one of them and is handed over whole, so single rules are not
// visited and cannot be locked one by one.
template <class Pair>
void VisitPairs(Orvex::Settings::ApplicationControlPolicy& p,
                Orvex::Settings::ApplicationControlSettings& s, Pair&& pair) {
    pair("MonitorDllLoading", p.MonitorDllLoading, &s.MonitorDllLoading);
    pair("EnforsmentMode", p.EnforsmentMode, &s.EnforsmentMode);
    pair("BlockUntrustedApplication", p.BlockUntrustedApplication, &s.BlockUntrustedApplication);
    pair("AllowTrustedApplication", p.AllowTrustedApplication, &s.AllowTrustedApplication);
    pair("AllowUserOrGroups", p.AllowUserOrGroups, &s.AllowUserOrGroups);
    pair("RuleCollection", p.RuleCollection, &s.RuleCollection);
}

template <class Pair>
void VisitPairs(Orvex::Settings::RuleGeneratorPolicy& p, Orvex::Settings::RuleGeneratorSettings& s,
                Pair&& pair) {
    pair("RuleForRunningApplication", p.RuleForRunningApplication, &s.RuleForRunningApplication);
    pair("RulesForBinary", p.RulesForBinary, &s.RulesForBinary);
    pair("RulesForScriptOrMsi", p.RulesForScriptOrMsi, &s.RulesForScriptOrMsi);
    pair("PathesToScan", p.PathesToScan, &s.PathesToScan);
    pair("PrimaryCondition", p.PrimaryCondition, &s.PrimaryCondition);
    pair("SecondaryCondition", p.SecondaryCondition, &s.SecondaryCondition);
    pair("UserOrGroup", p.UserOrGroup, &s.UserOrGroup);
    // This entry and the next differ only by the final digit and govern two separate fields.
    // Dropping the digit on one side would still compile if both have the same type, but would
    // leave `AddResultToZedIzadoruRules2` unchecked and test the first field twice.
    pair("AddResultToZedIzadoruRules", p.AddResultToZedIzadoruRules, &s.AddResultToZedIzadoruRules);
    pair("AddResultToZedIzadoruRules2", p.AddResultToZedIzadoruRules2,
         &s.AddResultToZedIzadoruRules2);
    pair("ExportGeneratedRulesToFile", p.ExportGeneratedRulesToFile, &s.ExportGeneratedRulesToFile);
    pair("RuleNamePrefix", p.RuleNamePrefix, &s.RuleNamePrefix);
}

// `UpdatePolicy` is the one policy here with two overloads, so the settings argument decides which
// is taken. Two of its six entries reach into the nested `CommonSettings`, the other four into the
// record itself.
template <class Pair>
void VisitPairs(Orvex::Settings::UpdatePolicy& p, Orvex::Settings::UpdateComponentsSettings& s,
                Pair&& pair) {
    pair("SourceOptions", p.SourceOptions, &s.CommonSettings.SourceOptions);
    pair("ConnectionOptions", p.ConnectionOptions, &s.CommonSettings.ConnectionOptions);
    pair("Action", p.Action, &s.Action);
    pair("AppRestartAllowed", p.AppRestartAllowed, &s.AppRestartAllowed);
    pair("ServerRebootAllowed", p.ServerRebootAllowed, &s.ServerRebootAllowed);
    pair("DownloadPlannedUpdatesInfo", p.DownloadPlannedUpdatesInfo, &s.DownloadPlannedUpdatesInfo);
}

// All six entries are visited although only two have a field in this record. Positions thus match
// the component update: position 2 is `Action` in both, with `&s.Action` there and `nullptr` here.
template <class Pair>
void VisitPairs(Orvex::Settings::UpdatePolicy& p, Orvex::Settings::UpdateBasesSettings& s,
                Pair&& pair) {
    pair("SourceOptions", p.SourceOptions, &s.CommonSettings.SourceOptions);
    pair("ConnectionOptions", p.ConnectionOptions, &s.CommonSettings.ConnectionOptions);
    // The literal arrives as `std::nullptr_t`, not as a typed null pointer, so a generic callback
    // must rule it out at compile time, with `if constexpr` for instance; an ordinary runtime
    // check would still have to compile `field->locked` for it. The entry is still passed, so a
    // test can make it mandatory and check that it locks neither of the two common fields.
    pair("Action", p.Action, nullptr);
    pair("AppRestartAllowed", p.AppRestartAllowed, nullptr);
    pair("ServerRebootAllowed", p.ServerRebootAllowed, nullptr);
    pair("DownloadPlannedUpdatesInfo", p.DownloadPlannedUpdatesInfo, nullptr);
}

template <class Pair>
void VisitPairs(Orvex::Settings::RetranslateUpdatesPolicy& p,
                Orvex::Settings::RetranslateUpdatesSettings& s, Pair&& pair) {
    // Source and connection come from `CommonSettings` as in the update records, but the policy is
    // a different type, so a change to these two entries has to be made in this overload as well.
    pair("SourceOptions", p.SourceOptions, &s.CommonSettings.SourceOptions);
    pair("ConnectionOptions", p.ConnectionOptions, &s.CommonSettings.ConnectionOptions);
    pair("RetranslationFolder", p.RetranslationFolder, &s.RetranslationFolder);
    pair("RetranslationMode", p.RetranslationMode, &s.RetranslationMode);
}

}  // namespace settings_testing
