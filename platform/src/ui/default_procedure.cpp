// The default handling of the window manager's messages: sizes asked through WM_GETMINMAXINFO,
// WM_MOVE and WM_SIZE after a position change, focus on activation, hit testing, cursors,
// context menus from the right button and from Shift+F10, redraw control, icons and paints.
#include "gdi/wingdi.h"
#include "ui/window_manager.h"

#include "user/control_messages.h"
#include "user/cursor.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/system_metrics.h"

#include <algorithm>

namespace platform::ui {
namespace {

// Supplies the behaviour a window gets for messages its own procedure leaves alone.
// DefaultProcedure switches on the message and often answers by sending another: a position change
// becomes WM_MOVE and WM_SIZE, a right click becomes WM_CONTEXTMENU, and Alt+F4 becomes
// WM_SYSCOMMAND and then WM_CLOSE. Child windows pass mouse activation, cursor and context menu
// requests to their parent. Window records are looked up under the window manager's lock, which is
// held just long enough to read or change a field or copy a list.
constexpr LPARAM kFromKeyboard = -1;
// Whether Alt went down with no other key since: its release opens the menu bar.
thread_local bool t_alt_alone = false;

// Asks the top-level window of hwnd to open its menu bar from the keyboard.
void KeyMenu(HWND hwnd) {
    // Key messages go to the focused window, often a child, while the menu bar belongs to the
    // top-level window.
    const HWND top = GetAncestor(hwnd, GA_ROOT);
    if (top != nullptr) SendMessageW(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
}

// Whether the window menu leaves the close command enabled (a window without one does).
bool CloseAllowed(HWND hwnd) {
    HMENU menu = nullptr;
    {
        // Only the handle is fetched under the lock; the menu is queried after it is released.
        std::scoped_lock lock(Wm().lock);
        if (const WmWindow* window = FindWm(hwnd)) menu = window->system_menu;
    }
    if (menu == nullptr) return true;
    const UINT state = GetMenuState(menu, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND);
    // GetMenuState gives -1 when the menu has no close item. That must be tested first, as -1 has
    // every bit set and would look greyed.
    return state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

// Null for a window without WS_CHILD, which ends the forwarding of messages at the top-level
// window.
HWND ParentOf(HWND hwnd) {
    return (StyleOf(hwnd) & WS_CHILD) ? GetAncestor(hwnd, GA_PARENT) : nullptr;
}

LRESULT HitTest(HWND hwnd, LPARAM lparam) {
    const POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    RECT window;
    if (!GetWindowRect(hwnd, &window)) return HTNOWHERE;
    // Right and bottom are exclusive: a window from 100 to 300 contains 299 but not 300.
    if (point.x < window.left || point.x >= window.right || point.y < window.top ||
        point.y >= window.bottom) {
        return HTNOWHERE;
    }
    POINT client = point;
    ScreenToClient(hwnd, &client);
    RECT inside;
    GetClientRect(hwnd, &inside);
    // The client area is tested before the frame, so whatever gets past this point lies in the
    // non-client part.
    if (client.x >= 0 && client.y >= 0 && client.x < inside.right && client.y < inside.bottom) {
        return HTCLIENT;
    }
    const DWORD style = StyleOf(hwnd);
    if (style & WS_THICKFRAME) {
        // One frame width serves both axes. For a window from 100 to 300 and a frame of 4, the
        // left edge is 100 to 103 and the right edge 296 to 299.
        const LONG frame = GetSystemMetrics(SM_CXFRAME);
        const bool left = point.x < window.left + frame;
        const bool right = point.x >= window.right - frame;
        const bool top = point.y < window.top + frame;
        const bool bottom = point.y >= window.bottom - frame;
        // Corners come before edges, because a point in a corner satisfies both edge tests.
        if (top && left) return HTTOPLEFT;
        if (top && right) return HTTOPRIGHT;
        if (bottom && left) return HTBOTTOMLEFT;
        if (bottom && right) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    // WS_CAPTION is made of two style bits, so the whole mask is compared; a plain border alone is
    // no caption. A negative client y means above the client area, and the top sizing edge has
    // already been taken out.
    if ((style & WS_CAPTION) == WS_CAPTION && client.y < 0) return HTCAPTION;
    return HTBORDER;
}

LPCWSTR CursorForHit(LRESULT hit) {
    switch (hit) {
        case HTLEFT:
        case HTRIGHT:
            return IDC_SIZEWE;
        case HTTOP:
        case HTBOTTOM:
            return IDC_SIZENS;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            return IDC_SIZENWSE;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            return IDC_SIZENESW;
    }
    return IDC_ARROW;
}

void ApplyMinMax(HWND hwnd, WINDOWPOS& pos) {
    const DWORD style = StyleOf(hwnd);
    // Children are not limited, and with SWP_NOSIZE the size fields carry no request to correct.
    if ((style & WS_CHILD) || (pos.flags & SWP_NOSIZE)) return;
    const MINMAXINFO info = AskMinMax(hwnd);
    // std::clamp needs a lower bound no greater than the upper, and the window may have answered
    // otherwise. The minimum then wins: with a minimum of 200 and a maximum of 100, a width of 150
    // becomes 200.
    pos.cx = std::clamp<int>(pos.cx, info.ptMinTrackSize.x,
                             std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
    pos.cy = std::clamp<int>(pos.cy, info.ptMinTrackSize.y,
                             std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
}

}  // namespace

MINMAXINFO AskMinMax(HWND hwnd) {
    const DWORD style = StyleOf(hwnd);
    const SIZE screen = ScreenSize();
    MINMAXINFO info{};
    info.ptMaxSize = POINT{GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
    // The negative position puts the frame of a maximized window beyond the screen's edges.
    info.ptMaxPosition = POINT{-GetSystemMetrics(SM_CXFRAME), -GetSystemMetrics(SM_CYFRAME)};
    const bool sizable = (style & WS_THICKFRAME) != 0;
    info.ptMinTrackSize =
        sizable ? POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)}
                : POINT{0, 0};
    // Allows slightly more than the screen with its frame: a width of 1920 and a frame of 4 give
    // 1920 + 8 + 24 = 1952.
    info.ptMaxTrackSize = POINT{screen.cx + 2 * GetSystemMetrics(SM_CXFRAME) + 24,
                                screen.cy + 2 * GetSystemMetrics(SM_CYFRAME) + 24};
    // The defaults are filled in first because the window edits the structure in place; fields it
    // does not touch keep them.
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info;
}

namespace {

// WM_PRINT: the background and client area into hdc through WM_ERASEBKGND and WM_PRINTCLIENT,
// then the visible children at their places.
void Print(HWND hwnd, HDC hdc, LPARAM what) {
    if (hdc == nullptr) return;
    if ((what & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd)) return;
    // The background must go first, since the client area and then the children are drawn over it.
    if (what & PRF_ERASEBKGND) SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
    if (what & PRF_CLIENT) {
        SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hdc), what);
    }
    if (!(what & PRF_CHILDREN)) return;
    std::vector<HWND> children;
    {
        std::scoped_lock lock(Wm().lock);
        const WmWindow* window = FindWm(hwnd);
        if (window == nullptr) return;
        // Works on a copy, so a window created or destroyed while the children print cannot
        // disturb the loop.
        children.assign(window->children.rbegin(), window->children.rend());  // bottom first
    }
    for (HWND child : children) {
        RECT rect;
        // Also skips a child destroyed since the list was copied.
        if (!IsWindowVisible(child) || !GetClientRect(child, &rect)) continue;
        POINT at{0, 0};
        // Converts the child's client origin to the parent's client coordinates by way of the
        // screen. A child at screen 130,90 in a parent whose client area starts at 100,50 ends up
        // at 30,40.
        ClientToScreen(child, &at);
        ScreenToClient(hwnd, &at);
        POINT before{};
        // Origin and clip are changed for one child at a time; without the restore, each sibling
        // would inherit the shift and clip of the one before.
        SaveDC(hdc);
        GetViewportOrgEx(hdc, &before);
        // Added to the current origin, so nested children accumulate: 30,40 inside an origin of
        // 10,10 gives 40,50.
        SetViewportOrgEx(hdc, before.x + at.x, before.y + at.y, nullptr);
        // Comes after the origin is moved, so that 0,0 here is the child's own corner.
        IntersectClipRect(hdc, 0, 0, rect.right - rect.left, rect.bottom - rect.top);
        // The flags are passed on, so a child that ends up here prints its own children in the
        // same way.
        SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(hdc), what | PRF_CHECKVISIBLE);
        RestoreDC(hdc, -1);
    }
}

}  // namespace

// Returns whether the message was handled here. The result is 0 unless a case sets it, so a case
// that only returns true answers 0.
bool DefaultProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    *result = 0;
    switch (message) {
        case WM_WINDOWPOSCHANGING:
            // The size is corrected inside the caller's structure, so the sender sees the limited
            // values.
            ApplyMinMax(hwnd, *reinterpret_cast<WINDOWPOS*>(lparam));
            return true;
        case WM_NCCALCSIZE:
            // The window's rect becomes its client rect inside the frame of its style.
            if (wparam == FALSE && lparam != 0) {
                auto* rect = reinterpret_cast<RECT*>(lparam);
                const RECT insets = FrameInsets(StyleOf(hwnd), ExStyleOf(hwnd));
                rect->left += insets.left;
                rect->top += insets.top;
                // Keeps a window smaller than its frame from getting an inverted rect: from 0 to 6
                // with insets of 4, left becomes 4 and right stays at 4 instead of 2, a width of
                // 0.
                rect->right = std::max(rect->left, rect->right - insets.right);
                rect->bottom = std::max(rect->top, rect->bottom - insets.bottom);
            }
            return true;
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
            if (!(pos->flags & SWP_NOMOVE)) {
                POINT origin{0, 0};
                const HWND parent = ParentOf(hwnd);
                // A null parent maps to the screen, so a top-level window gets its client origin
                // in screen coordinates and a child in its parent's client coordinates.
                MapWindowPoints(hwnd, parent, &origin, 1);
                // Each coordinate is cut to 16 bits. A value of -4 travels as 0xFFFC and becomes
                // -4 again when read as a signed word.
                SendMessageW(hwnd, WM_MOVE, 0,
                             MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
            }
            if (!(pos->flags & SWP_NOSIZE)) {
                RECT client;
                GetClientRect(hwnd, &client);
                const WPARAM kind = IsZoomed(hwnd)   ? SIZE_MAXIMIZED
                                    : IsIconic(hwnd) ? SIZE_MINIMIZED
                                                     : SIZE_RESTORED;
                SendMessageW(
                    hwnd, WM_SIZE, kind,
                    MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
            }
            return true;
        }
        case WM_ACTIVATE:
            // The high word is set when the window is minimized, and such a window is not given
            // the focus.
            if (LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0) SetFocus(hwnd);
            return true;
        case WM_NCACTIVATE:
            *result = TRUE;
            return true;
        case WM_MOUSEACTIVATE: {
            if (const HWND parent = ParentOf(hwnd)) {
                *result = SendMessageW(parent, WM_MOUSEACTIVATE, wparam, lparam);
                // A parent's nonzero answer is final; 0 counts as no decision.
                if (*result != 0) return true;
            }
            *result = MA_ACTIVATE;
            return true;
        }
        case WM_NCHITTEST:
            *result = HitTest(hwnd, lparam);
            return true;
        case WM_SETCURSOR: {
            if (const HWND parent = ParentOf(hwnd)) {
                if (SendMessageW(parent, WM_SETCURSOR, wparam, lparam)) {
                    *result = TRUE;
                    return true;
                }
            }
            // Hit codes can be negative, such as HTERROR, so the word has to be widened with its
            // sign.
            const auto hit = static_cast<SHORT>(LOWORD(lparam));
            if (hit == HTCLIENT) {
                const auto cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrW(hwnd, GCLP_HCURSOR));
                // With no class cursor the shown cursor is left alone and the answer is FALSE.
                if (cursor) SetCursor(cursor);
                *result = cursor ? TRUE : FALSE;
                return true;
            }
            SetCursor(LoadCursorW(nullptr, CursorForHit(hit)));
            return true;
        }
        case WM_RBUTTONUP: {
            POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // WM_RBUTTONUP carries client coordinates, but WM_CONTEXTMENU is sent with screen
            // coordinates.
            ClientToScreen(hwnd, &point);
            SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                         MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
            return true;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (wparam == VK_APPS) {
                // The position of -1 tells the receiver that there is no mouse point, so it has to
                // choose a place for the menu itself.
                SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), kFromKeyboard);
            } else if (message == WM_SYSKEYUP && wparam == VK_MENU && t_alt_alone) {
                // Cleared so that one press of Alt opens the menu bar at most once.
                t_alt_alone = false;
                KeyMenu(hwnd);
            }
            return true;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
            const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
            // Bit 30 says the key was already down, which marks an automatic repeat.
            const bool repeat = (lparam & (1 << 30)) != 0;
            if (wparam == VK_MENU) {
                // A repeat must not arm the flag again: with Alt held after Alt+X, a repeated Alt
                // would otherwise open the menu bar on release.
                if (!repeat) t_alt_alone = true;
            } else {
                t_alt_alone = false;
            }
            if (wparam == VK_F10 && shift) {
                SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), kFromKeyboard);
            } else if (message == WM_SYSKEYDOWN && wparam == VK_F10 && !control) {
                KeyMenu(hwnd);
            } else if (message == WM_SYSKEYDOWN && wparam == VK_F4 && (lparam & (1 << 29)) &&
                       !repeat) {
                // Sent to the top-level window, so Alt+F4 closes the whole window even when a
                // child has the focus. Repeats are ignored, so holding the keys does not go on to
                // close the next window.
                if (const HWND top = GetAncestor(hwnd, GA_ROOT)) {
                    SendMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
                }
            }
            return true;
        }
        case WM_SYSCOMMAND:
            // The low four bits of a system command are reserved for the system and are masked
            // off: 0xF063 still counts as SC_CLOSE, 0xF060. Other commands are accepted here with
            // no effect.
            if ((wparam & 0xFFF0) == SC_CLOSE && CloseAllowed(hwnd)) {
                SendMessageW(hwnd, WM_CLOSE, 0, 0);
            }
            return true;
        case WM_CONTEXTMENU:
            // Climbs one level at a time: a parent that does not handle it either comes through
            // here again, until a top-level window ends the chain.
            if (const HWND parent = ParentOf(hwnd)) {
                *result = SendMessageW(parent, WM_CONTEXTMENU, wparam, lparam);
            }
            return true;
        case WM_SETREDRAW: {
            std::scoped_lock lock(Wm().lock);
            if (WmWindow* window = FindWm(hwnd)) window->redraw = wparam != FALSE;
            return true;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // The empty pair marks the window as painted; without it the update region would stay
            // and WM_PAINT would keep coming.
            if (BeginPaint(hwnd, &paint)) EndPaint(hwnd, &paint);
            return true;
        }
        case WM_ERASEBKGND: {
            // The class brush fills what the context may draw in.
            const auto brush = reinterpret_cast<HBRUSH>(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND));
            RECT area;
            const auto hdc = reinterpret_cast<HDC>(wparam);
            // The clip box limits the fill to the part that can be seen. With no class brush
            // nothing is drawn, and the FALSE answer says that the background is still to be
            // erased.
            if (brush != nullptr && hdc != nullptr && GetClipBox(hdc, &area) != ERROR) {
                FillRect(hdc, &area, brush);
            }
            *result = brush != nullptr ? TRUE : FALSE;
            return true;
        }
        case WM_PRINT:
            Print(hwnd, reinterpret_cast<HDC>(wparam), lparam);
            return true;
        case WM_SETICON:
        case WM_GETICON: {
            // Any kind other than ICON_BIG shares the small icon's slot.
            const int which = wparam == ICON_BIG ? 1 : 0;
            std::scoped_lock lock(Wm().lock);
            WmWindow* window = FindWm(hwnd);
            if (window == nullptr) return true;
            *result = reinterpret_cast<LRESULT>(window->icons[which]);
            // Stored after the result was taken, so WM_SETICON returns the previous icon.
            if (message == WM_SETICON) window->icons[which] = reinterpret_cast<HICON>(lparam);
            return true;
        }
        case WM_CANCELMODE:
            // Capture held by another window is left alone.
            if (GetCapture() == hwnd) ReleaseCapture();
            return true;
    }
    // The message is not one of those above, and the result is still 0.
    return false;
}

}  // namespace platform::ui
