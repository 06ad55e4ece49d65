// The critical-section mutex and its scoped lock, with a real second thread.
#include "tool/system/mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

// A scoped lock that locked twice would need two unlocks from one owner and deadlock others;
// misuse must be reported and leave the mutex as it was.
TEST(ScopedLock, RefusesDoubleLockAndUnlock) {
    winapi::mutex mutex;
    {
        winapi::ScopedLock lock(mutex);
        try {
            lock.Lock();
            FAIL() << "second Lock accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "mutex has been already locked");
        }
        lock.Unlock();
        try {
            lock.Unlock();
            FAIL() << "second Unlock accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "mutex has been already unlocked");
        }
        lock.Lock();
        winapi::ScopedLock again(mutex);  // the owning thread may enter again
    }
    bool free = false;
    std::thread([&] {
        winapi::ScopedLock lock(mutex);
        free = true;
    }).join();
    EXPECT_TRUE(free) << "destructors released every entry";
}
