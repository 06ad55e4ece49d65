/*
 * Connects to a named pipe as a client and sends each write through a single WriteFile call. Both
 * constructors and a write that finds no connection go through Open, which leaves either a usable
 * handle or a last error for its caller to judge. The handle is shared between threads: it is read
 * without a lock, replaced only while it is invalid, and closed only by the destructor.
 */
#include "tool/pipe/pipe.h"

#include "tool/system/strconv.h"
#include "tool/system/win32exception.h"

#include "kernel/codepage.h"
#include "kernel/file.h"
#include "kernel/last_error.h"
#include "kernel/namedpipe.h"
#include "kernel/winerror.h"

namespace tpl {
namespace {

constexpr const char* kPipeSource = "tool/pipe/pipe";
constexpr int kOpenLine = 102;
constexpr int kWriteLine = 127;
constexpr int kOpenAttempts = 3;

HANDLE Create(const wchar_t* name) {
    return CreateFileW(name, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}
HANDLE Create(const char* name) {
    return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}
BOOL Wait(const wchar_t* name) { return WaitNamedPipeW(name, NMPWAIT_USE_DEFAULT_WAIT); }
BOOL Wait(const char* name) { return WaitNamedPipeA(name, NMPWAIT_USE_DEFAULT_WAIT); }

// A handle in message mode, or INVALID_HANDLE_VALUE with the last error of the last attempt.
// Only a busy pipe is tried again, and only when an instance may have come free.
template <class Char>
HANDLE Open(const Char* name) {
    // With the pipe busy throughout, attempts 1 and 2 each wait for an instance, while attempt 3
    // returns at once with ERROR_PIPE_BUSY, so there are at most two waits.
    for (int attempt = 1;; ++attempt) {
        const HANDLE handle = Create(name);
        if (handle != INVALID_HANDLE_VALUE) {
            DWORD mode = PIPE_READMODE_MESSAGE;
            // The result is ignored because the read mode does not affect writing, which is all
            // this handle is opened for.
            static_cast<void>(SetNamedPipeHandleState(handle, &mode, nullptr, nullptr));
            return handle;
        }
        // A failed wait leaves its own error: a pipe that went away is no error of the caller.
        if (GetLastError() != ERROR_PIPE_BUSY || attempt == kOpenAttempts || !Wait(name)) {
            return INVALID_HANDLE_VALUE;
        }
    }
}

}  // namespace

pipe::pipe(const std::string& name, role) : name_(name) {
    InitializeCriticalSection(&reconnect_);
    handle_ = Open(name_.c_str());
    throw_unless_missing();
}

pipe::pipe(const std::wstring& name, role) : name_(winapi::conv_to_char(name)) {
    InitializeCriticalSection(&reconnect_);
    handle_ = Open(name.c_str());
    throw_unless_missing();
}

// Reads the last error that Open left, so nothing that could change it may run between the two
// calls.
void pipe::throw_unless_missing() const {
    if (handle_ != INVALID_HANDLE_VALUE) return;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;
    DeleteCriticalSection(&reconnect_);  // the destructor does not run for a throwing constructor
    error::ThrowWin32Error(error, kPipeSource, kOpenLine);
}

pipe::~pipe() {
    flush();
    DeleteCriticalSection(&reconnect_);
    const HANDLE handle = handle_.load();
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

DWORD pipe::write(const void* bytes, DWORD size) {
    HANDLE handle = handle_.load();
    if (handle == INVALID_HANDLE_VALUE) {
        EnterCriticalSection(&reconnect_);
        // Another thread may have connected while this one waited for the lock; without the second
        // look its handle would be overwritten and leak.
        handle = handle_.load();
        if (handle == INVALID_HANDLE_VALUE) {
            // Unlike in the constructors, any open failure here just leaves the pipe unconnected
            // for the next write to try.
            handle = Open(name_.c_str());
            handle_ = handle;
        }
        LeaveCriticalSection(&reconnect_);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    DWORD written = 0;
    if (WriteFile(handle, bytes, size, &written, nullptr)) return written;
    const DWORD error = GetLastError();
    switch (error) {
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_OPERATION_ABORTED:
        case ERROR_IO_PENDING:
            return written;
        default:
            error::ThrowWin32Error(error, kPipeSource, kWriteLine);
    }
}

void pipe::flush() {
    const HANDLE handle = handle_.load();
    if (handle != INVALID_HANDLE_VALUE) static_cast<void>(FlushFileBuffers(handle));
}

bool pipe::connected() const { return handle_.load() != INVALID_HANDLE_VALUE; }

}  // namespace tpl
