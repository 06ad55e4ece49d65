// The accessible tree of windows as text, for hosts and golden checks in tests.
#pragma once

#include "user/geometry.h"
#include "user/window.h"

#include <string>
#include <vector>

namespace platform::ui_host {

// An element inside a control that has no window of its own: a tree view's item (under open
// items only), a list view's row, a header's column, a tab control's tab, a row in view of a
// combo box's open list.
struct AccessibleItem {
    std::wstring role;  // "OutlineItem", "ListItem", "ColumnHeader" or "TabItem"
    std::wstring name;
    std::wstring value;  // a list row's other columns, separated by " | "
    RECT rect{};         // in screen coordinates
    int depth = 0;       // a tree item's level, 0 at the roots
    bool selected = false;
    bool focused = false;
    bool expanded = false;
    bool collapsed = false;  // has children that are not shown
};

// The elements of one window in the order they are shown; none for other classes.
std::vector<AccessibleItem> AccessibleItems(HWND hwnd);

// One line per window, children indented under their parent in z-order:
//   role "name" value="..." [left,top,right,bottom] states
// role is the class name, the name the window's text, the rect in screen coordinates, states
// among hidden, disabled, focused, active. A password edit's text is never shown. A control's
// elements (AccessibleItems) follow its line, one deeper, with the states selected, focused,
// expanded and collapsed. Null root: every top-level window.
std::wstring Describe(HWND root);

}  // namespace platform::ui_host
