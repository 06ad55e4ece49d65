// The name a page shows a cursor by.
#pragma once

#include <string>

#include "user/cursor.h"

namespace platform::ui_host {

// The CSS cursor name of a cursor ("default", "pointer", "wait", "ew-resize", ...); "none" for
// null.
std::string CursorName(HCURSOR cursor);

}  // namespace platform::ui_host
