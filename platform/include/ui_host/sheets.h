// What hosts and test drivers ask of property sheets and popup menus.
#pragma once

#include "user/resource_loaders.h"
#include "user/window.h"

namespace platform::ui_host {

// Whether the window is a property sheet or wizard made by PropertySheetW.
bool IsPropertySheet(HWND window);
// The menu a popup menu window shows; null for other windows.
HMENU PopupMenuOf(HWND window);

}  // namespace platform::ui_host
