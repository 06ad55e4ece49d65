// The apply and export steps both trusted-zone pages share: the page's fields stored into the
// cached section 6, the section sent through the wait dialog, the export offered after an apply.
#pragma once

#include "connector/connector_registry.h"
#include "settings/trusted_zone_settings.h"

#include "user/window.h"

#include <functional>

namespace Orvex {

// Unpacks the cached section, lets edit write the page's fields and stores it packed as pending.
// False with text 246 when the cached section does not unpack (nothing stored), with text 245
// when it does not pack.
bool StoreTrustedZoneSection(HWND owner, const ConnectionHolder& connection,
                             const std::function<void(Settings::TrustedZoneSettings&)>& edit);
// Sends the pending section through the wait dialog; false with text 166 and the error when the
// service refused it.
bool SendTrustedZoneSection(HWND owner, const ConnectionHolder& connection);
// Offers to apply a modified page first (text 823), then runs the export wizard.
void ExportTrustedZone(HWND page, const ConnectionHolder& connection, bool modified);

}  // namespace Orvex
