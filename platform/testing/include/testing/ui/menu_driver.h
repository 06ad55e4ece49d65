// Drives a popup menu that shows: clicks on its items by id and keys, through the thread's
// input queue.
#pragma once

#include "ui_host/sheets.h"

#include "testing/ui/input_driver.h"
#include "user/input.h"
#include "user/menu.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::testing::ui {

class MenuDriver {
public:
    explicit MenuDriver(HWND window) : window_(window), menu_(ui_host::PopupMenuOf(window)) {}

    HWND window() const { return window_; }
    HMENU menu() const { return menu_; }
    // A click on the item of that command id in this menu (not its sub-menus).
    MenuDriver& Choose(UINT id) {
        for (int i = 0; i < GetMenuItemCount(menu_); ++i) {
            if (GetMenuItemID(menu_, i) == id) return ClickAt(i);
        }
        ADD_FAILURE() << "no item " << id << " in the menu";
        return *this;
    }
    // A click on the item at position.
    MenuDriver& ClickAt(int position) {
        RECT rect{};
        if (!GetMenuItemRect(nullptr, menu_, static_cast<UINT>(position), &rect)) {
            ADD_FAILURE() << "no item at " << position;
            return *this;
        }
        input_.At(NextTime())
            .Click(POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
        return *this;
    }
    MenuDriver& Press(WORD vk, wchar_t character = 0) {
        input_.At(NextTime()).Press(vk, character);
        return *this;
    }
    MenuDriver& Dismiss() { return Press(VK_ESCAPE); }
    // The item's text, by position.
    std::wstring Text(int position) const {
        wchar_t text[256] = {};
        GetMenuStringW(menu_, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
        return text;
    }

private:
    DWORD NextTime() {
        time_ += 1'000;
        return time_;
    }

    HWND window_;
    HMENU menu_;
    InputDriver input_;
    DWORD time_ = 900'000;
};

}  // namespace platform::testing::ui
