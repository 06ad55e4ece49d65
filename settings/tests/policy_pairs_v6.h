// The pairs of policy entry and governed settings field of the previous version's records, in
// the order the appliers take them: each entry with the field it must lock, or none. The scan
// task records need one area; its scan settings stand for every area.
#pragma once

#include "settings/app_settings_v6.h"
#include "settings/policy_v6.h"
#include "settings/task_settings_v6.h"

namespace settings_testing {

namespace V6 = Orvex::Settings::Version6;

// Calls pair(label, entry of policy, field of settings or nullptr) for every entry.

template <class Pair>
void VisitPairs(V6::BLPolicy& p, V6::BLSettings& s, Pair&& pair) {
    // The callback gets the entry by mutable reference and the field by address, so one object can
    // fill the entry, remember the pointer and look at the field later. It is never forwarded,
    // because the same object has to serve all 29 calls and may keep state between them. Its
    // return value is dropped, so returning something does not end the walk.
    pair("UseCpuUsageThreshold", p.UseCpuUsageThreshold, &s.UseCpuUsageThreshold);
    pair("CpuUsageThreshold", p.CpuUsageThreshold, &s.CpuUsageThreshold);
    pair("UseFileSystemUsageThreshold", p.UseFileSystemUsageThreshold,
         &s.UseFileSystemUsageThreshold);
    pair("FileSystemUsageThreshold", p.FileSystemUsageThreshold, &s.FileSystemUsageThreshold);
    pair("UseAutoScalability", p.UseAutoScalability, &s.UseAutoScalability);
    pair("ScalabilityProcessCount", p.ScalabilityProcessCount, &s.ScalabilityProcessCount);
    // The label is plain text that the compiler does not compare with the two members. When a line
    // is copied for a new entry, label, entry and field must change together: a field name left
    // over from the copied line still compiles where the types agree, and pairs the entry with the
    // wrong field.
    pair("ScalabilityProcessCountUsedByRtp", p.ScalabilityProcessCountUsedByRtp,
         &s.ScalabilityProcessCountUsedByRtp);
    pair("ScalabilityLowPriorityProcessCount", p.ScalabilityLowPriorityProcessCount,
         &s.ScalabilityLowPriorityProcessCount);
    pair("UseSelfRecovery", p.UseSelfRecovery, &s.UseSelfRecovery);
    pair("SelfRecoveryAttempts", p.SelfRecoveryAttempts, &s.SelfRecoveryAttempts);
    pair("StopScansIfNoSupply", p.StopScansIfNoSupply, &s.StopScansIfNoSupply);
    pair("DontStartTasksIfNoSupply", p.DontStartTasksIfNoSupply, &s.DontStartTasksIfNoSupply);
    pair("UseReportsStorePeriod", p.UseReportsStorePeriod, &s.UseReportsStorePeriod);
    pair("ReportsStorePeriod", p.ReportsStorePeriod, &s.ReportsStorePeriod);
    pair("EnableTrace", p.EnableTrace, &s.EnableTrace);
    // A callback that records the sequence relies on these lines running top to bottom, so a new
    // entry goes where the appliers take it, not simply at the end.
    pair("TraceMode", p.TraceMode, &s.TraceMode);
    pair("TraceFolder", p.TraceFolder, &s.TraceFolder);
    pair("TraceSeverityLevel", p.TraceSeverityLevel, &s.TraceSeverityLevel);
    pair("TraceFileMaxSize", p.TraceFileMaxSize, &s.TraceFileMaxSize);
    pair("TraceSubsystems", p.TraceSubsystems, &s.TraceSubsystems);
    pair("BasesOutdateThresholdWarning", p.BasesOutdateThresholdWarning,
         &s.BasesOutdateThresholdWarning);
    pair("BasesOutdateThresholdCritical", p.BasesOutdateThresholdCritical,
         &s.BasesOutdateThresholdCritical);
    pair("FullscanOutdateThreshold", p.FullscanOutdateThreshold, &s.FullscanOutdateThreshold);
    pair("CreateCrashDump", p.CreateCrashDump, &s.CreateCrashDump);
    pair("CrashDumpFolder", p.CrashDumpFolder, &s.CrashDumpFolder);
    pair("QBSizeCheckPeriod", p.QBSizeCheckPeriod, &s.QBSizeCheckPeriod);
    // The audit period is reached in calls 27 and 28, the reports period in calls 13 and 14.
    // Moving them together for neatness would change the order that the callback sees.
    pair("UseAuditStorePeriod", p.UseAuditStorePeriod, &s.UseAuditStorePeriod);
    pair("AuditStorePeriod", p.AuditStorePeriod, &s.AuditStorePeriod);
    pair("AutoStartTrayIconApplication", p.AutoStartTrayIconApplication,
         &s.AutoStartTrayIconApplication);
}

// The types of p and s pick the overload, so a test can write the same call for each section.
// Labels are unique only within one overload: StorePath and SizeLimit also occur for the backup
// records, so a failure message should name the record as well.
template <class Pair>
void VisitPairs(V6::QuarantinePolicy& p, V6::QuarantineSettings& s, Pair&& pair) {
    pair("StorePath", p.StorePath, &s.StorePath);
    pair("CheckSizeLimit", p.CheckSizeLimit, &s.CheckSizeLimit);
    pair("SizeLimit", p.SizeLimit, &s.SizeLimit);
    pair("CheckFreeSpaceThreshold", p.CheckFreeSpaceThreshold, &s.CheckFreeSpaceThreshold);
    pair("FreeSpaceThreshold", p.FreeSpaceThreshold, &s.FreeSpaceThreshold);
    pair("ScanAfterUpdate", p.ScanAfterUpdate, &s.ScanAfterUpdate);
    pair("RestorePath", p.RestorePath, &s.RestorePath);
}

// Keeps the order of the quarantine overload without ScanAfterUpdate, which gives six calls
// against seven. The two lists are written out separately, so a change to one does not reach the
// other.
template <class Pair>
void VisitPairs(V6::BackupPolicy& p, V6::BackupSettings& s, Pair&& pair) {
    pair("StorePath", p.StorePath, &s.StorePath);
    pair("CheckSizeLimit", p.CheckSizeLimit, &s.CheckSizeLimit);
    pair("SizeLimit", p.SizeLimit, &s.SizeLimit);
    pair("CheckFreeSpaceThreshold", p.CheckFreeSpaceThreshold, &s.CheckFreeSpaceThreshold);
    pair("FreeSpaceThreshold", p.FreeSpaceThreshold, &s.FreeSpaceThreshold);
    pair("RestorePath", p.RestorePath, &s.RestorePath);
}

// The settings of an event store are handed over as one field. The callback gets a single entry
// and a single address per store, and has to look inside the store's settings itself if it needs
// their parts.
template <class Pair>
void VisitPairs(V6::ReportingPolicy& p, V6::ReportingSettings& s, Pair&& pair) {
    pair("BLEventsStoreSettings", p.BLEventsStoreSettings, &s.BLEventsStoreSettings);
    pair("QuarantineEventsStoreSettings", p.QuarantineEventsStoreSettings,
         &s.QuarantineEventsStoreSettings);
    pair("HBEventsStoreSettings", p.HBEventsStoreSettings, &s.HBEventsStoreSettings);
    pair("BackupEventsStoreSettings", p.BackupEventsStoreSettings, &s.BackupEventsStoreSettings);
    pair("FileMonitorEventsStoreSettings", p.FileMonitorEventsStoreSettings,
         &s.FileMonitorEventsStoreSettings);
    pair("OdsEventsStoreSettings", p.OdsEventsStoreSettings, &s.OdsEventsStoreSettings);
    pair("SCEventsStoreSettings", p.SCEventsStoreSettings, &s.SCEventsStoreSettings);
    pair("UpdateEventsStoreSettings", p.UpdateEventsStoreSettings, &s.UpdateEventsStoreSettings);
}

// Because s is taken by reference, the addresses lead into the caller's record and not into a
// copy. They stay usable after the walk for as long as that record lives, so a callback may
// collect them for a later check.
template <class Pair>
void VisitPairs(V6::PredefinedTasksPolicy& p, V6::PredefinedTasksSettings& s, Pair&& pair) {
    pair("EnableFileMonitorTaskScheduling", p.EnableFileMonitorTaskScheduling,
         &s.EnableFileMonitorTaskScheduling);
    pair("EnableSCTaskScheduling", p.EnableSCTaskScheduling, &s.EnableSCTaskScheduling);
    pair("EnableSystemOdsTasksScheduling", p.EnableSystemOdsTasksScheduling,
         &s.EnableSystemOdsTasksScheduling);
    pair("EnableUpdateTasksScheduling", p.EnableUpdateTasksScheduling,
         &s.EnableUpdateTasksScheduling);
}

template <class Pair>
void VisitPairs(V6::NotificationPolicy& p, V6::NotificationSettings& s, Pair&& pair) {
    pair("EventsAlertOptions", p.EventsAlertOptions, &s.EventsAlertOptions);
    pair("TerminalUsersNotificationTimeout", p.TerminalUsersNotificationTimeout,
         &s.TerminalUsersNotificationTimeout);
}

// A callback with auto parameters is instantiated anew for each combination of entry and field
// types, so its body has to compile for all 14 pairs, not only for those a test looks at.
template <class Pair>
void VisitPairs(V6::HostBlockingPolicy& p, V6::HostBlockingSettings& s, Pair&& pair) {
    pair("Enabled", p.Enabled, &s.Enabled);
    pair("AttemptsThreshold", p.AttemptsThreshold, &s.AttemptsThreshold);
    pair("AutoBlockEnabled", p.AutoBlockEnabled, &s.AutoBlockEnabled);
    pair("AutoBlockPeriod", p.AutoBlockPeriod, &s.AutoBlockPeriod);
    pair("ExecActionEnabled", p.ExecActionEnabled, &s.ExecActionEnabled);
    pair("ExecActionCommandLine", p.ExecActionCommandLine, &s.ExecActionCommandLine);
    pair("ExecActionImpersonationLogin", p.ExecActionImpersonationLogin,
         &s.ExecActionImpersonationLogin);
    pair("ExecActionImpersonationPassword", p.ExecActionImpersonationPassword,
         &s.ExecActionImpersonationPassword);
    pair("CheckExcludeList", p.CheckExcludeList, &s.CheckExcludeList);
    pair("ExcludeHostsList", p.ExcludeHostsList, &s.ExcludeHostsList);
    pair("IncreaseFileMonitorLevel", p.IncreaseFileMonitorLevel, &s.IncreaseFileMonitorLevel);
    // The Increase and Restore lines differ only in the first word of label, entry and field. If
    // one of the three words is mixed up, the entry may be paired with the field of the opposite
    // step.
    pair("IncreaseFileMonitorLevelBlockedHostsThreshold",
         p.IncreaseFileMonitorLevelBlockedHostsThreshold,
         &s.IncreaseFileMonitorLevelBlockedHostsThreshold);
    pair("RestoreFileMonitorLevel", p.RestoreFileMonitorLevel, &s.RestoreFileMonitorLevel);
    pair("RestoreFileMonitorLevelBlockedHostsThreshold",
         p.RestoreFileMonitorLevelBlockedHostsThreshold,
         &s.RestoreFileMonitorLevelBlockedHostsThreshold);
}

template <class Pair>
void VisitPairs(V6::TrustedZonePolicy& p, V6::TrustedZoneSettings& s, Pair&& pair) {
    pair("TrustedProcessesEnabled", p.TrustedProcessesEnabled, &s.TrustedProcessesEnabled);
    pair("TrustedProcesses", p.TrustedProcesses, &s.TrustedProcesses);
    pair("TrustAllBackupReadOperations", p.TrustAllBackupReadOperations,
         &s.TrustAllBackupReadOperations);
    // Entry, field and label share the spelling ExclutionRules. Renaming a member elsewhere stops
    // this line from compiling, but the label would stay behind unnoticed.
    pair("ExclutionRules", p.ExclutionRules, &s.ExclutionRules);
}

// Both fields lie in the task record itself, so this walk needs no scan area to be set up first,
// unlike the two overloads that follow.
template <class Pair>
void VisitPairs(V6::SCPolicy& p, V6::SCSettings& s, Pair&& pair) {
    pair("SuspiciousScriptAction", p.SuspiciousScriptAction, &s.SuspiciousScriptAction);
    pair("UseTrustedZoneSettings", p.UseTrustedZoneSettings, &s.UseTrustedZoneSettings);
}

// The policy record is flat, while most of the fields it governs sit one level down in the scan
// settings of an area. Of the 35 calls, 33 point into the area; ScanByAccessType and
// UseTrustedZoneSettings point into s itself.
template <class Pair>
void VisitPairs(V6::OasPolicy& p, V6::OasSettings& s, Pair&& pair) {
    // ScanScope must already hold an area with a non-null pointer, since element 0 is read without
    // a check here. With three areas, only the fields of the first are handed out. A callback must
    // not clear or replace the list during the walk, because the later addresses are still taken
    // through this reference.
    auto& a = s.ScanScope.value.at(0)->ScanSettings;
    pair("ScanByAccessType", p.ScanByAccessType, &s.ScanByAccessType);
    pair("ScanType", p.ScanType, &a.ScanType);
    pair("ScanExtensionMasks", p.ScanExtensionMasks, &a.ScanExtensionMasks);
    pair("ScanSectors", p.ScanSectors, &a.ScanSectors);
    pair("ScanStreams", p.ScanStreams, &a.ScanStreams);
    pair("ScanArchived", p.ScanArchived, &a.ScanArchived);
    pair("ScanSfxArchived", p.ScanSfxArchived, &a.ScanSfxArchived);
    pair("ScanMailBases", p.ScanMailBases, &a.ScanMailBases);
    pair("ScanPlainMail", p.ScanPlainMail, &a.ScanPlainMail);
    pair("ScanPacked", p.ScanPacked, &a.ScanPacked);
    pair("ScanOle", p.ScanOle, &a.ScanOle);
    pair("UseTimeLimit", p.UseTimeLimit, &a.UseTimeLimit);
    pair("TimeLimit", p.TimeLimit, &a.TimeLimit);
    pair("UseSizeLimit", p.UseSizeLimit, &a.UseSizeLimit);
    pair("SizeLimit", p.SizeLimit, &a.SizeLimit);
    pair("InfectedFirstAction", p.InfectedFirstAction, &a.InfectedFirstAction);
    pair("InfectedSecondAction", p.InfectedSecondAction, &a.InfectedSecondAction);
    pair("SuspiciousFirstAction", p.SuspiciousFirstAction, &a.SuspiciousFirstAction);
    pair("SuspiciousSecondAction", p.SuspiciousSecondAction, &a.SuspiciousSecondAction);
    pair("UseAdvancedActions", p.UseAdvancedActions, &a.UseAdvancedActions);
    pair("AdvancedActions", p.AdvancedActions, &a.AdvancedActions);
    pair("UseExcludeMasks", p.UseExcludeMasks, &a.UseExcludeMasks);
    pair("ExcludeMasks", p.ExcludeMasks, &a.ExcludeMasks);
    pair("UseExcludeThreats", p.UseExcludeThreats, &a.UseExcludeThreats);
    pair("ExcludeThreats", p.ExcludeThreats, &a.ExcludeThreats);
    pair("UseFastmark", p.UseFastmark, &a.UseFastmark);
    pair("UseSkimline", p.UseSkimline, &a.UseSkimline);
    pair("ScanOnlyNewAndChangedFiles", p.ScanOnlyNewAndChangedFiles, &a.ScanOnlyNewAndChangedFiles);
    // The Mode entries follow long after the switches with the same stem: ScanArchived is call 6
    // and ScanArchivedMode call 29. Losing the suffix on the field alone would pair two entries
    // with one field and leave the other unvisited.
    pair("ScanArchivedMode", p.ScanArchivedMode, &a.ScanArchivedMode);
    pair("ScanSfxArchivedMode", p.ScanSfxArchivedMode, &a.ScanSfxArchivedMode);
    pair("ScanMailBasesMode", p.ScanMailBasesMode, &a.ScanMailBasesMode);
    pair("ScanPlainMailMode", p.ScanPlainMailMode, &a.ScanPlainMailMode);
    pair("ScanPackedMode", p.ScanPackedMode, &a.ScanPackedMode);
    pair("ScanOleMode", p.ScanOleMode, &a.ScanOleMode);
    // Taken from s and not from a, so there is one such field per task however many areas it has.
    pair("UseTrustedZoneSettings", p.UseTrustedZoneSettings, &s.UseTrustedZoneSettings);
}

// Starts with ScanObjects, ScanSubfolders and ScanSubfiles where the OasPolicy overload has
// ScanByAccessType, which makes 37 calls. From ScanType on, both lists run through the same 34
// labels in the same order, so a change to that part of one may be due in the other.
template <class Pair>
void VisitPairs(V6::OdsPolicy& p, V6::OdsSettings& s, Pair&& pair) {
    // The ampersand matters: without it the settings would be copied, and the addresses below
    // would point into a local that no applier touches and that is gone after the return. As in
    // the OasPolicy overload, the list needs a first area before the call.
    auto& a = s.ScanScope.value.at(0)->ScanSettings;
    pair("ScanObjects", p.ScanObjects, &a.ScanObjects);
    pair("ScanSubfolders", p.ScanSubfolders, &a.ScanSubfolders);
    pair("ScanSubfiles", p.ScanSubfiles, &a.ScanSubfiles);
    pair("ScanType", p.ScanType, &a.ScanType);
    pair("ScanExtensionMasks", p.ScanExtensionMasks, &a.ScanExtensionMasks);
    pair("ScanSectors", p.ScanSectors, &a.ScanSectors);
    pair("ScanStreams", p.ScanStreams, &a.ScanStreams);
    pair("ScanArchived", p.ScanArchived, &a.ScanArchived);
    pair("ScanSfxArchived", p.ScanSfxArchived, &a.ScanSfxArchived);
    pair("ScanMailBases", p.ScanMailBases, &a.ScanMailBases);
    pair("ScanPlainMail", p.ScanPlainMail, &a.ScanPlainMail);
    pair("ScanPacked", p.ScanPacked, &a.ScanPacked);
    pair("ScanOle", p.ScanOle, &a.ScanOle);
    pair("UseTimeLimit", p.UseTimeLimit, &a.UseTimeLimit);
    pair("TimeLimit", p.TimeLimit, &a.TimeLimit);
    pair("UseSizeLimit", p.UseSizeLimit, &a.UseSizeLimit);
    pair("SizeLimit", p.SizeLimit, &a.SizeLimit);
    pair("InfectedFirstAction", p.InfectedFirstAction, &a.InfectedFirstAction);
    pair("InfectedSecondAction", p.InfectedSecondAction, &a.InfectedSecondAction);
    pair("SuspiciousFirstAction", p.SuspiciousFirstAction, &a.SuspiciousFirstAction);
    pair("SuspiciousSecondAction", p.SuspiciousSecondAction, &a.SuspiciousSecondAction);
    pair("UseAdvancedActions", p.UseAdvancedActions, &a.UseAdvancedActions);
    pair("AdvancedActions", p.AdvancedActions, &a.AdvancedActions);
    pair("UseExcludeMasks", p.UseExcludeMasks, &a.UseExcludeMasks);
    pair("ExcludeMasks", p.ExcludeMasks, &a.ExcludeMasks);
    pair("UseExcludeThreats", p.UseExcludeThreats, &a.UseExcludeThreats);
    pair("ExcludeThreats", p.ExcludeThreats, &a.ExcludeThreats);
    pair("UseFastmark", p.UseFastmark, &a.UseFastmark);
    pair("UseSkimline", p.UseSkimline, &a.UseSkimline);
    pair("ScanOnlyNewAndChangedFiles", p.ScanOnlyNewAndChangedFiles, &a.ScanOnlyNewAndChangedFiles);
    pair("ScanArchivedMode", p.ScanArchivedMode, &a.ScanArchivedMode);
    pair("ScanSfxArchivedMode", p.ScanSfxArchivedMode, &a.ScanSfxArchivedMode);
    pair("ScanMailBasesMode", p.ScanMailBasesMode, &a.ScanMailBasesMode);
    pair("ScanPlainMailMode", p.ScanPlainMailMode, &a.ScanPlainMailMode);
    pair("ScanPackedMode", p.ScanPackedMode, &a.ScanPackedMode);
    pair("ScanOleMode", p.ScanOleMode, &a.ScanOleMode);
    pair("UseTrustedZoneSettings", p.UseTrustedZoneSettings, &s.UseTrustedZoneSettings);
}

// UpdatePolicy serves two settings types, so the type of s alone decides between this overload and
// the next. Both make 19 calls with the same labels and entries in the same order, and differ in
// the fields passed with the last four.
template <class Pair>
void VisitPairs(V6::UpdatePolicy& p, V6::UpdateBasesSettings& s, Pair&& pair) {
    // The first 15 entries, down to FtpConnectionTimeout, govern the nested CommonSettings. The
    // same 15 lines recur in the next two overloads, so an entry added for the common part may be
    // needed in all three.
    pair("SourceType", p.SourceType, &s.CommonSettings.SourceType);
    pair("CustomSources", p.CustomSources, &s.CommonSettings.CustomSources);
    pair("UseVLServersWhenUnavailable", p.UseVLServersWhenUnavailable,
         &s.CommonSettings.UseVLServersWhenUnavailable);
    pair("UseProxyForVLServers", p.UseProxyForVLServers, &s.CommonSettings.UseProxyForVLServers);
    pair("UseProxyForCustomSources", p.UseProxyForCustomSources,
         &s.CommonSettings.UseProxyForCustomSources);
    pair("PreferredCountry", p.PreferredCountry, &s.CommonSettings.PreferredCountry);
    pair("ProxyUsage", p.ProxyUsage, &s.CommonSettings.ProxyUsage);
    pair("ProxyServer", p.ProxyServer, &s.CommonSettings.ProxyServer);
    pair("ProxyPort", p.ProxyPort, &s.CommonSettings.ProxyPort);
    pair("ProxyBypassLocalAddresses", p.ProxyBypassLocalAddresses,
         &s.CommonSettings.ProxyBypassLocalAddresses);
    pair("ProxyAuthType", p.ProxyAuthType, &s.CommonSettings.ProxyAuthType);
    pair("ProxyAuthUser", p.ProxyAuthUser, &s.CommonSettings.ProxyAuthUser);
    pair("ProxyAuthPassword", p.ProxyAuthPassword, &s.CommonSettings.ProxyAuthPassword);
    pair("UseFtpPassiveMode", p.UseFtpPassiveMode, &s.CommonSettings.UseFtpPassiveMode);
    pair("FtpConnectionTimeout", p.FtpConnectionTimeout, &s.CommonSettings.FtpConnectionTimeout);
    // These four entries have no field to lock in this record, yet they are passed so that a
    // callback which fills or counts entries meets all 19. A generic callback receives
    // std::nullptr_t here, not a typed null pointer. It needs an overload or an if constexpr
    // branch, as a run-time null test in front of *field would still not compile for that type.
    pair("Action", p.Action, nullptr);
    pair("AppRestartAllowed", p.AppRestartAllowed, nullptr);
    pair("ServerRebootAllowed", p.ServerRebootAllowed, nullptr);
    pair("DownloadPlannedUpdatesInfo", p.DownloadPlannedUpdatesInfo, nullptr);
}

template <class Pair>
void VisitPairs(V6::UpdatePolicy& p, V6::UpdateComponentsSettings& s, Pair&& pair) {
    pair("SourceType", p.SourceType, &s.CommonSettings.SourceType);
    pair("CustomSources", p.CustomSources, &s.CommonSettings.CustomSources);
    pair("UseVLServersWhenUnavailable", p.UseVLServersWhenUnavailable,
         &s.CommonSettings.UseVLServersWhenUnavailable);
    pair("UseProxyForVLServers", p.UseProxyForVLServers, &s.CommonSettings.UseProxyForVLServers);
    pair("UseProxyForCustomSources", p.UseProxyForCustomSources,
         &s.CommonSettings.UseProxyForCustomSources);
    pair("PreferredCountry", p.PreferredCountry, &s.CommonSettings.PreferredCountry);
    pair("ProxyUsage", p.ProxyUsage, &s.CommonSettings.ProxyUsage);
    pair("ProxyServer", p.ProxyServer, &s.CommonSettings.ProxyServer);
    pair("ProxyPort", p.ProxyPort, &s.CommonSettings.ProxyPort);
    pair("ProxyBypassLocalAddresses", p.ProxyBypassLocalAddresses,
         &s.CommonSettings.ProxyBypassLocalAddresses);
    pair("ProxyAuthType", p.ProxyAuthType, &s.CommonSettings.ProxyAuthType);
    pair("ProxyAuthUser", p.ProxyAuthUser, &s.CommonSettings.ProxyAuthUser);
    pair("ProxyAuthPassword", p.ProxyAuthPassword, &s.CommonSettings.ProxyAuthPassword);
    pair("UseFtpPassiveMode", p.UseFtpPassiveMode, &s.CommonSettings.UseFtpPassiveMode);
    pair("FtpConnectionTimeout", p.FtpConnectionTimeout, &s.CommonSettings.FtpConnectionTimeout);
    // The four entries that come with nullptr for UpdateBasesSettings have fields here, and these
    // lie in s itself, beside CommonSettings. One policy record can thus be walked with either
    // settings type, giving 15 fields to lock in one case and 19 in the other.
    pair("Action", p.Action, &s.Action);
    pair("AppRestartAllowed", p.AppRestartAllowed, &s.AppRestartAllowed);
    pair("ServerRebootAllowed", p.ServerRebootAllowed, &s.ServerRebootAllowed);
    pair("DownloadPlannedUpdatesInfo", p.DownloadPlannedUpdatesInfo, &s.DownloadPlannedUpdatesInfo);
}

template <class Pair>
void VisitPairs(V6::RetranslateUpdatesPolicy& p, V6::RetranslateUpdatesSettings& s, Pair&& pair) {
    pair("SourceType", p.SourceType, &s.CommonSettings.SourceType);
    pair("CustomSources", p.CustomSources, &s.CommonSettings.CustomSources);
    pair("UseVLServersWhenUnavailable", p.UseVLServersWhenUnavailable,
         &s.CommonSettings.UseVLServersWhenUnavailable);
    pair("UseProxyForVLServers", p.UseProxyForVLServers, &s.CommonSettings.UseProxyForVLServers);
    pair("UseProxyForCustomSources", p.UseProxyForCustomSources,
         &s.CommonSettings.UseProxyForCustomSources);
    pair("PreferredCountry", p.PreferredCountry, &s.CommonSettings.PreferredCountry);
    pair("ProxyUsage", p.ProxyUsage, &s.CommonSettings.ProxyUsage);
    pair("ProxyServer", p.ProxyServer, &s.CommonSettings.ProxyServer);
    pair("ProxyPort", p.ProxyPort, &s.CommonSettings.ProxyPort);
    pair("ProxyBypassLocalAddresses", p.ProxyBypassLocalAddresses,
         &s.CommonSettings.ProxyBypassLocalAddresses);
    pair("ProxyAuthType", p.ProxyAuthType, &s.CommonSettings.ProxyAuthType);
    pair("ProxyAuthUser", p.ProxyAuthUser, &s.CommonSettings.ProxyAuthUser);
    pair("ProxyAuthPassword", p.ProxyAuthPassword, &s.CommonSettings.ProxyAuthPassword);
    pair("UseFtpPassiveMode", p.UseFtpPassiveMode, &s.CommonSettings.UseFtpPassiveMode);
    pair("FtpConnectionTimeout", p.FtpConnectionTimeout, &s.CommonSettings.FtpConnectionTimeout);
    // These two follow the 15 common entries, for 17 calls in all, and their fields lie in s
    // itself. No nullptr occurs in this overload, so a callback used only here needs no case for
    // it.
    pair("RetranslationFolder", p.RetranslationFolder, &s.RetranslationFolder);
    pair("RetranslationMode", p.RetranslationMode, &s.RetranslationMode);
}

}  // namespace settings_testing
