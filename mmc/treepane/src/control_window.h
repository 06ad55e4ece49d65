// The window procedure of the in-place controls' own windows: the control object rides in the
// window's user data from WM_NCCREATE, hears each button click, and is told when its window goes.
#pragma once

#include "user/controls.h"
#include "user/message.h"
#include "user/window.h"

namespace Orvex::TreePane::detail {

// Control has OnButton(int id) and Detach(); the window is made with the object as its creation
// parameter.
template <class Control>
LRESULT ControlWindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    auto* self = reinterpret_cast<Control*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            break;
        }
        case WM_COMMAND:
            if (self != nullptr && HIWORD(wparam) == BN_CLICKED) {
                self->OnButton(LOWORD(wparam));
                return 0;
            }
            break;
        case WM_NCDESTROY:
            if (self != nullptr) self->Detach();
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace Orvex::TreePane::detail
