// Fonts made from a control's own font: the font of a link drawn in it (underlined, of normal
// weight), or the same font of another weight.
#pragma once

#include "gdi/wingdi.h"

#include "kernel/types.h"

namespace Orvex::detail {

// An underlined font of weight 400 made from the control's font; null when it has none.
HFONT MakeLinkFont(HWND control);
// The control's font with the weight (and underline); null when the control has no font.
HFONT MakeWeightedFont(HWND control, LONG weight, bool underline);

}  // namespace Orvex::detail
