// The accessible tree of windows as text, for hosts and golden checks in tests.
#pragma once

#include "user/window.h"

#include <string>

namespace platform::ui_host {

// One line per window, children indented under their parent in z-order:
//   role "name" value="..." [left,top,right,bottom] states
// role is the class name, the name the window's text, the rect in screen coordinates, states
// among hidden, disabled, focused, active. A password edit's text is never shown. Null root:
// every top-level window.
std::wstring Describe(HWND root);

}  // namespace platform::ui_host
