// Synchronisation objects: critical sections, events and semaphores, and the wait functions.
// Events and semaphores are kernel objects in the handle table, closed with CloseHandle.
#pragma once

#include "kernel/handle.h"
#include "kernel/types.h"

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
// WAIT_TIMEOUT (258) is declared with the error codes in kernel/winerror.h.

// The largest number of handles one WaitForMultipleObjects call accepts.
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// A lock that its owning thread may enter again; each entry needs one leave. Embedded in its
// owner; initialise before use and delete after the last use.
struct CRITICAL_SECTION {
    alignas(8) BYTE Opaque[48];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

// Makes a critical section ready for use.
void InitializeCriticalSection(LPCRITICAL_SECTION section) noexcept;
// The same; the spin count is accepted and has no effect here. Always TRUE.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spin_count) noexcept;
// Waits until the calling thread owns the section; an owner enters again at once.
void EnterCriticalSection(LPCRITICAL_SECTION section) noexcept;
// Enters when the section is free or already owned by the caller; FALSE, without waiting,
// when another thread owns it.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) noexcept;
// Undoes one entry by the owner. Note: leaving a section the caller does not own is an error.
void LeaveCriticalSection(LPCRITICAL_SECTION section) noexcept;
// Frees what the section holds; it must not be owned and must not be used afterwards.
void DeleteCriticalSection(LPCRITICAL_SECTION section) noexcept;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// A new event, manual-reset (stays signalled until ResetEvent) or auto-reset (one released
// waiter clears it). Null with ERROR_NOT_SUPPORTED for a non-null name: events are unnamed here.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                    LPCWSTR name) noexcept;
// Signals the event; FALSE with ERROR_INVALID_HANDLE when the handle is not an event.
BOOL SetEvent(HANDLE event) noexcept;
// Clears the event; FALSE with ERROR_INVALID_HANDLE when the handle is not an event.
BOOL ResetEvent(HANDLE event) noexcept;

// A new semaphore with a count from 0 to max_count. Null with ERROR_INVALID_PARAMETER when
// max_count is not positive or initial_count is outside 0..max_count; with ERROR_NOT_SUPPORTED
// for a non-null name.
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG max_count,
                        LPCWSTR name) noexcept;
// Adds release_count to the count and stores the count before it in *previous_count (when not
// null). FALSE with ERROR_INVALID_PARAMETER for a count below 1, ERROR_TOO_MANY_POSTS when the
// maximum would be passed (the count is unchanged then), ERROR_INVALID_HANDLE for a handle that
// is not a semaphore.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG release_count, LPLONG previous_count) noexcept;

// Waits until the object is signalled (WAIT_OBJECT_0; an auto-reset event is cleared and a
// semaphore counted down by the wait) or the time-out in milliseconds passes (WAIT_TIMEOUT).
// INFINITE waits without limit; 0 only tests. WAIT_FAILED with ERROR_INVALID_HANDLE for a
// handle that names no waitable object.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) noexcept;

// Waits for one of the objects (wait_all FALSE: WAIT_OBJECT_0 + the index of the first
// signalled one) or all of them at once (wait_all TRUE: WAIT_OBJECT_0), or the time-out
// (WAIT_TIMEOUT). Only the objects the result reports are taken. WAIT_FAILED with
// ERROR_INVALID_PARAMETER for a count of 0 or above MAXIMUM_WAIT_OBJECTS or a null array, and
// with ERROR_INVALID_HANDLE when a handle names no waitable object.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                             DWORD milliseconds) noexcept;
