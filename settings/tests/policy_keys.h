// The entries of every policy record as tables: for the records read from the policy form each
// key's id, name and the minor from which it is read; for the others the entries in record order.
#pragma once

#include "policy_form_writer.h"

#include "settings/control_task_policy.h"
#include "settings/protection_policy.h"
#include "settings/scan_task_policy.h"
#include "settings/section_policy.h"

#include <vector>

namespace settings_testing {

// Builds, for each policy record type, a table that ties a number and a wide-string name to a
// member of that record. Key takes a pointer to a member of P whatever the member's type, so
// flags, numbers and lists sit in one vector of PolicyKey. A caller gets a fresh vector, passes it
// on together with a record, and the key picks the entry out of that record; the tables share no
// state and need no call order. The compiler cannot tell whether an id, a name and a member belong
// together, so the three must be changed as one.
inline std::vector<PolicyKey<Orvex::Settings::OasPolicy>> OasPolicyKeys() {
    using P = Orvex::Settings::OasPolicy;
    // UseNubis alone carries a minor here, so a form at minor 0 has no such key and the record
    // keeps whatever it held for that entry. The braces copy the keys into the vector, which the
    // caller then owns.
    return {
        Key<P>(1, L"ScanByAccessType", &P::ScanByAccessType),
        Key<P>(2, L"ScanScope", &P::ScanScope),
        Key<P>(3, L"ExcludedFromScanScope", &P::ExcludedFromScanScope),
        Key<P>(4, L"UseTrustedZoneSettings", &P::UseTrustedZoneSettings),
        Key<P>(5, L"UseHeuristicAnalyzer", &P::UseHeuristicAnalyzer),
        Key<P>(6, L"HeuristicAnalyzerLevel", &P::HeuristicAnalyzerLevel),
        Key<P>(7, L"UseNubis", &P::UseNubis, 1),
    };
}

// Ids count within one record only. UseTrustedZoneSettings is key 2 here but key 4 in the
// on-access table, so an entry can't be carried over from another table without renumbering it.
inline std::vector<PolicyKey<Orvex::Settings::SCPolicy>> SCPolicyKeys() {
    using P = Orvex::Settings::SCPolicy;
    // The minors rise in two steps: key 2 comes in at minor 1, keys 3 and 4 at minor 2. A form at
    // minor 1 therefore leaves out both heuristic entries but still has the trusted-zone one.
    return {
        Key<P>(1, L"SuspiciousScriptAction", &P::SuspiciousScriptAction),
        Key<P>(2, L"UseTrustedZoneSettings", &P::UseTrustedZoneSettings, 1),
        Key<P>(3, L"UseHeuristicAnalyzer", &P::UseHeuristicAnalyzer, 2),
        Key<P>(4, L"HeuristicAnalyzerLevel", &P::HeuristicAnalyzerLevel, 2),
    };
}

// Keys are numbered by the order in which they joined the form, not by subject. The Ods
// self-recovery pair has ids 9 and 10, while the matching Rtp pair stands at the end as 27 and 28
// with minor 1. Putting the Rtp pair next to the Ods one would shift the ids from 11 on, and forms
// using the present numbers would no longer match.
inline std::vector<PolicyKey<Orvex::Settings::BLPolicy>> BLPolicyKeys() {
    using P = Orvex::Settings::BLPolicy;
    // Many entries come as a switch followed by the value it goes with, such as
    // UseCpuUsageThreshold (1) and CpuUsageThreshold (2). They are separate keys, so a policy can
    // make one mandatory without the other, and each locks its own field.
    return {
        Key<P>(1, L"UseCpuUsageThreshold", &P::UseCpuUsageThreshold),
        Key<P>(2, L"CpuUsageThreshold", &P::CpuUsageThreshold),
        Key<P>(3, L"UseFileSystemUsageThreshold", &P::UseFileSystemUsageThreshold),
        Key<P>(4, L"FileSystemUsageThreshold", &P::FileSystemUsageThreshold),
        Key<P>(5, L"UseAutoScalability", &P::UseAutoScalability),
        Key<P>(6, L"ScalabilityProcessCount", &P::ScalabilityProcessCount),
        Key<P>(7, L"ScalabilityProcessCountUsedByRtp", &P::ScalabilityProcessCountUsedByRtp),
        Key<P>(8, L"ScalabilityLowPriorityProcessCount", &P::ScalabilityLowPriorityProcessCount),
        Key<P>(9, L"OdsUseSelfRecovery", &P::OdsUseSelfRecovery),
        Key<P>(10, L"OdsSelfRecoveryAttempts", &P::OdsSelfRecoveryAttempts),
        Key<P>(11, L"StopScansIfNoSupply", &P::StopScansIfNoSupply),
        Key<P>(12, L"DontStartTasksIfNoSupply", &P::DontStartTasksIfNoSupply),
        Key<P>(13, L"EnableTrace", &P::EnableTrace),
        Key<P>(14, L"TraceMode", &P::TraceMode),
        Key<P>(15, L"TraceFolder", &P::TraceFolder),
        Key<P>(16, L"TraceSeverityLevel", &P::TraceSeverityLevel),
        Key<P>(17, L"TraceFileMaxSize", &P::TraceFileMaxSize),
        Key<P>(18, L"TraceSubsystems", &P::TraceSubsystems),
        Key<P>(19, L"BasesOutdateThresholdWarning", &P::BasesOutdateThresholdWarning),
        Key<P>(20, L"BasesOutdateThresholdCritical", &P::BasesOutdateThresholdCritical),
        Key<P>(21, L"FullscanOutdateThreshold", &P::FullscanOutdateThreshold),
        Key<P>(22, L"CriticalAreasScanOutdateThreshold", &P::CriticalAreasScanOutdateThreshold),
        Key<P>(23, L"CreateCrashDump", &P::CreateCrashDump),
        Key<P>(24, L"CrashDumpFolder", &P::CrashDumpFolder),
        Key<P>(25, L"QBSizeCheckPeriod", &P::QBSizeCheckPeriod),
        Key<P>(26, L"AutoStartTrayIconApplication", &P::AutoStartTrayIconApplication),
        Key<P>(27, L"RtpUseSelfRecovery", &P::RtpUseSelfRecovery, 1),
        Key<P>(28, L"RtpSelfRecoveryAttempts", &P::RtpSelfRecoveryAttempts, 1),
    };
}

// The first five keys have the same ids and names as in the backup table, but the two tables part
// at key 6: it is ScanAfterUpdate here and the restore path there. A loop that handles both
// records by id must not assume that they agree beyond key 5.
inline std::vector<PolicyKey<Orvex::Settings::QuarantinePolicy>> QuarantinePolicyKeys() {
    using P = Orvex::Settings::QuarantinePolicy;
    // No key has a minor of its own, so this set does not vary with the minor of the form.
    return {
        Key<P>(1, L"StorePath", &P::StorePath),
        Key<P>(2, L"CheckSizeLimit", &P::CheckSizeLimit),
        Key<P>(3, L"SizeLimit", &P::SizeLimit),
        Key<P>(4, L"CheckFreeSpaceThreshold", &P::CheckFreeSpaceThreshold),
        Key<P>(5, L"FreeSpaceThreshold", &P::FreeSpaceThreshold),
        Key<P>(6, L"ScanAfterUpdate", &P::ScanAfterUpdate),
        Key<P>(7, L"RestorePath", &P::RestorePath),
    };
}

// The member pointers belong to BackupPolicy, so this table can't be replaced by the quarantine
// one even where ids and names are equal: PolicyKey is typed by its record.
inline std::vector<PolicyKey<Orvex::Settings::BackupPolicy>> BackupPolicyKeys() {
    using P = Orvex::Settings::BackupPolicy;
    // The last key is spelled RESTORE_PATH in both the string and the member, unlike RestorePath
    // in the quarantine record. The string is the name of the key in the form, so changing it to
    // match its neighbours would make it a different key.
    return {
        Key<P>(1, L"StorePath", &P::StorePath),
        Key<P>(2, L"CheckSizeLimit", &P::CheckSizeLimit),
        Key<P>(3, L"SizeLimit", &P::SizeLimit),
        Key<P>(4, L"CheckFreeSpaceThreshold", &P::CheckFreeSpaceThreshold),
        Key<P>(5, L"FreeSpaceThreshold", &P::FreeSpaceThreshold),
        Key<P>(6, L"RESTORE_PATH", &P::RESTORE_PATH),
    };
}

// A table with a single entry is still returned as a vector, so that this record goes through the
// same table-driven code as the larger ones.
inline std::vector<PolicyKey<Orvex::Settings::HSMPolicy>> HSMPolicyKeys() {
    using P = Orvex::Settings::HSMPolicy;
    return {
        Key<P>(1, L"ActionType", &P::ActionType),
    };
}

// The spellings NubisSeriveStartOptions and ICAPSCannerStartOptions are the same in the string and
// in the member. Renaming the member is a matter for the compiler, but altering the string changes
// the key name that is written, which no compiler check will notice.
inline std::vector<PolicyKey<Orvex::Settings::PredefinedTasksPolicy>> PredefinedTasksPolicyKeys() {
    using P = Orvex::Settings::PredefinedTasksPolicy;
    // Keys 7 to 11 came in over three minors: 7 at minor 1, 8 at minor 2, and 9, 10 and 11 at
    // minor 3. A form at minor 2 thus ends with key 8. The entry for key 10 is wrapped, and its
    // minor is the lone 3 on the second line.
    return {
        Key<P>(1, L"OasTaskStartOptions", &P::OasTaskStartOptions),
        Key<P>(2, L"SCTaskStartOptions", &P::SCTaskStartOptions),
        Key<P>(3, L"EnableSystemOdsTasksScheduling", &P::EnableSystemOdsTasksScheduling),
        Key<P>(4, L"EnableUpdateTasksScheduling", &P::EnableUpdateTasksScheduling),
        Key<P>(5, L"EnableWebTrafficMonitorTaskScheduling",
               &P::EnableWebTrafficMonitorTaskScheduling),
        Key<P>(6, L"EnableMailTrafficMonitorTaskScheduling",
               &P::EnableMailTrafficMonitorTaskScheduling),
        Key<P>(7, L"NetAppTaskStartOptions", &P::NetAppTaskStartOptions, 1),
        Key<P>(8, L"NubisSeriveStartOptions", &P::NubisSeriveStartOptions, 2),
        Key<P>(9, L"ApplicationControlStartOptions", &P::ApplicationControlStartOptions, 3),
        Key<P>(10, L"EnableRuleGeneratorTasksScheduling", &P::EnableRuleGeneratorTasksScheduling,
               3),
        Key<P>(11, L"ICAPSCannerStartOptions", &P::ICAPSCannerStartOptions, 3),
    };
}

// Neither key has a minor, so both belong to the form from its first minor on. EventsAlertOptions
// is a single key however much it contains; a policy locks it as a whole.
inline std::vector<PolicyKey<Orvex::Settings::NotificationPolicy>> NotificationPolicyKeys() {
    using P = Orvex::Settings::NotificationPolicy;
    return {
        Key<P>(1, L"EventsAlertOptions", &P::EventsAlertOptions),
        Key<P>(2, L"TerminalUsersNotificationTimeout", &P::TerminalUsersNotificationTimeout),
    };
}

// The order here is that of the policy, which differs from the settings record: entries 2 and 3
// govern settings fields 3 and 2, and entry 19 governs field 20. These ids must therefore not be
// used to find a field in ReportingSettings. The lock test bumps entries 3 and 19, writes them
// through this table, reads them back and expects exactly their own stores to be locked, so a
// wrong id or name for either shows up there.
inline std::vector<PolicyKey<Orvex::Settings::ReportingPolicy>> ReportingPolicyKeys() {
    using P = Orvex::Settings::ReportingPolicy;
    // The minors never fall from one key to the next, so a form of a lower minor is a leading part
    // of this table. At minor 3 the form stops after key 17, because keys 18 and 19 need minor 4.
    // That is why the lock test writes with minor 4: with 3, its bumped
    // ApplicationControlEventsStoreSettings would be left out and its field would stay unlocked.
    return {
        Key<P>(1, L"BLEventsStoreSettings", &P::BLEventsStoreSettings),
        Key<P>(2, L"HBEventsStoreSettings", &P::HBEventsStoreSettings),
        Key<P>(3, L"QuarantineEventsStoreSettings", &P::QuarantineEventsStoreSettings),
        Key<P>(4, L"BackupEventsStoreSettings", &P::BackupEventsStoreSettings),
        Key<P>(5, L"FileMonitorEventsStoreSettings", &P::FileMonitorEventsStoreSettings),
        Key<P>(6, L"OdsEventsStoreSettings", &P::OdsEventsStoreSettings),
        Key<P>(7, L"SCEventsStoreSettings", &P::SCEventsStoreSettings),
        Key<P>(8, L"UpdateEventsStoreSettings", &P::UpdateEventsStoreSettings),
        Key<P>(9, L"WebTMEventsStoreSettings", &P::WebTMEventsStoreSettings, 1),
        Key<P>(10, L"MailTMEventsStoreSettings", &P::MailTMEventsStoreSettings, 1),
        Key<P>(11, L"UseTaskJournalsStorePeriod", &P::UseTaskJournalsStorePeriod, 1),
        Key<P>(12, L"TaskJournalsStorePeriod", &P::TaskJournalsStorePeriod, 1),
        Key<P>(13, L"UseAuditStorePeriod", &P::UseAuditStorePeriod, 1),
        Key<P>(14, L"AuditStorePeriod", &P::AuditStorePeriod, 1),
        Key<P>(15, L"JournalsStoreFolder", &P::JournalsStoreFolder, 1),
        Key<P>(16, L"NetAppMonitorEventsStoreSettings", &P::NetAppMonitorEventsStoreSettings, 2),
        Key<P>(17, L"NubisServiceEventsStoreSettings", &P::NubisServiceEventsStoreSettings, 3),
        Key<P>(18, L"ICAPSCannerEventsStoreSettings", &P::ICAPSCannerEventsStoreSettings, 4),
        Key<P>(19, L"ApplicationControlEventsStoreSettings",
               &P::ApplicationControlEventsStoreSettings, 4),
    };
}

// ExclutionRules is the only key tied to a later minor; at minor 0 the form has just the
// trusted-process keys and the backup-read switch. Its spelling is the same in string and member,
// and the string is what names the key.
inline std::vector<PolicyKey<Orvex::Settings::TrustedZonePolicy>> TrustedZonePolicyKeys() {
    using P = Orvex::Settings::TrustedZonePolicy;
    return {
        Key<P>(1, L"TrustedProcessesEnabled", &P::TrustedProcessesEnabled),
        Key<P>(2, L"TrustedProcesses", &P::TrustedProcesses),
        Key<P>(3, L"TrustAllBackupReadOperations", &P::TrustAllBackupReadOperations),
        Key<P>(4, L"ExclutionRules", &P::ExclutionRules, 1),
    };
}

// The ids start at 2, so an id is not its position plus one as in the other tables: ActionOnDetect
// has id 2 at index 0, and ConnectionOptions has id 14 at index 12. Find a key by its id, not by
// computing an index, and don't renumber from 1.
inline std::vector<PolicyKey<Orvex::Settings::NubisServicePolicy>> NubisServicePolicyKeys() {
    using P = Orvex::Settings::NubisServicePolicy;
    return {
        Key<P>(2, L"ActionOnDetect", &P::ActionOnDetect),
        Key<P>(3, L"SendTimeOut", &P::SendTimeOut),
        Key<P>(4, L"WaitTimeOut", &P::WaitTimeOut),
        Key<P>(5, L"MaxBatchSizeTcp", &P::MaxBatchSizeTcp),
        Key<P>(6, L"MaxBatchSizeUdp", &P::MaxBatchSizeUdp),
        Key<P>(7, L"ConnectionTimeOutTcp", &P::ConnectionTimeOutTcp),
        Key<P>(8, L"StartPingDelay", &P::StartPingDelay),
        Key<P>(9, L"ConfirmTermsAndConditions", &P::ConfirmTermsAndConditions),
        Key<P>(10, L"UseNubisProxy", &P::UseNubisProxy),
        Key<P>(11, L"NubisProxyServer", &P::NubisProxyServer),
        Key<P>(12, L"NubisProxyPort", &P::NubisProxyPort),
        Key<P>(13, L"NubisProxyKey", &P::NubisProxyKey),
        Key<P>(14, L"ConnectionOptions", &P::ConnectionOptions),
    };
}

// These entries don't pair one to one with the fields of a settings record, which is why the
// record is missing from the one-entry-one-field lock test. Entries such as ScanType and
// UseFastmark are applied to the scan settings of every own area that is not null, while
// UseTrustedZoneSettings, UseHeuristicAnalyzer, HeuristicAnalyzerLevel and UseNubis go to the task
// itself.
inline std::vector<PolicyKey<Orvex::Settings::OdsPolicy>> OdsPolicyKeys() {
    using P = Orvex::Settings::OdsPolicy;
    // The Mode keys from 32 to 37 follow the order of the switches from 8 to 13, each 24 higher:
    // ScanArchived is 8 and ScanArchivedMode is 32, ScanOle is 13 and ScanOleMode is 37. Keys 30
    // to 37 need minor 1, keys 38 to 40 minor 2 and key 41 minor 3, so a form at minor 1 has the
    // modes but no heuristic entries.
    return {
        Key<P>(1, L"ScanObjects", &P::ScanObjects),
        Key<P>(2, L"ScanSubfolders", &P::ScanSubfolders),
        Key<P>(3, L"ScanSubfiles", &P::ScanSubfiles),
        Key<P>(4, L"ScanType", &P::ScanType),
        Key<P>(5, L"ScanExtensionMasks", &P::ScanExtensionMasks),
        Key<P>(6, L"ScanSectors", &P::ScanSectors),
        Key<P>(7, L"ScanStreams", &P::ScanStreams),
        Key<P>(8, L"ScanArchived", &P::ScanArchived),
        Key<P>(9, L"ScanSfxArchived", &P::ScanSfxArchived),
        Key<P>(10, L"ScanMailBases", &P::ScanMailBases),
        Key<P>(11, L"ScanPlainMail", &P::ScanPlainMail),
        Key<P>(12, L"ScanPacked", &P::ScanPacked),
        Key<P>(13, L"ScanOle", &P::ScanOle),
        Key<P>(14, L"UseTimeLimit", &P::UseTimeLimit),
        Key<P>(15, L"TimeLimit", &P::TimeLimit),
        Key<P>(16, L"UseSizeLimit", &P::UseSizeLimit),
        Key<P>(17, L"SizeLimit", &P::SizeLimit),
        Key<P>(18, L"InfectedFirstAction", &P::InfectedFirstAction),
        Key<P>(19, L"InfectedSecondAction", &P::InfectedSecondAction),
        Key<P>(20, L"SuspiciousFirstAction", &P::SuspiciousFirstAction),
        Key<P>(21, L"SuspiciousSecondAction", &P::SuspiciousSecondAction),
        Key<P>(22, L"UseAdvancedActions", &P::UseAdvancedActions),
        Key<P>(23, L"AdvancedActions", &P::AdvancedActions),
        Key<P>(24, L"UseExcludeMasks", &P::UseExcludeMasks),
        Key<P>(25, L"ExcludeMasks", &P::ExcludeMasks),
        Key<P>(26, L"UseExcludeThreats", &P::UseExcludeThreats),
        Key<P>(27, L"ExcludeThreats", &P::ExcludeThreats),
        Key<P>(28, L"UseFastmark", &P::UseFastmark),
        Key<P>(29, L"UseSkimline", &P::UseSkimline),
        Key<P>(30, L"UseTrustedZoneSettings", &P::UseTrustedZoneSettings, 1),
        Key<P>(31, L"ScanOnlyNewAndChangedFiles", &P::ScanOnlyNewAndChangedFiles, 1),
        Key<P>(32, L"ScanArchivedMode", &P::ScanArchivedMode, 1),
        Key<P>(33, L"ScanSfxArchivedMode", &P::ScanSfxArchivedMode, 1),
        Key<P>(34, L"ScanMailBasesMode", &P::ScanMailBasesMode, 1),
        Key<P>(35, L"ScanPlainMailMode", &P::ScanPlainMailMode, 1),
        Key<P>(36, L"ScanPackedMode", &P::ScanPackedMode, 1),
        Key<P>(37, L"ScanOleMode", &P::ScanOleMode, 1),
        Key<P>(38, L"UseMicrosoftSignChecking", &P::UseMicrosoftSignChecking, 2),
        Key<P>(39, L"UseHeuristicAnalyzer", &P::UseHeuristicAnalyzer, 2),
        Key<P>(40, L"HeuristicAnalyzerLevel", &P::HeuristicAnalyzerLevel, 2),
        Key<P>(41, L"UseNubis", &P::UseNubis, 3),
    };
}

// The numbers follow the order of the entries in the record. A member inserted in the middle of
// the record has to be inserted at the same place here, and the entries after it renumbered.
inline std::vector<PolicyKey<Orvex::Settings::NetAppMonitorPolicy>> NetAppMonitorPolicyKeys() {
    using P = Orvex::Settings::NetAppMonitorPolicy;
    return {
        Key<P>(1, L"", &P::ScanScope),
        Key<P>(2, L"", &P::ExcludedFromScanScope),
        Key<P>(3, L"", &P::UseTrustedZoneSettings),
        Key<P>(4, L"", &P::UseHeuristicAnalyzer),
        Key<P>(5, L"", &P::HeuristicAnalyzerLevel),
        Key<P>(6, L"", &P::CheckFilerStatusPeriod),
        Key<P>(7, L"", &P::AttemptFilerReconnectThreshold),
        Key<P>(8, L"", &P::ClearFilerCacheWhenAvBasesUpdated),
        Key<P>(9, L"", &P::NetAppConnectAsInfo),
        Key<P>(10, L"", &P::UseNubis),
    };
}

// This record has no ExcludedFromScanScope, so the shared entries sit at other numbers than in the
// table above: UseTrustedZoneSettings is 2 instead of 3, and UseNubis is 5 instead of 10.
inline std::vector<PolicyKey<Orvex::Settings::ICAPScannerPolicy>> ICAPScannerPolicyKeys() {
    using P = Orvex::Settings::ICAPScannerPolicy;
    return {
        Key<P>(1, L"", &P::ScanScope),
        Key<P>(2, L"", &P::UseTrustedZoneSettings),
        Key<P>(3, L"", &P::UseHeuristicAnalyzer),
        Key<P>(4, L"", &P::HeuristicAnalyzerLevel),
        Key<P>(5, L"", &P::UseNubis),
        Key<P>(6, L"", &P::ServerPort),
        Key<P>(7, L"", &P::RespModeUri),
        Key<P>(8, L"", &P::ReqModeUri),
    };
}

// The web and mail tables both end at 21 and agree on the first eight entries, but they are not
// interchangeable. From 9 on the protocols differ, and the shared members drift apart:
// ScanArchived is 12 here and 13 for mail, SizeLimit 19 here and 21 for mail.
inline std::vector<PolicyKey<Orvex::Settings::WebTrafficMonitorPolicy>>
WebTrafficMonitorPolicyKeys() {
    using P = Orvex::Settings::WebTrafficMonitorPolicy;
    // There is one action each for infected and suspicious objects (14 and 15), where the mail
    // record has a first and a second one.
    return {
        Key<P>(1, L"", &P::UseTrustedZoneSettings),
        Key<P>(2, L"", &P::ScanType),
        Key<P>(3, L"", &P::ScanExtensionMasks),
        Key<P>(4, L"", &P::ScanSfxArchived),
        Key<P>(5, L"", &P::ScanPacked),
        Key<P>(6, L"", &P::ScanOle),
        Key<P>(7, L"", &P::UseTimeLimit),
        Key<P>(8, L"", &P::TimeLimit),
        Key<P>(9, L"", &P::EnableHttp),
        Key<P>(10, L"", &P::EnableFtp),
        Key<P>(11, L"", &P::EnableAntiPhishing),
        Key<P>(12, L"", &P::ScanArchived),
        Key<P>(13, L"", &P::ScanPlainMail),
        Key<P>(14, L"", &P::InfectedAction),
        Key<P>(15, L"", &P::SuspiciousAction),
        Key<P>(16, L"", &P::UseAdvancedActions),
        Key<P>(17, L"", &P::AdvancedActions),
        Key<P>(18, L"", &P::UseSizeLimit),
        Key<P>(19, L"", &P::SizeLimit),
        Key<P>(20, L"", &P::EnableFinalByteScanningMode),
        Key<P>(21, L"", &P::FinalByteScanningModeSizeThreshold),
    };
}

// Four action entries, 14 to 17, take the place of the two in the web record, which pushes the
// advanced actions to 18 and 19 and the size limit to 20 and 21.
inline std::vector<PolicyKey<Orvex::Settings::MailTrafficMonitorPolicy>>
MailTrafficMonitorPolicyKeys() {
    using P = Orvex::Settings::MailTrafficMonitorPolicy;
    return {
        Key<P>(1, L"", &P::UseTrustedZoneSettings),
        Key<P>(2, L"", &P::ScanType),
        Key<P>(3, L"", &P::ScanExtensionMasks),
        Key<P>(4, L"", &P::ScanSfxArchived),
        Key<P>(5, L"", &P::ScanPacked),
        Key<P>(6, L"", &P::ScanOle),
        Key<P>(7, L"", &P::UseTimeLimit),
        Key<P>(8, L"", &P::TimeLimit),
        Key<P>(9, L"", &P::EnableSmtp),
        Key<P>(10, L"", &P::EnablePop3),
        Key<P>(11, L"", &P::EnableImap),
        Key<P>(12, L"", &P::ScanScope),
        Key<P>(13, L"", &P::ScanArchived),
        Key<P>(14, L"", &P::InfectedFirstAction),
        Key<P>(15, L"", &P::InfectedSecondAction),
        Key<P>(16, L"", &P::SuspiciousFirstAction),
        Key<P>(17, L"", &P::SuspiciousSecondAction),
        Key<P>(18, L"", &P::UseAdvancedActions),
        Key<P>(19, L"", &P::AdvancedActions),
        Key<P>(20, L"", &P::UseSizeLimit),
        Key<P>(21, L"", &P::SizeLimit),
    };
}

// The two long threshold names differ only in Increase and Restore. Each follows its own switch,
// 12 after 11 and 14 after 13; exchanging them would go unnoticed by the compiler if both have the
// same type.
inline std::vector<PolicyKey<Orvex::Settings::HostBlockingPolicy>> HostBlockingPolicyKeys() {
    using P = Orvex::Settings::HostBlockingPolicy;
    return {
        Key<P>(1, L"", &P::Enabled),
        Key<P>(2, L"", &P::AttemptsThreshold),
        Key<P>(3, L"", &P::AutoBlockEnabled),
        Key<P>(4, L"", &P::AutoBlockPeriod),
        Key<P>(5, L"", &P::ExecActionEnabled),
        Key<P>(6, L"", &P::ExecActionCommandLine),
        Key<P>(7, L"", &P::ExecActionImpersonationLogin),
        Key<P>(8, L"", &P::ExecActionImpersonationPassword),
        Key<P>(9, L"", &P::CheckExcludeList),
        Key<P>(10, L"", &P::ExcludeHostsList),
        Key<P>(11, L"", &P::IncreaseFileMonitorLevel),
        Key<P>(12, L"", &P::IncreaseFileMonitorLevelBlockedHostsThreshold),
        Key<P>(13, L"", &P::RestoreFileMonitorLevel),
        Key<P>(14, L"", &P::RestoreFileMonitorLevelBlockedHostsThreshold),
    };
}

// Entries stand two to a line and are read across, then down: 1 and 2, 3 and 4, 5 and 6. A new
// entry goes after RuleCollection, as the last one in reading order.
inline std::vector<PolicyKey<Orvex::Settings::ApplicationControlPolicy>>
ApplicationControlPolicyKeys() {
    using P = Orvex::Settings::ApplicationControlPolicy;
    return {
        Key<P>(1, L"", &P::MonitorDllLoading),         Key<P>(2, L"", &P::EnforsmentMode),
        Key<P>(3, L"", &P::BlockUntrustedApplication), Key<P>(4, L"", &P::AllowTrustedApplication),
        Key<P>(5, L"", &P::AllowUserOrGroups),         Key<P>(6, L"", &P::RuleCollection),
    };
}

// Entries 8 and 9 name members that differ only by a trailing 2. They are separate entries, each
// with its own lock, so neither is a duplicate to be removed.
inline std::vector<PolicyKey<Orvex::Settings::RuleGeneratorPolicy>> RuleGeneratorPolicyKeys() {
    using P = Orvex::Settings::RuleGeneratorPolicy;
    return {
        Key<P>(1, L"", &P::RuleForRunningApplication),
        Key<P>(2, L"", &P::RulesForBinary),
        Key<P>(3, L"", &P::RulesForScriptOrMsi),
        Key<P>(4, L"", &P::PathesToScan),
        Key<P>(5, L"", &P::PrimaryCondition),
        Key<P>(6, L"", &P::SecondaryCondition),
        Key<P>(7, L"", &P::UserOrGroup),
        Key<P>(8, L"", &P::AddResultToZedIzadoruRules),
        Key<P>(9, L"", &P::AddResultToZedIzadoruRules2),
        Key<P>(10, L"", &P::ExportGeneratedRulesToFile),
        Key<P>(11, L"", &P::RuleNamePrefix),
    };
}

// One policy record serves two settings records: the lock test pairs UpdatePolicy with both
// UpdateComponentsSettings and UpdateBasesSettings. A change to an entry here has to suit both.
inline std::vector<PolicyKey<Orvex::Settings::UpdatePolicy>> UpdatePolicyKeys() {
    using P = Orvex::Settings::UpdatePolicy;
    return {
        Key<P>(1, L"", &P::SourceOptions),
        Key<P>(2, L"", &P::ConnectionOptions),
        Key<P>(3, L"", &P::Action),
        Key<P>(4, L"", &P::AppRestartAllowed),
        Key<P>(5, L"", &P::ServerRebootAllowed),
        Key<P>(6, L"", &P::DownloadPlannedUpdatesInfo),
    };
}

// The first two entries have the same numbers and member names as in the update table, but they
// belong to another record type, and from 3 on the tables have nothing in common.
inline std::vector<PolicyKey<Orvex::Settings::RetranslateUpdatesPolicy>>
RetranslateUpdatesPolicyKeys() {
    using P = Orvex::Settings::RetranslateUpdatesPolicy;
    return {
        Key<P>(1, L"", &P::SourceOptions),
        Key<P>(2, L"", &P::ConnectionOptions),
        Key<P>(3, L"", &P::RetranslationFolder),
        Key<P>(4, L"", &P::RetranslationMode),
    };
}

}  // namespace settings_testing
