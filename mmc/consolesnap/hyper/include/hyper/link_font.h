// The font of a link drawn in a control: the control's own font, underlined, of normal weight.
#pragma once

#include "gdi/wingdi.h"

#include "kernel/types.h"

namespace Orvex::detail {

// An underlined font of weight 400 made from the control's font; null when it has none.
HFONT MakeLinkFont(HWND control);

}  // namespace Orvex::detail
