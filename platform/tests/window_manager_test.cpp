// The window manager: geometry and its messages, z-order with owned windows above their owner,
// showing, enabling, hit testing of nested children, walks over the tree and window searches.
#include "ui_test_support.h"

#include "ui_host/describe.h"
#include "ui_host/screen.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/system_metrics.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::testing::MakeUiWindow;
using platform::testing::Recorder;
using platform::testing::WindowsGuard;

// Frames and captions must be taken off the window rect for the client area, and mapping must
// add every parent's client origin.
TEST(WindowManager, GeometryOfFramedWindowsAndChildren) {
    Recorder recorder;
    WindowsGuard guard;
    HWND top = guard(MakeUiWindow(&recorder, {100, 50, 400, 250}, WS_OVERLAPPEDWINDOW));
    HWND child = guard(MakeUiWindow(&recorder, {10, 20, 60, 60}, WS_CHILD | WS_BORDER, top));
    RECT rect;
    ASSERT_TRUE(GetWindowRect(top, &rect));
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.bottom, 250);
    ASSERT_TRUE(GetClientRect(top, &rect));
    // The frame takes 4 pixels on each side, 8 in each direction, and the caption another 23 from
    // the height, which leaves a client area of 292 by 169.
    EXPECT_EQ(rect.right, 300 - 8);
    EXPECT_EQ(rect.bottom, 200 - 8 - 23);
    ASSERT_TRUE(GetWindowRect(child, &rect));
    // A child's position counts from its parent's client origin, so the frame comes in between:
    // 100 + 4 + 10 = 114, and for the top the caption as well, 50 + 4 + 23 + 20 = 97.
    EXPECT_EQ(rect.left, 100 + 4 + 10);
    EXPECT_EQ(rect.top, 50 + 4 + 23 + 20);
    POINT point{0, 0};
    ASSERT_TRUE(ClientToScreen(child, &point));
    // The last 1 is the child's own WS_BORDER: its client area starts one pixel inside its window
    // rect.
    EXPECT_EQ(point.x, 100 + 4 + 10 + 1);
    POINT mapped{5, 5};
    MapWindowPoints(child, top, &mapped, 1);
    // Both ends of the mapping are client areas, so the top window's frame and caption drop out;
    // only the child's position and border are added, 5 + 10 + 1 = 16.
    EXPECT_EQ(mapped.x, 5 + 10 + 1);
    EXPECT_EQ(mapped.y, 5 + 20 + 1);
    // The reverse of the client size checked above: 292 by 169 must grow back to 300 by 200.
    RECT adjusted{0, 0, 292, 169};
    AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, FALSE, 0);
    EXPECT_EQ(adjusted.right - adjusted.left, 300);
    EXPECT_EQ(adjusted.bottom - adjusted.top, 200);
    SetLastError(0);
    EXPECT_FALSE(GetWindowRect(reinterpret_cast<HWND>(0x1234), &rect));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// SetWindowPos must send only the messages of what changed, in order, and let
// WM_GETMINMAXINFO bound the size.
TEST(WindowManager, SetWindowPosMessagesByFlags) {
    // The flags decide which of the four numbers count; under SWP_NOMOVE or SWP_NOSIZE the zeros
    // in a row are ignored. The size limits are asked for only where a size may change, and
    // WM_MOVE and WM_SIZE follow WM_WINDOWPOSCHANGED.
    const struct {
        const char* name;
        int x, y, cx, cy;
        UINT flags;
        std::vector<UINT> expected;
    } cases[] = {
        {"move and size",
         5,
         6,
         200,
         100,
         SWP_NOZORDER | SWP_NOACTIVATE,
         {WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}},
        {"move only",
         5,
         6,
         0,
         0,
         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE,
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}},
        {"size only",
         0,
         0,
         200,
         100,
         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE,
         {WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_WINDOWPOSCHANGED, WM_SIZE}},
        {"no changing",
         5,
         6,
         0,
         0,
         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING,
         {WM_WINDOWPOSCHANGED, WM_MOVE}},
        {"nothing changes",
         0,
         0,
         0,
         0,
         SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE,
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        WindowsGuard guard;
        // The window starts at 0,0 with 50 by 50, so each position and size in the table is a real
        // change. WS_THICKFRAME makes it sizable, which matters because WM_GETMINMAXINFO is
        // expected below.
        HWND hwnd = guard(MakeUiWindow(&recorder, {0, 0, 50, 50}, WS_POPUP | WS_THICKFRAME));
        // Creation has already sent messages of the same kinds; remembering the count keeps them
        // out of the comparison.
        const auto before = recorder.received().size();
        ASSERT_TRUE(SetWindowPos(hwnd, nullptr, c.x, c.y, c.cx, c.cy, c.flags));
        std::vector<UINT> seen;
        const auto all = recorder.received();
        for (std::size_t i = before; i < all.size(); ++i) {
            // Only the five kinds the table speaks of are compared, so other messages sent on the
            // way do not disturb the expected order.
            const UINT m = all[i].message;
            if (m == WM_WINDOWPOSCHANGING || m == WM_WINDOWPOSCHANGED || m == WM_MOVE ||
                m == WM_SIZE || m == WM_GETMINMAXINFO) {
                seen.push_back(m);
            }
        }
        EXPECT_EQ(seen, c.expected) << c.name;
    }
    // A procedure that raises the least track size wins over the caller.
    Recorder bounded([](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
        if (message != WM_GETMINMAXINFO) return std::nullopt;
        reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = POINT{300, 200};
        return 0;
    });
    WindowsGuard guard;
    HWND hwnd = guard(MakeUiWindow(&bounded, {0, 0, 400, 400}, WS_POPUP | WS_THICKFRAME));
    // The caller asks for 10 by 10 and the procedure's minimum raises it to 300 by 200. With the
    // window at 0,0 the right and bottom edges equal the width and height.
    MoveWindow(hwnd, 0, 0, 10, 10, TRUE);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.right, 300);
    EXPECT_EQ(rect.bottom, 200);
}

// Lists the given windows from top to bottom: GetTopWindow(nullptr) starts at the highest
// top-level window and GW_HWNDNEXT steps down. Windows not in the list are skipped, so others on
// the desktop do not affect the result.
std::vector<HWND> ZOrder(std::initializer_list<HWND> among) {
    std::vector<HWND> order;
    for (HWND at = GetTopWindow(nullptr); at != nullptr; at = GetWindow(at, GW_HWNDNEXT)) {
        if (std::find(among.begin(), among.end(), at) != among.end()) order.push_back(at);
    }
    return order;
}

// Owned windows must stay above their owner however the owner is restacked, and a topmost
// window above the rest.
TEST(WindowManager, ZOrderKeepsOwnedWindowsAboveOwner) {
    Recorder recorder;
    WindowsGuard guard;
    // The owners form a chain: a owns b and b owns b2, while c stands alone. Moving a must
    // therefore carry two windows along, moving b only one.
    HWND a = guard(MakeUiWindow(&recorder, {0, 0, 100, 100}));
    HWND b = guard(MakeUiWindow(&recorder, {10, 10, 50, 50}, WS_POPUP | WS_VISIBLE, a));
    HWND c = guard(MakeUiWindow(&recorder, {200, 0, 300, 100}));
    HWND b2 = guard(MakeUiWindow(&recorder, {20, 20, 60, 60}, WS_POPUP | WS_VISIBLE, b));
    // The steps build on each other, each starting from the order the last one left. For example
    // "owner after other" asks for a right behind c, but b2 and b must stay above a, so the order
    // remains c, b2, b, a; "middle owner to top" then lifts b with b2 and leaves a at the bottom.
    const struct {
        const char* name;
        HWND hwnd;
        HWND after;
        std::vector<HWND> expected;
    } steps[] = {
        {"created", nullptr, nullptr, {b2, c, b, a}},
        {"owner to top", a, HWND_TOP, {b2, b, a, c}},
        {"other to top", c, HWND_TOP, {c, b2, b, a}},
        {"owned to bottom", b, HWND_BOTTOM, {c, b2, b, a}},
        {"owner after other", a, c, {c, b2, b, a}},
        {"middle owner to top", b, HWND_TOP, {b2, b, c, a}},
    };
    for (const auto& step : steps) {
        // The first row has no window to move and only checks the order that creation left.
        if (step.hwnd) {
            SetWindowPos(step.hwnd, step.after, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        EXPECT_EQ(ZOrder({a, b, c, b2}), step.expected) << step.name;
    }
    HWND topmost = guard(MakeUiWindow(&recorder, {0, 0, 10, 10}));
    SetWindowPos(topmost, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // HWND_TOP lifts a with b and b2 above c, yet only to the top of the ordinary windows; the
    // topmost one stays first.
    SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(ZOrder({a, b, c, b2, topmost}), (std::vector<HWND>{topmost, b2, b, a, c}));
    // The walk over the windows above a disabled owner finds what it owns, and the popup that
    // takes its clicks.
    EnableWindow(a, FALSE);
    std::vector<HWND> above;
    // The walk goes upward from a and passes b2 too, but b2's owner is b, so only b is collected.
    for (HWND at = GetWindow(a, GW_HWNDPREV); at != nullptr; at = GetWindow(at, GW_HWNDPREV)) {
        if (GetWindow(at, GW_OWNER) == a) above.push_back(at);
    }
    EXPECT_EQ(above, std::vector<HWND>{b});
    EXPECT_EQ(GetWindow(a, GW_ENABLEDPOPUP), b);
    // With b disabled the answer is null even though b2 is still enabled, because b2 belongs to b
    // and not to a directly.
    EnableWindow(b, FALSE);
    EXPECT_EQ(GetWindow(a, GW_ENABLEDPOPUP), nullptr);
}

// The messages of creation and destruction, logged from the very first (WM_GETMINMAXINFO comes
// before WM_NCCREATE), each as "<window>:<message>".
struct CreationLog {
    // Maps each window to its one-letter name. The procedure fills in an entry at a window's first
    // message, when the creator does not have the handle yet.
    std::map<HWND, char> names;
    std::vector<std::string> seen;
    std::vector<std::pair<WPARAM, LPARAM>> parent_notes;  // each WM_PARENTNOTIFY's parameters
    POINT min_track{0, 0};                                // WM_GETMINMAXINFO's answer when set
    // The name given to a handle seen for the first time; MakeLogged sets it before each creation.
    char creating = '?';
};
// The log that LoggingProcedure writes to, or null for no logging. It points to a local of the
// running test, so it must be cleared before that local goes.
thread_local CreationLog* t_log = nullptr;

// Returns null for a message outside the list, and the procedure then logs nothing, which keeps
// the expected sequences to the kinds named here.
const char* ShortName(UINT message) {
    switch (message) {
        case WM_GETMINMAXINFO:
            return "GETMINMAXINFO";
        case WM_NCCREATE:
            return "NCCREATE";
        case WM_NCCALCSIZE:
            return "NCCALCSIZE";
        case WM_CREATE:
            return "CREATE";
        case WM_SIZE:
            return "SIZE";
        case WM_MOVE:
            return "MOVE";
        case WM_SHOWWINDOW:
            return "SHOWWINDOW";
        case WM_PARENTNOTIFY:
            return "PARENTNOTIFY";
        case WM_DESTROY:
            return "DESTROY";
        case WM_NCDESTROY:
            return "NCDESTROY";
    }
    return nullptr;
}

LRESULT LoggingProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (t_log != nullptr) {
        // This must come before the name is read below: the map's operator[] would otherwise
        // insert a zero character for an unknown handle.
        if (!t_log->names.count(hwnd)) t_log->names[hwnd] = t_log->creating;
        if (const char* name = ShortName(message)) {
            t_log->seen.push_back(std::string(1, t_log->names[hwnd]) + ":" + name);
        }
        if (message == WM_PARENTNOTIFY) t_log->parent_notes.emplace_back(wparam, lparam);
        // Answering here keeps the message from DefWindowProcW. The message has been logged by
        // now, so the early return does not lose it.
        if (message == WM_GETMINMAXINFO && t_log->min_track.x > 0) {
            reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = t_log->min_track;
            return 0;
        }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Creates a window whose messages go to the log under the given letter. The name and t_log must be
// set before CreateWindowExW, which sends the first messages before it returns. The id goes in the
// menu parameter, which for a child window holds its identifier; top-level windows keep the
// default 0, meaning no menu.
HWND MakeLogged(CreationLog& log, char name, DWORD style, HWND parent, RECT rect = {0, 0, 50, 40},
                DWORD ex_style = 0, int id = 0) {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &LoggingProcedure;
        wc.lpszClassName = L"CreationLogWindow";
        return RegisterClassExW(&wc);
    }();
    EXPECT_NE(atom, 0);
    log.creating = name;
    t_log = &log;
    const HWND hwnd =
        CreateWindowExW(ex_style, L"CreationLogWindow", L"", style, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, parent,
                        reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    log.names[hwnd] = name;
    return hwnd;
}

// Hands over the messages seen so far and leaves an empty list, so each check covers only what
// happened since the last one.
std::vector<std::string> Take(CreationLog& log) { return std::exchange(log.seen, {}); }

// Creation: WM_GETMINMAXINFO (sizable or overlapped windows, whose minimum it enforces) before
// WM_NCCREATE, WM_NCCALCSIZE before WM_CREATE, WM_SIZE and WM_MOVE at once except for an
// overlapped window (at its first showing), WM_PARENTNOTIFY up the parents of a child that
// allows it, WM_SHOWWINDOW to a visible child. Destruction: WM_PARENTNOTIFY and a visible
// child's WM_SHOWWINDOW before WM_DESTROY, none of them for the children destroyed with it.
TEST(WindowManager, CreationAndDestructionMessagesInOrder) {
    CreationLog log;
    WindowsGuard guard;
    // Larger than the default 50 by 40 that MakeLogged asks for, so the rect checked below shows
    // whether the minimum was applied.
    log.min_track = POINT{220, 130};
    const HWND o = guard(MakeLogged(log, 'o', WS_OVERLAPPEDWINDOW, nullptr));
    EXPECT_EQ(Take(log), (std::vector<std::string>{"o:GETMINMAXINFO", "o:NCCREATE", "o:NCCALCSIZE",
                                                   "o:CREATE"}));
    RECT rect;
    GetWindowRect(o, &rect);
    EXPECT_EQ(rect.right - rect.left, 220) << "the minimum the window asked for";
    EXPECT_EQ(rect.bottom - rect.top, 130);
    // A zero x makes the procedure pass WM_GETMINMAXINFO on again, so the windows made later are
    // not enlarged.
    log.min_track = POINT{0, 0};

    const HWND p = guard(MakeLogged(log, 'p', WS_POPUP, nullptr));
    EXPECT_EQ(Take(log), (std::vector<std::string>{"p:NCCREATE", "p:NCCALCSIZE", "p:CREATE",
                                                   "p:SIZE", "p:MOVE"}));
    const HWND c = guard(MakeLogged(log, 'c', WS_CHILD | WS_VISIBLE, p, {5, 5, 30, 30}, 0, 7));
    EXPECT_EQ(Take(log),
              (std::vector<std::string>{"c:NCCREATE", "c:NCCALCSIZE", "c:CREATE", "c:SIZE",
                                        "c:MOVE", "p:PARENTNOTIFY", "c:SHOWWINDOW"}));
    ASSERT_EQ(log.parent_notes.size(), 1u);
    // WM_PARENTNOTIFY packs the event in the low word and the child's identifier in the high word,
    // here WM_CREATE and 7; the other parameter is the child's handle.
    EXPECT_EQ(log.parent_notes[0],
              std::make_pair(MAKEWPARAM(WM_CREATE, 7), reinterpret_cast<LPARAM>(c)));
    // A grandchild's notice climbs the whole chain, first to c and then to p, and both come before
    // g's own WM_SHOWWINDOW.
    guard(MakeLogged(log, 'g', WS_CHILD | WS_VISIBLE, c, {1, 1, 5, 5}, 0, 8));
    EXPECT_EQ(Take(log), (std::vector<std::string>{"g:NCCREATE", "g:NCCALCSIZE", "g:CREATE",
                                                   "g:SIZE", "g:MOVE", "c:PARENTNOTIFY",
                                                   "p:PARENTNOTIFY", "g:SHOWWINDOW"}));
    // WS_EX_NOPARENTNOTIFY removes the notice to p, and without WS_VISIBLE there is no
    // WM_SHOWWINDOW either.
    const HWND quiet =
        guard(MakeLogged(log, 'q', WS_CHILD, p, {0, 0, 5, 5}, WS_EX_NOPARENTNOTIFY, 9));
    EXPECT_EQ(Take(log), (std::vector<std::string>{"q:NCCREATE", "q:NCCALCSIZE", "q:CREATE",
                                                   "q:SIZE", "q:MOVE"}));

    // The overlapped window's WM_SIZE and WM_MOVE come with its first showing only.
    ShowWindow(o, SW_SHOW);
    // Hiding and showing again must each add one WM_SHOWWINDOW, with no second WM_SIZE or WM_MOVE.
    ShowWindow(o, SW_HIDE);
    ShowWindow(o, SW_SHOW);
    EXPECT_EQ(Take(log), (std::vector<std::string>{"o:SHOWWINDOW", "o:SIZE", "o:MOVE",
                                                   "o:SHOWWINDOW", "o:SHOWWINDOW"}));

    // With p shown, c is visible on screen as well as in its style. The notes and messages
    // gathered so far are then dropped, so that the checks below see the destruction alone.
    ShowWindow(p, SW_SHOWNA);
    log.parent_notes.clear();
    Take(log);
    DestroyWindow(c);
    // The child g dies between c's WM_DESTROY and WM_NCDESTROY. It is visible and allows notices
    // too, but sends neither, as it goes only because its parent does.
    EXPECT_EQ(Take(log), (std::vector<std::string>{"p:PARENTNOTIFY", "c:SHOWWINDOW", "c:DESTROY",
                                                   "g:DESTROY", "g:NCDESTROY", "c:NCDESTROY"}));
    ASSERT_EQ(log.parent_notes.size(), 1u);
    EXPECT_EQ(log.parent_notes[0],
              std::make_pair(MAKEWPARAM(WM_DESTROY, 7), reinterpret_cast<LPARAM>(c)));
    DestroyWindow(quiet);
    EXPECT_EQ(Take(log), (std::vector<std::string>{"q:DESTROY", "q:NCDESTROY"}));
    // Windows that are still alive must not write to the log once it has left scope.
    t_log = nullptr;
}

// Visibility must follow parents, and ShowWindow and EnableWindow must report the state before.
TEST(WindowManager, ShowAndEnableReportPreviousState) {
    Recorder recorder;
    Recorder child_recorder;  // the child's own WM_SHOWWINDOW comes at its creation
    WindowsGuard guard;
    HWND top = guard(MakeUiWindow(&recorder, {0, 0, 100, 100}, WS_POPUP));
    HWND child = guard(MakeUiWindow(&child_recorder, {0, 0, 10, 10}, WS_CHILD | WS_VISIBLE, top));
    EXPECT_FALSE(IsWindowVisible(child)) << "parent hidden";
    EXPECT_FALSE(ShowWindow(top, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child));
    // The result tells whether the window was visible before the call, not whether the call
    // worked: TRUE here because it was already showing.
    EXPECT_TRUE(ShowWindow(top, SW_SHOWNA));
    EXPECT_TRUE(ShowWindow(top, SW_HIDE));
    EXPECT_FALSE(ShowWindow(top, SW_HIDE));
    // Four calls but two messages: the second show and the second hide changed nothing.
    EXPECT_EQ(recorder.MessagesAmong({WM_SHOWWINDOW}).size(), 2u);
    ShowWindow(top, SW_SHOW);
    SetFocus(child);
    ASSERT_EQ(GetFocus(), child);
    EXPECT_FALSE(EnableWindow(top, FALSE)) << "was enabled";
    EXPECT_EQ(GetFocus(), nullptr) << "a disabled window loses the focus of its children";
    EXPECT_TRUE(EnableWindow(top, FALSE));
    EXPECT_FALSE(IsWindowEnabled(top));
    EXPECT_TRUE(EnableWindow(top, TRUE));
    // Of the three EnableWindow calls the second found the window already disabled, so only two
    // changes were announced.
    EXPECT_EQ(recorder.MessagesAmong({WM_ENABLE}).size(), 2u);
    // SetFocus returns the window that had the focus before, and enabling top again did not give
    // it back to the child.
    EXPECT_EQ(SetFocus(top), nullptr);
    ShowWindow(top, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(top));
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT rect;
    GetWindowRect(top, &rect);
    EXPECT_EQ(rect.right, work.right);
}

// Nested children: the deepest visible, enabled child takes a point; hidden and disabled ones
// give way to their parent, and the first-created of overlapping siblings is on top.
// A child moved by SetParent has the new parent for GetParent and goes with it.
TEST(WindowManager, SetParentMovesTheChild) {
    Recorder recorder;
    WindowsGuard guard;
    HWND first = guard(MakeUiWindow(&recorder, {100, 100, 400, 300}));
    HWND second = guard(MakeUiWindow(&recorder, {100, 100, 400, 300}));
    HWND child = guard(MakeUiWindow(&recorder, {10, 10, 110, 110}, WS_CHILD | WS_VISIBLE, first));
    // The return value is the former parent, as the child has already moved when the call returns.
    EXPECT_EQ(SetParent(child, second), first);
    EXPECT_EQ(GetParent(child), second);
    EXPECT_EQ(GetAncestor(child, GA_PARENT), second);
    EXPECT_EQ(SetParent(first, second), nullptr) << "a top-level window is not moved";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The child now belongs to the second window, so destroying its former parent must leave it
    // alive, and destroying the new one must take it along.
    DestroyWindow(first);
    EXPECT_TRUE(IsWindow(child));
    DestroyWindow(second);
    EXPECT_FALSE(IsWindow(child));
}

TEST(WindowManager, HitTestingOfNestedChildren) {
    Recorder recorder;
    WindowsGuard guard;
    HWND top = guard(MakeUiWindow(&recorder, {100, 100, 400, 300}));
    // In screen coordinates c1 covers 110 to 210 in both directions, g covers 115 to 165 and c2
    // covers 150 to 250, so c1 and c2 overlap from 150 to 210.
    HWND c1 = guard(MakeUiWindow(&recorder, {10, 10, 110, 110}, WS_CHILD | WS_VISIBLE, top));
    HWND g = guard(MakeUiWindow(&recorder, {5, 5, 55, 55}, WS_CHILD | WS_VISIBLE, c1));
    HWND c2 = guard(MakeUiWindow(&recorder, {50, 50, 150, 150}, WS_CHILD | WS_VISIBLE, top));
    HWND hidden = guard(MakeUiWindow(&recorder, {200, 10, 250, 60}, WS_CHILD, top));
    HWND disabled = guard(
        MakeUiWindow(&recorder, {200, 100, 250, 150}, WS_CHILD | WS_VISIBLE | WS_DISABLED, top));
    // The right and bottom edges do not belong to a window: 165,165 is just outside g, which ends
    // at 165, and falls to c1 although c2 covers it too. The points over the hidden and the
    // disabled child go to top, since no other child lies there.
    const struct {
        const char* name;
        POINT screen;
        HWND expected;
    } points[] = {
        {"grandchild", {120, 120}, g},
        {"child around grandchild", {170, 170}, c1},
        {"overlap goes to the first child", {165, 165}, c1},
        {"second child", {240, 240}, c2},
        {"hidden child", {310, 120}, top},
        {"disabled child", {310, 210}, top},
        {"parent", {390, 290}, top},
    };
    for (const auto& p : points) EXPECT_EQ(WindowFromPoint(p.screen), p.expected) << p.name;
    // These points are in top's client coordinates. The search stays among direct children, so
    // 20,20 gives c1 although g lies there. A point inside top that no accepted child covers gives
    // top itself, and one outside gives null.
    const struct {
        const char* name;
        POINT client;
        UINT flags;
        HWND expected;
    } children[] = {
        {"all: hidden", {210, 20}, CWP_ALL, hidden},
        {"skip invisible", {210, 20}, CWP_SKIPINVISIBLE, top},
        {"all: disabled", {210, 110}, CWP_ALL, disabled},
        {"skip disabled", {210, 110}, CWP_SKIPDISABLED, top},
        {"only direct children", {20, 20}, CWP_ALL, c1},
        {"outside", {-1, 5}, CWP_ALL, nullptr},
    };
    for (const auto& c : children) {
        EXPECT_EQ(ChildWindowFromPointEx(top, c.client, c.flags), c.expected) << c.name;
    }
    ShowWindow(top, SW_HIDE);
    EXPECT_NE(WindowFromPoint({120, 120}), g) << "hidden top-level window";
}

// The enumeration callback: lparam carries the list to fill, and the return value ends the walk
// once three windows are in it. The list must live until the walk returns.
BOOL Collect(HWND hwnd, LPARAM lparam) {
    auto* seen = reinterpret_cast<std::vector<HWND>*>(lparam);
    seen->push_back(hwnd);
    return seen->size() < 3 ? TRUE : FALSE;
}

// Walks must go depth first in z-order and stop when the callback says so; searches compare
// class and text without regard to case and go on after the child given.
TEST(WindowManager, WalksAndSearches) {
    Recorder recorder;
    WindowsGuard guard;
    HWND top = guard(MakeUiWindow(&recorder, {0, 0, 100, 100}, WS_POPUP, nullptr, L"Главное"));
    HWND c1 = guard(MakeUiWindow(&recorder, {0, 0, 10, 10}, WS_CHILD, top, L"OK"));
    HWND g = guard(MakeUiWindow(&recorder, {0, 0, 5, 5}, WS_CHILD, c1, L"inner"));
    HWND c2 = guard(MakeUiWindow(&recorder, {0, 0, 10, 10}, WS_CHILD, top, L"ok"));
    // With HWND_MESSAGE as its parent the window is outside the ordinary top-level list, so below
    // it is found only when the search names that parent.
    HWND message_only = guard(CreateWindowExW(0, platform::testing::kUiClass, L"hidden one", 0, 0,
                                              0, 0, 0, HWND_MESSAGE, nullptr, nullptr, &recorder));
    std::vector<HWND> seen;
    EnumChildWindows(top, &Collect, reinterpret_cast<LPARAM>(&seen));
    // The grandchild comes before c2, because the walk finishes everything under c1 before going
    // to its next sibling.
    EXPECT_EQ(seen, (std::vector<HWND>{c1, g, c2}));
    EXPECT_EQ(GetWindow(top, GW_CHILD), c1);
    EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
    EXPECT_EQ(GetWindow(c2, GW_HWNDPREV), c1);
    EXPECT_EQ(GetWindow(c1, GW_HWNDLAST), c2);
    EXPECT_EQ(GetAncestor(g, GA_ROOT), top);
    EXPECT_TRUE(IsChild(top, g));
    // Both children match, since "OK" and "ok" are equal without case. The first call returns the
    // higher one, and passing c1 as the starting point makes the next search begin behind it.
    EXPECT_EQ(FindWindowExW(top, nullptr, nullptr, L"OK"), c1);
    EXPECT_EQ(FindWindowExW(top, c1, nullptr, L"OK"), c2);
    EXPECT_EQ(FindWindowExW(top, nullptr, L"uitestwindow", nullptr), c1);
    EXPECT_EQ(FindWindowW(platform::testing::kUiClass, L"главное"), top);
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, nullptr, L"hidden one"), message_only);
    EXPECT_EQ(FindWindowW(nullptr, L"hidden one"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Null for class and text accepts any window, so the null result means only that no sibling
    // follows c2.
    EXPECT_EQ(FindWindowExW(top, c2, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetWindowTextLengthW(top), 7);
    wchar_t name[64];
    // The count leaves out the NUL: UiTestWindow has 12 letters.
    EXPECT_EQ(GetClassNameW(top, name, 64), 12);
    EXPECT_EQ(std::wstring(name), platform::testing::kUiClass);
}

// The accessible tree names each window with its text, rect and states.
TEST(WindowManager, DescribeListsTheTree) {
    Recorder recorder;
    WindowsGuard guard;
    HWND top = guard(
        MakeUiWindow(&recorder, {10, 10, 110, 60}, WS_POPUP | WS_VISIBLE, nullptr, L"Параметры"));
    HWND child = guard(
        MakeUiWindow(&recorder, {5, 5, 25, 15}, WS_CHILD | WS_VISIBLE | WS_DISABLED, top, L"OK"));
    guard(MakeUiWindow(&recorder, {5, 20, 25, 30}, WS_CHILD, top, L"Скрыто"));
    (void)child;
    // Each level is indented by two spaces and the rects are in screen coordinates: a child at 5,5
    // in a parent at 10,10 starts at 15,15. Hidden children are listed too, marked as such.
    EXPECT_EQ(platform::ui_host::Describe(top),
              L"UiTestWindow \"Параметры\" [10,10,110,60] focused active\n"
              L"  UiTestWindow \"OK\" [15,15,35,25] disabled\n"
              L"  UiTestWindow \"Скрыто\" [15,30,35,40] hidden\n");
}

// One table of metrics follows the screen size the host sets, and top-level windows hear of it.
TEST(SystemMetrics, TableFollowsScreenSize) {
    // The screen size is shared by the whole process, so these first values hold only if each test
    // that changes it puts it back.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 23);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
    // An unknown index gives 0, unlike SystemParametersInfoW below, which fails with an error for
    // an unknown action.
    EXPECT_EQ(GetSystemMetrics(9999), 0);
    UINT lines = 0;
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
    EXPECT_EQ(lines, 3u);
    EXPECT_FALSE(SystemParametersInfoW(0x7777, 0, &lines, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    Recorder recorder;
    WindowsGuard guard;
    guard(MakeUiWindow(&recorder, {0, 0, 10, 10}));
    platform::ui_host::SetScreenSize(1600, 900);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.right, 1600);
    // Without a third argument the task bar takes 40 pixels from the bottom: 900 - 40 = 860.
    EXPECT_EQ(work.bottom, 860);
    // The change reaches the window through the message loop, so it must be pumped before the
    // recorder is asked.
    platform::testing::Pump();
    EXPECT_EQ(recorder.MessagesAmong({WM_SETTINGCHANGE}).size(), 1u);
    // A screen without a task bar (a page) has all of it for work; a bad task bar is ignored.
    platform::ui_host::SetScreenSize(1600, 900, 0);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.bottom, 900);
    // A maximized window is taller than the work area by its frame above and below.
    EXPECT_EQ(GetSystemMetrics(SM_CYMAXIMIZED), 900 + 2 * GetSystemMetrics(SM_CYFRAME));
    // A task bar as high as the screen would leave no room for work and a negative one makes no
    // sense; both calls must leave the work area at 900.
    platform::ui_host::SetScreenSize(1600, 900, 900);
    platform::ui_host::SetScreenSize(1600, 900, -1);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.bottom, 900);
    // Puts back the size that other tests expect, and the pump delivers the resulting messages
    // while the window and its recorder still exist.
    platform::ui_host::SetScreenSize(1280, 1024);
    platform::testing::Pump();
}

}  // namespace
