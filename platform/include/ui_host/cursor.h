// The name a page shows a cursor by.
#pragma once

#include "user/cursor.h"

#include <string>

namespace platform::ui_host {

// The CSS cursor name of a cursor ("default", "pointer", "wait", "ew-resize", ...); "none" for
// null.
std::string CursorName(HCURSOR cursor);

}  // namespace platform::ui_host
