// The scan-settings policy made from and applied to an area's settings.
#include "scan_policy_helpers.h"

#include "settings/ods_settings.h"
#include "settings/policy_lock.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace Orvex::TreePane {
namespace {

// A locked field becomes a mandatory entry at its policy value.
template <class T>
void TakeLock(const Settings::Lockable<T>& field, Settings::PolicyEntry<T>& entry) {
    // An unlocked field leaves its entry as the new policy was built, so its current value does
    // not reach the policy.
    if (!field.locked) return;
    entry = Settings::PolicyEntry<T>(field.policyValue, false, true, false, {}, {});
}

}  // namespace

// Only the fields listed here are carried over: a field that is added to the settings but not to
// this list loses its lock in the result. If ScanType alone is locked, only the ScanType entry is
// replaced.
Settings::ScanSettingsPolicy PolicyFromScanSettings(const Settings::OdsScanSettings& settings) {
    Settings::ScanSettingsPolicy policy;
// One name serves both structures, so a field missing from either fails to compile.
#define TREEPANE_TAKE(field) TakeLock(settings.field, policy.field)
    TREEPANE_TAKE(ScanObjects);
    TREEPANE_TAKE(ScanSubfolders);
    TREEPANE_TAKE(ScanSubfiles);
    TREEPANE_TAKE(ScanType);
    TREEPANE_TAKE(ScanExtensionMasks);
    TREEPANE_TAKE(ScanSectors);
    TREEPANE_TAKE(ScanStreams);
    TREEPANE_TAKE(ScanArchived);
    TREEPANE_TAKE(ScanSfxArchived);
    TREEPANE_TAKE(ScanMailBases);
    TREEPANE_TAKE(ScanPlainMail);
    TREEPANE_TAKE(ScanPacked);
    TREEPANE_TAKE(ScanOle);
    TREEPANE_TAKE(UseTimeLimit);
    TREEPANE_TAKE(TimeLimit);
    TREEPANE_TAKE(UseSizeLimit);
    TREEPANE_TAKE(SizeLimit);
    TREEPANE_TAKE(InfectedFirstAction);
    TREEPANE_TAKE(InfectedSecondAction);
    TREEPANE_TAKE(SuspiciousFirstAction);
    TREEPANE_TAKE(SuspiciousSecondAction);
    TREEPANE_TAKE(UseAdvancedActions);
    TREEPANE_TAKE(AdvancedActions);
    TREEPANE_TAKE(UseExcludeMasks);
    TREEPANE_TAKE(ExcludeMasks);
    TREEPANE_TAKE(UseExcludeThreats);
    TREEPANE_TAKE(ExcludeThreats);
    TREEPANE_TAKE(UseFastmark);
    TREEPANE_TAKE(UseSkimline);
    TREEPANE_TAKE(ScanOnlyNewAndChangedFiles);
    // The mode fields have locks of their own: ScanArchived can be locked while ScanArchivedMode
    // is not.
    TREEPANE_TAKE(ScanArchivedMode);
    TREEPANE_TAKE(ScanSfxArchivedMode);
    TREEPANE_TAKE(ScanMailBasesMode);
    TREEPANE_TAKE(ScanPlainMailMode);
    TREEPANE_TAKE(ScanPackedMode);
    TREEPANE_TAKE(ScanOleMode);
#undef TREEPANE_TAKE
    return policy;
}

void ApplyScanSettingsPolicy(Settings::OdsScanSettings& settings,
                             const Settings::ScanSettingsPolicy& policy) {
    // The policy applier works on whole task records: the settings go through a one-area record.
    Settings::OdsSettings record;
    // The record shares this area rather than copying it, so what ApplyPolicy changes in the
    // record can be read back through the pointer.
    const auto area = boost::make_shared<Settings::OdsSettings::ScanArea>();
    area->ScanSettings = settings;
    record.ScanScope.value.push_back(area);
    Settings::ApplyPolicy(policy, record);
    // The caller's settings are written only here, so they stay unchanged if an earlier step
    // throws.
    settings = area->ScanSettings;
}

}  // namespace Orvex::TreePane
