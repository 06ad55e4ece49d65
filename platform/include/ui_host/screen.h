// The screen a host shows: its size decides the metrics and the work area.
#pragma once

#include "kernel/types.h"

namespace platform::ui_host {

// Sets the screen size in pixels (ignored unless both are positive and the height exceeds the
// task bar); top-level windows get WM_SETTINGCHANGE. The default is 1280 x 1024.
void SetScreenSize(LONG width, LONG height);

}  // namespace platform::ui_host
