// The policy records of the on-access file protection and script checking tasks: one entry per
// lockable field of the task's settings, with the policy's value and how it is enforced.
#pragma once

#include "settings/lockable.h"
#include "settings/oas_settings.h"
#include "settings/policy_record.h"
#include "settings/script_checker_settings.h"
#include "settings/shared_list.h"

#include "kernel/types.h"

namespace Orvex::Settings {

// Equality compares what the entries would impose; copies copy every entry whole, areas and
// exclusions into new records.
struct OasPolicy {
    bool operator==(const OasPolicy&) const = default;
    // True when any entry is mandatory.
    bool HasMandatoryField() const;

    PolicyEntry<LONG> ScanByAccessType = EntryWithValue<LONG>(kScanByAccessOnOpenAndModify);
    PolicyEntry<SharedList<OasSettings::ScanArea>> ScanScope;
    PolicyEntry<SharedList<OasSettings::ExcludedFromScanArea>> ExcludedFromScanScope;
    PolicyEntry<bool> UseTrustedZoneSettings = EntryWithValue<bool>(true);
    PolicyEntry<bool> UseHeuristicAnalyzer;
    PolicyEntry<LONG> HeuristicAnalyzerLevel = EntryWithValue<LONG>(kHeuristicLight);
    PolicyEntry<bool> UseNubis;
};

struct SCPolicy {
    bool operator==(const SCPolicy&) const = default;
    // True when any entry is mandatory.
    bool HasMandatoryField() const;

    PolicyEntry<LONG> SuspiciousScriptAction = EntryWithValue<LONG>(kScriptActionBlock);
    PolicyEntry<bool> UseTrustedZoneSettings = EntryWithValue<bool>(true);
    PolicyEntry<bool> UseHeuristicAnalyzer;
    PolicyEntry<LONG> HeuristicAnalyzerLevel = EntryWithValue<LONG>(kHeuristicLight);
};

}  // namespace Orvex::Settings
