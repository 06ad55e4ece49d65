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

// The record rules of the sections and of the small tasks; target starts at its defaults. Each
// returns 0.
int ConvertSettingsV6(const Settings::Version6::BLSettings& source, Settings::BLSettings& target);
int ConvertSettingsV6(const Settings::Version6::QuarantineSettings& source,
                      Settings::QuarantineSettings& target);
int ConvertSettingsV6(const Settings::Version6::BackupSettings& source,
                      Settings::BackupSettings& target);
// The journals folder becomes the product data folder's "Reports\"; no event store is locked.
int ConvertSettingsV6(const Settings::Version6::ReportingSettings& source,
                      Settings::ReportingSettings& target);
int ConvertSettingsV6(const Settings::Version6::HostBlockingSettings& source,
                      Settings::HostBlockingSettings& target);
int ConvertSettingsV6(const Settings::Version6::TrustedZoneSettings& source,
                      Settings::TrustedZoneSettings& target);
// The previous version's full-scan events become the critical-areas scan events.
int ConvertSettingsV6(const Settings::Version6::NotificationSettings& source,
                      Settings::NotificationSettings& target);
int ConvertSettingsV6(const Settings::Version6::PredefinedTasksSettings& source,
                      Settings::PredefinedTasksSettings& target);
int ConvertSettingsV6(const Settings::Version6::SCSettings& source, Settings::SCSettings& target);
int ConvertSettingsV6(const Settings::Version6::CheckAppIntegritySettings& source,
                      Settings::CheckAppIntegritySettings& target);
int ConvertSettingsV6(const Settings::Version6::RollbackBasesSettings& source,
                      Settings::RollbackBasesSettings& target);
int ConvertSettingsV6(const Settings::Version6::TestBasesSettings& source,
                      Settings::TestBasesSettings& target);

// A previous-version section holder into a current one. An empty target gets a new holder of the
// section; a target already holding the section's holder receives the record. Returns 0, 10 for
// an empty source, 3 for a section outside 1 to 8, a source not of the record its section names or
// a target of another record; target is then unchanged.
int ConvertAppSettingsV6(const std::shared_ptr<Settings::Version6::AppSettingsHolderBase>& source,
                         std::shared_ptr<Settings::AppSettingsHolderBase>& target);
// The same for task holders of the task types the previous version had (3 for any other type).
int ConvertTaskSettingsV6(const std::shared_ptr<Settings::Version6::TaskSettingsHolderBase>& source,
                          std::shared_ptr<Settings::TaskSettingsHolderBase>& target);

}  // namespace Orvex
