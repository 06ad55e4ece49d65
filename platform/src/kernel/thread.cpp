// Threads over POSIX threads. A thread handle names a waitable object signalled when the thread
// has ended; ExitThread ends the thread by pthread_exit, whose unwinding runs destructors.
#include "kernel/thread.h"

#include "crt/beginthread.h"
#include "kernel/handle_table.h"
#include "kernel/last_error.h"
#include "kernel/process.h"
#include "kernel/thread_exit.h"
#include "kernel/waitable.h"
#include "kernel/winerror.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

using platform::detail::StateLock;

// Starts detached POSIX threads and tracks each through a shared Thread object. CreateThread hands
// ThreadEntry its own reference, waits until Run has published the id, then registers the handle;
// Run holds the start routine back until the suspend count is zero. Whether the routine returns or
// ExitThread unwinds it, FinishGuard calls Finish, which runs the exit work, then marks the thread
// ended and wakes waiters. start_lock_ covers the id and suspend count, StateLock() the ended flag
// and final code. _beginthreadex goes the same way, through CrtEntry.
class Thread final : public platform::detail::Waitable {
public:
    Thread(LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD suspend_count)
        : start_(start), parameter_(parameter), suspend_count_(suspend_count) {}

    // Takes no lock itself, so the caller must hold StateLock().
    bool IsSignalled() const override { return ended_; }
    bool Take() override { return false; }

    // Runs on the new thread: reports the id, waits to be resumed, runs the routine.
    void Run() {
        {
            std::unique_lock lock(start_lock_);
            // Published before the wait below, so the creator of a suspended thread gets its id
            // without resuming it.
            id_ = GetCurrentThreadId();
            started_.notify_all();
            started_.wait(lock, [&] { return suspend_count_ == 0; });
        }
        // ExitThread never returns here, so the code it set is not overwritten.
        exit_code_ = start_(parameter_);
    }

    // Runs on the new thread as it ends, normally or by ExitThread.
    void Finish() noexcept {
        // The work runs before StateLock() is taken and before ended_ is set, so a waiter that
        // sees the thread ended also sees that work done.
        platform::detail::RunThreadExitWork();
        std::scoped_lock lock(StateLock());
        ended_ = true;
        final_code_ = exit_code_;
        WakeWaiters();
    }

    DWORD WaitForId() {
        std::unique_lock lock(start_lock_);
        started_.wait(lock, [&] { return id_ != 0; });
        return id_;
    }

    // Returns the count from before the call: 1 for a thread made suspended, which now starts, and
    // 0 for one already running, which is unaffected.
    DWORD Resume() {
        std::scoped_lock lock(start_lock_);
        const DWORD before = suspend_count_;
        if (suspend_count_ > 0 && --suspend_count_ == 0) started_.notify_all();
        return before;
    }

    DWORD ExitCode() const {
        std::scoped_lock lock(StateLock());
        return ended_ ? final_code_ : STILL_ACTIVE;
    }

    DWORD id() {
        std::scoped_lock lock(start_lock_);
        return id_;
    }

    // Takes no lock, so only the running thread may call it; others read final_code_ once ended_
    // is set.
    void SetExitCode(DWORD code) { exit_code_ = code; }

private:
    const LPTHREAD_START_ROUTINE start_;
    const LPVOID parameter_;
    std::mutex start_lock_;
    std::condition_variable started_;
    DWORD id_ = 0;
    DWORD suspend_count_;
    DWORD exit_code_ = 0;  // the running thread's own
    bool ended_ = false;   // under StateLock()
    DWORD final_code_ = 0;
};

thread_local Thread* t_current = nullptr;

// Finishes the thread when its start routine returns or it is unwound by pthread_exit.
class FinishGuard {
public:
    explicit FinishGuard(std::shared_ptr<Thread> thread) : thread_(std::move(thread)) {}
    ~FinishGuard() { thread_->Finish(); }
    FinishGuard(const FinishGuard&) = delete;
    FinishGuard& operator=(const FinishGuard&) = delete;

private:
    std::shared_ptr<Thread> thread_;
};

extern "C" void* ThreadEntry(void* argument) {
    // Declared before the guard, so it is destroyed after it: Finish runs while this reference
    // still exists.
    std::unique_ptr<std::shared_ptr<Thread>> owned(static_cast<std::shared_ptr<Thread>*>(argument));
    const FinishGuard guard(*owned);
    t_current = owned->get();
    (*owned)->Run();
    return nullptr;
}

// Work registered for the calling thread; run by the thread itself.
struct ExitWork {
    std::vector<std::function<void()>> work;
    void Run() noexcept {
        while (!work.empty()) {
            auto next = std::move(work.back());
            // Removed before it is called, so work that registers more work leaves the list
            // consistent; the loop then runs the addition too.
            work.pop_back();
            next();
        }
    }
    // Does nothing if Finish already emptied the list; other threads have their work run here.
    ~ExitWork() { Run(); }
};

ExitWork& CurrentExitWork() {
    thread_local ExitWork work;
    return work;
}

}  // namespace

namespace platform::detail {

void AtThreadExit(std::function<void()> work) { CurrentExitWork().work.push_back(std::move(work)); }

void RunThreadExitWork() noexcept { CurrentExitWork().Run(); }

}  // namespace platform::detail

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creation_flags, LPDWORD thread_id) noexcept {
    if (start == nullptr ||
        (creation_flags & ~(CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        auto thread =
            std::make_shared<Thread>(start, parameter, (creation_flags & CREATE_SUSPENDED) ? 1 : 0);
        // A heap copy of the reference keeps the object alive for the new thread even if the
        // handle is closed first. If pthread_create fails, the unique_ptr still owns it and frees
        // it.
        auto argument = std::make_unique<std::shared_ptr<Thread>>(thread);
        pthread_t native;
        if (pthread_create(&native, nullptr, &ThreadEntry, argument.get()) != 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        static_cast<void>(argument.release());  // the thread owns it now
        pthread_detach(native);
        const DWORD id = thread->WaitForId();
        if (thread_id) *thread_id = id;
        return platform::RegisterHandle(std::move(thread));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

void ExitThread(DWORD exit_code) {
    // Set before pthread_exit, because the unwinding runs Finish, which copies the code.
    if (t_current) t_current->SetExitCode(exit_code);
    // Threads not made here (the main thread) have no handle; their exit work still runs from
    // thread-local cleanup.
    pthread_exit(nullptr);
}

DWORD ResumeThread(HANDLE handle) noexcept {
    const auto thread = platform::LookupHandleAs<Thread>(handle);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        // 0 is a valid previous count, so failure is all ones.
        return static_cast<DWORD>(-1);
    }
    return thread->Resume();
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exit_code) noexcept {
    const auto thread = platform::LookupHandleAs<Thread>(handle);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (exit_code == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exit_code = thread->ExitCode();
    return TRUE;
}

HANDLE GetCurrentThread() noexcept { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }

DWORD GetThreadId(HANDLE handle) noexcept {
    // The pseudo handle names whichever thread calls, so it is resolved before the table lookup.
    if (handle == GetCurrentThread()) return GetCurrentThreadId();
    const auto thread = platform::LookupHandleAs<Thread>(handle);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return thread->id();
}

void Sleep(DWORD milliseconds) noexcept { SleepEx(milliseconds, FALSE); }

DWORD SleepEx(DWORD milliseconds, BOOL) noexcept {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return 0;
    }
    if (milliseconds == INFINITE) {
        // pause returns after a handled signal, so it has to be repeated.
        for (;;) pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return 0;
}

namespace {

struct CrtStart {
    unsigned (*start)(void*);
    void* argument;
};

DWORD CrtEntry(LPVOID parameter) {
    // Owned here, so the wrapper is freed both when the routine returns and when _endthreadex
    // unwinds through this frame.
    const std::unique_ptr<CrtStart> start(static_cast<CrtStart*>(parameter));
    return start->start(start->argument);
}

}  // namespace

std::uintptr_t _beginthreadex(void* security, unsigned stack_size, unsigned (*start)(void*),
                              void* argument, unsigned initflag, unsigned* thread_id) noexcept {
    if (start == nullptr) {
        errno = EINVAL;
        return 0;
    }
    auto* wrapped = new (std::nothrow) CrtStart{start, argument};
    if (wrapped == nullptr) {
        errno = ENOMEM;
        return 0;
    }
    DWORD id = 0;
    HANDLE thread = CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stack_size,
                                 &CrtEntry, wrapped, initflag, &id);
    if (thread == nullptr) {
        delete wrapped;
        // CreateThread reports its cause through the last error; an invalid parameter, such as an
        // unknown flag, becomes EINVAL and the rest EAGAIN.
        errno = GetLastError() == ERROR_INVALID_PARAMETER ? EINVAL : EAGAIN;
        return 0;
    }
    if (thread_id) *thread_id = id;
    return reinterpret_cast<std::uintptr_t>(thread);
}

void _endthreadex(unsigned exit_code) { ExitThread(exit_code); }
