// The tab control: items with text and a parameter, one selected; a click on a tab asks the
// parent with TCN_SELCHANGING (TRUE keeps the selection) and tells it with TCN_SELCHANGE, while
// changes made by messages notify nobody.
#include "controls/tab_control.h"

#include "ui/control_base.h"

#include "user/draw.h"
#include "user/input.h"
#include "user/paint.h"

#include <algorithm>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

constexpr int kTabPadding = 6;
constexpr int kBodyMargin = 4;

struct Tab {
    std::wstring text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
};

// selected and focused are indices into tabs, with -1 for none, so code that inserts or erases
// tabs has to adjust them. The font handle is only stored and handed back; nothing here deletes
// it.
struct TabControl {
    std::vector<Tab> tabs;
    int selected = -1;
    int focused = -1;
    HFONT font = nullptr;
};

// Measures on a temporary memory DC. DT_CALCRECT makes DrawTextW fill in the rectangle without
// drawing, and the DC has to carry the control's font, or the widths would not match what Paint
// draws.
int TextWidth(HWND hwnd, const TabControl& model, const std::wstring& text) {
    const HDC hdc = CreateCompatibleDC(nullptr);
    SelectControlFont(hwnd, hdc, model.font);
    RECT rect{0, 0, 0, 0};
    DrawTextW(hdc, text.c_str(), -1, &rect, DT_SINGLELINE | DT_CALCRECT);
    DeleteDC(hdc);
    return rect.right - rect.left;
}

// Tab positions are not stored: each call measures all tabs to the left again, so a change of text
// or font needs no layout step. With texts 30 and 40 wide, tab 0 spans 2 to 44 and tab 1 spans 44
// to 96. The index must be a valid one, since it is used unchecked.
RECT TabRect(HWND hwnd, const TabControl& model, int index) {
    int x = 2;
    for (int i = 0; i < index; ++i) {
        x += TextWidth(hwnd, model, model.tabs[static_cast<std::size_t>(i)].text) + 2 * kTabPadding;
    }
    const int width =
        TextWidth(hwnd, model, model.tabs[static_cast<std::size_t>(index)].text) + 2 * kTabPadding;
    return RECT{x, 0, x + width, kTabRowHeight};
}

// The right and bottom edges are exclusive, so a point on the border shared by two tabs belongs to
// the right one. A miss gives -1, which Choose ignores.
int HitTab(HWND hwnd, const TabControl& model, POINT point) {
    for (int i = 0; i < static_cast<int>(model.tabs.size()); ++i) {
        const RECT rect = TabRect(hwnd, model, i);
        if (point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
            point.y < rect.bottom) {
            return i;
        }
    }
    return -1;
}

// The header lives on the stack, which works because SendMessageW returns only after the parent
// has handled it. Without a parent the result is 0, which Choose reads as consent.
LRESULT Notify(HWND hwnd, UINT code) {
    const HWND parent = NotifyTarget(hwnd);
    if (parent == nullptr) return 0;
    NMHDR header{};
    header.hwndFrom = hwnd;
    header.idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(hwnd, GWLP_ID));
    header.code = code;
    return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// A selection the person makes: asked first, told after.
void Choose(HWND hwnd, TabControl& model, int index) {
    if (index < 0 || index == model.selected) return;
    if (Notify(hwnd, TCN_SELCHANGING) != 0) return;
    // The parent's handler has run by now and may have destroyed this window, so the window is
    // checked before the model is written.
    if (!IsWindow(hwnd)) return;
    model.selected = index;
    model.focused = index;
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, TCN_SELCHANGE);
}

// Only the fields named in the mask change. TCM_SETITEMW therefore keeps the rest of an existing
// tab, and an inserted tab keeps the defaults of Tab for whatever the caller left out.
bool ReadItem(const TCITEMW* item, Tab& tab) {
    if (item == nullptr) return false;
    if ((item->mask & TCIF_TEXT) && item->pszText != nullptr) tab.text = item->pszText;
    if (item->mask & TCIF_IMAGE) tab.image = item->iImage;
    if (item->mask & TCIF_PARAM) tab.param = item->lParam;
    if (item->mask & TCIF_STATE) {
        // Bits outside dwStateMask survive. With state 5, mask 3 and dwState 2, the kept part is
        // 4, the new part is 2 and the result is 6.
        tab.state = (tab.state & ~item->dwStateMask) | (item->dwState & item->dwStateMask);
    }
    return true;
}

BOOL WriteItem(const Tab& tab, TCITEMW* item) {
    if (item == nullptr) return FALSE;
    if (item->mask & TCIF_TEXT) {
        // An unusable text buffer fails the whole request before the image, parameter and state
        // are written.
        if (item->pszText == nullptr || item->cchTextMax <= 0) return FALSE;
        // cchTextMax counts the terminator, and copy does not write one. A buffer of 4 for "Tools"
        // receives "Too" and the null.
        const std::size_t copied =
            std::min(tab.text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
        tab.text.copy(item->pszText, copied);
        item->pszText[copied] = L'\0';
    }
    if (item->mask & TCIF_IMAGE) item->iImage = tab.image;
    if (item->mask & TCIF_PARAM) item->lParam = tab.param;
    if (item->mask & TCIF_STATE) item->dwState = tab.state & item->dwStateMask;
    return TRUE;
}

void Paint(HWND hwnd, const TabControl& model, HDC hdc) {
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
    RECT body{client.left, kTabRowHeight, client.right, client.bottom};
    DrawEdge(hdc, &body, EDGE_RAISED, BF_RECT);
    SelectControlFont(hwnd, hdc, model.font);
    SetBkMode(hdc, TRANSPARENT);
    for (int i = 0; i < static_cast<int>(model.tabs.size()); ++i) {
        RECT rect = TabRect(hwnd, model, i);
        // Tabs that are not selected begin two pixels lower, which makes the selected one stand
        // out. The edges drawn next leave out the bottom side.
        if (i != model.selected) rect.top += 2;
        DrawEdge(hdc, &rect, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
        DrawTextW(hdc, model.tabs[static_cast<std::size_t>(i)].text.c_str(), -1, &rect,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

LRESULT Handle(HWND hwnd, TabControl& model, UINT message, WPARAM wparam, LPARAM lparam) {
    const int count = static_cast<int>(model.tabs.size());
    const int index = static_cast<int>(wparam);
    switch (message) {
        case TCM_GETITEMCOUNT:
            return count;
        case TCM_INSERTITEMW: {
            Tab tab;
            if (!ReadItem(reinterpret_cast<const TCITEMW*>(lparam), tab) || index < 0) return -1;
            // An index past the end appends: with 3 tabs, index 10 becomes 3. The clamped value is
            // also the result, so the caller learns the real position.
            const int at = std::min(index, count);
            model.tabs.insert(model.tabs.begin() + at, std::move(tab));
            // Keeps the selection on the same tab when one is inserted at or before it: selected 1
            // with an insertion at 0 becomes 2. A value of -1 is never shifted, because at is not
            // negative.
            if (model.selected >= at) ++model.selected;
            if (model.focused >= at) ++model.focused;
            // The first tab becomes the selection.
            if (model.selected < 0) model.selected = model.focused = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return at;
        }
        case TCM_SETITEMW:
            if (index < 0 || index >= count) return FALSE;
            ReadItem(reinterpret_cast<const TCITEMW*>(lparam),
                     model.tabs[static_cast<std::size_t>(index)]);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_GETITEMW:
            if (index < 0 || index >= count) return FALSE;
            return WriteItem(model.tabs[static_cast<std::size_t>(index)],
                             reinterpret_cast<TCITEMW*>(lparam));
        case TCM_DELETEITEM:
            if (index < 0 || index >= count) return FALSE;
            model.tabs.erase(model.tabs.begin() + index);
            // Deleting the selected tab leaves nothing selected rather than passing the selection
            // to a neighbour. Deleting an earlier one shifts the index: selected 3 becomes 2 when
            // tab 1 goes.
            if (model.selected == index) {
                model.selected = -1;
            } else if (model.selected > index) {
                --model.selected;
            }
            if (model.focused >= static_cast<int>(model.tabs.size())) model.focused = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_DELETEALLITEMS:
            model.tabs.clear();
            model.selected = model.focused = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_GETCURSEL:
            return model.selected;
        case TCM_SETCURSEL: {
            if (index < 0 || index >= count) return -1;
            // The result is the earlier selection, so -1 can mean either that nothing was selected
            // or that the index was out of range.
            const int before = model.selected;
            model.selected = model.focused = index;
            InvalidateRect(hwnd, nullptr, TRUE);
            return before;
        }
        case TCM_GETCURFOCUS:
            return model.focused;
        case TCM_SETCURFOCUS:
            if (index >= 0 && index < count) {
                model.focused = model.selected = index;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case TCM_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lparam);
            if (index < 0 || index >= count || rect == nullptr) return FALSE;
            *rect = TabRect(hwnd, model, index);
            return TRUE;
        }
        case TCM_ADJUSTRECT: {
            auto* rect = reinterpret_cast<RECT*>(lparam);
            if (rect == nullptr) return 0;
            // The two branches undo each other exactly. With a margin of 4, a window rectangle
            // from 0 to 200 across gives a display area from 4 to 196, and its top moves down by
            // the tab row plus 4.
            if (wparam) {  // display area to window
                rect->left -= kBodyMargin;
                rect->right += kBodyMargin;
                rect->top -= kTabRowHeight + kBodyMargin;
                rect->bottom += kBodyMargin;
            } else {  // window to display area
                rect->left += kBodyMargin;
                rect->right -= kBodyMargin;
                rect->top += kTabRowHeight + kBodyMargin;
                rect->bottom -= kBodyMargin;
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            // The casts to SHORT keep the sign: a low word of 0xFFFF is x = -1, not 65535.
            const POINT point{static_cast<SHORT>(LOWORD(lparam)),
                              static_cast<SHORT>(HIWORD(lparam))};
            Choose(hwnd, model, HitTab(hwnd, model, point));
            return 0;
        }
        case WM_KEYDOWN: {
            if (count == 0) return 0;
            const int from = model.selected < 0 ? 0 : model.selected;
            // Arrow keys do not wrap around: Left on the first tab and Right on the last do
            // nothing. Choose does the rest, so the parent is asked just as for a click.
            if (wparam == VK_LEFT && from > 0) Choose(hwnd, model, from - 1);
            if (wparam == VK_RIGHT && from + 1 < count) Choose(hwnd, model, from + 1);
            return 0;
        }
        case WM_GETDLGCODE:
            // Inside a dialog this keeps the arrow keys for the control instead of letting them
            // move the focus between controls.
            return DLGC_WANTARROWS;
        case WM_SETFONT:
            model.font = reinterpret_cast<HFONT>(wparam);
            if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(model.font);
    }
    // An empty result means the message was not a painting one, and it then goes on to
    // DefWindowProcW.
    if (const auto painted =
            HandlePaint(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, model, hdc); })) {
        return *painted;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

LRESULT TabControlProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // The procedure is noexcept, so an exception such as a failed allocation while a tab is
    // inserted would end the process if it left this function. It is answered with 0 instead.
    try {
        TabControl* model = AttachModel<TabControl>(hwnd, message);
        if (model == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        return Handle(hwnd, *model, message, wparam, lparam);
    } catch (...) {
        return 0;
    }
}

}  // namespace platform::ui
