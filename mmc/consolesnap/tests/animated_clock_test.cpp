// The animated clock: golden frames at 03:00:00 in each mode, the hands' tips, smooth seconds,
// a second Start, the frame timer, and every GDI object freed with the clock.
#include "animated_clock.h"

#include "snapcore_test_support.h"

#include "consolesnap_testing/clock_time.h"
#include "ui_host/display_list.h"

#include "testing/virtual_clock.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/paint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using snapcore_test::Pump;

INT_PTR Quiet(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

SYSTEMTIME At(WORD hour, WORD minute, WORD second, WORD milliseconds) {
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = 22;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    time.wMilliseconds = milliseconds;
    return time;
}

// The clock on template 903 at a fixed time; the time source is restored at the end.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        objectsBefore_ = ui_host::GdiObjectCount();
        Orvex::testing::SetClockTime([this] { return now; });
        dialog_ = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(903), nullptr, &Quiet, 0);
        ASSERT_NE(dialog_, nullptr);
    }
    void TearDown() override {
        if (dialog_ != nullptr) DestroyWindow(dialog_);
        Pump();
        Orvex::testing::SetClockTime(nullptr);
    }
    HWND control() const { return GetDlgItem(dialog_, 392); }
    // The lines of the frame last shown, from the window's copy of the frame bitmap.
    std::vector<ui_host::DisplayOp> Lines() {
        InvalidateRect(control(), nullptr, FALSE);
        UpdateWindow(control());
        std::vector<ui_host::DisplayOp> lines;
        for (const auto& op : ui_host::WindowOps(control())) {
            if (op.kind != ui_host::OpKind::kBlit || !op.nested) continue;
            for (const auto& inner : *op.nested) {
                if (inner.kind == ui_host::OpKind::kLine) lines.push_back(inner);
            }
        }
        return lines;
    }
    std::string Dump() {
        InvalidateRect(control(), nullptr, FALSE);
        UpdateWindow(control());
        return ui_host::DumpOps(ui_host::WindowOps(control()));
    }

    SYSTEMTIME now = At(3, 0, 0, 0);
    HWND dialog_ = nullptr;
    int objectsBefore_ = 0;
};

// At 03:00:00 the hour hand points right, the minute and second hands straight up; mode 1 has
// no second hand and mode 2 only the second hand.
TEST_F(ClockTest, GoldenFramesAtThreeOClock) {
    struct Case {
        int mode;
        std::vector<int> widths;  // the hands drawn, by pen width (hour 2, minute 1, second 1)
        std::vector<COLORREF> colours;
        const char* golden;
    };
    const Case cases[] = {
        {0, {2, 1, 1}, {0xFFFFFF, 0xFFFFFF, 0x0000FF}, "clock_mode0.ops"},
        {1, {2, 1}, {0xFFFFFF, 0xFFFFFF}, "clock_mode1.ops"},
        {2, {1}, {0x0000FF}, "clock_mode2.ops"},
        {7, {2, 1, 1}, {0xFFFFFF, 0xFFFFFF, 0x0000FF}, "clock_mode0.ops"},  // as mode 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Orvex::CAnimatedClock clock;
        ASSERT_TRUE(clock.SubclassWindow(control()));
        ASSERT_TRUE(clock.Start(221, c.mode, 0xFFFFFF, 2, 1, 0x0000FF, 1, 7));
        RECT client{};
        GetClientRect(control(), &client);
        const int cx = client.right / 2;
        const int cy = client.bottom / 2;
        const int radius = std::min(client.right, client.bottom) / 2 - 7;
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), c.widths.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].pen_width, c.widths[i]);
            EXPECT_EQ(lines[i].pen, c.colours[i]);
            EXPECT_EQ(lines[i].points[0].x, cx);
            EXPECT_EQ(lines[i].points[0].y, cy);
        }
        if (c.mode != 2) {
            EXPECT_EQ(lines[0].points[1].x, cx + radius / 2) << "hour hand to the right";
            EXPECT_EQ(lines[0].points[1].y, cy);
            EXPECT_EQ(lines[1].points[1].x, cx) << "minute hand up";
            EXPECT_EQ(lines[1].points[1].y, cy - (radius - 2));
        }
        if (c.mode != 1) {
            EXPECT_EQ(lines.back().points[1].x, cx) << "second hand up";
            EXPECT_EQ(lines.back().points[1].y, cy - radius);
        }
        const std::string frame = Dump();
        EXPECT_EQ(frame, snapcore_test::Golden(c.golden, frame));
        clock.UnsubclassWindow();
    }
}

// The second hand moves with the milliseconds, once per timer tick.
TEST_F(ClockTest, SecondHandMovesSmoothly) {
    platform::testing::VirtualClock virtualClock;
    now = At(3, 0, 2, 0);
    Orvex::CAnimatedClock clock;
    ASSERT_TRUE(clock.SubclassWindow(control()));
    ASSERT_TRUE(clock.Start(221, 2, 0xFFFFFF, 2, 1, 0x0000FF, 1, 7));
    const POINT first = Lines().back().points[1];
    now = At(3, 0, 2, 500);
    virtualClock.Advance(std::chrono::milliseconds(Orvex::CAnimatedClock::kFramePeriod + 10));
    Pump();
    const POINT later = Lines().back().points[1];
    EXPECT_GT(later.x, first.x) << "half a second moves the hand to the right";

    clock.UnsubclassWindow();
}

// A second Start changes nothing; the clock's objects are all freed with it.
TEST_F(ClockTest, StartTwiceAndObjectsFreed) {
    {
        Orvex::CAnimatedClock clock;
        ASSERT_TRUE(clock.SubclassWindow(control()));
        ASSERT_TRUE(clock.Start(221, 0, 0xFFFFFF, 2, 1, 0x0000FF, 1, 7));
        const int objects = ui_host::GdiObjectCount();
        EXPECT_TRUE(clock.Start(221, 1, 0x00FF00, 5, 5, 0x00FF00, 5, 0));
        EXPECT_EQ(ui_host::GdiObjectCount(), objects);
        EXPECT_EQ(Lines().size(), 3u) << "the first mode and pens stay";
        EXPECT_TRUE(clock.IsStarted());
        DestroyWindow(dialog_);
        dialog_ = nullptr;
        EXPECT_FALSE(clock.IsStarted());
    }
    Pump();
    EXPECT_EQ(ui_host::GdiObjectCount(), objectsBefore_);
}

// A clock never started paints nothing of its own.
TEST_F(ClockTest, NotStartedPaintsNothing) {
    Orvex::CAnimatedClock clock;
    ASSERT_TRUE(clock.SubclassWindow(control()));
    EXPECT_TRUE(Lines().empty());
    clock.UnsubclassWindow();
}

}  // namespace
