// The texts of list view cells as LVM_GETITEMTEXTW gives them, for the controls' tests.
#pragma once

#include "controls/list_view.h"
#include "user/message.h"

#include <string>
#include <vector>

namespace pane_test {

// The cell's text read through a buffer of size characters.
inline std::wstring CellText(HWND list, int row, int column, int size = 256) {
    std::vector<wchar_t> text(static_cast<std::size_t>(size) + 1, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = size;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text.data();
}

// The column's texts, row by row.
inline std::vector<std::wstring> ColumnTexts(HWND list, int column) {
    std::vector<std::wstring> texts;
    const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) texts.push_back(CellText(list, row, column));
    return texts;
}

}  // namespace pane_test
