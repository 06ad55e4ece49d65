// The input queue of each thread: SendInput-style records become mouse and key messages when the
// thread retrieves them, hit tested against the windows as they are then. Double clicks are
// decided from the records' own times; key messages carry the record's character for
// TranslateMessage in MSG::lPrivate.
#include "user/input.h"

#include "ui/window_manager.h"
#include "ui_host/input.h"

#include "kernel/last_error.h"
#include "kernel/process.h"
#include "kernel/winerror.h"
#include "user/cursor.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/message_clock.h"
#include "user/message_queue.h"
#include "user/system_metrics.h"

#include <algorithm>
#include <cstdlib>

namespace platform::ui {
namespace {

// MSG::lPrivate of a key message whose record carried a character.
constexpr DWORD kHasCharacter = 0x80000000;
// Key code given to a record whose own is zero, such as one that carries only a character.
constexpr WORD VK_PACKET = 0xE7;

// Bit 0x80 is the key being down and bit 0x01 its toggle, which flips only when an up key goes
// down. From 0x00 a press gives 0x81, a repeat leaves 0x81, the release gives 0x01 and the next
// press 0x80.
void SetKey(BYTE* keys, int vk, bool down) {
    if (down && !(keys[vk] & 0x80)) keys[vk] ^= 0x01;
    keys[vk] = static_cast<BYTE>(down ? (keys[vk] | 0x80) : (keys[vk] & ~0x80));
}

// The generic key of a left or right one.
int GenericKey(int vk) {
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT:
            return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL:
            return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU:
            return VK_MENU;
    }
    return vk;
}

// A left or right modifier is recorded under its generic key as well, since MouseKeys, ConvertKey
// and TranslateKey look only at VK_SHIFT, VK_CONTROL and VK_MENU.
void SetKeyBoth(BYTE* keys, int vk, bool down) {
    SetKey(keys, vk, down);
    if (GenericKey(vk) != vk) SetKey(keys, GenericKey(vk), down);
}

// Under the lock: applies a record to the state keys and cursor that follow the input queued.
void ApplyToAsync(const INPUT& input) {
    WmState& state = Wm();
    if (input.type == INPUT_KEYBOARD) {
        // A record with a character but no key code changes no key state.
        if (input.ki.wVk != 0) {
            SetKeyBoth(state.async_keys, input.ki.wVk & 0xFF,
                       (input.ki.dwFlags & KEYEVENTF_KEYUP) == 0);
        }
        return;
    }
    const MOUSEINPUT& mi = input.mi;
    // Absolute positions are taken as screen pixels just as they stand, which SetCursorPos relies
    // on; otherwise the values are a step from the present cursor.
    if (mi.dwFlags & MOUSEEVENTF_ABSOLUTE) {
        state.cursor = POINT{mi.dx, mi.dy};
    } else if (mi.dwFlags & MOUSEEVENTF_MOVE) {
        state.cursor = POINT{state.cursor.x + mi.dx, state.cursor.y + mi.dy};
    }
    const SIZE screen = ScreenSize();
    // The cursor stays on the screen: on one 800 wide, x = 900 becomes 799.
    state.cursor.x = std::clamp<LONG>(state.cursor.x, 0, screen.cx - 1);
    state.cursor.y = std::clamp<LONG>(state.cursor.y, 0, screen.cy - 1);
    if (mi.dwFlags & MOUSEEVENTF_LEFTDOWN) SetKey(state.async_keys, VK_LBUTTON, true);
    if (mi.dwFlags & MOUSEEVENTF_LEFTUP) SetKey(state.async_keys, VK_LBUTTON, false);
    if (mi.dwFlags & MOUSEEVENTF_RIGHTDOWN) SetKey(state.async_keys, VK_RBUTTON, true);
    if (mi.dwFlags & MOUSEEVENTF_RIGHTUP) SetKey(state.async_keys, VK_RBUTTON, false);
    if (mi.dwFlags & MOUSEEVENTF_MIDDLEDOWN) SetKey(state.async_keys, VK_MBUTTON, true);
    if (mi.dwFlags & MOUSEEVENTF_MIDDLEUP) SetKey(state.async_keys, VK_MBUTTON, false);
}

// Appends the records to a thread's input queue and wakes it. Messages are not made here but in
// TakeInputMessage, on the thread that retrieves them.
UINT Queue(DWORD thread, UINT count, const INPUT* inputs) {
    DWORD kinds = 0;
    {
        // Held for the whole batch, so records from another caller cannot land in the middle of
        // it.
        std::scoped_lock lock(Wm().lock);
        ThreadState& state = Wm().threads[thread];
        for (UINT i = 0; i < count; ++i) {
            InputRecord record{inputs[i], 0};
            const DWORD time =
                inputs[i].type == INPUT_KEYBOARD ? inputs[i].ki.time : inputs[i].mi.time;
            // A time of zero means now. The time is fixed here because the double click test
            // compares the times of records, not of their retrieval.
            record.time = time != 0 ? time : static_cast<DWORD>(platform::detail::ClockNow());
            if (inputs[i].type == INPUT_MOUSE) {
                // The record keeps the position it moved to, as its messages are made later.
                ApplyToAsync(inputs[i]);
                record.input.mi.dx = Wm().cursor.x;
                record.input.mi.dy = Wm().cursor.y;
                // The position is now absolute, and ConvertMouse looks only at the MOVE flag, so a
                // record with just ABSOLUTE must get it to produce WM_MOUSEMOVE.
                if (inputs[i].mi.dwFlags & (MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE)) {
                    record.input.mi.dwFlags |= MOUSEEVENTF_MOVE;
                }
                kinds |= QS_MOUSEMOVE | QS_MOUSEBUTTON;
            } else {
                ApplyToAsync(inputs[i]);
                kinds |= QS_KEY;
            }
            state.input.push_back(record);
        }
    }
    // Comes after the records are in place and the lock is released, so that the woken thread
    // finds them and does not have to wait.
    SignalThread(thread, kinds);
    return count;
}

// The MK_ flags for wParam, read from async_keys, which follow input as it is queued and not as it
// is retrieved.
WPARAM MouseKeys() {
    std::scoped_lock lock(Wm().lock);
    const BYTE* keys = Wm().async_keys;
    WPARAM flags = 0;
    if (keys[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
    if (keys[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
    if (keys[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
    if (keys[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
    return flags;
}

// The window a click on a disabled top-level window activates: the enabled popup at the end
// of the chain of visible popups it owns (a message box over a dialog over it), or null.
HWND EnabledPopupOf(HWND hwnd) {
    // The depth limit ends the walk even if the owners should form a circle.
    for (int depth = 0; hwnd != nullptr && depth < 64; ++depth) {
        if (const HWND enabled = GetWindow(hwnd, GW_ENABLEDPOPUP)) return enabled;
        HWND disabled = nullptr;
        {
            std::scoped_lock lock(Wm().lock);
            for (HWND other : Wm().top_level) {
                const WmWindow* popup = FindWm(other);
                if (popup != nullptr && popup->owner == hwnd && other != hwnd &&
                    (StyleOf(other) & WS_VISIBLE)) {
                    disabled = other;
                    break;
                }
            }
        }
        // Goes one level down to the visible popup just found; null, when there was none, ends the
        // loop.
        hwnd = disabled;
    }
    return nullptr;
}

struct ButtonEvent {
    DWORD flag;
    UINT message;
};

// The order is the order of the messages: a record with both LEFTDOWN and LEFTUP gives the press
// before the release.
constexpr ButtonEvent kButtons[] = {
    {MOUSEEVENTF_LEFTDOWN, WM_LBUTTONDOWN},   {MOUSEEVENTF_LEFTUP, WM_LBUTTONUP},
    {MOUSEEVENTF_RIGHTDOWN, WM_RBUTTONDOWN},  {MOUSEEVENTF_RIGHTUP, WM_RBUTTONUP},
    {MOUSEEVENTF_MIDDLEDOWN, WM_MBUTTONDOWN}, {MOUSEEVENTF_MIDDLEUP, WM_MBUTTONUP},
};

bool IsButtonDown(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

// The messages of a mouse record.
void ConvertMouse(const InputRecord& record, std::vector<MSG>& out) {
    const MOUSEINPUT& mi = record.input.mi;
    const POINT screen{mi.dx, mi.dy};
    // The capturing window gets the mouse wherever it is, and its hit counts as client area
    // without a test.
    HWND capture = GetCapture();
    const PointHit found =
        capture ? PointHit{capture, HTCLIENT, false} : HitWindowAt(screen, HitFor::kInput);
    const HWND target = found.hwnd;
    // Over no window at all the record yields nothing.
    if (target == nullptr) return;
    const auto screen_lparam = MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y));
    if (found.disabled_top) {
        // A click on a window disabled by a modal one brings the modal one forward instead.
        bool down = false;
        for (const ButtonEvent& button : kButtons) {
            down = down || ((mi.dwFlags & button.flag) && IsButtonDown(button.message));
        }
        if (down) {
            // The click itself is not delivered; neither is a move over the disabled window, as
            // the return below covers both.
            if (const HWND popup = EnabledPopupOf(target)) SetActiveWindow(popup);
        }
        return;
    }
    const LRESULT hit = found.hit;
    POINT client = screen;
    ScreenToClient(target, &client);
    const LPARAM client_lparam =
        MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y));
    const bool in_client = hit == HTCLIENT;
    // Outside the client area the message is shifted to the range starting at 0x00A0, so
    // WM_LBUTTONDOWN, 0x0201, becomes 0x00A1, WM_NCLBUTTONDOWN. Its wParam is then the hit code
    // and its lParam the position on the screen, not in the client area.
    auto add = [&](UINT client_message, WPARAM wparam) {
        MSG msg{target,
                in_client ? client_message : client_message - WM_MOUSEFIRST + 0x00A0,
                in_client ? wparam : static_cast<WPARAM>(hit),
                in_client ? client_lparam : screen_lparam,
                record.time,
                screen,
                0};
        out.push_back(msg);
    };
    const HWND top = GetAncestor(target, GA_ROOT);
    // Sent at once, not queued, so the window's code runs during the conversion. A window with the
    // capture is not asked for a cursor.
    if (!capture) {
        SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                     MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(WM_MOUSEMOVE)));
    }
    if (mi.dwFlags & MOUSEEVENTF_MOVE) add(WM_MOUSEMOVE, MouseKeys());
    for (const ButtonEvent& button : kButtons) {
        if (!(mi.dwFlags & button.flag)) continue;
        UINT message = button.message;
        if (IsButtonDown(message)) {
            // The target decides about activation only when its top-level window is not yet active
            // and no window holds the capture.
            if (top != GetActiveWindow() && !capture) {
                const LRESULT how =
                    SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                 MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(message)));
                if (how == MA_ACTIVATE || how == MA_ACTIVATEANDEAT) {
                    ActivateWindow(top, WA_CLICKACTIVE);
                }
                // An eaten press is dropped before the double click record below is touched, so it
                // cannot become the first half of a double click.
                if (how == MA_ACTIVATEANDEAT || how == MA_NOACTIVATEANDEAT) continue;
            }
            // In the client area the class must ask for double clicks with CS_DBLCLKS; outside it
            // they are made for every class.
            const bool double_clicks =
                !in_client || (GetClassLongPtrW(target, GCL_STYLE) & CS_DBLCLKS) != 0;
            std::scoped_lock lock(Wm().lock);
            ClickState& last = CurrentThreadState().last_click;
            // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it
            // is 0x20.
            const DWORD gap = record.time - last.time;
            // The second press must hit the same window with the same button, in time, and no
            // farther from the first than half the system's width and height. With a width of 4
            // that is 2 pixels to either side.
            if (double_clicks && last.hwnd == target && last.button_message == message &&
                gap <= Wm().double_click_time &&
                std::abs(screen.x - last.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                std::abs(screen.y - last.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2) {
                // The distance is the same for the three buttons: 0x0204, WM_RBUTTONDOWN, becomes
                // 0x0206, WM_RBUTTONDBLCLK.
                message += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
                // Forgotten after a double click, so a third quick press starts anew instead of
                // making another one.
                last = ClickState{};
            } else {
                last = ClickState{target, message, record.time, screen};
            }
        }
        add(message, MouseKeys());
    }
    // The wheel goes to the focus window, and to the one under the cursor only when there is no
    // focus. Its position is in screen coordinates even for a client hit.
    if (mi.dwFlags & MOUSEEVENTF_WHEEL) {
        const HWND focus = GetFocus();
        MSG msg{focus ? focus : target,
                WM_MOUSEWHEEL,
                MAKEWPARAM(static_cast<WORD>(MouseKeys()), static_cast<WORD>(mi.mouseData)),
                screen_lparam,
                record.time,
                screen,
                0};
        out.push_back(msg);
    }
}

// The message of a key record; false when no window takes it.
bool ConvertKey(const InputRecord& record, MSG* msg) {
    const KEYBDINPUT& ki = record.input.ki;
    const bool up = (ki.dwFlags & KEYEVENTF_KEYUP) != 0;
    const WORD vk = ki.wVk != 0 ? ki.wVk : VK_PACKET;
    bool alt;
    bool was_down;
    {
        std::scoped_lock lock(Wm().lock);
        // The thread's own keys follow the messages it has taken out, so Alt counts as held once
        // its press has been retrieved. The Alt key's own message counts as well.
        alt = (CurrentThreadState().keys[VK_MENU] & 0x80) != 0 || vk == VK_MENU || vk == VK_LMENU ||
              vk == VK_RMENU;
        was_down = (CurrentThreadState().keys[vk & 0xFF] & 0x80) != 0;
    }
    HWND target = GetFocus();
    // Without a focus window the key goes to the active window as a system key.
    const bool system = alt || vk == VK_F10 || target == nullptr;
    if (target == nullptr) target = GetActiveWindow();
    if (target == nullptr) return false;
    const UINT message = system ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
    // Builds the lParam bits: repeat count 1, scan code from bit 16, extended 24, Alt 29,
    // previously down 30, release 31. Scan code 0x1E gives 0x001E0001 on a first press and
    // 0xC01E0001 on release.
    DWORD lparam = 1;
    // In a Unicode record wScan holds the character, so it must not pass for a scan code; it goes
    // into lPrivate below.
    lparam |= static_cast<DWORD>((ki.dwFlags & KEYEVENTF_UNICODE) ? 0 : (ki.wScan & 0xFF)) << 16;
    if (ki.dwFlags & KEYEVENTF_EXTENDEDKEY) lparam |= 1u << 24;
    if (alt && vk != VK_MENU) lparam |= 1u << 29;
    if (was_down || up) lparam |= 1u << 30;
    if (up) lparam |= 1u << 31;
    const DWORD character =
        (ki.dwFlags & KEYEVENTF_UNICODE) && ki.wScan != 0 ? (kHasCharacter | ki.wScan) : 0;
    *msg = MSG{target, message, vk, static_cast<LPARAM>(lparam), record.time, {}, character};
    {
        std::scoped_lock lock(Wm().lock);
        msg->pt = Wm().cursor;
    }
    return true;
}

bool Matches(const MSG& msg, HWND filter_hwnd, UINT min, UINT max) {
    // This filter value asks for messages without a window, and the messages made from input have
    // one.
    if (filter_hwnd == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return false;
    if (filter_hwnd != nullptr && filter_hwnd != msg.hwnd && !IsChild(filter_hwnd, msg.hwnd)) {
        return false;
    }
    // Both limits zero means no limit; otherwise the range includes both ends.
    return (min == 0 && max == 0) || (msg.message >= min && msg.message <= max);
}

// Under the lock: the key state of the thread follows a message taken out.
void Follow(ThreadState& state, const MSG& msg) {
    // Keys are dealt with first and return, because their numbers lie below WM_MOUSEFIRST and the
    // shift below would spoil them.
    switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
            SetKeyBoth(state.keys, static_cast<int>(msg.wParam & 0xFF), down);
            return;
        }
    }
    // Undoes the shift made in ConvertMouse, so that 0x00A1 is handled as 0x0201 and one switch
    // serves both areas.
    const UINT message =
        msg.message >= WM_MOUSEFIRST ? msg.message : msg.message - 0x00A0 + WM_MOUSEFIRST;
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            SetKey(state.keys, VK_LBUTTON, true);
            break;
        case WM_LBUTTONUP:
            SetKey(state.keys, VK_LBUTTON, false);
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            SetKey(state.keys, VK_RBUTTON, true);
            break;
        case WM_RBUTTONUP:
            SetKey(state.keys, VK_RBUTTON, false);
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            SetKey(state.keys, VK_MBUTTON, true);
            break;
        case WM_MBUTTONUP:
            SetKey(state.keys, VK_MBUTTON, false);
            break;
    }
}

// The character a key gives without one in its record (a US layout).
wchar_t LayoutCharacter(WORD vk, bool shift, bool control) {
    if (vk >= 'A' && vk <= 'Z') {
        // Control with a letter gives its control character: Ctrl+C is 3.
        if (control) return static_cast<wchar_t>(vk - 'A' + 1);
        return static_cast<wchar_t>(shift ? vk : vk - 'A' + 'a');
    }
    // A shifted digit has no character here and falls through to 0.
    if (vk >= '0' && vk <= '9' && !shift) return static_cast<wchar_t>(vk);
    switch (vk) {
        case VK_SPACE:
            return L' ';
        case VK_RETURN:
            return L'\r';
        case VK_BACK:
            return L'\b';
        case VK_TAB:
            return L'\t';
        case VK_ESCAPE:
            return 0x1B;
    }
    return 0;
}

}  // namespace

// Looks for a fitting message among those already made, and if there is none converts one record
// and looks again. Messages that do not fit the filter stay in pending, in order, for a later
// call. False means that the records have run out.
bool TakeInputMessage(MSG* msg, HWND filter_hwnd, UINT min, UINT max, bool remove) {
    for (;;) {
        {
            std::scoped_lock lock(Wm().lock);
            ThreadState& state = CurrentThreadState();
            const auto found =
                std::find_if(state.pending.begin(), state.pending.end(),
                             [&](const MSG& m) { return Matches(m, filter_hwnd, min, max); });
            if (found != state.pending.end()) {
                *msg = *found;
                // A mere look leaves both the message and the key state alone, so the same message
                // is found again.
                if (remove) {
                    // Must come before the erase, which ends the life of the message found refers
                    // to.
                    Follow(state, *found);
                    state.pending.erase(found);
                }
                return true;
            }
        }
        InputRecord record;
        {
            std::scoped_lock lock(Wm().lock);
            ThreadState& state = CurrentThreadState();
            if (state.input.empty()) return false;
            record = state.input.front();
            // Taken out before the conversion, which sends messages: a handler that retrieves
            // input itself must not convert the same record twice.
            state.input.pop_front();
        }
        std::vector<MSG> made;
        if (record.input.type == INPUT_MOUSE) {
            ConvertMouse(record, made);
        } else {
            MSG key;
            if (ConvertKey(record, &key)) made.push_back(key);
        }
        // Locked anew, since the conversion above ran without the lock.
        std::scoped_lock lock(Wm().lock);
        ThreadState& state = CurrentThreadState();
        state.pending.insert(state.pending.end(), made.begin(), made.end());
    }
}

// Posts the character of a key press. The result tells whether msg was a key message, not whether
// a character came of it.
BOOL TranslateKey(const MSG* msg) {
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) {
        return msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP ? TRUE : FALSE;
    }
    wchar_t character;
    // The record's own character wins over the layout and takes no account of Shift or Control.
    if (msg->lPrivate & kHasCharacter) {
        character = static_cast<wchar_t>(msg->lPrivate & 0xFFFF);
    } else {
        std::scoped_lock lock(Wm().lock);
        const BYTE* keys = CurrentThreadState().keys;
        character = LayoutCharacter(static_cast<WORD>(msg->wParam), (keys[VK_SHIFT] & 0x80) != 0,
                                    (keys[VK_CONTROL] & 0x80) != 0);
    }
    if (character != 0) {
        // The character message keeps the lParam of its key press, and a system key gives
        // WM_SYSCHAR.
        PostMessageW(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, character,
                     msg->lParam);
    }
    return TRUE;
}

void SignalThread(DWORD thread, DWORD kinds) {
    // A thread without a queue is passed over.
    if (const auto queue = platform::detail::QueueOfThread(thread)) queue->SignalExternal(kinds);
}

}  // namespace platform::ui

namespace platform::ui_host {

// Unlike SendInput, it can feed a thread other than the calling one.
UINT InjectInput(DWORD thread_id, const INPUT* inputs, UINT count) {
    if (inputs == nullptr) return 0;
    return platform::ui::Queue(thread_id, count, inputs);
}

}  // namespace platform::ui_host

using platform::ui::Wm;

UINT SendInput(UINT count, LPINPUT inputs, int size) noexcept {
    // The size must match exactly, as the array is stepped through in units of INPUT.
    if (inputs == nullptr || size != static_cast<int>(sizeof(INPUT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        // Called for its effect before queuing, because SignalThread passes over a thread that has
        // no queue.
        platform::detail::CurrentQueue();
        return platform::ui::Queue(GetCurrentThreadId(), count, inputs);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

SHORT GetKeyState(int virtual_key) noexcept {
    std::scoped_lock lock(Wm().lock);
    // Follows the messages this thread has retrieved, so during the handling of a message it shows
    // the keys as of that message, whatever has been queued since.
    const BYTE value = platform::ui::CurrentThreadState().keys[virtual_key & 0xFF];
    // The down bit lands in the sign bit, so the result is negative while the key is held; bit 0
    // is the toggle.
    return static_cast<SHORT>(((value & 0x80) ? 0x8000 : 0) | (value & 0x01));
}

SHORT GetAsyncKeyState(int virtual_key) noexcept {
    std::scoped_lock lock(Wm().lock);
    // Follows input as soon as it is queued. Only the down bit is reported; the low bit stays 0.
    return static_cast<SHORT>((Wm().async_keys[virtual_key & 0xFF] & 0x80) ? 0x8000 : 0);
}

BOOL GetCursorPos(POINT* point) noexcept {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::scoped_lock lock(Wm().lock);
    *point = Wm().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) noexcept {
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Goes through the queue like any other input, so the cursor is kept on the screen and the
    // thread also gets a WM_MOUSEMOVE.
    input.mi = MOUSEINPUT{x, y, 0, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 0, 0};
    return SendInput(1, &input, sizeof input) == 1 ? TRUE : FALSE;
}

UINT GetDoubleClickTime() noexcept {
    std::scoped_lock lock(Wm().lock);
    return Wm().double_click_time;
}

BOOL SetDoubleClickTime(UINT milliseconds) noexcept {
    std::scoped_lock lock(Wm().lock);
    // Zero restores the default of 500 milliseconds.
    Wm().double_click_time = milliseconds == 0 ? 500 : milliseconds;
    return TRUE;
}
