// Focus, activation and capture, with the messages in the order Windows sends them: the old
// window is deactivated (WM_NCACTIVATE, WM_ACTIVATE) before the new one is activated, and the
// focus moves last, through the default handling of WM_ACTIVATE.
#include "user/focus.h"

#include "ui/window_manager.h"

#include "kernel/last_error.h"
#include "kernel/process.h"
#include "kernel/winerror.h"
#include "user/hook.h"
#include "user/message.h"

#include <algorithm>
#include <utility>

namespace platform::ui {
namespace {

// Tracks the active, focus and capture windows of each thread and the one foreground window shared
// by all of them. The state is read and changed under Wm().lock, but hooks and messages run with
// it released, so a handler may call back in and change things; that is why several steps look at
// the state again afterwards. SetFocus activates the top-level window first through ActivateWindow
// and then moves the focus. OnWindowGoing passes activation on through NextToActivate when a
// window goes.
bool IsOwnedBy(HWND hwnd, HWND owner) {
    std::scoped_lock lock(Wm().lock);
    for (const WmWindow* window = FindWm(hwnd); window != nullptr; window = FindWm(window->owner)) {
        if (window->owner == owner) return true;
    }
    return false;
}

// Children are left out because activation belongs to top-level windows; hidden and disabled ones
// cannot take it.
bool CanActivate(HWND hwnd) {
    const DWORD style = StyleOf(hwnd);
    return IsWindow(hwnd) && (style & WS_VISIBLE) && !(style & WS_DISABLED) && !(style & WS_CHILD);
}

// The window that takes the activation when hwnd goes: its owner, else the topmost other
// window of the thread that can be activated.
HWND NextToActivate(HWND hwnd) {
    HWND owner;
    std::vector<HWND> top;
    {
        // The candidates are copied under the lock and judged after it is released, in the order
        // of top_level.
        std::scoped_lock lock(Wm().lock);
        const WmWindow* window = FindWm(hwnd);
        owner = window ? window->owner : nullptr;
        for (HWND other : Wm().top_level) {
            if (FindWm(other)->thread == GetCurrentThreadId()) top.push_back(other);
        }
    }
    if (owner && CanActivate(owner)) return owner;
    for (HWND other : top) {
        // Windows owned by hwnd, directly or through a chain of owners, are passed over along with
        // hwnd itself.
        if (other != hwnd && CanActivate(other) && !IsOwnedBy(other, hwnd)) return other;
    }
    return nullptr;
}

// Climbs the parents, not the owners, so an owned dialog is its own top level. Null for an unknown
// window.
HWND TopLevelOf(HWND hwnd) {
    std::scoped_lock lock(Wm().lock);
    const WmWindow* window = FindWm(hwnd);
    while (window && window->parent) window = FindWm(window->parent);
    return window ? window->hwnd : nullptr;
}

}  // namespace

// Moves activation of the calling thread to hwnd, or to nothing when it is null. how goes into
// WM_ACTIVATE as WA_ACTIVE or WA_CLICKACTIVE.
void ActivateWindow(HWND hwnd, WORD how) {
    HWND old;
    {
        std::scoped_lock lock(Wm().lock);
        old = CurrentThreadState().active;
    }
    // Already active: no hook and no messages, but the foreground may have been elsewhere and is
    // taken back.
    if (old == hwnd) {
        std::scoped_lock lock(Wm().lock);
        if (hwnd) Wm().foreground = hwnd;
        return;
    }
    CBTACTIVATESTRUCT activate{how == WA_CLICKACTIVE, old};
    // A nonzero result from a hook forbids the activation, and nothing has changed yet at this
    // point. Giving activation up is not put to the hooks.
    if (hwnd && CallCbtHooks(HCBT_ACTIVATE, reinterpret_cast<WPARAM>(hwnd),
                             reinterpret_cast<LPARAM>(&activate)) != 0) {
        return;
    }
    {
        std::scoped_lock lock(Wm().lock);
        // Set before the messages go out, so a handler that calls GetActiveWindow sees the new
        // window.
        CurrentThreadState().active = hwnd;
        if (hwnd)
            Wm().foreground = hwnd;
        else if (Wm().foreground == old)
            Wm().foreground = nullptr;
    }
    // The hook ran in between and may have destroyed the old window.
    if (old && IsWindow(old)) {
        SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    }
    // No window gets WM_ACTIVATE here, so nothing else would take the focus away; it is cleared by
    // hand.
    if (hwnd == nullptr) {
        const HWND focus = GetFocus();
        if (focus) {
            {
                std::scoped_lock lock(Wm().lock);
                CurrentThreadState().focus = nullptr;
            }
            SendMessageW(focus, WM_KILLFOCUS, 0, 0);
        }
        return;
    }
    // Raises the window. SWP_NOACTIVATE keeps this call from starting another activation.
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageW(hwnd, WM_NCACTIVATE, TRUE, 0);
    // The high word tells the window whether it is minimized.
    SendMessageW(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd) ? 1 : 0),
                 reinterpret_cast<LPARAM>(old));
}

// Hiding passes on activation alone; destroying also takes the focus and the capture from the
// window and its children.
void OnWindowGoing(HWND hwnd, bool destroying) {
    if (GetActiveWindow() == hwnd) ActivateWindow(NextToActivate(hwnd), WA_ACTIVE);
    if (!destroying) return;
    // Read after the activation above, which may already have moved the focus to another window.
    const HWND focus = GetFocus();
    if (focus == hwnd || IsChild(hwnd, focus)) {
        {
            std::scoped_lock lock(Wm().lock);
            CurrentThreadState().focus = nullptr;
        }
        SendMessageW(focus, WM_KILLFOCUS, 0, 0);
    }
    if (GetCapture() == hwnd || IsChild(hwnd, GetCapture())) ReleaseCapture();
}

}  // namespace platform::ui

using platform::ui::CurrentThreadState;
using platform::ui::Wm;

HWND SetFocus(HWND hwnd) noexcept {
    HWND old;
    {
        std::scoped_lock lock(Wm().lock);
        old = CurrentThreadState().focus;
        if (hwnd != nullptr) {
            const platform::ui::WmWindow* window = platform::ui::FindWm(hwnd);
            // The focus belongs to a thread, so a window of another thread is refused like an
            // unknown one.
            if (window == nullptr || window->thread != GetCurrentThreadId()) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
        }
    }
    // A disabled window is refused without setting an error code.
    if (hwnd != nullptr && !IsWindowEnabled(hwnd)) return nullptr;
    if (platform::ui::CallCbtHooks(HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hwnd),
                                   reinterpret_cast<LPARAM>(old)) != 0) {
        return nullptr;
    }
    // The result is the focus before the call, whatever the activation below does with it.
    const HWND before = old;
    if (hwnd != nullptr) {
        const HWND top = platform::ui::TopLevelOf(hwnd);
        if (top != GetActiveWindow()) {
            platform::ui::ActivateWindow(top, WA_ACTIVE);
            std::scoped_lock lock(Wm().lock);
            // Activation may have moved the focus through WM_ACTIVATE, so the window that is to
            // lose it must be read again.
            old = CurrentThreadState().focus;
        }
    }
    // Either hwnd had the focus all along or the activation just gave it; sending the messages
    // again would report a change that did not happen.
    if (old == hwnd) return before;
    {
        std::scoped_lock lock(Wm().lock);
        CurrentThreadState().focus = hwnd;
    }
    if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The WM_KILLFOCUS handler may have moved the focus on, and then hwnd must not be told that it
    // has it.
    if (hwnd && GetFocus() == hwnd) {
        SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return before;
}

HWND GetFocus() noexcept {
    std::scoped_lock lock(Wm().lock);
    return CurrentThreadState().focus;
}

HWND SetActiveWindow(HWND hwnd) noexcept {
    if (hwnd != nullptr) {
        std::scoped_lock lock(Wm().lock);
        const platform::ui::WmWindow* window = platform::ui::FindWm(hwnd);
        // Only a top-level window of this thread will do. Null is let through and deactivates the
        // current one.
        if (window == nullptr || window->thread != GetCurrentThreadId() || window->parent) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    const HWND old = GetActiveWindow();
    platform::ui::ActivateWindow(hwnd, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() noexcept {
    std::scoped_lock lock(Wm().lock);
    return CurrentThreadState().active;
}

BOOL SetForegroundWindow(HWND hwnd) noexcept {
    // A child is accepted and stands for its top-level window.
    const HWND top = platform::ui::TopLevelOf(hwnd);
    if (top == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    platform::ui::ActivateWindow(top, WA_ACTIVE);
    return TRUE;
}

HWND GetForegroundWindow() noexcept {
    std::scoped_lock lock(Wm().lock);
    return Wm().foreground;
}

// SetForegroundWindow asks for no permission here, so there is nothing to grant.
BOOL AllowSetForegroundWindow(DWORD) noexcept { return TRUE; }

HWND SetCapture(HWND hwnd) noexcept {
    HWND old;
    {
        std::scoped_lock lock(Wm().lock);
        // Null or an unknown window leaves the capture as it was; ReleaseCapture is the way to
        // give it up.
        if (platform::ui::FindWm(hwnd) == nullptr) return nullptr;
        old = std::exchange(CurrentThreadState().capture, hwnd);
    }
    // Taking the capture again for the same window sends nothing.
    if (old && old != hwnd) {
        SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    return old;
}

BOOL ReleaseCapture() noexcept {
    HWND old;
    {
        std::scoped_lock lock(Wm().lock);
        // Cleared before the message, so a handler that calls ReleaseCapture again finds nothing
        // to release.
        old = std::exchange(CurrentThreadState().capture, nullptr);
    }
    if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() noexcept {
    std::scoped_lock lock(Wm().lock);
    return CurrentThreadState().capture;
}
