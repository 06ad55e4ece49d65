#include "kernel/process.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace {

// getpid is a system call and every trace line asks for it; a forked child forgets the
// parent's id.
std::atomic<DWORD> g_process_id{0};

void ForgetProcessId() { g_process_id.store(0, std::memory_order_relaxed); }

}  // namespace

DWORD GetCurrentProcessId() noexcept {
    DWORD id = g_process_id.load(std::memory_order_relaxed);
    if (id != 0) return id;
    static const bool registered = ::pthread_atfork(nullptr, nullptr, &ForgetProcessId) == 0;
    static_cast<void>(registered);
    id = static_cast<DWORD>(::getpid());
    g_process_id.store(id, std::memory_order_relaxed);
    return id;
}

DWORD GetCurrentThreadId() noexcept {
    thread_local const DWORD id = static_cast<DWORD>(::gettid());
    return id;
}
