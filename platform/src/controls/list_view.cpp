// The list view class in report mode. Rows are kept here, or with LVS_OWNERDATA only counted:
// the parent is asked for each visible cell after one cache hint per paint, and the selection is
// a set of ranges, so scrolling, jumping to the end and selecting all never visit the rows.
// State changes notify with LVN_ITEMCHANGING (which may veto; not for owner-data rows) and
// LVN_ITEMCHANGED, whether the user or the code made them.
#include "controls/list_view.h"

#include "ui/control_base.h"

#include "controls/controls_internal.h"
#include "controls/selection_ranges.h"
#include "user/controls.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"

#include <algorithm>
#include <cwchar>
#include <numeric>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

// Size in characters of the buffer AskDisplayInfo lends the parent, terminator included, so a text
// written into it holds at most 259. A longer text has to be answered by pointing pszText at a
// string of the parent's own.
constexpr int kTextBuffer = 260;
// The virtual key code of F2, which KeyDown takes as the wish to edit the label of the focused
// row.
constexpr WPARAM kF2 = 0x71;
// Pixels kept to the left of the icon for a check box or state image. RowHeight uses it as a least
// height as well, so a list with check boxes has rows of 17 pixels or more.
constexpr int kStateIconWidth = 16;
// Space on either side of the text in the column that shows sub-item 0. AutoWidth and DrawCell
// must agree on it, or a fitted column would cut its widest text short.
constexpr int kLabelPadding = 2;
// The same space for the columns of other sub-items, and around a title when AutoWidth measures
// the header text.
constexpr int kSubItemPadding = 6;
// The two state bits this control keeps itself for owner-data rows. Other bits of such rows come
// from the parent, and only as far as the callback mask names them.
constexpr UINT kSelectionBits = LVIS_SELECTED | LVIS_FOCUSED;

// A column's index in ListView::columns is also its item index in the header control. Where it
// stands on screen is kept apart, in ListView::order, and which cell it shows is sub_item.
struct Column {
    int fmt = LVCFMT_LEFT;
    int width = 0;
    std::wstring text;
    // Index of the cell shown, not of the column. InsertColumn presets it to the insertion index,
    // and it is not renumbered when other columns are inserted or deleted.
    int sub_item = 0;
    // Image for the title in the header. SyncHeaderItem passes it on only when it is not negative
    // and fmt has LVCFMT_IMAGE.
    int image = -1;
};

// With text_callback set, text stays empty and the parent is asked each time the text is needed,
// so nothing here can go stale.
struct Cell {
    std::wstring text;
    bool text_callback = false;
};

// One stored row. Lists with LVS_OWNERDATA have none of these.
struct Row {
    // May be shorter than the number of columns: a missing cell reads as empty text and CellOf
    // adds it when it is written. Cell 0 exists from InsertItem on, which the sorted insertion
    // relies on.
    std::vector<Cell> cells;  // by sub-item
    // I_IMAGECALLBACK here makes GetItem and FetchRow ask the parent for the image instead.
    int image = 0;
    LPARAM param = 0;
    // The LVIS_ bits. Bits 12 to 15 hold a one-based state image index: 0x1000 is an unchecked
    // box, 0x2000 a checked one, 0 no image.
    UINT state = 0;
};

// The state of one list view window, fetched by AttachModel for each message. Handlers in the
// parent can send messages back while a notification is out, so these fields may change during any
// notification and must be checked again afterwards.
struct ListView {
    HWND header = nullptr;
    std::vector<Column> columns;
    // A permutation of the column indexes: every column stands in it exactly once. ColumnLeft,
    // painting and DeleteColumn depend on this, so it has to change together with columns.
    std::vector<int> order;  // display position -> column
    std::vector<Row> rows;
    // The row count of an owner-data list, set by LVM_SETITEMCOUNT and lowered by LVM_DELETEITEM.
    // rows stays empty then.
    int virtual_count = 0;
    SelectionRanges selected;  // owner-data lists only
    // The focused row, or -1. For stored rows it repeats the LVIS_FOCUSED bit and ChangeOne keeps
    // the two in step; for owner-data rows it is the sole record of the focus.
    int focus = -1;
    // The fixed end of a Shift selection, or -1. LVM_SETSELECTIONMARK stores any number here
    // unchecked, so it must be validated before it is used as an index.
    int mark = -1;
    // Index of the first visible row. Vertical scrolling goes by whole rows, horizontal scrolling
    // by pixels.
    int top = 0;
    int scroll_x = 0;
    DWORD ex_style = 0;
    HFONT font = nullptr;
    // CLR_DEFAULT stands for the system colour and is resolved at each use, so a change of the
    // system colours shows at the next paint.
    COLORREF bk = CLR_DEFAULT;
    COLORREF text = CLR_DEFAULT;
    // CLR_DEFAULT or CLR_NONE means that a cell without highlight gets no fill of its own and
    // shows the list's background.
    COLORREF text_bk = CLR_DEFAULT;
    // Kept so that LVM_GETIMAGELIST can hand it back; the report view draws from small_images.
    HIMAGELIST normal_images = nullptr;
    HIMAGELIST small_images = nullptr;
    // Setting this list also opens the state column, even without LVS_EX_CHECKBOXES, and its
    // images take the place of the drawn check boxes.
    HIMAGELIST state_images = nullptr;
    // State bits the parent keeps. For them the stored state is ignored and LVN_GETDISPINFOW is
    // sent, except that selection and focus are still the control's own for owner-data rows and in
    // painting.
    UINT callback_mask = 0;
    // Set by a button press and cleared by its release. A release without a press in this window
    // sends no click.
    bool pressed = false;
    POINT press_point{};
    // The row under the last press, or -1. Click notifications name this row, not the one under
    // the pointer at release.
    int press_item = -1;
    int press_sub_item = -1;
    // The edit control of a running label edit, otherwise null. EditorProcedure compares it with
    // its own window to tell whether the edit is still on.
    HWND editor = nullptr;
    int edit_item = -1;
    WNDPROC editor_procedure = nullptr;
    // Keeps EndEdit from running twice. Destroying the focused editor, or a parent that moves the
    // focus in LVN_ENDLABELEDITW, sends WM_KILLFOCUS, which calls EndEdit again.
    bool ending_edit = false;
    // 0 means not measured yet. It is mutable so that the geometry helpers can fill it in a const
    // list view, and WM_SETFONT has to reset it or the rows keep the old font's height.
    mutable int text_height = 0;  // of the font, measured when first needed
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
bool OwnerData(HWND hwnd) { return (Style(hwnd) & LVS_OWNERDATA) != 0; }

int Count(HWND hwnd, const ListView& lv) {
    return OwnerData(hwnd) ? lv.virtual_count : static_cast<int>(lv.rows.size());
}

// The guard before any index into rows. It is asked again after each notification that matters,
// because the parent may have deleted rows meanwhile.
bool ValidItem(HWND hwnd, const ListView& lv, int item) {
    return item >= 0 && item < Count(hwnd, lv);
}

COLORREF BackColor(const ListView& lv) {
    return lv.bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : lv.bk;
}
COLORREF TextColor(const ListView& lv) {
    return lv.text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : lv.text;
}

// Really says whether the 16 pixels of the state column are there: a state image list alone is
// enough for that.
bool HasCheckBoxes(const ListView& lv) {
    return (lv.ex_style & LVS_EX_CHECKBOXES) != 0 || lv.state_images != nullptr;
}

int TextHeight(HWND hwnd, HFONT font) {
    const HDC hdc = GetDC(hwnd);
    SelectControlFont(hwnd, hdc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(hdc, &metrics);
    ReleaseDC(hwnd, hdc);
    // At least 1, so that a failed measurement still gives rows some height.
    return std::max<int>(metrics.tmHeight, 1);
}

// The tallest of text plus 4, icon plus 1 and, with a state column, 17. A 13-pixel font gives 17;
// 32-pixel icons raise it to 33. The result is at least 5, so callers may divide by it.
int RowHeight(HWND hwnd, const ListView& lv) {
    if (lv.text_height == 0) lv.text_height = TextHeight(hwnd, lv.font);
    int height = lv.text_height + 4;
    int cx = 0;
    int cy = 0;
    if (lv.small_images != nullptr && ImageList_GetIconSize(lv.small_images, &cx, &cy))
        height = std::max(height, cy + 1);
    if (HasCheckBoxes(lv)) height = std::max(height, kStateIconWidth + 1);
    return height;
}

// Measured from the header window itself, so PlaceHeader has to run first after a change of size
// or font. A header that is missing or hidden takes no room.
int HeaderHeight(HWND hwnd, const ListView& lv) {
    if (lv.header == nullptr || (Style(hwnd) & LVS_NOCOLUMNHEADER)) return 0;
    if (!(GetWindowLongPtrW(lv.header, GWL_STYLE) & WS_VISIBLE)) return 0;
    RECT rect{};
    GetWindowRect(lv.header, &rect);
    return rect.bottom - rect.top;
}

// The rows' area of the client.
RECT RowsArea(HWND hwnd, const ListView& lv) {
    RECT client{};
    GetClientRect(hwnd, &client);
    // A header taller than the client leaves an empty area rather than one of negative height.
    client.top = std::min(client.bottom, client.top + HeaderHeight(hwnd, lv));
    return client;
}

// Whole rows that fit; at least one.
int PerPage(HWND hwnd, const ListView& lv) {
    const RECT area = RowsArea(hwnd, lv);
    // A partly visible last row does not count: 100 pixels with rows of 17 give 5. The least value
    // of 1 keeps paging and scrolling working in a window too small for one row.
    return std::max(1, (area.bottom - area.top) / RowHeight(hwnd, lv));
}

int TotalWidth(const ListView& lv) {
    int width = 0;
    for (const Column& c : lv.columns) width += c.width;
    return width;
}

// The left edge of a column in client coordinates.
int ColumnLeft(const ListView& lv, int column) {
    // Adds up the widths of the columns displayed before this one. With widths 100 and 50, order
    // {1, 0} and scroll_x 20, column 0 begins at -20 + 50 = 30.
    int x = -lv.scroll_x;
    for (int index : lv.order) {
        if (index == column) return x;
        x += lv.columns[static_cast<std::size_t>(index)].width;
    }
    // A column that is not in the order, such as -1, gets the right edge of the last one.
    return x;
}

// The first column that shows the sub-item, or -1. Several columns may name the same one, and the
// lowest index wins.
int ColumnOfSubItem(const ListView& lv, int sub_item) {
    for (std::size_t i = 0; i < lv.columns.size(); ++i) {
        if (lv.columns[i].sub_item == sub_item) return static_cast<int>(i);
    }
    return -1;
}

// Neither clipped nor checked against the count: rows above top get coordinates above the area.
// With a header of 20, rows of 17 and top 10, row 12 begins at 20 + 2 * 17 = 54.
RECT RowRect(HWND hwnd, const ListView& lv, int item) {
    const RECT area = RowsArea(hwnd, lv);
    const int height = RowHeight(hwnd, lv);
    const int top = area.top + (item - lv.top) * height;
    return RECT{-lv.scroll_x, top, -lv.scroll_x + TotalWidth(lv), top + height};
}

int SmallIconWidth(const ListView& lv) {
    int cx = 0;
    int cy = 0;
    if (lv.small_images != nullptr && ImageList_GetIconSize(lv.small_images, &cx, &cy)) return cx;
    return 0;
}

// The parts of the first column of a row: state icon, icon and label.
struct FirstColumnParts {
    RECT state;
    RECT icon;
    RECT label;
};

// Lays the three parts side by side from the left edge and cuts each off at the column's right
// edge. In a 10-pixel column with check boxes the state part is 10 wide, and icon and label are
// empty.
FirstColumnParts PartsOf(HWND hwnd, const ListView& lv, int item, int column) {
    const RECT row = RowRect(hwnd, lv, item);
    const int left = ColumnLeft(lv, column);
    // Without a column the width is 0 and all three parts are empty.
    const int right = left + (column >= 0 ? lv.columns[static_cast<std::size_t>(column)].width : 0);
    FirstColumnParts parts{};
    int x = left;
    const int state_width = HasCheckBoxes(lv) ? kStateIconWidth : 0;
    parts.state = RECT{x, row.top, std::min(x + state_width, right), row.bottom};
    x += state_width;
    const int icon_width = SmallIconWidth(lv);
    parts.icon = RECT{std::min(x, right), row.top, std::min(x + icon_width, right), row.bottom};
    x += icon_width;
    parts.label = RECT{std::min(x, right), row.top, right, row.bottom};
    return parts;
}

// --- Notifications -------------------------------------------------------------------------

LRESULT Notify(HWND hwnd, UINT code, NMHDR& header) { return SendNotify(hwnd, code, header); }

// Packs the NMLISTVIEW shared by the item notifications and returns the parent's answer, which
// matters for those that can refuse something, such as LVN_ITEMCHANGING.
LRESULT NotifyItem(HWND hwnd, UINT code, int item, int sub_item, UINT new_state, UINT old_state,
                   UINT changed, LPARAM param, POINT point = {}) {
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.iSubItem = sub_item;
    nm.uNewState = new_state;
    nm.uOldState = old_state;
    nm.uChanged = changed;
    nm.ptAction = point;
    nm.lParam = param;
    return Notify(hwnd, code, nm.hdr);
}

// What the parent says of a cell: text (into a buffer of ours unless it points elsewhere),
// image, state and lParam for the mask asked.
struct DisplayInfo {
    std::wstring text;
    int image = I_IMAGENONE;
    UINT state = 0;
    LPARAM param = 0;
};

// Sends one LVN_GETDISPINFOW and copies the answer out, since the buffer lives only in this call.
// An image the parent leaves unanswered comes back as 0, because the structure starts zeroed.
// Callers should read only what they put into the mask.
DisplayInfo AskDisplayInfo(HWND hwnd, int item, int sub_item, UINT mask, UINT state_mask,
                           LPARAM param) {
    wchar_t buffer[kTextBuffer] = {};
    NMLVDISPINFOW nm{};
    nm.item.mask = mask;
    nm.item.iItem = item;
    nm.item.iSubItem = sub_item;
    nm.item.stateMask = state_mask;
    nm.item.pszText = buffer;
    nm.item.cchTextMax = kTextBuffer;
    nm.item.lParam = param;
    Notify(hwnd, LVN_GETDISPINFOW, nm.hdr);
    DisplayInfo info;
    if ((mask & LVIF_TEXT) && nm.item.pszText != nullptr &&
        nm.item.pszText != LPSTR_TEXTCALLBACKW) {
        // The parent either filled our buffer or replaced the pointer. Our buffer is terminated
        // here whatever was written; a string of the parent's must bring its own terminator.
        if (nm.item.pszText == buffer) {
            buffer[kTextBuffer - 1] = L'\0';
            info.text = buffer;
        } else {
            info.text = nm.item.pszText;
        }
    }
    info.image = nm.item.iImage;
    // Bits nobody asked for are dropped, so callers can merge the result with OR.
    info.state = nm.item.state & state_mask;
    info.param = nm.item.lParam;
    return info;
}

// --- Item state ----------------------------------------------------------------------------

UINT OwnState(const ListView& lv, HWND hwnd, int item) {
    if (!OwnerData(hwnd)) return lv.rows[static_cast<std::size_t>(item)].state;
    UINT state = 0;
    if (lv.selected.Contains(item)) state |= LVIS_SELECTED;
    if (lv.focus == item) state |= LVIS_FOCUSED;
    return state;
}

LPARAM ParamOf(const ListView& lv, HWND hwnd, int item) {
    return OwnerData(hwnd) ? 0 : lv.rows[static_cast<std::size_t>(item)].param;
}

void InvalidateItem(HWND hwnd, const ListView& lv, int item) {
    RECT row = RowRect(hwnd, lv, item);
    RECT client{};
    GetClientRect(hwnd, &client);
    // Widened to the whole client, because grid lines and background reach past the last column.
    row.left = client.left;
    row.right = client.right;
    InvalidateRect(hwnd, &row, TRUE);
}

// Declared early because ChangeOne and SetStateOf call each other: taking focus or selection from
// another row is a full state change with its own notifications.
bool SetStateOf(HWND hwnd, ListView& lv, int item, UINT state, UINT mask);

// Changes one item's state bits; false when the parent vetoed or nothing changed.
bool ChangeOne(HWND hwnd, ListView& lv, int item, UINT state, UINT mask) {
    const UINT old_state = OwnState(lv, hwnd, item);
    // Bits outside the mask stay as they are. A row with focus and selection (3), state 0 and mask
    // LVIS_SELECTED (2) becomes 1: still focused, no longer selected.
    const UINT new_state = (old_state & ~mask) | (state & mask);
    if (new_state == old_state) return false;
    // One item has the focus; with LVS_SINGLESEL one is selected. The others lose theirs
    // first.
    if ((new_state & LVIS_FOCUSED) && lv.focus >= 0 && lv.focus != item &&
        ValidItem(hwnd, lv, lv.focus)) {
        SetStateOf(hwnd, lv, lv.focus, 0, LVIS_FOCUSED);
    }
    if ((new_state & LVIS_SELECTED) && !(old_state & LVIS_SELECTED) &&
        (Style(hwnd) & LVS_SINGLESEL)) {
        // The count is read anew on each turn because every deselection notifies the parent. For
        // owner-data rows NextFrom leaps to the next selected row, so the cost follows the
        // selection and not the row count.
        for (int other = 0; other < Count(hwnd, lv);) {
            other = OwnerData(hwnd) ? lv.selected.NextFrom(other) : other;
            if (other < 0) break;
            if (other != item && (OwnState(lv, hwnd, other) & LVIS_SELECTED))
                SetStateOf(hwnd, lv, other, 0, LVIS_SELECTED);
            ++other;
        }
    }
    // The notifications above ran code of the parent, which may have destroyed the window or
    // removed the row.
    if (!IsWindow(hwnd) || !ValidItem(hwnd, lv, item)) return false;
    const UINT before = OwnState(lv, hwnd, item);
    // Such a handler may also have changed this very row. Then the states worked out above are
    // stale, and the change starts over from the present one.
    if (before != old_state) return ChangeOne(hwnd, lv, item, state, mask);
    const LPARAM param = ParamOf(lv, hwnd, item);
    // The owner of owner-data rows is told of a change, never asked.
    if (!OwnerData(hwnd) &&
        NotifyItem(hwnd, LVN_ITEMCHANGING, item, 0, new_state, old_state, LVIF_STATE, param) != 0)
        return false;
    // Checked once more, as the parent was just asked and rows is indexed below.
    if (!IsWindow(hwnd) || !ValidItem(hwnd, lv, item)) return false;
    // The range set holds the selection alone; the focus of both kinds of list is settled below.
    if (OwnerData(hwnd)) {
        if (mask & LVIS_SELECTED) {
            if (state & LVIS_SELECTED)
                lv.selected.Add(item, item + 1);
            else
                lv.selected.Remove(item, item + 1);
        }
    } else {
        lv.rows[static_cast<std::size_t>(item)].state = new_state;
    }
    // Follows the new bit even when the mask had only other bits, so lv.focus cannot drift from
    // the row's state.
    if (new_state & LVIS_FOCUSED)
        lv.focus = item;
    else if (lv.focus == item)
        lv.focus = -1;
    InvalidateItem(hwnd, lv, item);
    // Sent last, once everything is stored, so a handler that reads the item sees the new state.
    NotifyItem(hwnd, LVN_ITEMCHANGED, item, 0, new_state, old_state, LVIF_STATE, param);
    return true;
}

bool SetStateOf(HWND hwnd, ListView& lv, int item, UINT state, UINT mask) {
    if (OwnerData(hwnd)) mask &= kSelectionBits;  // the parent keeps the rest
    // Happens when the caller asked only for bits the parent of owner-data rows keeps; there is
    // nothing to store or to tell.
    if (mask == 0) return false;
    return ChangeOne(hwnd, lv, item, state, mask);
}

// Owner-data: every row at once, one LVN_ITEMCHANGED with item -1; selecting all notifies even
// when every row was selected already.
void SetAllVirtual(HWND hwnd, ListView& lv, UINT state, UINT mask) {
    bool changed = false;
    if (mask & LVIS_SELECTED) {
        const bool select = (state & LVIS_SELECTED) != 0;
        // With a single selection the request as a whole is dropped, including any change of focus
        // that came with it.
        if (select && (Style(hwnd) & LVS_SINGLESEL)) return;
        if (select) {
            changed = true;
            lv.selected.Clear();
            lv.selected.Add(0, lv.virtual_count);
        } else {
            changed = !lv.selected.Empty();
            lv.selected.Clear();
        }
    }
    // The focus can be taken from all rows but not given to all, so only clearing is handled.
    if ((mask & LVIS_FOCUSED) && !(state & LVIS_FOCUSED) && lv.focus >= 0) {
        lv.focus = -1;
        changed = true;
    }
    if (!changed) return;
    InvalidateRect(hwnd, nullptr, TRUE);
    // The old state is reported as the opposite of the new within the mask: selecting all gives
    // new 2 and old 0, clearing gives new 0 and old 2.
    NotifyItem(hwnd, LVN_ITEMCHANGED, -1, 0, state & mask, ~state & mask, LVIF_STATE, 0);
}

void SetAll(HWND hwnd, ListView& lv, UINT state, UINT mask) {
    if (OwnerData(hwnd)) {
        SetAllVirtual(hwnd, lv, state, mask & kSelectionBits);
        return;
    }
    // Only the selection bit falls away here; other bits in the mask are still set on each row.
    if ((state & mask & LVIS_SELECTED) && (Style(hwnd) & LVS_SINGLESEL)) {
        mask &= ~LVIS_SELECTED;
    }
    for (int i = 0; i < Count(hwnd, lv); ++i) SetStateOf(hwnd, lv, i, state, mask);
}

// The row named by except keeps its selection if it has one but is not selected by this. The
// default of -1 spares no row.
void DeselectAll(HWND hwnd, ListView& lv, int except = -1) {
    if (OwnerData(hwnd)) {
        // When the spared row is the only one selected nothing changes, so there is no repaint and
        // no notification.
        const bool only_except =
            except >= 0 && lv.selected.Count() == 1 && lv.selected.Contains(except);
        if (!lv.selected.Empty() && !only_except) {
            const bool keep = except >= 0 && lv.selected.Contains(except);
            lv.selected.Clear();
            if (keep) lv.selected.Add(except, except + 1);
            InvalidateRect(hwnd, nullptr, TRUE);
            // One message with item -1 covers the whole list, instead of one for each row.
            NotifyItem(hwnd, LVN_ITEMCHANGED, -1, 0, 0, LVIS_SELECTED, LVIF_STATE, 0);
        }
        return;
    }
    for (int i = 0; i < Count(hwnd, lv); ++i) {
        if (i != except && (lv.rows[static_cast<std::size_t>(i)].state & LVIS_SELECTED))
            SetStateOf(hwnd, lv, i, 0, LVIS_SELECTED);
    }
}

// Declared early for MoveTo's kind of use: choosing a row and bringing it into view belong
// together, but scrolling is defined further down.
void EnsureVisible(HWND hwnd, ListView& lv, int item, bool partial_ok);

// The user's plain choice of an item: it alone is selected and has the focus.
void SelectOnly(HWND hwnd, ListView& lv, int item) {
    // The other rows go first and the chosen one is spared, so a row that was already selected is
    // not switched off and on again with two needless notifications.
    DeselectAll(hwnd, lv, item);
    SetStateOf(hwnd, lv, item, kSelectionBits, kSelectionBits);
    lv.mark = item;
}

// The user's range from the mark to item.
void SelectRange(HWND hwnd, ListView& lv, int item) {
    // A mark that is unset or no longer names a row is replaced by the item itself, giving a range
    // of one. With mark 5 and item 2 the range is 2 to 5.
    const int anchor = lv.mark >= 0 && ValidItem(hwnd, lv, lv.mark) ? lv.mark : item;
    const int first = std::min(anchor, item);
    const int last = std::max(anchor, item);
    if (OwnerData(hwnd)) {
        DeselectAll(hwnd, lv);
        // The range set takes an end past the last row, while iTo below names the last row itself.
        lv.selected.Add(first, last + 1);
        InvalidateRect(hwnd, nullptr, TRUE);
        NMLVODSTATECHANGE nm{};
        nm.iFrom = first;
        nm.iTo = last;
        nm.uNewState = LVIS_SELECTED;
        nm.uOldState = 0;
        Notify(hwnd, LVN_ODSTATECHANGED, nm.hdr);
        // The focus goes the normal way with its own notification. The mark is left alone, so the
        // next Shift move stretches or shrinks the range from the same end.
        SetStateOf(hwnd, lv, item, LVIS_FOCUSED, LVIS_FOCUSED);
        return;
    }
    // Rows outside the range are cleared before those inside are set. A row already in the wanted
    // state returns early from ChangeOne, so the parent hears only of real changes.
    for (int i = 0; i < Count(hwnd, lv); ++i) {
        if (i < first || i > last) SetStateOf(hwnd, lv, i, 0, LVIS_SELECTED);
    }
    for (int i = first; i <= last; ++i) SetStateOf(hwnd, lv, i, LVIS_SELECTED, LVIS_SELECTED);
    SetStateOf(hwnd, lv, item, LVIS_FOCUSED, LVIS_FOCUSED);
}

// --- Scrolling -----------------------------------------------------------------------------

void UpdateScrollBars(HWND hwnd, ListView& lv) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // The bar counts rows and nMax is inclusive, hence the last index. With 100 rows and a page of
    // 10 the thumb stops at 99 - 10 + 1 = 90, the same limit as in ScrollTo.
    info.nMax = std::max(0, Count(hwnd, lv) - 1);
    info.nPage = static_cast<UINT>(PerPage(hwnd, lv));
    info.nPos = lv.top;
    SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
    RECT client{};
    GetClientRect(hwnd, &client);
    // The horizontal bar counts pixels, again with an inclusive maximum.
    info.nMax = std::max(0, TotalWidth(lv) - 1);
    info.nPage = static_cast<UINT>(std::max(0, static_cast<int>(client.right - client.left)));
    info.nPos = lv.scroll_x;
    SetScrollInfo(hwnd, SB_HORZ, &info, TRUE);
}

// Asks the header for its own place through HDM_LAYOUT and applies it. The rectangle offered
// starts scroll_x to the left and reaches at least over all columns, so the titles move along with
// the cells.
void PlaceHeader(HWND hwnd, const ListView& lv) {
    if (lv.header == nullptr) return;
    RECT client{};
    GetClientRect(hwnd, &client);
    client.left -= lv.scroll_x;
    client.right = std::max(client.right, client.left + TotalWidth(lv));
    WINDOWPOS pos{};
    HDLAYOUT layout{&client, &pos};
    SendMessageW(lv.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    const bool hidden = (Style(hwnd) & LVS_NOCOLUMNHEADER) != 0;
    SetWindowPos(lv.header, nullptr, pos.x, pos.y, pos.cx, pos.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | (hidden ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
}

// The single way the vertical position is changed by scrolling. The target is limited so that the
// last page stays full, so callers may pass numbers beyond either end, and nothing is redrawn if
// the position stays.
void ScrollTo(HWND hwnd, ListView& lv, int top) {
    const int highest = std::max(0, Count(hwnd, lv) - PerPage(hwnd, lv));
    top = std::clamp(top, 0, highest);
    if (top == lv.top) return;
    lv.top = top;
    UpdateScrollBars(hwnd, lv);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void ScrollX(HWND hwnd, ListView& lv, int x) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int highest = std::max(0, TotalWidth(lv) - static_cast<int>(client.right));
    x = std::clamp(x, 0, highest);
    if (x == lv.scroll_x) return;
    lv.scroll_x = x;
    // The header is a window of its own, so it has to be moved; repainting the list would leave
    // the titles where they were.
    PlaceHeader(hwnd, lv);
    UpdateScrollBars(hwnd, lv);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void EnsureVisible(HWND hwnd, ListView& lv, int item, bool partial_ok) {
    if (!ValidItem(hwnd, lv, item)) return;
    const int per_page = PerPage(hwnd, lv);
    if (item < lv.top) {
        // A row above the view becomes the first one. A row below it becomes the last whole one:
        // with 10 rows to a page, row 25 sets top to 16.
        ScrollTo(hwnd, lv, item);
    } else if (item >= lv.top + per_page) {
        // Just after the last whole row a strip of the next one may show. If the area does not
        // divide evenly by the row height, that row is partly visible, which is enough for
        // partial_ok.
        if (partial_ok && item == lv.top + per_page) {
            const RECT area = RowsArea(hwnd, lv);
            if ((area.bottom - area.top) % RowHeight(hwnd, lv) != 0) return;
        }
        ScrollTo(hwnd, lv, item - per_page + 1);
    }
}

// --- Columns -------------------------------------------------------------------------------

void SyncHeaderItem(const ListView& lv, int column, bool insert) {
    if (lv.header == nullptr) return;
    const Column& c = lv.columns[static_cast<std::size_t>(column)];
    HDITEMW item{};
    item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
    item.cxy = c.width;
    // HDITEMW has no const text pointer, but inserting and setting only read through it.
    item.pszText = const_cast<LPWSTR>(c.text.c_str());
    item.fmt = (c.fmt & LVCFMT_JUSTIFYMASK) | HDF_STRING;
    if (c.image >= 0 && (c.fmt & LVCFMT_IMAGE)) {
        item.mask |= HDI_IMAGE;
        item.fmt |= HDF_IMAGE;
        item.iImage = c.image;
    }
    SendMessageW(lv.header, insert ? HDM_INSERTITEMW : HDM_SETITEMW, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&item));
}

// Sends a copy, as the message wants a pointer that is not const. The header must already have as
// many items as the order has entries, so items are inserted or deleted before this call.
void SyncHeaderOrder(const ListView& lv) {
    if (lv.header == nullptr || lv.order.empty()) return;
    std::vector<int> order = lv.order;
    SendMessageW(lv.header, HDM_SETORDERARRAY, order.size(),
                 reinterpret_cast<LPARAM>(order.data()));
}

// Without a font the list's own is used. DrawCell passes the font that custom draw chose, so that
// the highlight fits the text as drawn.
int StringWidth(HWND hwnd, const ListView& lv, const std::wstring& text, HFONT font = nullptr) {
    const HDC hdc = GetDC(hwnd);
    SelectControlFont(hwnd, hdc, font != nullptr ? font : lv.font);
    SIZE size{};
    GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
    ReleaseDC(hwnd, hdc);
    return size.cx;
}

std::wstring ItemText(HWND hwnd, ListView& lv, int item, int sub_item);

// The width that shows every text of the column: of the rows for an owner-data list only the
// visible ones, so the cost does not grow with the row count.
int AutoWidth(HWND hwnd, ListView& lv, int column, bool use_header) {
    const Column& c = lv.columns[static_cast<std::size_t>(column)];
    int width = 0;
    int first = 0;
    int last = Count(hwnd, lv);
    if (OwnerData(hwnd)) {
        first = lv.top;
        // One row more than a page, for the partly visible one.
        last = std::min(last, lv.top + PerPage(hwnd, lv) + 1);
    }
    for (int i = first; i < last; ++i) {
        width = std::max(width, StringWidth(hwnd, lv, ItemText(hwnd, lv, i, c.sub_item)));
    }
    // The padding has to match what DrawCell takes off, and the first column needs room for the
    // state image and icon as well.
    width += c.sub_item == 0 ? kLabelPadding * 2 : kSubItemPadding * 2;
    if (c.sub_item == 0) width += SmallIconWidth(lv) + (HasCheckBoxes(lv) ? kStateIconWidth : 0);
    if (use_header) {
        width = std::max(width, StringWidth(hwnd, lv, c.text) + kSubItemPadding * 2);
        // The last column takes what is left of the client.
        if (!lv.order.empty() && lv.order.back() == column) {
            RECT client{};
            GetClientRect(hwnd, &client);
            // The left edge as if not scrolled. In a client of 400 with 250 pixels of columns
            // before it, the last column gets at least 150.
            const int rest = client.right - (ColumnLeft(lv, column) + lv.scroll_x);
            width = std::max(width, rest);
        }
    }
    return width;
}

// The path for widths set by code and for automatic ones. The two LVSCW_ values are negative
// markers and are resolved first; any other negative width becomes 0.
bool SetColumnWidth(HWND hwnd, ListView& lv, int column, int width) {
    if (column < 0 || static_cast<std::size_t>(column) >= lv.columns.size()) return false;
    if (width == LVSCW_AUTOSIZE)
        width = AutoWidth(hwnd, lv, column, false);
    else if (width == LVSCW_AUTOSIZE_USEHEADER)
        width = AutoWidth(hwnd, lv, column, true);
    lv.columns[static_cast<std::size_t>(column)].width = std::max(0, width);
    SyncHeaderItem(lv, column, false);
    PlaceHeader(hwnd, lv);
    UpdateScrollBars(hwnd, lv);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

// Fills only the fields the mask asks for. A text too long for the buffer is cut and still
// terminated: with room for 4 characters, Title becomes Tit.
void ReadColumn(const Column& c, int position, LVCOLUMNW& out) {
    if (out.mask & LVCF_FMT) out.fmt = c.fmt;
    if (out.mask & LVCF_WIDTH) out.cx = c.width;
    if (out.mask & LVCF_SUBITEM) out.iSubItem = c.sub_item;
    if (out.mask & LVCF_IMAGE) out.iImage = c.image;
    if (out.mask & LVCF_ORDER) out.iOrder = position;
    if ((out.mask & LVCF_TEXT) && out.pszText != nullptr && out.cchTextMax > 0) {
        const std::size_t n =
            std::min<std::size_t>(c.text.size(), static_cast<std::size_t>(out.cchTextMax) - 1);
        std::wmemcpy(out.pszText, c.text.data(), n);
        out.pszText[n] = L'\0';
    }
}

// Counterpart of ReadColumn for the stored fields. The display position is not a field of Column;
// InsertColumn reads LVCF_ORDER itself.
void WriteColumn(Column& c, const LVCOLUMNW& in) {
    if (in.mask & LVCF_FMT) c.fmt = in.fmt;
    if (in.mask & LVCF_WIDTH) c.width = std::max(0, in.cx);
    if (in.mask & LVCF_SUBITEM) c.sub_item = in.iSubItem;
    if (in.mask & LVCF_IMAGE) c.image = in.iImage;
    if ((in.mask & LVCF_TEXT) && in.pszText != nullptr && in.pszText != LPSTR_TEXTCALLBACKW)
        c.text = in.pszText;
}

int PositionOf(const ListView& lv, int column) {
    const auto it = std::find(lv.order.begin(), lv.order.end(), column);
    return it == lv.order.end() ? -1 : static_cast<int>(it - lv.order.begin());
}

LRESULT InsertColumn(HWND hwnd, ListView& lv, int at, const LVCOLUMNW* in) {
    if (in == nullptr || at < 0) return -1;
    // An index past the end appends, so callers may pass any large number.
    at = std::min(at, static_cast<int>(lv.columns.size()));
    Column c;
    // Set before WriteColumn so that a sub-item given by the caller overrides it.
    c.sub_item = at;
    WriteColumn(c, *in);
    // The first column's text is always on the left.
    if (at == 0) c.fmt = (c.fmt & ~LVCFMT_JUSTIFYMASK) | LVCFMT_LEFT;
    lv.columns.insert(lv.columns.begin() + at, c);
    // Makes room for the new index and keeps the order a permutation. Inserting column 1 into {1,
    // 0} first gives {2, 0}, then with position 1 the result is {2, 1, 0}.
    for (int& index : lv.order) {
        if (index >= at) ++index;
    }
    int position = (in->mask & LVCF_ORDER) ? in->iOrder : at;
    position = std::clamp(position, 0, static_cast<int>(lv.order.size()));
    lv.order.insert(lv.order.begin() + position, at);
    // The header needs the item before it can accept an order array that counts it.
    SyncHeaderItem(lv, at, true);
    SyncHeaderOrder(lv);
    PlaceHeader(hwnd, lv);
    UpdateScrollBars(hwnd, lv);
    InvalidateRect(hwnd, nullptr, TRUE);
    return at;
}

bool DeleteColumn(HWND hwnd, ListView& lv, int column) {
    if (column < 0 || static_cast<std::size_t>(column) >= lv.columns.size()) return false;
    // The cells of the rows and the sub-items of the other columns are left as they are, so the
    // data of a deleted column can be shown again by a new one.
    lv.columns.erase(lv.columns.begin() + column);
    // Takes the column out of the order and closes the gap in the numbering: deleting column 0
    // from {2, 0, 1} leaves {2, 1}, which becomes {1, 0}.
    lv.order.erase(std::find(lv.order.begin(), lv.order.end(), column));
    for (int& index : lv.order) {
        if (index > column) --index;
    }
    if (lv.header != nullptr) SendMessageW(lv.header, HDM_DELETEITEM, column, 0);
    SyncHeaderOrder(lv);
    PlaceHeader(hwnd, lv);
    UpdateScrollBars(hwnd, lv);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

// --- Items ---------------------------------------------------------------------------------

Cell* CellOf(ListView& lv, int item, int sub_item) {
    // For stored rows and a valid item only. The pointer lasts until the row's cells grow again or
    // rows changes.
    Row& row = lv.rows[static_cast<std::size_t>(item)];
    if (sub_item < 0) return nullptr;
    // Cells in between are created empty, so writing sub-item 3 of a row with one cell leaves 1
    // and 2 as empty text.
    if (static_cast<std::size_t>(sub_item) >= row.cells.size())
        row.cells.resize(static_cast<std::size_t>(sub_item) + 1);
    return &row.cells[static_cast<std::size_t>(sub_item)];
}

// The one place that resolves a cell's text for reading, matching and measuring. It may send a
// notification, so callers that keep references into rows should be wary of what a handler does.
std::wstring ItemText(HWND hwnd, ListView& lv, int item, int sub_item) {
    if (!ValidItem(hwnd, lv, item)) return {};
    if (OwnerData(hwnd)) return AskDisplayInfo(hwnd, item, sub_item, LVIF_TEXT, 0, 0).text;
    const Row& row = lv.rows[static_cast<std::size_t>(item)];
    if (sub_item < 0 || static_cast<std::size_t>(sub_item) >= row.cells.size()) return {};
    const Cell& cell = row.cells[static_cast<std::size_t>(sub_item)];
    if (cell.text_callback)
        return AskDisplayInfo(hwnd, item, sub_item, LVIF_TEXT, 0, row.param).text;
    return cell.text;
}

// Copies as much as fits and terminates it. A size of 1 writes just the terminator; a null buffer
// or a size of 0 writes nothing.
void CopyOut(const std::wstring& text, LPWSTR out, int size) {
    if (out == nullptr || size <= 0) return;
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - 1);
    std::wmemcpy(out, text.data(), n);
    out[n] = L'\0';
}

bool GetItem(HWND hwnd, ListView& lv, LVITEMW* out) {
    if (out == nullptr || !ValidItem(hwnd, lv, out->iItem) || out->iSubItem < 0) return false;
    const int item = out->iItem;
    if (OwnerData(hwnd)) {
        const UINT asked = out->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT);
        // The parent is asked only for state bits that the caller wants, that the callback mask
        // names and that are not selection or focus, which the control knows itself.
        const UINT state_mask =
            (out->mask & LVIF_STATE) ? (out->stateMask & ~kSelectionBits & lv.callback_mask) : 0;
        DisplayInfo info;
        // All parts go into one question, and there is none at all when the caller wants only
        // selection or focus.
        if (asked != 0 || state_mask != 0)
            info = AskDisplayInfo(hwnd, item, out->iSubItem, asked | (state_mask ? LVIF_STATE : 0),
                                  state_mask, 0);
        if (out->mask & LVIF_TEXT) CopyOut(info.text, out->pszText, out->cchTextMax);
        if (out->mask & LVIF_IMAGE) out->iImage = info.image;
        if (out->mask & LVIF_PARAM) out->lParam = info.param;
        if (out->mask & LVIF_STATE)
            out->state =
                ((OwnState(lv, hwnd, item) & kSelectionBits) | info.state) & out->stateMask;
        return true;
    }
    Row& row = lv.rows[static_cast<std::size_t>(item)];
    if (out->mask & LVIF_TEXT)
        CopyOut(ItemText(hwnd, lv, item, out->iSubItem), out->pszText, out->cchTextMax);
    if (out->mask & LVIF_IMAGE) {
        out->iImage = row.image;
        // For stored rows each callback part is asked for separately, and with sub-item 0, because
        // image and state belong to the row.
        if (row.image == I_IMAGECALLBACK)
            out->iImage = AskDisplayInfo(hwnd, item, 0, LVIF_IMAGE, 0, row.param).image;
    }
    if (out->mask & LVIF_PARAM) out->lParam = row.param;
    if (out->mask & LVIF_STATE) {
        UINT state = row.state;
        // Callback bits replace the stored ones instead of being added, so a bit that is stored
        // but denied by the parent reads as clear.
        const UINT asked = out->stateMask & lv.callback_mask;
        if (asked != 0) {
            state = (state & ~asked) |
                    AskDisplayInfo(hwnd, item, 0, LVIF_STATE, asked, row.param).state;
        }
        out->state = state & out->stateMask;
    }
    return true;
}

bool SetItem(HWND hwnd, ListView& lv, const LVITEMW* in) {
    if (in == nullptr || !ValidItem(hwnd, lv, in->iItem) || in->iSubItem < 0) return false;
    // The owner keeps the state of owner-data rows: LVM_SETITEMSTATE sets their selection.
    if (OwnerData(hwnd)) return (in->mask & LVIF_STATE) == 0;
    Row& row = lv.rows[static_cast<std::size_t>(in->iItem)];
    // Text may go to any sub-item. LPSTR_TEXTCALLBACKW is a marker and not a string, so it is
    // turned into the flag and never read through; a null text is stored as empty.
    if (in->mask & LVIF_TEXT) {
        Cell* cell = CellOf(lv, in->iItem, in->iSubItem);
        cell->text_callback = in->pszText == LPSTR_TEXTCALLBACKW;
        cell->text = cell->text_callback || in->pszText == nullptr ? L"" : in->pszText;
    }
    // Image, lParam and state belong to the whole row and are taken with sub-item 0 alone. A text
    // set for another sub-item is stored and redrawn without LVN_ITEMCHANGED.
    if (in->iSubItem == 0) {
        UINT changed = 0;
        if ((in->mask & LVIF_IMAGE) && row.image != in->iImage) {
            row.image = in->iImage;
            changed |= LVIF_IMAGE;
        }
        if ((in->mask & LVIF_PARAM) && row.param != in->lParam) {
            row.param = in->lParam;
            changed |= LVIF_PARAM;
        }
        // Text counts as changed even if it is the same, unlike image and lParam, which are
        // compared.
        if (in->mask & LVIF_TEXT) changed |= LVIF_TEXT;
        if (changed != 0) {
            NotifyItem(hwnd, LVN_ITEMCHANGED, in->iItem, 0, row.state, row.state, changed,
                       row.param);
        }
        // State goes through SetStateOf, so the parent may veto it and the rules for focus and
        // single selection hold here too.
        if (in->mask & LVIF_STATE) SetStateOf(hwnd, lv, in->iItem, in->state, in->stateMask);
    }
    // The notifications above may have ended the window or the row.
    if (IsWindow(hwnd) && ValidItem(hwnd, lv, in->iItem)) InvalidateItem(hwnd, lv, in->iItem);
    return true;
}

// Compares character by character without regard to case, not by the rules of a language. When one
// text is the beginning of the other the shorter comes first: ab before abc.
int Compare(const std::wstring& a, const std::wstring& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const wchar_t x = LowerCase(a[i]);
        const wchar_t y = LowerCase(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Returns the index the row really got, which may differ from the one asked for, or -1. Owner-data
// lists have no rows to insert into.
LRESULT InsertItem(HWND hwnd, ListView& lv, const LVITEMW* in) {
    if (in == nullptr || in->iSubItem != 0 || OwnerData(hwnd)) return -1;
    Row row;
    Cell cell;
    if (in->mask & LVIF_TEXT) {
        cell.text_callback = in->pszText == LPSTR_TEXTCALLBACKW;
        if (!cell.text_callback && in->pszText != nullptr) cell.text = in->pszText;
    }
    row.cells.push_back(cell);
    if (in->mask & LVIF_IMAGE) row.image = in->iImage;
    if (in->mask & LVIF_PARAM) row.param = in->lParam;
    // Not stored in the row directly but set after the insertion, so that it passes through the
    // same notifications and rules as any other state change.
    const UINT state = (in->mask & LVIF_STATE) ? (in->state & in->stateMask) : 0;
    // Check boxes start unchecked.
    if (lv.ex_style & LVS_EX_CHECKBOXES) row.state |= INDEXTOSTATEIMAGEMASK(1);
    // Any index past the end appends.
    int at = std::clamp(in->iItem, 0, static_cast<int>(lv.rows.size()));
    const DWORD style = Style(hwnd);
    // A sorted list ignores the index given. A callback text is not known here, so such a row
    // keeps the place the caller asked for.
    if ((style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !cell.text_callback) {
        const bool descending = (style & LVS_SORTDESCENDING) != 0;
        at = 0;
        while (at < static_cast<int>(lv.rows.size())) {
            const int order =
                Compare(lv.rows[static_cast<std::size_t>(at)].cells[0].text, cell.text);
            // Stops at the first row that belongs after the new one, so a new row goes behind
            // those equal to it. In an ascending list of a and c, b stops at c and gets index 1.
            if (descending ? order < 0 : order > 0) break;
            ++at;
        }
    }
    lv.rows.insert(lv.rows.begin() + at, std::move(row));
    // Focus and mark follow their rows when these move down. As the index is never negative, a
    // value of -1 is left alone.
    if (lv.focus >= at) ++lv.focus;
    if (lv.mark >= at) ++lv.mark;
    // Sent when the row is already in place, so the handler can use the index to read or fill it.
    NotifyItem(hwnd, LVN_INSERTITEM, at, 0, 0, 0, 0, lv.rows[static_cast<std::size_t>(at)].param);
    if (state != 0 && IsWindow(hwnd)) SetStateOf(hwnd, lv, at, state, in->stateMask);
    UpdateScrollBars(hwnd, lv);
    InvalidateRect(hwnd, nullptr, TRUE);
    return at;
}

// The parent is told first, while the row can still be read, and the row goes after that.
bool DeleteItem(HWND hwnd, ListView& lv, int item) {
    if (!ValidItem(hwnd, lv, item)) return false;
    if (OwnerData(hwnd)) {
        NotifyItem(hwnd, LVN_DELETEITEM, item, 0, 0, 0, 0, 0);
        --lv.virtual_count;
        lv.selected.EraseIndex(item);
    } else {
        NotifyItem(hwnd, LVN_DELETEITEM, item, 0, 0, 0, 0,
                   lv.rows[static_cast<std::size_t>(item)].param);
        // The handler may have deleted rows itself, so the index is tested again before it is used
        // to erase.
        if (!ValidItem(hwnd, lv, item)) return false;
        lv.rows.erase(lv.rows.begin() + item);
    }
    // Keeps the focus on the same row under its new number: with focus 5, deleting row 3 makes it
    // 4. If the focused row itself goes, no row has the focus. The mark follows the same rule.
    if (lv.focus == item)
        lv.focus = -1;
    else if (lv.focus > item)
        --lv.focus;
    if (lv.mark == item)
        lv.mark = -1;
    else if (lv.mark > item)
        --lv.mark;
    // Keeps the first visible index inside the list, or at 0 for an empty one.
    lv.top = std::clamp(lv.top, 0, std::max(0, Count(hwnd, lv) - 1));
    UpdateScrollBars(hwnd, lv);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

void DeleteAll(HWND hwnd, ListView& lv) {
    const int count = Count(hwnd, lv);
    if (count > 0) {
        // TRUE from LVN_DELETEALLITEMS spares the notification of each item.
        const bool quiet = NotifyItem(hwnd, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0) != 0;
        // Owner-data rows are not reported one by one, as that would visit every row of a list
        // that may be very long.
        if (!quiet && !OwnerData(hwnd)) {
            for (int i = 0; i < static_cast<int>(lv.rows.size()); ++i)
                NotifyItem(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0,
                           lv.rows[static_cast<std::size_t>(i)].param);
        }
    }
    // The rows are cleared after the notifications, since handlers still read the lParam of each.
    // Selection, focus, mark and position would otherwise name rows that no longer exist.
    lv.rows.clear();
    lv.virtual_count = 0;
    lv.selected.Clear();
    lv.focus = -1;
    lv.mark = -1;
    lv.top = 0;
    UpdateScrollBars(hwnd, lv);
    InvalidateRect(hwnd, nullptr, TRUE);
}

bool SetItemCount(HWND hwnd, ListView& lv, int count, LPARAM flags) {
    if (!OwnerData(hwnd)) return true;  // a hint of the rows to come, nothing more
    count = std::max(0, count);
    const int old = lv.virtual_count;
    lv.virtual_count = count;
    // Selection, focus and mark beyond the new end are dropped without a notification.
    lv.selected.Clip(count);
    if (lv.focus >= count) lv.focus = -1;
    if (lv.mark >= count) lv.mark = -1;
    // Normally the position is pulled back until the last page is full; with LVSICF_NOSCROLL it
    // only has to stay inside the list. Shrinking to 50 rows at top 45 with a page of 10 gives 40,
    // or 45 with the flag.
    if (!(flags & LVSICF_NOSCROLL)) {
        lv.top = std::clamp(lv.top, 0, std::max(0, count - PerPage(hwnd, lv)));
    } else {
        lv.top = std::clamp(lv.top, 0, std::max(0, count - 1));
    }
    UpdateScrollBars(hwnd, lv);
    if (flags & LVSICF_NOINVALIDATEALL) {
        // Only rows that came or went are redrawn.
        const int first = std::min(old, count);
        // When the first affected row lies below the view, nothing needs drawing.
        if (first < lv.top + PerPage(hwnd, lv) + 1) {
            RECT area = RowsArea(hwnd, lv);
            // From that row to the bottom. Growing from 50 to 60 rows at top 45 repaints row 50
            // and below and leaves 45 to 49 untouched.
            area.top = std::max(area.top, RowRect(hwnd, lv, std::max(first, lv.top)).top);
            InvalidateRect(hwnd, &area, TRUE);
        }
    } else {
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    return true;
}

// Sorts the rows by the parent's comparison of their lParam or, by_index, of their indexes
// before the sort.
bool SortItems(HWND hwnd, ListView& lv, PFNLVCOMPARE compare, LPARAM sort_param, bool by_index) {
    // Owner-data rows are not stored here, so only their parent could put them in another order.
    if (compare == nullptr || OwnerData(hwnd)) return false;
    // Each row's key beside its index, so that the comparisons read no row.
    std::vector<std::pair<LPARAM, int>> order(lv.rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int index = static_cast<int>(i);
        // The second member remembers where the row stood, which is needed to move the rows and to
        // find focus and mark again.
        order[i] = {by_index ? static_cast<LPARAM>(index) : lv.rows[i].param, index};
    }
    // Rows already in order, or in strictly reverse order (the same header clicked again), take
    // one pass; reversing a strictly descending run keeps the sort stable.
    bool ascending = true;
    bool descending = true;
    // One pass over neighbours settles both questions and stops once neither can hold. Equal
    // neighbours end the strictly descending case, since reversing would swap them.
    for (std::size_t i = 1; i < order.size() && (ascending || descending); ++i) {
        const int result = compare(order[i - 1].first, order[i].first, sort_param);
        if (result > 0) ascending = false;
        if (result <= 0) descending = false;
    }
    // With fewer than two rows both flags are still set, and the reversal changes nothing.
    if (descending) {
        std::reverse(order.begin(), order.end());
    } else if (!ascending) {
        // Stable, so rows the parent calls equal keep their earlier order; sorting by one column
        // and then another therefore keeps the first as the tie-breaker.
        std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
            return compare(a.first, b.first, sort_param) < 0;
        });
    }
    // The comparison is code of the parent and may have closed the window or changed the number of
    // rows. The remembered indexes would no longer fit then, so the list stays as it is.
    if (!IsWindow(hwnd) || order.size() != lv.rows.size()) return false;
    std::vector<Row> sorted;
    sorted.reserve(lv.rows.size());
    int focus = -1;
    int mark = -1;
    // The rows are moved, not copied, and carry their selection in their state. Focus and mark are
    // plain indexes, so they are translated from the old place to the new one.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int from = order[i].second;
        if (from == lv.focus) focus = static_cast<int>(i);
        if (from == lv.mark) mark = static_cast<int>(i);
        sorted.push_back(std::move(lv.rows[static_cast<std::size_t>(from)]));
    }
    lv.rows = std::move(sorted);
    lv.focus = focus;
    lv.mark = mark;
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

// Both LVFI_PARTIAL and LVFI_SUBSTRING mean that the text begins with the key; without them the
// whole text must match, ignoring case. A null key counts as empty, which as a beginning matches
// any text.
bool Matches(const std::wstring& text, const LVFINDINFOW& find) {
    const std::wstring key = find.psz != nullptr ? find.psz : L"";
    if (find.flags & (LVFI_PARTIAL | LVFI_SUBSTRING))
        return text.size() >= key.size() && Compare(text.substr(0, key.size()), key) == 0;
    return Compare(text, key) == 0;
}

LRESULT FindItem(HWND hwnd, ListView& lv, int start, const LVFINDINFOW* find) {
    if (find == nullptr) return -1;
    const int count = Count(hwnd, lv);
    if (OwnerData(hwnd)) {
        // Only the parent knows the texts of owner-data rows, so it does the search. An answer
        // outside the list is turned into -1.
        NMLVFINDITEMW nm{};
        nm.iStart = start + 1;
        nm.lvfi = *find;
        const LRESULT found = Notify(hwnd, LVN_ODFINDITEMW, nm.hdr);
        return found >= 0 && found < count ? found : -1;
    }
    const int first = start + 1;
    // The search begins after the start row, and -1 begins at row 0. With five rows and start 3,
    // wrapping visits 4, 0, 1, 2 and at last 3 itself; without it only 4 is visited.
    const int steps = (find->flags & LVFI_WRAP) ? count : count - std::max(first, 0);
    for (int n = 0; n < steps; ++n) {
        const int i = (std::max(first, 0) + n) % std::max(count, 1);
        const Row& row = lv.rows[static_cast<std::size_t>(i)];
        // A search by lParam goes before a search by text when both flags are set, and it asks the
        // parent nothing.
        if (find->flags & LVFI_PARAM) {
            if (row.param == find->lParam) return i;
        } else if (find->flags & (LVFI_STRING | LVFI_PARTIAL | LVFI_SUBSTRING)) {
            if (Matches(ItemText(hwnd, lv, i, 0), *find)) return i;
        }
    }
    return -1;
}

LRESULT NextItem(HWND hwnd, const ListView& lv, int start, UINT flags) {
    const int count = Count(hwnd, lv);
    // Walks upward from the row before start, and a row must meet both the selection and the focus
    // condition if both flags are given.
    if (flags & LVNI_ABOVE) {
        for (int i = start - 1; i >= 0; --i) {
            if ((flags & LVNI_SELECTED) && !(OwnState(lv, hwnd, i) & LVIS_SELECTED)) continue;
            if ((flags & LVNI_FOCUSED) && lv.focus != i) continue;
            return i;
        }
        return -1;
    }
    const int from = std::max(start + 1, 0);
    // At most one row has the focus, so there is no need to walk: it either lies after start and
    // fits, or there is none.
    if (flags & LVNI_FOCUSED) {
        if (lv.focus >= from &&
            (!(flags & LVNI_SELECTED) || (OwnState(lv, hwnd, lv.focus) & LVIS_SELECTED)))
            return lv.focus;
        return -1;
    }
    if (flags & LVNI_SELECTED) {
        // Jumps through the ranges, so a program that goes through the selection of a huge list
        // does not visit the rows in between.
        if (OwnerData(hwnd)) {
            const int next = lv.selected.NextFrom(from);
            return next >= 0 && next < count ? next : -1;
        }
        for (int i = from; i < count; ++i) {
            if (lv.rows[static_cast<std::size_t>(i)].state & LVIS_SELECTED) return i;
        }
        return -1;
    }
    // These bits exist only in stored rows; owner-data rows have no place for them here.
    if (flags & (LVNI_CUT | LVNI_DROPHILITED)) {
        if (OwnerData(hwnd)) return -1;
        const UINT bit = (flags & LVNI_CUT) ? LVIS_CUT : LVIS_DROPHILITED;
        for (int i = from; i < count; ++i) {
            if (lv.rows[static_cast<std::size_t>(i)].state & bit) return i;
        }
        return -1;
    }
    // With no state asked for, the next row is simply the next index.
    return from < count ? from : -1;
}

LRESULT SelectedCount(HWND hwnd, const ListView& lv) {
    // The range set gives its count directly, while stored rows have to be gone through each time.
    if (OwnerData(hwnd)) return static_cast<LRESULT>(lv.selected.Count());
    LRESULT count = 0;
    for (const Row& row : lv.rows) count += (row.state & LVIS_SELECTED) ? 1 : 0;
    return count;
}

// --- Geometry of items and hit tests --------------------------------------------------------

bool ItemRect(HWND hwnd, const ListView& lv, int item, int code, RECT* out) {
    // Needs at least one column, because icon and label are taken from column 0.
    if (out == nullptr || !ValidItem(hwnd, lv, item) || lv.columns.empty()) return false;
    const RECT row = RowRect(hwnd, lv, item);
    const FirstColumnParts parts = PartsOf(hwnd, lv, item, 0);
    switch (code) {
        case LVIR_BOUNDS:
            *out = row;
            return true;
        case LVIR_ICON:
            *out = parts.icon;
            return true;
        case LVIR_LABEL:
            *out = parts.label;
            return true;
        // What a selection covers: the entire row with LVS_EX_FULLROWSELECT, otherwise from the
        // icon to the end of the label and without the state image.
        case LVIR_SELECTBOUNDS:
            *out = (lv.ex_style & LVS_EX_FULLROWSELECT)
                       ? row
                       : RECT{parts.icon.left, row.top, parts.label.right, row.bottom};
            return true;
    }
    return false;
}

bool SubItemRect(HWND hwnd, const ListView& lv, int item, int sub_item, int code, RECT* out) {
    if (out == nullptr || !ValidItem(hwnd, lv, item)) return false;
    // The caller names a sub-item and not a column, so columns that were moved or given another
    // sub-item are still found.
    const int column = ColumnOfSubItem(lv, sub_item);
    if (column < 0) return false;
    // Sub-item 0 with LVIR_BOUNDS is the whole row.
    if (sub_item == 0 && code == LVIR_BOUNDS) return ItemRect(hwnd, lv, item, LVIR_BOUNDS, out);
    const RECT row = RowRect(hwnd, lv, item);
    const int left = ColumnLeft(lv, column);
    const RECT cell{left, row.top, left + lv.columns[static_cast<std::size_t>(column)].width,
                    row.bottom};
    if (sub_item == 0) {
        const FirstColumnParts parts = PartsOf(hwnd, lv, item, column);
        *out = code == LVIR_ICON ? parts.icon : parts.label;
        // Sub-item 0 has a state image and an icon before its label, so the label rectangle begins
        // after them. An unknown code answers false.
        return code == LVIR_ICON || code == LVIR_LABEL || code == LVIR_SELECTBOUNDS;
    }
    switch (code) {
        case LVIR_BOUNDS:
        case LVIR_LABEL:
        case LVIR_SELECTBOUNDS:
            *out = cell;
            return true;
        // Other cells have no icon drawn; the rectangle is the strip an icon would take, cut off
        // at the cell's edge.
        case LVIR_ICON:
            *out = RECT{cell.left, cell.top,
                        std::min<LONG>(cell.right, cell.left + SmallIconWidth(lv)), cell.bottom};
            return true;
    }
    return false;
}

// Fills the hit test; sub_items: LVM_SUBITEMHITTEST, which names any column's cell.
LRESULT HitTest(HWND hwnd, const ListView& lv, LVHITTESTINFO* info, bool sub_items) {
    if (info == nullptr) return -1;
    info->flags = 0;
    info->iItem = -1;
    info->iSubItem = 0;
    RECT client{};
    GetClientRect(hwnd, &client);
    const RECT area = RowsArea(hwnd, lv);
    const POINT pt = info->pt;
    // The upper limit is that of the rows, so a point on the header counts as above. Several flags
    // can be set together for a point beyond a corner.
    if (pt.y < area.top) info->flags |= LVHT_ABOVE;
    if (pt.y >= client.bottom) info->flags |= LVHT_BELOW;
    if (pt.x < client.left) info->flags |= LVHT_TOLEFT;
    if (pt.x >= client.right) info->flags |= LVHT_TORIGHT;
    if (info->flags != 0) return -1;
    const int height = RowHeight(hwnd, lv);
    // The reverse of RowRect: with the rows beginning at 20, a height of 17 and top 10, a point at
    // y 54 is in row 10 + 34 / 17 = 12.
    const int item = lv.top + (pt.y - area.top) / height;
    int column = -1;
    // Columns lie side by side without overlap, so at most one holds the point. A column of width
    // 0 cannot be hit.
    for (std::size_t c = 0; c < lv.columns.size(); ++c) {
        const int left = ColumnLeft(lv, static_cast<int>(c));
        if (pt.x >= left && pt.x < left + lv.columns[c].width) column = static_cast<int>(c);
    }
    if (!ValidItem(hwnd, lv, item) || column < 0) {
        info->flags = LVHT_NOWHERE;
        return -1;
    }
    const int sub_item = lv.columns[static_cast<std::size_t>(column)].sub_item;
    const bool full_row = (lv.ex_style & LVS_EX_FULLROWSELECT) != 0;
    // For LVM_HITTEST only the column with sub-item 0 belongs to the item, unless the full row
    // selects. Elsewhere in the row the point counts as nowhere, so a click there clears the
    // selection.
    if (sub_item != 0 && !sub_items && !full_row) {
        info->flags = LVHT_NOWHERE;
        return -1;
    }
    info->iItem = item;
    info->iSubItem = sub_items ? sub_item : 0;
    if (sub_item == 0) {
        const FirstColumnParts parts = PartsOf(hwnd, lv, item, column);
        // The parts are tested from left to right. Without a state column its right edge is the
        // column's left edge, so this test fails and the icon is next.
        if (pt.x < parts.state.right)
            info->flags = HasCheckBoxes(lv) ? LVHT_ONITEMSTATEICON : LVHT_ONITEMLABEL;
        else if (pt.x < parts.icon.right)
            info->flags = LVHT_ONITEMICON;
        else
            info->flags = LVHT_ONITEMLABEL;
    } else {
        info->flags = LVHT_ONITEMLABEL;
    }
    return item;
}

// --- Painting ------------------------------------------------------------------------------

// What custom draw says of an item or cell: colours and font read back.
struct DrawAnswer {
    LRESULT result = CDRF_DODEFAULT;
    COLORREF text;
    COLORREF text_bk;
    UINT item_state;
    HFONT font;
};

// Sends one NM_CUSTOMDRAW stage with the colours offered and reads back whatever the parent left
// in the structure. The result tells which further stages it wants.
DrawAnswer CustomDraw(HWND hwnd, HDC hdc, DWORD stage, int item, int sub_item, RECT rect,
                      UINT item_state, LPARAM param, COLORREF text, COLORREF text_bk) {
    NMLVCUSTOMDRAW nm{};
    nm.nmcd.dwDrawStage = stage;
    nm.nmcd.hdc = hdc;
    nm.nmcd.rc = rect;
    nm.nmcd.dwItemSpec = static_cast<DWORD_PTR>(item);
    nm.nmcd.uItemState = item_state;
    nm.nmcd.lItemlParam = param;
    nm.clrText = text;
    nm.clrTextBk = text_bk;
    nm.iSubItem = sub_item;
    DrawAnswer answer;
    answer.result = Notify(hwnd, NM_CUSTOMDRAW, nm.nmcd.hdr);
    answer.text = nm.clrText;
    answer.text_bk = nm.clrTextBk;
    answer.item_state = nm.nmcd.uItemState;
    // Read from the device context, because a parent changes the font by selecting one there.
    // Callers must check CDRF_NEWFONT before they trust it.
    answer.font = reinterpret_cast<HFONT>(GetCurrentObject(hdc, OBJ_FONT));
    return answer;
}

// A snapshot of what one row shows, gathered before drawing so that DrawCell itself sends no
// questions to the parent.
struct RowData {
    std::vector<std::wstring> texts;  // by column
    int image = I_IMAGENONE;
    UINT state = 0;
    LPARAM param = 0;
};

// One row's cells: of an owner-data list one LVN_GETDISPINFOW per cell.
RowData FetchRow(HWND hwnd, ListView& lv, int item) {
    RowData data;
    data.texts.resize(lv.columns.size());
    const bool owner_data = OwnerData(hwnd);
    // Selection and focus are left out: for painting they come from OwnState even if the callback
    // mask names them.
    const UINT state_image_mask = lv.callback_mask & ~kSelectionBits;
    data.state = OwnState(lv, hwnd, item);
    if (!owner_data) {
        const Row& row = lv.rows[static_cast<std::size_t>(item)];
        data.image = row.image;
        data.param = row.param;
    }
    for (std::size_t c = 0; c < lv.columns.size(); ++c) {
        const int sub_item = lv.columns[c].sub_item;
        if (owner_data) {
            UINT mask = LVIF_TEXT;
            // Image and state are asked for only where they can show, which keeps the parent's
            // work per cell small.
            if (sub_item == 0 && lv.small_images != nullptr) mask |= LVIF_IMAGE;
            if (sub_item == 0 && state_image_mask != 0) mask |= LVIF_STATE;
            const DisplayInfo info =
                AskDisplayInfo(hwnd, item, sub_item, mask, sub_item == 0 ? state_image_mask : 0, 0);
            data.texts[c] = info.text;
            if (sub_item == 0) {
                if (mask & LVIF_IMAGE) data.image = info.image;
                // OR is enough here: the own state of an owner-data row has only the selection
                // bits, and those were left out of the question.
                data.state |= info.state;
            }
            continue;
        }
        const Row& row = lv.rows[static_cast<std::size_t>(item)];
        const bool callback_image =
            sub_item == 0 && row.image == I_IMAGECALLBACK && lv.small_images != nullptr;
        const bool callback_text = static_cast<std::size_t>(sub_item) < row.cells.size() &&
                                   row.cells[static_cast<std::size_t>(sub_item)].text_callback;
        const UINT state_mask = sub_item == 0 ? state_image_mask : 0;
        // A stored row causes a message only if something in the cell is a callback, and then
        // text, image and state share one message.
        if (callback_text || callback_image || state_mask != 0) {
            const UINT mask = (callback_text ? LVIF_TEXT : 0) | (callback_image ? LVIF_IMAGE : 0) |
                              (state_mask ? LVIF_STATE : 0);
            const DisplayInfo info =
                AskDisplayInfo(hwnd, item, sub_item, mask, state_mask, row.param);
            if (callback_text) data.texts[c] = info.text;
            if (callback_image) data.image = info.image;
            if (state_mask) data.state = (data.state & ~state_mask) | info.state;
            // The parent's handler may have removed the row or the window. What was gathered so
            // far is returned, and PaintRows makes the same test before it draws.
            if (!IsWindow(hwnd) || !ValidItem(hwnd, lv, item)) return data;
        }
        // A cell the row does not have leaves its text empty.
        if (!callback_text && static_cast<std::size_t>(sub_item) < row.cells.size())
            data.texts[c] = row.cells[static_cast<std::size_t>(sub_item)].text;
    }
    return data;
}

// One line, cut with an ellipsis when too long. DT_NOPREFIX shows an ampersand as it is instead of
// underlining the next letter.
UINT DrawFormat(int fmt) {
    UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_END_ELLIPSIS;
    switch (fmt & LVCFMT_JUSTIFYMASK) {
        case LVCFMT_RIGHT:
            return format | DT_RIGHT;
        case LVCFMT_CENTER:
            return format | DT_CENTER;
    }
    return format | DT_LEFT;
}

void DrawCell(HWND hwnd, const ListView& lv, HDC hdc, const RowData& data, int item, int column,
              const DrawAnswer& look, bool selected, bool full_row) {
    const Column& c = lv.columns[static_cast<std::size_t>(column)];
    const RECT row = RowRect(hwnd, lv, item);
    const int left = ColumnLeft(lv, column);
    RECT cell{left, row.top, left + c.width, row.bottom};
    // A parent that clears CDIS_SELECTED in custom draw gets its own colours even for a selected
    // row, so the bit has to be checked beside the row's real state.
    const bool highlighted = selected && (look.item_state & CDIS_SELECTED);
    const COLORREF text = highlighted ? GetSysColor(COLOR_HIGHLIGHTTEXT) : look.text;
    COLORREF back = look.text_bk;
    if (highlighted) back = GetSysColor(COLOR_HIGHLIGHT);
    RECT label = cell;
    label.left += c.sub_item == 0 ? kLabelPadding : kSubItemPadding;
    label.right -= c.sub_item == 0 ? kLabelPadding : kSubItemPadding;
    if (c.sub_item == 0) {
        const FirstColumnParts parts = PartsOf(hwnd, lv, item, column);
        if (HasCheckBoxes(lv)) {
            // Shifts bits 12 to 15 down to the image index: 0x2000 gives 2, which is checked.
            const UINT index = (data.state & LVIS_STATEIMAGEMASK) >> 12;
            // The index counts from one and the image list from zero. Index 0 draws nothing.
            if (lv.state_images != nullptr && index > 0) {
                ImageList_Draw(lv.state_images, static_cast<int>(index) - 1, hdc, parts.state.left,
                               parts.state.top, ILD_NORMAL);
            } else if (lv.state_images == nullptr) {
                // A box of 13 by 13 pixels inside the 16-pixel state column.
                RECT box{parts.state.left + 2, parts.state.top + 1, parts.state.left + 15,
                         parts.state.top + 14};
                DrawFrameControl(hdc, &box, DFC_BUTTON,
                                 DFCS_BUTTONCHECK | (index == 2 ? DFCS_CHECKED : 0));
            }
        }
        // I_IMAGENONE and an unresolved I_IMAGECALLBACK are both negative and so draw no icon.
        if (lv.small_images != nullptr && data.image >= 0) {
            ImageList_Draw(lv.small_images, data.image, hdc, parts.icon.left, parts.icon.top,
                           highlighted ? ILD_SELECTED : ILD_NORMAL);
        }
        label.left = parts.label.left + kLabelPadding;
        // Without full row select the fill starts at the label, so state image and icon keep the
        // list's background.
        cell.left = full_row ? cell.left : parts.label.left;
    }
    // An ordinary cell with the default text background is not filled, so the background from
    // PaintRows stays visible. The system highlight or a colour set by the user of the control is
    // painted first, under the text.
    if (back != CLR_NONE && back != CLR_DEFAULT && (highlighted || look.text_bk != CLR_DEFAULT)) {
        RECT fill = cell;
        // The fill then fits the text instead of the column: a text of 40 pixels gets 40 + 2 * 2 =
        // 44, cut off at the cell's edge.
        if (c.sub_item == 0 && !full_row) {
            fill.right = std::min<LONG>(
                cell.right,
                label.left - kLabelPadding +
                    StringWidth(hwnd, lv, data.texts[static_cast<std::size_t>(column)], look.font) +
                    2 * kLabelPadding);
        }
        const HBRUSH brush = CreateSolidBrush(back);
        FillRect(hdc, &fill, brush);
        DeleteObject(brush);
    }
    SetTextColor(hdc, text);
    // The fill is already done, and an opaque text would paint its own background over it.
    SetBkMode(hdc, TRANSPARENT);
    const std::wstring& value = data.texts[static_cast<std::size_t>(column)];
    DrawTextW(hdc, value.c_str(), static_cast<int>(value.size()), &label, DrawFormat(c.fmt));
}

void PaintRows(HWND hwnd, ListView& lv, HDC hdc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const RECT area = RowsArea(hwnd, lv);
    const HBRUSH background = CreateSolidBrush(BackColor(lv));
    // The whole client is filled here because WM_ERASEBKGND paints nothing.
    FillRect(hdc, &client, background);
    DeleteObject(background);
    SelectControlFont(hwnd, hdc, lv.font);
    // Remembered so that a font the parent selects for one row or cell can be undone for the next.
    const HFONT control_font = reinterpret_cast<HFONT>(GetCurrentObject(hdc, OBJ_FONT));
    const COLORREF text_color = TextColor(lv);
    const COLORREF text_bk = lv.text_bk;
    const DrawAnswer whole =
        CustomDraw(hwnd, hdc, CDDS_PREPAINT, 0, 0, client, 0, 0, text_color, text_bk);
    if (!IsWindow(hwnd)) return;
    if (whole.result & CDRF_SKIPDEFAULT) return;
    // Puts back the list's font in case the parent selected another during the first stage.
    SelectObject(hdc, control_font);
    const int count = Count(hwnd, lv);
    const int height = RowHeight(hwnd, lv);
    int first = lv.top;
    // Rounded up to take in the partly visible row: 100 pixels with rows of 17 give (100 + 16) /
    // 17 = 6 rows, so the last is top + 5.
    int last = std::min(count - 1, lv.top + (area.bottom - area.top + height - 1) / height - 1);
    // Only the rows the paint is clipped to (LVM_REDRAWITEMS, LVM_UPDATE) are asked for.
    RECT clip{};
    if (GetClipBox(hdc, &clip) > NULLREGION && clip.bottom > clip.top) {
        // Turns the clip rectangle into rows. With the rows beginning at 20 and a height of 17, a
        // clip from y 54 skips the first two.
        if (clip.top > area.top) first = std::max(first, lv.top + (clip.top - area.top) / height);
        if (clip.bottom < area.bottom)
            last = std::min(last, lv.top + (clip.bottom - 1 - area.top) / height);
    }
    // Sent before the first question about a cell, so the parent can load the whole range at once.
    // An empty range sends none.
    if (first <= last && OwnerData(hwnd)) {
        NMLVCACHEHINT hint{};
        hint.iFrom = first;
        hint.iTo = last;
        Notify(hwnd, LVN_ODCACHEHINT, hint.hdr);
    }
    const bool focused = GetFocus() == hwnd;
    // Without the focus the selection is still kept but drawn only with LVS_SHOWSELALWAYS.
    const bool show_selection = focused || (Style(hwnd) & LVS_SHOWSELALWAYS);
    const bool full_row = (lv.ex_style & LVS_EX_FULLROWSELECT) != 0;
    // The count is read again for each row, since the handlers called while painting may shorten
    // the list or close the window.
    for (int item = first; item <= last && IsWindow(hwnd) && item < Count(hwnd, lv); ++item) {
        const RowData data = FetchRow(hwnd, lv, item);
        if (!IsWindow(hwnd) || item >= Count(hwnd, lv)) return;
        const bool selected = (data.state & LVIS_SELECTED) && show_selection;
        UINT item_state = 0;
        if (selected) item_state |= CDIS_SELECTED;
        if (data.state & LVIS_FOCUSED && focused) item_state |= CDIS_FOCUS;
        const RECT row = RowRect(hwnd, lv, item);
        DrawAnswer item_look{CDRF_DODEFAULT, text_color, text_bk, item_state, control_font};
        // Per-row stages go out only if the parent asked for them at the start, which spares a
        // message per row otherwise.
        if (whole.result & CDRF_NOTIFYITEMDRAW) {
            item_look = CustomDraw(hwnd, hdc, CDDS_ITEMPREPAINT, item, 0, row, item_state,
                                   data.param, text_color, text_bk);
            if (!IsWindow(hwnd)) return;
            // A parent must answer CDRF_NEWFONT for its font to count; otherwise the selection
            // into the device context is undone.
            if (!(item_look.result & CDRF_NEWFONT)) {
                item_look.font = control_font;
                SelectObject(hdc, control_font);
            }
        }
        if (!(item_look.result & CDRF_SKIPDEFAULT)) {
            for (int column : lv.order) {
                // Each cell starts from the row's look, so colours set for one cell do not run on
                // into the next.
                DrawAnswer look = item_look;
                const RECT cell{
                    ColumnLeft(lv, column), row.top,
                    ColumnLeft(lv, column) + lv.columns[static_cast<std::size_t>(column)].width,
                    row.bottom};
                const int sub_item = lv.columns[static_cast<std::size_t>(column)].sub_item;
                if (item_look.result & CDRF_NOTIFYSUBITEMDRAW) {
                    look = CustomDraw(hwnd, hdc, CDDS_ITEMPREPAINT | CDDS_SUBITEM, item, sub_item,
                                      cell, item_look.item_state, data.param, item_look.text,
                                      item_look.text_bk);
                    if (!IsWindow(hwnd)) return;
                    if (!(look.result & CDRF_NEWFONT)) {
                        look.font = item_look.font;
                        SelectObject(hdc, item_look.font);
                    }
                }
                if (!(look.result & CDRF_SKIPDEFAULT))
                    DrawCell(hwnd, lv, hdc, data, item, column, look, selected, full_row);
                // Only a parent that takes part in cell drawing and asked for it hears when a cell
                // is done.
                if ((item_look.result & CDRF_NOTIFYSUBITEMDRAW) &&
                    (look.result & CDRF_NOTIFYPOSTPAINT)) {
                    CustomDraw(hwnd, hdc, CDDS_ITEMPOSTPAINT | CDDS_SUBITEM, item, sub_item, cell,
                               look.item_state, data.param, look.text, look.text_bk);
                    if (!IsWindow(hwnd)) return;
                }
                // Back to the row's font, which may itself have come from the parent.
                SelectObject(hdc, item_look.font);
            }
            // The line takes the bottom pixel of the row and so comes after the cells, which would
            // paint over it.
            if ((lv.ex_style & LVS_EX_GRIDLINES) != 0) {
                const HBRUSH grid = GetSysColorBrush(COLOR_BTNFACE);
                RECT line{client.left, row.bottom - 1, client.right, row.bottom};
                FillRect(hdc, &line, grid);
            }
            if ((item_state & CDIS_FOCUS) != 0) {
                RECT focus_rect = full_row ? row : PartsOf(hwnd, lv, item, 0).label;
                DrawFocusRect(hdc, &focus_rect);
            }
        }
        // Outside the block above on purpose of order: a parent that skipped the default drawing
        // of the row can still ask for this stage.
        if (item_look.result & CDRF_NOTIFYPOSTPAINT) {
            CustomDraw(hwnd, hdc, CDDS_ITEMPOSTPAINT, item, 0, row, item_look.item_state,
                       data.param, item_look.text, item_look.text_bk);
            if (!IsWindow(hwnd)) return;
        }
        SelectObject(hdc, control_font);
    }
    // The vertical lines run to the bottom of the area, also below the last row, and so are drawn
    // once after all rows.
    if ((lv.ex_style & LVS_EX_GRIDLINES) != 0) {
        const HBRUSH grid = GetSysColorBrush(COLOR_BTNFACE);
        for (int column : lv.order) {
            const int right =
                ColumnLeft(lv, column) + lv.columns[static_cast<std::size_t>(column)].width - 1;
            RECT line{right, area.top, right + 1, area.bottom};
            FillRect(hdc, &line, grid);
        }
    }
    if (whole.result & CDRF_NOTIFYPOSTPAINT)
        CustomDraw(hwnd, hdc, CDDS_POSTPAINT, 0, 0, client, 0, 0, text_color, text_bk);
}

// --- Label editing -------------------------------------------------------------------------

void EndEdit(HWND hwnd, ListView& lv, bool cancel);

// Stands before the edit class for the label editor. It finds the list through the parent window,
// and passes Enter, Escape and loss of focus to EndEdit while leaving the rest to the edit
// control.
LRESULT EditorProcedure(HWND editor, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    const HWND list = GetParent(editor);
    ListView* lv = ModelOf<ListView>(list);
    // An editor whose edit has ended still goes to the edit class to the end.
    if (lv == nullptr || lv->editor != editor)
        return CallWindowProcW(&EditProcedure, editor, message, wparam, lparam);
    const WNDPROC base = lv->editor_procedure;
    switch (message) {
        case WM_GETDLGCODE:
            // In a dialog, Enter and Escape would otherwise go to its default buttons before
            // reaching the editor.
            return DLGC_WANTALLKEYS | CallWindowProcW(base, editor, message, wparam, lparam);
        case WM_KEYDOWN:
            if (wparam == VK_RETURN || wparam == VK_ESCAPE) {
                // Escape cancels and Enter keeps. The editor may be destroyed by this call, so
                // nothing more is passed to it.
                EndEdit(list, *lv, wparam == VK_ESCAPE);
                return 0;
            }
            break;
        case WM_CHAR:
            // The characters belonging to the two keys handled above are swallowed and do not
            // reach the edit control.
            if (wparam == L'\r' || wparam == 0x1B) return 0;
            break;
        case WM_KILLFOCUS: {
            // The edit control handles the loss of focus first, because EndEdit destroys it.
            const LRESULT result = CallWindowProcW(base, editor, message, wparam, lparam);
            EndEdit(list, *lv, false);
            return result;
        }
    }
    return CallWindowProcW(base, editor, message, wparam, lparam);
}

HWND BeginEdit(HWND hwnd, ListView& lv, int item) {
    // Only one edit runs at a time: an older one is finished and its text offered to the parent.
    if (lv.editor != nullptr) EndEdit(hwnd, lv, false);
    if (!(Style(hwnd) & LVS_EDITLABELS) || !ValidItem(hwnd, lv, item) || lv.columns.empty())
        return nullptr;
    // Scrolls first, as the editor is placed by the label's rectangle at that moment.
    EnsureVisible(hwnd, lv, item, false);
    const std::wstring text = ItemText(hwnd, lv, item, 0);
    NMLVDISPINFOW nm{};
    nm.item.mask = LVIF_TEXT | LVIF_PARAM;
    nm.item.iItem = item;
    nm.item.pszText = const_cast<LPWSTR>(text.c_str());
    nm.item.lParam = ParamOf(lv, hwnd, item);
    // Any answer but 0 refuses the edit.
    if (Notify(hwnd, LVN_BEGINLABELEDITW, nm.hdr) != 0 || !IsWindow(hwnd)) return nullptr;
    RECT label{};
    ItemRect(hwnd, lv, item, LVIR_LABEL, &label);
    const HWND editor = CreateWindowExW(0, WC_EDITW, text.c_str(),
                                        WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                                        label.left, label.top, label.right - label.left,
                                        label.bottom - label.top, hwnd, nullptr, nullptr, nullptr);
    if (editor == nullptr) return nullptr;
    SendMessageW(editor, WM_SETFONT, reinterpret_cast<WPARAM>(lv.font), FALSE);
    // Stored before the procedure is replaced, because EditorProcedure handles only the editor
    // that the list names.
    lv.editor = editor;
    lv.edit_item = item;
    lv.editor_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditorProcedure)));
    SetFocus(editor);
    // Selects the whole text, so typing replaces it.
    SendMessageW(editor, EM_SETSEL, 0, -1);
    return editor;
}

void EndEdit(HWND hwnd, ListView& lv, bool cancel) {
    if (lv.editor == nullptr || lv.ending_edit) return;
    lv.ending_edit = true;
    const HWND editor = lv.editor;
    const int item = lv.edit_item;
    // Read now, since the window is gone by the time the edit is over.
    std::wstring text = WindowText(editor);
    NMLVDISPINFOW nm{};
    nm.item.mask = LVIF_TEXT | LVIF_PARAM;
    nm.item.iItem = item;
    // A null text is how the parent learns that the edit was cancelled.
    nm.item.pszText = cancel ? nullptr : text.data();
    nm.item.cchTextMax = static_cast<int>(text.size() + 1);
    nm.item.lParam = ValidItem(hwnd, lv, item) ? ParamOf(lv, hwnd, item) : 0;
    const bool keep = Notify(hwnd, LVN_ENDLABELEDITW, nm.hdr) != 0;
    // With the window its model is gone too, so lv must not be touched any more.
    if (!IsWindow(hwnd)) return;
    // A nonzero answer accepts the text. For owner-data rows the parent has to store it itself.
    if (keep && !cancel && ValidItem(hwnd, lv, item) && !OwnerData(hwnd)) {
        LVITEMW set{};
        set.mask = LVIF_TEXT;
        set.iItem = item;
        set.pszText = text.data();
        SetItem(hwnd, lv, &set);
    }
    // Cleared before the editor is destroyed, so its last messages go straight to the edit class.
    lv.editor = nullptr;
    lv.edit_item = -1;
    // Asked before the destruction, which moves the focus. The list takes it back only if the
    // editor still had it, so a click into another window is not undone.
    const bool had_focus = GetFocus() == editor;
    DestroyWindow(editor);
    lv.ending_edit = false;
    if (had_focus) SetFocus(hwnd);
}

// --- Input ---------------------------------------------------------------------------------

UINT KeyFlags() {
    UINT flags = 0;
    // The high bit of GetKeyState says that the key is down; the low bit is only a toggle.
    if (GetKeyState(VK_CONTROL) & 0x8000) flags |= LVKF_CONTROL;
    if (GetKeyState(VK_SHIFT) & 0x8000) flags |= LVKF_SHIFT;
    if (GetKeyState(VK_MENU) & 0x8000) flags |= LVKF_ALT;
    return flags;
}

void ToggleCheck(HWND hwnd, ListView& lv, int item) {
    if (OwnerData(hwnd)) return;  // the parent keeps the check of owner-data rows
    const UINT index = (lv.rows[static_cast<std::size_t>(item)].state & LVIS_STATEIMAGEMASK) >> 12;
    // A checked box (2) becomes 1, while 1 and 0 become 2. Going through SetStateOf lets the
    // parent veto the change and tells it of the result.
    SetStateOf(hwnd, lv, item, INDEXTOSTATEIMAGEMASK(index == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

// The user moves to item: alone, as a range from the mark (Shift) or only the focus (Ctrl).
void MoveTo(HWND hwnd, ListView& lv, int item, UINT keys) {
    if (!ValidItem(hwnd, lv, item)) return;
    const bool multiple = !(Style(hwnd) & LVS_SINGLESEL);
    if (multiple && (keys & LVKF_SHIFT)) {
        SelectRange(hwnd, lv, item);
    } else if (multiple && (keys & LVKF_CONTROL)) {
        // The mark stays where it is, so a later Shift move still starts from the old place.
        SetStateOf(hwnd, lv, item, LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
        SelectOnly(hwnd, lv, item);
    }
    if (IsWindow(hwnd)) EnsureVisible(hwnd, lv, item, false);
}

void KeyDown(HWND hwnd, ListView& lv, WPARAM key) {
    NMLVKEYDOWN nm{};
    nm.wVKey = static_cast<WORD>(key);
    // The answer is not looked at: the parent can watch the keys but not stop them here.
    Notify(hwnd, LVN_KEYDOWN, nm.hdr);
    if (!IsWindow(hwnd)) return;
    const int count = Count(hwnd, lv);
    const UINT keys = KeyFlags();
    const int per_page = PerPage(hwnd, lv);
    const int from = lv.focus;
    // Means that the key does not move the focus. It is -2 because -1 is a real result, as with Up
    // on row 0, and is limited to 0 below.
    int to = -2;
    switch (key) {
        case VK_UP:
            to = from < 0 ? 0 : from - 1;
            break;
        case VK_DOWN:
            to = from < 0 ? 0 : from + 1;
            break;
        case VK_HOME:
            to = 0;
            break;
        case VK_END:
            to = count - 1;
            break;
        case VK_PRIOR:
            // The first press goes to the top visible row, the next ones a page less one row
            // further. With a page of 10 and top 20, row 25 goes to 20 and row 20 to 11.
            to = from <= lv.top ? from - per_page + 1 : lv.top;
            break;
        case VK_NEXT: {
            const int bottom = lv.top + per_page - 1;
            // The same downward: with top 20 and a page of 10, row 25 goes to 29 and row 29 to 38,
            // so one row of the old page stays in view.
            to = from >= bottom ? from + per_page - 1 : bottom;
            break;
        }
        case VK_SPACE:
            // With check boxes the space bar turns the check and leaves the selection alone.
            // Otherwise Ctrl toggles the selection of the focused row, and the plain key selects
            // it alone.
            if (from >= 0 && (lv.ex_style & LVS_EX_CHECKBOXES)) {
                ToggleCheck(hwnd, lv, from);
            } else if (from >= 0 && (keys & LVKF_CONTROL)) {
                const bool on = (OwnState(lv, hwnd, from) & LVIS_SELECTED) != 0;
                SetStateOf(hwnd, lv, from, on ? 0 : LVIS_SELECTED, LVIS_SELECTED);
            } else if (from >= 0) {
                SelectOnly(hwnd, lv, from);
            }
            return;
        case VK_RETURN: {
            NMHDR header{};
            Notify(hwnd, NM_RETURN, header);
            // After the plain key notification the focused row, if there is one, is activated,
            // just as a double click would do.
            if (IsWindow(hwnd) && from >= 0) {
                NMITEMACTIVATE activate{};
                activate.iItem = from;
                activate.uKeyFlags = keys;
                Notify(hwnd, LVN_ITEMACTIVATE, activate.hdr);
            }
            return;
        }
        case 'A':
            if ((keys & LVKF_CONTROL) && !(Style(hwnd) & LVS_SINGLESEL))
                SetAll(hwnd, lv, LVIS_SELECTED, LVIS_SELECTED);
            return;
        case kF2:
            if (from >= 0) BeginEdit(hwnd, lv, from);
            return;
    }
    if (to == -2 || count == 0) return;
    // Limited to the list, so paging past either end stops at the first or last row.
    MoveTo(hwnd, lv, std::clamp(to, 0, count - 1), keys);
}

// Typing goes to the next item whose label begins with the character.
void TypeAhead(HWND hwnd, ListView& lv, wchar_t c) {
    // Leaves out control characters such as those of Enter, Tab and Escape.
    if (c < L' ' || Count(hwnd, lv) == 0) return;
    const wchar_t text[2] = {c, L'\0'};
    LVFINDINFOW find{};
    // Starts after the focused row and wraps, so typing the same letter again goes through all
    // labels that begin with it.
    find.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
    find.psz = text;
    const LRESULT found = FindItem(hwnd, lv, lv.focus, &find);
    // No keys are passed on, so Shift held for a capital letter does not stretch the selection.
    if (found >= 0 && IsWindow(hwnd)) MoveTo(hwnd, lv, static_cast<int>(found), 0);
}

void ButtonDown(HWND hwnd, ListView& lv, LPARAM lparam, bool right) {
    // Read first, because ending an edit and moving the focus run other code.
    const UINT keys = KeyFlags();
    if (lv.editor != nullptr) EndEdit(hwnd, lv, false);
    if (GetFocus() != hwnd) SetFocus(hwnd);
    if (!IsWindow(hwnd)) return;
    LVHITTESTINFO hit{};
    hit.pt = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    // Two tests at the same point: this one decides whether the press counts for the row, the
    // second one names the cell for the click notification.
    const int item = static_cast<int>(HitTest(hwnd, lv, &hit, false));
    LVHITTESTINFO sub{};
    sub.pt = hit.pt;
    HitTest(hwnd, lv, &sub, true);
    // Remembered before the selection changes, for the click that is sent on release.
    lv.pressed = true;
    lv.press_point = hit.pt;
    lv.press_item = item;
    lv.press_sub_item = item >= 0 ? sub.iSubItem : -1;
    if (item < 0) {
        // A press beside the rows clears the selection, but not with Ctrl or Shift, where the user
        // is still building one.
        if (!(keys & (LVKF_CONTROL | LVKF_SHIFT))) DeselectAll(hwnd, lv);
        return;
    }
    // A press on the check box toggles it without touching selection or focus.
    if (!right && (hit.flags & LVHT_ONITEMSTATEICON) && HasCheckBoxes(lv)) {
        ToggleCheck(hwnd, lv, item);
        return;
    }
    const bool multiple = !(Style(hwnd) & LVS_SINGLESEL);
    if (right) {
        // A right press on a selected row keeps the whole selection, so a context menu can apply
        // to all of it. On another row it selects that one alone.
        if (!(OwnState(lv, hwnd, item) & LVIS_SELECTED))
            SelectOnly(hwnd, lv, item);
        else
            SetStateOf(hwnd, lv, item, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (multiple && (keys & LVKF_CONTROL)) {
        const bool on = (OwnState(lv, hwnd, item) & LVIS_SELECTED) != 0;
        // Toggles this row without disturbing the others, gives it the focus and makes it the
        // start of the next Shift range.
        SetStateOf(hwnd, lv, item, (on ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, kSelectionBits);
        lv.mark = item;
    } else if (multiple && (keys & LVKF_SHIFT)) {
        SelectRange(hwnd, lv, item);
    } else {
        SelectOnly(hwnd, lv, item);
    }
}

void SendClick(HWND hwnd, ListView& lv, UINT code, LPARAM lparam) {
    NMITEMACTIVATE nm{};
    nm.iItem = lv.press_item;
    nm.iSubItem = lv.press_item >= 0 ? lv.press_sub_item : 0;
    nm.ptAction = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    nm.uKeyFlags = KeyFlags();
    // The parent may have deleted rows between press and release. The row is then still named, but
    // without state and lParam.
    if (lv.press_item >= 0 && ValidItem(hwnd, lv, lv.press_item)) {
        nm.uNewState = OwnState(lv, hwnd, lv.press_item);
        nm.uOldState = nm.uNewState;
        nm.lParam = ParamOf(lv, hwnd, lv.press_item);
    }
    SendNotify(hwnd, code, nm.hdr);
}

// Header notifications go on to the parent; a click on a column title also focuses the list and
// becomes LVN_COLUMNCLICK, and a size the user gave is taken over.
LRESULT HeaderNotify(HWND hwnd, ListView& lv, NMHDR* header) {
    // Ignores notifications from other children, such as the label editor.
    if (header == nullptr || header->hwndFrom != lv.header) return 0;
    auto* nm = reinterpret_cast<NMHEADERW*>(header);
    const HWND parent = NotifyTarget(hwnd);
    // The parent gets a copy of the structure, so writes to its fields do not reach the one below,
    // although both share the same pitem.
    NMHEADERW copy = *nm;
    const UINT code = nm->hdr.code;
    const LRESULT answer = SendNotify(hwnd, code, copy.hdr);
    if (!IsWindow(hwnd)) return answer;
    static_cast<void>(parent);
    const int column = nm->iItem;
    const bool valid = column >= 0 && static_cast<std::size_t>(column) < lv.columns.size();
    switch (code) {
        case HDN_ITEMCLICKW:
            // A click on a column title is a click into the list.
            if (GetFocus() != hwnd) SetFocus(hwnd);
            if (!IsWindow(hwnd)) return answer;
            if (valid) NotifyItem(hwnd, LVN_COLUMNCLICK, -1, column, 0, 0, 0, 0);
            break;
        case HDN_ITEMCHANGEDW:
        case HDN_TRACKW:
            // Compares first, so a width that SetColumnWidth has already stored before telling the
            // header causes no second repaint.
            if (valid && nm->pitem != nullptr && (nm->pitem->mask & HDI_WIDTH) &&
                lv.columns[static_cast<std::size_t>(column)].width != nm->pitem->cxy) {
                lv.columns[static_cast<std::size_t>(column)].width = std::max(0, nm->pitem->cxy);
                UpdateScrollBars(hwnd, lv);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            break;
        case HDN_DIVIDERDBLCLICKW:
            // Fits the column to its texts, unless the parent answered the notification with a
            // nonzero value.
            if (valid && answer == 0) SetColumnWidth(hwnd, lv, column, LVSCW_AUTOSIZE);
            break;
    }
    return answer;
}

}  // namespace

// The window procedure: it fetches the model of the window and turns each message into calls of
// the functions above. After any call that may notify the parent, the window has to be tested
// before the model is used again.
LRESULT ListViewProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        ListView* lv = AttachModel<ListView>(hwnd, message);
        if (lv == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        switch (message) {
            case WM_CREATE: {
                DWORD header_style = WS_CHILD | HDS_HORZ | HDS_FULLDRAG;
                if (!(Style(hwnd) & LVS_NOSORTHEADER)) header_style |= HDS_BUTTONS;
                if (Style(hwnd) & LVS_NOCOLUMNHEADER)
                    header_style |= HDS_HIDDEN;
                else
                    header_style |= WS_VISIBLE;
                // Created without a size; PlaceHeader gives it its place right after.
                lv->header = CreateWindowExW(0, WC_HEADERW, L"", header_style, 0, 0, 0, 0, hwnd,
                                             nullptr, nullptr, nullptr);
                PlaceHeader(hwnd, *lv);
                UpdateScrollBars(hwnd, *lv);
                return 0;
            }
            case WM_SIZE:
                PlaceHeader(hwnd, *lv);
                UpdateScrollBars(hwnd, *lv);
                return 0;
            case WM_GETDLGCODE:
                return DLGC_WANTARROWS | DLGC_WANTCHARS;
            case WM_SETFONT:
                lv->font = reinterpret_cast<HFONT>(wparam);
                // Forgets the measured height, and header and scroll bars follow because row
                // height and page size depend on it.
                lv->text_height = 0;
                if (lv->header != nullptr) SendMessageW(lv->header, WM_SETFONT, wparam, lparam);
                PlaceHeader(hwnd, *lv);
                UpdateScrollBars(hwnd, *lv);
                if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case WM_GETFONT:
                return reinterpret_cast<LRESULT>(lv->font);
            case WM_SETFOCUS: {
                // Highlight and focus rectangle look different with and without the focus, so all
                // visible rows are drawn again.
                InvalidateRect(hwnd, nullptr, TRUE);
                NMHDR header{};
                SendNotify(hwnd, NM_SETFOCUS, header);
                return 0;
            }
            case WM_KILLFOCUS: {
                InvalidateRect(hwnd, nullptr, TRUE);
                NMHDR header{};
                SendNotify(hwnd, NM_KILLFOCUS, header);
                return 0;
            }
            case WM_NOTIFY:
                return HeaderNotify(hwnd, *lv, reinterpret_cast<NMHDR*>(lparam));
            case WM_KEYDOWN:
                KeyDown(hwnd, *lv, wparam);
                // Shift+F10 still asks for the context menu.
                if (!IsWindow(hwnd)) return 0;
                return DefWindowProcW(hwnd, message, wparam, lparam);
            case WM_CHAR:
                TypeAhead(hwnd, *lv, static_cast<wchar_t>(wparam));
                return 0;
            case WM_LBUTTONDOWN:
                ButtonDown(hwnd, *lv, lparam, false);
                return 0;
            case WM_LBUTTONUP:
                if (lv->pressed) {
                    lv->pressed = false;
                    SendClick(hwnd, *lv, NM_CLICK, lparam);
                }
                return 0;
            case WM_LBUTTONDBLCLK:
                // The second press of a double click arrives as this message, so it has to do the
                // work of a normal press itself.
                ButtonDown(hwnd, *lv, lparam, false);
                if (!IsWindow(hwnd)) return 0;
                // Cleared so that the release that follows does not send a further NM_CLICK.
                lv->pressed = false;
                SendClick(hwnd, *lv, NM_DBLCLK, lparam);
                if (IsWindow(hwnd) && lv->press_item >= 0) {
                    NMITEMACTIVATE activate{};
                    activate.iItem = lv->press_item;
                    activate.iSubItem = lv->press_sub_item;
                    activate.ptAction = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                    activate.uKeyFlags = KeyFlags();
                    SendNotify(hwnd, LVN_ITEMACTIVATE, activate.hdr);
                }
                return 0;
            case WM_RBUTTONDOWN:
                ButtonDown(hwnd, *lv, lparam, true);
                return 0;
            case WM_RBUTTONUP: {
                if (!lv->pressed) return 0;
                lv->pressed = false;
                NMITEMACTIVATE nm{};
                nm.iItem = lv->press_item;
                nm.iSubItem = lv->press_item >= 0 ? lv->press_sub_item : 0;
                nm.ptAction = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                nm.uKeyFlags = KeyFlags();
                // A parent that answers NM_RCLICK has shown its own menu.
                if (SendNotify(hwnd, NM_RCLICK, nm.hdr) != 0 || !IsWindow(hwnd)) return 0;
                // The default procedure turns this into WM_CONTEXTMENU.
                return DefWindowProcW(hwnd, message, wparam, lparam);
            }
            case WM_RBUTTONDBLCLK: {
                NMITEMACTIVATE nm{};
                nm.iItem = lv->press_item;
                nm.ptAction = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                SendNotify(hwnd, NM_RDBLCLK, nm.hdr);
                return 0;
            }
            case WM_MOUSEWHEEL: {
                const int delta = static_cast<short>(HIWORD(wparam));
                // Three rows per wheel notch: a delta of 120 moves three rows up, -240 six rows
                // down.
                ScrollTo(hwnd, *lv, lv->top - delta / WHEEL_DELTA * 3);
                return 0;
            }
            case WM_VSCROLL: {
                const int per_page = PerPage(hwnd, *lv);
                switch (LOWORD(wparam)) {
                    case SB_LINEUP:
                        ScrollTo(hwnd, *lv, lv->top - 1);
                        break;
                    case SB_LINEDOWN:
                        ScrollTo(hwnd, *lv, lv->top + 1);
                        break;
                    case SB_PAGEUP:
                        ScrollTo(hwnd, *lv, lv->top - per_page);
                        break;
                    case SB_PAGEDOWN:
                        ScrollTo(hwnd, *lv, lv->top + per_page);
                        break;
                    case SB_TOP:
                        ScrollTo(hwnd, *lv, 0);
                        break;
                    case SB_BOTTOM:
                        // One page too far, which ScrollTo brings back to the last full page.
                        ScrollTo(hwnd, *lv, Count(hwnd, *lv));
                        break;
                    case SB_THUMBTRACK:
                    case SB_THUMBPOSITION:
                        ScrollTo(hwnd, *lv, HIWORD(wparam));
                        break;
                }
                return 0;
            }
            case WM_HSCROLL: {
                RECT client{};
                GetClientRect(hwnd, &client);
                switch (LOWORD(wparam)) {
                    case SB_LINELEFT:
                        ScrollX(hwnd, *lv, lv->scroll_x - 10);
                        break;
                    case SB_LINERIGHT:
                        ScrollX(hwnd, *lv, lv->scroll_x + 10);
                        break;
                    case SB_PAGELEFT:
                        ScrollX(hwnd, *lv, lv->scroll_x - client.right);
                        break;
                    case SB_PAGERIGHT:
                        ScrollX(hwnd, *lv, lv->scroll_x + client.right);
                        break;
                    case SB_THUMBTRACK:
                    case SB_THUMBPOSITION:
                        ScrollX(hwnd, *lv, HIWORD(wparam));
                        break;
                }
                return 0;
            }
            case WM_ERASEBKGND:
                // Says that the background is done; PaintRows fills it, which avoids a flicker
                // between erasing and drawing.
                return 1;
            case WM_PAINT:
            case WM_PRINTCLIENT:
                return *HandlePaint(hwnd, message, wparam,
                                    [&](HDC hdc) { PaintRows(hwnd, *lv, hdc); });

            case LVM_GETBKCOLOR:
                return static_cast<LRESULT>(BackColor(*lv));
            case LVM_SETBKCOLOR:
                lv->bk = static_cast<COLORREF>(lparam);
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            case LVM_GETTEXTCOLOR:
                return static_cast<LRESULT>(TextColor(*lv));
            case LVM_SETTEXTCOLOR:
                lv->text = static_cast<COLORREF>(lparam);
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            case LVM_GETTEXTBKCOLOR:
                return static_cast<LRESULT>(lv->text_bk);
            case LVM_SETTEXTBKCOLOR:
                lv->text_bk = static_cast<COLORREF>(lparam);
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            case LVM_GETIMAGELIST:
                switch (static_cast<int>(wparam)) {
                    case LVSIL_NORMAL:
                        return reinterpret_cast<LRESULT>(lv->normal_images);
                    case LVSIL_SMALL:
                        return reinterpret_cast<LRESULT>(lv->small_images);
                    case LVSIL_STATE:
                        return reinterpret_cast<LRESULT>(lv->state_images);
                }
                return 0;
            case LVM_SETIMAGELIST: {
                HIMAGELIST* slot = nullptr;
                switch (static_cast<int>(wparam)) {
                    case LVSIL_NORMAL:
                        slot = &lv->normal_images;
                        break;
                    case LVSIL_SMALL:
                        slot = &lv->small_images;
                        break;
                    case LVSIL_STATE:
                        slot = &lv->state_images;
                        break;
                }
                if (slot == nullptr) return 0;
                // The previous list is returned and not destroyed; what becomes of it is up to the
                // caller.
                const HIMAGELIST old = *slot;
                *slot = reinterpret_cast<HIMAGELIST>(lparam);
                // The header draws its title images from the same small list.
                if (wparam == static_cast<WPARAM>(LVSIL_SMALL) && lv->header != nullptr)
                    SendMessageW(lv->header, HDM_SETIMAGELIST, 0, lparam);
                // Small and state images can change the row height, and with it the page size.
                UpdateScrollBars(hwnd, *lv);
                InvalidateRect(hwnd, nullptr, TRUE);
                return reinterpret_cast<LRESULT>(old);
            }
            case LVM_GETITEMCOUNT:
                return Count(hwnd, *lv);
            case LVM_SETITEMCOUNT:
                return SetItemCount(hwnd, *lv, static_cast<int>(wparam), lparam) ? TRUE : FALSE;
            case LVM_GETCALLBACKMASK:
                return static_cast<LRESULT>(lv->callback_mask);
            case LVM_SETCALLBACKMASK:
                lv->callback_mask = static_cast<UINT>(wparam);
                return TRUE;
            case LVM_INSERTITEMW:
                return InsertItem(hwnd, *lv, reinterpret_cast<const LVITEMW*>(lparam));
            case LVM_DELETEITEM:
                return DeleteItem(hwnd, *lv, static_cast<int>(wparam)) ? TRUE : FALSE;
            case LVM_DELETEALLITEMS:
                DeleteAll(hwnd, *lv);
                return TRUE;
            case LVM_GETITEMW:
                return GetItem(hwnd, *lv, reinterpret_cast<LVITEMW*>(lparam)) ? TRUE : FALSE;
            case LVM_SETITEMW:
                return SetItem(hwnd, *lv, reinterpret_cast<const LVITEMW*>(lparam)) ? TRUE : FALSE;
            case LVM_GETITEMTEXTW: {
                auto* item = reinterpret_cast<LVITEMW*>(lparam);
                const int index = static_cast<int>(wparam);
                if (item == nullptr || !ValidItem(hwnd, *lv, index)) return 0;
                const std::wstring text = ItemText(hwnd, *lv, index, item->iSubItem);
                CopyOut(text, item->pszText, item->cchTextMax);
                if (item->pszText == nullptr || item->cchTextMax <= 0) return 0;
                // The number of characters copied, without the terminator: a text of 6 in a buffer
                // of 4 gives 3.
                return static_cast<LRESULT>(std::min<std::size_t>(
                    text.size(), static_cast<std::size_t>(item->cchTextMax) - 1));
            }
            case LVM_SETITEMTEXTW: {
                auto* item = reinterpret_cast<LVITEMW*>(lparam);
                if (item == nullptr) return FALSE;
                LVITEMW set{};
                set.mask = LVIF_TEXT;
                // The row comes from wparam; the index inside the caller's structure is not read
                // for this message.
                set.iItem = static_cast<int>(wparam);
                set.iSubItem = item->iSubItem;
                set.pszText = item->pszText;
                return SetItem(hwnd, *lv, &set) ? TRUE : FALSE;
            }
            case LVM_SETITEMSTATE: {
                auto* item = reinterpret_cast<LVITEMW*>(lparam);
                if (item == nullptr) return FALSE;
                const int index = static_cast<int>(wparam);
                if (index == -1) {
                    // One row at most has the focus: "all" cannot take it.
                    if (item->state & item->stateMask & LVIS_FOCUSED) return FALSE;
                    SetAll(hwnd, *lv, item->state, item->stateMask);
                    return TRUE;
                }
                if (!ValidItem(hwnd, *lv, index)) return FALSE;
                SetStateOf(hwnd, *lv, index, item->state, item->stateMask);
                // Code that selects a row sets the mark only when there is none yet, so it does
                // not shift the start of the user's range.
                if ((item->state & item->stateMask & LVIS_SELECTED) && IsWindow(hwnd))
                    lv->mark = lv->mark < 0 ? index : lv->mark;
                return TRUE;
            }
            case LVM_GETITEMSTATE: {
                const int index = static_cast<int>(wparam);
                if (!ValidItem(hwnd, *lv, index)) return 0;
                // Goes through GetItem so that bits kept by the parent are asked for as well.
                LVITEMW item{};
                item.mask = LVIF_STATE;
                item.iItem = index;
                item.stateMask = static_cast<UINT>(lparam);
                GetItem(hwnd, *lv, &item);
                return static_cast<LRESULT>(item.state);
            }
            case LVM_GETNEXTITEM:
                return NextItem(hwnd, *lv, static_cast<int>(wparam), LOWORD(lparam));
            case LVM_GETSELECTEDCOUNT:
                return SelectedCount(hwnd, *lv);
            case LVM_GETSELECTIONMARK:
                return lv->mark;
            case LVM_SETSELECTIONMARK: {
                const int old = lv->mark;
                lv->mark = static_cast<int>(lparam);
                return old;
            }
            case LVM_FINDITEMW:
                return FindItem(hwnd, *lv, static_cast<int>(wparam),
                                reinterpret_cast<const LVFINDINFOW*>(lparam));
            case LVM_SORTITEMS:
                return SortItems(hwnd, *lv, reinterpret_cast<PFNLVCOMPARE>(lparam),
                                 static_cast<LPARAM>(wparam), false)
                           ? TRUE
                           : FALSE;
            case LVM_SORTITEMSEX:
                return SortItems(hwnd, *lv, reinterpret_cast<PFNLVCOMPARE>(lparam),
                                 static_cast<LPARAM>(wparam), true)
                           ? TRUE
                           : FALSE;
            case LVM_GETITEMRECT: {
                auto* rect = reinterpret_cast<RECT*>(lparam);
                if (rect == nullptr) return FALSE;
                // The caller passes the wanted part in rect->left. It is handed over by value
                // before the rectangle is overwritten with the result.
                return ItemRect(hwnd, *lv, static_cast<int>(wparam), rect->left, rect) ? TRUE
                                                                                       : FALSE;
            }
            case LVM_GETSUBITEMRECT: {
                auto* rect = reinterpret_cast<RECT*>(lparam);
                if (rect == nullptr) return FALSE;
                // Here top carries the sub-item and left the wanted part.
                return SubItemRect(hwnd, *lv, static_cast<int>(wparam), rect->top, rect->left, rect)
                           ? TRUE
                           : FALSE;
            }
            case LVM_HITTEST:
                return HitTest(hwnd, *lv, reinterpret_cast<LVHITTESTINFO*>(lparam), false);
            case LVM_SUBITEMHITTEST:
                return HitTest(hwnd, *lv, reinterpret_cast<LVHITTESTINFO*>(lparam), true);
            case LVM_ENSUREVISIBLE:
                if (!ValidItem(hwnd, *lv, static_cast<int>(wparam))) return FALSE;
                EnsureVisible(hwnd, *lv, static_cast<int>(wparam), lparam != 0);
                return TRUE;
            case LVM_SCROLL: {
                const int dy = static_cast<int>(lparam);
                const int height = RowHeight(hwnd, *lv);
                // Turns pixels into rows, rounding away from zero so that the smallest distance
                // still moves: with rows of 17, 1 gives 1, 18 gives 2 and -1 gives -1.
                ScrollTo(hwnd, *lv,
                         lv->top + (dy >= 0 ? (dy + height - 1) / height
                                            : -((-dy + height - 1) / height)));
                ScrollX(hwnd, *lv, lv->scroll_x + static_cast<int>(wparam));
                return TRUE;
            }
            case LVM_REDRAWITEMS: {
                // Cut down to the rows in view, partly visible one included, so a request for a
                // whole long list costs only a page.
                const int first = std::max(static_cast<int>(wparam), lv->top);
                const int last = std::min(static_cast<int>(lparam), lv->top + PerPage(hwnd, *lv));
                for (int i = first; i <= last && ValidItem(hwnd, *lv, i); ++i)
                    InvalidateItem(hwnd, *lv, i);
                return TRUE;
            }
            case LVM_UPDATE:
                if (ValidItem(hwnd, *lv, static_cast<int>(wparam)))
                    InvalidateItem(hwnd, *lv, static_cast<int>(wparam));
                return TRUE;
            case LVM_APPROXIMATEVIEWRECT: {
                // As the report view answers: the columns' width, and the header with the
                // rows down to the bottom of the item of that index.
                const int count = Count(hwnd, *lv);
                // An index of -1 asks for room for all rows.
                const int index =
                    static_cast<int>(wparam) == -1 ? count - 1 : static_cast<int>(wparam);
                // With a header of 20 and rows of 17, index 4 gives 20 + 5 * 17 = 105.
                const int height =
                    HeaderHeight(hwnd, *lv) + std::max(index + 1, 0) * RowHeight(hwnd, *lv);
                return MAKELONG(static_cast<WORD>(TotalWidth(*lv)), static_cast<WORD>(height));
            }
            case LVM_GETTOPINDEX:
                return lv->top;
            case LVM_GETCOUNTPERPAGE:
                return PerPage(hwnd, *lv);
            case LVM_GETHEADER:
                return reinterpret_cast<LRESULT>(lv->header);
            case LVM_GETEXTENDEDLISTVIEWSTYLE:
                return static_cast<LRESULT>(lv->ex_style);
            case LVM_SETEXTENDEDLISTVIEWSTYLE: {
                const DWORD old = lv->ex_style;
                // A mask of 0 means that all style bits are replaced; otherwise only the bits in
                // it change.
                const DWORD mask = wparam == 0 ? 0xFFFFFFFF : static_cast<DWORD>(wparam);
                lv->ex_style = (old & ~mask) | (static_cast<DWORD>(lparam) & mask);
                if (lv->header != nullptr) {
                    const LONG_PTR style = GetWindowLongPtrW(lv->header, GWL_STYLE);
                    // Dragging of titles is a matter of the header, so the extended style is
                    // passed on as the header's own style bit.
                    SetWindowLongPtrW(lv->header, GWL_STYLE,
                                      (lv->ex_style & LVS_EX_HEADERDRAGDROP)
                                          ? (style | HDS_DRAGDROP)
                                          : (style & ~static_cast<LONG_PTR>(HDS_DRAGDROP)));
                }
                // Check boxes start unchecked.
                if ((lv->ex_style & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
                    // Sets the state directly and without notifications. Rows that already have a
                    // state image keep it, and owner-data lists have no rows here to go through.
                    for (Row& row : lv->rows) {
                        if ((row.state & LVIS_STATEIMAGEMASK) == 0)
                            row.state |= INDEXTOSTATEIMAGEMASK(1);
                    }
                }
                UpdateScrollBars(hwnd, *lv);
                InvalidateRect(hwnd, nullptr, TRUE);
                return static_cast<LRESULT>(old);
            }
            case LVM_INSERTCOLUMNW:
                return InsertColumn(hwnd, *lv, static_cast<int>(wparam),
                                    reinterpret_cast<const LVCOLUMNW*>(lparam));
            case LVM_DELETECOLUMN:
                return DeleteColumn(hwnd, *lv, static_cast<int>(wparam)) ? TRUE : FALSE;
            case LVM_GETCOLUMNW: {
                auto* out = reinterpret_cast<LVCOLUMNW*>(lparam);
                const int column = static_cast<int>(wparam);
                if (out == nullptr || column < 0 ||
                    static_cast<std::size_t>(column) >= lv->columns.size())
                    return FALSE;
                ReadColumn(lv->columns[static_cast<std::size_t>(column)], PositionOf(*lv, column),
                           *out);
                return TRUE;
            }
            case LVM_SETCOLUMNW: {
                const auto* in = reinterpret_cast<const LVCOLUMNW*>(lparam);
                const int column = static_cast<int>(wparam);
                if (in == nullptr || column < 0 ||
                    static_cast<std::size_t>(column) >= lv->columns.size())
                    return FALSE;
                WriteColumn(lv->columns[static_cast<std::size_t>(column)], *in);
                SyncHeaderItem(*lv, column, false);
                PlaceHeader(hwnd, *lv);
                UpdateScrollBars(hwnd, *lv);
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            }
            case LVM_GETCOLUMNWIDTH: {
                const int column = static_cast<int>(wparam);
                if (column < 0 || static_cast<std::size_t>(column) >= lv->columns.size()) return 0;
                return lv->columns[static_cast<std::size_t>(column)].width;
            }
            case LVM_SETCOLUMNWIDTH:
                // The low word is read as signed, so that LVSCW_AUTOSIZE (-1) and
                // LVSCW_AUTOSIZE_USEHEADER (-2) arrive as negative numbers.
                return SetColumnWidth(hwnd, *lv, static_cast<int>(wparam),
                                      static_cast<short>(LOWORD(lparam)))
                           ? TRUE
                           : FALSE;
            case LVM_GETCOLUMNORDERARRAY: {
                auto* out = reinterpret_cast<int*>(lparam);
                // The count must match exactly, since the caller's array is filled without any
                // other check of its size.
                if (out == nullptr || wparam != lv->order.size()) return FALSE;
                std::copy(lv->order.begin(), lv->order.end(), out);
                return TRUE;
            }
            case LVM_SETCOLUMNORDERARRAY: {
                const auto* in = reinterpret_cast<const int*>(lparam);
                if (in == nullptr || wparam != lv->order.size()) return FALSE;
                std::vector<int> order(in, in + wparam);
                std::vector<int> sorted = order;
                std::sort(sorted.begin(), sorted.end());
                // Accepts only a permutation: sorted, the entries must be 0, 1, 2 and so on. {2,
                // 0, 1} passes, while {0, 0, 2} is refused, as a missing column would break the
                // rules of the order.
                for (std::size_t i = 0; i < sorted.size(); ++i) {
                    if (sorted[i] != static_cast<int>(i)) return FALSE;
                }
                lv->order = std::move(order);
                SyncHeaderOrder(*lv);
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            }
            case LVM_GETSTRINGWIDTHW: {
                const auto* text = reinterpret_cast<LPCWSTR>(lparam);
                return text == nullptr ? 0 : StringWidth(hwnd, *lv, text);
            }
            case LVM_EDITLABELW: {
                const int item = static_cast<int>(wparam);
                // A negative index cancels the running edit, if there is one.
                if (item < 0) {
                    EndEdit(hwnd, *lv, true);
                    return 0;
                }
                return reinterpret_cast<LRESULT>(BeginEdit(hwnd, *lv, item));
            }
            case LVM_GETEDITCONTROL:
                return reinterpret_cast<LRESULT>(lv->editor);
            case CCM_SETUNICODEFORMAT:
            case CCM_GETUNICODEFORMAT:
                return TRUE;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    } catch (...) {
        // The procedure is noexcept, so an exception such as a failed allocation has to end here;
        // the message then counts as answered with 0.
        return 0;
    }
}

}  // namespace platform::ui
