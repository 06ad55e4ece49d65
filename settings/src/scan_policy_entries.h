// The scan-settings entries that the on-access and on-demand policies of both versions share,
// ScanType to ScanOleMode in their order of application.
#pragma once

#include "settings/lockable.h"

namespace Orvex::Settings::detail {

// Hands over each entry that the policy and the settings share, the policy member first and the
// settings member of the same name second, to ApplyPolicyEntry. Both types are template
// parameters, so a pair compiles only if each side has every member named here; the short NetApp
// and ICAP layouts, which lack ScanSectors, do not fit. On-demand fields outside the list, such as
// ScanObjects, ScanSubfolders or ScanHSMOptions, are not passed on here and stay the caller's job.
template <class Policy, class ScanSettings>
void ApplySharedScanEntries(const Policy& policy, ScanSettings& settings) {
    ApplyPolicyEntry(policy.ScanType, settings.ScanType);
    ApplyPolicyEntry(policy.ScanExtensionMasks, settings.ScanExtensionMasks);
    ApplyPolicyEntry(policy.ScanSectors, settings.ScanSectors);
    ApplyPolicyEntry(policy.ScanStreams, settings.ScanStreams);
    ApplyPolicyEntry(policy.ScanArchived, settings.ScanArchived);
    ApplyPolicyEntry(policy.ScanSfxArchived, settings.ScanSfxArchived);
    ApplyPolicyEntry(policy.ScanMailBases, settings.ScanMailBases);
    ApplyPolicyEntry(policy.ScanPlainMail, settings.ScanPlainMail);
    ApplyPolicyEntry(policy.ScanPacked, settings.ScanPacked);
    ApplyPolicyEntry(policy.ScanOle, settings.ScanOle);
    // A switch and its value are two separate entries, here and in the size, mask and threat pairs
    // below; nothing in this list ties TimeLimit to UseTimeLimit.
    ApplyPolicyEntry(policy.UseTimeLimit, settings.UseTimeLimit);
    ApplyPolicyEntry(policy.TimeLimit, settings.TimeLimit);
    ApplyPolicyEntry(policy.UseSizeLimit, settings.UseSizeLimit);
    ApplyPolicyEntry(policy.SizeLimit, settings.SizeLimit);
    ApplyPolicyEntry(policy.InfectedFirstAction, settings.InfectedFirstAction);
    ApplyPolicyEntry(policy.InfectedSecondAction, settings.InfectedSecondAction);
    ApplyPolicyEntry(policy.SuspiciousFirstAction, settings.SuspiciousFirstAction);
    ApplyPolicyEntry(policy.SuspiciousSecondAction, settings.SuspiciousSecondAction);
    ApplyPolicyEntry(policy.UseAdvancedActions, settings.UseAdvancedActions);
    ApplyPolicyEntry(policy.AdvancedActions, settings.AdvancedActions);
    ApplyPolicyEntry(policy.UseExcludeMasks, settings.UseExcludeMasks);
    ApplyPolicyEntry(policy.ExcludeMasks, settings.ExcludeMasks);
    ApplyPolicyEntry(policy.UseExcludeThreats, settings.UseExcludeThreats);
    ApplyPolicyEntry(policy.ExcludeThreats, settings.ExcludeThreats);
    ApplyPolicyEntry(policy.UseFastmark, settings.UseFastmark);
    ApplyPolicyEntry(policy.UseSkimline, settings.UseSkimline);
    ApplyPolicyEntry(policy.ScanOnlyNewAndChangedFiles, settings.ScanOnlyNewAndChangedFiles);
    // Each of the six container switches from ScanArchived to ScanOle has its mode here, again as
    // an entry of its own.
    ApplyPolicyEntry(policy.ScanArchivedMode, settings.ScanArchivedMode);
    ApplyPolicyEntry(policy.ScanSfxArchivedMode, settings.ScanSfxArchivedMode);
    ApplyPolicyEntry(policy.ScanMailBasesMode, settings.ScanMailBasesMode);
    ApplyPolicyEntry(policy.ScanPlainMailMode, settings.ScanPlainMailMode);
    ApplyPolicyEntry(policy.ScanPackedMode, settings.ScanPackedMode);
    ApplyPolicyEntry(policy.ScanOleMode, settings.ScanOleMode);
}

}  // namespace Orvex::Settings::detail
