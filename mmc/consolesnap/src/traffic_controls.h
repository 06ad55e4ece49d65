// Small helpers of the traffic pages over the combo boxes and report lists of a dialog.
#pragma once

#include "controls/list_view.h"
#include "kernel/types.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/window.h"

#include <cstddef>
#include <string>

namespace Orvex::TrafficControls {

inline void Check(HWND dialog, int id, bool checked) {
    ::CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}
inline bool Checked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
// The index of the checked button of the group; fallback when none is checked.
template <std::size_t N>
int CheckedIndex(HWND dialog, const int (&ids)[N], int fallback) {
    for (std::size_t i = 0; i < N; ++i) {
        if (Checked(dialog, ids[i])) return static_cast<int>(i);
    }
    return fallback;
}
// Checks the button at index and clears the others of the group.
template <std::size_t N>
void CheckIndex(HWND dialog, const int (&ids)[N], int index) {
    for (std::size_t i = 0; i < N; ++i) Check(dialog, ids[i], static_cast<int>(i) == index);
}

// Appends an item with its data.
void ComboAdd(HWND dialog, int id, const std::wstring& text, LONG data);
// Selects the first item with that data; false (selection unchanged) when none has it.
bool ComboSelectData(HWND dialog, int id, LONG data);
// The selected item's data; fallback when nothing is selected.
LONG ComboSelectedData(HWND dialog, int id, LONG fallback);
// A column of a report list.
void ListAddColumn(HWND list, int index, const std::wstring& text, int width);
// Appends a row with its item parameter; its index.
int ListAddRow(HWND list, const std::wstring& text, LPARAM param);
void ListSetText(HWND list, int row, int column, const std::wstring& text);
// The row whose item parameter is param; -1 for none.
int ListFindParam(HWND list, LPARAM param);
// Selects and focuses the row.
void ListSelectRow(HWND list, int row);

}  // namespace Orvex::TrafficControls
