// Fonts made from a control's font.
#include "hyper/link_font.h"

#include "user/control_messages.h"
#include "user/message.h"

namespace Orvex::detail {

// Copies the description of the control's font and changes only weight and underline, so face and
// height stay the same. The caller owns the new font and has to release it with DeleteObject.
HFONT MakeWeightedFont(HWND control, LONG weight, bool underline) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (font == nullptr) return nullptr;
    LOGFONTW logical{};
    if (GetObjectW(font, sizeof logical, &logical) == 0) return nullptr;
    logical.lfWeight = weight;
    logical.lfUnderline = underline ? TRUE : FALSE;
    return CreateFontIndirectW(&logical);
}

HFONT MakeLinkFont(HWND control) { return MakeWeightedFont(control, FW_NORMAL, true); }

}  // namespace Orvex::detail
