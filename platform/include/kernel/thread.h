// Threads: creating, resuming and ending them, their exit codes, and sleeping. A thread handle
// is a kernel object: wait for it with WaitForSingleObject (signalled once the thread has ended)
// and close it with CloseHandle (the thread runs on).
#pragma once

#include "kernel/handle.h"
#include "kernel/sync.h"
#include "kernel/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

// The exit code of a thread that still runs (also a valid code that a thread may return).
inline constexpr DWORD STILL_ACTIVE = 259;
// The thread is created suspended and starts at the first ResumeThread.
inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
// The stack size argument is a reservation (accepted and ignored here, as a plain size is).
inline constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;

// Starts start(parameter) on a new thread and returns a handle to it (its id in *thread_id
// when not null). Null with ERROR_INVALID_PARAMETER for a null start or unknown flags, with
// ERROR_NOT_ENOUGH_MEMORY when no thread can be made.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creation_flags,
                    LPDWORD thread_id) noexcept;
// Ends the calling thread with the exit code; destructors of the thread's stack run.
// Note: the stack is unwound, so a noexcept function between the caller and the thread's start
// ends the process; return from the start routine where that can happen.
[[noreturn]] void ExitThread(DWORD exit_code);
// Takes one step off the thread's suspend count and starts it when the count reaches 0; the
// count before the call (0: it was running). (DWORD)-1 with ERROR_INVALID_HANDLE for a handle
// that is not a thread.
DWORD ResumeThread(HANDLE thread) noexcept;
// Stores the thread's exit code, STILL_ACTIVE while it runs. FALSE with ERROR_INVALID_HANDLE for
// a handle that is not a thread, ERROR_INVALID_PARAMETER for a null pointer.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code) noexcept;
// The id of the thread (GetCurrentThread() names the caller); 0 with ERROR_INVALID_HANDLE for a
// handle that is not a thread.
DWORD GetThreadId(HANDLE thread) noexcept;
// A pseudo-handle that names the calling thread; it need not be closed.
HANDLE GetCurrentThread() noexcept;

// Suspends the calling thread for the milliseconds given (0 yields; INFINITE never returns).
void Sleep(DWORD milliseconds) noexcept;
// The same; no asynchronous procedure calls are queued here, so it always returns 0.
DWORD SleepEx(DWORD milliseconds, BOOL alertable) noexcept;
