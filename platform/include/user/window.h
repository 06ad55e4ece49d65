// Windows without drawing: window classes, message-only, top-level and child windows, their
// extra data and window procedures. A window belongs to the thread that created it.
#pragma once

#include "kernel/process.h"
#include "kernel/types.h"

struct HWND__;
using HWND = HWND__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
using ATOM = WORD;

// The parent that makes a window message-only: it receives messages and is never shown.
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3));

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A class name given as an atom (below 0x10000) rather than as text.
inline LPCWSTR MAKEINTATOM(ATOM atom) {
    return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom));
}

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// Window styles the window manager reads so far.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Indexes of GetWindowLongPtrW and SetWindowLongPtrW; 0 and above address the extra bytes.
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
// Indexes of GetClassLongPtrW; 0 and above address the class's extra bytes.
inline constexpr int GCLP_HBRBACKGROUND = -10;
inline constexpr int GCLP_HCURSOR = -12;
inline constexpr int GCLP_HICON = -14;
inline constexpr int GCL_CBWNDEXTRA = -18;
inline constexpr int GCL_CBCLSEXTRA = -20;
inline constexpr int GCLP_WNDPROC = -24;
inline constexpr int GCL_STYLE = -26;
inline constexpr int GCW_ATOM = -32;

// Registers a window class; its atom, or 0 with ERROR_INVALID_PARAMETER for a wrong cbSize, a
// null procedure or name, negative extra sizes, and ERROR_CLASS_ALREADY_EXISTS for a name in use
// (names compare without regard to case).
ATOM RegisterClassExW(const WNDCLASSEXW* window_class) noexcept;
// Removes a class (by name or atom); FALSE with ERROR_CLASS_DOES_NOT_EXIST for an unknown class,
// ERROR_CLASS_HAS_WINDOWS while windows of it exist.
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance) noexcept;
// Fills *window_class (cbSize aside) from a registered class; FALSE with
// ERROR_CLASS_DOES_NOT_EXIST for an unknown one.
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSEXW* window_class) noexcept;

// Creates a window of the calling thread: WM_NCCREATE (FALSE fails the creation) and WM_CREATE
// (-1 fails it) reach its procedure with a CREATESTRUCTW. parent HWND_MESSAGE makes it
// message-only; with WS_CHILD it is a child of parent, else parent is its owner. Null with
// ERROR_CANNOT_FIND_WND_CLASS for an unknown class, ERROR_TLW_WITH_WSCHILD for a child
// without a parent, ERROR_INVALID_WINDOW_HANDLE for a parent that is not a window, and
// ERROR_NOT_ENOUGH_MEMORY; a creation failed by the procedure destroys the window again.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) noexcept;
// Destroys the window, its owned windows first: WM_DESTROY reaches the window and then its
// children, WM_NCDESTROY the children and then the window; its timers end. FALSE with
// ERROR_INVALID_WINDOW_HANDLE for a handle that is not a window, ERROR_ACCESS_DENIED for a
// window of another thread.
BOOL DestroyWindow(HWND window) noexcept;
// Whether the handle names a window that exists.
BOOL IsWindow(HWND window) noexcept;
// The parent of a child window, the owner of a top-level one; null for neither and for a handle
// that is not a window (ERROR_INVALID_WINDOW_HANDLE).
HWND GetParent(HWND window) noexcept;
// The id of the window's thread (its process id in *process_id when not null); 0 with
// ERROR_INVALID_WINDOW_HANDLE for a handle that is not a window.
DWORD GetWindowThreadProcessId(HWND window, LPDWORD process_id) noexcept;

// A value of the window by index (above); 0 with ERROR_INVALID_WINDOW_HANDLE for a handle that is
// not a window, ERROR_INVALID_INDEX for an index outside the extra bytes.
LONG_PTR GetWindowLongPtrW(HWND window, int index) noexcept;
// Sets a value of the window and returns the one before (GWLP_WNDPROC subclasses the window);
// 0 with the errors of GetWindowLongPtrW. Note: a previous value of 0 also returns 0; clear the
// last error first to tell them apart.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) noexcept;
// A value of the window's class by index (above); 0 with the errors of GetWindowLongPtrW.
ULONG_PTR GetClassLongPtrW(HWND window, int index) noexcept;
// Sets a value of the window's class (extra bytes, GCLP_WNDPROC) and returns the one before.
ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value) noexcept;

// The default handling: WM_NCCREATE gives TRUE, WM_CLOSE destroys the window, WM_SETTEXT,
// WM_GETTEXT and WM_GETTEXTLENGTH keep the window's text; everything else gives 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
// Calls a window procedure, such as the one a subclass replaced; 0 for a null procedure.
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam,
                        LPARAM lparam) noexcept;
// Sets the window's text through WM_SETTEXT; FALSE for a handle that is not a window.
BOOL SetWindowTextW(HWND window, LPCWSTR text) noexcept;
// Copies the window's text (at most max_count - 1 characters and a NUL) through WM_GETTEXT; the
// number of characters copied.
int GetWindowTextW(HWND window, LPWSTR text, int max_count) noexcept;
