// The mandatory-field test of every policy record.
#include "settings/control_task_policy.h"
#include "settings/policy_record.h"
#include "settings/protection_policy.h"
#include "settings/scan_task_policy.h"
#include "settings/section_policy.h"

namespace Orvex::Settings {

// Gives one answer for the whole record and does not tell which entry caused it. The list is kept
// by hand and names the same seven fields as kOasEntries in policy_ser.cpp; a field added to the
// record but not here could be locked without this test noticing.
bool OasPolicy::HasMandatoryField() const {
    return AnyMandatory(ScanByAccessType, ScanScope, ExcludedFromScanScope, UseTrustedZoneSettings,
                        UseHeuristicAnalyzer, HeuristicAnalyzerLevel, UseNubis);
}

// The heuristic switch and its level are listed separately, so a lock on the level alone is enough
// for true.
bool SCPolicy::HasMandatoryField() const {
    return AnyMandatory(SuspiciousScriptAction, UseTrustedZoneSettings, UseHeuristicAnalyzer,
                        HeuristicAnalyzerLevel);
}

// These are the 28 entries that kBLEntries reads. Self-recovery appears as an Ods pair and an Rtp
// pair, and a lock on either one counts.
bool BLPolicy::HasMandatoryField() const {
    return AnyMandatory(
        UseCpuUsageThreshold, CpuUsageThreshold, UseFileSystemUsageThreshold,
        FileSystemUsageThreshold, UseAutoScalability, ScalabilityProcessCount,
        ScalabilityProcessCountUsedByRtp, ScalabilityLowPriorityProcessCount, OdsUseSelfRecovery,
        OdsSelfRecoveryAttempts, StopScansIfNoSupply, DontStartTasksIfNoSupply, EnableTrace,
        TraceMode, TraceFolder, TraceSeverityLevel, TraceFileMaxSize, TraceSubsystems,
        BasesOutdateThresholdWarning, BasesOutdateThresholdCritical, FullscanOutdateThreshold,
        CriticalAreasScanOutdateThreshold, CreateCrashDump, CrashDumpFolder, QBSizeCheckPeriod,
        AutoStartTrayIconApplication, RtpUseSelfRecovery, RtpSelfRecoveryAttempts);
}

// ScanAfterUpdate is the one entry here that has no counterpart in the Backup test.
bool QuarantinePolicy::HasMandatoryField() const {
    return AnyMandatory(StorePath, CheckSizeLimit, SizeLimit, CheckFreeSpaceThreshold,
                        FreeSpaceThreshold, ScanAfterUpdate, RestorePath);
}

bool BackupPolicy::HasMandatoryField() const {
    return AnyMandatory(StorePath, CheckSizeLimit, SizeLimit, CheckFreeSpaceThreshold,
                        FreeSpaceThreshold, RESTORE_PATH);
}

// With a single entry, the answer is simply the lock state of ActionType.
bool HSMPolicy::HasMandatoryField() const { return AnyMandatory(ActionType); }

// Start-option entries and plain switches are tested in one call. What counts is the lock and not
// the value: a switch locked to off makes the answer true just as one locked to on does.
bool PredefinedTasksPolicy::HasMandatoryField() const {
    return AnyMandatory(OasTaskStartOptions, SCTaskStartOptions, EnableSystemOdsTasksScheduling,
                        EnableUpdateTasksScheduling, EnableWebTrafficMonitorTaskScheduling,
                        EnableMailTrafficMonitorTaskScheduling, NetAppTaskStartOptions,
                        NubisSeriveStartOptions, ApplicationControlStartOptions,
                        EnableRuleGeneratorTasksScheduling, ICAPSCannerStartOptions);
}

bool NotificationPolicy::HasMandatoryField() const {
    return AnyMandatory(EventsAlertOptions, TerminalUsersNotificationTimeout);
}

// Complete store settings per event source stand beside single values such as the journal and
// audit periods. Each argument counts as one entry, and the order of the arguments has no bearing
// on the result.
bool ReportingPolicy::HasMandatoryField() const {
    return AnyMandatory(BLEventsStoreSettings, HBEventsStoreSettings, QuarantineEventsStoreSettings,
                        BackupEventsStoreSettings, FileMonitorEventsStoreSettings,
                        OdsEventsStoreSettings, SCEventsStoreSettings, UpdateEventsStoreSettings,
                        WebTMEventsStoreSettings, MailTMEventsStoreSettings,
                        UseTaskJournalsStorePeriod, TaskJournalsStorePeriod, UseAuditStorePeriod,
                        AuditStorePeriod, JournalsStoreFolder, NetAppMonitorEventsStoreSettings,
                        NubisServiceEventsStoreSettings, ICAPSCannerEventsStoreSettings,
                        ApplicationControlEventsStoreSettings);
}

bool TrustedZonePolicy::HasMandatoryField() const {
    return AnyMandatory(TrustedProcessesEnabled, TrustedProcesses, TrustAllBackupReadOperations,
                        ExclutionRules);
}

// The proxy server, port and key are tested whatever UseNubisProxy holds, because the call makes
// no selection by value.
bool NubisServicePolicy::HasMandatoryField() const {
    return AnyMandatory(ActionOnDetect, SendTimeOut, WaitTimeOut, MaxBatchSizeTcp, MaxBatchSizeUdp,
                        ConnectionTimeOutTcp, StartPingDelay, ConfirmTermsAndConditions,
                        UseNubisProxy, NubisProxyServer, NubisProxyPort, NubisProxyKey,
                        ConnectionOptions);
}

// The flags such as ScanArchived and their Mode counterparts such as ScanArchivedMode are separate
// entries, so a lock on either gives true. The 41 fields are those that kOdsEntries reads.
bool OdsPolicy::HasMandatoryField() const {
    return AnyMandatory(
        ScanObjects, ScanSubfolders, ScanSubfiles, ScanType, ScanExtensionMasks, ScanSectors,
        ScanStreams, ScanArchived, ScanSfxArchived, ScanMailBases, ScanPlainMail, ScanPacked,
        ScanOle, UseTimeLimit, TimeLimit, UseSizeLimit, SizeLimit, InfectedFirstAction,
        InfectedSecondAction, SuspiciousFirstAction, SuspiciousSecondAction, UseAdvancedActions,
        AdvancedActions, UseExcludeMasks, ExcludeMasks, UseExcludeThreats, ExcludeThreats,
        UseFastmark, UseSkimline, UseTrustedZoneSettings, ScanOnlyNewAndChangedFiles,
        ScanArchivedMode, ScanSfxArchivedMode, ScanMailBasesMode, ScanPlainMailMode, ScanPackedMode,
        ScanOleMode, UseMicrosoftSignChecking, UseHeuristicAnalyzer, HeuristicAnalyzerLevel,
        UseNubis);
}

// The scope and its exclusions are two entries, so locking the exclusions alone already makes the
// record count as mandatory.
bool NetAppMonitorPolicy::HasMandatoryField() const {
    return AnyMandatory(ScanScope, ExcludedFromScanScope, UseTrustedZoneSettings,
                        UseHeuristicAnalyzer, HeuristicAnalyzerLevel, CheckFilerStatusPeriod,
                        AttemptFilerReconnectThreshold, ClearFilerCacheWhenAvBasesUpdated,
                        NetAppConnectAsInfo, UseNubis);
}

bool ICAPScannerPolicy::HasMandatoryField() const {
    return AnyMandatory(ScanScope, UseTrustedZoneSettings, UseHeuristicAnalyzer,
                        HeuristicAnalyzerLevel, UseNubis, ServerPort, RespModeUri, ReqModeUri);
}

// Tests the part that the Web and Mail records share. ScanArchived and the size limit are not in
// it, although both derived records have them, so each derived test lists them itself.
bool TrafficMonitorBasePolicy::HasMandatoryField() const {
    return AnyMandatory(UseTrustedZoneSettings, ScanType, ScanExtensionMasks, ScanSfxArchived,
                        ScanPacked, ScanOle, UseTimeLimit, TimeLimit);
}

// The base call is qualified on purpose: inside this member the bare name would mean this same
// function and recurse without end. The base part is tested first, and if it has a mandatory entry
// the fields below are not looked at.
bool WebTrafficMonitorPolicy::HasMandatoryField() const {
    return TrafficMonitorBasePolicy::HasMandatoryField() ||
           AnyMandatory(EnableHttp, EnableFtp, EnableAntiPhishing, ScanArchived, ScanPlainMail,
                        InfectedAction, SuspiciousAction, UseAdvancedActions, AdvancedActions,
                        UseSizeLimit, SizeLimit, EnableFinalByteScanningMode,
                        FinalByteScanningModeSizeThreshold);
}

// Follows the same base-then-own order as the Web test. Mail has a first and a second action for
// infected and suspicious objects where Web has one of each, so four action entries are listed.
bool MailTrafficMonitorPolicy::HasMandatoryField() const {
    return TrafficMonitorBasePolicy::HasMandatoryField() ||
           AnyMandatory(EnableSmtp, EnablePop3, EnableImap, ScanScope, ScanArchived,
                        InfectedFirstAction, InfectedSecondAction, SuspiciousFirstAction,
                        SuspiciousSecondAction, UseAdvancedActions, AdvancedActions, UseSizeLimit,
                        SizeLimit);
}

// Both file-monitor level switches and their host thresholds are separate entries, as are the
// login and password of the executed command; one lock among the fourteen suffices.
bool HostBlockingPolicy::HasMandatoryField() const {
    return AnyMandatory(Enabled, AttemptsThreshold, AutoBlockEnabled, AutoBlockPeriod,
                        ExecActionEnabled, ExecActionCommandLine, ExecActionImpersonationLogin,
                        ExecActionImpersonationPassword, CheckExcludeList, ExcludeHostsList,
                        IncreaseFileMonitorLevel, IncreaseFileMonitorLevelBlockedHostsThreshold,
                        RestoreFileMonitorLevel, RestoreFileMonitorLevelBlockedHostsThreshold);
}

// RuleCollection is handed over as one entry, however many rules it holds.
bool ApplicationControlPolicy::HasMandatoryField() const {
    return AnyMandatory(MonitorDllLoading, EnforsmentMode, BlockUntrustedApplication,
                        AllowTrustedApplication, AllowUserOrGroups, RuleCollection);
}

bool RuleGeneratorPolicy::HasMandatoryField() const {
    return AnyMandatory(RuleForRunningApplication, RulesForBinary, RulesForScriptOrMsi,
                        PathesToScan, PrimaryCondition, SecondaryCondition, UserOrGroup,
                        AddResultToZedIzadoruRules, AddResultToZedIzadoruRules2,
                        ExportGeneratedRulesToFile, RuleNamePrefix);
}

// The source and the connection options are two grouped entries here, so a lock covers a group,
// unlike the fifteen single entries that ApplyToCommon pairs for version 6.
bool UpdateCommonPolicy::HasMandatoryField() const {
    return AnyMandatory(SourceOptions, ConnectionOptions);
}

// With SourceOptions locked and the four entries below free, the common test already returns true;
// with both common groups free, the answer rests on these four.
bool UpdatePolicy::HasMandatoryField() const {
    return UpdateCommonPolicy::HasMandatoryField() ||
           AnyMandatory(Action, AppRestartAllowed, ServerRebootAllowed, DownloadPlannedUpdatesInfo);
}

// A field added to UpdateCommonPolicy needs a place in the common test alone, since this record
// and UpdatePolicy both reach it from there.
bool RetranslateUpdatesPolicy::HasMandatoryField() const {
    return UpdateCommonPolicy::HasMandatoryField() ||
           AnyMandatory(RetranslationFolder, RetranslationMode);
}

}  // namespace Orvex::Settings
