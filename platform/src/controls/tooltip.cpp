// Tooltips: the tools, the tool under the pointer and the tip window's own timers. Tools with
// TTF_SUBCLASS get their window procedure wrapped so that mouse messages are relayed.
#include "controls/tooltip.h"

#include "ui/control_base.h"

#include "controls/controls_internal.h"
#include "kernel/module_resources.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/rect.h"
#include "user/timer.h"

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

// Shows a small popup text window after the pointer has rested on a registered tool. Mouse
// messages reach it through TTM_RELAYEVENT, sent by the owner or by WrappedProcedure, and Relay
// turns them into a current tool through ToolAt and Track. Track starts the timers, the initial
// one leads to Show, and the others or a button press lead to Hide. The tip's state lives in one
// Tooltip per window. The map of wrapped windows is shared by the tips and guarded by its own
// mutex, which is released before messages are relayed.
constexpr UINT_PTR kInitialTimer = 1;
constexpr UINT_PTR kAutoPopTimer = 2;
// While a tool is under the pointer: whether it still is, for pointers that leave without a
// relayed message.
constexpr UINT_PTR kLeaveTimer = 3;
// Milliseconds between two checks, so a tip outlives an unnoticed departure of the pointer by
// about a tenth of a second.
constexpr UINT kLeaveCheck = 100;
// Show adds this on both sides of the measured text and Paint takes it off again, so the two must
// use the same value.
constexpr int kMargin = 3;

// info.lpszText tells where the text comes from: the callback marker, a string resource id, or
// null when the characters are in text. StoreText sets this up and TextOf reads it back.
struct Tool {
    TOOLINFOW info{};
    std::wstring text;
};

// State of one tooltip window. current is an index into tools, so whatever removes or reorders
// tools has to adjust it.
struct Tooltip {
    std::vector<Tool> tools;
    bool active = true;
    int initial = -1, autopop = -1, reshow = -1;  // -1: from the double-click time
    int max_width = -1;
    std::optional<std::size_t> current;  // the tool under the pointer
    bool shown = false;
    bool spent = false;  // shown or refused for the current tool; again only on another tool
    // Kept from the moment of showing, so that repainting does not ask the owner for the text
    // again.
    std::wstring shown_text;
    // The handle given by WM_SETFONT, which this code uses but does not delete.
    HFONT font = nullptr;
};

// A delay that was set wins, including zero; a negative one falls back to the double-click time.
// With 500 ms there, the defaults are 500 initial, 5000 until the tip goes and 100 for moving on
// from a shown tip. Other kinds, such as TTDT_AUTOMATIC, give the double-click time itself.
int Delay(const Tooltip& t, WPARAM kind) {
    const int base = static_cast<int>(GetDoubleClickTime());
    switch (kind) {
        case TTDT_INITIAL:
            return t.initial >= 0 ? t.initial : base;
        case TTDT_AUTOPOP:
            return t.autopop >= 0 ? t.autopop : base * 10;
        case TTDT_RESHOW:
            return t.reshow >= 0 ? t.reshow : base / 5;
    }
    return base;
}

// The window whose mouse messages matter for the tool, and so the one to wrap: with TTF_IDISHWND
// the id is itself a window handle, otherwise the tool is an area of its owner.
HWND ToolWindow(const TOOLINFOW& info) {
    return (info.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(info.uId) : info.hwnd;
}

// Owner and id together identify a tool. The rectangle and flags take no part, so callers need to
// fill in just these two to look one up.
bool SameTool(const TOOLINFOW& a, const TOOLINFOW& b) { return a.hwnd == b.hwnd && a.uId == b.uId; }

std::optional<std::size_t> FindTool(const Tooltip& t, const TOOLINFOW& info) {
    for (std::size_t i = 0; i < t.tools.size(); ++i) {
        if (SameTool(t.tools[i].info, info)) return i;
    }
    return std::nullopt;
}

// Copies a real string, because the caller's buffer need not outlive the message. Null and the
// callback marker are tested first, since neither can be read as a string.
void StoreText(Tool& tool, const TOOLINFOW& in) {
    tool.info.lpszText = in.lpszText;
    tool.info.hinst = in.hinst;
    tool.text.clear();
    if (in.lpszText == nullptr || in.lpszText == LPSTR_TEXTCALLBACKW) return;
    if (IS_INTRESOURCE(in.lpszText)) return;  // loaded when shown
    tool.text = in.lpszText;
    // Drops the caller's pointer; null here is what makes TextOf fall through to the copy.
    tool.info.lpszText = nullptr;
}

// The text to show: the tool's own, its string resource, or the owner's answer.
std::wstring TextOf(HWND hwnd, const Tool& tool) {
    const TOOLINFOW& info = tool.info;
    if (info.lpszText == LPSTR_TEXTCALLBACKW) {
        // The owner may answer in szText, with a pointer or with a resource id. The structure
        // starts zeroed, so an owner that ignores the request yields an empty text, which Show
        // treats as a refusal.
        NMTTDISPINFOW ask{};
        ask.hdr.hwndFrom = hwnd;
        ask.hdr.idFrom = info.uId;
        ask.hdr.code = TTN_GETDISPINFOW;
        ask.uFlags = info.uFlags;
        ask.lParam = info.lParam;
        SendMessageW(info.hwnd, WM_NOTIFY, info.uId, reinterpret_cast<LPARAM>(&ask));
        // szText holds 80 characters and need not be terminated, so the length is bounded to 79.
        if (ask.lpszText == nullptr) return std::wstring(ask.szText, wcsnlen(ask.szText, 79));
        if (IS_INTRESOURCE(ask.lpszText)) {
            wchar_t buffer[1024];
            const int n =
                LoadStringW(ask.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ask.lpszText)),
                            buffer, 1024);
            // LoadStringW returns 0 when the resource is missing, which gives an empty text.
            return std::wstring(buffer, static_cast<std::size_t>(std::max(n, 0)));
        }
        return ask.lpszText;
    }
    if (info.lpszText != nullptr && IS_INTRESOURCE(info.lpszText)) {
        wchar_t buffer[1024];
        const int n =
            LoadStringW(info.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText)),
                        buffer, 1024);
        return std::wstring(buffer, static_cast<std::size_t>(std::max(n, 0)));
    }
    return tool.text;
}

LRESULT NotifyOwner(HWND hwnd, const Tool& tool, UINT code) {
    NMHDR header{hwnd, tool.info.uId, code};
    return SendMessageW(tool.info.hwnd, WM_NOTIFY, tool.info.uId,
                        reinterpret_cast<LPARAM>(&header));
}

// Relies on current still naming the tool that was shown, since TTN_POP goes to that tool's owner.
// Callers therefore hide before they change current or erase the tool. When nothing is shown, it
// just stops the auto-pop timer and sends no notification.
void Hide(HWND hwnd, Tooltip& t) {
    KillTimer(hwnd, kAutoPopTimer);
    if (!t.shown) return;
    t.shown = false;
    ShowWindow(hwnd, SW_HIDE);
    if (t.current && *t.current < t.tools.size()) NotifyOwner(hwnd, t.tools[*t.current], TTN_POP);
}

// The tool under a point of a window (client coordinates).
std::optional<std::size_t> ToolAt(const Tooltip& t, HWND window, POINT point) {
    for (std::size_t i = 0; i < t.tools.size(); ++i) {
        const TOOLINFOW& info = t.tools[i].info;
        // A window tool matches by handle alone; its rectangle and the point are not looked at.
        if (info.uFlags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(info.uId) == window) return i;
            continue;
        }
        // The first match in order of adding wins where rectangles overlap. PtInRect leaves out
        // the right and bottom edges, so adjoining tools do not share a pixel.
        if (info.hwnd == window && PtInRect(&info.rect, point)) return i;
    }
    return std::nullopt;
}

// Whether the pointer is still over the current tool.
bool PointerOnCurrent(const Tooltip& t) {
    if (!t.current || *t.current >= t.tools.size()) return false;
    // Asks for the actual cursor position rather than using the last relayed message, which is out
    // of date once the pointer has left without a further one.
    POINT screen{};
    GetCursorPos(&screen);
    HWND under = WindowFromPoint(screen);
    if (under == nullptr) return false;
    POINT client = screen;
    ScreenToClient(under, &client);
    if (ToolAt(t, under, client) == t.current) return true;
    // A disabled tool window gets no pointer messages of its own (its parent relays them), and
    // WindowFromPoint passes over it: look through the disabled children under the point.
    const HWND disabled = ChildWindowFromPointEx(under, client, CWP_SKIPINVISIBLE);
    if (disabled == nullptr || disabled == under) return false;
    ScreenToClient(disabled, &screen);
    return ToolAt(t, disabled, screen) == t.current;
}

void Show(HWND hwnd, Tooltip& t) {
    // Window timers repeat until killed, and this one is meant to fire once per visit to a tool.
    KillTimer(hwnd, kInitialTimer);
    if (!t.current || !t.active || t.spent) return;
    const Tool& tool = t.tools[*t.current];
    const std::wstring text = TextOf(hwnd, tool);
    // Set before the test for empty text, so an owner with nothing to say is asked once per visit
    // and not again until the pointer changes tool.
    t.spent = true;
    if (text.empty()) return;
    t.shown_text = text;
    SetWindowTextW(hwnd, text.c_str());
    const HDC hdc = GetDC(hwnd);
    SelectControlFont(hwnd, hdc, t.font);
    // DT_CALCRECT takes the width as the wrapping limit and replaces it with the size needed.
    // Without a positive maximum width the text stays on one line, and the wide rectangle is just
    // a starting value.
    RECT measure{0, 0, t.max_width > 0 ? t.max_width : 10'000, 0};
    DrawTextW(hdc, text.c_str(), -1, &measure,
              DT_CALCRECT | DT_NOPREFIX | (t.max_width > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    ReleaseDC(hwnd, hdc);
    t.shown = true;
    // A nonzero answer means the owner has placed the window itself, so the default position and
    // size are skipped.
    if (NotifyOwner(hwnd, tool, TTN_SHOW) == 0) {
        POINT at{};
        GetCursorPos(&at);
        // Below the pointer's hot spot, clear of the cursor itself.
        at.y += 20;
        // Text measured as 100 by 16 gives a window of 106 by 22, which Paint shrinks back to 100
        // by 16. SWP_NOACTIVATE leaves the active window as it is, as does SW_SHOWNOACTIVATE
        // below.
        SetWindowPos(hwnd, HWND_TOPMOST, at.x, at.y, measure.right + 2 * kMargin,
                     measure.bottom + 2 * kMargin, SWP_NOACTIVATE);
    }
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    InvalidateRect(hwnd, nullptr, TRUE);
    SetTimer(hwnd, kAutoPopTimer, static_cast<UINT>(Delay(t, TTDT_AUTOPOP)), nullptr);
}

// The pointer now rests on tool (or on none).
void Track(HWND hwnd, Tooltip& t, std::optional<std::size_t> tool) {
    // Moves within one tool end here, so they neither restart the initial delay nor clear spent.
    // The delay counts from entering the tool, not from the last movement.
    if (tool == t.current) return;
    // Read before Hide clears it: coming straight from a visible tip uses the shorter reshow
    // delay.
    const bool was_shown = t.shown;
    Hide(hwnd, t);
    t.current = tool;
    t.spent = false;
    KillTimer(hwnd, kInitialTimer);
    if (!tool) {
        KillTimer(hwnd, kLeaveTimer);
        return;
    }
    // current is recorded even while inactive, but no timers are started.
    if (!t.active) return;
    SetTimer(hwnd, kInitialTimer,
             static_cast<UINT>(Delay(t, was_shown ? TTDT_RESHOW : TTDT_INITIAL)), nullptr);
    // Runs from entering the tool, not from showing the tip, so a departure during the initial
    // delay is noticed as well.
    SetTimer(hwnd, kLeaveTimer, kLeaveCheck, nullptr);
}

// Expects msg.hwnd and client coordinates of that same window, since ToolAt tests them together.
// Messages other than moves and the listed button events change nothing.
void Relay(HWND hwnd, Tooltip& t, const MSG& msg) {
    switch (msg.message) {
        case WM_MOUSEMOVE:
            Track(hwnd, t,
                  ToolAt(t, msg.hwnd, POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)}));
            return;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            // A press ends the tip for this tool until the pointer comes to another.
            Hide(hwnd, t);
            KillTimer(hwnd, kInitialTimer);
            t.spent = true;
            return;
    }
}

// The windows whose procedure the tooltips wrap: the procedure before and the tooltips to tell.
struct Wrapped {
    WNDPROC previous = nullptr;
    std::vector<HWND> tips;
};

// Function-local statics are constructed on first use, and their initialisation is thread-safe.
// The mutex is not recursive, so nothing that could re-enter WrappedProcedure on this thread may
// run while it is held.
std::mutex& WrappedLock() {
    static std::mutex lock;
    return lock;
}
std::map<HWND, Wrapped>& WrappedWindows() {
    static std::map<HWND, Wrapped> windows;
    return windows;
}

// The range runs from the left button going down to the middle button's double click, which leaves
// out the wheel and the non-client mouse messages.
bool IsMouseMessage(UINT message) {
    return message == WM_MOUSEMOVE || (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK);
}

// Stands in for the window's own procedure: it relays mouse messages to the tips, then passes the
// message on to the procedure that was there before.
LRESULT WrappedProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    WNDPROC previous = nullptr;
    std::vector<HWND> tips;
    {
        std::scoped_lock lock(WrappedLock());
        const auto it = WrappedWindows().find(hwnd);
        if (it == WrappedWindows().end()) return DefWindowProcW(hwnd, message, wparam, lparam);
        previous = it->second.previous;
        // Copied so the lock can be released before anything is sent. Relaying can lead to owner
        // notifications, which may add or delete tools and so need the same lock in Wrap or
        // Unwrap.
        tips = it->second.tips;
        // The system can reuse a window handle, and a stale entry would make Wrap take the new
        // window for one already wrapped.
        if (message == WM_NCDESTROY) WrappedWindows().erase(it);
    }
    if (IsMouseMessage(message)) {
        MSG msg{};
        msg.hwnd = hwnd;
        msg.message = message;
        msg.wParam = wparam;
        msg.lParam = lparam;
        msg.time = static_cast<DWORD>(GetMessageTime());
        for (HWND tip : tips) {
            // The list is a copy, so a tip may have been destroyed since it was taken.
            if (IsWindow(tip)) SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
        }
    }
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    return CallWindowProcW(previous, hwnd, message, wparam, lparam);
}

void Wrap(HWND window, HWND tip) {
    if (!IsWindow(window)) return;
    // Held across both the procedure swap and the insertion, so a message handled on another
    // thread in between waits and then finds the entry instead of falling to DefWindowProcW.
    std::scoped_lock lock(WrappedLock());
    auto& windows = WrappedWindows();
    auto it = windows.find(window);
    // A window is wrapped once however many tools or tips use it. Swapping again would record
    // WrappedProcedure as its own predecessor and make it call itself without end.
    if (it == windows.end()) {
        const auto previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WrappedProcedure)));
        it = windows.emplace(window, Wrapped{previous, {}}).first;
    }
    // A tip with several tools on one window is listed once, so it gets one copy of a mouse
    // message.
    if (std::find(it->second.tips.begin(), it->second.tips.end(), tip) == it->second.tips.end())
        it->second.tips.push_back(tip);
}

// The tooltip stops hearing from the window; the wrapper stays and passes messages on.
void Unwrap(HWND window, HWND tip) {
    std::scoped_lock lock(WrappedLock());
    const auto it = WrappedWindows().find(window);
    if (it == WrappedWindows().end()) return;
    std::erase(it->second.tips, tip);
}

void Paint(HWND hwnd, const Tooltip& t, HDC hdc) {
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, GetSysColorBrush(COLOR_INFOBK));
    FrameRect(hdc, &client, GetSysColorBrush(COLOR_WINDOWTEXT));
    SelectControlFont(hwnd, hdc, t.font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_INFOTEXT));
    RECT text = client;
    InflateRect(&text, -kMargin, -kMargin);
    // Uses the same wrapping choice as the measurement in Show; a different one would not fit the
    // window's size.
    DrawTextW(hdc, t.shown_text.c_str(), -1, &text,
              DT_NOPREFIX | (t.max_width > 0 ? DT_WORDBREAK : DT_SINGLELINE));
}

// Allocation can throw in these handlers, and an exception leaving a noexcept function ends the
// process, so the catch at the end turns it into a zero result.
LRESULT TooltipProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        Tooltip* t = AttachModel<Tooltip>(hwnd, message);
        if (t == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        switch (message) {
            case WM_NCCREATE:
                // A tip never takes the focus or the pointer.
                SetWindowLongPtrW(hwnd, GWL_EXSTYLE,
                                  GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_TOPMOST);
                return TRUE;
            case WM_DESTROY:
                // Takes this tip out of the wrapped windows' lists, so they stop relaying to a
                // window that is going away.
                for (const Tool& tool : t->tools) {
                    if (tool.info.uFlags & TTF_SUBCLASS) Unwrap(ToolWindow(tool.info), hwnd);
                }
                return 0;
            case WM_SETFONT:
                t->font = reinterpret_cast<HFONT>(wparam);
                return 0;
            case WM_GETFONT:
                return reinterpret_cast<LRESULT>(t->font);
            case WM_NCHITTEST:
                // Lets hit testing go on to the window beneath in the same thread, so a tip lying
                // over its own tool does not hide that tool from WindowFromPoint in
                // PointerOnCurrent.
                return HTTRANSPARENT;
            case TTM_ACTIVATE:
                t->active = wparam != FALSE;
                if (!t->active) {
                    Hide(hwnd, *t);
                    KillTimer(hwnd, kInitialTimer);
                }
                return 0;
            case TTM_SETDELAYTIME: {
                // Read as a signed 16-bit value, so a low word of 0xFFFF becomes -1 and brings
                // back the default in Delay.
                const int value = static_cast<int>(static_cast<short>(LOWORD(lparam)));
                switch (wparam) {
                    case TTDT_INITIAL:
                        t->initial = value;
                        break;
                    case TTDT_AUTOPOP:
                        t->autopop = value;
                        break;
                    case TTDT_RESHOW:
                        t->reshow = value;
                        break;
                    // Derives the three delays from one in the same proportions as Delay: 400
                    // gives 400 initial, 4000 auto-pop and 80 reshow. A negative value resets the
                    // derived two to -1.
                    case TTDT_AUTOMATIC:
                        t->initial = value;
                        t->autopop = value < 0 ? -1 : value * 10;
                        t->reshow = value < 0 ? -1 : value / 5;
                        break;
                }
                return 0;
            }
            case TTM_GETDELAYTIME:
                return Delay(*t, wparam);
            case TTM_SETMAXTIPWIDTH: {
                const int before = t->max_width;
                t->max_width = static_cast<int>(lparam);
                return before;
            }
            case TTM_GETMAXTIPWIDTH:
                return t->max_width;
            case TTM_RELAYEVENT: {
                const auto* msg = reinterpret_cast<const MSG*>(lparam);
                if (msg != nullptr) Relay(hwnd, *t, *msg);
                return 0;
            }
            case TTM_GETTOOLCOUNT:
                return static_cast<LRESULT>(t->tools.size());
            case TTM_POP:
                // spent stays set from Show, so a tip popped here does not return until the
                // pointer has come to another tool.
                Hide(hwnd, *t);
                return 0;
            case TTM_ADDTOOLW: {
                const auto* in = reinterpret_cast<const TOOLINFOW*>(lparam);
                // Callers may declare a shorter structure, but it has to reach at least as far as
                // lParam.
                if (in == nullptr || in->cbSize < offsetof(TOOLINFOW, lParam)) return FALSE;
                // A rectangle tool needs a window for its coordinates; a window tool carries its
                // handle in uId and can do without hwnd.
                if (in->hwnd == nullptr && !(in->uFlags & TTF_IDISHWND)) return FALSE;
                if (FindTool(*t, *in)) return FALSE;
                Tool tool;
                tool.info = *in;
                // The declared size ends before or inside lParam, so the value there is not the
                // caller's and is replaced by zero.
                if (in->cbSize < offsetof(TOOLINFOW, lpReserved)) tool.info.lParam = 0;
                StoreText(tool, *in);
                t->tools.push_back(tool);
                if (in->uFlags & TTF_SUBCLASS) Wrap(ToolWindow(tool.info), hwnd);
                return TRUE;
            }
            case TTM_DELTOOLW: {
                const auto* in = reinterpret_cast<const TOOLINFOW*>(lparam);
                if (in == nullptr) return 0;
                const auto at = FindTool(*t, *in);
                if (!at) return 0;
                // Has to come before the erase: Track hides the tip, and Hide looks the tool up to
                // tell its owner.
                if (t->current == at) Track(hwnd, *t, std::nullopt);
                // Erasing shifts the later tools down by one. With tool 3 current and tool 1
                // deleted, current becomes 2 and still names the same tool.
                if (t->current && *t->current > *at) --*t->current;
                if (t->tools[*at].info.uFlags & TTF_SUBCLASS) {
                    Unwrap(ToolWindow(t->tools[*at].info), hwnd);
                }
                t->tools.erase(t->tools.begin() + static_cast<long>(*at));
                return 0;
            }
            case TTM_NEWTOOLRECTW: {
                const auto* in = reinterpret_cast<const TOOLINFOW*>(lparam);
                if (in == nullptr) return 0;
                // Takes effect when ToolAt next runs, on a relayed move or a timer check. A shown
                // tip whose rectangle has moved from under the pointer goes at the next leave
                // check.
                if (const auto at = FindTool(*t, *in)) t->tools[*at].info.rect = in->rect;
                return 0;
            }
            case TTM_GETTOOLINFOW: {
                auto* out = reinterpret_cast<TOOLINFOW*>(lparam);
                if (out == nullptr) return FALSE;
                // The caller fills in hwnd and uId as the key; the fields below are written back
                // only when the tool is found.
                const auto at = FindTool(*t, *out);
                if (!at) return FALSE;
                const TOOLINFOW& info = t->tools[*at].info;
                out->uFlags = info.uFlags;
                out->rect = info.rect;
                out->hinst = info.hinst;
                out->lParam = info.lParam;
                return TRUE;
            }
            case TTM_GETTEXTW: {
                auto* out = reinterpret_cast<TOOLINFOW*>(lparam);
                if (out == nullptr || out->lpszText == nullptr) return 0;
                const auto at = FindTool(*t, *out);
                const std::wstring text = at ? TextOf(hwnd, t->tools[*at]) : L"";
                // Without a size the caller's buffer is taken to hold 80 characters.
                const std::size_t room = wparam != 0 ? wparam : 80;
                // room is at least 1, as a zero size was replaced by 80, so the subtraction cannot
                // wrap. A size of 5 copies at most 4 characters and leaves the last place for the
                // terminator.
                const std::size_t count = std::min(text.size(), room - 1);
                std::wmemcpy(out->lpszText, text.data(), count);
                out->lpszText[count] = L'\0';
                return static_cast<LRESULT>(count);
            }
            case TTM_UPDATETIPTEXTW: {
                const auto* in = reinterpret_cast<const TOOLINFOW*>(lparam);
                if (in == nullptr) return 0;
                const auto at = FindTool(*t, *in);
                if (!at) return 0;
                StoreText(t->tools[*at], *in);
                // A tip that is not on screen needs nothing more, as Show fetches the text anew.
                if (t->shown && t->current == at) {
                    t->shown_text = TextOf(hwnd, t->tools[*at]);
                    SetWindowTextW(hwnd, t->shown_text.c_str());
                    InvalidateRect(hwnd, nullptr, TRUE);
                }
                return 0;
            }
            case WM_TIMER:
                switch (wparam) {
                    case kInitialTimer:
                        // The pointer may have left during the delay without a relayed message, so
                        // the position is checked again before showing. Otherwise Track clears the
                        // current tool and stops the timers.
                        if (PointerOnCurrent(*t)) {
                            Show(hwnd, *t);
                        } else {
                            Track(hwnd, *t, std::nullopt);
                        }
                        return 0;
                    case kAutoPopTimer:
                        // current and spent are kept, so the tip does not come back while the
                        // pointer stays on the tool.
                        Hide(hwnd, *t);
                        return 0;
                    case kLeaveTimer:
                        if (!PointerOnCurrent(*t)) Track(hwnd, *t, std::nullopt);
                        return 0;
                }
                return 0;
        }
        if (const auto painted =
                HandlePaint(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, *t, hdc); })) {
            return *painted;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    } catch (...) {
        return 0;
    }
}

}  // namespace

bool RegisterTooltipClass() {
    return RegisterControlClass(TOOLTIPS_CLASSW, &TooltipProcedure, CS_DBLCLKS);
}

// For parents that see mouse messages meant for a child, such as a disabled one. The point is in
// the parent's client coordinates, and lParam is passed on unchanged even when msg.hwnd becomes
// the child. That suits TTF_IDISHWND tools, which ToolAt matches by window without using the
// point.
void RelayAsChildMessage(HWND tooltip, HWND parent, UINT message, WPARAM wparam,
                         LPARAM lparam) noexcept {
    if (tooltip == nullptr || parent == nullptr) return;
    const POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    // Disabled children are found too, since just invisible ones are skipped. The result is the
    // parent itself where no child lies, and null for a point outside the parent, which also falls
    // back to the parent.
    const HWND under = ChildWindowFromPointEx(parent, point, CWP_SKIPINVISIBLE);
    MSG msg{};
    msg.hwnd = under != nullptr ? under : parent;
    msg.message = message;
    msg.wParam = wparam;
    msg.lParam = lparam;
    SendMessageW(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

}  // namespace platform::ui
