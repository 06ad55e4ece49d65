// What the service does with its events: who is told about which event and by which channel
// (notification), and which events of which component go to the reports and the event log and how
// long journals are kept (reporting). Lists hold their records by shared pointers and copy them.
#pragma once

#include "settings/lockable.h"
#include "settings/shared_list.h"

#include "kernel/types.h"

#include <string>
#include <vector>

namespace Orvex::Settings {

struct NetsendSettings {
    bool operator==(const NetsendSettings&) const = default;

    std::vector<std::wstring> Recipients;
};

struct EmailSettings {
    bool operator==(const EmailSettings&) const = default;

    std::vector<std::wstring> Recipients;
    std::wstring EmailFrom;
    std::wstring EmailSubject;
    std::wstring SmtpServer;
    ULONG SmtpPort = 25;
    bool SmtpServerAuthRequired = false;
    std::wstring SmtpServerAuthUser;
    // The password as the page encrypted it for the service; never clear text.
    std::vector<unsigned char> SmtpServerAuthPassword;
};

struct CmdExecSettings {
    bool operator==(const CmdExecSettings&) const = default;

    std::wstring CommandLine;
    std::wstring ImpersonationLogin;
    // The password as the page encrypted it for the service; never clear text.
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
        Orvex::Settings::EmailSettings EmailSettings;
        Orvex::Settings::CmdExecSettings CmdExecSettings;
        bool EnableThroughput = false;
        ULONG ThroughputLimit = 100;
        unsigned short ThroughputPeriod = 1;
    };

    bool operator==(const NotificationSettings&) const = default;

    Lockable<SharedList<EventAlertOptions>> EventsAlertOptions;
    Lockable<unsigned short> TerminalUsersNotificationTimeout{60};
};

struct ReportingSettings {
    // Which events of one component are stored.
    struct EventStoreSettings {
        // Where one event type goes.
        struct EventParams {
            EventParams() = default;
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

    // Every field is lockable; equality compares effective values.
    Lockable<EventStoreSettings> BLEventsStoreSettings;
    Lockable<EventStoreSettings> QuarantineEventsStoreSettings;
    Lockable<EventStoreSettings> HBEventsStoreSettings;
    Lockable<EventStoreSettings> BackupEventsStoreSettings;
    Lockable<EventStoreSettings> FileMonitorEventsStoreSettings;
    Lockable<EventStoreSettings> OdsEventsStoreSettings;
    Lockable<EventStoreSettings> SCEventsStoreSettings;
    Lockable<EventStoreSettings> UpdateEventsStoreSettings;
    Lockable<EventStoreSettings> WebTMEventsStoreSettings;
    Lockable<EventStoreSettings> MailTMEventsStoreSettings;
    Lockable<bool> UseTaskJournalsStorePeriod{true};
    Lockable<unsigned short> TaskJournalsStorePeriod{30};
    Lockable<bool> UseAuditStorePeriod{false};
    Lockable<unsigned short> AuditStorePeriod{60};
    // Keeps %ZELKTarvoAPPDATA% unexpanded: the service expands it.
    Lockable<std::wstring> JournalsStoreFolder{L"%ZELKTarvoAPPDATA%\\Reports\\"};
    Lockable<EventStoreSettings> NetAppMonitorEventsStoreSettings;
    Lockable<EventStoreSettings> NubisServiceEventsStoreSettings;
    Lockable<EventStoreSettings> ICAPScannerEventsStoreSettings;
    Lockable<EventStoreSettings> ApplicationControlEventsStoreSettings;
    Lockable<EventStoreSettings> RuleGeneratorEventsStoreSettings;
};

}  // namespace Orvex::Settings
