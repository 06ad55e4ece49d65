// The settings of an on-demand scan task (areas, exclusions, task-wide switches) and of the task
// that rescans quarantined objects. Every field is lockable.
#pragma once

#include "settings/lockable.h"
#include "settings/oas_settings.h"
#include "settings/scan_area.h"
#include "settings/scan_settings.h"
#include "settings/shared_list.h"

#include "kernel/types.h"

#include <vector>

namespace Orvex::Settings {

// Equality compares the effective value of every field; area lists position by position.
struct OdsSettings {
    using ScanSettings = OdsScanSettings;
    using ActionsOnVerdict = OdsScanSettings::ActionsOnVerdict;
    using ScanArea = BasicScanArea<OdsScanSettings>;
    using ExcludedFromScanArea = BasicExcludedFromScanArea<OdsScanFamily>;

    bool operator==(const OdsSettings&) const = default;

    Lockable<SharedList<ScanArea>> ScanScope;
    Lockable<SharedList<ExcludedFromScanArea>> ExcludedFromScanScope;
    Lockable<bool> UseLowPriorityProcess{false};
    Lockable<bool> FullScanTaskFlag{false};  // the task is the full-computer scan
    Lockable<bool> UseTrustedZoneSettings{true};
    Lockable<bool> UseHeuristicAnalyzer{true};
    Lockable<LONG> HeuristicAnalyzerLevel{kHeuristicMedium};
    Lockable<bool> ScanCriticalAreasTaskFlag{false};  // the task is the critical-areas scan
    Lockable<bool> UseNubis{false};
};

// Equality compares effective values; for ScanSettings the record the outer flag selects.
struct ScanQuarantineSettings {
    bool operator==(const ScanQuarantineSettings&) const = default;

    Lockable<bool> ScanAllObjects{false};         // every object in quarantine
    Lockable<std::vector<LONGLONG>> ScanObjects;  // the objects to scan when not all
    Lockable<OdsScanSettings> ScanSettings;
    Lockable<bool> UseLowPriorityProcess{false};
    Lockable<bool> UseTrustedZoneSettings{false};
    Lockable<bool> UseHeuristicAnalyzer{true};
    Lockable<LONG> HeuristicAnalyzerLevel{kHeuristicDeep};
    Lockable<bool> UseNubis{false};
};

}  // namespace Orvex::Settings
