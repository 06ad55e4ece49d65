// A critical-section mutex and its scoped lock, which refuses to lock or unlock twice.
#pragma once

#include "kernel/sync.h"

namespace winapi {

// A critical section owned by this object. The thread that holds it may lock it again.
class mutex {
public:
    mutex() { InitializeCriticalSection(&section_); }
    ~mutex() { DeleteCriticalSection(&section_); }
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;

    void lock() { EnterCriticalSection(&section_); }
    void unlock() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

// Holds one mutex from construction until Unlock or destruction.
class ScopedLock {
public:
    explicit ScopedLock(mutex& target) : mutex_(target) { Lock(); }
    ~ScopedLock() {
        if (locked_) mutex_.unlock();
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    // Throws std::runtime_error "mutex has been already locked" when this object holds it.
    void Lock();
    // Throws std::runtime_error "mutex has been already unlocked" when this object does not.
    void Unlock();

private:
    mutex& mutex_;
    bool locked_ = false;
};

}  // namespace winapi
