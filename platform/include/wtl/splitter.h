// Splitter windows in the WTL shape: two panes beside (vertical bar) or above each other
// (horizontal bar), a bar the mouse drags, the position kept in proportion across resizes, and
// empty panes filled with the application-workspace colour.
#pragma once

#include "atl/window.h"
#include "gdi/wingdi.h"

#include "user/cursor.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/paint.h"
#include "user/system_metrics.h"

#include <algorithm>

// Keeps two panes and a draggable bar inside one rectangle, splitting it along the x axis for a
// vertical bar and along y otherwise. The bar's position is an offset from the start of
// m_rcSplitter, and PaneRect and BarRect derive the areas from it for layout, painting and hit
// testing alike. A resize rescales the position from a stored proportion; a drag or SetSplitterPos
// changes the position and refreshes that proportion. The rectangle has to be set before a
// position, because positions are clamped to its length. The logic reaches its window through the
// derived class T, which supplies m_hWnd and routes messages into the map here.
inline constexpr int SPLIT_PANE_LEFT = 0;
inline constexpr int SPLIT_PANE_RIGHT = 1;
// Top and bottom share the indexes of left and right, so one array and one set of methods serve
// both orientations.
inline constexpr int SPLIT_PANE_TOP = SPLIT_PANE_LEFT;
inline constexpr int SPLIT_PANE_BOTTOM = SPLIT_PANE_RIGHT;
// Means "both panes shown" in m_nSinglePane and "no pane chosen" in m_nDefActivePane. It must be
// compared before it is used as an index into m_hWndPane.
inline constexpr int SPLIT_PANE_NONE = -1;

// Extended styles of a splitter.
inline constexpr DWORD SPLIT_PROPORTIONAL = 0x00000001;
// Stops the mouse only: the sizing cursor, starting a drag and the double click. SetSplitterPos
// called from code still moves the bar.
inline constexpr DWORD SPLIT_NONINTERACTIVE = 0x00000002;
inline constexpr DWORD SPLIT_RIGHTALIGNED = 0x00000004;
inline constexpr DWORD SPLIT_BOTTOMALIGNED = SPLIT_RIGHTALIGNED;

// The splitter's logic, mixed into a window class T with its message map chained.
template <typename T, bool t_bVertical = true>
class CSplitterImpl {
public:
    // The proportional position's scale: 1/10000 of the free length.
    enum { m_nPropMax = 10000 };

    // Borrowed handles: panes are shown, hidden, moved and focused here but never destroyed. A
    // null entry is an empty pane, which DrawSplitter fills.
    HWND m_hWndPane[2] = {nullptr, nullptr};
    // In client coordinates of T's window, and empty until SetSplitterRect runs.
    RECT m_rcSplitter{};
    int m_xySplitterPos = -1;  // -1: the middle
    int m_nDefActivePane = SPLIT_PANE_NONE;
    int m_cxySplitBar = 4;
    // Smallest size each pane is held to when the bar moves, in pixels along the split axis.
    int m_cxyMin = 0;
    int m_cxyBarEdge = 0;
    bool m_bFullDrag = true;
    int m_nSinglePane = SPLIT_PANE_NONE;
    DWORD m_dwExtendedStyle = SPLIT_PROPORTIONAL;
    // Position as a share of Free(), on the scale of m_nPropMax. It is the source for rescaling,
    // so whatever moves the bar for good has to update it.
    int m_nProportionalPos = 0;
    // Distance from the bar's leading edge to the point where the mouse took hold of it.
    int m_cxyDragOffset = 0;

    CSplitterImpl() {
        // The bar is as thick as a sizing frame along the split axis, and at least one pixel so
        // that it can still be hit.
        m_cxySplitBar =
            std::max(::GetSystemMetrics(t_bVertical ? SM_CXSIZEFRAME : SM_CYSIZEFRAME), 1);
        // Preset to TRUE, so a query that writes nothing leaves full dragging on.
        BOOL full = TRUE;
        ::SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
        m_bFullDrag = full != FALSE;
    }

    void SetSplitterRect(const RECT* rect = nullptr, bool update = true) {
        if (rect == nullptr) {
            ::GetClientRect(Self()->m_hWnd, &m_rcSplitter);
        } else {
            m_rcSplitter = *rect;
        }
        // A position still at -1 is left for UpdateSplitterLayout to centre. The proportion is
        // read but not rewritten, so rounding does not build up over many resizes: a position of
        // 100 with 400 free is 2500, which gives 200 when 800 are free.
        if (m_xySplitterPos != -1 && IsProportional()) {
            m_xySplitterPos = FromProportion(m_nProportionalPos);
        }
        if (update) UpdateSplitterLayout();
    }
    void GetSplitterRect(RECT* rect) const { *rect = m_rcSplitter; }

    // xyPos: from the splitter rectangle's start; -1 the middle. True when it changed.
    bool SetSplitterPos(int xyPos = -1, bool update = true) {
        if (xyPos == -1) xyPos = (Length() - m_cxySplitBar) / 2;
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. With length 404, bar 4 and minimum 50 the range is 50 to 350; with length 60
        // the upper bound would be 6, so it becomes 50 and the position is 50.
        xyPos =
            std::clamp(xyPos, m_cxyMin, std::max(m_cxyMin, Length() - m_cxySplitBar - m_cxyMin));
        const bool changed = xyPos != m_xySplitterPos;
        m_xySplitterPos = xyPos;
        m_nProportionalPos = ToProportion(xyPos);
        // An unchanged position skips the layout, so mouse moves that stay at a limit do not move
        // the panes again.
        if (update && changed) UpdateSplitterLayout();
        return changed;
    }
    int GetSplitterPos() const { return m_xySplitterPos; }

    // The previous panes are only forgotten: they are neither hidden nor destroyed, and stay the
    // caller's concern.
    void SetSplitterPanes(HWND first, HWND second, bool update = true) {
        m_hWndPane[SPLIT_PANE_LEFT] = first;
        m_hWndPane[SPLIT_PANE_RIGHT] = second;
        if (update) UpdateSplitterLayout();
    }
    // False for a pane number other than 0 and 1.
    bool SetSplitterPane(int pane, HWND window, bool update = true) {
        if (pane != SPLIT_PANE_LEFT && pane != SPLIT_PANE_RIGHT) return false;
        m_hWndPane[pane] = window;
        if (update) UpdateSplitterLayout();
        return true;
    }
    HWND GetSplitterPane(int pane) const {
        return pane == SPLIT_PANE_LEFT || pane == SPLIT_PANE_RIGHT ? m_hWndPane[pane] : nullptr;
    }
    // Shows one pane only, or both with SPLIT_PANE_NONE.
    bool SetSinglePaneMode(int pane = SPLIT_PANE_NONE) {
        if (pane != SPLIT_PANE_NONE && pane != SPLIT_PANE_LEFT && pane != SPLIT_PANE_RIGHT)
            return false;
        // Stored before the layout below, since PaneRect reads it to give the shown pane the whole
        // rectangle.
        m_nSinglePane = pane;
        for (int i = 0; i < 2; ++i) {
            if (m_hWndPane[i] != nullptr) {
                ::ShowWindow(m_hWndPane[i],
                             pane == SPLIT_PANE_NONE || pane == i ? SW_SHOW : SW_HIDE);
            }
        }
        UpdateSplitterLayout();
        return true;
    }
    int GetSinglePaneMode() const { return m_nSinglePane; }
    DWORD SetSplitterExtendedStyle(DWORD style, DWORD mask = 0) {
        const DWORD before = m_dwExtendedStyle;
        // A zero mask replaces all styles; otherwise only the masked bits change. From 1, style 2
        // with mask 2 gives 3, while style 2 with mask 0 gives 2.
        m_dwExtendedStyle = mask == 0 ? style : (m_dwExtendedStyle & ~mask) | (style & mask);
        return before;
    }
    DWORD GetSplitterExtendedStyle() const { return m_dwExtendedStyle; }
    bool SetActivePane(int pane) {
        if (pane != SPLIT_PANE_LEFT && pane != SPLIT_PANE_RIGHT) return false;
        if (m_hWndPane[pane] == nullptr) return false;
        ::SetFocus(m_hWndPane[pane]);
        // Remembered so that OnSetFocus can hand the focus back to this pane when the splitter
        // window itself receives it.
        m_nDefActivePane = pane;
        return true;
    }
    // Answers from the real keyboard focus, not from m_nDefActivePane; focus in any descendant of
    // a pane counts as that pane.
    int GetActivePane() const {
        const HWND focus = ::GetFocus();
        for (int i = 0; i < 2; ++i) {
            if (m_hWndPane[i] != nullptr &&
                (focus == m_hWndPane[i] || ::IsChild(m_hWndPane[i], focus)))
                return i;
        }
        return SPLIT_PANE_NONE;
    }

    // Places the panes and repaints the bar.
    void UpdateSplitterLayout() {
        // The first layout with a real length settles the middle: length 404 and bar 4 give
        // position 200 and proportion 5000. With no length yet, -1 stays and a later layout does
        // it.
        if (m_xySplitterPos == -1 && Length() > 0) {
            m_xySplitterPos = (Length() - m_cxySplitBar) / 2;
            m_nProportionalPos = ToProportion(m_xySplitterPos);
        }
        for (int i = 0; i < 2; ++i) {
            if (m_hWndPane[i] == nullptr) continue;
            RECT rect = PaneRect(i);
            ::SetWindowPos(m_hWndPane[i], nullptr, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, SWP_NOZORDER);
        }
        // Panes may be set before the window exists, and InvalidateRect takes a null handle to
        // mean every window.
        if (Self()->m_hWnd != nullptr) ::InvalidateRect(Self()->m_hWnd, nullptr, TRUE);
    }

    // The pane's rectangle in the splitter's client area; all of it in single-pane mode.
    RECT PaneRect(int pane) const {
        RECT rect = m_rcSplitter;
        if (m_nSinglePane != SPLIT_PANE_NONE) return m_nSinglePane == pane ? rect : RECT{};
        // An unsettled -1 counts as 0. For a rectangle from 0 to 404, position 100 and bar 4, the
        // first pane covers 0 to 100, the bar 100 to 104 and the second pane 104 to 404.
        const int start = Start() + std::max(m_xySplitterPos, 0);
        if (pane == SPLIT_PANE_LEFT) {
            (t_bVertical ? rect.right : rect.bottom) = start;
        } else {
            (t_bVertical ? rect.left : rect.top) = start + m_cxySplitBar;
        }
        return rect;
    }
    RECT BarRect() const {
        RECT rect = m_rcSplitter;
        const int start = Start() + std::max(m_xySplitterPos, 0);
        (t_bVertical ? rect.left : rect.top) = start;
        (t_bVertical ? rect.right : rect.bottom) = start + m_cxySplitBar;
        return rect;
    }
    // Right and bottom edges are exclusive, as in RECT. Single-pane mode has no bar, so it can
    // start no drag.
    bool IsOverSplitterBar(int x, int y) const {
        if (m_nSinglePane != SPLIT_PANE_NONE) return false;
        const RECT bar = BarRect();
        return x >= bar.left && x < bar.right && y >= bar.top && y < bar.bottom;
    }

    void DrawSplitter(HDC hdc) {
        if (m_nSinglePane == SPLIT_PANE_NONE) {
            RECT bar = BarRect();
            ::FillRect(hdc, &bar, ::GetSysColorBrush(COLOR_BTNFACE));
        }
        // Only empty panes are filled, as the others paint themselves. In single-pane mode the
        // hidden pane's rectangle is empty and fills nothing.
        for (int i = 0; i < 2; ++i) {
            if (m_hWndPane[i] != nullptr) continue;
            RECT pane = PaneRect(i);
            ::FillRect(hdc, &pane, ::GetSysColorBrush(COLOR_APPWORKSPACE));
        }
    }

    BEGIN_MSG_MAP(CSplitterImpl)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDoubleClick)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    END_MSG_MAP()

    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnSize(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
        // Minimizing is ignored so that the layout survives it. Any other size resets the
        // rectangle to the whole client area, replacing one a caller had set.
        if (wParam != SIZE_MINIMIZED) SetSplitterRect();
        bHandled = FALSE;
        return 1;
    }
    LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM, BOOL&) {
        // WM_PRINTCLIENT brings its own device context in wParam, so BeginPaint must not be used
        // for it.
        if (uMsg == WM_PRINTCLIENT) {
            DrawSplitter(reinterpret_cast<HDC>(wParam));
            return 0;
        }
        PAINTSTRUCT ps;
        if (HDC hdc = ::BeginPaint(Self()->m_hWnd, &ps)) {
            DrawSplitter(hdc);
            ::EndPaint(Self()->m_hWnd, &ps);
        }
        return 0;
    }
    // Reports the background as erased without drawing, which avoids flicker; OnPaint covers the
    // bar and the empty panes.
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnSetCursor(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
        // WM_SETCURSOR carries a hit-test code rather than coordinates, so the position is asked
        // for. The wParam test leaves the cursor over child windows to them.
        POINT point{};
        ::GetCursorPos(&point);
        ::ScreenToClient(Self()->m_hWnd, &point);
        if (reinterpret_cast<HWND>(wParam) == Self()->m_hWnd && LOWORD(lParam) == HTCLIENT &&
            Interactive() && IsOverSplitterBar(point.x, point.y)) {
            ::SetCursor(::LoadCursorW(nullptr, t_bVertical ? IDC_SIZEWE : IDC_SIZENS));
            return TRUE;
        }
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL&) {
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        // Holding the capture is the only sign of a drag in progress; there is no separate flag.
        if (::GetCapture() == Self()->m_hWnd) {
            const int along = (t_bVertical ? x : y) - Start() - m_cxyDragOffset;
            if (m_bFullDrag) {
                SetSplitterPos(along);
            } else {
                // Without full dragging only the bar's position follows the mouse. The panes and
                // the proportion wait for OnLButtonUp.
                m_xySplitterPos = std::clamp(
                    along, m_cxyMin, std::max(m_cxyMin, Length() - m_cxySplitBar - m_cxyMin));
                ::InvalidateRect(Self()->m_hWnd, nullptr, TRUE);
            }
        } else if (Interactive() && IsOverSplitterBar(x, y)) {
            ::SetCursor(::LoadCursorW(nullptr, t_bVertical ? IDC_SIZEWE : IDC_SIZENS));
        }
        return 0;
    }
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&) {
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (Interactive() && IsOverSplitterBar(x, y)) {
            ::SetCapture(Self()->m_hWnd);
            // Keeps the grabbed point under the mouse: with the start at 0 and the bar at 100, a
            // press at 102 stores 2, and a move to 152 then puts the bar at 150.
            m_cxyDragOffset = (t_bVertical ? x : y) - Start() - m_xySplitterPos;
        }
        return 0;
    }
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&) {
        if (::GetCapture() == Self()->m_hWnd) {
            // A full drag has already done both steps through SetSplitterPos on each move.
            if (!m_bFullDrag) {
                m_nProportionalPos = ToProportion(m_xySplitterPos);
                UpdateSplitterLayout();
            }
            ::ReleaseCapture();
        }
        return 0;
    }
    // Centres the bar. Windows sends this message only to windows whose class has CS_DBLCLKS.
    LRESULT OnLButtonDoubleClick(UINT, WPARAM, LPARAM, BOOL&) {
        if (Interactive()) SetSplitterPos();
        return 0;
    }
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        if (m_nSinglePane != SPLIT_PANE_NONE && m_hWndPane[m_nSinglePane] != nullptr) {
            ::SetFocus(m_hWndPane[m_nSinglePane]);
        } else if (m_nDefActivePane != SPLIT_PANE_NONE && m_hWndPane[m_nDefActivePane] != nullptr) {
            ::SetFocus(m_hWndPane[m_nDefActivePane]);
        } else {
            bHandled = FALSE;
        }
        return 0;
    }

private:
    // Valid only when T derives from this class and passes itself as the template argument.
    T* Self() { return static_cast<T*>(this); }
    const T* Self() const { return static_cast<const T*>(this); }
    bool IsProportional() const { return (m_dwExtendedStyle & SPLIT_PROPORTIONAL) != 0; }
    bool Interactive() const { return (m_dwExtendedStyle & SPLIT_NONINTERACTIVE) == 0; }
    int Start() const { return t_bVertical ? m_rcSplitter.left : m_rcSplitter.top; }
    int Length() const {
        return t_bVertical ? m_rcSplitter.right - m_rcSplitter.left
                           : m_rcSplitter.bottom - m_rcSplitter.top;
    }
    // At least 1, because ToProportion divides by it.
    int Free() const { return std::max(Length() - m_cxySplitBar, 1); }
    // The product is taken in 64 bits, since positions above 214748 would overflow an int when
    // multiplied by 10000.
    int ToProportion(int xyPos) const {
        return static_cast<int>(static_cast<long long>(xyPos) * m_nPropMax / Free());
    }
    int FromProportion(int proportion) const {
        return static_cast<int>(static_cast<long long>(proportion) * Free() / m_nPropMax);
    }
};

// A window that is a splitter.
template <typename T, bool t_bVertical = true, typename TBase = CWindow>
class CSplitterWindowImpl : public CWindowImpl<T, TBase>, public CSplitterImpl<T, t_bVertical> {
public:
    using Splitter = CSplitterImpl<T, t_bVertical>;
    // The alias Splitter is needed here: the comma in CSplitterImpl<T, t_bVertical> would split it
    // into two macro arguments. A derived class that declares its own map has to chain to this one
    // to keep the splitter working.
    BEGIN_MSG_MAP(CSplitterWindowImpl)
    CHAIN_MSG_MAP(Splitter)
    END_MSG_MAP()
};

// Ready-made splitter that passes itself as T, for use without deriving a class.
template <bool t_bVertical = true>
class CSplitterWindowT : public CSplitterWindowImpl<CSplitterWindowT<t_bVertical>, t_bVertical> {
public:
    DECLARE_WND_CLASS(L"WTL_SplitterWindow")
};
using CSplitterWindow = CSplitterWindowT<true>;
using CHorSplitterWindow = CSplitterWindowT<false>;
