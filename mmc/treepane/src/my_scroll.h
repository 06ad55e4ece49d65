// Scrolling of a page that is larger than its window: the page's child windows move with the
// offset, the scroll bars follow the scroll size and the client size, and the scroll messages
// and the wheel move the offset. Mixed into the window class T as a base; chains into T's message
// map.
#pragma once

#include "atl/window.h"

#include "user/geometry.h"
#include "user/input.h"
#include "user/paint.h"
#include "user/system_metrics.h"
#include "user/window.h"

#include <algorithm>

namespace Orvex::TreePane {

// Scrolls a window by really moving its child windows, with offset_ as the one record of how far
// they have been moved. Scroll bar messages, the wheel and ScrollTo each work out a wanted
// position and pass it to MoveTo, which limits it, shifts the children and sets the bars'
// positions. A new page size or client size goes through Update, which sets the bars' ranges and
// then calls MoveTo to bring the offset back into range. T must derive from this class and have
// m_hWnd, since the methods cast this to T.
template <class T>
class CMyScrollImpl {
public:
    // Touches no member of T, which is not yet constructed at this point.
    CMyScrollImpl() { ReadWheelLines(); }
    virtual ~CMyScrollImpl() = default;
    CMyScrollImpl(const CMyScrollImpl&) = delete;
    CMyScrollImpl& operator=(const CMyScrollImpl&) = delete;

    BEGIN_MSG_MAP(CMyScrollImpl)
    MESSAGE_HANDLER(WM_VSCROLL, OnVScroll)
    MESSAGE_HANDLER(WM_HSCROLL, OnHScroll)
    MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
    MESSAGE_HANDLER(WM_SETTINGCHANGE, OnSettingChange)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    END_MSG_MAP()

    // The page's whole size in pixels; line and page steps one hundredth and one tenth of it
    // unless set. The offset stays where it is as far as the new size allows.
    void SetScrollSize(int cx, int cy, bool redraw = true) {
        all_ = SIZE{std::max(cx, 0), std::max(cy, 0)};
        // A page 1000 high gets a line step of 10 and a page step of 100; the minimum of 1 keeps a
        // page under 100 pixels scrollable.
        if (!lineSet_) line_ = SIZE{std::max(all_.cx / 100, 1), std::max(all_.cy / 100, 1)};
        if (!pageSet_) page_ = SIZE{std::max(all_.cx / 10, 1), std::max(all_.cy / 10, 1)};
        Update(redraw);
    }
    void SetScrollLine(int cx, int cy) {
        line_ = SIZE{std::max(cx, 1), std::max(cy, 1)};
        // From now on SetScrollSize leaves the line step alone, whichever of the two is called
        // first.
        lineSet_ = true;
    }
    void SetScrollPage(int cx, int cy) {
        page_ = SIZE{std::max(cx, 1), std::max(cy, 1)};
        pageSet_ = true;
    }
    // Moves the page to the offset (kept inside the range).
    void ScrollTo(int x, int y) { MoveTo(POINT{x, y}, true); }

    POINT scrollOffset() const noexcept { return offset_; }
    SIZE scrollSize() const noexcept { return all_; }

protected:
    // The client size the bars were last set for.
    SIZE clientSize() const noexcept { return client_; }

private:
    void ReadWheelLines() {
        // Stays unused if the query fails; wheelLines_ then keeps its earlier value.
        UINT lines = 3;
        if (::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0) != FALSE)
            wheelLines_ = static_cast<int>(lines);
    }

    LRESULT OnVScroll(UINT, WPARAM wparam, LPARAM, BOOL&) {
        Scroll(true, LOWORD(wparam));
        return 0;
    }
    LRESULT OnHScroll(UINT, WPARAM wparam, LPARAM, BOOL&) {
        Scroll(false, LOWORD(wparam));
        return 0;
    }
    LRESULT OnMouseWheel(UINT, WPARAM wparam, LPARAM, BOOL&) {
        // Adds up partial turns: 300 gives two steps of 120 and leaves 60 for the next message.
        wheelRest_ += static_cast<short>(HIWORD(wparam));
        // The wheel moves the page sideways when its full height already fits.
        const bool vertical = all_.cy > client_.cy;
        while (wheelRest_ >= WHEEL_DELTA || wheelRest_ <= -WHEEL_DELTA) {
            const bool up = wheelRest_ > 0;
            wheelRest_ += up ? -WHEEL_DELTA : WHEEL_DELTA;
            const LONG page = vertical ? page_.cy : page_.cx;
            const LONG line = vertical ? line_.cy : line_.cx;
            // The system's "one page per notch" setting is the largest UINT, which became -1 in
            // wheelLines_; a setting of 0 gives no movement.
            const LONG step = wheelLines_ < 0 ? page : line * std::max(wheelLines_, 0);
            POINT next = offset_;
            (vertical ? next.y : next.x) += up ? -step : step;
            MoveTo(next, true);
        }
        return 0;
    }
    LRESULT OnSettingChange(UINT, WPARAM, LPARAM, BOOL& handled) {
        ReadWheelLines();
        // Left unhandled so that the window's other handlers see the message too; OnSize does the
        // same.
        handled = FALSE;
        return 0;
    }
    LRESULT OnSize(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
        client_ = SIZE{LOWORD(lparam), HIWORD(lparam)};
        Update(true);
        handled = FALSE;
        return 0;
    }

    void Scroll(bool vertical, WORD code) {
        T* self = static_cast<T*>(this);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        // The thumb's place is asked for here because the message itself carries only 16 bits of
        // it.
        info.fMask = SIF_TRACKPOS | SIF_POS;
        ::GetScrollInfo(self->m_hWnd, vertical ? SB_VERT : SB_HORZ, &info);
        LONG position = vertical ? offset_.y : offset_.x;
        const LONG line = vertical ? line_.cy : line_.cx;
        const LONG page = vertical ? page_.cy : page_.cx;
        // The position may leave the range here, below 0 or, for SB_BOTTOM, up to the whole page
        // size; MoveTo limits it.
        switch (code) {
            case SB_LINEUP:
                position -= line;
                break;
            case SB_LINEDOWN:
                position += line;
                break;
            case SB_PAGEUP:
                position -= page;
                break;
            case SB_PAGEDOWN:
                position += page;
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                position = info.nTrackPos;
                break;
            case SB_TOP:
                position = 0;
                break;
            case SB_BOTTOM:
                position = vertical ? all_.cy : all_.cx;
                break;
            default:
                // Codes such as SB_ENDSCROLL move nothing.
                return;
        }
        POINT next = offset_;
        (vertical ? next.y : next.x) = position;
        MoveTo(next, true);
    }

    // Moves the children by the change of the offset kept inside the range.
    void MoveTo(POINT wanted, bool redraw) {
        T* self = static_cast<T*>(this);
        // The largest offset is page minus client: with 1000 and 300, a wanted 900 becomes 700. A
        // page smaller than the window stays at 0.
        const POINT next{std::clamp<LONG>(wanted.x, 0, std::max<LONG>(all_.cx - client_.cx, 0)),
                         std::clamp<LONG>(wanted.y, 0, std::max<LONG>(all_.cy - client_.cy, 0))};
        // Old minus new, so scrolling down from 0 to 50 gives -50 and the children move up.
        const LONG dx = offset_.x - next.x;
        const LONG dy = offset_.y - next.y;
        offset_ = next;
        if (self->m_hWnd == nullptr) return;
        if (dx != 0 || dy != 0) {
            // SWP_NOZORDER below keeps the sibling order unchanged, which this walk relies on.
            for (HWND child = ::GetWindow(self->m_hWnd, GW_CHILD); child != nullptr;
                 child = ::GetWindow(child, GW_HWNDNEXT)) {
                // GetWindowRect answers in screen coordinates, while SetWindowPos takes a child's
                // position in its parent's client coordinates, hence the mapping.
                RECT rect{};
                ::GetWindowRect(child, &rect);
                ::MapWindowPoints(nullptr, self->m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
                ::SetWindowPos(child, nullptr, rect.left + dx, rect.top + dy, 0, 0,
                               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
        ::SetScrollPos(self->m_hWnd, SB_HORZ, offset_.x, redraw ? TRUE : FALSE);
        ::SetScrollPos(self->m_hWnd, SB_VERT, offset_.y, redraw ? TRUE : FALSE);
        if (redraw && (dx != 0 || dy != 0)) ::InvalidateRect(self->m_hWnd, nullptr, TRUE);
    }

    // Sets the bars for the sizes and keeps the offset inside them.
    void Update(bool redraw) {
        T* self = static_cast<T*>(this);
        if (self->m_hWnd == nullptr) return;
        // Both zero means no size has arrived yet, so the window is asked directly.
        if (client_.cx == 0 && client_.cy == 0) {
            RECT client{};
            ::GetClientRect(self->m_hWnd, &client);
            client_ = SIZE{client.right, client.bottom};
        }
        // The members are read afresh for each bar: showing or hiding one can change the client
        // area and bring a WM_SIZE, and so OnSize, in between.
        for (const bool vertical : {false, true}) {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_ALL;
            info.nMin = 0;
            // The range includes its last value: with 1000 and a client of 300, nMax is 999 and
            // the bar ends at 999 - 300 + 1 = 700, the same limit as in MoveTo.
            info.nMax = (vertical ? all_.cy : all_.cx) - 1;
            info.nPage = static_cast<UINT>(vertical ? client_.cy : client_.cx);
            info.nPos = vertical ? offset_.y : offset_.x;
            ::SetScrollInfo(self->m_hWnd, vertical ? SB_VERT : SB_HORZ, &info,
                            redraw ? TRUE : FALSE);
        }
        // If the offset is 700 and the client grows from 300 to 500, the limit falls to 500 and
        // the children move back down by 200.
        MoveTo(offset_, redraw);
    }

    SIZE all_{0, 0};
    SIZE client_{0, 0};
    // Both steps are at least 1 in each direction, so a line or page command is never without
    // effect inside the range.
    SIZE line_{1, 1};
    SIZE page_{1, 1};
    // Changed only in MoveTo, together with the children; setting it elsewhere would part it from
    // where they stand.
    POINT offset_{0, 0};
    bool lineSet_ = false;
    bool pageSet_ = false;
    int wheelLines_ = 3;
    // Signed wheel movement not yet used, less than one notch either way between messages.
    int wheelRest_ = 0;
};

}  // namespace Orvex::TreePane
