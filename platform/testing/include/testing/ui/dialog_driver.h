// Drives a dialog as a person does: clicks at the centre of its items and keys, through the
// thread's input queue, then reads the items back.
#pragma once

#include "ui_host/modal_loop.h"

#include "testing/ui/input_driver.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"

#include <string>

namespace platform::testing::ui {

class DialogDriver {
public:
    explicit DialogDriver(HWND dialog) : dialog_(dialog) {}

    HWND dialog() const { return dialog_; }
    // The item of that id; null when there is none.
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    // A click at the centre of the item (the modal loop, or Pump, delivers it).
    DialogDriver& Click(int id) {
        RECT rect{};
        GetWindowRect(Item(id), &rect);
        // Clicks a second apart never make a double click.
        input_.At(NextTime())
            .Click(POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
        return *this;
    }
    DialogDriver& Type(std::wstring_view text) {
        input_.At(NextTime()).Type(text);
        return *this;
    }
    DialogDriver& Press(WORD vk, wchar_t character = 0) {
        input_.At(NextTime()).Press(vk, character);
        return *this;
    }
    // A key pressed while another (Shift, Alt) is held.
    DialogDriver& Chord(WORD held, WORD vk, wchar_t character = 0) {
        input_.At(NextTime()).Key(held, false);
        input_.Press(vk, character);
        input_.Key(held, true);
        return *this;
    }
    std::wstring Text(int id) const {
        const HWND item = Item(id);
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
        return text;
    }
    bool Checked(int id) const { return IsDlgButtonChecked(dialog_, id) == BST_CHECKED; }
    int FocusedId() const { return GetDlgCtrlID(GetFocus()); }
    // For a modeless dialog: delivers what is queued through IsDialogMessageW.
    void Pump() const {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            if (IsDialogMessageW(dialog_, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

private:
    DWORD NextTime() {
        time_ += 1'000;
        return time_;
    }

    HWND dialog_;
    InputDriver input_;
    DWORD time_ = 1'000;
};

}  // namespace platform::testing::ui
