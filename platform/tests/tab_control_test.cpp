// The tab control: items, the selection and which changes notify the parent, TCM_ADJUSTRECT.
#include "controls/tab_control.h"

#include "ui_test_support.h"

#include "testing/ui/input_driver.h"
#include "user/control_messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::testing::MakeUiWindow;
using platform::testing::Recorder;
using platform::testing::WindowsGuard;

// A parent that records the tab notifications and may refuse a change.
struct Parent {
    std::vector<UINT> codes;
    // Read at each TCN_SELCHANGING, so a test can set it after the tabs are in place.
    bool refuse = false;
    // An empty optional leaves a message unanswered here; WM_NOTIFY gets a result, where TRUE to
    // TCN_SELCHANGING refuses the change. The lambda holds this, so a Parent must stay where it
    // was built.
    Recorder recorder{[this](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
        if (message != WM_NOTIFY) return std::nullopt;
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        codes.push_back(header->code);
        return header->code == TCN_SELCHANGING && refuse ? TRUE : FALSE;
    }};
    WindowsGuard windows;
    // Members are initialised in declaration order: the recorder must exist before its address
    // goes to the window, and hwnd before the tab control that names it as parent. They are
    // destroyed in reverse, so the guard goes before the recorder and the vector it fills.
    HWND hwnd = windows(MakeUiWindow(&recorder, RECT{0, 0, 400, 300}));
    HWND tab = windows(CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE, 10, 10, 300,
                                       200, hwnd, reinterpret_cast<HMENU>(77), nullptr, nullptr));
};

// Clicks the middle of a tab. The item rectangle is in the control's client coordinates, so the
// centre is converted to screen coordinates before the click, and Pump() then runs the queued
// input. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
void ClickTab(HWND tab, int index, DWORD time) {
    RECT rect{};
    ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(&rect)));
    POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(tab, &centre);
    platform::testing::ui::InputDriver input;
    input.At(time).Click(centre);
    platform::testing::Pump();
}

// Which changes notify: a click asks with TCN_SELCHANGING and tells with TCN_SELCHANGE (a
// refusal keeps the selection); arrows do the same; TCM_SETCURSEL and deletions notify nobody.
TEST(TabControl, SelectionNotifications) {
    struct Case {
        const char* name;
        bool refuse;
        std::function<void(HWND)> act;
        // The selection expected after act, with -1 for none; every case starts from tab 0.
        int selected;
        std::vector<UINT> codes;
    };
    const Case cases[] = {
        {"a click",
         false,
         [](HWND tab) { ClickTab(tab, 2, 10'000); },
         2,
         {TCN_SELCHANGING, TCN_SELCHANGE}},
        {"a refused click", true, [](HWND tab) { ClickTab(tab, 2, 20'000); }, 0, {TCN_SELCHANGING}},
        {"a click on the selected tab", false, [](HWND tab) { ClickTab(tab, 0, 30'000); }, 0, {}},
        {"the right arrow",
         false,
         [](HWND tab) {
             // Key presses go to the window with the focus, so the tab control must have it before
             // the arrow is pressed.
             SetFocus(tab);
             platform::testing::ui::InputDriver input;
             input.At(40'000).Press(VK_RIGHT);
             platform::testing::Pump();
         },
         1,
         {TCN_SELCHANGING, TCN_SELCHANGE}},
        {"TCM_SETCURSEL", false, [](HWND tab) { SendMessageW(tab, TCM_SETCURSEL, 2, 0); }, 2, {}},
        {"deleting the selected tab",
         false,
         [](HWND tab) { SendMessageW(tab, TCM_DELETEITEM, 0, 0); },
         -1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parent and control for each case, so neither the selection nor the recorded codes
        // carry over.
        Parent parent;
        ASSERT_NE(parent.tab, nullptr);
        CTabCtrl tabs(parent.tab);
        EXPECT_EQ(tabs.GetCurSel(), -1);
        EXPECT_EQ(tabs.InsertItem(0, L"Общие"), 0);
        EXPECT_EQ(tabs.InsertItem(5, L"Расписание"), 1) << "past the end: at the end";
        EXPECT_EQ(tabs.InsertItem(2, L"Безопасность"), 2);
        EXPECT_EQ(tabs.GetCurSel(), 0) << "the first tab is selected";
        // Drops whatever the insertions sent, so that codes holds only what act causes.
        parent.codes.clear();
        parent.refuse = c.refuse;
        c.act(parent.tab);
        EXPECT_EQ(tabs.GetCurSel(), c.selected);
        EXPECT_EQ(parent.codes, c.codes);
    }
}

// Items keep their text and parameter; a short buffer cuts the text; the display area and the
// window rectangle convert both ways.
TEST(TabControl, ItemsAndAdjustRect) {
    Parent parent;
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<LPWSTR>(L"Журнал");
    item.lParam = 42;
    ASSERT_EQ(SendMessageW(parent.tab, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 0);
    // The count of 4 includes the terminating NUL, so three of the six letters are returned.
    wchar_t text[4] = {};
    TCITEMW read{};
    read.mask = TCIF_TEXT | TCIF_PARAM;
    read.pszText = text;
    read.cchTextMax = 4;
    ASSERT_TRUE(SendMessageW(parent.tab, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read)));
    EXPECT_STREQ(text, L"Жур");
    EXPECT_EQ(read.lParam, 42);
    EXPECT_FALSE(SendMessageW(parent.tab, TCM_GETITEMW, 3, reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ(SendMessageW(parent.tab, TCM_GETITEMCOUNT, 0, 0), 1);
    // With one item, index 9 is out of range; the -1 is the failure, as tab 0 was selected by the
    // insertion.
    EXPECT_EQ(SendMessageW(parent.tab, TCM_SETCURSEL, 9, 0), -1);

    // The same rectangle goes through both directions: FALSE turns the window rectangle into the
    // display area, TRUE turns that back. The second call must undo the first exactly, giving 0,
    // 0, 300, 200 again.
    RECT rect{0, 0, 300, 200};
    SendMessageW(parent.tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rect));
    EXPECT_GT(rect.top, kTabRowHeight - 1) << "the display area is under the tabs";
    EXPECT_LT(rect.right, 300);
    SendMessageW(parent.tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 300);
    EXPECT_EQ(rect.bottom, 200);
    EXPECT_TRUE(SendMessageW(parent.tab, TCM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(parent.tab, TCM_GETCURSEL, 0, 0), -1);
}

}  // namespace
