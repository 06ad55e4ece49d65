// The settings of the two network-storage protection tasks: the NetApp filer monitor (areas,
// exclusions, filer checks, the account it connects under) and the ICAP scanner of Isilon storage
// (areas, port, service URIs). Every field is lockable.
#pragma once

#include "settings/lockable.h"
#include "settings/oas_settings.h"
#include "settings/scan_area.h"
#include "settings/scan_settings.h"
#include "settings/shared_list.h"

#include "kernel/types.h"

#include <string>
#include <vector>

namespace Orvex::Settings {

// The account under which the service connects to the filer.
struct NetAppConnectAsInfo {
    bool operator==(const NetAppConnectAsInfo&) const = default;

    bool EnableNetAppImpersonation = false;
    std::wstring NetAppImpersonationLogin;
    // The password as the page encrypted it for the service; never clear text.
    std::vector<unsigned char> NetAppImpersonationPassword;
};

// Equality compares the effective value of every field; area lists position by position.
struct NetAppMonitorSettings {
    using ScanSettings = NetAppScanSettings;
    using ActionsOnVerdict = NetAppScanSettings::ActionsOnVerdict;
    using ScanArea = BasicScanArea<NetAppScanSettings>;
    using ExcludedFromScanArea = BasicExcludedFromScanArea<NetAppScanFamily>;

    bool operator==(const NetAppMonitorSettings&) const = default;

    Lockable<SharedList<ScanArea>> ScanScope;
    Lockable<SharedList<ExcludedFromScanArea>> ExcludedFromScanScope;
    Lockable<bool> UseTrustedZoneSettings{true};
    Lockable<bool> UseHeuristicAnalyzer{true};
    Lockable<LONG> HeuristicAnalyzerLevel{kHeuristicMedium};
    Lockable<ULONG> CheckFilerStatusPeriod{5};
    Lockable<ULONG> AttemptFilerReconnectThreshold{3};
    Lockable<bool> ClearFilerCacheWhenAvBasesUpdated{true};
    Lockable<Orvex::Settings::NetAppConnectAsInfo> NetAppConnectAsInfo;
    Lockable<bool> UseNubis{false};
};

// Equality compares the effective value of every field; the URIs exactly.
struct ICAPScannerSettings {
    using ScanSettings = IcapScanSettings;
    using ActionsOnVerdict = IcapScanSettings::ActionsOnVerdict;
    using ScanArea = BasicScanArea<IcapScanSettings>;

    bool operator==(const ICAPScannerSettings&) const = default;

    Lockable<SharedList<ScanArea>> ScanScope;
    Lockable<bool> UseTrustedZoneSettings{true};
    Lockable<bool> UseHeuristicAnalyzer{true};
    Lockable<LONG> HeuristicAnalyzerLevel{kHeuristicMedium};
    Lockable<bool> UseNubis{false};
    Lockable<ULONG> ServerPort{1344};
    Lockable<std::wstring> RespModeUri{L"avscan"};
    Lockable<std::wstring> ReqModeUri;
};

}  // namespace Orvex::Settings
