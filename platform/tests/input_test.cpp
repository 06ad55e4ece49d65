// Focus, activation and capture with their message order, and input: mouse messages to the
// window under the pointer, double clicks decided by the records' times, characters from the
// records, key state, context menus, cursors, and input injected from another thread.
#include "user/input.h"

#include "ui_test_support.h"

#include "ui_host/cursor.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "testing/ui/input_driver.h"
#include "user/controls.h"
#include "user/focus.h"
#include "user/hook.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using platform::testing::MakeUiWindow;
using platform::testing::Pump;
using platform::testing::Received;
using platform::testing::Recorder;
using platform::testing::WindowsGuard;
using platform::testing::ui::InputDriver;

struct Seen {
    HWND hwnd;
    UINT message;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> Among(const Recorder& recorder, std::size_t from,
                        std::initializer_list<UINT> wanted) {
    std::vector<Seen> seen;
    const auto all = recorder.received();
    for (std::size_t i = from; i < all.size(); ++i) {
        if (std::find(wanted.begin(), wanted.end(), all[i].message) != wanted.end()) {
            seen.push_back({all[i].hwnd, all[i].message});
        }
    }
    return seen;
}

// Activation must deactivate the old window before activating the new one, and the focus must
// move last; focusing a child of an inactive window activates its window first. Each call gives
// what was active or focused before it, whatever the activation did meanwhile.
TEST(Focus, ActivationAndFocusMessageOrder) {
    Recorder recorder;
    WindowsGuard guard;
    HWND a = guard(MakeUiWindow(&recorder, {0, 0, 100, 100}));
    HWND b = guard(MakeUiWindow(&recorder, {200, 0, 300, 100}));
    HWND child = guard(MakeUiWindow(&recorder, {0, 0, 10, 10}, WS_CHILD | WS_VISIBLE, a));
    ASSERT_EQ(GetActiveWindow(), b);
    const std::initializer_list<UINT> kinds = {WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS,
                                               WM_KILLFOCUS};
    const struct {
        const char* name;
        HWND (*act)(HWND);
        HWND target;
        HWND result;
        std::vector<Seen> expected;
    } steps[] = {
        {"activate a",
         &SetActiveWindow,
         a,
         b,
         {{b, WM_NCACTIVATE},
          {b, WM_ACTIVATE},
          {a, WM_NCACTIVATE},
          {a, WM_ACTIVATE},
          {b, WM_KILLFOCUS},
          {a, WM_SETFOCUS}}},
        {"focus child", &SetFocus, child, a, {{a, WM_KILLFOCUS}, {child, WM_SETFOCUS}}},
        {"activate b",
         &SetActiveWindow,
         b,
         a,
         {{a, WM_NCACTIVATE},
          {a, WM_ACTIVATE},
          {b, WM_NCACTIVATE},
          {b, WM_ACTIVATE},
          {child, WM_KILLFOCUS},
          {b, WM_SETFOCUS}}},
        {"focus child of inactive",
         &SetFocus,
         child,
         b,
         {{b, WM_NCACTIVATE},
          {b, WM_ACTIVATE},
          {a, WM_NCACTIVATE},
          {a, WM_ACTIVATE},
          {b, WM_KILLFOCUS},
          {a, WM_SETFOCUS},
          {a, WM_KILLFOCUS},
          {child, WM_SETFOCUS}}},
        {"focus nothing", &SetFocus, nullptr, child, {{child, WM_KILLFOCUS}}},
    };
    for (const auto& step : steps) {
        const auto from = recorder.received().size();
        EXPECT_EQ(step.act(step.target), step.result) << step.name;
        EXPECT_EQ(Among(recorder, from, kinds), step.expected) << step.name;
    }
    EXPECT_EQ(GetForegroundWindow(), a);
    EXPECT_TRUE(AllowSetForegroundWindow(ASFW_ANY));
    EXPECT_TRUE(SetForegroundWindow(b));
    EXPECT_EQ(GetActiveWindow(), b);
}

// The activation must go back to the owner when an owned window goes, and a disabled window
// never takes the focus.
TEST(Focus, OwnerTakesActivationBackAndDisabledRefusesFocus) {
    Recorder recorder;
    WindowsGuard guard;
    HWND owner = guard(MakeUiWindow(&recorder, {0, 0, 100, 100}));
    HWND other = guard(MakeUiWindow(&recorder, {0, 0, 100, 100}));
    HWND popup = guard(MakeUiWindow(&recorder, {0, 0, 50, 50}, WS_POPUP | WS_VISIBLE, owner));
    ASSERT_EQ(GetActiveWindow(), popup);
    DestroyWindow(popup);
    EXPECT_EQ(GetActiveWindow(), owner) << "not the topmost other window";
    EXPECT_EQ(GetFocus(), owner);
    EnableWindow(other, FALSE);
    EXPECT_EQ(SetFocus(other), nullptr);
    EXPECT_EQ(GetFocus(), owner);
}

// Capture changes must tell the window that loses it, and captured input goes to it wherever
// the pointer is.
TEST(Focus, CaptureChangesAndCapturedInput) {
    Recorder recorder;
    WindowsGuard guard;
    HWND a = guard(MakeUiWindow(&recorder, {0, 0, 100, 100}));
    HWND b = guard(MakeUiWindow(&recorder, {200, 0, 300, 100}));
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(SetCapture(b), a);
    EXPECT_EQ(Among(recorder, 0, {WM_CAPTURECHANGED}), (std::vector<Seen>{{a, WM_CAPTURECHANGED}}));
    const auto from = recorder.received().size();
    InputDriver().Click({50, 50});
    Pump();
    EXPECT_EQ(Among(recorder, from, {WM_LBUTTONDOWN, WM_LBUTTONUP}),
              (std::vector<Seen>{{b, WM_LBUTTONDOWN}, {b, WM_LBUTTONUP}}));
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Among(recorder, 0, {WM_CAPTURECHANGED}).size(), 2u);
}

LRESULT Refuse(int code, WPARAM, LPARAM) { return code == HCBT_CREATEWND ? 1 : 0; }

std::vector<int>* g_codes = nullptr;
HHOOK g_hook = nullptr;
LRESULT Record(int code, WPARAM wparam, LPARAM lparam) {
    g_codes->push_back(code);
    return CallNextHookEx(g_hook, code, wparam, lparam);
}

// CBT hooks must see creation, activation, focus and destruction, newest first, and a refusal
// must stop the creation.
TEST(Hooks, CbtSeesAndRefuses) {
    std::vector<int> codes;
    g_codes = &codes;
    HHOOK refuse = SetWindowsHookExW(WH_CBT, &Refuse, nullptr, 0);
    g_hook = SetWindowsHookExW(WH_CBT, &Record, nullptr, 0);
    ASSERT_NE(g_hook, nullptr);
    Recorder recorder;
    EXPECT_EQ(MakeUiWindow(&recorder, {0, 0, 10, 10}), nullptr);
    EXPECT_EQ(codes, std::vector<int>{HCBT_CREATEWND});
    EXPECT_TRUE(UnhookWindowsHookEx(refuse));
    codes.clear();
    HWND hwnd = MakeUiWindow(&recorder, {0, 0, 10, 10});
    ASSERT_NE(hwnd, nullptr);
    DestroyWindow(hwnd);
    EXPECT_EQ(codes,
              (std::vector<int>{HCBT_CREATEWND, HCBT_ACTIVATE, HCBT_SETFOCUS, HCBT_DESTROYWND}));
    EXPECT_TRUE(UnhookWindowsHookEx(g_hook));
    EXPECT_FALSE(UnhookWindowsHookEx(g_hook));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HOOK_HANDLE);
    EXPECT_EQ(SetWindowsHookExW(2, &Refuse, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HOOK_FILTER);
}

LRESULT MakeChild(int code, WPARAM, LPARAM lparam) {
    if (code != HCBT_CREATEWND) return 0;
    CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
    create->style = (create->style & ~WS_POPUP) | WS_CHILD;
    return 0;
}

// The creation hook gets the creation data in a CBT_CREATEWNDW, and the window is made with
// the style the hook leaves there.
TEST(Hooks, CbtChangesTheStyleOfAWindowBeingMade) {
    Recorder recorder;
    const HWND parent = MakeUiWindow(&recorder, {0, 0, 100, 100});
    ASSERT_NE(parent, nullptr);
    HHOOK hook = SetWindowsHookExW(WH_CBT, &MakeChild, nullptr, 0);
    const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                                        parent, nullptr, nullptr, nullptr);
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    ASSERT_NE(window, nullptr);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    EXPECT_EQ(style & (WS_POPUP | WS_CHILD), static_cast<DWORD>(WS_CHILD));
    EXPECT_EQ(GetParent(window), parent);
    DestroyWindow(parent);
}

// Double clicks come from the records' own times and places, only for classes that ask, and a
// third click starts over.
TEST(Input, DoubleClickRules) {
    struct Click {
        DWORD time;
        POINT point;
        DWORD down;
    };
    const struct {
        const char* name;
        std::vector<Click> clicks;
        std::vector<UINT> expected;
    } cases[] = {
        {"quick pair",
         {{1000, {50, 50}, MOUSEEVENTF_LEFTDOWN}, {1300, {50, 50}, MOUSEEVENTF_LEFTDOWN}},
         {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {"at the limit",
         {{1000, {50, 50}, MOUSEEVENTF_LEFTDOWN}, {1500, {50, 50}, MOUSEEVENTF_LEFTDOWN}},
         {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {"too slow",
         {{1000, {50, 50}, MOUSEEVENTF_LEFTDOWN}, {1501, {50, 50}, MOUSEEVENTF_LEFTDOWN}},
         {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
        {"moved too far",
         {{1000, {50, 50}, MOUSEEVENTF_LEFTDOWN}, {1100, {53, 50}, MOUSEEVENTF_LEFTDOWN}},
         {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
        {"other button",
         {{1000, {50, 50}, MOUSEEVENTF_LEFTDOWN}, {1100, {50, 50}, MOUSEEVENTF_RIGHTDOWN}},
         {WM_LBUTTONDOWN, WM_RBUTTONDOWN}},
        {"right pair",
         {{1000, {50, 50}, MOUSEEVENTF_RIGHTDOWN}, {1100, {51, 51}, MOUSEEVENTF_RIGHTDOWN}},
         {WM_RBUTTONDOWN, WM_RBUTTONDBLCLK}},
        {"triple",
         {{1000, {50, 50}, MOUSEEVENTF_LEFTDOWN},
          {1100, {50, 50}, MOUSEEVENTF_LEFTDOWN},
          {1200, {50, 50}, MOUSEEVENTF_LEFTDOWN}},
         {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}},
        {"other window",
         {{1000, {50, 50}, MOUSEEVENTF_LEFTDOWN}, {1100, {150, 50}, MOUSEEVENTF_LEFTDOWN}},
         {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        WindowsGuard guard;
        guard(MakeUiWindow(&recorder, {0, 0, 100, 100}));
        guard(MakeUiWindow(&recorder, {100, 0, 200, 100}));
        InputDriver driver;
        for (const Click& click : c.clicks) driver.At(click.time).Click(click.point, click.down);
        Pump();
        EXPECT_EQ(recorder.MessagesAmong(
                      {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK}),
                  c.expected)
            << c.name;
    }
    // A class without CS_DBLCLKS gets two presses.
    Recorder recorder;
    WindowsGuard guard;
    platform::testing::RegisterRecordingClass();
    HWND plain =
        guard(CreateWindowExW(0, platform::testing::kRecordingClass, L"", WS_POPUP | WS_VISIBLE, 0,
                              0, 100, 100, nullptr, nullptr, nullptr, &recorder));
    ASSERT_NE(plain, nullptr);
    InputDriver().At(1000).Click({50, 50}).At(1100).Click({50, 50});
    Pump();
    EXPECT_EQ(recorder.MessagesAmong({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
}

// A click goes to the deepest child under the pointer with the point in its own client
// coordinates; a click on a disabled owner brings its enabled popup forward instead.
TEST(Input, MouseMessagesGoToTheWindowUnderThePointer) {
    std::vector<LPARAM> points;
    Recorder recorder([&](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
        if (message == WM_LBUTTONDOWN) points.push_back(lparam);
        return std::nullopt;
    });
    WindowsGuard guard;
    HWND top = guard(MakeUiWindow(&recorder, {100, 100, 400, 300}));
    HWND child = guard(MakeUiWindow(&recorder, {10, 10, 110, 110}, WS_CHILD | WS_VISIBLE, top));
    HWND inner = guard(MakeUiWindow(&recorder, {20, 30, 60, 70}, WS_CHILD | WS_VISIBLE, child));
    InputDriver().Click({135, 145});
    Pump();
    EXPECT_EQ(Among(recorder, 0, {WM_LBUTTONDOWN}), (std::vector<Seen>{{inner, WM_LBUTTONDOWN}}));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(points[0]), 5);
    EXPECT_EQ(GET_Y_LPARAM(points[0]), 5);
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 135);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(platform::ui_host::CursorName(GetCursor()), "pointer");

    HWND popup = guard(MakeUiWindow(&recorder, {500, 500, 600, 600}, WS_POPUP | WS_VISIBLE, top));
    EnableWindow(top, FALSE);
    SetActiveWindow(nullptr);
    const auto from = recorder.received().size();
    InputDriver().At(5000).Click({135, 145});
    Pump();
    EXPECT_TRUE(Among(recorder, from, {WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
    EXPECT_EQ(GetActiveWindow(), popup);
}

// A window that answers WM_NCHITTEST with HTTRANSPARENT passes the pointer on to the windows
// below it in its thread, and to its parent last: a group box over a field, a frame of our own
// above a disabled field, over nothing, and over another transparent frame. WindowFromPoint
// passes them over alike.
TEST(Input, TransparentWindowsPassThePointerOn) {
    HWND frame = nullptr;
    HWND inner_frame = nullptr;
    Recorder recorder([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_NCHITTEST && (hwnd == frame || hwnd == inner_frame)) {
            return HTTRANSPARENT;
        }
        return std::nullopt;
    });
    WindowsGuard guard;
    const DWORD child = WS_CHILD | WS_VISIBLE;
    HWND top = guard(MakeUiWindow(&recorder, {100, 100, 500, 400}));
    // Topmost first: the group box above the field it frames; our frame above a disabled field
    // and another frame, and over an empty corner of the parent.
    HWND group = guard(CreateWindowExW(0, WC_BUTTONW, L"Рамка", child | BS_GROUPBOX, 10, 10, 150,
                                       100, top, nullptr, nullptr, nullptr));
    frame = guard(MakeUiWindow(&recorder, {200, 10, 380, 200}, child, top));
    HWND field = guard(MakeUiWindow(&recorder, {20, 30, 120, 50}, child, top));
    HWND locked = guard(MakeUiWindow(&recorder, {210, 20, 300, 40}, child | WS_DISABLED, top));
    inner_frame = guard(MakeUiWindow(&recorder, {210, 100, 370, 190}, child, top));
    HWND inner = guard(MakeUiWindow(&recorder, {10, 10, 50, 30}, child, inner_frame));
    HWND below = guard(MakeUiWindow(&recorder, {260, 110, 360, 180}, child, top));
    ASSERT_NE(group, nullptr);
    const struct {
        const char* name;
        POINT screen;
        HWND expected;
    } cases[] = {
        {"a field inside a group box", {150, 140}, field},
        {"the group box's own area", {115, 190}, top},
        {"a disabled field under a frame", {350, 130}, top},
        {"a frame over nothing", {470, 280}, top},
        {"a child of a transparent frame", {325, 215}, inner},
        {"a frame over a frame over a field", {400, 250}, below},
    };
    DWORD time = 10'000;
    for (const auto& c : cases) {
        const auto from = recorder.received().size();
        InputDriver().At(time += 1'000).Click(c.screen);
        Pump();
        EXPECT_EQ(Among(recorder, from, {WM_LBUTTONDOWN}),
                  (std::vector<Seen>{{c.expected, WM_LBUTTONDOWN}}))
            << c.name;
        EXPECT_EQ(WindowFromPoint(c.screen), c.expected) << c.name;
    }
    EXPECT_EQ(ChildWindowFromPointEx(top, POINT{50, 40}, CWP_SKIPINVISIBLE), group)
        << "ChildWindowFromPointEx asks no window";
    (void)locked;
}

// Whether upper lies above lower among the top-level windows.
bool Above(HWND upper, HWND lower) {
    for (HWND at = GetWindow(upper, GW_HWNDNEXT); at != nullptr; at = GetWindow(at, GW_HWNDNEXT)) {
        if (at == lower) return true;
    }
    return false;
}

// A popup made with a child (a sheet's page) as its owner is owned by the child's top-level
// window and stays above it when that one is raised. A click on a disabled window activates
// the enabled popup at the end of its chain of owned popups (through a disabled one between
// them too); the disabled window is neither raised nor clicked.
TEST(Input, ClickOnDisabledWindowActivatesItsEnabledPopup) {
    Recorder recorder;
    WindowsGuard guard;
    HWND frame = guard(MakeUiWindow(&recorder, {0, 0, 600, 400}));
    HWND sheet = guard(MakeUiWindow(&recorder, {50, 50, 450, 350}, WS_POPUP | WS_VISIBLE, frame));
    HWND page = guard(MakeUiWindow(&recorder, {10, 10, 390, 290}, WS_CHILD | WS_VISIBLE, sheet));
    HWND box = guard(MakeUiWindow(&recorder, {150, 150, 300, 250}, WS_POPUP | WS_VISIBLE, page));
    EXPECT_EQ(GetWindow(box, GW_OWNER), sheet);
    EXPECT_EQ(GetAncestor(box, GA_ROOTOWNER), frame);
    BringWindowToTop(sheet);
    SetActiveWindow(sheet);
    EXPECT_TRUE(Above(box, sheet)) << "an owned window stays above its owner";
    EnableWindow(sheet, FALSE);
    const struct {
        const char* name;
        bool frame_disabled;
        POINT at;
    } cases[] = {
        {"the disabled sheet", false, {60, 60}},
        {"the frame under a disabled sheet", true, {500, 380}},
    };
    DWORD time = 10'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnableWindow(frame, c.frame_disabled ? FALSE : TRUE);
        SetActiveWindow(nullptr);
        const auto from = recorder.received().size();
        InputDriver().At(time += 1'000).Click(c.at);
        Pump();
        EXPECT_EQ(GetActiveWindow(), box);
        EXPECT_TRUE(Above(box, sheet));
        EXPECT_TRUE(Above(sheet, frame));
        EXPECT_TRUE(Among(recorder, from, {WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
    }
}

// Each key gives the character its record carries, Cyrillic included; without one, the key's
// own character with Shift applied.
TEST(Input, CharactersFromRecords) {
    std::wstring chars;
    Recorder recorder([&](HWND, UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_CHAR) chars += static_cast<wchar_t>(wparam);
        return std::nullopt;
    });
    WindowsGuard guard;
    HWND hwnd = guard(MakeUiWindow(&recorder, {0, 0, 100, 100}));
    ASSERT_EQ(GetFocus(), hwnd);
    InputDriver().Type(L"Жёлудь 1");
    Pump();
    EXPECT_EQ(chars, L"Жёлудь 1");
    EXPECT_EQ(recorder.MessagesAmong({WM_KEYDOWN, WM_CHAR, WM_KEYUP}).size(), 3u * 8);
    chars.clear();
    InputDriver().Press('A').Key(VK_SHIFT, false).Press('B').Key(VK_SHIFT, true).Press(VK_RETURN);
    Pump();
    EXPECT_EQ(chars, L"aB\r");
}

// GetKeyState follows the messages retrieved, GetAsyncKeyState the input queued; the toggle bit
// flips on each press.
TEST(Input, KeyStateFollowsRetrievedMessages) {
    Recorder recorder;
    WindowsGuard guard;
    guard(MakeUiWindow(&recorder, {0, 0, 100, 100}));
    const SHORT toggled = GetKeyState(VK_CAPITAL) & 1;
    InputDriver().Key(VK_CAPITAL, false);
    EXPECT_TRUE(GetAsyncKeyState(VK_CAPITAL) & 0x8000);
    EXPECT_FALSE(GetKeyState(VK_CAPITAL) & 0x8000) << "not retrieved yet";
    Pump();
    EXPECT_TRUE(GetKeyState(VK_CAPITAL) & 0x8000);
    EXPECT_NE(GetKeyState(VK_CAPITAL) & 1, toggled);
    InputDriver().Key(VK_CAPITAL, true);
    Pump();
    EXPECT_FALSE(GetKeyState(VK_CAPITAL) & 0x8000);
    EXPECT_FALSE(GetAsyncKeyState(VK_CAPITAL) & 0x8000);
    INPUT input{};
    EXPECT_EQ(SendInput(1, &input, 3), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The right button and Shift+F10 ask for a context menu, which a child passes to its parent.
TEST(Input, ContextMenuFromRightButtonAndShiftF10) {
    std::vector<std::pair<HWND, LPARAM>> menus;
    Recorder recorder(
        [&](HWND hwnd, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
            if (message == WM_CONTEXTMENU) menus.emplace_back(hwnd, lparam);
            return std::nullopt;
        });
    WindowsGuard guard;
    HWND top = guard(MakeUiWindow(&recorder, {0, 0, 200, 200}));
    HWND child = guard(MakeUiWindow(&recorder, {10, 10, 50, 50}, WS_CHILD | WS_VISIBLE, top));
    SetFocus(child);
    InputDriver().Click({20, 30}, MOUSEEVENTF_RIGHTDOWN);
    Pump();
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].first, child);
    EXPECT_EQ(menus[1].first, top);
    EXPECT_EQ(GET_X_LPARAM(menus[0].second), 20);
    EXPECT_EQ(GET_Y_LPARAM(menus[0].second), 30);
    menus.clear();
    InputDriver().Key(VK_SHIFT, false).Press(VK_F10).Key(VK_SHIFT, true);
    Pump();
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].second, -1);
}

// Input injected from another thread must wake the window's thread waiting in GetMessageW.
TEST(Input, InjectedFromAnotherThreadWakesTheLoop) {
    Recorder recorder([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_LBUTTONUP) PostQuitMessage(7);
        return std::nullopt;
    });
    WindowsGuard guard;
    guard(MakeUiWindow(&recorder, {0, 0, 100, 100}));
    const DWORD thread = GetCurrentThreadId();
    std::thread injector([thread] { InputDriver(thread).Click({10, 10}); });
    EXPECT_EQ(platform::testing::RunMessageLoop(), 7);
    injector.join();
}

}  // namespace
