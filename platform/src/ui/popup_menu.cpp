// Popup menus: one window of class "#32768" per open level, tracked in the shared modal loop.
// Keys go to the innermost level whichever window has the focus; a click outside every level
// dismisses them all.
#include "ui/control_base.h"
#include "ui_host/modal_loop.h"
#include "ui_host/sheets.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/paint.h"
#include "user/rect.h"
#include "user/system_metrics.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Shows popup menus and runs them until an item is chosen or the menu is dismissed.
// TrackPopupMenuEx puts a Tracking on its stack, points t_tracking at it, opens the first level
// and enters the modal loop; the loop's filter hands keys to the innermost level, and
// MenuProcedure turns keys and mouse messages into a moved highlight, an opened or closed level or
// a chosen id. Setting done ends the loop, after which the remaining levels are destroyed and the
// owner is told. Item positions are not stored: sizing, hit testing and painting each get them
// from Layout, so they agree as long as the menu is unchanged.
constexpr wchar_t kMenuClass[] = L"#32768";
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 8;
// The side margins hold the marks: the check sits 6 to 14 from the row's left edge, and the
// sub-menu arrow 16 to 6 from its right edge.
constexpr int kTextLeft = 24;
constexpr int kTextRight = 24;
constexpr int kMinWidth = 80;

// The state of one running menu loop. While chosen is 0 nothing was picked, so done with chosen 0
// means dismissed.
struct Tracking {
    std::vector<HWND> levels;  // outermost first
    UINT chosen = 0;
    bool done = false;
    HWND owner = nullptr;
    UINT flags = 0;
};

// The innermost loop running on this thread, or null when no menu is open. It points into the
// stack frame of TrackPopupMenuEx, which puts the outer loop's value back before it returns.
thread_local Tracking* t_tracking = nullptr;

struct MenuWindow {
    HMENU menu = nullptr;
    // The highlighted position, or -1 for none.
    int hot = -1;
};

MenuWindow* ModelOf(HWND hwnd) {
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    // The class is checked before the extra bytes are read, because a window of another class may
    // hold something else there or nothing at all. A longer name is cut at 15 characters, which is
    // still too long to match by mistake.
    if (std::wstring_view(name) != kMenuClass) return nullptr;
    return reinterpret_cast<MenuWindow*>(GetWindowLongPtrW(hwnd, 0));
}

struct Item {
    MENUITEMINFOW info{};
    std::wstring text;
};

Item ItemAt(HMENU menu, int position) {
    Item item;
    wchar_t text[256] = {};
    item.info.cbSize = sizeof item.info;
    item.info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    item.info.dwTypeData = text;
    item.info.cch = 256;
    // TRUE makes the number a position rather than a command id. Text beyond 255 characters is
    // cut.
    GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &item.info);
    item.text = text;
    // The pointer refers to the local buffer, so it is cleared before the item leaves this
    // function; the text travels in its own string.
    item.info.dwTypeData = nullptr;
    return item;
}

bool Selectable(const Item& item) {
    return !(item.info.fType & MFT_SEPARATOR) && !(item.info.fState & MFS_GRAYED);
}

int TextWidth(const std::wstring& text) {
    const HDC hdc = CreateCompatibleDC(nullptr);
    SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    RECT rect{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and only widens the rectangle to fit the text. The font must be
    // the one Paint uses, or the rows would not fit their text.
    DrawTextW(hdc, text.c_str(), -1, &rect, DT_SINGLELINE | DT_CALCRECT);
    DeleteDC(hdc);
    return rect.right - rect.left;
}

// The item rectangles in the window's client coordinates.
std::vector<RECT> Layout(HMENU menu) {
    // The count is -1 for a handle that isn't a menu, which is treated as an empty menu.
    const int count = std::max(GetMenuItemCount(menu), 0);
    std::vector<Item> items;
    // The widths are measured in a first pass, since each row is as wide as the widest one. A
    // longest text of 60 gives 60 + 24 + 24 = 108.
    int width = kMinWidth;
    for (int i = 0; i < count; ++i) {
        items.push_back(ItemAt(menu, i));
        width = std::max(width, TextWidth(items.back().text) + kTextLeft + kTextRight);
    }
    std::vector<RECT> rects;
    // Starts below a border of 2. An item, a separator and an item take 2 to 22, 22 to 30 and 30
    // to 50, and MenuSize adds the lower border for a height of 52.
    int y = 2;
    for (const Item& item : items) {
        const int height = (item.info.fType & MFT_SEPARATOR) ? kSeparatorHeight : kItemHeight;
        rects.push_back(RECT{2, y, 2 + width, y + height});
        y += height;
    }
    return rects;
}

SIZE MenuSize(HMENU menu) {
    const std::vector<RECT> rects = Layout(menu);
    // A menu without items still gets a window, 84 by 4, made of the minimum width and the
    // borders.
    if (rects.empty()) return SIZE{kMinWidth + 4, 4};
    return SIZE{rects.back().right + 2, rects.back().bottom + 2};
}

int HitItem(HMENU menu, POINT client) {
    const std::vector<RECT> rects = Layout(menu);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        // The right and bottom edges are excluded, so a point on the line between two rows belongs
        // to the lower one. Separators and greyed items are hits too; Activate is what refuses
        // them.
        if (client.x >= r.left && client.x < r.right && client.y >= r.top && client.y < r.bottom) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Paint(HWND hwnd, const MenuWindow& model, HDC hdc) {
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, GetSysColorBrush(COLOR_MENU));
    DrawEdge(hdc, &client, EDGE_RAISED, BF_RECT);
    SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(hdc, TRANSPARENT);
    const std::vector<RECT> rects = Layout(model.menu);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Item item = ItemAt(model.menu, static_cast<int>(i));
        RECT rect = rects[i];
        if (item.info.fType & MFT_SEPARATOR) {
            // The line lies at the middle of the separator's row: for a row from 22 to 30 it runs
            // from 26 to 28.
            RECT line{rect.left + 2, (rect.top + rect.bottom) / 2, rect.right - 2,
                      (rect.top + rect.bottom) / 2 + 2};
            DrawEdge(hdc, &line, EDGE_ETCHED, BF_TOP);
            continue;
        }
        const bool hot = static_cast<int>(i) == model.hot;
        if (hot) FillRect(hdc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
        // Grey wins over the highlight colour, so a greyed item under the highlight still looks
        // disabled.
        SetTextColor(hdc, GetSysColor((item.info.fState & MFS_GRAYED) ? COLOR_GRAYTEXT
                                      : hot                           ? COLOR_HIGHLIGHTTEXT
                                                                      : COLOR_MENUTEXT));
        if (item.info.fState & MFS_CHECKED) {
            RECT mark{rect.left + 6, rect.top + 6, rect.left + 14, rect.top + 14};
            DrawFrameControl(hdc, &mark, DFC_MENU,
                             (item.info.fType & MFT_RADIOCHECK) ? DFCS_MENUBULLET : DFCS_MENUCHECK);
        }
        RECT text{rect.left + kTextLeft, rect.top, rect.right - kTextRight, rect.bottom};
        DrawTextW(hdc, item.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        if (item.info.hSubMenu != nullptr) {
            RECT arrow{rect.right - 16, rect.top + 5, rect.right - 6, rect.bottom - 5};
            DrawFrameControl(hdc, &arrow, DFC_MENU, DFCS_MENUARROW);
        }
    }
}

// Declared ahead because the calls form a circle: OpenLevel registers MenuProcedure, which calls
// OpenSubMenu, which calls OpenLevel.
HWND OpenLevel(HMENU menu, int x, int y, HWND owner);

// Opens the sub-menu of the hot item of the innermost level.
void OpenSubMenu(HWND hwnd, MenuWindow& model) {
    if (t_tracking == nullptr || model.hot < 0) return;
    const Item item = ItemAt(model.menu, model.hot);
    if (item.info.hSubMenu == nullptr || !Selectable(item)) return;
    RECT rect{};
    GetMenuItemRect(hwnd, model.menu, static_cast<UINT>(model.hot), &rect);
    // Sent before the level is opened, so that the owner can still fill or change the sub-menu
    // before OpenLevel measures it.
    if (!(t_tracking->flags & TPM_NONOTIFY)) {
        SendMessageW(t_tracking->owner, WM_INITMENUPOPUP,
                     reinterpret_cast<WPARAM>(item.info.hSubMenu),
                     MAKELPARAM(static_cast<WORD>(model.hot), FALSE));
    }
    // The new level starts at the item's top right corner in screen coordinates; near the edge of
    // the screen OpenLevel moves it back.
    const HWND level = OpenLevel(item.info.hSubMenu, rect.right, rect.top, t_tracking->owner);
    if (level != nullptr) t_tracking->levels.push_back(level);
}

void CloseInnermost() {
    if (t_tracking == nullptr || t_tracking->levels.empty()) return;
    DestroyWindow(t_tracking->levels.back());
    t_tracking->levels.pop_back();
    // Closing the outermost level ends the loop with nothing chosen.
    if (t_tracking->levels.empty()) t_tracking->done = true;
}

// The hot item chosen: a command ends the tracking, a sub-menu opens.
void Activate(HWND hwnd, MenuWindow& model) {
    if (t_tracking == nullptr || model.hot < 0) return;
    const Item item = ItemAt(model.menu, model.hot);
    if (!Selectable(item)) return;
    if (item.info.hSubMenu != nullptr) {
        // A second activation of an open sub-menu's item leaves it open.
        if (t_tracking->levels.back() == hwnd) OpenSubMenu(hwnd, model);
        return;
    }
    // The id is only recorded here. The loop in TrackPopupMenuEx notices done, and the windows are
    // destroyed there, not inside their own message handler.
    t_tracking->chosen = item.info.wID;
    t_tracking->done = true;
}

void MoveHot(HWND hwnd, MenuWindow& model, int step) {
    const int count = GetMenuItemCount(model.menu);
    if (count <= 0) return;
    int at = model.hot;
    for (int tries = 0; tries < count; ++tries) {
        // Without a highlight, a step down starts at the first item and a step up at the last.
        // Otherwise the position wraps: with 4 items, up from 0 gives (0 - 1 + 4) % 4 = 3.
        at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
        // Only separators are passed over; a greyed item can be highlighted but not activated. The
        // try count ends the search in a menu made up of separators alone.
        if (!(ItemAt(model.menu, at).info.fType & MFT_SEPARATOR)) break;
    }
    model.hot = at;
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The upper-case letter after the first single ampersand, or 0 when there is none. A doubled
// ampersand is a literal one and is skipped as a pair, so "A&&B&c" gives C. An ampersand at the
// very end marks nothing.
wchar_t Mnemonic(const std::wstring& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == L'&') {
            if (text[i + 1] == L'&') {
                ++i;
                continue;
            }
            return platform::ui::UpperCase(text[i + 1]);
        }
    }
    return 0;
}

LRESULT MenuProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        auto* model = platform::ui::AttachModel<MenuWindow>(hwnd, message);
        if (model == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        switch (message) {
            case WM_NCCREATE:
                // The menu handle arrives as the creation parameter from OpenLevel, and the other
                // messages rely on it being stored here.
                model->menu = static_cast<HMENU>(
                    reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
                return DefWindowProcW(hwnd, message, wparam, lparam);
            case MN_GETHMENU:
                return reinterpret_cast<LRESULT>(model->menu);
            case WM_MOUSEMOVE: {
                // Mouse coordinates are signed 16-bit values; without the cast a point left of or
                // above the window would turn into a large positive one.
                const int hit = HitItem(model->menu, POINT{static_cast<SHORT>(LOWORD(lparam)),
                                                           static_cast<SHORT>(HIWORD(lparam))});
                if (hit != model->hot) {
                    model->hot = hit;
                    InvalidateRect(hwnd, nullptr, TRUE);
                }
                return 0;
            }
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
                // A press is swallowed, as the choice is made on release.
                return 0;
            case WM_LBUTTONUP:
            case WM_RBUTTONUP: {
                // The highlight is taken from the release point, since keys may have moved it away
                // from the mouse.
                model->hot = HitItem(model->menu, POINT{static_cast<SHORT>(LOWORD(lparam)),
                                                        static_cast<SHORT>(HIWORD(lparam))});
                // Levels inside this one close first.
                while (t_tracking != nullptr && !t_tracking->levels.empty() &&
                       t_tracking->levels.back() != hwnd) {
                    CloseInnermost();
                }
                // With the inner levels closed, hwnd is the innermost one, which Activate requires
                // before it opens a sub-menu.
                Activate(hwnd, *model);
                return 0;
            }
            case WM_KEYDOWN:
                switch (wparam) {
                    case VK_DOWN:
                        MoveHot(hwnd, *model, 1);
                        break;
                    case VK_UP:
                        MoveHot(hwnd, *model, -1);
                        break;
                    case VK_RIGHT:
                        OpenSubMenu(hwnd, *model);
                        break;
                    case VK_LEFT:
                        // Left closes only a sub-menu and leaves the outermost level open, whereas
                        // Escape closes that one too and so ends the loop.
                        if (t_tracking != nullptr && t_tracking->levels.size() > 1) {
                            CloseInnermost();
                        }
                        break;
                    case VK_ESCAPE:
                        CloseInnermost();
                        break;
                    case VK_RETURN:
                        Activate(hwnd, *model);
                        break;
                }
                return 0;
            case WM_CHAR:
            case WM_SYSCHAR: {
                const wchar_t key = platform::ui::UpperCase(static_cast<wchar_t>(wparam));
                for (int i = 0; i < GetMenuItemCount(model->menu); ++i) {
                    // The first item with this letter takes the key, even when it is greyed and
                    // Activate then does nothing; later items with the same letter are not tried.
                    if (Mnemonic(ItemAt(model->menu, i).text) == key) {
                        model->hot = i;
                        Activate(hwnd, *model);
                        break;
                    }
                }
                return 0;
            }
            case WM_MOUSEACTIVATE:
                // Clicking a menu doesn't activate its window, so the owner's window stays the
                // active one.
                return MA_NOACTIVATE;
        }
        if (const auto painted = platform::ui::HandlePaint(
                hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, *model, hdc); })) {
            return *painted;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    } catch (...) {
        return 0;
    }
}

void RegisterMenuClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &MenuProcedure;
        // Room for one pointer, the model that ModelOf reads at offset 0.
        wc.cbWndExtra = static_cast<int>(sizeof(LONG_PTR));
        wc.lpszClassName = kMenuClass;
        RegisterClassExW(&wc);
    });
}

HWND OpenLevel(HMENU menu, int x, int y, HWND owner) {
    RegisterMenuClass();
    const SIZE size = MenuSize(menu);
    // Kept on the screen.
    const int screen_x = GetSystemMetrics(SM_CXSCREEN);
    const int screen_y = GetSystemMetrics(SM_CYSCREEN);
    // On a screen 800 wide, a menu of 120 asked for at 750 moves to 680. The outer max comes last,
    // so a menu larger than the screen keeps its top left corner visible.
    x = std::max(0, std::min(x, screen_x - size.cx));
    y = std::max(0, std::min(y, screen_y - size.cy));
    const HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kMenuClass, L"",
                                      WS_POPUP | WS_CLIPSIBLINGS, x, y, size.cx, size.cy, owner,
                                      nullptr, nullptr, menu);
    // Shown without activation, so the focus doesn't move to the menu.
    if (hwnd != nullptr) ShowWindow(hwnd, SW_SHOWNA);
    return hwnd;
}

bool IsKey(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR ||
           message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
}

bool IsButtonDown(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
           message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK;
}

}  // namespace

BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS) noexcept {
    try {
        if (!IsMenu(hMenu) || !IsWindow(hwnd)) {
            SetLastError(IsMenu(hMenu) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        // One menu loop at a time on a thread, unless asked to nest.
        if (t_tracking != nullptr && !(uFlags & TPM_RECURSE)) {
            SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
            return FALSE;
        }
        const SIZE size = MenuSize(hMenu);
        // The flags move the given point to the window's top left corner: right-aligned at 500
        // with a width of 120, x becomes 380.
        if (uFlags & TPM_CENTERALIGN) x -= size.cx / 2;
        if (uFlags & TPM_RIGHTALIGN) x -= size.cx;
        if (uFlags & TPM_VCENTERALIGN) y -= size.cy / 2;
        if (uFlags & TPM_BOTTOMALIGN) y -= size.cy;
        const bool notify = !(uFlags & TPM_NONOTIFY);
        Tracking tracking;
        tracking.owner = hwnd;
        tracking.flags = uFlags;
        Tracking* const outer = t_tracking;
        // Set before the owner hears of the menu, so that EndMenu and GetMenuItemRect, called from
        // its handlers, find this loop and not the outer one.
        t_tracking = &tracking;
        if (notify) {
            SendMessageW(hwnd, WM_ENTERMENULOOP, TRUE, 0);
            SendMessageW(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
        }
        const HWND first = OpenLevel(hMenu, x, y, hwnd);
        if (first == nullptr) {
            t_tracking = outer;
            return FALSE;
        }
        tracking.levels.push_back(first);
        platform::ui_host::RunModalLoop(
            nullptr,
            [&tracking] {
                // The owner is checked as well, because a handler may destroy it while the menu is
                // open.
                return tracking.done || tracking.levels.empty() || !IsWindow(tracking.owner);
            },
            [&tracking](MSG& msg) {
                if (IsKey(msg.message)) {
                    // Turns a key press into the WM_CHAR that the mnemonics need; that message
                    // then comes through this filter in its turn.
                    TranslateMessage(&msg);
                    if (msg.message == WM_KEYDOWN || msg.message == WM_CHAR ||
                        msg.message == WM_SYSCHAR) {
                        // The message's own window is ignored, since the focus is normally still
                        // in the owner. Key releases and other keys are swallowed, so they don't
                        // reach the owner while the menu is open.
                        SendMessageW(tracking.levels.back(), msg.message, msg.wParam, msg.lParam);
                    }
                    return true;
                }
                if (IsButtonDown(msg.message) &&
                    std::find(tracking.levels.begin(), tracking.levels.end(), msg.hwnd) ==
                        tracking.levels.end()) {
                    tracking.done = true;  // a click outside dismisses; it goes nowhere
                    return true;
                }
                if (msg.message == WM_CANCELMODE) {
                    tracking.done = true;
                    return true;
                }
                return false;
            });
        for (auto it = tracking.levels.rbegin(); it != tracking.levels.rend(); ++it) {
            // Destroying the owner takes its owned popups with it, so a handle here may already be
            // dead.
            if (IsWindow(*it)) DestroyWindow(*it);
        }
        t_tracking = outer;
        // When the loop ended for another reason, such as a destroyed owner, nothing counts as
        // chosen.
        const UINT chosen = tracking.done ? tracking.chosen : 0;
        if (notify && IsWindow(hwnd)) {
            SendMessageW(hwnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
            SendMessageW(hwnd, WM_EXITMENULOOP, TRUE, 0);
        }
        // The id is returned instead of posted, and 0 means dismissed. Without this flag the
        // result is TRUE in both cases.
        if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
        if (chosen != 0 && notify && IsWindow(hwnd)) {
            // Posted, not sent, so the owner handles the command after this call has returned and
            // the menu is gone. Only the low 16 bits of the id fit.
            PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) noexcept {
    return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}

BOOL EndMenu() noexcept {
    if (t_tracking == nullptr) return FALSE;
    t_tracking->done = true;
    t_tracking->chosen = 0;
    // An empty message wakes the loop if it is waiting, so that it sees done without further
    // input.
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    return TRUE;
}

BOOL GetMenuItemRect(HWND, HMENU hMenu, UINT uItem, LPRECT lprcItem) noexcept {
    if (t_tracking == nullptr || lprcItem == nullptr) return FALSE;
    // Only a menu open in this thread's innermost loop has a rectangle; the window argument is
    // ignored, and the level is found by its menu handle.
    for (HWND level : t_tracking->levels) {
        const MenuWindow* model = ModelOf(level);
        if (model == nullptr || model->menu != hMenu) continue;
        const std::vector<RECT> rects = Layout(hMenu);
        if (uItem >= rects.size()) return FALSE;
        *lprcItem = rects[uItem];
        POINT corner{lprcItem->left, lprcItem->top};
        ClientToScreen(level, &corner);
        // The whole rectangle moves by the distance its corner moved. With the level's client
        // origin at (100,200), {2,22,110,42} becomes {102,222,210,242}.
        OffsetRect(lprcItem, corner.x - lprcItem->left, corner.y - lprcItem->top);
        return TRUE;
    }
    return FALSE;
}

namespace platform::ui_host {

// Null for a window of another class, which ModelOf recognises by the class name.
HMENU PopupMenuOf(HWND window) {
    const MenuWindow* model = ModelOf(window);
    return model != nullptr ? model->menu : nullptr;
}

}  // namespace platform::ui_host
