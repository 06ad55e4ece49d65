// The trackbar: range, position, line and page sizes; keys and clicks move it and report.
#include "controls/trackbar.h"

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

namespace platform::ui {
namespace {

// The thumb's extent along the track in pixels. Half of it is also the margin at both ends, so the
// centre runs from 5 to the client length less 5 and the thumb stays inside the window.
constexpr int kThumb = 10;

struct Trackbar {
    // pos is kept within low..high by passing every new value, and every change of range, through
    // Clamp.
    int low = 0, high = 100, pos = 0, line = 1, page = 20, tic = 1;
};

bool Vertical(HWND hwnd) { return (GetWindowLongPtrW(hwnd, GWL_STYLE) & TBS_VERT) != 0; }

// std::clamp is undefined when its upper bound is below its lower one, so an inverted range counts
// as the single value low: with low 200 and high 100, any position becomes 200.
int Clamp(const Trackbar& t, int pos) { return std::clamp(pos, t.low, std::max(t.low, t.high)); }

// Moves by the user and tells the parent; TB_ENDTRACK follows as the key or button goes up.
void MoveBy(HWND hwnd, Trackbar& t, int to, WORD code) {
    // The position is stored before the parent is told, so a parent that asks TBM_GETPOS from
    // inside its handler gets the new value.
    t.pos = Clamp(t, to);
    InvalidateRect(hwnd, nullptr, TRUE);
    if (const HWND parent = NotifyTarget(hwnd)) {
        // The high word stays 0 for these codes. The parent must ask for the position with
        // TBM_GETPOS, using the window handle in lparam.
        SendMessageW(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, 0),
                     reinterpret_cast<LPARAM>(hwnd));
    }
}

void End(HWND hwnd) {
    if (const HWND parent = NotifyTarget(hwnd)) {
        SendMessageW(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                     reinterpret_cast<LPARAM>(hwnd));
    }
}

// The channel's length and where the thumb's centre lies along it.
int Length(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    // One thumb is taken off the client size, half for each end, so a width of 110 gives 100. The
    // floor of 1 keeps very small windows from yielding zero or a negative length.
    return std::max<int>((Vertical(hwnd) ? client.bottom : client.right) - kThumb, 1);
}

int ThumbAt(HWND hwnd, const Trackbar& t) {
    // A range with equal or inverted ends would give a divisor of zero or less, so the span is at
    // least 1.
    const int span = std::max(t.high - t.low, 1);
    // The product is formed in long long because a wide range times the pixel length can exceed an
    // int. With range 0..100, position 50 and length 100, the centre is 5 + 50 * 100 / 100 = 55.
    return kThumb / 2 +
           static_cast<int>(static_cast<long long>(t.pos - t.low) * Length(hwnd) / span);
}

void Paint(HWND hwnd, const Trackbar& t, HDC hdc) {
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const int at = ThumbAt(hwnd, t);
    // The channel is 4 pixels thick, centred across the control, and begins and ends where the
    // thumb's centre can reach.
    RECT channel = Vertical(hwnd) ? RECT{client.right / 2 - 2, kThumb / 2, client.right / 2 + 2,
                                         client.bottom - kThumb / 2}
                                  : RECT{kThumb / 2, client.bottom / 2 - 2,
                                         client.right - kThumb / 2, client.bottom / 2 + 2};
    DrawEdge(hdc, &channel, EDGE_SUNKEN, BF_RECT);
    RECT thumb = Vertical(hwnd) ? RECT{0, at - kThumb / 2, client.right, at + kThumb / 2}
                                : RECT{at - kThumb / 2, 0, at + kThumb / 2, client.bottom};
    DrawFrameControl(hdc, &thumb, DFC_BUTTON, DFCS_BUTTONPUSH);
}

// Exceptions end here with a result of 0, since none may leave a noexcept window procedure.
LRESULT TrackbarProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        Trackbar* t = AttachModel<Trackbar>(hwnd, message);
        if (t == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        switch (message) {
            case WM_GETDLGCODE:
                // Without this a dialog would use the arrow keys to move between its controls.
                return DLGC_WANTARROWS;
            case TBM_GETPOS:
                return t->pos;
            case TBM_GETRANGEMIN:
                return t->low;
            case TBM_GETRANGEMAX:
                return t->high;
            case TBM_SETPOS:
                // Positions set by message are clamped but not reported; the parent hears of moves
                // made through MoveBy.
                t->pos = Clamp(*t, static_cast<int>(lparam));
                if (wparam) InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case TBM_SETRANGE:
                // The halves are sign-extended, so a low word of 0xFFF6 means -10.
                t->low = static_cast<short>(LOWORD(lparam));
                t->high = static_cast<short>(HIWORD(lparam));
                // The old position may lie outside the new range: 80 becomes 50 when the range
                // shrinks to 0..50.
                t->pos = Clamp(*t, t->pos);
                if (wparam) InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            // These carry a full int in lparam. Setting one bound at a time can invert the range
            // for a moment, which Clamp tolerates.
            case TBM_SETRANGEMIN:
            case TBM_SETRANGEMAX:
                (message == TBM_SETRANGEMIN ? t->low : t->high) = static_cast<int>(lparam);
                t->pos = Clamp(*t, t->pos);
                if (wparam) InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case TBM_SETTICFREQ:
                t->tic = std::max(static_cast<int>(wparam), 1);
                return 0;
            case TBM_SETPAGESIZE:
            case TBM_SETLINESIZE: {
                int& slot = message == TBM_SETPAGESIZE ? t->page : t->line;
                const int before = slot;
                slot = static_cast<int>(lparam);
                return before;
            }
            case TBM_GETPAGESIZE:
                return t->page;
            case TBM_GETLINESIZE:
                return t->line;
            // Steps may overshoot, as MoveBy clamps the target: position 10 less a page of 20 ends
            // at 0 in the default range.
            case WM_KEYDOWN:
                switch (wparam) {
                    case VK_LEFT:
                    case VK_UP:
                        MoveBy(hwnd, *t, t->pos - t->line, TB_LINEUP);
                        return 0;
                    case VK_RIGHT:
                    case VK_DOWN:
                        MoveBy(hwnd, *t, t->pos + t->line, TB_LINEDOWN);
                        return 0;
                    case VK_PRIOR:
                        MoveBy(hwnd, *t, t->pos - t->page, TB_PAGEUP);
                        return 0;
                    case VK_NEXT:
                        MoveBy(hwnd, *t, t->pos + t->page, TB_PAGEDOWN);
                        return 0;
                    case VK_HOME:
                        MoveBy(hwnd, *t, t->low, TB_TOP);
                        return 0;
                    case VK_END:
                        MoveBy(hwnd, *t, t->high, TB_BOTTOM);
                        return 0;
                }
                return 0;
            case WM_KEYUP:
                // This list must match the keys handled in WM_KEYDOWN, or a move would go without
                // its TB_ENDTRACK.
                if (wparam == VK_LEFT || wparam == VK_UP || wparam == VK_RIGHT ||
                    wparam == VK_DOWN || wparam == VK_PRIOR || wparam == VK_NEXT ||
                    wparam == VK_HOME || wparam == VK_END) {
                    End(hwnd);
                }
                return 0;
            case WM_LBUTTONDOWN: {
                SetFocus(hwnd);
                // A click beside the thumb moves a page towards it.
                const int at = Vertical(hwnd) ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam);
                // The centre is read once, before any move, so at most one of the two tests can
                // hold. With the centre at 55, points 50 to 60 count as the thumb and do nothing.
                const int thumb = ThumbAt(hwnd, *t);
                if (at < thumb - kThumb / 2) MoveBy(hwnd, *t, t->pos - t->page, TB_PAGEUP);
                if (at > thumb + kThumb / 2) MoveBy(hwnd, *t, t->pos + t->page, TB_PAGEDOWN);
                return 0;
            }
            case WM_LBUTTONUP:
                End(hwnd);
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

bool RegisterTrackbarClass() { return RegisterControlClass(TRACKBAR_CLASSW, &TrackbarProcedure); }

}  // namespace platform::ui
