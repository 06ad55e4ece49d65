// A readers/writer lock that prefers writers: a new reader waits while a writer waits, and a
// leaving holder hands the lock to a waiting writer before any waiting reader.
#pragma once

#include "tool/system/mutex.h"

#include "kernel/owners.h"
#include "kernel/types.h"

namespace winapi {

// Note: not re-entrant; a thread must not ask for it again while it holds it in either mode.
class rw_mutex {
public:
    // Throws error::win32exception when the system cannot create its semaphores.
    rw_mutex();
    rw_mutex(const rw_mutex&) = delete;
    rw_mutex& operator=(const rw_mutex&) = delete;

    // Waits until no writer holds or waits for the lock, then holds it with other readers.
    void lock_shared();
    // Waits until nobody holds the lock, then holds it alone.
    void lock_exclusive();
    // Releases the caller's hold, in whichever mode it was taken.
    void unlock();

    // Holds an rw_mutex in one mode at a time and releases it on destruction.
    class scoped_lock {
    public:
        enum mode { none, shared, exclusive };

        explicit scoped_lock(rw_mutex& target, mode initial = none);
        ~scoped_lock();
        scoped_lock(const scoped_lock&) = delete;
        scoped_lock& operator=(const scoped_lock&) = delete;

        // Both throw std::runtime_error "rw_mutex has been already locked" when this object
        // already holds the lock in either mode.
        void lock_shared();
        void lock_exclusive();
        // Throws std::runtime_error "rw_mutex has been already unlocked" when it holds nothing.
        void unlock();

        mode held() const { return mode_; }

    private:
        rw_mutex& mutex_;
        mode mode_ = none;
    };

private:
    friend struct rw_mutex_test_access;  // reads the counts in tests

    LONG waiting_readers_ = 0;
    LONG waiting_writers_ = 0;
    LONG active_ = 0;  // n > 0: n readers hold it; -1: a writer holds it; 0: free
    platform::unique_handle readers_;
    platform::unique_handle writers_;
    mutex guard_;
};

}  // namespace winapi
