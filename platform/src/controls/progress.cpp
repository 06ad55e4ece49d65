// The progress bar: range, position and step; drawn as a filled part of the client area.
#include "controls/progress.h"

#include "ui/control_base.h"

#include "controls/controls_internal.h"
#include "user/draw.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/paint.h"

#include <algorithm>

namespace platform::ui {
namespace {

// Answers the PBM messages from a Progress record and draws the bar from it. ProgressProcedure
// fetches the record and sends every change of position through SetPos, which holds it inside the
// range and invalidates the window; the paint that follows reads the same record. A new range is
// stored first and the old position then goes through SetPos, so pos never stays outside the
// limits. The range, position, step and colour setters answer with the value they replaced.
struct Progress {
    int low = 0, high = 100, pos = 0, step = 10;
    COLORREF bar = CLR_INVALID, back = CLR_INVALID;
};

void SetPos(HWND hwnd, Progress& p, int pos) {
    // std::clamp needs a lower bound that is not above the upper one, so a reversed range counts
    // as the single point low: with low 50 and high 10 every position becomes 50.
    p.pos = std::clamp(pos, p.low, std::max(p.low, p.high));
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Paint(HWND hwnd, const Progress& p, HDC hdc) {
    RECT client;
    GetClientRect(hwnd, &client);
    const HBRUSH back =
        CreateSolidBrush(p.back != CLR_INVALID ? p.back : GetSysColor(COLOR_BTNFACE));
    FillRect(hdc, &client, back);
    DeleteObject(back);
    const int span = p.high - p.low;
    // An empty or reversed range shows the background alone; leaving here also keeps a zero
    // divisor from the divisions below.
    if (span <= 0) return;
    RECT bar = client;
    const bool vertical = (GetWindowLongPtrW(hwnd, GWL_STYLE) & PBS_VERTICAL) != 0;
    // The wide type keeps the product below from overflowing on large ranges. Position 50 in 0 to
    // 200 on a client 120 pixels wide gives 50 * 120 / 200 = 30 pixels of bar.
    const long long done = p.pos - p.low;
    if (vertical) {
        bar.top = bar.bottom - static_cast<LONG>(done * (client.bottom - client.top) / span);
    } else {
        bar.right = bar.left + static_cast<LONG>(done * (client.right - client.left) / span);
    }
    const HBRUSH brush =
        CreateSolidBrush(p.bar != CLR_INVALID ? p.bar : GetSysColor(COLOR_HIGHLIGHT));
    FillRect(hdc, &bar, brush);
    DeleteObject(brush);
}

LRESULT ProgressProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        Progress* p = AttachModel<Progress>(hwnd, message);
        if (p == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        switch (message) {
            case PBM_SETRANGE:
            case PBM_SETRANGE32: {
                const LRESULT before =
                    MAKELONG(static_cast<WORD>(p->low), static_cast<WORD>(p->high));
                if (message == PBM_SETRANGE) {
                    // The packed form carries two unsigned words, so its limits lie in 0 to 65535;
                    // the 32-bit form takes a full int from each parameter.
                    p->low = static_cast<int>(LOWORD(lparam));
                    p->high = static_cast<int>(HIWORD(lparam));
                } else {
                    p->low = static_cast<int>(wparam);
                    p->high = static_cast<int>(lparam);
                }
                SetPos(hwnd, *p, p->pos);
                return before;
            }
            case PBM_GETRANGE: {
                if (auto* range = reinterpret_cast<PBRANGE*>(lparam))
                    *range = PBRANGE{p->low, p->high};
                return wparam ? p->low : p->high;
            }
            case PBM_SETPOS: {
                const int before = p->pos;
                SetPos(hwnd, *p, static_cast<int>(wparam));
                return before;
            }
            case PBM_DELTAPOS: {
                const int before = p->pos;
                SetPos(hwnd, *p, p->pos + static_cast<int>(wparam));
                return before;
            }
            case PBM_GETPOS:
                return p->pos;
            case PBM_SETSTEP: {
                const int before = p->step;
                p->step = static_cast<int>(wparam);
                return before;
            }
            case PBM_STEPIT: {
                const int before = p->pos;
                int next = p->pos + p->step;
                // A step past one end carries its excess over to the other: in 0 to 100 with step
                // 10, 95 goes to 105 and then to 5; with step -10, 5 goes to -5 and then to 95.
                // SetPos clamps what a step longer than the range leaves outside.
                if (next > p->high) next = p->low + (next - p->high);
                if (next < p->low) next = p->high - (p->low - next);
                SetPos(hwnd, *p, next);
                return before;
            }
            case PBM_SETBARCOLOR:
            case PBM_SETBKCOLOR: {
                COLORREF& slot = message == PBM_SETBARCOLOR ? p->bar : p->back;
                const COLORREF before = slot;
                slot = static_cast<COLORREF>(lparam) == CLR_INVALID ? CLR_INVALID
                                                                    : static_cast<COLORREF>(lparam);
                InvalidateRect(hwnd, nullptr, TRUE);
                return static_cast<LRESULT>(before);
            }
            case PBM_SETMARQUEE:
                return TRUE;
        }
        if (const auto painted =
                HandlePaint(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, *p, hdc); })) {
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

bool RegisterProgressClass() { return RegisterControlClass(PROGRESS_CLASSW, &ProgressProcedure); }

}  // namespace platform::ui
