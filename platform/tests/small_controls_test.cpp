// The progress bar, the trackbar and the up-down control with a buddy: positions, ranges,
// which changes notify and with what.
#include "common_controls_test_support.h"

#include "controls/progress.h"
#include "controls/trackbar.h"
#include "controls/up_down.h"
#include "testing/ui/input_driver.h"
#include "user/controls.h"
#include "user/focus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::testing::ControlParent;
using platform::testing::Pump;
using platform::testing::ScreenPoint;

// Reads up to 63 characters, more than these tests put into a control.
std::wstring TextOf(HWND hwnd) {
    wchar_t text[64];
    GetWindowTextW(hwnd, text, 64);
    return text;
}

// Each message's answer and the position after it.
TEST(ProgressBar, PositionTable) {
    ControlParent parent;
    const HWND bar = parent.Make(PROGRESS_CLASSW, 0, 90);
    struct Row {
        const char* message;
        UINT msg;
        WPARAM wparam;
        LPARAM lparam;
        LRESULT answer;
        int pos;
    };
    // The rows build on each other, starting from range 0 to 100 and step 10. Setters answer with
    // the former value. The second STEPIT would reach 85 + 25 = 110, so it starts again at 10. The
    // range 20 to 40 then lifts 10 to 20, and the wider range after it leaves 20 alone.
    const Row rows[] = {
        {"PBM_SETPOS", PBM_SETPOS, 30, 0, 0, 30},
        {"PBM_SETPOS past the end", PBM_SETPOS, 130, 0, 30, 100},
        {"PBM_DELTAPOS", PBM_DELTAPOS, static_cast<WPARAM>(-40), 0, 100, 60},
        {"PBM_SETSTEP", PBM_SETSTEP, 25, 0, 10, 60},
        {"PBM_STEPIT", PBM_STEPIT, 0, 0, 60, 85},
        {"PBM_STEPIT past the end starts again", PBM_STEPIT, 0, 0, 85, 10},
        {"PBM_SETRANGE32", PBM_SETRANGE32, 20, 40, MAKELONG(0, 100), 20},
        {"PBM_SETRANGE", PBM_SETRANGE, 0, MAKELPARAM(0, 1000), MAKELONG(20, 40), 20},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SendMessageW(bar, row.msg, row.wparam, row.lparam), row.answer) << row.message;
        EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), row.pos) << row.message;
    }
    PBRANGE range{};
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 0);
    EXPECT_EQ(range.iHigh, 1000);
    // None of these messages may notify the parent.
    EXPECT_EQ(parent.Notices(), std::vector<UINT>{});
}

// Keys and clicks move by lines and pages and report each move; TBM_SETPOS does not.
TEST(Trackbar, ScrollTable) {
    ControlParent parent;
    std::vector<std::pair<WORD, int>> scrolls;
    HWND bar = nullptr;
    // The handler asks for the position while the message is being handled, so the bar must have
    // moved before it reports. It holds bar by reference because the window is made after the
    // handler is in place.
    parent.other = [&](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
        if (message != WM_HSCROLL) return std::nullopt;
        EXPECT_EQ(reinterpret_cast<HWND>(lparam), bar);
        scrolls.emplace_back(LOWORD(wparam), static_cast<int>(SendMessageW(bar, TBM_GETPOS, 0, 0)));
        return 0;
    };
    bar = parent.Make(TRACKBAR_CLASSW, 0, 91, L"", RECT{10, 10, 210, 40});
    SendMessageW(bar, TBM_SETRANGE, FALSE, MAKELONG(0, 50));
    SendMessageW(bar, TBM_SETPAGESIZE, 0, 10);
    SendMessageW(bar, TBM_SETPOS, TRUE, 25);
    EXPECT_TRUE(scrolls.empty());
    SetFocus(bar);
    platform::testing::ui::InputDriver input;
    struct Row {
        const char* input;
        std::function<void()> act;
        std::vector<std::pair<WORD, int>> scrolls;
    };
    // Each row starts where the one before ended: 25, 26, 25, 35, 50, 50, 0, 10. A line is 1 and a
    // page 10. Every input ends with TB_ENDTRACK at the same position, and a key that cannot move
    // the thumb any further still reports.
    const Row rows[] = {
        {"Right", [&] { input.Press(VK_RIGHT); }, {{TB_LINEDOWN, 26}, {TB_ENDTRACK, 26}}},
        {"Left", [&] { input.Press(VK_LEFT); }, {{TB_LINEUP, 25}, {TB_ENDTRACK, 25}}},
        {"Page Down", [&] { input.Press(VK_NEXT); }, {{TB_PAGEDOWN, 35}, {TB_ENDTRACK, 35}}},
        {"End", [&] { input.Press(VK_END); }, {{TB_BOTTOM, 50}, {TB_ENDTRACK, 50}}},
        {"Page Down at the end",
         [&] { input.Press(VK_NEXT); },
         {{TB_PAGEDOWN, 50}, {TB_ENDTRACK, 50}}},
        {"Home", [&] { input.Press(VK_HOME); }, {{TB_TOP, 0}, {TB_ENDTRACK, 0}}},
        {"a click right of the thumb",
         [&] {
             // Home has put the thumb at the left end, so x = 180 on a bar 200 wide lies to its
             // right and moves one page.
             input.Click(ScreenPoint(bar, POINT{180, 15}));
         },
         {{TB_PAGEDOWN, 10}, {TB_ENDTRACK, 10}}},
    };
    for (const Row& row : rows) {
        scrolls.clear();
        row.act();
        Pump();
        EXPECT_EQ(scrolls, row.scrolls) << row.input;
    }
    SendMessageW(bar, TBM_SETPOS, TRUE, 500);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 50) << "kept in the range";
}

// The arrows move the position and the buddy's text, with UDN_DELTAPOS first (which may refuse)
// and WM_VSCROLL after; the buddy's own text is read back; code does not notify.
TEST(UpDown, BuddyAndNotifications) {
    ControlParent parent;
    std::vector<WORD> scrolls;
    parent.other = [&](HWND, UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_VSCROLL) scrolls.push_back(LOWORD(wparam));
        return std::nullopt;
    };
    LRESULT refuse = 0;
    std::vector<std::pair<int, int>> deltas;
    // Only UDN_DELTAPOS is of interest. iPos is the position before the step, and a nonzero answer
    // refuses the step.
    parent.on_notify = [&](NMHDR* header) -> std::optional<LRESULT> {
        if (header->code != UDN_DELTAPOS) return std::nullopt;
        const auto* change = reinterpret_cast<NMUPDOWN*>(header);
        deltas.emplace_back(change->iPos, change->iDelta);
        return refuse;
    };
    // The edit must be made first: UDS_AUTOBUDDY takes the window that precedes the up-down
    // control as its buddy.
    const HWND edit = parent.Make(WC_EDITW, ES_NUMBER, 92, L"", RECT{10, 10, 110, 34});
    const HWND spin = parent.Make(
        UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_WRAP,
        93, L"", RECT{0, 0, 16, 24});
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), edit);
    RECT edit_rect, spin_rect;
    GetWindowRect(edit, &edit_rect);
    GetWindowRect(spin, &spin_rect);
    EXPECT_EQ(edit_rect.right, spin_rect.left) << "the control sits at the buddy's right edge";
    // The edit was 100 wide by itself. It gives up room for the arrows, so the pair together still
    // takes 100.
    EXPECT_EQ(spin_rect.right - edit_rect.left, 100);
    SendMessageW(spin, UDM_SETRANGE32, 0, 1500);
    // Answers with the former position, 0.
    EXPECT_EQ(SendMessageW(spin, UDM_SETPOS32, 0, 999), 0);
    EXPECT_EQ(TextOf(edit), L"999");
    EXPECT_TRUE(deltas.empty() && scrolls.empty()) << "code does not notify";

    platform::testing::ui::InputDriver input;
    // Each click is stamped a second after the one before, so that no two of them run together.
    DWORD time = 1'000;
    // The control is 24 high: y = 3 hits the upper arrow and y = 20 the lower.
    const POINT up = ScreenPoint(spin, POINT{8, 3});
    const POINT down = ScreenPoint(spin, POINT{8, 20});
    struct Row {
        const char* input;
        std::function<void()> act;
        LRESULT refuse;
        std::vector<std::pair<int, int>> deltas;
        const wchar_t* text;
    };
    // From four digits on the buddy's text has a no-break space between the thousands, so 999 + 1
    // shows as "1 000". The refused step leaves 999 for the Up key to start from. The typed 1500
    // is read without a separator; it is the upper limit, so one step up wraps to 0.
    const Row rows[] = {
        {"the up arrow", [&] { input.At(time += 1'000).Click(up); }, 0, {{999, 1}}, L"1\u00A0000"},
        {"the down arrow", [&] { input.At(time += 1'000).Click(down); }, 0, {{1000, -1}}, L"999"},
        {"a refused step", [&] { input.At(time += 1'000).Click(up); }, 1, {{999, 1}}, L"999"},
        {"the buddy's Up key",
         [&] {
             SetFocus(edit);
             input.Press(VK_UP);
         },
         0,
         {{999, 1}},
         L"1\u00A0000"},
        {"a typed number is where the next step starts",
         [&] {
             SetWindowTextW(edit, L"1500");
             input.At(time += 1'000).Click(up);
         },
         0,
         {{1500, 1}},
         L"0"},
    };
    for (const Row& row : rows) {
        deltas.clear();
        scrolls.clear();
        // Set before the input, since the notification handler reads it during the step.
        refuse = row.refuse;
        row.act();
        Pump();
        EXPECT_EQ(deltas, row.deltas) << row.input;
        EXPECT_EQ(TextOf(edit), row.text) << row.input;
        // An accepted step sends two scroll messages, a refused one none at all.
        const std::vector<WORD> expected =
            row.refuse ? std::vector<WORD>{} : std::vector<WORD>{4, 8};
        EXPECT_EQ(scrolls, expected) << row.input;
    }
    SetWindowTextW(edit, L"");
    BOOL bad = FALSE;
    SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&bad));
    EXPECT_TRUE(bad) << "an empty buddy holds no number";
    // The older message has no flag to fill in and reports the same failure in its high word.
    EXPECT_NE(HIWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 0);
    EXPECT_EQ(SendMessageW(spin, UDM_SETBASE, 8, 0), 0) << "only 10 and 16";
    // The handlers refer to locals declared after parent, which are destroyed before it. Clearing
    // them keeps messages sent while the windows close from reaching those locals.
    parent.on_notify = nullptr;
    parent.other = nullptr;
}

}  // namespace
