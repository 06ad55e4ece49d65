#include "kernel/process.h"

#include <unistd.h>

DWORD GetCurrentProcessId() noexcept { return static_cast<DWORD>(::getpid()); }

DWORD GetCurrentThreadId() noexcept {
    thread_local const DWORD id = static_cast<DWORD>(::gettid());
    return id;
}
