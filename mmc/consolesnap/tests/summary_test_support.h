// What the settings summaries' tests share: a tree view in a window of its own, its accessible
// dump and a walk over every item, a tree that refuses chosen items, and the list control's texts.
#pragma once

#include "ui_host/describe.h"

#include "controls/common_controls.h"
#include "controls/tree_view.h"
#include "kernel/text_conversion.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace summary_test {

// The folder of the list control's library, whose string table the summaries read.
inline std::wstring ListpaneFolder() {
    return std::filesystem::path(LISTPANE_LIBRARY).parent_path().wstring();
}

inline std::string Utf8(const std::wstring& text) {
    return platform::WideToUtf8(text).value_or("<bad>");
}

// A visible host window holding one tree view; the tree refuses to insert an item whose text is
// in refused.
class SummaryTree {
public:
    SummaryTree() {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &HostProcedure;
            wc.lpszClassName = L"SummaryTestHost";
            return RegisterClassExW(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        host_ = CreateWindowExW(0, L"SummaryTestHost", L"Сводка", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                0, 0, 900, 2000, nullptr, nullptr, nullptr, nullptr);
        tree_ = CreateWindowExW(
            0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, 0, 0, 880,
            1960, host_, reinterpret_cast<HMENU>(INT_PTR{476}), nullptr, nullptr);
        SetWindowLongPtrW(tree_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        original_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(tree_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TreeProcedure)));
    }
    ~SummaryTree() { DestroyWindow(host_); }
    SummaryTree(const SummaryTree&) = delete;
    SummaryTree& operator=(const SummaryTree&) = delete;

    HWND get() const { return tree_; }

    // The accessible dump of the tree: one line per item shown, two blanks per level, with
    // "expanded" and "collapsed" where they hold.
    std::string Dump() const {
        std::wstring out;
        for (const auto& item : platform::ui_host::AccessibleItems(tree_)) {
            out.append(static_cast<std::size_t>(item.depth) * 2, L' ');
            out += item.name;
            if (item.expanded) out += L" [expanded]";
            if (item.collapsed) out += L" [collapsed]";
            out += L"\n";
        }
        return Utf8(out);
    }
    // Every item, shown or not, indented by level.
    std::string Walk() const {
        std::wstring out;
        std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int level) {
            for (; item != nullptr; item = Next(item, TVGN_NEXT)) {
                out.append(static_cast<std::size_t>(level) * 2, L' ');
                out += Text(item) + L"\n";
                walk(Next(item, TVGN_CHILD), level + 1);
            }
        };
        walk(Next(nullptr, TVGN_ROOT), 0);
        return Utf8(out);
    }
    HTREEITEM Insert(HTREEITEM parent, const wchar_t* text) const {
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<LPWSTR>(text);
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    int Count() const { return static_cast<int>(SendMessageW(tree_, TVM_GETCOUNT, 0, 0)); }

    std::set<std::wstring> refused;

private:
    HTREEITEM Next(HTREEITEM item, WPARAM code) const {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree_, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    std::wstring Text(HTREEITEM item) const {
        wchar_t buffer[1100] = {};
        TVITEMW data{};
        data.mask = TVIF_TEXT;
        data.hItem = item;
        data.pszText = buffer;
        data.cchTextMax = static_cast<int>(std::size(buffer));
        SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        return buffer;
    }
    static LRESULT HostProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    static LRESULT TreeProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<SummaryTree*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == TVM_INSERTITEMW && self != nullptr) {
            const auto* insert = reinterpret_cast<const TVINSERTSTRUCTW*>(lparam);
            if (insert->item.pszText != nullptr && self->refused.count(insert->item.pszText) > 0) {
                return 0;
            }
        }
        return CallWindowProcW(self->original_, hwnd, message, wparam, lparam);
    }

    HWND host_ = nullptr;
    HWND tree_ = nullptr;
    WNDPROC original_ = nullptr;
};

}  // namespace summary_test
