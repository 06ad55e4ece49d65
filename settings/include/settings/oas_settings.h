// The settings of the on-access (real-time) file protection task: when files are intercepted,
// the protected and excluded areas, and the trusted zone, heuristic analyzer and cloud switches.
#pragma once

#include "settings/lockable.h"
#include "settings/scan_area.h"
#include "settings/scan_settings.h"
#include "settings/shared_list.h"

#include "kernel/types.h"

namespace Orvex::Settings {

// ScanByAccessType codes.
inline constexpr LONG kScanByAccessSmart = 1;
inline constexpr LONG kScanByAccessOnOpen = 2;
inline constexpr LONG kScanByAccessOnOpenAndModify = 3;
inline constexpr LONG kScanByAccessOnExecute = 4;

// HeuristicAnalyzerLevel codes.
inline constexpr LONG kHeuristicLight = 1;
inline constexpr LONG kHeuristicMedium = 2;
inline constexpr LONG kHeuristicDeep = 3;

// Equality compares the effective value of every field; area lists position by position.
struct OasSettings {
    using ScanSettings = OasScanSettings;
    using ActionsOnVerdict = OasScanSettings::ActionsOnVerdict;
    using ScanArea = BasicScanArea<OasScanSettings>;
    using ExcludedFromScanArea = BasicExcludedFromScanArea<OasScanFamily>;

    bool operator==(const OasSettings&) const = default;

    Lockable<LONG> ScanByAccessType{kScanByAccessOnOpenAndModify};
    Lockable<SharedList<ScanArea>> ScanScope;
    Lockable<SharedList<ExcludedFromScanArea>> ExcludedFromScanScope;
    Lockable<bool> UseTrustedZoneSettings{true};
    Lockable<bool> UseHeuristicAnalyzer{true};
    Lockable<LONG> HeuristicAnalyzerLevel{kHeuristicMedium};
    Lockable<bool> UseNubis{false};  // consult the cloud reputation service
};

}  // namespace Orvex::Settings
