// The accessible tree as text.
#include "ui_host/describe.h"

#include "ui/window_manager.h"

#include "controls/header.h"
#include "controls/list_view.h"
#include "controls/tab_control.h"
#include "controls/tree_view.h"
#include "user/controls.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/window_hooks.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

namespace {

// The edit style that hides the text.
constexpr DWORD kPasswordStyle = 0x0020;

// Class names are matched without regard to case, as Windows does: "EDIT" and "Edit" both fold to
// "edit". The whole name must match, so a class called "MyEdit" is not an edit here.
bool IsEditClass(const std::wstring& name) {
    std::wstring folded;
    for (wchar_t c : name) folded += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return folded == L"edit";
}

using platform::ui_host::AccessibleItem;

// Buffer size in characters, terminator included, so a label or cell read through it holds at most
// 511 characters. DroppedListItems sizes its buffer from the row instead.
constexpr int kTextMax = 512;

// The two corners are mapped separately, so the size is kept: with the client origin at (300, 200)
// on screen, {10, 20, 110, 40} becomes {310, 220, 410, 240}.
RECT ToScreen(HWND hwnd, RECT rect) {
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    ClientToScreen(hwnd, &corners[0]);
    ClientToScreen(hwnd, &corners[1]);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// The code is a TVGN_* relation. Root and caret do not depend on an item, so callers pass null for
// those. A null result means there is no such item and ends the walk in TreeItems.
HTREEITEM TreeNext(HWND tree, HTREEITEM item, WPARAM code) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// Walks the siblings from first and goes into expanded items, adding a parent before its children.
// That order plus the depth is enough for DescribeItems to print the flat list as a tree.
void TreeItems(HWND tree, HTREEITEM first, int depth, std::vector<AccessibleItem>& out) {
    const HTREEITEM caret = TreeNext(tree, nullptr, TVGN_CARET);
    for (HTREEITEM item = first; item != nullptr; item = TreeNext(tree, item, TVGN_NEXT)) {
        wchar_t text[kTextMax] = {};
        TVITEMW data{};
        data.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN;
        data.hItem = item;
        data.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
        data.pszText = text;
        data.cchTextMax = kTextMax;
        // An item that cannot be read is left out together with its children; the loop still goes
        // on to its next sibling.
        if (SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)) == 0) continue;
        AccessibleItem element;
        element.role = L"OutlineItem";
        element.name = text;
        element.depth = depth;
        // The item goes in the rectangle's first bytes.
        RECT rect{};
        const auto raw = reinterpret_cast<ULONG_PTR>(item);
        // TVM_GETITEMRECT takes the handle through the same memory it answers in. On a 64-bit
        // build the handle covers both left and top, so it is copied as bytes rather than assigned
        // to one LONG.
        std::memcpy(&rect, &raw, sizeof raw);
        // TRUE asks for the rectangle of the item's text, not of the whole row. The message fails
        // for an item scrolled out or otherwise not visible, and element.rect then keeps its
        // initial value.
        if (SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)) != 0) {
            element.rect = ToScreen(tree, rect);
        }
        // The caret decides what counts as selected, not the TVIS_SELECTED bit in the state.
        element.selected = item == caret;
        element.focused = element.selected && GetFocus() == tree;
        const HTREEITEM child = TreeNext(tree, item, TVGN_CHILD);
        // cChildren can be set before children are inserted, as in a tree filled on demand. Such
        // an item is reported as collapsed, while a leaf gets neither expanded nor collapsed.
        const bool has_children = child != nullptr || data.cChildren != 0;
        element.expanded = has_children && (data.state & TVIS_EXPANDED) != 0;
        element.collapsed = has_children && !element.expanded;
        out.push_back(std::move(element));
        // The children of a collapsed item are not reported. If the item is marked expanded but
        // has no child yet, the call gets null and adds nothing.
        if ((data.state & TVIS_EXPANDED) != 0) TreeItems(tree, child, depth + 1, out);
    }
}

// The message's result is not looked at: the buffer starts zeroed, so a cell that gives no text
// reads as an empty string.
std::wstring ListText(HWND list, int item, int sub_item) {
    wchar_t text[kTextMax] = {};
    LVITEMW data{};
    data.iSubItem = sub_item;
    data.pszText = text;
    data.cchTextMax = kTextMax;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item),
                 reinterpret_cast<LPARAM>(&data));
    return text;
}

// Column 0 becomes the name and the other columns are joined into the value: a row of "a.txt", "12
// KB" and "Today" gives name "a.txt" and value "12 KB | Today".
void ListItems(HWND list, std::vector<AccessibleItem>& out) {
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    // A list with no header control counts as one column, so its rows get a name and an empty
    // value.
    const int columns =
        header != nullptr ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
    for (int i = 0; i < count; ++i) {
        AccessibleItem element;
        element.role = L"ListItem";
        element.name = ListText(list, i, 0);
        for (int column = 1; column < columns; ++column) {
            // The separator is added for empty cells too, so a reader can still count columns: an
            // empty column 1 followed by "x" gives " | x".
            if (column > 1) element.value += L" | ";
            element.value += ListText(list, i, column);
        }
        RECT rect{};
        // On input the left field says which rectangle is wanted; the reply overwrites it with the
        // bounds of the row.
        rect.left = LVIR_BOUNDS;
        if (SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&rect)) != 0) {
            element.rect = ToScreen(list, rect);
        }
        const auto state = static_cast<UINT>(SendMessageW(
            list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED | LVIS_FOCUSED));
        element.selected = (state & LVIS_SELECTED) != 0;
        // A list keeps its LVIS_FOCUSED row while the focus is elsewhere, so the row counts as
        // focused only when the list itself has the keyboard focus.
        element.focused = (state & LVIS_FOCUSED) != 0 && GetFocus() == list;
        out.push_back(std::move(element));
    }
}

// Columns come in index order, which can differ from the order on screen once columns are dragged.
// A column whose text cannot be read is still listed, with an empty name.
void HeaderItems(HWND header, std::vector<AccessibleItem>& out) {
    const int count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[kTextMax] = {};
        HDITEMW data{};
        data.mask = HDI_TEXT;
        data.pszText = text;
        data.cchTextMax = kTextMax;
        SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&data));
        AccessibleItem element;
        element.role = L"ColumnHeader";
        element.name = text;
        RECT rect{};
        if (SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&rect)) != 0) {
            element.rect = ToScreen(header, rect);
        }
        out.push_back(std::move(element));
    }
}

// The rows an open combo box list shows, the highlighted one selected.
void DroppedListItems(HWND list, std::vector<AccessibleItem>& out) {
    const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    const auto top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    // With no selection this is LB_ERR, -1, which equals no row index, so no row is marked.
    const auto highlighted = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    RECT client{};
    GetClientRect(list, &client);
    // Starts at the first row in view; the max keeps an LB_ERR answer from giving a negative
    // index.
    for (int i = std::max(top, 0); i < count; ++i) {
        RECT rect{};
        // Rows run downwards, so the first one starting at or below the client bottom ends the
        // walk. A partly visible row is kept: with a bottom of 100 and rows 16 high from 0, the
        // row at 96 is listed and the one at 112 stops it.
        if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&rect)) == LB_ERR ||
            rect.top >= client.bottom) {
            break;
        }
        const auto length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) break;
        // LB_GETTEXT also writes a terminator that LB_GETTEXTLEN does not count, hence the extra
        // character, which the resize below takes off again.
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        AccessibleItem element;
        element.role = L"ListItem";
        element.name = std::move(text);
        element.rect = ToScreen(list, rect);
        element.selected = i == highlighted;
        out.push_back(std::move(element));
    }
}

// Unlike a header column, a tab that cannot be read is skipped. With no tab selected TCM_GETCURSEL
// gives -1, which matches no index.
void TabItems(HWND tab, std::vector<AccessibleItem>& out) {
    const int count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    const int selected = static_cast<int>(SendMessageW(tab, TCM_GETCURSEL, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[kTextMax] = {};
        TCITEMW data{};
        data.mask = TCIF_TEXT;
        data.pszText = text;
        data.cchTextMax = kTextMax;
        if (SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&data)) == 0) {
            continue;
        }
        AccessibleItem element;
        element.role = L"TabItem";
        element.name = text;
        RECT rect{};
        if (SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&rect)) != 0) {
            element.rect = ToScreen(tab, rect);
        }
        element.selected = i == selected;
        element.focused = element.selected && GetFocus() == tab;
        out.push_back(std::move(element));
    }
}

// The item's own depth is added to the control's: for items printed at depth 2, a tree item at
// depth 1 gets (2 + 1) * 2 = 6 spaces.
void DescribeItems(HWND hwnd, int depth, std::wstring& out) {
    for (const AccessibleItem& item : platform::ui_host::AccessibleItems(hwnd)) {
        out.append(static_cast<std::size_t>(depth + item.depth) * 2, L' ');
        out += item.role + L" \"" + item.name + L"\"";
        if (!item.value.empty()) out += L" value=\"" + item.value + L"\"";
        out += L" [" + std::to_wstring(item.rect.left) + L"," + std::to_wstring(item.rect.top) +
               L"," + std::to_wstring(item.rect.right) + L"," + std::to_wstring(item.rect.bottom) +
               L"]";
        if (item.selected) out += L" selected";
        if (item.focused) out += L" focused";
        if (item.expanded) out += L" expanded";
        if (item.collapsed) out += L" collapsed";
        out += L"\n";
    }
}

// Prints the window's line, then the items inside it, then its child windows by recursion. Items
// and child windows share the indent of depth + 1. Hidden windows are printed as well, marked as
// such.
void DescribeOne(HWND hwnd, int depth, std::wstring& out) {
    const std::wstring role = platform::detail::ClassNameOf(hwnd);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    // The length asked for first may be larger than the text really copied, so the string is cut
    // to the count GetWindowTextW returns.
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    const DWORD style = platform::ui::StyleOf(hwnd);
    // Keeps a password out of the output. The class has to be checked as well, because the low
    // style bits mean different things in different classes.
    if (IsEditClass(role) && (style & kPasswordStyle)) text.clear();
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    out.append(static_cast<std::size_t>(depth) * 2, L' ');
    out += role + L" \"" + text + L"\" [" + std::to_wstring(rect.left) + L"," +
           std::to_wstring(rect.top) + L"," + std::to_wstring(rect.right) + L"," +
           std::to_wstring(rect.bottom) + L"]";
    // This is the window's own style bit, so a visible child of a hidden parent is not marked
    // hidden itself.
    if (!(style & WS_VISIBLE)) out += L" hidden";
    if (style & WS_DISABLED) out += L" disabled";
    if (GetFocus() == hwnd) out += L" focused";
    if (GetActiveWindow() == hwnd) out += L" active";
    out += L"\n";
    DescribeItems(hwnd, depth + 1, out);
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        DescribeOne(child, depth + 1, out);
    }
}

}  // namespace

namespace platform::ui_host {

// Picks the reader by exact class name, with case, unlike IsEditClass. A window of another class
// gives an empty list, and DescribeItems then prints nothing for it.
std::vector<AccessibleItem> AccessibleItems(HWND hwnd) {
    std::vector<AccessibleItem> out;
    const std::wstring cls = platform::detail::ClassNameOf(hwnd);
    if (cls == WC_TREEVIEWW) {
        TreeItems(hwnd, TreeNext(hwnd, nullptr, TVGN_ROOT), 0, out);
    } else if (cls == WC_LISTVIEWW) {
        ListItems(hwnd, out);
    } else if (cls == WC_HEADERW) {
        HeaderItems(hwnd, out);
    } else if (cls == WC_TABCONTROLW) {
        TabItems(hwnd, out);
    } else if (cls == L"ComboLBox") {
        DroppedListItems(hwnd, out);
    }
    return out;
}

// With a root, describes that window and what is below it; with null, the top-level windows one
// after another, each starting at depth 0.
std::wstring Describe(HWND root) {
    std::wstring out;
    if (root != nullptr) {
        DescribeOne(root, 0, out);
        return out;
    }
    // The handles are copied under the lock and described after it is released, because
    // DescribeOne sends messages and the window procedures they run may need the window manager's
    // lock themselves.
    std::vector<HWND> top;
    {
        std::scoped_lock lock(platform::ui::Wm().lock);
        top = platform::ui::Wm().top_level;
    }
    for (HWND hwnd : top) DescribeOne(hwnd, 0, out);
    return out;
}

}  // namespace platform::ui_host
