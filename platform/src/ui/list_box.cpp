// The list box and combo box classes: strings with item data, sorted or in order, one
// selection. A selection the user makes notifies (LBN_SELCHANGE with LBS_NOTIFY, CBN_SELCHANGE);
// one made by LB_SETCURSEL or CB_SETCURSEL does not. A drop-down combo box shows its open list
// in a popup window of class "ComboLBox" that holds the mouse while it is open.
#include "ui/control_base.h"

#include "user/controls.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/rect.h"
#include "user/system_metrics.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace platform::ui {
namespace {

constexpr WPARAM kF4 = 0x73;
// OpenList creates its window by this name, so the window class must be registered under the same
// one.
constexpr wchar_t kDroppedListClass[] = L"ComboLBox";
// The rows a wheel notch scrolls the open list by.
constexpr int kWheelRows = 3;
// The frame of a combo box's selection field above and below its text.
constexpr int kFieldMargin = 4;

// One row of a list. The data value belongs to the application: it starts at 0, is stored and
// returned by the item data messages and is not interpreted here.
struct Item {
    std::wstring text;
    LPARAM data = 0;
};

// What a list box and a combo box's list have in common.
struct List {
    std::vector<Item> items;
    // An index into items, or -1 for none. Whatever inserts or deletes items must shift it, so
    // that it stays on the same item.
    int selected = -1;
    // The first row shown, counted in items and not in pixels.
    int top = 0;
    // The handle from WM_SETFONT. It is kept but not deleted here, so it stays the property of
    // whoever sent it.
    HFONT font = nullptr;
};

// The model of a combo box. The box and its open list window work on this one object:
// list.selected is the choice made, hot is the row under the mouse in the open list, and text is
// what the field shows. ShowSelection brings the three together after a change of selection.
struct Combo {
    List list;
    std::wstring text;  // the edit part of a drop-down combo box
    // Set before the list window is created and cleared before it is destroyed, so it guards
    // ShowDropDown against running twice for the same change.
    bool dropped = false;
    HWND dropped_list = nullptr;  // the open list's window
    int hot = -1;                 // the open list's highlighted item
    // A drop-down kind's window is its selection field; the height it was created or sized
    // with is the field's and the dropped list's together.
    int dropped_height = 0;
    // True just during the SetWindowPos call in FitField, so that WM_WINDOWPOSCHANGING can tell
    // the box's own resize from one asked for outside.
    bool fitting = false;  // the box sets its own height to the field's
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

// The lower-case form used for sorting and searching. Both sides of a comparison must go through
// it, or upper and lower case would be told apart.
std::wstring Folded(const std::wstring& text) {
    std::wstring folded = text;
    for (wchar_t& c : folded) c = platform::ui::LowerCase(c);
    return folded;
}

// Returns the index the item got, or LB_ERR for a position past the end. With sorted set, the
// position asked for is ignored. A null text is stored as an empty one.
LRESULT Insert(List& list, int at, LPCWSTR text, bool sorted) {
    Item item{text ? text : L"", 0};
    std::size_t index;
    if (sorted) {
        const std::wstring key = Folded(item.text);
        // upper_bound puts a new item behind those that compare equal: "b" added to "a", "B", "c"
        // gets index 2. The binary search needs the items to be in folded order already.
        index = static_cast<std::size_t>(std::upper_bound(list.items.begin(), list.items.end(), key,
                                                          [](const std::wstring& k, const Item& i) {
                                                              return k < Folded(i.text);
                                                          }) -
                                         list.items.begin());
    } else if (at < 0 || static_cast<std::size_t>(at) >= list.items.size()) {
        // A negative position or one equal to the count appends. With three items, -1 and 3 both
        // give index 3, while 4 is refused.
        if (at >= 0 && static_cast<std::size_t>(at) > list.items.size()) return LB_ERR;
        index = list.items.size();
    } else {
        index = static_cast<std::size_t>(at);
    }
    list.items.insert(list.items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    // Keeps the selection on the same item: with item 2 selected, an insertion at 2 or before
    // moves it to 3. No selection, -1, is below every index and stays as it is.
    if (list.selected >= static_cast<int>(index)) ++list.selected;
    return static_cast<LRESULT>(index);
}

// The index is unsigned, so a -1 sent by a caller becomes a huge number and fails the same test as
// an index past the end.
bool Valid(const List& list, WPARAM index) { return index < list.items.size(); }

// Searches after start (wrapping) for an item whose text begins with (or, exact, equals) text.
LRESULT Find(const List& list, WPARAM start, LPCWSTR text, bool exact) {
    // The empty list must leave here, because the count is a divisor below.
    if (text == nullptr || list.items.empty()) return LB_ERR;
    const std::wstring key = Folded(text);
    const std::size_t count = list.items.size();
    // A negative start, usually -1, begins at item 0. Otherwise the search begins one item further
    // on: with three items, start 2 gives (2 + 1) % 3 = 0.
    const std::size_t first =
        static_cast<int>(start) < 0 ? 0 : (static_cast<std::size_t>(start) + 1) % count;
    // Runs through the whole count, so the start item itself comes last and is found again when it
    // is the one match.
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t i = (first + n) % count;
        const std::wstring item = Folded(list.items[i].text);
        // An item shorter than the key compares as different, so it does not count as a prefix
        // match. An empty key matches the first item looked at unless exact is set.
        if (exact ? item == key : item.compare(0, key.size(), key) == 0)
            return static_cast<LRESULT>(i);
    }
    return LB_ERR;
}

// Returns the length without the terminator. The message carries no buffer size, so the caller
// must provide room for the length from LB_GETTEXTLEN plus one. A null buffer just yields the
// length.
LRESULT CopyText(const List& list, WPARAM index, LPARAM buffer) {
    if (!Valid(list, index)) return LB_ERR;
    const std::wstring& text = list.items[index].text;
    if (auto* out = reinterpret_cast<LPWSTR>(buffer)) {
        std::wmemcpy(out, text.c_str(), text.size() + 1);
    }
    return static_cast<LRESULT>(text.size());
}

// Measured from the font at each call and not cached, so a new font takes effect at once in
// painting, hit testing and scrolling.
int ItemHeight(HWND hwnd, HFONT font) {
    const HDC hdc = GetDC(hwnd);
    SelectControlFont(hwnd, hdc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(hdc, &metrics);
    ReleaseDC(hwnd, hdc);
    // At least 1, even if the metrics could not be read, because the callers divide by this
    // height.
    return std::max<int>(metrics.tmHeight, 1);
}

// Paints the rows from list.top down, the highlighted one in the selection colours.
void PaintList(HWND hwnd, const List& list, int highlighted, HDC hdc, RECT area, bool focused) {
    SelectControlFont(hwnd, hdc, list.font);
    SetBkMode(hdc, TRANSPARENT);
    const int height = ItemHeight(hwnd, list.font);
    int y = area.top;
    // Stops at the first row that starts below the area, so the last row painted may be cut off at
    // the bottom.
    for (std::size_t i = static_cast<std::size_t>(std::max(list.top, 0));
         i < list.items.size() && y < area.bottom; ++i) {
        RECT row{area.left, y, area.right, y + height};
        const bool selected = static_cast<int>(i) == highlighted;
        if (selected) FillRect(hdc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT text = row;
        text.left += 2;
        // DT_NOPREFIX draws an ampersand as it stands instead of underlining the letter after it.
        DrawTextW(hdc, list.items[i].text.c_str(), -1, &text,
                  DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
        if (selected && focused) DrawFocusRect(hdc, &row);
        y += height;
    }
}

// The list messages both classes take, renumbered: lb is the LB_ message of the list box, or
// the one a CB_ message stands for. Sets handled to false for other messages.
LRESULT ListMessage(HWND hwnd, List& list, UINT lb, WPARAM wparam, LPARAM lparam, bool sorted,
                    bool& handled) {
    handled = true;
    switch (lb) {
        case LB_ADDSTRING:
            // InvalidateRect merely marks the window for a later WM_PAINT, so it may come before
            // the change to the items.
            InvalidateRect(hwnd, nullptr, TRUE);
            return Insert(list, -1, reinterpret_cast<LPCWSTR>(lparam), sorted);
        case LB_INSERTSTRING:
            InvalidateRect(hwnd, nullptr, TRUE);
            // Passes false for sorted even in a sorting list: this message names its position, and
            // the item goes there.
            return Insert(list, static_cast<int>(wparam), reinterpret_cast<LPCWSTR>(lparam), false);
        case LB_DELETESTRING:
            if (!Valid(list, wparam)) return LB_ERR;
            list.items.erase(list.items.begin() + static_cast<std::ptrdiff_t>(wparam));
            // Deleting the selected item leaves no selection. Deleting one above it moves the
            // index along: with item 3 selected, deleting item 1 leaves 2.
            if (list.selected == static_cast<int>(wparam))
                list.selected = -1;
            else if (list.selected > static_cast<int>(wparam))
                --list.selected;
            InvalidateRect(hwnd, nullptr, TRUE);
            return static_cast<LRESULT>(list.items.size());
        case LB_RESETCONTENT:
            list.items.clear();
            list.selected = -1;
            list.top = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case LB_GETCOUNT:
            return static_cast<LRESULT>(list.items.size());
        case LB_SETCURSEL:
            // The cast to int recognises -1 whether the caller widened it to 64 bits or passed it
            // as a 32-bit value.
            if (static_cast<int>(wparam) == -1) {
                list.selected = -1;
                InvalidateRect(hwnd, nullptr, TRUE);
                return LB_ERR;  // documented: -1 clears and reports LB_ERR
            }
            if (!Valid(list, wparam)) return LB_ERR;
            list.selected = static_cast<int>(wparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return static_cast<LRESULT>(wparam);
        case LB_GETCURSEL:
            return list.selected;
        case LB_GETTEXT:
            return CopyText(list, wparam, lparam);
        case LB_GETTEXTLEN:
            return Valid(list, wparam) ? static_cast<LRESULT>(list.items[wparam].text.size())
                                       : LB_ERR;
        case LB_GETITEMDATA:
            // Item data of -1 looks the same as LB_ERR, so a caller who stores it can't tell the
            // two apart by the result.
            return Valid(list, wparam) ? list.items[wparam].data : LB_ERR;
        case LB_SETITEMDATA:
            if (!Valid(list, wparam)) return LB_ERR;
            list.items[wparam].data = lparam;
            return TRUE;
        case LB_FINDSTRING:
            return Find(list, wparam, reinterpret_cast<LPCWSTR>(lparam), false);
        case LB_FINDSTRINGEXACT:
            return Find(list, wparam, reinterpret_cast<LPCWSTR>(lparam), true);
        case LB_SELECTSTRING: {
            const LRESULT found = Find(list, wparam, reinterpret_cast<LPCWSTR>(lparam), false);
            // Without a match the old selection stays.
            if (found != LB_ERR) {
                list.selected = static_cast<int>(found);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return found;
        }
        case LB_GETITEMHEIGHT:
            return ItemHeight(hwnd, list.font);
        case LB_GETTOPINDEX:
            return list.top;
        case LB_SETTOPINDEX:
            if (!Valid(list, wparam)) return LB_ERR;
            list.top = static_cast<int>(wparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_SETFONT:
            list.font = reinterpret_cast<HFONT>(wparam);
            if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(list.font);
    }
    // Reached for messages not in the switch. The 0 returned then means nothing, and the caller
    // must look at handled before it uses the result.
    handled = false;
    return 0;
}

// A step of the selection by the user; true when it moved.
bool Step(List& list, int to) {
    if (list.items.empty()) return false;
    // clamp needs an upper bound not below the lower one, which the empty test above ensures. With
    // five items a target of 7 becomes 4, and -1 becomes 0.
    to = std::clamp(to, 0, static_cast<int>(list.items.size()) - 1);
    // Arrow keys at either end of the list finish here, so the parent gets no notification for a
    // key that changed nothing.
    if (to == list.selected) return false;
    list.selected = to;
    return true;
}

// The row a key leads to, without a range check: Up on row 0 gives -1 and Down on the last row
// gives the count, and Step brings both back into range. -2 marks a key that does not move the
// selection, a value the other cases can't produce.
int KeyTarget(const List& list, WPARAM key) {
    switch (key) {
        case VK_UP:
        case VK_LEFT:
            return list.selected < 0 ? 0 : list.selected - 1;
        case VK_DOWN:
        case VK_RIGHT:
            return list.selected + 1;
        case VK_HOME:
            return 0;
        case VK_END:
            return static_cast<int>(list.items.size()) - 1;
    }
    return -2;
}

}  // namespace

// The window procedure of a list box. ListMessage gets each message first, and what it leaves
// unhandled is treated here as input, focus or painting. Keys and clicks go through Step, whose
// result decides whether LBN_SELCHANGE is sent, while LB_SETCURSEL bypasses it and so stays
// silent.
LRESULT ListBoxProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // The procedure is noexcept, so an exception that left it, such as a failed allocation for a
    // new item, would end the process. It is caught below and the message answers 0.
    try {
        List* list = AttachModel<List>(hwnd, message);
        if (list == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        bool handled = false;
        const LRESULT result = ListMessage(hwnd, *list, message, wparam, lparam,
                                           (Style(hwnd) & LBS_SORT) != 0, handled);
        if (handled) return result;
        const bool notify = (Style(hwnd) & LBS_NOTIFY) != 0;
        switch (message) {
            case WM_GETDLGCODE:
                return DLGC_WANTARROWS | DLGC_WANTCHARS;
            case WM_KEYDOWN: {
                const int to = KeyTarget(*list, wparam);
                if (to != -2 && Step(*list, to)) {
                    InvalidateRect(hwnd, nullptr, TRUE);
                    if (notify) NotifyParent(hwnd, LBN_SELCHANGE);
                }
                return 0;
            }
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK: {
                SetFocus(hwnd);
                // With top 4, a row height of 16 and a click at y 35, the row is 4 + 35 / 16 = 6.
                const int row = list->top + GET_Y_LPARAM(lparam) / ItemHeight(hwnd, list->font);
                if (row >= 0 && row < static_cast<int>(list->items.size())) {
                    const bool moved = Step(*list, row);
                    InvalidateRect(hwnd, nullptr, TRUE);
                    // A click on the row already selected sends no LBN_SELCHANGE, but a double
                    // click on it still sends LBN_DBLCLK. The selection notice goes first, so the
                    // parent knows the row when the double click arrives.
                    if (moved && notify) NotifyParent(hwnd, LBN_SELCHANGE);
                    if (message == WM_LBUTTONDBLCLK && notify) NotifyParent(hwnd, LBN_DBLCLK);
                }
                return 0;
            }
            case WM_SETFOCUS:
                InvalidateRect(hwnd, nullptr, TRUE);
                if (notify) NotifyParent(hwnd, LBN_SETFOCUS);
                return 0;
            case WM_KILLFOCUS:
                InvalidateRect(hwnd, nullptr, TRUE);
                if (notify) NotifyParent(hwnd, LBN_KILLFOCUS);
                return 0;
            case WM_ERASEBKGND:
                // A nonzero answer reports the background as erased, which keeps DefWindowProcW
                // from filling it with the class brush.
                return 1;
            case WM_PAINT: {
                PAINTSTRUCT paint;
                if (HDC hdc = BeginPaint(hwnd, &paint)) {
                    ControlColors(hwnd, hdc, WM_CTLCOLORLISTBOX, COLOR_WINDOW);
                    RECT client;
                    GetClientRect(hwnd, &client);
                    PaintList(hwnd, *list, list->selected, hdc, client, GetFocus() == hwnd);
                    EndPaint(hwnd, &paint);
                }
                return 0;
            }
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    } catch (...) {
        return 0;
    }
}

namespace {

// The LB_ message a CB_ message stands for; 0 for none.
UINT ListMessageOf(UINT cb) {
    // CB_SETCURSEL and CB_SELECTSTRING are left out on purpose, since ComboBoxProcedure must also
    // update the field's text for them. The font messages stand for themselves, as ListMessage
    // takes them under their own numbers.
    switch (cb) {
        case CB_ADDSTRING:
            return LB_ADDSTRING;
        case CB_INSERTSTRING:
            return LB_INSERTSTRING;
        case CB_DELETESTRING:
            return LB_DELETESTRING;
        case CB_RESETCONTENT:
            return LB_RESETCONTENT;
        case CB_GETCOUNT:
            return LB_GETCOUNT;
        case CB_GETCURSEL:
            return LB_GETCURSEL;
        case CB_GETLBTEXT:
            return LB_GETTEXT;
        case CB_GETLBTEXTLEN:
            return LB_GETTEXTLEN;
        case CB_GETITEMDATA:
            return LB_GETITEMDATA;
        case CB_SETITEMDATA:
            return LB_SETITEMDATA;
        case CB_FINDSTRING:
            return LB_FINDSTRING;
        case CB_FINDSTRINGEXACT:
            return LB_FINDSTRINGEXACT;
        case WM_SETFONT:
            return WM_SETFONT;
        case WM_GETFONT:
            return WM_GETFONT;
    }
    return 0;
}

// The low two bits of the style hold the kind as a number, not as flags: CBS_SIMPLE is 1,
// CBS_DROPDOWN 2 and CBS_DROPDOWNLIST 3. Compare the result for equality and don't test single
// bits.
DWORD ComboKind(HWND hwnd) { return Style(hwnd) & 0x3; }

// The rows the open list shows whole, at least one.
int DroppedRows(HWND list, const Combo& combo) {
    RECT client{};
    GetClientRect(list, &client);
    // The division drops a row that is cut off: 174 pixels at 16 a row give 10.
    return std::max(1, static_cast<int>(client.bottom) / ItemHeight(list, combo.list.font));
}

// The open list's first row set to top, kept in range; its scroll bar follows.
void ScrollDropped(Combo& combo, int top) {
    const HWND list = combo.dropped_list;
    if (list == nullptr) return;
    const int rows = DroppedRows(list, combo);
    const int count = static_cast<int>(combo.list.items.size());
    // The last page stays full: 20 items with 6 rows visible allow a top of at most 14. A list
    // shorter than its window stays at 0.
    combo.list.top = std::clamp(top, 0, std::max(0, count - rows));
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // Range and page have to match the clamp above. A scroll bar's highest position is nMax -
    // nPage + 1, here 19 - 6 + 1 = 14 for the same 20 items and 6 rows.
    info.nMax = std::max(0, count - 1);
    info.nPage = static_cast<UINT>(rows);
    info.nPos = combo.list.top;
    SetScrollInfo(list, SB_VERT, &info, TRUE);
    InvalidateRect(list, nullptr, TRUE);
}

// Scrolls the open list so that its highlighted item is in view.
void ShowHot(Combo& combo) {
    if (combo.dropped_list == nullptr) return;
    const int rows = DroppedRows(combo.dropped_list, combo);
    int top = combo.list.top;
    if (combo.hot >= 0 && combo.hot < top) top = combo.hot;
    // Scrolls just far enough to make the highlighted row the last one visible: with 6 rows from
    // top 0, row 8 gives 8 - 6 + 1 = 3.
    if (combo.hot >= top + rows) top = combo.hot - rows + 1;
    // Called even when top has not changed, because the number of items may have, and the scroll
    // bar is brought up to date there.
    ScrollDropped(combo, top);
}

// The combo box's text follows its selection; an open list highlights it.
void ShowSelection(HWND hwnd, Combo& combo) {
    // Call this after list.selected has changed and before the parent is notified, so that a
    // parent who reads the text in answer gets the new one. Without a selection the text becomes
    // empty.
    combo.text = combo.list.selected >= 0
                     ? combo.list.items[static_cast<std::size_t>(combo.list.selected)].text
                     : L"";
    InvalidateRect(hwnd, nullptr, TRUE);
    if (combo.dropped_list != nullptr) {
        combo.hot = combo.list.selected;
        ShowHot(combo);
    }
}

bool HasDropDown(HWND hwnd) { return ComboKind(hwnd) != CBS_SIMPLE; }

// The selection field's height: an item and its frame.
int FieldHeight(HWND hwnd, const Combo& combo) {
    // A row height of 16 gives a field of 16 + 2 * 4 = 24.
    return ItemHeight(hwnd, combo.list.font) + 2 * kFieldMargin;
}

// The window takes the field's height; what it was asked for more stays for the list.
void FitField(HWND hwnd, Combo& combo) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    // SetWindowPos sends WM_WINDOWPOSCHANGING to this same window before it returns. Without the
    // flag, the handler would take the field's height for a new total and overwrite
    // dropped_height, and the list would lose its room.
    combo.fitting = true;
    SetWindowPos(hwnd, nullptr, 0, 0, rect.right - rect.left, FieldHeight(hwnd, combo),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    combo.fitting = false;
}

// The dropped list in screen coordinates: below the field, at least one item high.
RECT DroppedRect(HWND hwnd, const Combo& combo) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    const int field = rect.bottom - rect.top;
    // dropped_height counts from the top of the field: 200 with a field of 24 leaves 176 for the
    // list. A box created no higher than its field still gets a list of one item.
    const int list = std::max(combo.dropped_height - field, ItemHeight(hwnd, combo.list.font));
    return RECT{rect.left, rect.bottom, rect.right, rect.bottom + list};
}

// Opens the list window over everything at the dropped rectangle; it takes the mouse, the
// keyboard stays with the box.
void OpenList(HWND hwnd, Combo& combo) {
    const RECT rect = DroppedRect(hwnd, combo);
    // The 2 is for the one-pixel border above and below the rows. A list 176 high holds (176 - 2)
    // / 16 = 10 rows, so the eleventh item brings the scroll bar.
    const int rows = std::max(
        1, static_cast<int>(rect.bottom - rect.top - 2) / ItemHeight(hwnd, combo.list.font));
    const bool scrolls = static_cast<int>(combo.list.items.size()) > rows;
    combo.hot = combo.list.selected;
    // The last argument carries the box's handle to WM_NCCREATE in DroppedListProcedure. Until
    // this call returns, combo.dropped_list is still null, so ComboOf finds no box and the
    // messages sent during creation get default handling.
    combo.dropped_list = CreateWindowExW(
        WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kDroppedListClass, L"",
        WS_POPUP | WS_BORDER | WS_CLIPSIBLINGS | (scrolls ? WS_VSCROLL : 0), rect.left, rect.top,
        rect.right - rect.left, rect.bottom - rect.top, hwnd, nullptr, nullptr, hwnd);
    if (combo.dropped_list == nullptr) return;
    // Needs dropped_list to be set. It runs before the window is shown, so the list appears
    // already scrolled to the selected item.
    ShowHot(combo);
    // SW_SHOWNA shows the window without activating it, which leaves the keyboard focus with the
    // box.
    ShowWindow(combo.dropped_list, SW_SHOWNA);
    // With the capture, presses outside the list reach it too, and that is how it learns that it
    // should close.
    SetCapture(combo.dropped_list);
}

// Takes the window down without telling the parent; ShowDropDown does the notifying. Calling it
// with no list open does no harm.
void CloseList(Combo& combo) {
    const HWND list = combo.dropped_list;
    // Cleared before the capture is released and the window destroyed. ReleaseCapture sends
    // WM_CAPTURECHANGED to the list at once, and with the field already null ComboOf rejects it,
    // so the close does not start a second time as a cancel.
    combo.dropped_list = nullptr;
    combo.hot = -1;
    if (list == nullptr) return;
    if (GetCapture() == list) ReleaseCapture();
    DestroyWindow(list);
}

// Opens or closes the list; a close that ends a choice tells the parent first how it ended
// (CBN_SELENDOK or CBN_SELENDCANCEL; 0 for none).
void ShowDropDown(HWND hwnd, Combo& combo, bool show, WORD end = 0) {
    // Asking for the state the box is already in does nothing and notifies nobody, so callers such
    // as WM_KILLFOCUS need not check first.
    if (combo.dropped == show || ComboKind(hwnd) == CBS_SIMPLE) return;
    if (show) {
        // Sent before the list is built, because a parent may fill the box in answer to it, and
        // OpenList derives the scroll bar from the item count.
        NotifyParent(hwnd, CBN_DROPDOWN);
        combo.dropped = true;
        OpenList(hwnd, combo);
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    // The state is complete before the parent hears of it: a handler that asks for
    // CB_GETDROPPEDSTATE during these notifications gets FALSE.
    combo.dropped = false;
    CloseList(combo);
    InvalidateRect(hwnd, nullptr, TRUE);
    if (end != 0) NotifyParent(hwnd, end);
    NotifyParent(hwnd, CBN_CLOSEUP);
}

// The user's pick in the open list.
void Pick(HWND hwnd, Combo& combo, int row) {
    // The order matters to the parent: selection and text are changed first, then come
    // CBN_SELCHANGE, CBN_SELENDOK and CBN_CLOSEUP. Picking the row already selected skips
    // CBN_SELCHANGE but still closes the list.
    const bool moved = Step(combo.list, row);
    ShowSelection(hwnd, combo);
    if (moved) NotifyParent(hwnd, CBN_SELCHANGE);
    ShowDropDown(hwnd, combo, false, CBN_SELENDOK);
}

// The open list's own model. It holds the box's window handle and no pointer to its Combo, so that
// ComboOf can check at each message whether the box still exists.
struct DroppedList {
    HWND combo = nullptr;
};

// The combo box of an open list and its model, or null.
Combo* ComboOf(const DroppedList& list, HWND hwnd) {
    if (!IsWindow(list.combo)) return nullptr;
    Combo* combo = ModelOf<Combo>(list.combo);
    // The comparison with dropped_list turns away a list window that is still being created or is
    // already being closed.
    return combo != nullptr && combo->dropped_list == hwnd ? combo : nullptr;
}

// The row under a point of the list's client area, or -1.
int RowAt(HWND hwnd, const Combo& combo, POINT point) {
    RECT client{};
    GetClientRect(hwnd, &client);
    // Captured mouse messages also carry points outside the window, some with negative
    // coordinates, so this test has to come before the division.
    if (!PtInRect(&client, point)) return -1;
    const int row = combo.list.top + point.y / ItemHeight(hwnd, combo.list.font);
    // The space below the last item belongs to no row.
    return row < static_cast<int>(combo.list.items.size()) ? row : -1;
}

// A press on the list's scroll bar: the arrows scroll by a row, the track by a page.
bool ScrollBarPress(HWND hwnd, POINT point) {
    // Because the list holds the capture, a press on its scroll bar arrives as an ordinary client
    // message instead of going to the bar. This function works out which part was hit and sends
    // the matching scroll command. It returns false for a point that is not on the bar, which the
    // caller takes as a press outside.
    if (!(Style(hwnd) & WS_VSCROLL)) return false;
    RECT client{};
    GetClientRect(hwnd, &client);
    // The bar lies just right of the client area, so its x runs from client.right over the width
    // of a vertical scroll bar.
    if (point.x < client.right || point.x >= client.right + GetSystemMetrics(SM_CXVSCROLL) ||
        point.y < client.top || point.y >= client.bottom) {
        return false;
    }
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    WORD code;
    if (point.y < arrow) {
        code = SB_LINEUP;
    } else if (point.y >= client.bottom - arrow) {
        code = SB_LINEDOWN;
    } else {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        GetScrollInfo(hwnd, SB_VERT, &info);
        const int range = std::max(1, info.nMax - info.nMin + 1);
        const int track = std::max(1, static_cast<int>(client.bottom) - 2 * arrow);
        // Where the thumb starts, in proportion to the position. With arrows of 17, a client
        // height of 174, 20 items and position 5, the track is 140 and the thumb starts at 17 + 5
        // * 140 / 20 = 52. A press at y 40 then pages up and one at y 90 pages down.
        const int thumb = arrow + (info.nPos - info.nMin) * track / range;
        code = point.y < thumb ? SB_PAGEUP : SB_PAGEDOWN;
    }
    // Goes through the window's own WM_VSCROLL, so that clamping and the update of the bar stay in
    // one place.
    SendMessageW(hwnd, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
    return true;
}

// The list messages the open list answers for those who read it (the accessible tree).
LRESULT DroppedListMessage(HWND hwnd, const Combo& combo, UINT message, WPARAM wparam,
                           LPARAM lparam, bool& handled) {
    handled = true;
    switch (message) {
        case LB_GETCOUNT:
            return static_cast<LRESULT>(combo.list.items.size());
        case LB_GETCURSEL:
            // Reports the highlighted row, which follows the mouse, and not the selection the box
            // still has.
            return combo.hot;
        case LB_GETTOPINDEX:
            return combo.list.top;
        case LB_GETTEXT:
            return CopyText(combo.list, wparam, lparam);
        case LB_GETTEXTLEN:
            return Valid(combo.list, wparam)
                       ? static_cast<LRESULT>(combo.list.items[wparam].text.size())
                       : LB_ERR;
        case LB_GETITEMHEIGHT:
            return ItemHeight(hwnd, combo.list.font);
        case LB_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lparam);
            if (rect == nullptr || !Valid(combo.list, wparam)) return LB_ERR;
            RECT client{};
            GetClientRect(hwnd, &client);
            const int height = ItemHeight(hwnd, combo.list.font);
            // Relative to the first visible row, so a row scrolled out above gets a negative top:
            // row 1 with top 3 and a height of 16 starts at -32.
            const int top = (static_cast<int>(wparam) - combo.list.top) * height;
            *rect = RECT{0, top, client.right, top + height};
            return 0;
        }
    }
    handled = false;
    return 0;
}

}  // namespace

// The window procedure of the open list. It learns its box at WM_NCCREATE, and after that looks
// the box up again for each message and works on the box's own Combo. The mouse moves the
// highlight, a release over a row picks it, and a press outside or the loss of the capture
// cancels. A close destroys this window while its message is still running, so the handlers return
// right after it.
LRESULT DroppedListProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        DroppedList* list = AttachModel<DroppedList>(hwnd, message);
        if (list == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        if (message == WM_NCCREATE) {
            list->combo =
                static_cast<HWND>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
            return DefWindowProcW(hwnd, message, wparam, lparam);
        }
        Combo* combo = ComboOf(*list, hwnd);
        // Also covers messages that come before WM_NCCREATE, when no box is known yet.
        if (combo == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        const HWND box = list->combo;
        bool handled = false;
        const LRESULT result = DroppedListMessage(hwnd, *combo, message, wparam, lparam, handled);
        if (handled) return result;
        const POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        switch (message) {
            case WM_MOUSEACTIVATE:
                // Keeps a click on the list from activating it, which would take the focus from
                // the box and so close the list.
                return MA_NOACTIVATE;
            case WM_MOUSEMOVE: {
                const int row = RowAt(hwnd, *combo, point);
                // Off the rows the last highlight stays, so moving the mouse out of the list does
                // not clear it.
                if (row >= 0 && row != combo->hot) {
                    combo->hot = row;
                    InvalidateRect(hwnd, nullptr, TRUE);
                }
                return 0;
            }
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN: {
                const int row = RowAt(hwnd, *combo, point);
                if (row >= 0) {
                    // The press merely highlights; the choice is made when the button is released.
                    // The user can therefore press on one row, drag to another and pick that one.
                    combo->hot = row;
                    InvalidateRect(hwnd, nullptr, TRUE);
                } else if (!ScrollBarPress(hwnd, point)) {
                    // A press outside the list ends the choice; the press goes nowhere else.
                    ShowDropDown(box, *combo, false, CBN_SELENDCANCEL);
                }
                return 0;
            }
            case WM_LBUTTONUP: {
                // The release of the press that opened the list lands outside it.
                const int row = RowAt(hwnd, *combo, point);
                if (row >= 0) Pick(box, *combo, row);
                return 0;
            }
            case WM_MOUSEWHEEL:
                // The wheel distance is signed, hence the cast to short. A notch forward is 120
                // and moves top up by 120 / 120 * 3 = 3 rows; -240 moves it down by 6.
                ScrollDropped(*combo, combo->list.top - static_cast<short>(HIWORD(wparam)) /
                                                            WHEEL_DELTA * kWheelRows);
                return 0;
            case WM_VSCROLL: {
                const int rows = DroppedRows(hwnd, *combo);
                int top = combo->list.top;
                switch (LOWORD(wparam)) {
                    case SB_LINEUP:
                        --top;
                        break;
                    case SB_LINEDOWN:
                        ++top;
                        break;
                    case SB_PAGEUP:
                        top -= rows;
                        break;
                    case SB_PAGEDOWN:
                        top += rows;
                        break;
                    case SB_TOP:
                        top = 0;
                        break;
                    case SB_BOTTOM:
                        // Past the last possible top on purpose; ScrollDropped brings it back to
                        // the last full page.
                        top = static_cast<int>(combo->list.items.size());
                        break;
                    case SB_THUMBTRACK:
                    case SB_THUMBPOSITION:
                        top = HIWORD(wparam);
                        break;
                }
                ScrollDropped(*combo, top);
                return 0;
            }
            case WM_CAPTURECHANGED:
            case WM_CANCELMODE:
                // Whoever takes the mouse from the open list closes it.
                if (message == WM_CANCELMODE || reinterpret_cast<HWND>(lparam) != hwnd) {
                    ShowDropDown(box, *combo, false, CBN_SELENDCANCEL);
                }
                return 0;
        }
        if (const auto painted = HandlePaint(hwnd, message, wparam, [&](HDC hdc) {
                RECT client;
                GetClientRect(hwnd, &client);
                FillRect(hdc, &client, GetSysColorBrush(COLOR_WINDOW));
                SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
                // The highlight follows hot, so the row under the mouse is marked without changing
                // the selection. The focus is given as false because it stays with the box.
                PaintList(hwnd, combo->list, combo->hot, hdc, client, false);
            })) {
            return *painted;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    } catch (...) {
        return 0;
    }
}

// The window procedure of a combo box. Messages with a list box counterpart go through ListMessage
// on the inner list, followed by repairs to the text, the field's height and the open list. The
// rest is handled in the switch, where a change of selection by the user runs Step, ShowSelection
// and NotifyParent in that order. The list window is opened and closed through ShowDropDown,
// except at WM_DESTROY.
LRESULT ComboBoxProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        Combo* combo = AttachModel<Combo>(hwnd, message);
        if (combo == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        if (const UINT lb = ListMessageOf(message)) {
            bool handled = false;
            const LRESULT result = ListMessage(hwnd, combo->list, lb, wparam, lparam,
                                               (Style(hwnd) & CBS_SORT) != 0, handled);
            // Runs after ListMessage has stored the new font, since the field's height is measured
            // from it.
            if (message == WM_SETFONT && HasDropDown(hwnd)) FitField(hwnd, *combo);
            if (message == CB_RESETCONTENT) combo->text.clear();
            // A drop-down list can show only its items, so the text goes with the selected item.
            // In a box with an edit part the text belongs to the user and stays.
            if (message == CB_DELETESTRING && combo->list.selected < 0 &&
                ComboKind(hwnd) == CBS_DROPDOWNLIST)
                combo->text.clear();
            if (combo->dropped_list != nullptr) {
                // After an insertion or deletion hot may point to another item or past the end, so
                // it is taken afresh from the selection, which ListMessage has kept in step.
                combo->hot = combo->list.selected;
                ShowHot(*combo);
            }
            return result;
        }
        switch (message) {
            case CB_SETCURSEL: {
                bool handled = false;
                const LRESULT result =
                    ListMessage(hwnd, combo->list, LB_SETCURSEL, wparam, lparam, false, handled);
                // Not made to depend on the result: -1 clears the selection and yet reports
                // LB_ERR, and the text must be cleared then too.
                ShowSelection(hwnd, *combo);
                return result;
            }
            case CB_SELECTSTRING: {
                bool handled = false;
                const LRESULT result =
                    ListMessage(hwnd, combo->list, LB_SELECTSTRING, wparam, lparam, false, handled);
                // Without a match neither selection nor text changes. CB_ERR and LB_ERR have the
                // same value, so the list's result can be returned as it is.
                if (result != CB_ERR) ShowSelection(hwnd, *combo);
                return result;
            }
            case CB_SHOWDROPDOWN:
                // No end code is passed, so closing the list this way sends CBN_CLOSEUP alone.
                ShowDropDown(hwnd, *combo, wparam != FALSE);
                return TRUE;
            case CB_GETDROPPEDSTATE:
                return combo->dropped ? TRUE : FALSE;
            case CB_GETDROPPEDCONTROLRECT: {
                auto* rect = reinterpret_cast<RECT*>(lparam);
                if (rect == nullptr) return CB_ERR;
                if (HasDropDown(hwnd)) {
                    *rect = DroppedRect(hwnd, *combo);
                } else {
                    GetWindowRect(hwnd, rect);
                }
                return TRUE;
            }
            case CB_GETITEMHEIGHT:
                // An index of -1 asks for the selection field, whose height includes the frame;
                // other values ask for a row of the list.
                return static_cast<int>(wparam) == -1 && HasDropDown(hwnd)
                           ? FieldHeight(hwnd, *combo)
                           : ItemHeight(hwnd, combo->list.font);
            case WM_CREATE: {
                const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
                if (HasDropDown(hwnd) && create != nullptr) {
                    // The height asked for at creation covers field and list. It has to be saved
                    // before FitField shrinks the window, or DroppedRect would have nothing left
                    // for the list.
                    combo->dropped_height = create->cy;
                    FitField(hwnd, *combo);
                }
                return 0;
            }
            case WM_WINDOWPOSCHANGING: {
                // A height asked for from outside is the list's; the field keeps its own.
                auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
                if (pos != nullptr && HasDropDown(hwnd) && !combo->fitting &&
                    !(pos->flags & SWP_NOSIZE)) {
                    // If someone sizes the box to 200, dropped_height becomes 200 and the window
                    // itself stays at 24, given a row height of 16. Calls that just move the box
                    // carry SWP_NOSIZE and leave both alone.
                    combo->dropped_height = pos->cy;
                    pos->cy = FieldHeight(hwnd, *combo);
                }
                break;
            }
            case WM_SETTEXT: {
                // A drop-down list shows only its items: text that is none of them is refused.
                const auto* text = reinterpret_cast<LPCWSTR>(lparam);
                const std::wstring value = text ? text : L"";
                if (ComboKind(hwnd) == CBS_DROPDOWNLIST) {
                    // Starting from -1 searches from item 0. The whole text must match, though
                    // upper and lower case are taken as equal.
                    const LRESULT found =
                        Find(combo->list, static_cast<WPARAM>(-1), value.c_str(), true);
                    if (found == CB_ERR) return CB_ERR;
                    // Set directly, without Step or a notification, because the change comes from
                    // the program and not from the user.
                    combo->list.selected = static_cast<int>(found);
                }
                combo->text = value;
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            }
            case WM_GETTEXT:
                return CopyWindowText(combo->text, wparam, lparam);
            case WM_GETTEXTLENGTH:
                return static_cast<LRESULT>(combo->text.size());
            case WM_GETDLGCODE: {
                LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
                // The message a dialog is about to process, or null when it just asks in general
                // what the control wants.
                const auto* msg = reinterpret_cast<const MSG*>(lparam);
                // An open list takes Enter and Esc to close.
                if (combo->dropped && msg && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
                    code |= DLGC_WANTMESSAGE;
                // Without DLGC_WANTMESSAGE the dialog would use Enter for its default button and
                // Esc for cancel while the list is open. With the list closed, both keys go to the
                // dialog as usual.
                return code;
            }
            case WM_SYSKEYDOWN:
                // Alt with an arrow opens or closes the list.
                if (wparam == VK_DOWN || wparam == VK_UP) {
                    ShowDropDown(hwnd, *combo, !combo->dropped);
                    return 0;
                }
                // Other Alt combinations go on to DefWindowProcW, which turns them into menu and
                // system commands such as Alt+F4.
                break;
            case WM_MOUSEWHEEL:
                if (combo->dropped_list != nullptr) {
                    // Wheel messages come to the box when it has the focus, so they are passed on
                    // to the list window that can scroll. With no list open, the default handling
                    // gets them.
                    return SendMessageW(combo->dropped_list, message, wparam, lparam);
                }
                break;
            case WM_KEYDOWN: {
                // This test has to come before KeyTarget, which would treat an arrow key pressed
                // with Alt as a move of the selection.
                if (wparam == kF4 ||
                    ((wparam == VK_DOWN || wparam == VK_UP) && (GetKeyState(VK_MENU) & 0x8000))) {
                    ShowDropDown(hwnd, *combo, !combo->dropped);
                    return 0;
                }
                if (combo->dropped && (wparam == VK_RETURN || wparam == VK_ESCAPE)) {
                    ShowDropDown(hwnd, *combo, false);
                    return 0;
                }
                const int to = KeyTarget(combo->list, wparam);
                // An arrow key changes the selection at once, even with the list open, and
                // ShowSelection moves the highlight along. That is why closing with a key has no
                // pick left to make.
                if (to != -2 && Step(combo->list, to)) {
                    ShowSelection(hwnd, *combo);
                    NotifyParent(hwnd, CBN_SELCHANGE);
                }
                return 0;
            }
            case WM_CHAR: {
                const auto c = static_cast<wchar_t>(wparam);
                if (ComboKind(hwnd) == CBS_DROPDOWNLIST) {
                    // A letter selects the next item that starts with it.
                    if (c < L' ') return 0;
                    // Searching after the selected item lets a repeated letter go round: with
                    // "Ash", "Beech", "Birch" and "Beech" selected, "b" finds "Birch", and the
                    // next "b" wraps to "Beech". Without a selection the start is -1 and the
                    // search begins at item 0.
                    const LRESULT found =
                        Find(combo->list, static_cast<WPARAM>(combo->list.selected),
                             std::wstring(1, c).c_str(), false);
                    if (found != CB_ERR && Step(combo->list, static_cast<int>(found))) {
                        ShowSelection(hwnd, *combo);
                        NotifyParent(hwnd, CBN_SELCHANGE);
                    }
                    return 0;
                }
                if (c == L'\b') {
                    // Backspace in an empty field changes nothing, so it sends no notifications,
                    // and pop_back must not be called on an empty string.
                    if (combo->text.empty()) return 0;
                    combo->text.pop_back();
                } else if (c >= L' ') {
                    // Typing adds at the end of the text and does not touch list.selected.
                    combo->text.push_back(c);
                } else {
                    return 0;
                }
                InvalidateRect(hwnd, nullptr, TRUE);
                // The new text is already stored when either notification goes out, so a parent
                // can read it in both.
                NotifyParent(hwnd, CBN_EDITUPDATE);
                NotifyParent(hwnd, CBN_EDITCHANGE);
                return 0;
            }
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
                // An open list holds the mouse, so a press here opens it.
                SetFocus(hwnd);
                ShowDropDown(hwnd, *combo, !combo->dropped);
                return 0;
            case WM_SETFOCUS:
                InvalidateRect(hwnd, nullptr, TRUE);
                NotifyParent(hwnd, CBN_SETFOCUS);
                return 0;
            case WM_KILLFOCUS:
                // Does nothing when the list is closed. Otherwise the parent hears of the cancel
                // and the close before CBN_KILLFOCUS.
                ShowDropDown(hwnd, *combo, false, CBN_SELENDCANCEL);
                InvalidateRect(hwnd, nullptr, TRUE);
                NotifyParent(hwnd, CBN_KILLFOCUS);
                return 0;
            case WM_DESTROY:
                // Closes without ShowDropDown, so the parent gets no notifications from a box that
                // is going away. The list must be destroyed here: for a child box the popup's
                // owner is the top-level window, so it would otherwise outlive the box.
                combo->dropped = false;
                CloseList(*combo);
                break;
            case WM_ERASEBKGND:
                return 1;
            case WM_PAINT: {
                PAINTSTRUCT paint;
                if (HDC hdc = BeginPaint(hwnd, &paint)) {
                    ControlColors(
                        hwnd, hdc,
                        ComboKind(hwnd) == CBS_DROPDOWNLIST ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                        COLOR_WINDOW);
                    SelectControlFont(hwnd, hdc, combo->list.font);
                    SetBkMode(hdc, TRANSPARENT);
                    RECT client;
                    GetClientRect(hwnd, &client);
                    RECT text = client;
                    text.left += 2;
                    DrawTextW(hdc, combo->text.c_str(), -1, &text,
                              DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
                    // Drawn after the text, so the button covers a long text that runs beneath it.
                    RECT arrow{client.right - 17, client.top, client.right, client.bottom};
                    DrawFrameControl(hdc, &arrow, DFC_SCROLL, DFCS_SCROLLDOWN);
                    EndPaint(hwnd, &paint);
                }
                return 0;
            }
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    } catch (...) {
        // The same barrier as in ListBoxProcedure: the message answers 0 and the exception does
        // not leave a noexcept function.
        return 0;
    }
}

}  // namespace platform::ui
