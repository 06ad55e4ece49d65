// Painting state: each window's invalid area (kept as its bounds), WM_PAINT handed out when the
// queue has nothing else, each window once per round, and the state of standard scroll bars.
#include "user/paint.h"

#include "gdi/gdi_state.h"
#include "ui/window_manager.h"

#include "kernel/last_error.h"
#include "kernel/process.h"
#include "kernel/winerror.h"
#include "user/message.h"
#include "user/message_clock.h"

#include <algorithm>

namespace platform::ui {
namespace {

// Keeps one bounding rectangle per window of the area due a repaint and serves the painting and
// scroll bar calls from that state. InvalidateRect grows the rectangle and signals the threads
// concerned, TakePaintMessage picks a due window of the calling thread, and BeginPaint takes the
// rectangle over, clears it and makes the drawing context that EndPaint releases. UpdateWindow
// sends WM_PAINT without the queue. Threads share the window records under Wm().lock, which is let
// go before a message is sent. The scroll bar calls only store and clamp numbers; they draw
// nothing.
bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// An empty side is ignored rather than merged. Otherwise the zero rectangle of a valid window
// would stretch the bounds to the origin: joined with {10,10,20,20} it would give {0,0,20,20}.
RECT Union(const RECT& a, const RECT& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that don't meet would give reversed edges, so the result is reduced to the zero
    // rectangle.
    return IsEmpty(r) ? RECT{} : r;
}

// The client area in its own coordinates, so left and top are 0. A window from 100 to 300 with
// insets of 4 on both sides is 192 wide; insets larger than the window give 0, not a negative
// size.
RECT ClientOf(const WmWindow& window) {
    return RECT{
        0, 0,
        std::max<LONG>(
            window.rect.right - window.rect.left - window.insets.left - window.insets.right, 0),
        std::max<LONG>(
            window.rect.bottom - window.rect.top - window.insets.top - window.insets.bottom, 0)};
}

// Under the lock: adds client rect area to a window and, without WS_CLIPCHILDREN, to the
// children it covers; the threads to wake.
void InvalidateLocked(WmWindow& window, const RECT& area, bool erase, std::vector<DWORD>& wake) {
    // With redraw off the request is dropped, not remembered, and the children are not visited
    // either.
    if (!window.redraw) return;
    const RECT clipped = Intersect(area, ClientOf(window));
    if (IsEmpty(clipped)) return;
    if (!window.invalid) {
        // Newly invalid: due a paint in the current round.
        wake.push_back(window.thread);
        // A value that differs from the thread's current round lets the window be offered again
        // even if it already had its paint in this round. A window that was invalid before keeps
        // its round, so repeated invalidation can't push it ahead of the others.
        window.paint_round = ~0u;
    }
    window.invalid = true;
    window.erase = window.erase || erase;
    window.update = Union(window.update, clipped);
    if (StyleOf(window.hwnd) & WS_CLIPCHILDREN) return;
    for (HWND child_handle : window.children) {
        WmWindow* child = FindWm(child_handle);
        if (child == nullptr || !(StyleOf(child_handle) & WS_VISIBLE)) continue;
        // The child's rectangle is relative to this client area, and its insets lead on to its own
        // client origin. With rect.left 10 and an inset of 2, dx is 12, so an area starting at 15
        // here starts at 3 in the child. The recursive call clips the rest.
        const LONG dx = child->rect.left + child->insets.left;
        const LONG dy = child->rect.top + child->insets.top;
        const RECT in_child{clipped.left - dx, clipped.top - dy, clipped.right - dx,
                            clipped.bottom - dy};
        InvalidateLocked(*child, in_child, erase, wake);
    }
}

bool Paintable(HWND hwnd) { return IsWindowVisible(hwnd); }

// SB_HORZ and SB_VERT serve directly as indexes into bars, so another bar value must be refused
// before the lookup. Null covers both a missing window and a wrong bar; the callers tell them
// apart for the error code.
ScrollBar* BarOf(WmWindow* window, int bar) {
    if (window == nullptr || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
    return &window->bars[bar];
}

// Restores the bar's rule after a change: the page is no longer than the range, and the position
// lies between min and the last place where a full page still fits. For 0 to 99 with a page of 10
// that place is 99 - 9 = 90. A page of 0 counts as 1, so the position may reach max. The sums use
// long long because max - min + 1 can overflow an int.
void ClampBar(ScrollBar& bar) {
    const long long range = static_cast<long long>(bar.max) - bar.min + 1;
    if (range <= 0) {
        bar.page = 0;
    } else if (bar.page > range) {
        bar.page = static_cast<UINT>(range);
    }
    const long long top = static_cast<long long>(bar.max) -
                          std::max<long long>(static_cast<long long>(bar.page) - 1, 0);
    bar.pos = static_cast<int>(
        std::clamp<long long>(bar.pos, bar.min, std::max<long long>(top, bar.min)));
}

}  // namespace

bool TakePaintMessage(MSG* msg, HWND filter_hwnd, UINT min, UINT max, bool remove) {
    // A filter of -1 asks only for messages that belong to no window, and a paint always belongs
    // to one.
    if (filter_hwnd == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return false;
    if (!((min == 0 && max == 0) || (WM_PAINT >= min && WM_PAINT <= max))) return false;
    // Parents before children: walk the tree from the top-level windows.
    std::vector<HWND> order;
    {
        std::scoped_lock lock(Wm().lock);
        // The vector works as a stack, so the handles go in reversed to come out in their list
        // order. A parent is taken off before its children are added, which puts it ahead of them.
        std::vector<HWND> pending(Wm().top_level.rbegin(), Wm().top_level.rend());
        while (!pending.empty()) {
            const HWND hwnd = pending.back();
            pending.pop_back();
            const WmWindow* window = FindWm(hwnd);
            // A window of another thread is skipped together with its whole subtree.
            if (window == nullptr || window->thread != GetCurrentThreadId()) continue;
            order.push_back(hwnd);
            pending.insert(pending.end(), window->children.rbegin(), window->children.rend());
        }
    }
    bool offered_before = false;
    for (HWND hwnd : order) {
        if (filter_hwnd != nullptr && hwnd != filter_hwnd && !IsChild(filter_hwnd, hwnd)) continue;
        if (!Paintable(hwnd)) continue;
        std::scoped_lock lock(Wm().lock);
        // The lock was released after the walk, so the window may have gone since; it is looked up
        // afresh.
        WmWindow* window = FindWm(hwnd);
        ThreadState& state = CurrentThreadState();
        if (window == nullptr || !window->invalid || !window->redraw) continue;
        // A window stays invalid until it is validated, so the round stops one that never
        // validates from being offered without end. With A and B invalid, successive removing
        // looks give A, then B, then nothing, which ends the round; the look after that gives A
        // again.
        if (window->paint_round == state.paint_round) {
            offered_before = true;
            continue;
        }
        // A look that doesn't remove leaves the window due, so the next look finds the same paint.
        if (remove) window->paint_round = state.paint_round;
        *msg = MSG{hwnd,        WM_PAINT, 0, 0, static_cast<DWORD>(platform::detail::ClockNow()),
                   Wm().cursor, 0};
        return true;
    }
    // Every window waiting for a paint had one in this round: the round ends, and the queue
    // counts as empty until the next look.
    if (offered_before) {
        std::scoped_lock lock(Wm().lock);
        ++CurrentThreadState().paint_round;
    }
    return false;
}

}  // namespace platform::ui

using platform::ui::FindWm;
using platform::ui::Wm;
using platform::ui::WmWindow;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) noexcept {
    std::vector<DWORD> wake;
    {
        std::scoped_lock lock(Wm().lock);
        WmWindow* window = FindWm(hwnd);
        if (window == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // A null rectangle stands for the whole client area.
        platform::ui::InvalidateLocked(*window, rect ? *rect : platform::ui::ClientOf(*window),
                                       erase != FALSE, wake);
    }
    // Done with the lock released. The list holds a thread once for each window that became
    // invalid, so a window that was already waiting causes no further signal.
    for (DWORD thread : wake) platform::ui::SignalThread(thread, QS_PAINT);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) noexcept {
    std::scoped_lock lock(Wm().lock);
    WmWindow* window = FindWm(hwnd);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The area is kept as its bounds: a rectangle validates it only when it covers them.
    const RECT& u = window->update;
    // With bounds of {0,0,100,100}, validating {0,0,50,100} changes nothing, since a partly valid
    // area can't be recorded.
    if (rect == nullptr || (rect->left <= u.left && rect->top <= u.top && rect->right >= u.right &&
                            rect->bottom >= u.bottom)) {
        window->invalid = false;
        window->erase = false;
        window->update = RECT{};
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) noexcept {
    std::scoped_lock lock(Wm().lock);
    const WmWindow* window = FindWm(hwnd);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only reports the area: the window stays invalid, and the erase argument is ignored. A null
    // rect is allowed when just the answer matters.
    if (rect) *rect = window->invalid ? window->update : RECT{};
    return window->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) noexcept {
    bool invalid;
    {
        std::scoped_lock lock(Wm().lock);
        const WmWindow* window = FindWm(hwnd);
        if (window == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        invalid = window->invalid && window->redraw;
    }
    // Sent after the lock is released, because the handler is expected to call BeginPaint, which
    // takes the same lock. The window's round is left alone.
    if (invalid && IsWindowVisible(hwnd)) SendMessageW(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) noexcept {
    if (paint == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool erase;
    RECT client;
    {
        std::scoped_lock lock(Wm().lock);
        WmWindow* window = FindWm(hwnd);
        if (window == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        *paint = PAINTSTRUCT{};
        paint->rcPaint = window->invalid ? window->update : RECT{};
        erase = window->erase;
        // The area is cleared before any drawing, so what is invalidated while the window paints
        // counts as new and leads to another WM_PAINT.
        window->invalid = false;
        window->erase = false;
        window->update = RECT{};
        window->painting = true;
        client = platform::ui::ClientOf(*window);
    }
    const RECT& area = paint->rcPaint;
    // True when the update area covers a client area that isn't empty, so that the context is told
    // of a full repaint.
    const bool whole = area.left <= 0 && area.top <= 0 && area.right >= client.right &&
                       area.bottom >= client.bottom && !platform::ui::IsEmpty(client);
    try {
        paint->hdc = platform::gdi::detail::CreateWindowDc(hwnd, client, &area, whole);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The erase message goes out with the lock released and the new context in wParam. A zero
    // reply means that the background was not erased, and fErase passes that duty on to the
    // caller.
    if (erase) {
        paint->fErase =
            SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0;
    }
    return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) noexcept {
    // The context is released before the window is looked up, so it is given back even when the
    // window was destroyed during the paint.
    if (paint != nullptr && paint->hdc != nullptr) {
        platform::gdi::detail::ReleaseWindowDc(paint->hdc);
    }
    std::scoped_lock lock(Wm().lock);
    WmWindow* window = FindWm(hwnd);
    if (window == nullptr) return FALSE;
    window->painting = false;
    return TRUE;
}

HDC GetDC(HWND hwnd) noexcept {
    RECT client;
    {
        std::scoped_lock lock(Wm().lock);
        // A null window stands for the whole screen.
        if (hwnd == nullptr) {
            const SIZE screen = platform::ui::ScreenSize();
            client = RECT{0, 0, screen.cx, screen.cy};
        } else {
            const WmWindow* window = FindWm(hwnd);
            if (window == nullptr) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            client = platform::ui::ClientOf(*window);
        }
    }
    try {
        // No update area is passed, so unlike BeginPaint this neither reads nor clears what is
        // waiting for a paint.
        return platform::gdi::detail::CreateWindowDc(hwnd, client, nullptr, false);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HDC GetWindowDC(HWND hwnd) noexcept { return GetDC(hwnd); }

int ReleaseDC(HWND, HDC hdc) noexcept {
    return platform::gdi::detail::ReleaseWindowDc(hdc) ? 1 : 0;
}

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL) noexcept {
    if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::scoped_lock lock(Wm().lock);
    platform::ui::ScrollBar* state = platform::ui::BarOf(FindWm(hwnd), bar);
    if (state == nullptr) {
        SetLastError(FindWm(hwnd) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (info->fMask & SIF_RANGE) {
        state->min = info->nMin;
        state->max = info->nMax;
    }
    if (info->fMask & SIF_PAGE) state->page = info->nPage;
    if (info->fMask & SIF_POS) state->pos = info->nPos;
    // Clamping waits until the masked fields are in, so a new position is judged by the new range
    // and page. Setting 0 to 99, page 10 and position 95 in one call stores and returns 90.
    platform::ui::ClampBar(*state);
    return state->pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) noexcept {
    if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::scoped_lock lock(Wm().lock);
    const platform::ui::ScrollBar* state = platform::ui::BarOf(FindWm(hwnd), bar);
    if (state == nullptr) {
        SetLastError(FindWm(hwnd) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (info->fMask & SIF_RANGE) {
        info->nMin = state->min;
        info->nMax = state->max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = state->page;
    if (info->fMask & SIF_POS) info->nPos = state->pos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = state->track;
    // A mask that names none of the known fields fills nothing in and counts as failure.
    return (info->fMask & SIF_ALL) != 0 ? TRUE : FALSE;
}

int SetScrollPos(HWND hwnd, int bar, int position, BOOL redraw) noexcept {
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
    // Read first, because the return value is the position before the change. A missing window or
    // wrong bar ends the call here, with the error already set.
    if (!GetScrollInfo(hwnd, bar, &info)) return 0;
    const int before = info.nPos;
    info.nPos = position;
    SetScrollInfo(hwnd, bar, &info, redraw);
    return before;
}

int GetScrollPos(HWND hwnd, int bar) noexcept {
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) noexcept {
    // The difference is taken in long long, as it may not fit an int: from -2147483648 to 0 it is
    // 2147483648, one above the limit, and is refused.
    if (static_cast<long long>(max) - min > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_SCROLLBAR_RANGE);
        return FALSE;
    }
    SCROLLINFO info{sizeof info, SIF_RANGE, min, max, 0, 0, 0};
    return SetScrollInfo(hwnd, bar, &info, redraw) >= 0 || IsWindow(hwnd) ? TRUE : FALSE;
}
