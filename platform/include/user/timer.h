// Timers: WM_TIMER for a window or a callback of the thread, generated when the thread's queue
// is otherwise empty; one message however many periods have passed.
#pragma once

#include "kernel/types.h"
#include "user/window.h"

using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

inline constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Starts or restarts a timer of elapse milliseconds (clamped to USER_TIMER_MINIMUM ..
// USER_TIMER_MAXIMUM). For a window: the timer id (an existing one is replaced); its WM_TIMER
// goes to the window, or to callback when given. Without a window: a new id for a timer of the
// calling thread, id ignored. 0 with ERROR_INVALID_WINDOW_HANDLE for a handle that is not a window.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC callback) noexcept;
// Ends a timer; FALSE with ERROR_INVALID_PARAMETER when there is none of that window and id.
BOOL KillTimer(HWND window, UINT_PTR id) noexcept;
// Milliseconds since an unspecified start, on the clock the timers use.
DWORD GetTickCount() noexcept;
// The same in 64 bits.
ULONGLONG GetTickCount64() noexcept;
