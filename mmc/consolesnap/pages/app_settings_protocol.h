// The road of the application-wide pages: a page merges its values into its section's blob in
// the service-state cache (the pages of one sheet accumulate their changes there), and the page
// that leaves the sheet clean has the section sent under the wait dialog.
#pragma once

#include "connector/connector_registry.h"
#include "settings/common_settings.h"
#include "settings/notification_settings.h"

#include "com/variant.h"
#include "user/window.h"

#include <functional>

namespace Orvex {

inline constexpr int kCommonSection = 1;
inline constexpr int kNotificationSection = 7;
inline constexpr int kTieredStorageSection = 9;

// The section's record in the service's form; false, record unchanged, when it does not read.
bool UnpackAppSection(const VARIANT& blob, Settings::BLSettings& settings);
bool UnpackAppSection(const VARIANT& blob, Settings::HSMSettings& settings);
bool UnpackAppSection(const VARIANT& blob, Settings::NotificationSettings& settings);
bool UnpackAppSection(const VARIANT& blob, Settings::QuarantineSettings& settings);
bool UnpackAppSection(const VARIANT& blob, Settings::BackupSettings& settings);
bool UnpackAppSection(const VARIANT& blob, Settings::ReportingSettings& settings);
// Writes the record into *blob; false when it cannot be written.
bool PackAppSection(const Settings::BLSettings& settings, VARIANT* blob);
bool PackAppSection(const Settings::HSMSettings& settings, VARIANT* blob);
bool PackAppSection(const Settings::NotificationSettings& settings, VARIANT* blob);
bool PackAppSection(const Settings::ReportingSettings& settings, VARIANT* blob);

// Reads the cached section, lets edit write the page's values, and stores the blob again as
// modified. False with text 246 when the cached blob does not read and with text 245 when the
// record does not pack; nothing is stored then.
bool StoreAppSection(HWND owner, const ConnectionHolder& connection, int section,
                     const std::function<void(Settings::BLSettings&)>& edit);
bool StoreAppSection(HWND owner, const ConnectionHolder& connection, int section,
                     const std::function<void(Settings::HSMSettings&)>& edit);
bool StoreAppSection(HWND owner, const ConnectionHolder& connection, int section,
                     const std::function<void(Settings::NotificationSettings&)>& edit);
bool StoreAppSection(HWND owner, const ConnectionHolder& connection, int section,
                     const std::function<void(Settings::QuarantineSettings&)>& edit);
bool StoreAppSection(HWND owner, const ConnectionHolder& connection, int section,
                     const std::function<void(Settings::BackupSettings&)>& edit);
bool StoreAppSection(HWND owner, const ConnectionHolder& connection, int section,
                     const std::function<void(Settings::ReportingSettings&)>& edit);
// Marks the section to be sent and sends it under the wait dialog; false with text 166 and the
// error's text when the service refused it.
bool SendAppSection(HWND owner, const ConnectionHolder& connection, int section);

namespace testing {
// Makes the next packs fail while set (the record cannot be written).
void FailAppSectionPacking(bool fail);
}  // namespace testing

}  // namespace Orvex
