// The splitter windows and the scrolling mixin in the WTL shape, on real windows and input.
#include "common_controls_test_support.h"

#include "ui_host/display_list.h"
#include "wtl/scroll.h"
#include "wtl/splitter.h"

#include "testing/ui/input_driver.h"
#include "user/controls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::testing::ControlParent;
using platform::testing::Pump;
using platform::testing::ScreenPoint;

// Drives splitter windows and a scrolling view through direct calls, messages and injected mouse
// input, then compares window rectangles, scroll bar values and paint origins with worked-out
// numbers. MakePane creates plain child windows whose 10 by 10 size is replaced by the splitter's
// layout, and ChildRect reads the result in the parent's coordinates. Both tests walk a table of
// steps on one window, so each step starts from the state the previous one left and the order of
// rows matters.
HWND MakePane(HWND splitter) {
    return CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, splitter,
                           nullptr, nullptr, nullptr);
}

// Maps just the top-left corner to the parent's client area and adds the unchanged width and
// height to it.
RECT ChildRect(HWND child) {
    RECT rect;
    GetWindowRect(child, &rect);
    POINT origin{rect.left, rect.top};
    ScreenToClient(GetParent(child), &origin);
    return RECT{origin.x, origin.y, origin.x + rect.right - rect.left,
                origin.y + rect.bottom - rect.top};
}

// Panes beside and above each other, the middle for -1, the proportion kept across a resize,
// a drag of the bar by the mouse, and one pane alone.
TEST(Splitter, PanesPositionsAndDragging) {
    ControlParent parent;
    CSplitterWindow beside;
    ASSERT_NE(beside.Create(parent.hwnd, RECT{0, 0, 404, 200}, nullptr,
                            WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN),
              nullptr);
    // The bar's thickness is read from the window, so the expected numbers hold for any thickness.
    const int bar = beside.m_cxySplitBar;
    const HWND left = MakePane(beside);
    const HWND right = MakePane(beside);
    beside.SetSplitterPanes(left, right);
    beside.SetSplitterPos(-1);
    EXPECT_EQ(beside.GetSplitterPos(), (404 - bar) / 2);
    struct Row {
        const char* step;
        std::function<void()> act;
        int left_width;
    };
    platform::testing::ui::InputDriver input;
    // The proportion is taken of the width without the bar. With a bar of 4, position 100 of 400
    // becomes 100 * 800 / 400 = 200 after widening to 804.
    const Row rows[] = {
        {"a position", [&] { beside.SetSplitterPos(100); }, 100},
        {"wider: the proportion holds",
         [&] { SetWindowPos(beside, nullptr, 0, 0, 804, 200, SWP_NOZORDER); },
         100 * (804 - bar) / (404 - bar)},
        {"dragged by the bar",
         [&] {
             // Aims at the middle of the bar; a press there without movement must leave the
             // position alone.
             const int x = beside.GetSplitterPos() + bar / 2;
             input.Move(ScreenPoint(beside, POINT{x, 50}));
             input.Click(ScreenPoint(beside, POINT{x, 50}), MOUSEEVENTF_LEFTDOWN);
             Pump();
         },
         100 * (804 - bar) / (404 - bar)},
        {"a drag that moves",
         [&] {
             const int x = beside.GetSplitterPos() + bar / 2;
             const POINT from = ScreenPoint(beside, POINT{x, 50});
             input.Move(from);
             // Press, move and release are sent separately so that the move arrives while the
             // button is held down.
             INPUT press{};
             press.type = INPUT_MOUSE;
             press.mi.dx = from.x;
             press.mi.dy = from.y;
             press.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
             platform::ui_host::InjectInput(GetCurrentThreadId(), &press, 1);
             input.Move(POINT{from.x + 150, from.y});
             press.mi.dx = from.x + 150;
             press.mi.dwFlags = MOUSEEVENTF_LEFTUP;
             platform::ui_host::InjectInput(GetCurrentThreadId(), &press, 1);
             // The injected input takes effect when its messages are handled, so the queue is
             // pumped before the rectangles are read.
             Pump();
         },
         100 * (804 - bar) / (404 - bar) + 150},
    };
    for (const Row& row : rows) {
        row.act();
        EXPECT_EQ(ChildRect(left).right - ChildRect(left).left, row.left_width) << row.step;
        EXPECT_EQ(ChildRect(right).left, row.left_width + bar) << row.step;
        // The right pane must reach the far edge, so together the panes and the bar fill the
        // splitter.
        EXPECT_EQ(ChildRect(right).right, ChildRect(beside).right - ChildRect(beside).left)
            << row.step;
    }
    EXPECT_TRUE(beside.SetSinglePaneMode(SPLIT_PANE_RIGHT));
    EXPECT_EQ(ChildRect(right).left, 0);
    EXPECT_FALSE(IsWindowVisible(left));
    // 5 names no pane, so the call is refused.
    EXPECT_FALSE(beside.SetSinglePaneMode(5));

    CHorSplitterWindow above;
    ASSERT_NE(above.Create(parent.hwnd, RECT{0, 210, 300, 410}, nullptr, WS_CHILD | WS_VISIBLE),
              nullptr);
    const HWND top = MakePane(above);
    // The bottom pane is left unset, so the splitter has an empty area to paint.
    above.SetSplitterPane(SPLIT_PANE_TOP, top);
    above.SetSplitterPos(60);
    // Here the position is a height: the window is 300 by 200 and the top pane gets 300 by 60.
    EXPECT_EQ(ChildRect(top).bottom, 60);
    EXPECT_EQ(ChildRect(top).right, 300);
    // Marks the window dirty and paints it at once, so there are drawing operations to dump.
    InvalidateRect(above, nullptr, TRUE);
    UpdateWindow(above);
    const std::string dump = ui_host::DumpOps(ui_host::WindowOps(above));
    EXPECT_FALSE(dump.empty()) << "the bar and the empty pane are drawn";
    // The windows must go before the C++ objects that handle their messages leave scope.
    beside.DestroyWindow();
    above.DestroyWindow();
}

// Scroll messages reach CScrollImpl through the chained map, and painting comes back to DoPaint
// with the device context already shifted.
class CView : public CWindowImpl<CView>, public CScrollImpl<CView> {
public:
    BEGIN_MSG_MAP(CView)
    CHAIN_MSG_MAP(CScrollImpl<CView>)
    END_MSG_MAP()
    void DoPaint(HDC hdc) {
        POINT origin{};
        GetViewportOrgEx(hdc, &origin);
        painted_at = origin;
        // Drawn at y 500, below the 100 pixel window; with an offset of 450 it lands at y 50.
        TextOutW(hdc, 10, 500, L"строка", 6);
    }
    // Starts at a value that no scroll offset can give, so a missed paint would show.
    POINT painted_at{1, 1};
};

// The offset stays inside the view, the bars follow it and painting is moved by it.
TEST(ScrollImpl, OffsetsBarsAndPainting) {
    ControlParent parent;
    CView view;
    ASSERT_NE(view.Create(parent.hwnd, RECT{0, 0, 200, 100}, nullptr, WS_CHILD | WS_VISIBLE),
              nullptr);
    view.SetScrollSize(400, 1000);
    view.SetScrollLine(10, 20);
    struct Row {
        const char* step;
        std::function<void()> act;
        LONG y;
    };
    // Line down adds 20 and page down the window height of 100, giving 120. One wheel notch goes
    // back three lines, 60. The thumb message carries 700 in its high word. The bottom is 1000 -
    // 100 = 900, and -50 is held at 0.
    const Row rows[] = {
        {"a line down", [&] { SendMessageW(view, WM_VSCROLL, 1, 0); }, 20},
        {"a page down", [&] { SendMessageW(view, WM_VSCROLL, 3, 0); }, 120},
        {"the wheel one notch back",
         [&] { SendMessageW(view, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0); }, 60},
        {"the thumb", [&] { SendMessageW(view, WM_VSCROLL, MAKEWPARAM(5, 700), 0); }, 700},
        {"the bottom is the last page", [&] { view.ScrollBottom(); }, 900},
        {"past the top", [&] { view.SetScrollOffset(0, -50); }, 0},
    };
    for (const Row& row : rows) {
        row.act();
        POINT offset{};
        view.GetScrollOffset(offset);
        EXPECT_EQ(offset.y, row.y) << row.step;
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        ASSERT_TRUE(GetScrollInfo(view, SB_VERT, &info));
        EXPECT_EQ(info.nPos, row.y) << row.step;
        // The range counts from zero, so a height of 1000 ends at 999.
        EXPECT_EQ(info.nMax, 999) << row.step;
    }
    view.SetScrollOffset(30, 450);
    InvalidateRect(view, nullptr, TRUE);
    UpdateWindow(view);
    // Scrolling right and down moves the origin left and up, hence the negative signs.
    EXPECT_EQ(view.painted_at.x, -30);
    EXPECT_EQ(view.painted_at.y, -450);
    view.DestroyWindow();
}

}  // namespace
