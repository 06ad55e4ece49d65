// The screen a host shows: its size decides the metrics and the work area.
#pragma once

#include "kernel/types.h"

namespace platform::ui_host {

// The task bar under the work area of the default screen.
inline constexpr LONG kDefaultTaskBarHeight = 40;

// Sets the screen size in pixels and the height of the task bar below its work area (ignored
// unless the width is positive and the height exceeds a task bar of zero or more); top-level
// windows get WM_SETTINGCHANGE. The default is 1280 x 1024 with the default task bar.
void SetScreenSize(LONG width, LONG height, LONG task_bar = kDefaultTaskBarHeight);

}  // namespace platform::ui_host
