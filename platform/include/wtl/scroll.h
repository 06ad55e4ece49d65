// Scrolling in the WTL shape: a mixin that keeps a view's size and offset, drives the window's
// scroll bars, answers the scroll messages and the wheel, and paints through T::DoPaint(HDC)
// with the origin moved by the offset.
#pragma once

#include "atl/window.h"
#include "gdi/wingdi.h"

#include "user/geometry.h"
#include "user/input.h"
#include "user/paint.h"

#include <algorithm>

// Keeps a view's scroll offset within bounds and paints the view shifted by it. T derives from
// this class, supplies m_hWnd and DoPaint(HDC), and routes its messages to the map here. Scroll
// messages, the wheel, resizing and new sizes or offsets all end in Update, which clamps the
// offset, sets both bars and invalidates the window; the WM_PAINT that follows reaches PaintAt.
// Until SetScrollSize gives the view an extent, the offset is held at 0.
template <typename T>
class CScrollImpl {
public:
    POINT m_ptOffset{0, 0};
    SIZE m_sizeAll{0, 0};
    // Zero means not set yet; SetScrollSize then derives a step from the view's size.
    SIZE m_sizeLine{0, 0};
    // Zero means that a page is the client area, as worked out in Page().
    SIZE m_sizePage{0, 0};
    SIZE m_sizeClient{0, 0};

    // The view's whole size; the offset is kept inside it (reset to 0 when asked).
    void SetScrollSize(int cx, int cy, BOOL redraw = TRUE, bool reset_offset = true) {
        m_sizeAll = SIZE{std::max(cx, 0), std::max(cy, 0)};
        if (reset_offset) m_ptOffset = POINT{0, 0};
        // A step set earlier is kept, whether by SetScrollLine or by a previous call. Otherwise it
        // is a hundredth of the view and at least 1: 800 by 2000 gives 8 by 20.
        if (m_sizeLine.cx == 0) m_sizeLine = SIZE{std::max(cx / 100, 1), std::max(cy / 100, 1)};
        Update(redraw);
    }
    void SetScrollSize(SIZE size, BOOL redraw = TRUE, bool reset_offset = true) {
        SetScrollSize(size.cx, size.cy, redraw, reset_offset);
    }
    void GetScrollSize(SIZE& size) const { size = m_sizeAll; }
    void SetScrollOffset(int x, int y, BOOL redraw = TRUE) {
        // Values out of range are fine here, since Update clamps them.
        m_ptOffset = POINT{x, y};
        Update(redraw);
    }
    void SetScrollOffset(POINT point, BOOL redraw = TRUE) {
        SetScrollOffset(point.x, point.y, redraw);
    }
    void GetScrollOffset(POINT& point) const { point = m_ptOffset; }
    void SetScrollLine(int cx, int cy) { m_sizeLine = SIZE{std::max(cx, 1), std::max(cy, 1)}; }
    void SetScrollPage(int cx, int cy) { m_sizePage = SIZE{std::max(cx, 1), std::max(cy, 1)}; }
    void ScrollLineDown() { Scroll(SB_VERT, SB_LINEDOWN); }
    void ScrollLineUp() { Scroll(SB_VERT, SB_LINEUP); }
    void ScrollPageDown() { Scroll(SB_VERT, SB_PAGEDOWN); }
    void ScrollPageUp() { Scroll(SB_VERT, SB_PAGEUP); }
    void ScrollTop() { Scroll(SB_VERT, SB_TOP); }
    void ScrollBottom() { Scroll(SB_VERT, SB_BOTTOM); }

    BEGIN_MSG_MAP(CScrollImpl)
    MESSAGE_HANDLER(WM_VSCROLL, OnVScroll)
    MESSAGE_HANDLER(WM_HSCROLL, OnHScroll)
    MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
    END_MSG_MAP()

    LRESULT OnVScroll(UINT, WPARAM wParam, LPARAM, BOOL&) {
        Scroll(SB_VERT, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    }
    LRESULT OnHScroll(UINT, WPARAM wParam, LPARAM, BOOL&) {
        Scroll(SB_HORZ, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    }
    // One notch moves three lines.
    LRESULT OnMouseWheel(UINT, WPARAM wParam, LPARAM, BOOL&) {
        // The cast to short keeps the sign. One notch towards the user is -120, giving -1, so with
        // a line of 20 the offset grows by 60.
        const int notches = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
        m_ptOffset.y -= notches * 3 * m_sizeLine.cy;
        Update(TRUE);
        return 0;
    }
    LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
        m_sizeClient = SIZE{LOWORD(lParam), HIWORD(lParam)};
        Update(TRUE);
        // Leaves WM_SIZE unhandled so that other handlers and the default processing see it too.
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM, BOOL&) {
        T* self = static_cast<T*>(this);
        // WM_PRINTCLIENT brings its own device context in wParam, so BeginPaint, which belongs to
        // the window's update region, is used for WM_PAINT alone.
        if (uMsg == WM_PRINTCLIENT) {
            PaintAt(reinterpret_cast<HDC>(wParam));
            return 0;
        }
        PAINTSTRUCT ps;
        if (HDC hdc = ::BeginPaint(self->m_hWnd, &ps)) {
            PaintAt(hdc);
            ::EndPaint(self->m_hWnd, &ps);
        }
        return 0;
    }

private:
    // The scroll bar codes of WM_VSCROLL and WM_HSCROLL.
    enum : WORD {
        SB_LINEUP = 0,
        SB_LINEDOWN = 1,
        SB_PAGEUP = 2,
        SB_PAGEDOWN = 3,
        SB_THUMBPOSITION = 4,
        SB_THUMBTRACK = 5,
        SB_TOP = 6,
        SB_BOTTOM = 7,
    };

    void PaintAt(HDC hdc) {
        // The old origin is kept and put back after DoPaint, because the context may belong to the
        // caller. With an offset of 60, what DoPaint draws at y = 60 appears at the top.
        POINT before{};
        ::SetViewportOrgEx(hdc, -m_ptOffset.x, -m_ptOffset.y, &before);
        static_cast<T*>(this)->DoPaint(hdc);
        ::SetViewportOrgEx(hdc, before.x, before.y, nullptr);
    }

    void Scroll(int bar, WORD code, int thumb = 0) {
        // A reference, so the cases below change m_ptOffset itself; they may overshoot, as Update
        // clamps the result.
        LONG& offset = bar == SB_VERT ? m_ptOffset.y : m_ptOffset.x;
        const LONG line = bar == SB_VERT ? m_sizeLine.cy : m_sizeLine.cx;
        const LONG page = bar == SB_VERT ? Page().cy : Page().cx;
        const LONG all = bar == SB_VERT ? m_sizeAll.cy : m_sizeAll.cx;
        switch (code) {
            case SB_LINEUP:
                offset -= line;
                break;
            case SB_LINEDOWN:
                offset += line;
                break;
            case SB_PAGEUP:
                offset -= page;
                break;
            case SB_PAGEDOWN:
                offset += page;
                break;
            case SB_THUMBPOSITION:
            case SB_THUMBTRACK:
                offset = thumb;
                break;
            case SB_TOP:
                offset = 0;
                break;
            case SB_BOTTOM:
                // Deliberately past the end: with a view of 1000 and a client height of 300,
                // Update brings it back to 700.
                offset = all;
                break;
            default:
                // Other codes, such as the end of scrolling, move nothing and so skip the repaint.
                return;
        }
        Update(TRUE);
    }

    SIZE Page() const {
        return SIZE{m_sizePage.cx > 0 ? m_sizePage.cx : std::max<LONG>(m_sizeClient.cx, 1),
                    m_sizePage.cy > 0 ? m_sizePage.cy : std::max<LONG>(m_sizeClient.cy, 1)};
    }

    // Keeps the offset inside the view and sets the bars.
    void Update(BOOL redraw) {
        T* self = static_cast<T*>(this);
        // The largest offset is the view less the client area, or 0 when the view fits. Enlarging
        // the window can thus pull the offset back.
        m_ptOffset.x =
            std::clamp<LONG>(m_ptOffset.x, 0, std::max<LONG>(m_sizeAll.cx - m_sizeClient.cx, 0));
        m_ptOffset.y =
            std::clamp<LONG>(m_ptOffset.y, 0, std::max<LONG>(m_sizeAll.cy - m_sizeClient.cy, 0));
        // Sizes and offsets may be set before the window exists; the bars then wait for a later
        // Update.
        if (self->m_hWnd == nullptr) return;
        for (int bar : {SB_HORZ, SB_VERT}) {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_ALL;
            info.nMin = 0;
            // nMax is inclusive, hence the -1. The bar's last position is nMax - nPage + 1, so 999
            // - 300 + 1 = 700, the same limit as the clamp above.
            info.nMax = (bar == SB_VERT ? m_sizeAll.cy : m_sizeAll.cx) - 1;
            info.nPage = static_cast<UINT>(bar == SB_VERT ? m_sizeClient.cy : m_sizeClient.cx);
            info.nPos = bar == SB_VERT ? m_ptOffset.y : m_ptOffset.x;
            ::SetScrollInfo(self->m_hWnd, bar, &info, redraw);
        }
        // The whole client area is repainted, since the picture moves through the origin in
        // PaintAt and no pixels are shifted.
        if (redraw) ::InvalidateRect(self->m_hWnd, nullptr, TRUE);
    }
};
