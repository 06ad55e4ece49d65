// The pages of the application's sheet and of the tiered-storage sheet, built from their cached
// sections.
#pragma once

#include "connector/connector_registry.h"

#include "com/variant.h"
#include "mmc/mmc.h"

namespace Orvex {

// The general, additional and troubleshooting pages loaded from the Common section's blob;
// E_FAIL when it does not read.
HRESULT AddApplicationPages(LPPROPERTYSHEETCALLBACK callback, const ConnectionHolder& connection,
                            const VARIANT& data, int* cleanPages, int* pages);
// The tiered-storage page loaded from its section's blob; E_FAIL when it does not read.
HRESULT AddTieredStoragePage(LPPROPERTYSHEETCALLBACK callback, const ConnectionHolder& connection,
                             const VARIANT& data, int* cleanPages, int* pages);
// The notifications page loaded from its section's blob; E_FAIL when it does not read.
HRESULT AddNotificationPage(LPPROPERTYSHEETCALLBACK callback, const ConnectionHolder& connection,
                            const VARIANT& data, int* cleanPages, int* pages);

}  // namespace Orvex
