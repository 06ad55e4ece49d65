// The scope editor in the result pane as a person drives it and sees it: its tabs, the check
// boxes of its list layout, and a dump of its views for golden files.
#pragma once

#include "snapcore_test_support.h"

#include "treepane/scope_editor.h"

#include "com/owners.h"
#include "controls/list_view.h"
#include "controls/tree_view.h"
#include "user/message.h"
#include "user/window.h"

#include <string>
#include <vector>

namespace editor_driver {

// The editor's children: the tree and the list of the areas, the overview's scope list, and the
// message its tab strip sends on a click.
constexpr int kTreeId = 201;
constexpr int kListId = 255;
constexpr int kPageScopeList = 294;
constexpr UINT kTabClicked = WM_APP + 12;

inline std::wstring RowText(HWND list, int row) {
    wchar_t text[512] = {};
    LVITEMW item{};
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

inline std::wstring WindowName(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// The overview: the editor's child that holds the scope list.
inline HWND StatePage(HWND editor) {
    HWND page = nullptr;
    EnumChildWindows(
        editor,
        [](HWND child, LPARAM lparam) -> BOOL {
            if (GetDlgItem(child, kPageScopeList) == nullptr) return TRUE;
            *reinterpret_cast<HWND*>(lparam) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&page));
    return page;
}

// The areas the overview lists.
inline std::vector<std::wstring> OverviewAreas(HWND editor) {
    std::vector<std::wstring> areas;
    const HWND list = GetDlgItem(StatePage(editor), kPageScopeList);
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) areas.push_back(RowText(list, i));
    return areas;
}

// The tabs as a click on them: the settings view, or the overview (the node saves).
inline void ShowSettings(HWND editor) {
    SendMessageW(editor, kTabClicked, 1, 1);
    snapcore_test::Pump();
}
inline void ShowOverview(HWND editor) {
    SendMessageW(editor, kTabClicked, 0, 1);
    snapcore_test::Pump();
}

// The splitter shown in the settings view, which holds the tree or the list.
inline HWND AreaPane(HWND editor) {
    for (const wchar_t* name : {L"OrvexHSplitter", L"OrvexVSplitter"}) {
        const HWND splitter = FindWindowExW(editor, nullptr, nullptr, name);
        if (splitter != nullptr && IsWindowVisible(splitter)) return splitter;
    }
    return nullptr;
}

// In a list layout, the area's row unchecked as a click on its box does; false without the row.
inline bool UncheckRow(HWND editor, const std::wstring& name) {
    const HWND list = GetDlgItem(AreaPane(editor), kListId);
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (RowText(list, i) != name) continue;
        LVITEMW item{};
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = INDEXTOSTATEIMAGEMASK(1);
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&item));
        snapcore_test::Pump();
        return true;
    }
    return false;
}

// What the editor shows: its view, the splitter and pane shown, the tree's first two levels or
// the list's rows with their check states, and the overview's areas.
inline std::string Dump(HWND editor, IUnknown* control) {
    using snapcore_test::Utf8;
    long edit = -1;
    platform::com_ptr<Orvex::IZELKTree> tree;
    if (control != nullptr &&
        SUCCEEDED(control->QueryInterface(Orvex::IID_IZELKTree, tree.put_void()))) {
        static_cast<void>(tree->IsInEditMode(&edit));
    }
    std::string out = std::string("view: ") + (edit == 1 ? "settings" : "overview") + "\n";
    if (const HWND pane = AreaPane(editor)) {
        out += "splitter: " + Utf8(WindowName(pane)) + "\n";
        const HWND items = GetDlgItem(pane, kTreeId);
        const HWND list = GetDlgItem(pane, kListId);
        if (items != nullptr && IsWindowVisible(items)) {
            out += "tree:\n";
            const auto next = [items](WPARAM code, HTREEITEM from) {
                return reinterpret_cast<HTREEITEM>(
                    SendMessageW(items, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(from)));
            };
            const auto line = [&](HTREEITEM at, const char* indent) {
                wchar_t text[512] = {};
                TVITEMW data{};
                data.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
                data.hItem = at;
                data.stateMask = TVIS_STATEIMAGEMASK;
                data.pszText = text;
                data.cchTextMax = 512;
                SendMessageW(items, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
                out += indent + Utf8(text) + " [" + std::to_string(data.state >> 12) + "]\n";
            };
            for (HTREEITEM root = next(TVGN_ROOT, nullptr); root != nullptr;
                 root = next(TVGN_NEXT, root)) {
                line(root, "  ");
                for (HTREEITEM child = next(TVGN_CHILD, root); child != nullptr;
                     child = next(TVGN_NEXT, child)) {
                    line(child, "    ");
                }
            }
        }
        if (list != nullptr && IsWindowVisible(list)) {
            out += "list:\n";
            const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                const UINT state = static_cast<UINT>(SendMessageW(
                    list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_STATEIMAGEMASK));
                out += "  " + Utf8(RowText(list, i)) + " [" + std::to_string(state >> 12) + "]\n";
            }
        }
    }
    out += "overview areas:";
    for (const std::wstring& area : OverviewAreas(editor)) out += " " + Utf8(area) + ";";
    return out + "\n";
}

}  // namespace editor_driver
