// Mutexes: kernel objects owned by one thread at a time, entered again by their owner, waited
// for with the wait functions and closed with CloseHandle. Named mutexes are shared by name
// within the process.
#pragma once

#include "kernel/access_rights.h"
#include "kernel/handle.h"
#include "kernel/sync.h"
#include "kernel/types.h"

inline constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// A new mutex, owned by the caller when initial_owner is set; with a name that is in use, a new
// handle to that mutex (initial_owner ignored) and ERROR_ALREADY_EXISTS as the last error, else
// the last error is 0. Null with ERROR_NOT_ENOUGH_MEMORY when nothing can be made. A wait on a
// mutex whose owner ended without releasing it gives WAIT_ABANDONED (and the mutex).
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name) noexcept;
// A new handle to the named mutex; null with ERROR_FILE_NOT_FOUND when no mutex has the name,
// ERROR_INVALID_PARAMETER for a null name.
HANDLE OpenMutexW(DWORD desired_access, BOOL inherit_handle, LPCWSTR name) noexcept;
// Undoes one entry by the owner; FALSE with ERROR_NOT_OWNER when the caller does not own it,
// ERROR_INVALID_HANDLE for a handle that is not a mutex.
BOOL ReleaseMutex(HANDLE mutex) noexcept;
