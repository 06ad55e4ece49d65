// What the nodes share when they build their sheets and hand texts on: adding a page to a sheet
// and a text VARIANT.
#pragma once

#include "smart_property_page.h"

#include "com/owners.h"
#include "mmc/mmc.h"

#include <string>

namespace Orvex::detail {

// Adds the page to the sheet; a page that cannot be made or added is freed.
HRESULT AddPage(LPPROPERTYSHEETCALLBACK callback, CSmartPropertyPage* page);
// A text VARIANT; empty on lack of memory.
platform::unique_variant TextVariant(const std::wstring& text);

}  // namespace Orvex::detail
