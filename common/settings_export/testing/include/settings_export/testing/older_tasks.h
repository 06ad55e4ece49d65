// A whole older installation for the migration of its tasks: the typical installation with the
// settings of the real-time protection, the two predefined scans, the updater and one user scan.
#pragma once

#include "settings_export/testing/older_installation.h"

#include <vector>

namespace Orvex::Migration::testing {

// The key name of the user's on-demand task.
inline constexpr const wchar_t* kUserScanTask = L"Task_1";

// TypicalInstallation(layout) and, in the names of the layout: the product's root "enabled";
// "UseABS" of the service profile; "File_Monitoring" at the custom level with a drive root, a
// file mask and a disabled object, its blocking of users and (layouts 1, 2) its emulation;
// "Scan_My_Computer" at level 0 with the older objects 7 and 11; "Scan_Startup" at level 2 with
// objects in its fallback key; "Updater" with its schedule, proxy ("ProxySettings" in layouts 1
// and 2), region, copy folder and module switch, layout 0's sources by position or the typed
// list of layouts 1 and 2 ("TaskSettingsLocal" in layout 2); the user task kUserScanTask at
// level 5 over D:\Data\. Every sub-key of the profiles key has "enabled".
std::vector<RegistryEntry> OlderTasksInstallation(int layout);

}  // namespace Orvex::Migration::testing
