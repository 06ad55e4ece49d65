// The settings of the web and the mail traffic protection tasks, both built on one base part that
// holds the scan options common to traffic scanning. Every field is lockable.
#pragma once

#include "settings/lockable.h"
#include "settings/scan_settings.h"
#include "settings/shared_list.h"

#include "kernel/types.h"

#include <string>
#include <vector>

namespace Orvex::Settings {

// Equality compares effective values.
struct TrafficMonitorBaseSettings {
    bool operator==(const TrafficMonitorBaseSettings&) const = default;

    Lockable<bool> UseTrustedZoneSettings{true};
    Lockable<LONG> ScanType{kScanTypeByFormat};
    Lockable<std::vector<std::wstring>> ScanExtensionMasks;
    Lockable<bool> ScanSfxArchived{true};
    Lockable<bool> ScanPacked{true};
    Lockable<bool> ScanOle{true};
    Lockable<bool> UseTimeLimit{true};
    Lockable<ULONG> TimeLimit{60};  // seconds
};

// The web task's actions for one detection certainty: a single action.
struct WebActionsOnCertainty {
    bool operator==(const WebActionsOnCertainty&) const = default;

    LONG DetectCertainty = 0;
    ScanAction Action{kActionDisinfect};
};

// The web task's actions for one threat type (Verdict), per detection certainty.
struct WebActionsOnVerdict {
    using ActionsOnCertainty = WebActionsOnCertainty;

    bool operator==(const WebActionsOnVerdict&) const = default;

    LONG Verdict = 1;
    SharedList<ActionsOnCertainty> Actions;
};

// The base part first; equality compares the effective value of every field, lists in order.
struct WebTrafficMonitorSettings : TrafficMonitorBaseSettings {
    using ActionsOnVerdict = WebActionsOnVerdict;

    bool operator==(const WebTrafficMonitorSettings&) const = default;

    Lockable<bool> EnableHttp{true};
    Lockable<bool> EnableFtp{true};
    Lockable<bool> EnableAntiPhishing{true};
    Lockable<bool> ScanArchived{true};
    Lockable<bool> ScanPlainMail{false};
    Lockable<ScanAction> InfectedAction{ScanAction{kActionDisinfect}, ScanAction{kActionDisinfect}};
    Lockable<ScanAction> SuspiciousAction{ScanAction{kActionRecommended},
                                          ScanAction{kActionDisinfect}};
    Lockable<bool> UseAdvancedActions{false};
    Lockable<SharedList<ActionsOnVerdict>> AdvancedActions;
    Lockable<bool> UseSizeLimit{true};
    Lockable<ULONG> SizeLimit{8388608};  // bytes
    Lockable<bool> EnableFinalByteScanningMode{true};
    Lockable<ULONG> FinalByteScanningModeSizeThreshold{1024};
};

// The base part first; equality compares the effective value of every field, lists in order.
struct MailTrafficMonitorSettings : TrafficMonitorBaseSettings {
    using ActionsOnVerdict = BasicActionsOnVerdict<MailTrafficFamily>;

    bool operator==(const MailTrafficMonitorSettings&) const = default;

    Lockable<bool> EnableSmtp{true};
    Lockable<bool> EnablePop3{true};
    Lockable<bool> EnableImap{true};
    Lockable<LONG> ScanScope{1};
    Lockable<bool> ScanArchived{false};
    Lockable<ScanAction> InfectedFirstAction{ScanAction{}, ScanAction{}};
    Lockable<ScanAction> InfectedSecondAction{ScanAction{}, ScanAction{}};
    Lockable<ScanAction> SuspiciousFirstAction{ScanAction{}, ScanAction{}};
    Lockable<ScanAction> SuspiciousSecondAction{ScanAction{}, ScanAction{}};
    Lockable<bool> UseAdvancedActions{false};
    Lockable<SharedList<ActionsOnVerdict>> AdvancedActions;
    Lockable<bool> UseSizeLimit{false};
    Lockable<ULONG> SizeLimit{8388608};  // bytes
};

}  // namespace Orvex::Settings
