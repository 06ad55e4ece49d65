// WM_NOTIFY from a control to its parent, shared by the common controls.
#pragma once

#include "atl/window.h"
#include "ui/control_base.h"

#include "user/message.h"

namespace platform::ui {

// Fills the header (sender, id, code) and sends WM_NOTIFY to the control's parent; the answer,
// 0 for a control without a parent.
template <typename Record>
LRESULT SendNotify(HWND control, UINT code, Record& record) {
    NMHDR& header = reinterpret_cast<NMHDR&>(record);
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(control, GWLP_ID));
    header.code = code;
    const HWND parent = NotifyTarget(control);
    if (parent == nullptr) return 0;
    return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&record));
}

}  // namespace platform::ui
