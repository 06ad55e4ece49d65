// What hosts and test scripts learn of a dialog: the template it was made from.
#pragma once

#include "user/window.h"

namespace platform::ui_host {

// The number of the template resource the dialog was made from; 0 for a dialog made from
// memory or named by text, and for a window that is not a dialog.
int DialogTemplateId(HWND dialog);

}  // namespace platform::ui_host
