// Reading a statistics list as a person sees it: cells, rows and how a text is drawn.
#pragma once

#include "snapcore_test_support.h"

#include "ui_host/display_list.h"

#include "controls/list_view.h"
#include "user/message.h"
#include "user/paint.h"

#include <cstdio>
#include <string>
#include <vector>

namespace snapcore_test {

inline std::wstring Cell(HWND list, int row, int column) {
    wchar_t text[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// The column's text of every row, in order.
inline std::vector<std::wstring> ColumnTexts(HWND list, int column) {
    std::vector<std::wstring> texts;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) texts.push_back(Cell(list, row, column));
    return texts;
}

// Every row: "name = value".
inline std::string Rows(HWND list) {
    std::string dump;
    const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        dump += Utf8(Cell(list, row, 0)) + " = " + Utf8(Cell(list, row, 1)) + "\n";
    }
    return dump;
}

// How the text is drawn (perhaps shortened with an ellipsis): "bold #RRGGBB" or
// "normal #RRGGBB"; empty when it is not drawn.
inline std::string Drawn(HWND list, const std::wstring& text) {
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
    for (const auto& op : ui_host::WindowOps(list)) {
        if (op.kind != ui_host::OpKind::kText) continue;
        const std::wstring start = text.substr(0, 12);
        if (op.text != text && (text.size() <= 12 || op.text.rfind(start, 0) != 0)) continue;
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%02X%02X%02X", GetRValue(op.text_color),
                      GetGValue(op.text_color), GetBValue(op.text_color));
        return std::string(op.font.weight >= 600 ? "bold " : "normal ") + colour;
    }
    return {};
}

}  // namespace snapcore_test
