// Focus, activation, the foreground window and mouse capture of a thread.
#pragma once

#include "kernel/types.h"
#include "user/window.h"

inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;

// WM_ACTIVATE wParam (low word).
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;

// WM_MOUSEACTIVATE results.
inline constexpr LRESULT MA_ACTIVATE = 1;
inline constexpr LRESULT MA_ACTIVATEANDEAT = 2;
inline constexpr LRESULT MA_NOACTIVATE = 3;
inline constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

// AllowSetForegroundWindow: any process.
inline constexpr DWORD ASFW_ANY = static_cast<DWORD>(-1);

// Gives the keyboard focus to a window of the calling thread (activating its top-level window):
// WM_KILLFOCUS to the old one, then WM_SETFOCUS; null removes the focus. The window that had it,
// null when window is not a window, is disabled or of another thread.
HWND SetFocus(HWND window) noexcept;
// The calling thread's focus window.
HWND GetFocus() noexcept;
// Activates a top-level window of the calling thread: WM_NCACTIVATE and WM_ACTIVATE (WA_INACTIVE)
// to the old one, WM_NCACTIVATE, WM_ACTIVATE (WA_ACTIVE) to the new one, then the focus moves to
// it. The window active before; null on failure.
HWND SetActiveWindow(HWND window) noexcept;
HWND GetActiveWindow() noexcept;
// Activates the window and makes it the foreground window; FALSE for a handle that is not one.
BOOL SetForegroundWindow(HWND window) noexcept;
HWND GetForegroundWindow() noexcept;
// Allows a process to set the foreground window; always granted here (one desktop).
BOOL AllowSetForegroundWindow(DWORD process_id) noexcept;
// Sends all mouse input to the window (WM_CAPTURECHANGED to the one that had it); the previous
// capture window.
HWND SetCapture(HWND window) noexcept;
BOOL ReleaseCapture() noexcept;
HWND GetCapture() noexcept;
