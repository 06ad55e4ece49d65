// Window geometry, stacking, showing and enabling: rectangles, positions, z-order with owned
// windows above their owner, hit testing and walks over the window tree.
#pragma once

#include "kernel/types.h"
#include "user/message.h"
#include "user/window.h"

inline constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return static_cast<LPARAM>(MAKELONG(low, high));
}
inline constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return MAKELONG(low, high); }

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct SIZE {
    LONG cx;
    LONG cy;
};

// A point of 32-bit coordinates whatever the platform (OLE extents, rich edit positions).
struct POINTL {
    LONG x;
    LONG y;
};

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_GETICON = 0x007F;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NCHITTEST = 0x0084;
// To the parent (and up the chain) of a child made or destroyed without WS_EX_NOPARENTNOTIFY:
// LOWORD(wParam) WM_CREATE or WM_DESTROY, HIWORD(wParam) the child's id, lParam the child.
inline constexpr UINT WM_PARENTNOTIFY = 0x0210;

// WM_SETICON and WM_GETICON wParam.
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

// WM_SIZE wParam.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400;

inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<LONG_PTR>(1));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2));

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// GetWindow relations.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
inline constexpr UINT GW_ENABLEDPOPUP = 6;

// ChildWindowFromPointEx flags.
inline constexpr UINT CWP_ALL = 0x0000;
inline constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
inline constexpr UINT CWP_SKIPDISABLED = 0x0002;
inline constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;

// WM_NCHITTEST results.
inline constexpr LRESULT HTERROR = -2;
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTLEFT = 10;
inline constexpr LRESULT HTRIGHT = 11;
inline constexpr LRESULT HTTOP = 12;
inline constexpr LRESULT HTTOPLEFT = 13;
inline constexpr LRESULT HTTOPRIGHT = 14;
inline constexpr LRESULT HTBOTTOM = 15;
inline constexpr LRESULT HTBOTTOMLEFT = 16;
inline constexpr LRESULT HTBOTTOMRIGHT = 17;
inline constexpr LRESULT HTBORDER = 18;

using WNDENUMPROC = BOOL (*)(HWND window, LPARAM lparam);

// The window's rectangle in screen coordinates; FALSE with ERROR_INVALID_WINDOW_HANDLE (also for
// a null rect: ERROR_INVALID_PARAMETER).
BOOL GetWindowRect(HWND window, LPRECT rect) noexcept;
// The client area: left and top 0, right and bottom its size; FALSE as GetWindowRect.
BOOL GetClientRect(HWND window, LPRECT rect) noexcept;
// Client to screen coordinates and back; FALSE for a handle that is not a window.
BOOL ClientToScreen(HWND window, POINT* point) noexcept;
BOOL ScreenToClient(HWND window, POINT* point) noexcept;
// Maps points from one window's client coordinates to another's (null: the screen); the
// horizontal offset in the low word and the vertical in the high word; 0 with
// ERROR_INVALID_WINDOW_HANDLE.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) noexcept;
// The window rectangle that holds a client rectangle for the styles (menu aside).
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style) noexcept;

// Moves, sizes, restacks, shows or hides a window (SWP_ flags); WM_WINDOWPOSCHANGING (which may
// change the values) and WM_WINDOWPOSCHANGED, then WM_MOVE and WM_SIZE for what changed. FALSE
// with ERROR_INVALID_WINDOW_HANDLE.
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy,
                  UINT flags) noexcept;
// SetWindowPos without a z-order change; repaint asks for a repaint of the window.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) noexcept;
// Shows, hides, minimizes or maximizes (SW_); whether the window was visible before.
BOOL ShowWindow(HWND window, int command) noexcept;
// Whether the window and all its parents have WS_VISIBLE.
BOOL IsWindowVisible(HWND window) noexcept;
// Enables or disables input to the window (WM_ENABLE; a disabled window loses the focus);
// whether it was disabled before.
BOOL EnableWindow(HWND window, BOOL enable) noexcept;
// Whether the window lacks WS_DISABLED.
BOOL IsWindowEnabled(HWND window) noexcept;
BOOL IsChild(HWND parent, HWND window) noexcept;
BOOL IsIconic(HWND window) noexcept;
BOOL IsZoomed(HWND window) noexcept;
// Brings a window to the top of its z-order and activates a top-level one.
BOOL BringWindowToTop(HWND window) noexcept;

// The topmost visible, enabled window at a screen point, down to the deepest child (a disabled
// child gives its parent); null for none.
HWND WindowFromPoint(POINT point) noexcept;
// The child of parent (or parent itself) at a point in parent's client coordinates, skipping
// those the CWP_ flags name; null when the point is outside parent.
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) noexcept;
HWND ChildWindowFromPoint(HWND parent, POINT point) noexcept;
// A window related to window (GW_); null for none or with ERROR_INVALID_WINDOW_HANDLE.
HWND GetWindow(HWND window, UINT relation) noexcept;
HWND GetTopWindow(HWND window) noexcept;
// The desktop: the parent of top-level windows (a handle of its own, no procedure).
HWND GetDesktopWindow() noexcept;
// Calls callback for each descendant of parent (null: every top-level window) in z-order,
// depth first; stops when it returns FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM lparam) noexcept;
BOOL EnumWindows(WNDENUMPROC callback, LPARAM lparam) noexcept;
BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC callback, LPARAM lparam) noexcept;
// The next child of parent (null: top-level windows; HWND_MESSAGE: message-only ones) after
// child_after whose class and text match (null matches any); null with ERROR_FILE_NOT_FOUND.
HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name, LPCWSTR window_name) noexcept;
HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) noexcept;
// The number of characters of the window's text (WM_GETTEXTLENGTH).
int GetWindowTextLengthW(HWND window) noexcept;
// Sets the parent of a child window; the previous parent, null on failure.
HWND SetParent(HWND window, HWND parent) noexcept;
// The window's ancestor: GA_PARENT, GA_ROOT (the top-level window) or GA_ROOTOWNER.
inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;
HWND GetAncestor(HWND window, UINT flags) noexcept;
// The class name of a window; the number of characters copied, 0 on failure.
int GetClassNameW(HWND window, LPWSTR name, int max_count) noexcept;
