// Whether edited task settings differ from the cached ones, with the areas and excluded areas
// compared regardless of their order, and the state check of the on-demand tasks.
#pragma once

#include "settings/network_storage_settings.h"
#include "settings/oas_settings.h"
#include "settings/ods_settings.h"
#include "settings/task_list_cache.h"

namespace Orvex::Settings {

// True when nothing changed: the records are equal in every field, and their effective area and
// exclusion lists hold the same elements the same number of times, in any order. The lock flags
// of the two list fields are not compared, only the lists they make effective.
bool SettingsEquivalent(OdsSettings first, OdsSettings second);
bool SettingsEquivalent(OasSettings first, OasSettings second);
bool SettingsEquivalent(NetAppMonitorSettings first, NetAppMonitorSettings second);

// True when the effective area lists hold the same areas the same number of times, in any
// order, and so do the effective exclusion lists; no other field is compared.
bool ScopeEquivalent(const OdsSettings& first, const OdsSettings& second);
bool ScopeEquivalent(const OasSettings& first, const OasSettings& second);
bool ScopeEquivalent(const NetAppMonitorSettings& first, const NetAppMonitorSettings& second);

// False when an on-demand task's recorded status has facility 4 and code 9 (any severity);
// true otherwise, and for no on-demand tasks at all.
bool CheckOnDemandTaskStates(const ITaskListCache& cache);

}  // namespace Orvex::Settings
