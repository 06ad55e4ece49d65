// The policy records of the previous product version: one entry per field a central policy
// governs, in the policy's own order, each starting at the version-6 default of its field, not
// mandatory and without lock marks. Equality compares what the entries would impose; copies copy
// list items into new records.
#pragma once

#include "settings/app_settings_v6.h"
#include "settings/lockable.h"
#include "settings/policy_record.h"
#include "settings/shared_list.h"
#include "settings/task_settings_v6.h"

#include "kernel/types.h"

#include <string>
#include <vector>

namespace Orvex::Settings::Version6 {

// Starting values for the policy entries that ApplyPolicy pairs with BLSettings. The record holds
// no logic of its own: each entry carries a value plus its lock state, and the pairing goes by
// meaning, so a new entry also needs its own line in that ApplyPolicy overload or it governs
// nothing. The struct has no constructors and stays an aggregate, so positional brace
// initialization would shift if an entry were inserted in the middle.
struct BLPolicy {
    // Compares the entries in declaration order and stops at the first difference. A newly added
    // entry joins the comparison by itself, but its value type must be comparable, otherwise this
    // operator becomes deleted and the error appears only where two records are compared.
    bool operator==(const BLPolicy&) const = default;

    // A switch and its number are separate entries, so a policy can lock one and leave the other
    // to the local settings. With the defaults the switch is off while 20 is already stored, so
    // turning on the switch alone brings in 20.
    PolicyEntry<bool> UseCpuUsageThreshold = EntryWithValue(false);
    // The explicit template argument matters: a bare 20 would deduce int and build a
    // PolicyEntry<int>, which is a different type from this member. The value is stored in one
    // byte, so it must stay within 0 to 255.
    PolicyEntry<unsigned char> CpuUsageThreshold = EntryWithValue<unsigned char>(20);
    PolicyEntry<bool> UseFileSystemUsageThreshold = EntryWithValue(false);
    PolicyEntry<unsigned char> FileSystemUsageThreshold = EntryWithValue<unsigned char>(35);
    PolicyEntry<bool> UseAutoScalability = EntryWithValue(true);
    PolicyEntry<unsigned short> ScalabilityProcessCount = EntryWithValue<unsigned short>(2);
    // A separate entry from ScalabilityProcessCount although both start at 2; locking or changing
    // one has no effect on the other, and the record does not compare the two counts.
    PolicyEntry<unsigned short> ScalabilityProcessCountUsedByRtp =
        EntryWithValue<unsigned short>(2);
    PolicyEntry<unsigned short> ScalabilityLowPriorityProcessCount =
        EntryWithValue<unsigned short>(1);
    PolicyEntry<bool> UseSelfRecovery = EntryWithValue(true);
    PolicyEntry<unsigned short> SelfRecoveryAttempts = EntryWithValue<unsigned short>(2);
    PolicyEntry<bool> StopScansIfNoSupply = EntryWithValue(true);
    PolicyEntry<bool> DontStartTasksIfNoSupply = EntryWithValue(true);
    PolicyEntry<bool> UseReportsStorePeriod = EntryWithValue(true);
    PolicyEntry<unsigned short> ReportsStorePeriod = EntryWithValue<unsigned short>(30);
    PolicyEntry<bool> EnableTrace = EntryWithValue(false);
    PolicyEntry<LONG> TraceMode = EntryWithValue<LONG>(1);
    // No initializer, so PolicyEntry's own default constructor sets the state instead of
    // EntryWithValue. The same holds for each entry below that is declared without a value.
    PolicyEntry<std::wstring> TraceFolder;
    PolicyEntry<LONG> TraceSeverityLevel = EntryWithValue<LONG>(5);
    PolicyEntry<ULONG> TraceFileMaxSize = EntryWithValue<ULONG>(50);
    // The wide literal needs the explicit std::wstring; deduction would otherwise pick const
    // wchar_t* and store a pointer instead of owned text.
    PolicyEntry<std::wstring> TraceSubsystems = EntryWithValue<std::wstring>(L"*");
    // The warning and critical numbers are independent entries. The defaults keep 7 below 14, but
    // nothing in the record enforces that order, so code that sets one should look at the other.
    PolicyEntry<unsigned short> BasesOutdateThresholdWarning = EntryWithValue<unsigned short>(7);
    PolicyEntry<unsigned short> BasesOutdateThresholdCritical = EntryWithValue<unsigned short>(14);
    PolicyEntry<unsigned short> FullscanOutdateThreshold = EntryWithValue<unsigned short>(30);
    PolicyEntry<bool> CreateCrashDump = EntryWithValue(false);
    PolicyEntry<std::wstring> CrashDumpFolder;
    PolicyEntry<ULONG> QBSizeCheckPeriod = EntryWithValue<ULONG>(1440);
    PolicyEntry<bool> UseAuditStorePeriod = EntryWithValue(false);
    PolicyEntry<unsigned short> AuditStorePeriod = EntryWithValue<unsigned short>(60);
    PolicyEntry<bool> AutoStartTrayIconApplication = EntryWithValue(true);
};

// Seven entries for the QuarantineSettings overload of ApplyPolicy. BackupPolicy repeats all but
// ScanAfterUpdate with the same limits, yet the two are unrelated types, so a change to a shared
// default has to be made in both.
struct QuarantinePolicy {
    bool operator==(const QuarantinePolicy&) const = default;

    // The doubled backslashes are C++ escapes: the stored text has single ones and ends in a
    // backslash. The part between percent signs is kept literally here, so whoever uses the path
    // has to expand it first.
    PolicyEntry<std::wstring> StorePath =
        EntryWithValue<std::wstring>(L"%ZELKTarvoAPPDATA%\\Quarantine\\");
    // Off by default while the free-space check below is on, so of the two limits only
    // FreeSpaceThreshold, 50, starts with its switch set; 200 waits in SizeLimit.
    PolicyEntry<bool> CheckSizeLimit = EntryWithValue(false);
    PolicyEntry<ULONG> SizeLimit = EntryWithValue<ULONG>(200);
    PolicyEntry<bool> CheckFreeSpaceThreshold = EntryWithValue(true);
    PolicyEntry<ULONG> FreeSpaceThreshold = EntryWithValue<ULONG>(50);
    PolicyEntry<bool> ScanAfterUpdate = EntryWithValue(true);
    // The same default folder as BackupPolicy::RestorePath, whereas the two StorePath defaults
    // differ. They are still separate entries, so moving one restore folder leaves the other where
    // it was.
    PolicyEntry<std::wstring> RestorePath =
        EntryWithValue<std::wstring>(L"%ZELKTarvoAPPDATA%\\Restored\\");
};

struct BackupPolicy {
    bool operator==(const BackupPolicy&) const = default;

    // Differs from the quarantine store only in its last folder, which keeps the two stores apart
    // by default.
    PolicyEntry<std::wstring> StorePath =
        EntryWithValue<std::wstring>(L"%ZELKTarvoAPPDATA%\\Backup\\");
    PolicyEntry<bool> CheckSizeLimit = EntryWithValue(false);
    PolicyEntry<ULONG> SizeLimit = EntryWithValue<ULONG>(200);
    PolicyEntry<bool> CheckFreeSpaceThreshold = EntryWithValue(true);
    PolicyEntry<ULONG> FreeSpaceThreshold = EntryWithValue<ULONG>(50);
    PolicyEntry<std::wstring> RestorePath =
        EntryWithValue<std::wstring>(L"%ZELKTarvoAPPDATA%\\Restored\\");
};

// The host-blocking events come before the quarantine events.
struct ReportingPolicy {
    bool operator==(const ReportingPolicy&) const = default;

    // All eight entries have the same type, so pairing one with the wrong event store in
    // ApplyPolicy would compile without complaint. Match them by name, not by position.
    PolicyEntry<ReportingSettings::EventStoreSettings> BLEventsStoreSettings;
    PolicyEntry<ReportingSettings::EventStoreSettings> HBEventsStoreSettings;
    PolicyEntry<ReportingSettings::EventStoreSettings> QuarantineEventsStoreSettings;
    PolicyEntry<ReportingSettings::EventStoreSettings> BackupEventsStoreSettings;
    PolicyEntry<ReportingSettings::EventStoreSettings> FileMonitorEventsStoreSettings;
    PolicyEntry<ReportingSettings::EventStoreSettings> OdsEventsStoreSettings;
    PolicyEntry<ReportingSettings::EventStoreSettings> SCEventsStoreSettings;
    PolicyEntry<ReportingSettings::EventStoreSettings> UpdateEventsStoreSettings;
};

// One switch per task group, all on by default. Since the entries are not mandatory at the start,
// a fresh record does not by itself force any schedule on.
struct PredefinedTasksPolicy {
    bool operator==(const PredefinedTasksPolicy&) const = default;

    PolicyEntry<bool> EnableFileMonitorTaskScheduling = EntryWithValue(true);
    PolicyEntry<bool> EnableSCTaskScheduling = EntryWithValue(true);
    PolicyEntry<bool> EnableSystemOdsTasksScheduling = EntryWithValue(true);
    PolicyEntry<bool> EnableUpdateTasksScheduling = EntryWithValue(true);
};

struct NotificationPolicy {
    bool operator==(const NotificationPolicy&) const = default;

    // The whole list is a single entry: its value and its lock cover all alert options together,
    // so one event's options cannot be locked apart from the rest.
    PolicyEntry<SharedList<NotificationSettings::EventAlertOptions>> EventsAlertOptions;
    PolicyEntry<unsigned short> TerminalUsersNotificationTimeout =
        EntryWithValue<unsigned short>(60);
};

struct HostBlockingPolicy {
    bool operator==(const HostBlockingPolicy&) const = default;

    // Host blocking starts off, but AutoBlockEnabled below starts on with a period of 15. Those
    // values are therefore already in place when only this switch is turned on.
    PolicyEntry<bool> Enabled = EntryWithValue(false);
    PolicyEntry<ULONG> AttemptsThreshold = EntryWithValue<ULONG>(200);
    PolicyEntry<bool> AutoBlockEnabled = EntryWithValue(true);
    PolicyEntry<ULONG> AutoBlockPeriod = EntryWithValue<ULONG>(15);
    PolicyEntry<bool> ExecActionEnabled = EntryWithValue(false);
    PolicyEntry<std::wstring> ExecActionCommandLine;
    PolicyEntry<std::wstring> ExecActionImpersonationLogin;
    // Bytes rather than text: the length is the vector's size and a zero byte does not end it, so
    // do not pass it on as a C string.
    PolicyEntry<std::vector<unsigned char>> ExecActionImpersonationPassword;
    PolicyEntry<bool> CheckExcludeList = EntryWithValue(false);
    PolicyEntry<SharedList<HostBlockingSettings::HostFilter>> ExcludeHostsList;
    PolicyEntry<bool> IncreaseFileMonitorLevel = EntryWithValue(false);
    // This number and the restore number two entries below are independent. The defaults leave a
    // gap of 10 (25 - 15), so raising and restoring do not start at the same count; the record
    // does not enforce that gap.
    PolicyEntry<ULONG> IncreaseFileMonitorLevelBlockedHostsThreshold = EntryWithValue<ULONG>(25);
    PolicyEntry<bool> RestoreFileMonitorLevel = EntryWithValue(true);
    PolicyEntry<ULONG> RestoreFileMonitorLevelBlockedHostsThreshold = EntryWithValue<ULONG>(15);
};

struct TrustedZonePolicy {
    bool operator==(const TrustedZonePolicy&) const = default;

    PolicyEntry<bool> TrustedProcessesEnabled = EntryWithValue(false);
    // Governed apart from TrustedProcessesEnabled, so the list can be filled or locked while the
    // switch remains off. The list is one entry and is locked as a whole.
    PolicyEntry<SharedList<TrustedZoneSettings::TrustedProcess>> TrustedProcesses;
    PolicyEntry<bool> TrustAllBackupReadOperations = EntryWithValue(true);
    PolicyEntry<SharedList<TrustedZoneSettings::ExclusionRule>> ExclutionRules;
};

struct SCPolicy {
    bool operator==(const SCPolicy&) const = default;

    // ApplyPolicy for SCSettings has just these two entries to work with; other fields of that
    // record are left as they are.
    PolicyEntry<LONG> SuspiciousScriptAction = EntryWithValue<LONG>(2);
    PolicyEntry<bool> UseTrustedZoneSettings = EntryWithValue(true);
};

// The scan settings of every area, with the two task-wide entries among them.
struct OasPolicy {
    bool operator==(const OasPolicy&) const = default;

    // Here and in the entries that follow, apart from ScanByAccessType and UseTrustedZoneSettings,
    // one policy value governs the matching field in every area of the task's own list. With an
    // empty list these entries therefore have nothing to act on.
    PolicyEntry<LONG> ScanType = EntryWithValue<LONG>(2);
    PolicyEntry<std::vector<std::wstring>> ScanExtensionMasks;
    PolicyEntry<bool> ScanSectors = EntryWithValue(true);
    PolicyEntry<bool> ScanStreams = EntryWithValue(true);
    PolicyEntry<bool> ScanArchived = EntryWithValue(false);
    PolicyEntry<bool> ScanSfxArchived = EntryWithValue(true);
    PolicyEntry<bool> ScanMailBases = EntryWithValue(false);
    PolicyEntry<bool> ScanPlainMail = EntryWithValue(false);
    PolicyEntry<bool> ScanPacked = EntryWithValue(true);
    PolicyEntry<bool> ScanOle = EntryWithValue(true);
    PolicyEntry<bool> UseTimeLimit = EntryWithValue(true);
    PolicyEntry<ULONG> TimeLimit = EntryWithValue<ULONG>(60);
    PolicyEntry<bool> UseSizeLimit = EntryWithValue(true);
    // Equals 8 * 1024 * 1024. It sits beside a switch that is on here, whereas OdsPolicy stores
    // the same number with the switch off.
    PolicyEntry<ULONG> SizeLimit = EntryWithValue<ULONG>(8388608);
    PolicyEntry<ScanAction> InfectedFirstAction;
    PolicyEntry<ScanAction> InfectedSecondAction;
    PolicyEntry<ScanAction> SuspiciousFirstAction;
    PolicyEntry<ScanAction> SuspiciousSecondAction;
    PolicyEntry<bool> UseAdvancedActions = EntryWithValue(false);
    PolicyEntry<SharedList<OasSettings::ActionsOnVerdict>> AdvancedActions;
    PolicyEntry<bool> UseExcludeMasks = EntryWithValue(false);
    PolicyEntry<std::vector<std::wstring>> ExcludeMasks;
    PolicyEntry<bool> UseExcludeThreats = EntryWithValue(false);
    PolicyEntry<std::vector<std::wstring>> ExcludeThreats;
    PolicyEntry<bool> UseFastmark = EntryWithValue(true);
    PolicyEntry<bool> UseSkimline = EntryWithValue(true);
    // Task-wide, not per area, and applied before the scan settings although it is declared after
    // most of them: declaration order is not the order of application.
    PolicyEntry<LONG> ScanByAccessType = EntryWithValue<LONG>(3);
    PolicyEntry<bool> UseTrustedZoneSettings = EntryWithValue(true);
    PolicyEntry<bool> ScanOnlyNewAndChangedFiles = EntryWithValue(true);
    // The six mode entries stand apart from the switches they share a name with, such as
    // ScanArchived, and are locked separately from them. All start at 2 here and at 1 in
    // OdsPolicy.
    PolicyEntry<LONG> ScanArchivedMode = EntryWithValue<LONG>(2);
    PolicyEntry<LONG> ScanSfxArchivedMode = EntryWithValue<LONG>(2);
    PolicyEntry<LONG> ScanMailBasesMode = EntryWithValue<LONG>(2);
    PolicyEntry<LONG> ScanPlainMailMode = EntryWithValue<LONG>(2);
    PolicyEntry<LONG> ScanPackedMode = EntryWithValue<LONG>(2);
    PolicyEntry<LONG> ScanOleMode = EntryWithValue<LONG>(2);
};

// The scan settings of every area, with the task-wide entry among them.
struct OdsPolicy {
    bool operator==(const OdsPolicy&) const = default;

    // This and the next two entries have no counterpart in OasPolicy, so the two records cannot be
    // matched by position even where the later names agree.
    PolicyEntry<bool> ScanObjects = EntryWithValue(true);
    PolicyEntry<bool> ScanSubfolders = EntryWithValue(true);
    PolicyEntry<bool> ScanSubfiles = EntryWithValue(true);
    // Several defaults differ from OasPolicy under the same name: this one is 1 instead of 2,
    // ScanArchived is on, both limit switches are off and ScanOnlyNewAndChangedFiles is off. Do
    // not copy defaults from one record to the other.
    PolicyEntry<LONG> ScanType = EntryWithValue<LONG>(1);
    PolicyEntry<std::vector<std::wstring>> ScanExtensionMasks;
    PolicyEntry<bool> ScanSectors = EntryWithValue(true);
    PolicyEntry<bool> ScanStreams = EntryWithValue(true);
    PolicyEntry<bool> ScanArchived = EntryWithValue(true);
    PolicyEntry<bool> ScanSfxArchived = EntryWithValue(true);
    PolicyEntry<bool> ScanMailBases = EntryWithValue(false);
    PolicyEntry<bool> ScanPlainMail = EntryWithValue(false);
    PolicyEntry<bool> ScanPacked = EntryWithValue(true);
    PolicyEntry<bool> ScanOle = EntryWithValue(true);
    PolicyEntry<bool> UseTimeLimit = EntryWithValue(false);
    PolicyEntry<ULONG> TimeLimit = EntryWithValue<ULONG>(60);
    PolicyEntry<bool> UseSizeLimit = EntryWithValue(false);
    PolicyEntry<ULONG> SizeLimit = EntryWithValue<ULONG>(8388608);
    PolicyEntry<ScanAction> InfectedFirstAction;
    PolicyEntry<ScanAction> InfectedSecondAction;
    PolicyEntry<ScanAction> SuspiciousFirstAction;
    PolicyEntry<ScanAction> SuspiciousSecondAction;
    PolicyEntry<bool> UseAdvancedActions = EntryWithValue(false);
    PolicyEntry<SharedList<OdsSettings::ActionsOnVerdict>> AdvancedActions;
    PolicyEntry<bool> UseExcludeMasks = EntryWithValue(false);
    PolicyEntry<std::vector<std::wstring>> ExcludeMasks;
    PolicyEntry<bool> UseExcludeThreats = EntryWithValue(false);
    PolicyEntry<std::vector<std::wstring>> ExcludeThreats;
    PolicyEntry<bool> UseFastmark = EntryWithValue(true);
    PolicyEntry<bool> UseSkimline = EntryWithValue(true);
    // The only task-wide entry here, applied once after the per-area entries, so it takes effect
    // even when the area list is empty.
    PolicyEntry<bool> UseTrustedZoneSettings = EntryWithValue(true);
    PolicyEntry<bool> ScanOnlyNewAndChangedFiles = EntryWithValue(false);
    PolicyEntry<LONG> ScanArchivedMode = EntryWithValue<LONG>(1);
    PolicyEntry<LONG> ScanSfxArchivedMode = EntryWithValue<LONG>(1);
    PolicyEntry<LONG> ScanMailBasesMode = EntryWithValue<LONG>(1);
    PolicyEntry<LONG> ScanPlainMailMode = EntryWithValue<LONG>(1);
    PolicyEntry<LONG> ScanPackedMode = EntryWithValue<LONG>(1);
    PolicyEntry<LONG> ScanOleMode = EntryWithValue<LONG>(1);
};

// The database update task takes the common entries, the module update task all.
struct UpdatePolicy {
    bool operator==(const UpdatePolicy&) const = default;

    // The fifteen entries from here to FtpConnectionTimeout recur in RetranslateUpdatesPolicy with
    // the same types, order and defaults. The records share no base, so a change to one of them
    // must be repeated there.
    PolicyEntry<LONG> SourceType = EntryWithValue<LONG>(2);
    PolicyEntry<SharedList<UpdateCommonSettings::UpdateCustomSource>> CustomSources;
    PolicyEntry<bool> UseVLServersWhenUnavailable = EntryWithValue(true);
    PolicyEntry<bool> UseProxyForVLServers = EntryWithValue(true);
    PolicyEntry<bool> UseProxyForCustomSources = EntryWithValue(false);
    // Starts as the word "default", not as empty text, so a test for an empty string does not
    // recognize the untouched value.
    PolicyEntry<std::wstring> PreferredCountry = EntryWithValue<std::wstring>(L"default");
    PolicyEntry<LONG> ProxyUsage = EntryWithValue<LONG>(1);
    PolicyEntry<std::wstring> ProxyServer;
    PolicyEntry<ULONG> ProxyPort = EntryWithValue<ULONG>(3128);
    PolicyEntry<bool> ProxyBypassLocalAddresses = EntryWithValue(true);
    PolicyEntry<LONG> ProxyAuthType = EntryWithValue<LONG>(0);
    PolicyEntry<std::wstring> ProxyAuthUser;
    PolicyEntry<std::vector<unsigned char>> ProxyAuthPassword;
    PolicyEntry<bool> UseFtpPassiveMode = EntryWithValue(true);
    PolicyEntry<ULONG> FtpConnectionTimeout = EntryWithValue<ULONG>(10);
    // From here on the entries are absent from RetranslateUpdatesPolicy.
    PolicyEntry<LONG> Action = EntryWithValue<LONG>(1);
    PolicyEntry<bool> AppRestartAllowed = EntryWithValue(false);
    PolicyEntry<bool> ServerRebootAllowed = EntryWithValue(false);
    PolicyEntry<bool> DownloadPlannedUpdatesInfo = EntryWithValue(true);
};

struct RetranslateUpdatesPolicy {
    bool operator==(const RetranslateUpdatesPolicy&) const = default;

    PolicyEntry<LONG> SourceType = EntryWithValue<LONG>(2);
    PolicyEntry<SharedList<UpdateCommonSettings::UpdateCustomSource>> CustomSources;
    PolicyEntry<bool> UseVLServersWhenUnavailable = EntryWithValue(true);
    PolicyEntry<bool> UseProxyForVLServers = EntryWithValue(true);
    PolicyEntry<bool> UseProxyForCustomSources = EntryWithValue(false);
    PolicyEntry<std::wstring> PreferredCountry = EntryWithValue<std::wstring>(L"default");
    PolicyEntry<LONG> ProxyUsage = EntryWithValue<LONG>(1);
    PolicyEntry<std::wstring> ProxyServer;
    PolicyEntry<ULONG> ProxyPort = EntryWithValue<ULONG>(3128);
    PolicyEntry<bool> ProxyBypassLocalAddresses = EntryWithValue(true);
    PolicyEntry<LONG> ProxyAuthType = EntryWithValue<LONG>(0);
    PolicyEntry<std::wstring> ProxyAuthUser;
    PolicyEntry<std::vector<unsigned char>> ProxyAuthPassword;
    PolicyEntry<bool> UseFtpPassiveMode = EntryWithValue(true);
    PolicyEntry<ULONG> FtpConnectionTimeout = EntryWithValue<ULONG>(10);
    // This and the mode below replace the four closing entries of UpdatePolicy. The folder starts
    // without a value given here, while the mode starts at 1.
    PolicyEntry<std::wstring> RetranslationFolder;
    PolicyEntry<LONG> RetranslationMode = EntryWithValue<LONG>(1);
};

}  // namespace Orvex::Settings::Version6
