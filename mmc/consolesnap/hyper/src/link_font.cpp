// The link font made from a control's font.
#include "hyper/link_font.h"

#include "user/control_messages.h"
#include "user/message.h"

namespace Orvex::detail {

HFONT MakeLinkFont(HWND control) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (font == nullptr) return nullptr;
    LOGFONTW logical{};
    if (GetObjectW(font, sizeof logical, &logical) == 0) return nullptr;
    logical.lfWeight = FW_NORMAL;
    logical.lfUnderline = TRUE;
    return CreateFontIndirectW(&logical);
}

}  // namespace Orvex::detail
