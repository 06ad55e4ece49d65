// What the tests of the per-threat-type actions sheets read and do: a combo's items by data,
// a choice made as a person makes it, the list's rows and a list of actions as text.
#pragma once

#include "controls/list_view.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <string>

namespace snapcore_test {

inline LONG ItemData(HWND dialog, int id, int index) {
    return static_cast<LONG>(
        SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

// The combo's items by data, the selected one in brackets, "(disabled)" when disabled.
inline std::string ComboDump(HWND dialog, int id) {
    std::string dump;
    const auto count = static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0));
    const auto selected = static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (!dump.empty()) dump += " ";
        const std::string item = std::to_string(ItemData(dialog, id, i));
        dump += i == selected ? "[" + item + "]" : item;
    }
    if (!IsWindowEnabled(GetDlgItem(dialog, id))) dump += " (disabled)";
    return dump;
}

// Chooses the item of that data as a person does: the selection, then the notification.
inline void Choose(HWND dialog, int id, LONG data) {
    const auto count = static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (ItemData(dialog, id, i) != data) continue;
        SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
        return;
    }
    ADD_FAILURE() << "no item " << data << " in " << id;
}

inline std::wstring RowText(HWND list, int row, int column) {
    wchar_t text[256] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

inline int SelectedRow(HWND list) {
    return static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

inline void SelectRow(HWND list, int row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

template <class List>
std::string ActionListDump(const List& list) {
    std::string dump;
    for (const auto& verdict : list) {
        dump += std::to_string(verdict->Verdict) + ":";
        for (const auto& entry : verdict->Actions) {
            dump += " {" + std::to_string(entry->DetectCertainty) + "," +
                    std::to_string(entry->FirstAction.ActionType) + "," +
                    std::to_string(entry->SecondAction.ActionType) + "}";
        }
        dump += "\n";
    }
    return dump;
}

}  // namespace snapcore_test
