/*
 * Implements a reader-writer lock as a small state machine under a mutex, plus two semaphores on
 * which blocked readers and writers sleep. active_ holds the state: 0 is free, a positive value is
 * the number of readers inside, and kWriter means one writer. unlock passes ownership on directly,
 * so a woken thread already holds the lock and does not compete for it. The nested scoped_lock
 * remembers which mode it took and releases it at the end of its scope.
 */
#include "tool/system/rw_mutex.h"

#include "tool/system/win32exception.h"

#include "kernel/last_error.h"
#include "kernel/sync.h"

#include <cassert>
#include <mutex>
#include <stdexcept>

namespace winapi {
namespace {

constexpr const char* kRwMutexSource = "tool/system/rw_mutex";
constexpr LONG kMaxCount = 0x7FFFFFFF;
constexpr LONG kWriter = -1;

HANDLE CreateCounter(int line) {
    const HANDLE semaphore = CreateSemaphoreW(nullptr, 0, kMaxCount, nullptr);
    if (!semaphore) error::ThrowWin32Error(GetLastError(), kRwMutexSource, line);
    return semaphore;
}

}  // namespace

rw_mutex::rw_mutex() {
    readers_.reset(CreateCounter(__LINE__));
    writers_.reset(CreateCounter(__LINE__));
}

void rw_mutex::lock_shared() {
    bool wait = false;
    {
        const std::scoped_lock guard(guard_);
        // A queued writer also holds back new readers, so the readers inside drain and the writer
        // gets its turn. A thread that already reads must not lock again: it could wait behind a
        // writer that waits for it.
        wait = waiting_writers_ > 0 || active_ < 0;
        if (wait) {
            ++waiting_readers_;
        } else {
            ++active_;
        }
    }
    // The leaving holder has counted this reader as active before releasing it.
    if (wait) WaitForSingleObject(readers_.get(), INFINITE);
}

void rw_mutex::lock_exclusive() {
    bool wait = false;
    {
        const std::scoped_lock guard(guard_);
        wait = active_ != 0;
        if (wait) {
            ++waiting_writers_;
        } else {
            active_ = kWriter;
        }
    }
    // The leaving holder has marked the lock as held by this writer before releasing it.
    if (wait) WaitForSingleObject(writers_.get(), INFINITE);
}

void rw_mutex::unlock() {
    HANDLE release = nullptr;
    LONG count = 0;
    {
        const std::scoped_lock guard(guard_);
        assert(active_ != 0 && "unlock of a free rw_mutex");
        if (active_ > 0) {
            --active_;
        } else {
            active_ = 0;
        }
        // Other readers are still inside; the last one out does the hand-over.
        if (active_ != 0) return;
        if (waiting_writers_ > 0) {
            --waiting_writers_;
            active_ = kWriter;
            release = writers_.get();
            count = 1;
        } else if (waiting_readers_ > 0) {
            // The queued readers enter together: with three waiting, active_ becomes 3 and the
            // semaphore gets three permits.
            active_ = waiting_readers_;
            count = waiting_readers_;
            waiting_readers_ = 0;
            release = readers_.get();
        }
    }
    // The semaphore keeps the permit if the waiter has left guard_ but not yet reached its wait,
    // so the wake-up is not lost.
    if (release) ReleaseSemaphore(release, count, nullptr);
}

rw_mutex::scoped_lock::scoped_lock(rw_mutex& target, mode initial) : mutex_(target) {
    if (initial == shared) lock_shared();
    if (initial == exclusive) lock_exclusive();
}

rw_mutex::scoped_lock::~scoped_lock() {
    if (mode_ != none) mutex_.unlock();
}

void rw_mutex::scoped_lock::lock_shared() {
    if (mode_ != none) throw std::runtime_error("rw_mutex has been already locked");
    mutex_.lock_shared();
    // Set only after the lock is held, so that a throwing lock call leaves nothing for the
    // destructor to release.
    mode_ = shared;
}

void rw_mutex::scoped_lock::lock_exclusive() {
    if (mode_ != none) throw std::runtime_error("rw_mutex has been already locked");
    mutex_.lock_exclusive();
    mode_ = exclusive;
}

void rw_mutex::scoped_lock::unlock() {
    if (mode_ == none) throw std::runtime_error("rw_mutex has been already unlocked");
    mutex_.unlock();
    mode_ = none;
}

}  // namespace winapi
