// Painting: a window's invalid area, WM_PAINT at low priority, BeginPaint/EndPaint, redraw control
// and the state of scroll bars.
#pragma once

#include "kernel/types.h"
#include "user/geometry.h"
#include "user/window.h"

struct HDC__;
using HDC = HDC__*;

inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_PRINT = 0x0317;
inline constexpr UINT WM_PRINTCLIENT = 0x0318;

// WM_PRINT and WM_PRINTCLIENT lParam: what to draw into the context of wParam.
inline constexpr LPARAM PRF_CHECKVISIBLE = 0x00000001;
inline constexpr LPARAM PRF_NONCLIENT = 0x00000002;
inline constexpr LPARAM PRF_CLIENT = 0x00000004;
inline constexpr LPARAM PRF_ERASEBKGND = 0x00000008;
inline constexpr LPARAM PRF_CHILDREN = 0x00000010;
inline constexpr LPARAM PRF_OWNED = 0x00000020;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Adds a rectangle (null: the whole client area) to the window's invalid area, so that a WM_PAINT
// comes once the queue has nothing else; erase asks for WM_ERASEBKGND. FALSE for a handle that
// is not a window.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) noexcept;
// Removes a rectangle (null: all) from the invalid area.
BOOL ValidateRect(HWND window, const RECT* rect) noexcept;
// The bounds of the invalid area; FALSE when there is none.
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase) noexcept;
// Sends WM_PAINT now when the window has an invalid area; FALSE for a handle that is not a window.
BOOL UpdateWindow(HWND window) noexcept;
// Starts a paint: the invalid bounds in *paint (WM_ERASEBKGND first when asked), the area made
// valid; a context that records into the window's surface clipped to that area (a paint of the
// whole client area starts the surface anew), null with ERROR_INVALID_WINDOW_HANDLE.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) noexcept;
// Ends a paint and frees its context.
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) noexcept;
// A context of the window's client area that records into its surface (null window: the
// screen, which records nothing); null for a handle that is not a window. Free with ReleaseDC.
HDC GetDC(HWND window) noexcept;
// As GetDC: the non-client frame is not drawn here.
HDC GetWindowDC(HWND window) noexcept;
// Frees a context of GetDC; 1 when freed, 0 for another handle.
int ReleaseDC(HWND window, HDC hdc) noexcept;

// Scroll bars.
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr int SB_BOTH = 3;
// The requests of WM_VSCROLL and WM_HSCROLL.
inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINELEFT = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_LINERIGHT = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGELEFT = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_PAGERIGHT = 3;
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_LEFT = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_RIGHT = 7;
inline constexpr WORD SB_ENDSCROLL = 8;
inline constexpr UINT SIF_RANGE = 0x0001;
inline constexpr UINT SIF_PAGE = 0x0002;
inline constexpr UINT SIF_POS = 0x0004;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
inline constexpr UINT SIF_TRACKPOS = 0x0010;
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

// Sets a scroll bar's range, page and position (page clamped to the range, position to
// [min, max - max(page - 1, 0)]); the new position, 0 on failure.
int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw) noexcept;
// Reads the values fMask names; FALSE for a bad size, bar or window.
BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) noexcept;
int SetScrollPos(HWND window, int bar, int position, BOOL redraw) noexcept;
int GetScrollPos(HWND window, int bar) noexcept;
BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw) noexcept;
