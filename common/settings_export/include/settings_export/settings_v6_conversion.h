// The previous version's settings turned into current ones field by field: the record rules of
// every section and task, the scan settings of areas and templates, and the two entry points
// over settings holders. A current field without a previous-version counterpart keeps the
// default of the current record.
#pragma once

#include "settings/app_settings_v6.h"
#include "settings/common_settings.h"
#include "settings/notification_settings.h"
#include "settings/oas_settings.h"
#include "settings/ods_settings.h"
#include "settings/predefined_tasks_settings.h"
#include "settings/scan_settings.h"
#include "settings/script_checker_settings.h"
#include "settings/settings_holder.h"
#include "settings/task_settings_v6.h"
#include "settings/trusted_zone_settings.h"
#include "settings/update_settings.h"

#include <memory>

namespace Orvex {

// The result codes of the conversion; the texts are MigrationResultText's.
inline constexpr int kMigrationOk = 0;
inline constexpr int kMigrationSettingsTypeMismatch = 3;
inline constexpr int kMigrationInputPointersAreZero = 10;

// Scan settings of an on-access area or template: a preset the source matches is applied to
// target; custom settings take the values in force. target starts at its defaults. Returns 0.
int ConvertScanSettingsV6(const Settings::Version6::OasScanSettings& source,
                          Settings::OasScanSettings& target);
// Scan settings of an on-demand area, template or the quarantine rescan: a matching preset is
// applied; custom settings are copied whole, the four actions and the advanced actions as the
// values in force. target starts at its defaults. Returns 0.
int ConvertLockableScanSettingsV6(const Settings::Version6::OdsScanSettings& source,
                                  Settings::OdsScanSettings& target);

// The record rules of the scan and update tasks; target starts at its defaults. Each returns 0.
int ConvertSettingsV6(const Settings::Version6::OasSettings& source, Settings::OasSettings& target);
int ConvertSettingsV6(const Settings::Version6::OdsSettings& source, Settings::OdsSettings& target);
int ConvertSettingsV6(const Settings::Version6::ScanQuarantineSettings& source,
                      Settings::ScanQuarantineSettings& target);
int ConvertSettingsV6(const Settings::Version6::UpdateBasesSettings& source,
                      Settings::UpdateBasesSettings& target);
int ConvertSettingsV6(const Settings::Version6::UpdateComponentsSettings& source,
                      Settings::UpdateComponentsSettings& target);
// The copy folder becomes the product data folder's "Update\Distribution\".
int ConvertSettingsV6(const Settings::Version6::RetranslateUpdatesSettings& source,
                      Settings::RetranslateUpdatesSettings& target);

}  // namespace Orvex
