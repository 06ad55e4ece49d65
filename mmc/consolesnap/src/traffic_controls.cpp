// The combo box and list helpers of the traffic pages.
#include "traffic_controls.h"

namespace Orvex::TrafficControls {

// Thin wrappers that turn window messages into typed calls on a dialog's combo boxes and report
// lists, holding no state of their own. Each combo item carries a LONG and each list row an
// LPARAM, so callers look entries up by value and not by position or by visible text. Strings are
// handed over as raw pointers that are used only while the synchronous send runs.
void ComboAdd(HWND dialog, int id, const std::wstring& text, LONG data) {
    const LRESULT index =
        ::SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // CB_ADDSTRING answers with a negative code when it fails, and data must not be attached to
    // such an index. On success the index is where the item really landed, which in a sorted combo
    // need not be the end.
    if (index >= 0) {
        ::SendDlgItemMessageW(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(index),
                              static_cast<LPARAM>(data));
    }
}

bool ComboSelectData(HWND dialog, int id, LONG data) {
    const auto count = static_cast<int>(::SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0));
    // A failed count is -1, so the loop body is skipped and the result is false.
    for (int i = 0; i < count; ++i) {
        if (static_cast<LONG>(::SendDlgItemMessageW(dialog, id, CB_GETITEMDATA,
                                                    static_cast<WPARAM>(i), 0)) == data) {
            ::SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return true;
        }
    }
    return false;
}

LONG ComboSelectedData(HWND dialog, int id, LONG fallback) {
    const LRESULT index = ::SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 when nothing is selected; asking for item data at that index would
    // return an error code that looks like data.
    if (index < 0) return fallback;
    return static_cast<LONG>(
        ::SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

void ListAddColumn(HWND list, int index, const std::wstring& text, int width) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<LPWSTR>(text.c_str());
    column.cx = width;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&column));
}

int ListAddRow(HWND list, const std::wstring& text, LPARAM param) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // The current count is the index just past the last row: with 3 rows (0 to 2) the new one asks
    // for 3.
    item.iItem = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<LPWSTR>(text.c_str());
    item.lParam = param;
    return static_cast<int>(
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void ListSetText(HWND list, int row, int column, const std::wstring& text) {
    LVITEMW item{};
    // The row travels in the message's wParam, so only the column and the text need filling in;
    // column 0 is the row's own label.
    item.iSubItem = column;
    item.pszText = const_cast<LPWSTR>(text.c_str());
    ::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
}

int ListFindParam(HWND list, LPARAM param) {
    LVFINDINFOW find{};
    find.flags = LVFI_PARAM;
    find.lParam = param;
    // Starting at -1 searches from the first row; any other start would leave out the row it
    // names.
    return static_cast<int>(::SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(&find)));
}

void ListSelectRow(HWND list, int row) {
    LVITEMW item{};
    // The mask limits the change to these two bits, and other state of the row stays as it was.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
    ::SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

}  // namespace Orvex::TrafficControls
