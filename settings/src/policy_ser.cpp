// Readers of the policy form of the policy records.
#include "settings/policy_ser.h"

#include "basalt/serialization/tag.h"
#include "datastruct/record_io.h"
#include "settings/app_settings_ser.h"
#include "settings/field_ser.h"
#include "settings/nubis_settings_ser.h"
#include "settings/policy_form_view.h"
#include "settings/scan_settings_ser.h"
#include "settings/task_settings_ser.h"

#include <cstdint>
#include <utility>

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;

// Goes into the version check together with a line number, so that an error can be traced to the
// reader that raised it.
constexpr const char* kFile = "settings/policy_ser";

// Checks the major version (the error names this file and line), then reads every entry that the
// stored minor has into a default record and replaces the record with it.
template <class Policy, class Visit>
void ReadEntries(Policy& policy, const IContainer& container, std::uint16_t major,
                 std::int32_t line, Visit visit) {
    // The version is taken from the policy value container, while the entries further down are
    // read from the outer container, so the two must not be swapped. The major is checked before
    // any entry is read, and the returned minor decides which entries to expect. The line comes
    // from the calling ReadPolicy overload, because __LINE__ in this template would be the same
    // for all records.
    const std::uint16_t minor = Orvex::detail::CheckRecordVersion(
        detail::PolicyValueContainer(container), major, kFile, line, line);
    // Reading starts from a default record and not from the caller's, so an entry that the stored
    // minor does not have ends up with its default and not with a value left from an earlier read.
    Policy read;
    // The table calls this lambda once per field. Tables leave out the third argument for fields
    // present since minor 0, which relies on the default of since_minor. The table must therefore
    // receive the lambda itself: a wrapper such as std::function would drop the default, and the
    // two-argument calls would not compile.
    visit(read, [&](const Tag& tag, auto& entry, std::uint16_t since_minor = 0) {
        // For a stored minor of 1, fields marked 0 or 1 are read and a field marked 2 is skipped
        // without touching the container. A minor above the highest mark in the table passes this
        // test for all its fields.
        if (minor >= since_minor) GetPolicyEntry(container, tag, entry);
    });
    // Assigning last keeps the caller's record whole: if the version check or an entry throws, the
    // function leaves before this line and the policy keeps its former content.
    policy = std::move(read);
}

constexpr auto kOasEntries = [](auto& r, auto&& entry) {
    // Number and name together form the tag under which the entry is looked up, so they belong to
    // the stored form. The C++ field can be renamed freely, but a changed number or string would
    // look for a different tag. The other tables follow the same rule.
    entry(Tag{1, L"ScanByAccessType"}, r.ScanByAccessType);
    entry(Tag{2, L"ScanScope"}, r.ScanScope);
    entry(Tag{3, L"ExcludedFromScanScope"}, r.ExcludedFromScanScope);
    entry(Tag{4, L"UseTrustedZoneSettings"}, r.UseTrustedZoneSettings);
    entry(Tag{5, L"UseHeuristicAnalyzer"}, r.UseHeuristicAnalyzer);
    entry(Tag{6, L"HeuristicAnalyzerLevel"}, r.HeuristicAnalyzerLevel);
    // The trailing 1 is the first minor that has this entry. Records of minor 0 skip it and get
    // the default of UseNubis.
    entry(Tag{7, L"UseNubis"}, r.UseNubis, 1);
};

constexpr auto kSCEntries = [](auto& r, auto&& entry) {
    entry(Tag{1, L"SuspiciousScriptAction"}, r.SuspiciousScriptAction);
    // This record grew in two steps. A stored minor of 0 gives tag 1 alone, a minor of 1 adds tag
    // 2, and a minor of 2 adds the two heuristic entries. A further entry needs the next tag
    // number and a mark equal to the minor that introduces it; without the mark it would be sought
    // in old records too.
    entry(Tag{2, L"UseTrustedZoneSettings"}, r.UseTrustedZoneSettings, 1);
    entry(Tag{3, L"UseHeuristicAnalyzer"}, r.UseHeuristicAnalyzer, 2);
    entry(Tag{4, L"HeuristicAnalyzerLevel"}, r.HeuristicAnalyzerLevel, 2);
};

constexpr auto kBLEntries = [](auto& r, auto&& entry) {
    entry(Tag{1, L"UseCpuUsageThreshold"}, r.UseCpuUsageThreshold);
    entry(Tag{2, L"CpuUsageThreshold"}, r.CpuUsageThreshold);
    entry(Tag{3, L"UseFileSystemUsageThreshold"}, r.UseFileSystemUsageThreshold);
    entry(Tag{4, L"FileSystemUsageThreshold"}, r.FileSystemUsageThreshold);
    entry(Tag{5, L"UseAutoScalability"}, r.UseAutoScalability);
    entry(Tag{6, L"ScalabilityProcessCount"}, r.ScalabilityProcessCount);
    entry(Tag{7, L"ScalabilityProcessCountUsedByRtp"}, r.ScalabilityProcessCountUsedByRtp);
    entry(Tag{8, L"ScalabilityLowPriorityProcessCount"}, r.ScalabilityLowPriorityProcessCount);
    // This pair is read from minor 0 on, ahead of its Rtp counterpart at tags 27 and 28.
    entry(Tag{9, L"OdsUseSelfRecovery"}, r.OdsUseSelfRecovery);
    entry(Tag{10, L"OdsSelfRecoveryAttempts"}, r.OdsSelfRecoveryAttempts);
    entry(Tag{11, L"StopScansIfNoSupply"}, r.StopScansIfNoSupply);
    entry(Tag{12, L"DontStartTasksIfNoSupply"}, r.DontStartTasksIfNoSupply);
    entry(Tag{13, L"EnableTrace"}, r.EnableTrace);
    entry(Tag{14, L"TraceMode"}, r.TraceMode);
    entry(Tag{15, L"TraceFolder"}, r.TraceFolder);
    entry(Tag{16, L"TraceSeverityLevel"}, r.TraceSeverityLevel);
    entry(Tag{17, L"TraceFileMaxSize"}, r.TraceFileMaxSize);
    entry(Tag{18, L"TraceSubsystems"}, r.TraceSubsystems);
    entry(Tag{19, L"BasesOutdateThresholdWarning"}, r.BasesOutdateThresholdWarning);
    entry(Tag{20, L"BasesOutdateThresholdCritical"}, r.BasesOutdateThresholdCritical);
    entry(Tag{21, L"FullscanOutdateThreshold"}, r.FullscanOutdateThreshold);
    entry(Tag{22, L"CriticalAreasScanOutdateThreshold"}, r.CriticalAreasScanOutdateThreshold);
    entry(Tag{23, L"CreateCrashDump"}, r.CreateCrashDump);
    entry(Tag{24, L"CrashDumpFolder"}, r.CrashDumpFolder);
    entry(Tag{25, L"QBSizeCheckPeriod"}, r.QBSizeCheckPeriod);
    entry(Tag{26, L"AutoStartTrayIconApplication"}, r.AutoStartTrayIconApplication);
    // For a record of minor 0, tags 1 to 26 are read and the Rtp pair stays at its defaults. The
    // Ods values from tags 9 and 10 are not carried over to it.
    entry(Tag{27, L"RtpUseSelfRecovery"}, r.RtpUseSelfRecovery, 1);
    entry(Tag{28, L"RtpSelfRecoveryAttempts"}, r.RtpSelfRecoveryAttempts, 1);
};

constexpr auto kQuarantineEntries = [](auto& r, auto&& entry) {
    // No entry carries a minor mark, so all seven are read whatever minor is stored, as long as
    // the major passes the check.
    entry(Tag{1, L"StorePath"}, r.StorePath);
    entry(Tag{2, L"CheckSizeLimit"}, r.CheckSizeLimit);
    entry(Tag{3, L"SizeLimit"}, r.SizeLimit);
    entry(Tag{4, L"CheckFreeSpaceThreshold"}, r.CheckFreeSpaceThreshold);
    entry(Tag{5, L"FreeSpaceThreshold"}, r.FreeSpaceThreshold);
    entry(Tag{6, L"ScanAfterUpdate"}, r.ScanAfterUpdate);
    entry(Tag{7, L"RestorePath"}, r.RestorePath);
};

constexpr auto kBackupEntries = [](auto& r, auto&& entry) {
    entry(Tag{1, L"StorePath"}, r.StorePath);
    entry(Tag{2, L"CheckSizeLimit"}, r.CheckSizeLimit);
    entry(Tag{3, L"SizeLimit"}, r.SizeLimit);
    entry(Tag{4, L"CheckFreeSpaceThreshold"}, r.CheckFreeSpaceThreshold);
    entry(Tag{5, L"FreeSpaceThreshold"}, r.FreeSpaceThreshold);
    // The tag string has the same spelling as the field, and it differs from the RestorePath tag
    // of the Quarantine table; the two tables are not interchangeable.
    entry(Tag{6, L"RESTORE_PATH"}, r.RESTORE_PATH);
};

constexpr auto kHSMEntries = [](auto& r, auto&& entry) {
    // One entry still goes through the same template, so this record gets the same version check
    // and the same replacement at the end as the larger ones.
    entry(Tag{1, L"ActionType"}, r.ActionType);
};

constexpr auto kPredefinedTasksEntries = [](auto& r, auto&& entry) {
    entry(Tag{1, L"OasTaskStartOptions"}, r.OasTaskStartOptions);
    entry(Tag{2, L"SCTaskStartOptions"}, r.SCTaskStartOptions);
    entry(Tag{3, L"EnableSystemOdsTasksScheduling"}, r.EnableSystemOdsTasksScheduling);
    entry(Tag{4, L"EnableUpdateTasksScheduling"}, r.EnableUpdateTasksScheduling);
    entry(Tag{5, L"EnableWebTrafficMonitorTaskScheduling"},
          r.EnableWebTrafficMonitorTaskScheduling);
    entry(Tag{6, L"EnableMailTrafficMonitorTaskScheduling"},
          r.EnableMailTrafficMonitorTaskScheduling);
    // The marks rise with the tag numbers: minor 1 adds tag 7, minor 2 adds tag 8 and minor 3 adds
    // tags 9 to 11. A record stored with minor 2 therefore gives tags 1 to 8 and leaves the last
    // three at their defaults.
    entry(Tag{7, L"NetAppTaskStartOptions"}, r.NetAppTaskStartOptions, 1);
    entry(Tag{8, L"NubisSeriveStartOptions"}, r.NubisSeriveStartOptions, 2);
    entry(Tag{9, L"ApplicationControlStartOptions"}, r.ApplicationControlStartOptions, 3);
    entry(Tag{10, L"EnableRuleGeneratorTasksScheduling"}, r.EnableRuleGeneratorTasksScheduling, 3);
    entry(Tag{11, L"ICAPSCannerStartOptions"}, r.ICAPSCannerStartOptions, 3);
};

constexpr auto kNotificationEntries = [](auto& r, auto&& entry) {
    entry(Tag{1, L"EventsAlertOptions"}, r.EventsAlertOptions);
    entry(Tag{2, L"TerminalUsersNotificationTimeout"}, r.TerminalUsersNotificationTimeout);
};

constexpr auto kReportingEntries = [](auto& r, auto&& entry) {
    entry(Tag{1, L"BLEventsStoreSettings"}, r.BLEventsStoreSettings);
    entry(Tag{2, L"HBEventsStoreSettings"}, r.HBEventsStoreSettings);
    entry(Tag{3, L"QuarantineEventsStoreSettings"}, r.QuarantineEventsStoreSettings);
    entry(Tag{4, L"BackupEventsStoreSettings"}, r.BackupEventsStoreSettings);
    entry(Tag{5, L"FileMonitorEventsStoreSettings"}, r.FileMonitorEventsStoreSettings);
    entry(Tag{6, L"OdsEventsStoreSettings"}, r.OdsEventsStoreSettings);
    entry(Tag{7, L"SCEventsStoreSettings"}, r.SCEventsStoreSettings);
    entry(Tag{8, L"UpdateEventsStoreSettings"}, r.UpdateEventsStoreSettings);
    // Minor 1 adds seven entries at once, tags 9 to 15; minor 2 adds tag 16, minor 3 tag 17 and
    // minor 4 the last two. A record of minor 3 thus gives 17 of the 19 entries.
    entry(Tag{9, L"WebTMEventsStoreSettings"}, r.WebTMEventsStoreSettings, 1);
    entry(Tag{10, L"MailTMEventsStoreSettings"}, r.MailTMEventsStoreSettings, 1);
    entry(Tag{11, L"UseTaskJournalsStorePeriod"}, r.UseTaskJournalsStorePeriod, 1);
    entry(Tag{12, L"TaskJournalsStorePeriod"}, r.TaskJournalsStorePeriod, 1);
    entry(Tag{13, L"UseAuditStorePeriod"}, r.UseAuditStorePeriod, 1);
    entry(Tag{14, L"AuditStorePeriod"}, r.AuditStorePeriod, 1);
    entry(Tag{15, L"JournalsStoreFolder"}, r.JournalsStoreFolder, 1);
    entry(Tag{16, L"NetAppMonitorEventsStoreSettings"}, r.NetAppMonitorEventsStoreSettings, 2);
    entry(Tag{17, L"NubisServiceEventsStoreSettings"}, r.NubisServiceEventsStoreSettings, 3);
    entry(Tag{18, L"ICAPSCannerEventsStoreSettings"}, r.ICAPSCannerEventsStoreSettings, 4);
    entry(Tag{19, L"ApplicationControlEventsStoreSettings"},
          r.ApplicationControlEventsStoreSettings, 4);
};

constexpr auto kTrustedZoneEntries = [](auto& r, auto&& entry) {
    entry(Tag{1, L"TrustedProcessesEnabled"}, r.TrustedProcessesEnabled);
    entry(Tag{2, L"TrustedProcesses"}, r.TrustedProcesses);
    entry(Tag{3, L"TrustAllBackupReadOperations"}, r.TrustAllBackupReadOperations);
    // Records of minor 0 have no rules entry, so for them ExclutionRules stays at its default
    // while the three entries above are still read.
    entry(Tag{4, L"ExclutionRules"}, r.ExclutionRules, 1);
};

constexpr auto kNubisServiceEntries = [](auto& r, auto&& entry) {
    // The numbers begin at 2 in this table. They are part of the stored tags, so closing the gap
    // by renumbering would shift the lookup of all thirteen entries.
    entry(Tag{2, L"ActionOnDetect"}, r.ActionOnDetect);
    entry(Tag{3, L"SendTimeOut"}, r.SendTimeOut);
    entry(Tag{4, L"WaitTimeOut"}, r.WaitTimeOut);
    entry(Tag{5, L"MaxBatchSizeTcp"}, r.MaxBatchSizeTcp);
    entry(Tag{6, L"MaxBatchSizeUdp"}, r.MaxBatchSizeUdp);
    entry(Tag{7, L"ConnectionTimeOutTcp"}, r.ConnectionTimeOutTcp);
    entry(Tag{8, L"StartPingDelay"}, r.StartPingDelay);
    entry(Tag{9, L"ConfirmTermsAndConditions"}, r.ConfirmTermsAndConditions);
    entry(Tag{10, L"UseNubisProxy"}, r.UseNubisProxy);
    entry(Tag{11, L"NubisProxyServer"}, r.NubisProxyServer);
    entry(Tag{12, L"NubisProxyPort"}, r.NubisProxyPort);
    entry(Tag{13, L"NubisProxyKey"}, r.NubisProxyKey);
    entry(Tag{14, L"ConnectionOptions"}, r.ConnectionOptions);
};

constexpr auto kOdsEntries = [](auto& r, auto&& entry) {
    // The first 29 entries have no mark and are read from any stored minor. The twelve after them
    // arrived in three steps.
    entry(Tag{1, L"ScanObjects"}, r.ScanObjects);
    entry(Tag{2, L"ScanSubfolders"}, r.ScanSubfolders);
    entry(Tag{3, L"ScanSubfiles"}, r.ScanSubfiles);
    entry(Tag{4, L"ScanType"}, r.ScanType);
    entry(Tag{5, L"ScanExtensionMasks"}, r.ScanExtensionMasks);
    entry(Tag{6, L"ScanSectors"}, r.ScanSectors);
    entry(Tag{7, L"ScanStreams"}, r.ScanStreams);
    entry(Tag{8, L"ScanArchived"}, r.ScanArchived);
    entry(Tag{9, L"ScanSfxArchived"}, r.ScanSfxArchived);
    entry(Tag{10, L"ScanMailBases"}, r.ScanMailBases);
    entry(Tag{11, L"ScanPlainMail"}, r.ScanPlainMail);
    entry(Tag{12, L"ScanPacked"}, r.ScanPacked);
    entry(Tag{13, L"ScanOle"}, r.ScanOle);
    entry(Tag{14, L"UseTimeLimit"}, r.UseTimeLimit);
    entry(Tag{15, L"TimeLimit"}, r.TimeLimit);
    entry(Tag{16, L"UseSizeLimit"}, r.UseSizeLimit);
    entry(Tag{17, L"SizeLimit"}, r.SizeLimit);
    entry(Tag{18, L"InfectedFirstAction"}, r.InfectedFirstAction);
    entry(Tag{19, L"InfectedSecondAction"}, r.InfectedSecondAction);
    entry(Tag{20, L"SuspiciousFirstAction"}, r.SuspiciousFirstAction);
    entry(Tag{21, L"SuspiciousSecondAction"}, r.SuspiciousSecondAction);
    entry(Tag{22, L"UseAdvancedActions"}, r.UseAdvancedActions);
    entry(Tag{23, L"AdvancedActions"}, r.AdvancedActions);
    entry(Tag{24, L"UseExcludeMasks"}, r.UseExcludeMasks);
    entry(Tag{25, L"ExcludeMasks"}, r.ExcludeMasks);
    entry(Tag{26, L"UseExcludeThreats"}, r.UseExcludeThreats);
    entry(Tag{27, L"ExcludeThreats"}, r.ExcludeThreats);
    entry(Tag{28, L"UseFastmark"}, r.UseFastmark);
    entry(Tag{29, L"UseSkimline"}, r.UseSkimline);
    // Minor 1 adds tags 30 to 37, minor 2 adds 38 to 40 and minor 3 adds 41. A record of minor 2
    // gives 40 entries and leaves UseNubis at its default.
    entry(Tag{30, L"UseTrustedZoneSettings"}, r.UseTrustedZoneSettings, 1);
    entry(Tag{31, L"ScanOnlyNewAndChangedFiles"}, r.ScanOnlyNewAndChangedFiles, 1);
    // The six Mode entries follow the order of the flags at tags 8 to 13, each 24 numbers higher:
    // ScanArchived is 8 and its mode 32, ScanOle is 13 and its mode 37. Flag and mode are read
    // independently, and for a record of minor 0 the mode keeps its default instead of being
    // derived from the flag.
    entry(Tag{32, L"ScanArchivedMode"}, r.ScanArchivedMode, 1);
    entry(Tag{33, L"ScanSfxArchivedMode"}, r.ScanSfxArchivedMode, 1);
    entry(Tag{34, L"ScanMailBasesMode"}, r.ScanMailBasesMode, 1);
    entry(Tag{35, L"ScanPlainMailMode"}, r.ScanPlainMailMode, 1);
    entry(Tag{36, L"ScanPackedMode"}, r.ScanPackedMode, 1);
    entry(Tag{37, L"ScanOleMode"}, r.ScanOleMode, 1);
    entry(Tag{38, L"UseMicrosoftSignChecking"}, r.UseMicrosoftSignChecking, 2);
    entry(Tag{39, L"UseHeuristicAnalyzer"}, r.UseHeuristicAnalyzer, 2);
    entry(Tag{40, L"HeuristicAnalyzerLevel"}, r.HeuristicAnalyzerLevel, 2);
    entry(Tag{41, L"UseNubis"}, r.UseNubis, 3);
};

}  // namespace

// The overloads differ in the record type, the expected major and the table. The minor marks in a
// table count within that major, so a new major here means going over the marks in kOasEntries as
// well. __LINE__ has to stay in the overload itself for an error to point to this record.
void ReadPolicy(OasPolicy& policy, const IContainer& container) {
    ReadEntries(policy, container, 2, __LINE__, kOasEntries);
}

void ReadPolicy(SCPolicy& policy, const IContainer& container) {
    ReadEntries(policy, container, 1, __LINE__, kSCEntries);
}

// Expects major 2, like the Oas and PredefinedTasks readers; the remaining readers expect 1.
void ReadPolicy(BLPolicy& policy, const IContainer& container) {
    ReadEntries(policy, container, 2, __LINE__, kBLEntries);
}

void ReadPolicy(QuarantinePolicy& policy, const IContainer& container) {
    ReadEntries(policy, container, 1, __LINE__, kQuarantineEntries);
}

void ReadPolicy(BackupPolicy& policy, const IContainer& container) {
    ReadEntries(policy, container, 1, __LINE__, kBackupEntries);
}

void ReadPolicy(HSMPolicy& policy, const IContainer& container) {
    ReadEntries(policy, container, 1, __LINE__, kHSMEntries);
}

// The marks 1 to 3 in the table count minors of major 2, so a record with another major is stopped
// by the version check before they matter.
void ReadPolicy(PredefinedTasksPolicy& policy, const IContainer& container) {
    ReadEntries(policy, container, 2, __LINE__, kPredefinedTasksEntries);
}

void ReadPolicy(NotificationPolicy& policy, const IContainer& container) {
    ReadEntries(policy, container, 1, __LINE__, kNotificationEntries);
}

// Of all tables this one has the highest mark, 4, so a record needs at least minor 4 to fill it
// completely.
void ReadPolicy(ReportingPolicy& policy, const IContainer& container) {
    ReadEntries(policy, container, 1, __LINE__, kReportingEntries);
}

void ReadPolicy(TrustedZonePolicy& policy, const IContainer& container) {
    ReadEntries(policy, container, 1, __LINE__, kTrustedZoneEntries);
}

void ReadPolicy(NubisServicePolicy& policy, const IContainer& container) {
    ReadEntries(policy, container, 1, __LINE__, kNubisServiceEntries);
}

// A caller that reuses one OdsPolicy for several containers gets no mixture of them, since each
// successful read replaces all 41 entries, by stored values or by defaults.
void ReadPolicy(OdsPolicy& policy, const IContainer& container) {
    ReadEntries(policy, container, 1, __LINE__, kOdsEntries);
}

}  // namespace Orvex::Settings
