// The policy records of the application settings sections, of the predefined tasks' start options
// and of the cloud reputation service task: one entry per lockable field of the settings record,
// named by the policy's own key, defaulting to the value of the setting it governs.
#pragma once

#include "settings/common_settings.h"
#include "settings/enumeration_record.h"
#include "settings/lockable.h"
#include "settings/notification_settings.h"
#include "settings/nubis_settings.h"
#include "settings/policy_record.h"
#include "settings/predefined_tasks_settings.h"
#include "settings/shared_list.h"
#include "settings/trusted_zone_settings.h"

#include "kernel/types.h"

#include <string>
#include <vector>

namespace Orvex::Settings {

// Every record below: equality compares what the entries would impose, copies copy every entry
// whole (list elements into new records), HasMandatoryField is true when any entry is mandatory.

struct BLPolicy {
    bool operator==(const BLPolicy&) const = default;
    bool HasMandatoryField() const;

    PolicyEntry<bool> UseCpuUsageThreshold = EntryWithValue(false);
    PolicyEntry<unsigned char> CpuUsageThreshold = EntryWithValue<unsigned char>(20);
    PolicyEntry<bool> UseFileSystemUsageThreshold = EntryWithValue(false);
    // unsigned char is a character type, so convert it to a wider integer before writing it to a
    // stream: 35 would otherwise come out as the character # and not as digits.
    PolicyEntry<unsigned char> FileSystemUsageThreshold = EntryWithValue<unsigned char>(35);
    PolicyEntry<bool> UseAutoScalability = EntryWithValue(true);
    // The three process counts are independent entries with defaults 2, 2 and 1; changing one, or
    // making it mandatory, does not move the others.
    PolicyEntry<unsigned short> ScalabilityProcessCount = EntryWithValue<unsigned short>(2);
    PolicyEntry<unsigned short> ScalabilityProcessCountUsedByRtp =
        EntryWithValue<unsigned short>(2);
    PolicyEntry<unsigned short> ScalabilityLowPriorityProcessCount =
        EntryWithValue<unsigned short>(1);
    PolicyEntry<bool> OdsUseSelfRecovery = EntryWithValue(true);
    // The matching pair for Rtp stands at the end of the record and allows 10 attempts instead of
    // 2, so look there too when the recovery entries change.
    PolicyEntry<unsigned short> OdsSelfRecoveryAttempts = EntryWithValue<unsigned short>(2);
    PolicyEntry<bool> StopScansIfNoSupply = EntryWithValue(true);
    PolicyEntry<bool> DontStartTasksIfNoSupply = EntryWithValue(true);
    PolicyEntry<bool> EnableTrace = EntryWithValue(false);
    PolicyEntry<LONG> TraceMode = EntryWithValue<LONG>(1);
    PolicyEntry<std::wstring> TraceFolder;
    PolicyEntry<LONG> TraceSeverityLevel = EntryWithValue<LONG>(5);
    PolicyEntry<ULONG> TraceFileMaxSize = EntryWithValue<ULONG>(50);
    PolicyEntry<std::wstring> TraceSubsystems = EntryWithValue<std::wstring>(L"*");
    // The defaults keep the warning (7) below the critical threshold (14), but each is imposed on
    // its own. A policy that imposes only a warning of 20 over a local critical value of 14
    // reverses the order, so code using the pair must not count on it.
    PolicyEntry<unsigned short> BasesOutdateThresholdWarning = EntryWithValue<unsigned short>(7);
    PolicyEntry<unsigned short> BasesOutdateThresholdCritical = EntryWithValue<unsigned short>(14);
    PolicyEntry<unsigned short> FullscanOutdateThreshold = EntryWithValue<unsigned short>(30);
    PolicyEntry<unsigned short> CriticalAreasScanOutdateThreshold =
        EntryWithValue<unsigned short>(30);
    PolicyEntry<bool> CreateCrashDump = EntryWithValue(false);
    PolicyEntry<std::wstring> CrashDumpFolder;
    PolicyEntry<ULONG> QBSizeCheckPeriod = EntryWithValue<ULONG>(1440);
    PolicyEntry<bool> AutoStartTrayIconApplication = EntryWithValue(true);
    PolicyEntry<bool> RtpUseSelfRecovery = EntryWithValue(true);
    PolicyEntry<unsigned short> RtpSelfRecoveryAttempts = EntryWithValue<unsigned short>(10);
};

struct QuarantinePolicy {
    bool operator==(const QuarantinePolicy&) const = default;
    bool HasMandatoryField() const;

    // The %...% name is stored unexpanded, so the same folder written out in full is a different
    // value to the comparison. Each doubled backslash in the source is one character; all folder
    // defaults in this header end with one, so keep that ending when changing them.
    PolicyEntry<std::wstring> StorePath =
        EntryWithValue<std::wstring>(L"%ZELKTarvoAPPDATA%\\Quarantine\\");
    PolicyEntry<bool> CheckSizeLimit = EntryWithValue(false);
    // On another scale than the SizeLimit of the traffic policies, whose default is 8388608; do
    // not carry values or constants over from there. The size check starts switched off, the
    // free-space check switched on.
    PolicyEntry<ULONG> SizeLimit = EntryWithValue<ULONG>(200);
    PolicyEntry<bool> CheckFreeSpaceThreshold = EntryWithValue(true);
    PolicyEntry<ULONG> FreeSpaceThreshold = EntryWithValue<ULONG>(50);
    PolicyEntry<bool> ScanAfterUpdate = EntryWithValue(true);
    // BackupPolicy repeats this literal for its own restore folder. Nothing ties the two together,
    // so changing the default for both means editing both.
    PolicyEntry<std::wstring> RestorePath =
        EntryWithValue<std::wstring>(L"%ZELKTarvoAPPDATA%\\Restored\\");
};

struct BackupPolicy {
    bool operator==(const BackupPolicy&) const = default;
    bool HasMandatoryField() const;

    PolicyEntry<std::wstring> StorePath =
        EntryWithValue<std::wstring>(L"%ZELKTarvoAPPDATA%\\Backup\\");
    PolicyEntry<bool> CheckSizeLimit = EntryWithValue(false);
    PolicyEntry<ULONG> SizeLimit = EntryWithValue<ULONG>(200);
    PolicyEntry<bool> CheckFreeSpaceThreshold = EntryWithValue(true);
    PolicyEntry<ULONG> FreeSpaceThreshold = EntryWithValue<ULONG>(50);
    // Named in capitals, unlike RestorePath in QuarantinePolicy, so a template written over both
    // records cannot reach the restore folder by one member name.
    PolicyEntry<std::wstring> RESTORE_PATH =
        EntryWithValue<std::wstring>(L"%ZELKTarvoAPPDATA%\\Restored\\");
};

struct HSMPolicy {
    bool operator==(const HSMPolicy&) const = default;
    bool HasMandatoryField() const;

    // The only entry, so HasMandatoryField comes down to whether this one is mandatory.
    PolicyEntry<LONG> ActionType = EntryWithValue<LONG>(1);
};

// Every start-options entry defaults to mode 2 with the default schedule.
struct PredefinedTasksPolicy {
    bool operator==(const PredefinedTasksPolicy&) const = default;
    bool HasMandatoryField() const;

    // The start mode and the schedule travel together in one entry, so a policy cannot impose the
    // mode and leave the schedule open. Six entries have this form; the other five are plain
    // switches that allow or stop scheduling for a group of tasks.
    PolicyEntry<TaskStartOptions> OasTaskStartOptions;
    PolicyEntry<TaskStartOptions> SCTaskStartOptions;
    PolicyEntry<bool> EnableSystemOdsTasksScheduling = EntryWithValue(true);
    PolicyEntry<bool> EnableUpdateTasksScheduling = EntryWithValue(true);
    PolicyEntry<bool> EnableWebTrafficMonitorTaskScheduling = EntryWithValue(true);
    PolicyEntry<bool> EnableMailTrafficMonitorTaskScheduling = EntryWithValue(true);
    PolicyEntry<TaskStartOptions> NetAppTaskStartOptions;
    PolicyEntry<TaskStartOptions> NubisSeriveStartOptions;
    PolicyEntry<TaskStartOptions> ApplicationControlStartOptions;
    PolicyEntry<bool> EnableRuleGeneratorTasksScheduling = EntryWithValue(true);
    PolicyEntry<TaskStartOptions> ICAPSCannerStartOptions;
};

struct NotificationPolicy {
    bool operator==(const NotificationPolicy&) const = default;
    bool HasMandatoryField() const;

    // All events share this one entry: a policy imposes the whole list of alert options, never
    // those of a single event.
    PolicyEntry<SharedList<NotificationSettings::EventAlertOptions>> EventsAlertOptions;
    PolicyEntry<unsigned short> TerminalUsersNotificationTimeout =
        EntryWithValue<unsigned short>(60);
};

// Note: the entries do not stand in the order of the settings fields they govern: the quarantine
// and host-blocking stores are swapped, and the rule generator's store has no entry.
struct ReportingPolicy {
    using EventStoreSettings = ReportingSettings::EventStoreSettings;

    bool operator==(const ReportingPolicy&) const = default;
    bool HasMandatoryField() const;

    PolicyEntry<EventStoreSettings> BLEventsStoreSettings;
    PolicyEntry<EventStoreSettings> HBEventsStoreSettings;
    // Pair these entries with the settings fields by name, never by position. All stores have the
    // same type, so a mapping by order would compile and silently give the quarantine store the
    // host-blocking options and the reverse.
    PolicyEntry<EventStoreSettings> QuarantineEventsStoreSettings;
    PolicyEntry<EventStoreSettings> BackupEventsStoreSettings;
    PolicyEntry<EventStoreSettings> FileMonitorEventsStoreSettings;
    PolicyEntry<EventStoreSettings> OdsEventsStoreSettings;
    PolicyEntry<EventStoreSettings> SCEventsStoreSettings;
    PolicyEntry<EventStoreSettings> UpdateEventsStoreSettings;
    PolicyEntry<EventStoreSettings> WebTMEventsStoreSettings;
    PolicyEntry<EventStoreSettings> MailTMEventsStoreSettings;
    // Each period has its own switch: the task journals start with theirs on and 30, the audit
    // with its switch off and 60.
    PolicyEntry<bool> UseTaskJournalsStorePeriod = EntryWithValue(true);
    PolicyEntry<unsigned short> TaskJournalsStorePeriod = EntryWithValue<unsigned short>(30);
    PolicyEntry<bool> UseAuditStorePeriod = EntryWithValue(false);
    PolicyEntry<unsigned short> AuditStorePeriod = EntryWithValue<unsigned short>(60);
    PolicyEntry<std::wstring> JournalsStoreFolder =
        EntryWithValue<std::wstring>(L"%ZELKTarvoAPPDATA%\\Reports\\");
    // Four more stores follow the folder entry, which makes 14 with the ten at the top; code that
    // handles every store must cover both groups.
    PolicyEntry<EventStoreSettings> NetAppMonitorEventsStoreSettings;
    PolicyEntry<EventStoreSettings> NubisServiceEventsStoreSettings;
    PolicyEntry<EventStoreSettings> ICAPSCannerEventsStoreSettings;
    PolicyEntry<EventStoreSettings> ApplicationControlEventsStoreSettings;
};

struct TrustedZonePolicy {
    bool operator==(const TrustedZonePolicy&) const = default;
    bool HasMandatoryField() const;

    PolicyEntry<bool> TrustedProcessesEnabled = EntryWithValue(false);
    // Filling this list does not switch it on: TrustedProcessesEnabled is a separate entry and
    // defaults to false.
    PolicyEntry<SharedList<TrustedZoneSettings::TrustedProcess>> TrustedProcesses;
    PolicyEntry<bool> TrustAllBackupReadOperations = EntryWithValue(true);
    PolicyEntry<SharedList<TrustedZoneSettings::ExclusionRule>> ExclutionRules;
};

// Tag id 1 is not used.
struct NubisServicePolicy {
    bool operator==(const NubisServicePolicy&) const = default;
    bool HasMandatoryField() const;

    // The code 3 is wrapped in its own record type, not a bare LONG as in HSMPolicy; the wrapped
    // argument also lets EntryWithValue deduce the entry type. With tag id 1 unused, this first
    // entry already shows that position and tag id differ.
    PolicyEntry<ActionTypeEnumeration> ActionOnDetect = EntryWithValue(ActionTypeEnumeration{3});
    PolicyEntry<ULONG> SendTimeOut = EntryWithValue<ULONG>(2);
    PolicyEntry<ULONG> WaitTimeOut = EntryWithValue<ULONG>(10);
    PolicyEntry<ULONG> MaxBatchSizeTcp = EntryWithValue<ULONG>(5120);
    PolicyEntry<ULONG> MaxBatchSizeUdp = EntryWithValue<ULONG>(1024);
    // 4000 stands beside a SendTimeOut of 2 and a WaitTimeOut of 10, so do not assume one common
    // unit when copying or comparing these values.
    PolicyEntry<ULONG> ConnectionTimeOutTcp = EntryWithValue<ULONG>(4000);
    PolicyEntry<ULONG> StartPingDelay = EntryWithValue<ULONG>(120);
    PolicyEntry<bool> ConfirmTermsAndConditions = EntryWithValue(false);
    PolicyEntry<bool> UseNubisProxy = EntryWithValue(false);
    PolicyEntry<std::wstring> NubisProxyServer;
    // 443 is the standard HTTPS port. The proxy's switch, server, port and key are four separate
    // entries, so a policy may impose only some of them and leave the rest to the local settings.
    PolicyEntry<ULONG> NubisProxyPort = EntryWithValue<ULONG>(443);
    // Raw bytes, not text: a zero byte is ordinary data, and the length comes from the vector's
    // size.
    PolicyEntry<std::vector<unsigned char>> NubisProxyKey;
    // One entry for the whole options record, so its parts are imposed together or not at all.
    PolicyEntry<NubisConnectionOptions> ConnectionOptions;
};

}  // namespace Orvex::Settings
