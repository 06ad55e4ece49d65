// Tooltips on the virtual clock: a tip shows after the initial delay over a tool, hides after
// the auto-pop delay, when the pointer leaves, on a click and while inactive; texts from the
// tool, the owner's answer and updates.
#include "controls/tooltip.h"

#include "common_controls_test_support.h"

#include "testing/ui/input_driver.h"
#include "testing/virtual_clock.h"
#include "user/controls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::testing::ControlParent;
using platform::testing::Pump;
using platform::testing::ScreenPoint;

// Returns at most 127 characters, since the last place in the buffer holds the terminator; a
// longer text would come back cut.
std::wstring TextOf(HWND hwnd) {
    wchar_t text[128];
    GetWindowTextW(hwnd, text, 128);
    return text;
}

// Tests the window's own style bit. IsWindowVisible would also depend on the visibility of its
// parents.
bool Visible(HWND hwnd) { return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }

TEST(Tooltip, ShownAndHiddenOnTheClock) {
    platform::testing::VirtualClock clock;
    ControlParent parent;
    const HWND button = parent.Make(WC_BUTTONW, BS_PUSHBUTTON, 80, L"OK", RECT{10, 10, 110, 40});
    // TTS_ALWAYSTIP lets the tip show even when its owner is not the active window, so the test
    // does not depend on activation.
    const HWND tip = parent.windows(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                                    WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                                    parent.hwnd, nullptr, nullptr, nullptr));
    ASSERT_NE(tip, nullptr);
    TOOLINFOW by_window{};
    by_window.cbSize = sizeof by_window;
    // TTF_IDISHWND makes uId a window handle, so the whole button is the tool. TTF_SUBCLASS has
    // the tooltip watch the mouse messages itself, with no TTM_RELAYEVENT from the test.
    by_window.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    by_window.hwnd = parent.hwnd;
    by_window.uId = reinterpret_cast<UINT_PTR>(button);
    by_window.lpszText = const_cast<LPWSTR>(L"Применить изменения");
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&by_window)));
    EXPECT_FALSE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&by_window)))
        << "a tool is added once";
    TOOLINFOW by_rect{};
    by_rect.cbSize = sizeof by_rect;
    by_rect.uFlags = TTF_SUBCLASS;
    by_rect.hwnd = parent.hwnd;
    by_rect.uId = 7;
    by_rect.rect = RECT{200, 200, 300, 250};
    // No text is stored for this tool; the tooltip has to ask the parent for it with
    // TTN_GETDISPINFOW, which the handler below answers.
    by_rect.lpszText = LPSTR_TEXTCALLBACKW;
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&by_rect)));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    int asked = 0;
    parent.on_notify = [&](NMHDR* header) -> std::optional<LRESULT> {
        if (header->code == TTN_GETDISPINFOW) {
            EXPECT_EQ(header->idFrom, 7u);
            ++asked;
            wcscpy(reinterpret_cast<NMTTDISPINFOW*>(header)->szText, L"Область");
        }
        return std::nullopt;
    };
    // A separate window that belongs to no tool, so moves over it reach neither the button nor the
    // parent.
    const HWND elsewhere =
        parent.windows(platform::testing::MakeUiWindow(nullptr, RECT{700, 100, 800, 200}));
    platform::testing::ui::InputDriver input;
    // Input stamps run apart from the virtual clock: the first move is stamped 2000, yet the tip
    // still needs 500 ms of clock.Advance to appear.
    DWORD time = 1'000;
    const auto move = [&](POINT point) {
        input.At(time += 1'000).Move(point);
        Pump();
    };
    const POINT on_button = ScreenPoint(button, POINT{20, 10});
    const POINT on_rect = ScreenPoint(parent.hwnd, POINT{250, 220});
    const POINT off_tools = ScreenPoint(parent.hwnd, POINT{150, 150});
    // One step of a single continuous scenario. Notices are those sent from the start of act to
    // the end of the advance, in order.
    struct Row {
        const char* step;
        std::function<void()> act;
        std::chrono::milliseconds advance;
        bool visible;
        const wchar_t* text;  // null: not checked
        std::vector<UINT> notices;
    };
    // Rows depend on the pointer position, delays and tools left by the rows before them, so they
    // cannot be reordered or run alone. The initial delay, for example, is reached as 499 + 1 =
    // 500 ms over two rows.
    const Row rows[] = {
        {"the pointer comes to the button", [&] { move(on_button); }, 0ms, false, nullptr, {}},
        {"just before the initial delay", [] {}, 499ms, false, nullptr, {}},
        {"at the initial delay", [] {}, 1ms, true, L"Применить изменения", {TTN_SHOW}},
        {"moving on the same tool",
         [&] {
             // Moving inside the tool neither hides the tip nor sends a notice. The next two rows
             // then reach the auto-pop delay at 4999 + 1 = 5000 ms.
             move(ScreenPoint(button, POINT{40, 12}));
         },
         0ms,
         true,
         nullptr,
         {}},
        {"just before the auto-pop delay", [] {}, 4'999ms, true, nullptr, {}},
        {"at the auto-pop delay", [] {}, 1ms, false, nullptr, {TTN_POP}},
        {"once popped, not again on the same tool", [] {}, 6'000ms, false, nullptr, {}},
        {"a rectangle tool asks its text",
         [&] { move(on_rect); },
         500ms,
         true,
         L"Область",
         {TTN_GETDISPINFOW, TTN_SHOW}},
        {"leaving every tool hides at once",
         [&] { move(off_tools); },
         0ms,
         false,
         nullptr,
         {TTN_POP}},
        {"a click ends the wait",
         [&] {
             // The click comes before the clock moves, so the wait is still running. The 1000 ms
             // that follow are twice the initial delay, and still nothing shows or asks for text.
             move(on_rect);
             input.At(time += 100).Click(on_rect);
             Pump();
         },
         1'000ms,
         false,
         nullptr,
         {}},
        {"leaving for a window the tooltip does not watch",
         [&] {
             // The tip is first brought up within the step, which is why this row expects TTN_SHOW
             // as well as TTN_POP.
             move(on_button);
             clock.Advance(500ms);
             Pump();
             EXPECT_TRUE(Visible(tip));
             // No watched window receives this move, so the row gives the tooltip 100 ms of clock
             // time to find the pointer gone.
             move(ScreenPoint(elsewhere, POINT{10, 10}));
         },
         100ms,
         false,
         nullptr,
         {TTN_SHOW, TTN_POP}},
        {"inactive",
         [&] {
             SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
             move(on_button);
         },
         1'000ms,
         false,
         nullptr,
         {}},
        {"active again with a shorter delay",
         [&] {
             SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
             SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 100);
             // The pointer already rests on the button from the inactive row; leaving first makes
             // the next move a fresh entry that starts the new 100 ms delay.
             move(off_tools);
             move(on_button);
         },
         100ms,
         true,
         L"Применить изменения",
         {TTN_SHOW}},
        {"the text updated while shown",
         [&] {
             // The tool is found by its hwnd and uId, so the same structure serves for the update
             // and for the deletion in the next row.
             by_window.lpszText = const_cast<LPWSTR>(L"Сохранить");
             SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&by_window));
         },
         0ms,
         true,
         L"Сохранить",
         {}},
        {"the tool deleted while shown",
         [&] { SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&by_window)); },
         0ms,
         false,
         nullptr,
         {TTN_POP}},
    };
    for (const Row& row : rows) {
        // Drops notices left from before this step, so that the comparison below sees only its
        // own.
        parent.Notices();
        row.act();
        // A zero advance leaves the clock alone: the row then checks what the step did at once.
        if (row.advance.count() != 0) {
            clock.Advance(row.advance);
            Pump();
        }
        EXPECT_EQ(Visible(tip), row.visible) << row.step;
        if (row.text != nullptr) {
            EXPECT_EQ(TextOf(tip), row.text) << row.step;
        }
        EXPECT_EQ(parent.Notices(), row.notices) << row.step;
    }
    // Only the row that showed the rectangle tool asked; the row with the click ended before a
    // text was needed.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    wchar_t text[80] = {};
    by_rect.lpszText = text;
    // The text is copied into the caller's buffer, with 80 as its capacity, and the result is the
    // length without the terminator: 7 for this word.
    EXPECT_EQ(SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&by_rect)), 7);
    EXPECT_EQ(std::wstring(text), L"Область");
    // Shortening the initial delay to 100 ms has left the auto-pop delay at 5000.
    EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 5'000);
    // The handler refers to asked, which is destroyed before parent, so it must be removed before
    // the scope ends.
    parent.on_notify = nullptr;
}

// A watched window that goes first leaves the tooltip working; a tooltip that goes first
// leaves the window working.
TEST(Tooltip, WatchedWindowsAndTooltipsEndInEitherOrder) {
    ControlParent parent;
    // Both passes share the parent but create their own button and tooltip, and destroy both
    // before the next pass.
    for (bool tooltip_first : {true, false}) {
        const HWND button = CreateWindowExW(0, WC_BUTTONW, L"OK", WS_CHILD | WS_VISIBLE, 10, 10, 80,
                                            20, parent.hwnd, nullptr, nullptr, nullptr);
        const HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0,
                                         parent.hwnd, nullptr, nullptr, nullptr);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = parent.hwnd;
        tool.uId = reinterpret_cast<UINT_PTR>(button);
        tool.lpszText = const_cast<LPWSTR>(L"x");
        ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)));
        DestroyWindow(tooltip_first ? tip : button);
        // The survivor gets a mouse move, the message the tooltip watches for, while its partner
        // no longer exists.
        SendMessageW(tooltip_first ? button : tip, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), BST_UNCHECKED) << tooltip_first;
        DestroyWindow(tooltip_first ? button : tip);
    }
}

}  // namespace
