// The embedded settings sheet in a real parent window that records the messages from WM_APP on
// and answers the wheel question, with helpers that click, read and choose on the current page.
#pragma once

#include "ods_property_sheet.h"

#include "controls/tab_control.h"
#include "testing/ui/input_driver.h"
#include "user/controls.h"
#include "user/focus.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sheet_fixture {

using namespace Orvex::TreePane;

inline void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The messages from WM_APP on that reach the parent, and its answer to the wheel question.
inline std::vector<std::pair<UINT, WPARAM>>* g_heard = nullptr;
inline LRESULT g_wheelAnswer = 1;

inline LRESULT ParentProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message >= WM_APP && message < WM_APP + 20 && g_heard != nullptr) {
        g_heard->push_back({message, wparam});
        return message == WM_SHEET_WHEEL ? g_wheelAnswer : 1;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &ParentProcedure;
            wc.lpszClassName = L"SheetTestParent";
            return RegisterClassExW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        g_heard = &heard_;
        parent_ = CreateWindowExW(0, L"SheetTestParent", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                  0, 900, 800, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override {
        sheet_.reset();
        DestroyWindow(parent_);
        Pump();
        g_heard = nullptr;
        g_wheelAnswer = 1;
    }
    CODSPropertySheet& Make(LONG taskType) {
        sheet_ = std::make_unique<CODSPropertySheet>();
        EXPECT_NE(sheet_->Create(parent_, taskType), nullptr);
        Pump();
        return *sheet_;
    }
    HWND Page() const { return PropSheet_GetCurrentPageHwnd(sheet_->m_hWnd); }
    int Tabs() const {
        return static_cast<int>(
            SendMessageW(PropSheet_GetTabControl(sheet_->m_hWnd), TCM_GETITEMCOUNT, 0, 0));
    }
    std::wstring ItemText(int id) const {
        wchar_t text[1024] = {};
        GetDlgItemTextW(Page(), id, text, 1024);
        return text;
    }
    void Click(int id) {
        const HWND button = GetDlgItem(Page(), id);
        ASSERT_NE(button, nullptr) << id;
        SendMessageW(Page(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        Pump();
    }
    void ChooseLevel(int index) {
        const HWND list = GetDlgItem(Page(), 264);
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(Page(), WM_COMMAND, MAKEWPARAM(264, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        Pump();
    }
    std::vector<WPARAM> LevelsHeard() const {
        std::vector<WPARAM> levels;
        for (const auto& [message, wparam] : heard_) {
            if (message == WM_SHEET_LEVEL_CHANGED) levels.push_back(wparam);
        }
        return levels;
    }

    // A sheet of the kind on its detailed pages, the page of that index active.
    CODSPropertySheet& Details(LONG taskType, int index) {
        CODSPropertySheet& sheet = Make(taskType);
        sheet.ShowAreaPages();
        Pump();
        Click(222);
        Choose(index);
        return sheet;
    }
    void Choose(int index) {
        PropSheet_SetCurSel(sheet_->m_hWnd, nullptr, index);
        Pump();
    }
    // A click on a check box or radio button: its state follows, then BN_CLICKED.
    void Tick(int id) {
        const HWND button = GetDlgItem(Page(), id);
        ASSERT_NE(button, nullptr) << id;
        SendMessageW(button, BM_CLICK, 0, 0);
        Pump();
    }
    bool Checked(int id) const { return IsDlgButtonChecked(Page(), id) == BST_CHECKED; }
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(Page(), id)) != FALSE; }
    bool Visible(int id) const { return IsWindowVisible(GetDlgItem(Page(), id)) != FALSE; }
    // Typed into the edit as a person does, after its text is selected.
    void TypeInto(int id, const std::wstring& text) {
        const HWND edit = GetDlgItem(Page(), id);
        ASSERT_NE(edit, nullptr) << id;
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        platform::testing::ui::InputDriver input(GetCurrentThreadId(), ++typing_ * 100'000);
        if (text.empty()) {
            input.Press(VK_DELETE);
        } else {
            input.Type(text);
        }
        Pump();
    }

    HWND parent_ = nullptr;
    DWORD typing_ = 0;
    std::unique_ptr<CODSPropertySheet> sheet_;
    std::vector<std::pair<UINT, WPARAM>> heard_;
};

}  // namespace sheet_fixture
