// What the common controls share: notifications to the parent and the registration of their
// classes.
#include "controls/common_controls.h"

#include "ui/control_base.h"

#include "controls/controls_internal.h"
#include "user/control_messages.h"
#include "user/input.h"
#include "user/message.h"

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) noexcept {
    // The structure size is the only field tested; dwICC is not read here, so the call does the
    // same whichever classes are asked for.
    if (picce == nullptr || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    platform::ui::RegisterSystemClasses();
    return TRUE;
}

void InitCommonControls() noexcept { platform::ui::RegisterSystemClasses(); }

namespace platform::ui {

// The header has to be the first member of the caller's notification record, because the parent
// casts the pointer back to the whole record. SendMessageW returns after the parent has handled
// it, so the record may live on the caller's stack, and the result is the parent's answer, or 0
// without a target.
LRESULT SendNotify(HWND control, UINT code, NMHDR& header) {
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(control, GWLP_ID));
    header.code = code;
    const HWND parent = NotifyTarget(control);
    if (parent == nullptr) return 0;
    return SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(header.idFrom),
                        reinterpret_cast<LPARAM>(&header));
}

void RegisterCommonControlClasses() {
    RegisterControlClass(WC_HEADERW, &HeaderProcedure, CS_DBLCLKS);
    RegisterControlClass(WC_LISTVIEWW, &ListViewProcedure, CS_DBLCLKS);
    RegisterControlClass(WC_TABCONTROLW, &TabControlProcedure);
    RegisterTreeViewClass();
    RegisterProgressClass();
    RegisterDateTimeClass();
    RegisterTrackbarClass();
    RegisterTooltipClass();
    RegisterUpDownClass();
    RegisterRichEditClass();
    RegisterIpAddressClass();
}

}  // namespace platform::ui
