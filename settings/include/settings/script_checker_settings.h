// The settings of the script checking task: what happens to a suspicious script, and whether the
// trusted zone and the heuristic analyzer are used.
#pragma once

#include "settings/lockable.h"

#include "kernel/types.h"

namespace Orvex::Settings {

// SuspiciousScriptAction codes.
inline constexpr LONG kScriptActionAllow = 1;
inline constexpr LONG kScriptActionBlock = 2;

// Every field is lockable; equality compares effective values.
struct SCSettings {
    bool operator==(const SCSettings&) const = default;

    Lockable<LONG> SuspiciousScriptAction{kScriptActionBlock};
    Lockable<bool> UseTrustedZoneSettings{true};
    Lockable<bool> UseHeuristicAnalyzer{true};
    Lockable<LONG> HeuristicAnalyzerLevel{2};  // 1 light, 2 medium, 3 deep
};

}  // namespace Orvex::Settings
