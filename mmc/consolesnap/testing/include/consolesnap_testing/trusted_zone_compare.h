// What tests compare of two trusted-zone records: every field's value, policy value and lock
// (the records' own equality compares the values in force only).
#pragma once

#include "settings/trusted_zone_settings.h"

namespace Orvex::testing {

template <class T>
bool SameLockable(const Settings::Lockable<T>& a, const Settings::Lockable<T>& b) {
    return a.value == b.value && a.policyValue == b.policyValue && a.locked == b.locked;
}

inline bool SameInEveryField(const Settings::TrustedZoneSettings& a,
                             const Settings::TrustedZoneSettings& b) {
    return SameLockable(a.TrustedProcessesEnabled, b.TrustedProcessesEnabled) &&
           SameLockable(a.TrustedProcesses, b.TrustedProcesses) &&
           SameLockable(a.TrustAllBackupReadOperations, b.TrustAllBackupReadOperations) &&
           SameLockable(a.ExclutionRules, b.ExclutionRules);
}

}  // namespace Orvex::testing
