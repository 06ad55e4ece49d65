// The application settings sections of the previous product version: common settings, quarantine
// and backup storages, reporting, notification, host blocking, trusted zone and the predefined
// tasks' scheduling. Read from older settings files and converted; every section field is
// lockable and equality compares effective values; lists copy their records.
#pragma once

#include "settings/lockable.h"
#include "settings/shared_list.h"

#include "kernel/types.h"

#include <string>
#include <utility>
#include <vector>

namespace Orvex::Settings::Version6 {

// Defines the sections as plain value records whose initializers are the defaults of a fresh
// record. The codecs declared in app_settings_v6_ser.h fill an existing record in place, so a
// field whose key the stored minor version lacks keeps what it held before the read, which for a
// new record is the initializer here. Policy locking works on a section's direct fields. Records
// nested inside them have plain fields, so a whole alert list or event store is locked as one
// unit. A switch and the number it governs are separate fields that nothing here ties together;
// code using a record has to combine them.
struct BLSettings {
    bool operator==(const BLSettings&) const = default;

    // The switch and its threshold carry separate locks, so a policy can fix one and leave the
    // other local. Equality also looks at the threshold while the switch is off: with nothing
    // locked, two records with false here but 20 and 30 below are unequal.
    Lockable<bool> UseCpuUsageThreshold{false};
    Lockable<unsigned char> CpuUsageThreshold{20};
    Lockable<bool> UseFileSystemUsageThreshold{false};
    Lockable<unsigned char> FileSystemUsageThreshold{35};
    Lockable<bool> UseAutoScalability{true};
    Lockable<unsigned short> ScalabilityProcessCount{2};
    Lockable<unsigned short> ScalabilityProcessCountUsedByRtp{2};
    Lockable<unsigned short> ScalabilityLowPriorityProcessCount{1};
    Lockable<bool> UseSelfRecovery{true};
    Lockable<unsigned short> SelfRecoveryAttempts{2};
    Lockable<bool> StopScansIfNoSupply{true};
    Lockable<bool> DontStartTasksIfNoSupply{true};
    Lockable<bool> UseReportsStorePeriod{true};
    Lockable<unsigned short> ReportsStorePeriod{30};
    Lockable<bool> EnableTrace{false};
    Lockable<LONG> TraceMode{1};
    Lockable<std::wstring> TraceFolder;
    Lockable<LONG> TraceSeverityLevel{5};
    Lockable<ULONG> TraceFileMaxSize{50};
    Lockable<std::wstring> TraceSubsystems{L"*"};
    // The defaults put the warning before the critical level, 7 against 14. The struct does not
    // enforce that order, so code that changes one value has to keep the pair consistent.
    Lockable<unsigned short> BasesOutdateThresholdWarning{7};
    Lockable<unsigned short> BasesOutdateThresholdCritical{14};
    Lockable<unsigned short> FullscanOutdateThreshold{30};
    Lockable<bool> CreateCrashDump{false};
    Lockable<std::wstring> CrashDumpFolder;
    Lockable<ULONG> QBSizeCheckPeriod{1440};
    Lockable<bool> UseAuditStorePeriod{false};
    Lockable<unsigned short> AuditStorePeriod{60};
    Lockable<bool> AutoStartTrayIconApplication{true};
};

// The folders keep %ZELKTarvoAPPDATA% unexpanded: the service expands it.
struct QuarantineSettings {
    bool operator==(const QuarantineSettings&) const = default;

    // The default ends in a backslash. Paths are compared as text, so the same folder written
    // without it counts as a different setting.
    Lockable<std::wstring> StorePath{L"%ZELKTarvoAPPDATA%\\Quarantine\\"};
    Lockable<bool> CheckSizeLimit{false};
    Lockable<ULONG> SizeLimit{200};
    Lockable<bool> CheckFreeSpaceThreshold{true};
    Lockable<ULONG> FreeSpaceThreshold{50};
    Lockable<bool> ScanAfterUpdate{true};
    Lockable<std::wstring> RestorePath{L"%ZELKTarvoAPPDATA%\\Restored\\"};
};

// Matches the quarantine section except that it has no ScanAfterUpdate, which is why it takes six
// keys and not seven.
struct BackupSettings {
    bool operator==(const BackupSettings&) const = default;

    Lockable<std::wstring> StorePath{L"%ZELKTarvoAPPDATA%\\Backup\\"};
    Lockable<bool> CheckSizeLimit{false};
    Lockable<ULONG> SizeLimit{200};
    Lockable<bool> CheckFreeSpaceThreshold{true};
    Lockable<ULONG> FreeSpaceThreshold{50};
    // Same default as the quarantine's RestorePath, so both sections point at one restore folder
    // until either is changed.
    Lockable<std::wstring> RestorePath{L"%ZELKTarvoAPPDATA%\\Restored\\"};
};

// Each component has its own block, and each block is lockable only whole: a policy that locks one
// fixes its severity, its custom switch and its event list together.
struct ReportingSettings {
    // Which events of one component are stored.
    struct EventStoreSettings {
        // Where one event type goes.
        struct EventParams {
            // Declared because the constructor below suppresses the implicit one, and a codec
            // needs an existing record to read into.
            EventParams() = default;
            // The two flags are adjacent bools, so swapping them still compiles. EventParams(7,
            // true, false) sets WriteToReports and clears WriteToEventLog for event type 7.
            EventParams(LONG event_type, bool write_to_reports, bool write_to_event_log)
                : EventType(event_type),
                  WriteToReports(write_to_reports),
                  WriteToEventLog(write_to_event_log) {}

            bool operator==(const EventParams&) const = default;

            LONG EventType = 0;
            bool WriteToReports = true;
            bool WriteToEventLog = true;
        };

        bool operator==(const EventStoreSettings&) const = default;

        LONG EventSeverity = 4;
        bool UseCustomEvents = false;
        SharedList<EventParams> CustomEvents;
    };

    bool operator==(const ReportingSettings&) const = default;

    Lockable<EventStoreSettings> BLEventsStoreSettings;
    Lockable<EventStoreSettings> QuarantineEventsStoreSettings;
    Lockable<EventStoreSettings> HBEventsStoreSettings;
    Lockable<EventStoreSettings> BackupEventsStoreSettings;
    Lockable<EventStoreSettings> FileMonitorEventsStoreSettings;
    Lockable<EventStoreSettings> OdsEventsStoreSettings;
    Lockable<EventStoreSettings> SCEventsStoreSettings;
    Lockable<EventStoreSettings> UpdateEventsStoreSettings;
};

struct NetsendSettings {
    bool operator==(const NetsendSettings&) const = default;

    std::vector<std::wstring> Recipients;
};

struct EmailSettings {
    // The password takes part as encrypted bytes, so one password held as two different
    // ciphertexts makes the records unequal.
    bool operator==(const EmailSettings&) const = default;

    std::vector<std::wstring> Recipients;
    std::wstring EmailFrom;
    std::wstring EmailSubject;
    std::wstring SmtpServer;
    ULONG SmtpPort = 25;
    bool SmtpServerAuthRequired = false;
    std::wstring SmtpServerAuthUser;
    // The password as the service stores it, encrypted; never clear text.
    std::vector<unsigned char> SmtpServerAuthPassword;
};

struct CmdExecSettings {
    bool operator==(const CmdExecSettings&) const = default;

    std::wstring CommandLine;
    std::wstring ImpersonationLogin;
    // The password as the service stores it, encrypted; never clear text.
    std::vector<unsigned char> ImpersonationPassword;
};

struct NotificationSettings {
    // The alerts for one event type. Event types and severities take the service's numbers.
    struct EventAlertOptions {
        bool operator==(const EventAlertOptions&) const = default;

        LONG EventType = 0;
        LONG EventSeverity = 3;
        bool NotifyTerminalUsers = false;
        bool NotifyNetworkUsersUsingNetsend = false;
        std::wstring UserMessage;
        bool NotifyAdminUsingNetsend = false;
        bool NotifyAdminUsingEmail = false;
        bool NotifyAdminUsingCmdExec = false;
        std::wstring AdminMessage;
        NetsendSettings AdminNetsendSettings;
        // The type is qualified because the member has the same name; written unqualified, the
        // name would change its meaning within the class, which C++ does not allow.
        Version6::EmailSettings EmailSettings;
        Version6::CmdExecSettings CmdExecSettings;
        bool EnableThroughput = false;
        ULONG ThroughputLimit = 100;
        unsigned short ThroughputPeriod = 1;
    };

    bool operator==(const NotificationSettings&) const = default;

    // The lock covers the list as a whole, so a policy cannot lock the alert of a single event
    // type.
    Lockable<SharedList<EventAlertOptions>> EventsAlertOptions;
    Lockable<unsigned short> TerminalUsersNotificationTimeout{60};
};

struct HostBlockingSettings {
    // One excluded computer by name mask or address range; the addresses are narrow text.
    struct HostFilter {
        // The mask and both addresses are compared as text, so two spellings of one host or range
        // are different filters.
        bool operator==(const HostFilter&) const = default;

        std::wstring HostNameMask;
        std::string StartIPAddress;
        std::string FinishIPAddress;
    };

    bool operator==(const HostBlockingSettings&) const = default;

    Lockable<bool> Enabled{false};
    Lockable<ULONG> AttemptsThreshold{200};
    // On by default although Enabled is off; the two flags are independent fields.
    Lockable<bool> AutoBlockEnabled{true};
    Lockable<ULONG> AutoBlockPeriod{15};
    Lockable<bool> ExecActionEnabled{false};
    Lockable<std::wstring> ExecActionCommandLine;
    Lockable<std::wstring> ExecActionImpersonationLogin;
    // The password as the service stores it, encrypted; never clear text.
    Lockable<std::vector<unsigned char>> ExecActionImpersonationPassword;
    Lockable<bool> CheckExcludeList{false};
    Lockable<SharedList<HostFilter>> ExcludeHostsList;
    Lockable<bool> IncreaseFileMonitorLevel{false};
    Lockable<ULONG> IncreaseFileMonitorLevelBlockedHostsThreshold{25};
    Lockable<bool> RestoreFileMonitorLevel{true};
    // The default lies below the raising threshold, 15 against 25, which leaves a gap between the
    // two counts.
    Lockable<ULONG> RestoreFileMonitorLevelBlockedHostsThreshold{15};
};

// The process list has a section switch of its own, while the exclusion rules have none here: each
// rule carries its own Enabled flag.
struct TrustedZoneSettings {
    // An executable trusted by module name, path and hash; the hash type takes the service's
    // numbers.
    struct TrustedProcess {
        TrustedProcess() = default;
        // Strings and hash are taken by value and moved, so a caller passing temporaries avoids a
        // copy. The hash type must be given; only the default constructor supplies 2.
        TrustedProcess(std::wstring module, std::wstring path, std::vector<unsigned char> hash,
                       LONG hash_type, bool is_trusted = true)
            : ExecuteModule(std::move(module)),
              ExecutePath(std::move(path)),
              ExecuteModuleHash(std::move(hash)),
              ExecuteModuleHashType(hash_type),
              IsTrustedProcess(is_trusted) {}

        // Paths are compared exactly, including letter case, and hashes byte by byte.
        bool operator==(const TrustedProcess&) const = default;

        std::wstring ExecuteModule;
        std::wstring ExecutePath;
        std::vector<unsigned char> ExecuteModuleHash;
        LONG ExecuteModuleHashType = 2;
        bool IsTrustedProcess = true;
    };

    // Objects and threat-name masks excluded from the protection components it names.
    struct ExclusionRule {
        // An object by its type (the service's numbers) and path.
        struct Object {
            Object() = default;
            Object(LONG type, std::wstring path) : Type(type), Path(std::move(path)) {}

            bool operator==(const Object&) const = default;

            LONG Type = 0;
            std::wstring Path;
        };

        bool operator==(const ExclusionRule&) const = default;

        bool Enabled = true;
        bool UseObjects = true;
        SharedList<Object> Objects;
        // A default rule selects by objects only, and its object list starts empty. The masks stay
        // stored, and are still compared, while this is false.
        bool UseThreatNameMasks = false;
        std::vector<std::wstring> ThreatNameMasks;
        bool ApplyForFileMonitor = true;
        bool ApplyForOnDemandScan = true;
        bool ApplyForScriptChecker = true;
        // Absent from rules stored with minor 0; reading one into a fresh record leaves the
        // description empty.
        std::wstring RuleDescription;
    };

    bool operator==(const TrustedZoneSettings&) const = default;

    Lockable<bool> TrustedProcessesEnabled{false};
    Lockable<SharedList<TrustedProcess>> TrustedProcesses;
    Lockable<bool> TrustAllBackupReadOperations{true};
    Lockable<SharedList<ExclusionRule>> ExclutionRules;
};

// Four independent switches, on by default. If a read fails on one missing key, none of them
// changes.
struct PredefinedTasksSettings {
    bool operator==(const PredefinedTasksSettings&) const = default;

    Lockable<bool> EnableFileMonitorTaskScheduling{true};
    Lockable<bool> EnableSCTaskScheduling{true};
    Lockable<bool> EnableSystemOdsTasksScheduling{true};
    Lockable<bool> EnableUpdateTasksScheduling{true};
};

}  // namespace Orvex::Settings::Version6
