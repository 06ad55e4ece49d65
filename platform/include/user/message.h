// Window messages and the per-thread message queue: posting, sending across threads, the
// message loop, waiting for messages and objects at once, and registered messages.
// A thread's queue is made the first time the thread uses it.
#pragma once

#include "kernel/handle.h"
#include "kernel/types.h"
#include "user/window.h"

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    DWORD lPrivate;
};
using LPMSG = MSG*;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
// At creation, after WM_NCCREATE: lParam is the window's RECT, which becomes its client area.
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_TIMER = 0x0113;
// The first private message of a window class.
inline constexpr UINT WM_USER = 0x0400;
// The first private message of an application; up to 0xBFFF.
inline constexpr UINT WM_APP = 0x8000;

// PeekMessageW flags.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

// Kinds of input a wait for messages can end on.
inline constexpr DWORD QS_KEY = 0x0001;
inline constexpr DWORD QS_MOUSEMOVE = 0x0002;
inline constexpr DWORD QS_MOUSEBUTTON = 0x0004;
inline constexpr DWORD QS_POSTMESSAGE = 0x0008;
inline constexpr DWORD QS_TIMER = 0x0010;
inline constexpr DWORD QS_PAINT = 0x0020;
inline constexpr DWORD QS_SENDMESSAGE = 0x0040;
inline constexpr DWORD QS_HOTKEY = 0x0080;
inline constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
inline constexpr DWORD QS_RAWINPUT = 0x0400;
inline constexpr DWORD QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
inline constexpr DWORD QS_INPUT = QS_MOUSE | QS_KEY | QS_RAWINPUT;
inline constexpr DWORD QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
inline constexpr DWORD QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

// MsgWaitForMultipleObjectsEx flags.
inline constexpr DWORD MWMO_WAITALL = 0x0001;
inline constexpr DWORD MWMO_ALERTABLE = 0x0002;
// Input already in the queue ends the wait too, not only input that arrived since the thread
// last looked at its queue.
inline constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;

// Puts a message at the end of the window's thread's queue; any thread may post. FALSE with
// ERROR_INVALID_WINDOW_HANDLE for a null handle or one that is not a window (also once its thread
// has ended), ERROR_NOT_ENOUGH_QUOTA when the thread already holds 10,000 posted messages.
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
// Posts a message without a window to a thread's queue; FALSE with ERROR_INVALID_THREAD_ID when
// the thread has no queue (never used one, or ended), ERROR_NOT_ENOUGH_QUOTA as above.
BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
// Calls the window's procedure and gives its result: directly on the window's thread; from
// another thread it waits until the window's thread serves it (in GetMessageW, PeekMessageW or
// its own wait in SendMessageW), serving messages sent to the caller meanwhile. 0 with
// ERROR_INVALID_WINDOW_HANDLE for a handle that is not a window; 0 when the window's thread ends
// first.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
// Asks the calling thread's message loop to end: WM_QUIT with the exit code comes once no posted
// message is left.
void PostQuitMessage(int exit_code) noexcept;

// Waits for the next message for window (null: any of the thread's; (HWND)-1: thread messages
// only) in [filter_min, filter_max] (0, 0: all), serving sent messages meanwhile. Order: sent
// messages, posted ones in order, WM_QUIT (whatever the filter), then due timers. FALSE on
// WM_QUIT, TRUE otherwise; -1 with ERROR_INVALID_WINDOW_HANDLE for a window that is not one of
// the thread's, ERROR_INVALID_PARAMETER for a null msg.
BOOL GetMessageW(LPMSG msg, HWND window, UINT filter_min, UINT filter_max) noexcept;
// The same without waiting: TRUE with the message (removed with PM_REMOVE), FALSE when none
// is there.
BOOL PeekMessageW(LPMSG msg, HWND window, UINT filter_min, UINT filter_max, UINT remove) noexcept;
// Key messages would be translated to characters here; TRUE for a key message, FALSE otherwise.
BOOL TranslateMessage(const MSG* msg) noexcept;
// Calls the procedure of the message's window (or the timer callback in lParam of WM_TIMER) and
// gives its result; 0 with ERROR_INVALID_WINDOW_HANDLE for a window that is gone.
LRESULT DispatchMessageW(const MSG* msg) noexcept;
// The time (GetTickCount) of the message last retrieved by the thread.
LONG GetMessageTime() noexcept;

// Waits for any (or with MWMO_WAITALL all) of the objects or for input of the kinds in
// wake_mask: WAIT_OBJECT_0 + i for object i, WAIT_OBJECT_0 + count for input, WAIT_TIMEOUT,
// WAIT_FAILED with the errors of WaitForMultipleObjects (count may be 0 here; at most
// MAXIMUM_WAIT_OBJECTS - 1). Note: without MWMO_INPUTAVAILABLE only input that arrived since the
// thread last called GetMessageW or PeekMessageW ends the wait.
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                  DWORD wake_mask, DWORD flags) noexcept;
// The same with wait_all as MWMO_WAITALL.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                DWORD milliseconds, DWORD wake_mask) noexcept;

// A message number in 0xC000..0xFFFF unique to the name (names compare without regard to case)
// for the whole process; 0 with ERROR_INVALID_PARAMETER for a null or empty name.
UINT RegisterWindowMessageW(LPCWSTR name) noexcept;
