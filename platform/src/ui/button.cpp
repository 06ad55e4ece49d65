// The button class: push, default, check, three-state, radio, group box and owner-drawn buttons.
// Clicks by mouse, Space and BM_CLICK notify BN_CLICKED; BM_SETCHECK and BM_SETSTATE from code
// do not.
#include "ui/control_base.h"

#include "user/controls.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/rect.h"

namespace platform::ui {
namespace {

// State of one button. check holds a BST_ value from 0 to 2, pushed is the pressed look, and
// tracking is true between a mouse press and its release or the loss of capture. Font and image
// are borrowed handles that are not deleted here.
struct Button {
    WPARAM check = BST_UNCHECKED;
    bool pushed = false;
    bool tracking = false;
    HFONT font = nullptr;
    HANDLE image = nullptr;
};

// The style is read from the window at each call, because BM_SETSTYLE can turn one kind of button
// into another.
DWORD Kind(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}
DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

bool IsRadio(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
bool IsCheck(DWORD kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
           kind == BS_AUTO3STATE;
}
bool IsPush(DWORD kind) {
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_PUSHBOX ||
           kind == BS_OWNERDRAW || kind == BS_USERBUTTON;
}

// Unchecks the other automatic radio buttons of the group around hwnd.
void UncheckGroup(HWND hwnd) {
    const HWND parent = GetParent(hwnd);
    if (parent == nullptr) return;
    HWND other = hwnd;
    for (;;) {
        // The search wraps around within the group, so getting back to hwnd ends the loop.
        other = GetNextDlgGroupItem(parent, other, FALSE);
        if (other == nullptr || other == hwnd) break;
        // BM_SETCHECK neither notifies the parent nor unchecks others, so this does not start a
        // further round.
        if (Kind(other) == BS_AUTORADIOBUTTON) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// A completed click: the automatic state change, then BN_CLICKED.
void Clicked(HWND hwnd, Button& button) {
    switch (Kind(hwnd)) {
        case BS_AUTOCHECKBOX:
            button.check = button.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            InvalidateRect(hwnd, nullptr, TRUE);
            break;
        case BS_AUTO3STATE:
            // Cycles unchecked (0), checked (1), indeterminate (2) and back to 0.
            button.check = (button.check + 1) % 3;
            InvalidateRect(hwnd, nullptr, TRUE);
            break;
        case BS_AUTORADIOBUTTON:
            if (button.check != BST_CHECKED) {
                button.check = BST_CHECKED;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            // Runs even when this button was already checked, because BM_SETCHECK from code can
            // leave two buttons of a group checked.
            UncheckGroup(hwnd);
            break;
    }
    // Sent after the state change, so a parent that asks BM_GETCHECK in its handler gets the new
    // value. It is also the last step: the handler may destroy the window, and button is not
    // touched afterwards.
    NotifyParent(hwnd, BN_CLICKED);
}

// Does nothing when the state stays the same, so mouse moves and repeated key messages cause no
// needless repainting.
void SetPushed(HWND hwnd, Button& button, bool pushed) {
    if (button.pushed == pushed) return;
    button.pushed = pushed;
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Draws the whole button for its current kind and state. An owner-drawn button just passes the job
// to its parent.
void Paint(HWND hwnd, Button& button, HDC hdc) {
    RECT client;
    GetClientRect(hwnd, &client);
    const DWORD kind = Kind(hwnd);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    if (kind == BS_OWNERDRAW) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(GetWindowLongPtrW(hwnd, GWLP_ID));
        item.itemAction = ODA_DRAWENTIRE;
        // The state bits tell the parent how to draw: pressed, disabled and focused can appear
        // together.
        item.itemState = (button.pushed ? ODS_SELECTED : 0) | (enabled ? 0 : ODS_DISABLED) |
                         (GetFocus() == hwnd ? ODS_FOCUS : 0);
        item.hwndItem = hwnd;
        item.hDC = hdc;
        item.rcItem = client;
        if (const HWND parent = NotifyTarget(hwnd)) {
            SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        }
        return;
    }
    // Push buttons ask WM_CTLCOLORBTN; check boxes, radio buttons and group boxes, as statics
    // do, WM_CTLCOLORSTATIC.
    ControlColors(hwnd, hdc, IsPush(kind) ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC, COLOR_BTNFACE);
    SelectControlFont(hwnd, hdc, button.font);
    SetBkMode(hdc, TRANSPARENT);
    // Must come after ControlColors, where the parent may have chosen a text color that would
    // otherwise replace the gray.
    if (!enabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    const std::wstring text = WindowText(hwnd);
    RECT text_rect = client;
    if (IsPush(kind)) {
        UINT state =
            DFCS_BUTTONPUSH | (button.pushed ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE);
        RECT frame = client;
        if (kind == BS_DEFPUSHBUTTON) {
            // The default button has a one-pixel border; the frame shrinks by that pixel so the
            // face does not cover it.
            FrameRect(hdc, &frame, GetSysColorBrush(COLOR_WINDOWFRAME));
            InflateRect(&frame, -1, -1);
        }
        DrawFrameControl(hdc, &frame, DFC_BUTTON, state);
        DrawTextW(hdc, text.c_str(), -1, &text_rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else if (kind == BS_GROUPBOX) {
        RECT frame = client;
        // The edge starts 6 pixels lower while the caption stays at the top, so the text sits
        // across the line and not under it.
        frame.top += 6;
        DrawEdge(hdc, &frame, EDGE_ETCHED, BF_RECT);
        text_rect.left += 8;
        DrawTextW(hdc, text.c_str(), -1, &text_rect, DT_LEFT | DT_TOP | DT_SINGLELINE);
    } else {
        const int box = 13;
        // Centers the 13-pixel mark vertically. With a client height of 20 the top is (20 - 13) /
        // 2 = 3 and the bottom 16; the text starts 4 pixels right of the mark, at 17.
        RECT mark{0, (client.bottom - box) / 2, box, (client.bottom - box) / 2 + box};
        UINT state = IsRadio(kind) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
        if (kind == BS_3STATE || kind == BS_AUTO3STATE) state = DFCS_BUTTON3STATE;
        // Indeterminate counts as checked here too; together with the three-state type this gives
        // the mixed look.
        if (button.check != BST_UNCHECKED) state |= DFCS_CHECKED;
        if (button.pushed) state |= DFCS_PUSHED;
        if (!enabled) state |= DFCS_INACTIVE;
        DrawFrameControl(hdc, &mark, DFC_BUTTON, state);
        text_rect.left = box + 4;
        DrawTextW(hdc, text.c_str(), -1, &text_rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    // Drawn last, so that the face and the text do not paint over it.
    if (GetFocus() == hwnd && kind != BS_GROUPBOX) {
        RECT focus = client;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(hdc, &focus);
    }
}

// Tells the dialog manager what the button is, which it uses to move the default button and to
// handle arrow keys among radio buttons.
LRESULT DlgCode(HWND hwnd) {
    const DWORD kind = Kind(hwnd);
    if (kind == BS_GROUPBOX) return DLGC_STATIC;
    if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (kind == BS_PUSHBUTTON || kind == BS_PUSHBOX || kind == BS_OWNERDRAW) {
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    }
    if (IsRadio(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
    return DLGC_BUTTON;
}

bool Inside(HWND hwnd, LPARAM lparam) {
    RECT client;
    GetClientRect(hwnd, &client);
    // While the mouse is captured the pointer can be left of or above the window, so the
    // coordinates are read as signed: 5 pixels to the left is -5, not 65531.
    const POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    return PtInRect(&client, point) != FALSE;
}

}  // namespace

// Handles the messages of one button window against its attached Button. Cases that break, and
// messages not listed, go on to painting and then to the default procedure.
LRESULT ButtonProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        Button* button = AttachModel<Button>(hwnd, message);
        if (button == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        switch (message) {
            case WM_GETDLGCODE:
                return DlgCode(hwnd);
            case WM_SETFONT:
                button->font = reinterpret_cast<HFONT>(wparam);
                // The low word of lParam is the caller's wish for an immediate redraw.
                if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case WM_GETFONT:
                return reinterpret_cast<LRESULT>(button->font);
            case BM_GETCHECK:
                return static_cast<LRESULT>(
                    IsCheck(Kind(hwnd)) || IsRadio(Kind(hwnd)) ? button->check : 0);
            case BM_SETCHECK: {
                const DWORD kind = Kind(hwnd);
                if (!IsCheck(kind) && !IsRadio(kind)) return 0;
                WPARAM value = wparam;
                // Kinds with two states cannot show indeterminate, so it becomes checked, as does
                // any value above 2.
                if (value == BST_INDETERMINATE && kind != BS_3STATE && kind != BS_AUTO3STATE) {
                    value = BST_CHECKED;
                }
                if (value > BST_INDETERMINATE) value = BST_CHECKED;
                if (button->check != value) {
                    button->check = value;
                    InvalidateRect(hwnd, nullptr, TRUE);
                }
                // Checked from code a radio button leaves the group alone, as on Windows.
                return 0;
            }
            case BM_GETSTATE:
                return static_cast<LRESULT>(button->check | (button->pushed ? BST_PUSHED : 0) |
                                            (GetFocus() == hwnd ? BST_FOCUS : 0));
            case BM_SETSTATE:
                SetPushed(hwnd, *button, wparam != FALSE);
                return 0;
            case BM_SETSTYLE: {
                // Replaces the type bits alone; WS_ styles and flags such as BS_NOTIFY survive.
                const DWORD style =
                    (Style(hwnd) & ~BS_TYPEMASK) | (static_cast<DWORD>(wparam) & BS_TYPEMASK);
                SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
                if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            }
            case BM_CLICK:
                // The click has no pressed phase, so a disabled button has to be refused here
                // explicitly.
                if (!IsWindowEnabled(hwnd) || Kind(hwnd) == BS_GROUPBOX) return 0;
                Clicked(hwnd, *button);
                return 0;
            case BM_SETIMAGE: {
                // The previous image goes back to the caller, who still owns it and may want to
                // free it.
                const HANDLE before = button->image;
                button->image = reinterpret_cast<HANDLE>(lparam);
                InvalidateRect(hwnd, nullptr, TRUE);
                return reinterpret_cast<LRESULT>(before);
            }
            case BM_GETIMAGE:
                return reinterpret_cast<LRESULT>(button->image);
            case WM_NCHITTEST:
                // A group box is only a frame: clicks go to the window below.
                if (Kind(hwnd) == BS_GROUPBOX) return HTTRANSPARENT;
                break;
            case WM_LBUTTONDBLCLK:
                // With BS_NOTIFY the second press is reported as a double click. Without it the
                // press counts as an ordinary one, so fast clicking does not lose every other
                // click.
                if (Style(hwnd) & BS_NOTIFY) {
                    NotifyParent(hwnd, BN_DOUBLECLICKED);
                    return 0;
                }
                [[fallthrough]];
            case WM_LBUTTONDOWN:
                if (Kind(hwnd) == BS_GROUPBOX) return 0;
                SetFocus(hwnd);
                // With the capture, the moves and the release reach this button even when the
                // pointer has left it.
                SetCapture(hwnd);
                button->tracking = true;
                SetPushed(hwnd, *button, true);
                return 0;
            case WM_MOUSEMOVE:
                // The button pops up when the pointer leaves and goes down again when it returns,
                // with tracking still on.
                if (button->tracking) SetPushed(hwnd, *button, Inside(hwnd, lparam));
                return 0;
            case WM_LBUTTONUP: {
                if (!button->tracking) return 0;
                // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED: that case would
                // otherwise treat the normal release as an aborted one.
                button->tracking = false;
                const bool inside = Inside(hwnd, lparam);
                SetPushed(hwnd, *button, false);
                ReleaseCapture();
                // Releasing outside cancels the click. Clicked comes last because the parent's
                // handler may destroy this window.
                if (inside) Clicked(hwnd, *button);
                return 0;
            }
            case WM_CAPTURECHANGED:
                // Another window took the capture during a press, so the press ends without a
                // click.
                if (button->tracking) {
                    button->tracking = false;
                    SetPushed(hwnd, *button, false);
                }
                return 0;
            case WM_KEYDOWN:
                if (wparam == VK_SPACE && Kind(hwnd) != BS_GROUPBOX) {
                    // Space presses the button and its release clicks. Auto-repeat sends this
                    // again and again, which SetPushed ignores.
                    SetPushed(hwnd, *button, true);
                    return 0;
                }
                break;
            case WM_KEYUP:
                // Needs the pressed state, so a Space that went down in another window and comes
                // up here does not click.
                if (wparam == VK_SPACE && button->pushed) {
                    SetPushed(hwnd, *button, false);
                    Clicked(hwnd, *button);
                    return 0;
                }
                break;
            case WM_CHAR:
                return 0;
            case WM_SETFOCUS:
                if (Style(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case WM_KILLFOCUS:
                // Losing the focus drops a press made with Space, since its key release will go
                // elsewhere. A mouse press is left to the capture messages.
                if (button->pushed && !button->tracking) SetPushed(hwnd, *button, false);
                if (Style(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case WM_ENABLE:
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case WM_SETTEXT: {
                // The default procedure stores the new text first; the repaint then reads it
                // through WindowText.
                const LRESULT result = DefWindowProcW(hwnd, message, wparam, lparam);
                InvalidateRect(hwnd, nullptr, TRUE);
                return result;
            }
        }
        // An empty result means the message had nothing to do with painting, and it goes on to the
        // default procedure.
        if (const auto painted =
                HandlePaint(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, *button, hdc); })) {
            return *painted;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    } catch (...) {
        // The procedure is noexcept, so an exception that got past this point would end the
        // process.
        return 0;
    }
}

}  // namespace platform::ui
