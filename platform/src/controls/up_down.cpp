// The up-down control: range, position and buddy; the arrows and the buddy's arrow keys move
// it, with UDN_DELTAPOS before and a scroll message after.
#include "controls/up_down.h"

#include "ui/control_base.h"

#include "controls/controls_internal.h"
#include "user/controls.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>

namespace platform::ui {
namespace {

// Each up-down window has an UpDown model that its window procedure looks up for every message,
// and both mouse clicks and the buddy's arrow keys change it through Step. With UDS_SETBUDDYINT
// the buddy's text acts as a second copy of the position: it is parsed before a step, a set or a
// get, and rewritten after a step or a set, so what the user types counts. Arrow keys are caught
// by subclassing the buddy, and a mutex-guarded map shared by all up-downs links each subclassed
// buddy to its former procedure and its up-down.
constexpr WORD kThumbPosition = 4;     // SB_THUMBPOSITION
constexpr WORD kEndScroll = 8;         // SB_ENDSCROLL
constexpr UINT kScrollLeft = 0x0002;   // DFCS_SCROLLLEFT
constexpr UINT kScrollRight = 0x0003;  // DFCS_SCROLLRIGHT

struct UpDown {
    int low = 100, high = 0;  // as Windows starts: the up arrow lowers the number
    int pos = 0;
    int base = 10;
    HWND buddy = nullptr;
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

// low may be the larger end, as it is by default, so clamping goes through these two; std::clamp
// with its bounds reversed is undefined.
int Lowest(const UpDown& u) { return std::min(u.low, u.high); }
int Highest(const UpDown& u) { return std::max(u.low, u.high); }

std::wstring Format(HWND hwnd, const UpDown& u) {
    if (u.base == 16) {
        // Room for "0x", eight digits and the terminator. 255 gives 0x00FF, and -1 gives
        // 0xFFFFFFFF because the value is printed unsigned.
        wchar_t text[16];
        swprintf(text, 16, L"0x%04X", static_cast<unsigned>(u.pos));
        return text;
    }
    // Widening first keeps the absolute value of the smallest int defined. The sign goes on last
    // so that the grouping counts digits alone.
    std::wstring digits = std::to_wstring(std::abs(static_cast<long long>(u.pos)));
    if (!(Style(hwnd) & UDS_NOTHOUSANDS)) {
        // Works from the right so that an insertion doesn't shift the places still to come:
        // 1234567 is split at 4, then at 1. Three digits start at 0 and get no separator.
        for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
            digits.insert(static_cast<std::size_t>(at), 1, L'\u00A0');
        }
    }
    return (u.pos < 0 ? L"-" : L"") + digits;
}

void ShowInBuddy(HWND hwnd, const UpDown& u) {
    if (u.buddy == nullptr || !(Style(hwnd) & UDS_SETBUDDYINT)) return;
    SetWindowTextW(u.buddy, Format(hwnd, u).c_str());
}

// The buddy's number; false when its text is no number.
bool ReadBuddy(HWND hwnd, const UpDown& u, int& value) {
    // On every false return value is left as it was, so callers can preset a fallback.
    if (u.buddy == nullptr || !(Style(hwnd) & UDS_SETBUDDYINT)) return false;
    std::wstring text = WindowText(u.buddy);
    // Removes the separators Format inserts; wcstol would otherwise stop at the first one and the
    // text would count as no number.
    std::erase_if(text, [](wchar_t c) { return c == L'\u00A0' || c == L' ' || c == L','; });
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    const long parsed = std::wcstol(text.c_str(), &end, u.base == 16 ? 16 : 10);
    // The whole text must be consumed: "12a" stops at the a and is rejected.
    if (end == nullptr || *end != L'\0') return false;
    value = static_cast<int>(parsed);
    return true;
}

// The buddy's text, when it holds a number, is the position.
void Refresh(HWND hwnd, UpDown& u) {
    int value = 0;
    if (ReadBuddy(hwnd, u, value)) u.pos = std::clamp(value, Lowest(u), Highest(u));
}

// One step by the user: towards high for the up arrow.
void Step(HWND hwnd, UpDown& u, int direction) {
    // Takes in what was typed since the last change, or the step would start from an outdated
    // number.
    Refresh(hwnd, u);
    // With low 100 and high 0 the up arrow gives -1, so 50 becomes 49; with low 0 and high 100 it
    // gives +1.
    const int delta = (u.high >= u.low ? 1 : -1) * direction;
    NMUPDOWN change{};
    change.iPos = u.pos;
    change.iDelta = delta;
    // A nonzero answer cancels the step. The receiver may also rewrite iDelta, which is why the
    // next line reads it from the structure and not from delta.
    if (SendNotify(hwnd, UDN_DELTAPOS, change.hdr) != 0) return;
    int next = u.pos + change.iDelta;
    if (next > Highest(u) || next < Lowest(u)) {
        if (!(Style(hwnd) & UDS_WRAP)) {
            next = std::clamp(next, Lowest(u), Highest(u));
        } else {
            // Wrapping lands on the opposite end however far the step overshoots: in 0 to 100, 98
            // plus 5 gives 0, not 2.
            next = next > Highest(u) ? Lowest(u) : Highest(u);
        }
    }
    // At an end without wrapping nothing has moved, so neither the buddy nor the parent hears of
    // it.
    if (next == u.pos) return;
    u.pos = next;
    ShowInBuddy(hwnd, u);
    if (const HWND parent = NotifyTarget(hwnd)) {
        const UINT scroll = (Style(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        // Only 16 bits of the position fit here: 70000 arrives as 4464. UDM_GETPOS32 returns the
        // full number.
        SendMessageW(parent, scroll, MAKEWPARAM(kThumbPosition, static_cast<WORD>(u.pos)),
                     reinterpret_cast<LPARAM>(hwnd));
        SendMessageW(parent, scroll, MAKEWPARAM(kEndScroll, static_cast<WORD>(u.pos)),
                     reinterpret_cast<LPARAM>(hwnd));
    }
}

// The buddies whose arrow keys move an up-down (UDS_ARROWKEYS): their own procedure and the
// up-down.
struct Buddy {
    WNDPROC previous = nullptr;
    HWND up_down = nullptr;
};
std::mutex& BuddyLock() {
    static std::mutex lock;
    return lock;
}
// Hold BuddyLock for as long as the map or an iterator into it is in use.
std::map<HWND, Buddy>& Buddies() {
    static std::map<HWND, Buddy> buddies;
    return buddies;
}

LRESULT BuddyProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // A copy, so that the lock is released before any call below. Step can set the buddy's text,
    // which re-enters this procedure on the same thread, and std::mutex can't be locked twice.
    Buddy buddy;
    {
        std::scoped_lock lock(BuddyLock());
        const auto it = Buddies().find(hwnd);
        if (it == Buddies().end()) return DefWindowProcW(hwnd, message, wparam, lparam);
        buddy = it->second;
        // The window handle may be reused later, so the entry must not outlive the window. The
        // copy still lets the former procedure receive this last message.
        if (message == WM_NCDESTROY) Buddies().erase(it);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(buddy.previous));
    }
    if (message == WM_KEYDOWN && (wparam == VK_UP || wparam == VK_DOWN) &&
        IsWindow(buddy.up_down)) {
        if (auto* u = ModelOf<UpDown>(buddy.up_down)) {
            Step(buddy.up_down, *u, wparam == VK_UP ? 1 : -1);
            // The key is used up here, so an edit buddy doesn't also move its caret. Without a
            // live up-down the key falls through to the former procedure.
            return 0;
        }
    }
    return CallWindowProcW(buddy.previous, hwnd, message, wparam, lparam);
}

void WatchKeys(HWND buddy, HWND up_down) {
    std::scoped_lock lock(BuddyLock());
    auto it = Buddies().find(buddy);
    // An already subclassed buddy is only pointed at the new up-down. Subclassing it again would
    // store BuddyProcedure as its own predecessor, and CallWindowProcW would recurse without end.
    if (it != Buddies().end()) {
        it->second.up_down = up_down;
        return;
    }
    const auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyProcedure)));
    Buddies().emplace(buddy, Buddy{previous, up_down});
}

void Forget(HWND up_down) {
    std::scoped_lock lock(BuddyLock());
    for (auto& [hwnd, buddy] : Buddies()) {
        // The entry stays because the buddy is still subclassed and needs its former procedure;
        // only the link is cut.
        if (buddy.up_down == up_down) buddy.up_down = nullptr;
    }
}

HWND SetBuddy(HWND hwnd, UpDown& u, HWND buddy) {
    const HWND before = u.buddy;
    // Cuts the old buddy's keys loose before the new one is taken. A null or dead handle therefore
    // simply detaches.
    Forget(hwnd);
    u.buddy = IsWindow(buddy) ? buddy : nullptr;
    if (u.buddy == nullptr) return before;
    const DWORD style = Style(hwnd);
    if (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
        RECT rect;
        GetWindowRect(u.buddy, &rect);
        // GetWindowRect answers in screen coordinates, while SetWindowPos places a child relative
        // to its parent's client area.
        POINT origin{rect.left, rect.top};
        if (const HWND parent = GetParent(u.buddy)) ScreenToClient(parent, &origin);
        RECT own;
        GetWindowRect(hwnd, &own);
        const int width = own.right - own.left;
        // The pair shares the buddy's old rectangle: a buddy 100 wide with an up-down 16 wide
        // shrinks to 84. If both alignment styles are set, right wins.
        const int buddy_width = rect.right - rect.left - width;
        const int height = rect.bottom - rect.top;
        if (style & UDS_ALIGNRIGHT) {
            SetWindowPos(u.buddy, nullptr, origin.x, origin.y, buddy_width, height, SWP_NOZORDER);
            SetWindowPos(hwnd, nullptr, origin.x + buddy_width, origin.y, width, height,
                         SWP_NOZORDER);
        } else {
            SetWindowPos(hwnd, nullptr, origin.x, origin.y, width, height, SWP_NOZORDER);
            SetWindowPos(u.buddy, nullptr, origin.x + width, origin.y, buddy_width, height,
                         SWP_NOZORDER);
        }
    }
    if (style & UDS_ARROWKEYS) WatchKeys(u.buddy, hwnd);
    ShowInBuddy(hwnd, u);
    return before;
}

void Paint(HWND hwnd, HDC hdc) {
    RECT client;
    GetClientRect(hwnd, &client);
    const bool horizontal = (Style(hwnd) & UDS_HORZ) != 0;
    // The halves must meet where the WM_LBUTTONDOWN test divides them, or a click would work the
    // wrong arrow.
    RECT first = client, second = client;
    if (horizontal) {
        first.right = second.left = (client.left + client.right) / 2;
    } else {
        first.bottom = second.top = (client.top + client.bottom) / 2;
    }
    DrawFrameControl(hdc, &first, DFC_SCROLL, horizontal ? kScrollLeft : DFCS_SCROLLUP);
    DrawFrameControl(hdc, &second, DFC_SCROLL, horizontal ? kScrollRight : DFCS_SCROLLDOWN);
}

LRESULT UpDownProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        UpDown* u = AttachModel<UpDown>(hwnd, message);
        if (u == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        switch (message) {
            case WM_CREATE:
                // The automatic buddy is the window just before this one in z-order.
                if (Style(hwnd) & UDS_AUTOBUDDY) SetBuddy(hwnd, *u, GetWindow(hwnd, GW_HWNDPREV));
                return 0;
            case WM_DESTROY:
                Forget(hwnd);
                return 0;
            case UDM_SETRANGE:
                // The low word is the high end. Both words are sign-extended, so 0xFFFF means -1.
                u->high = static_cast<short>(LOWORD(lparam));
                u->low = static_cast<short>(HIWORD(lparam));
                u->pos = std::clamp(u->pos, Lowest(*u), Highest(*u));
                return 0;
            case UDM_GETRANGE:
                return MAKELONG(static_cast<WORD>(u->high), static_cast<WORD>(u->low));
            case UDM_SETRANGE32:
                u->low = static_cast<int>(wparam);
                u->high = static_cast<int>(lparam);
                u->pos = std::clamp(u->pos, Lowest(*u), Highest(*u));
                return 0;
            case UDM_GETRANGE32:
                if (auto* low = reinterpret_cast<int*>(wparam)) *low = u->low;
                if (auto* high = reinterpret_cast<int*>(lparam)) *high = u->high;
                return 0;
            case UDM_SETPOS:
            case UDM_SETPOS32: {
                // Makes the returned former position include what was typed in the buddy.
                Refresh(hwnd, *u);
                const int before = u->pos;
                const int value = message == UDM_SETPOS ? static_cast<short>(LOWORD(lparam))
                                                        : static_cast<int>(lparam);
                u->pos = std::clamp(value, Lowest(*u), Highest(*u));
                ShowInBuddy(hwnd, *u);
                return before;
            }
            case UDM_GETPOS:
            case UDM_GETPOS32: {
                int value = u->pos;
                const bool has_buddy = u->buddy != nullptr && (Style(hwnd) & UDS_SETBUDDYINT);
                // Having no buddy to read is no error: value then keeps the stored position. A
                // number outside the range is clamped and not reported either.
                const bool bad = has_buddy && !ReadBuddy(hwnd, *u, value);
                if (!bad) u->pos = std::clamp(value, Lowest(*u), Highest(*u));
                if (message == UDM_GETPOS32) {
                    if (auto* error = reinterpret_cast<BOOL*>(lparam)) *error = bad ? TRUE : FALSE;
                    return u->pos;
                }
                return MAKELONG(static_cast<WORD>(u->pos), bad ? 1 : 0);
            }
            case UDM_SETBUDDY:
                return reinterpret_cast<LRESULT>(
                    SetBuddy(hwnd, *u, reinterpret_cast<HWND>(wparam)));
            case UDM_GETBUDDY:
                return reinterpret_cast<LRESULT>(u->buddy);
            case UDM_SETBASE: {
                // 0 signals a refused base, which can't be confused with a former base of 10 or
                // 16.
                if (wparam != 10 && wparam != 16) return 0;
                const int before = u->base;
                u->base = static_cast<int>(wparam);
                ShowInBuddy(hwnd, *u);
                return before;
            }
            case UDM_GETBASE:
                return u->base;
            case WM_LBUTTONDOWN: {
                RECT client;
                GetClientRect(hwnd, &client);
                const bool first = (Style(hwnd) & UDS_HORZ)
                                       ? GET_X_LPARAM(lparam) < (client.left + client.right) / 2
                                       : GET_Y_LPARAM(lparam) < (client.top + client.bottom) / 2;
                // The up (or right) arrow raises the position.
                const bool raise = (Style(hwnd) & UDS_HORZ) ? !first : first;
                Step(hwnd, *u, raise ? 1 : -1);
                return 0;
            }
        }
        // Messages the switch didn't answer come here; an empty result means painting didn't
        // handle them, and the default procedure does.
        if (const auto painted =
                HandlePaint(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, hdc); })) {
            return *painted;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    } catch (...) {
        // The procedure is noexcept, so an exception that got past this point would end the
        // process.
        return 0;
    }
}

}  // namespace

bool RegisterUpDownClass() {
    return RegisterControlClass(UPDOWN_CLASSW, &UpDownProcedure, CS_DBLCLKS);
}

}  // namespace platform::ui
