// Painting: invalid areas coalesce into one WM_PAINT that comes after posted messages, each
// window once per round; WM_SETREDRAW, UpdateWindow, erasing, and scroll bar state.
#include "user/paint.h"

#include "ui_test_support.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::testing::MakeUiWindow;
using platform::testing::Pump;
using platform::testing::Recorder;
using platform::testing::WindowsGuard;

// Paints a window with BeginPaint and keeps what it was asked to paint.
struct Painter {
    std::vector<RECT> painted;
    bool validate = true;
    Recorder recorder{[this](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_PAINT) return std::nullopt;
        if (!validate) return 0;
        PAINTSTRUCT paint;
        EXPECT_NE(BeginPaint(hwnd, &paint), nullptr);
        painted.push_back(paint.rcPaint);
        EndPaint(hwnd, &paint);
        return 0;
    }};
};

// Several invalidations must give one WM_PAINT of their bounds, after the posted messages.
TEST(Paint, InvalidationsCoalesceIntoOneLowPriorityPaint) {
    Painter painter;
    WindowsGuard guard;
    HWND hwnd = guard(MakeUiWindow(&painter.recorder, {0, 0, 200, 100}));
    Pump();
    painter.painted.clear();
    const auto from = painter.recorder.received().size();
    InvalidateRect(hwnd, nullptr, FALSE);
    ValidateRect(hwnd, nullptr);
    const RECT a{10, 10, 20, 20};
    const RECT b{50, 40, 60, 90};
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    PostMessageW(hwnd, WM_USER, 0, 0);
    RECT update;
    EXPECT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
    Pump();
    std::vector<UINT> order;
    const auto all = painter.recorder.received();
    for (std::size_t i = from; i < all.size(); ++i) {
        if (all[i].message == WM_USER || all[i].message == WM_PAINT)
            order.push_back(all[i].message);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT}));
    ASSERT_EQ(painter.painted.size(), 1u);
    EXPECT_EQ(painter.painted[0].left, 10);
    EXPECT_EQ(painter.painted[0].top, 10);
    EXPECT_EQ(painter.painted[0].right, 60);
    EXPECT_EQ(painter.painted[0].bottom, 90);
    EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

// A window that never validates must not starve the others: each gets one WM_PAINT per round,
// and then the queue counts as empty.
TEST(Paint, OncePerWindowPerRound) {
    Painter stubborn;
    stubborn.validate = false;
    Painter polite;
    WindowsGuard guard;
    HWND a = guard(MakeUiWindow(&stubborn.recorder, {0, 0, 50, 50}));
    HWND b = guard(MakeUiWindow(&polite.recorder, {100, 0, 150, 50}));
    Pump();
    EXPECT_EQ(stubborn.recorder.MessagesAmong({WM_PAINT}).size(), 1u);
    EXPECT_EQ(polite.recorder.MessagesAmong({WM_PAINT}).size(), 1u);
    Pump();
    EXPECT_EQ(stubborn.recorder.MessagesAmong({WM_PAINT}).size(), 2u) << "still invalid";
    EXPECT_EQ(polite.recorder.MessagesAmong({WM_PAINT}).size(), 1u);
    ValidateRect(a, nullptr);
    (void)b;
}

// With redraw off, invalidations are dropped; redraw on plus an invalidation paints once.
// Hidden windows wait for their paint until shown, and UpdateWindow paints at once.
TEST(Paint, SetRedrawUpdateWindowAndHiddenWindows) {
    Painter painter;
    WindowsGuard guard;
    HWND hwnd = guard(MakeUiWindow(&painter.recorder, {0, 0, 50, 50}));
    Pump();
    const std::size_t first = painter.painted.size();
    SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    Pump();
    EXPECT_EQ(painter.painted.size(), first) << "redraw off";
    SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
    Pump();
    EXPECT_EQ(painter.painted.size(), first) << "redraw on alone paints nothing";
    InvalidateRect(hwnd, nullptr, TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
    Pump();
    EXPECT_EQ(painter.painted.size(), first + 1);

    ShowWindow(hwnd, SW_HIDE);
    InvalidateRect(hwnd, nullptr, FALSE);
    Pump();
    EXPECT_EQ(painter.painted.size(), first + 1) << "hidden";
    ShowWindow(hwnd, SW_SHOWNA);
    Pump();
    EXPECT_EQ(painter.painted.size(), first + 2);

    UpdateWindow(hwnd);
    EXPECT_EQ(painter.painted.size(), first + 2) << "nothing invalid";
    InvalidateRect(hwnd, nullptr, TRUE);
    const auto erases = painter.recorder.MessagesAmong({WM_ERASEBKGND}).size();
    UpdateWindow(hwnd);
    EXPECT_EQ(painter.painted.size(), first + 3) << "painted without the loop";
    EXPECT_EQ(painter.recorder.MessagesAmong({WM_ERASEBKGND}).size(), erases + 1);
}

// Scroll positions must stay within the range less the page.
TEST(ScrollInfo, ClampsPageAndPosition) {
    const struct {
        const char* name;
        int min, max;
        UINT page;
        int pos;
        UINT expected_page;
        int expected_pos;
    } cases[] = {
        {"inside", 0, 100, 10, 50, 10, 50},
        {"past the end", 0, 100, 10, 95, 10, 91},
        {"before the start", 10, 100, 0, 3, 0, 10},
        {"page larger than the range", 0, 9, 50, 5, 10, 0},
        {"empty range", 5, 4, 3, 7, 0, 5},
    };
    Recorder recorder;
    WindowsGuard guard;
    HWND hwnd = guard(MakeUiWindow(&recorder, {0, 0, 50, 50}, WS_POPUP | WS_VSCROLL));
    for (const auto& c : cases) {
        SCROLLINFO info{sizeof info, SIF_ALL, c.min, c.max, c.page, c.pos, 0};
        EXPECT_EQ(SetScrollInfo(hwnd, SB_VERT, &info, TRUE), c.expected_pos) << c.name;
        SCROLLINFO read{sizeof read, SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(hwnd, SB_VERT, &read));
        EXPECT_EQ(read.nPage, c.expected_page) << c.name;
        EXPECT_EQ(read.nPos, c.expected_pos) << c.name;
    }
    SCROLLINFO info{sizeof info, SIF_ALL, 0, 100, 10, 0, 0};
    SetScrollInfo(hwnd, SB_HORZ, &info, TRUE);
    EXPECT_EQ(SetScrollPos(hwnd, SB_HORZ, 40, TRUE), 0);
    EXPECT_EQ(GetScrollPos(hwnd, SB_HORZ), 40);
    SCROLLINFO bad{sizeof bad - 1, SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_FALSE(GetScrollInfo(hwnd, SB_HORZ, &bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetScrollInfo(hwnd, 7, &info));
}

}  // namespace
