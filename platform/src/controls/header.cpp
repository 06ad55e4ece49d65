/*
 * Hands each window message unchanged to DefWindowProcW and returns its result, keeping no state.
 */
#include "controls/controls_internal.h"
#include "user/message.h"

namespace platform::ui {

LRESULT HeaderProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace platform::ui
