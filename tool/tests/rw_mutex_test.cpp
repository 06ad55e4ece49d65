// The writer-preferring rw_mutex and its scoped lock, with real threads and events.
#include "tool/system/rw_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace winapi {

// Reads the lock's counts so that a test knows when a thread has started waiting.
struct rw_mutex_test_access {
    static LONG waiting_readers(rw_mutex& lock) { return Read(lock, lock.waiting_readers_); }
    static LONG waiting_writers(rw_mutex& lock) { return Read(lock, lock.waiting_writers_); }

private:
    static LONG Read(rw_mutex& lock, const LONG& count) {
        const std::scoped_lock guard(lock.guard_);
        return count;
    }
};

}  // namespace winapi

namespace {

using winapi::rw_mutex;
using Access = winapi::rw_mutex_test_access;

// Waits until condition holds; false after ten seconds (a hang, not a timing assumption).
template <class Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// An auto-reset event owned by the test.
class Event {
public:
    Event() : handle_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~Event() { CloseHandle(handle_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    void Set() { SetEvent(handle_); }
    bool Wait() { return WaitForSingleObject(handle_, 10000) == WAIT_OBJECT_0; }

private:
    HANDLE handle_;
};

// The order in which threads got the lock.
class Journal {
public:
    void Add(const std::string& entry) {
        std::scoped_lock lock(mutex_);
        entries_.push_back(entry);
    }
    std::vector<std::string> Entries() {
        std::scoped_lock lock(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

}  // namespace

// Same for the rw_mutex's scoped lock: taking it in a second mode while holding it would
// deadlock the thread.
TEST(RwMutexScopedLock, RefusesDoubleLockAndUnlock) {
    rw_mutex lock;
    {
        rw_mutex::scoped_lock scoped(lock, rw_mutex::scoped_lock::shared);
        EXPECT_EQ(scoped.held(), rw_mutex::scoped_lock::shared);
        for (int mode = 0; mode < 2; ++mode) {
            try {
                mode == 0 ? scoped.lock_shared() : scoped.lock_exclusive();
                FAIL() << "second lock accepted, mode " << mode;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "rw_mutex has been already locked");
            }
        }
        scoped.unlock();
        try {
            scoped.unlock();
            FAIL() << "second unlock accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "rw_mutex has been already unlocked");
        }
        scoped.lock_exclusive();
        EXPECT_EQ(scoped.held(), rw_mutex::scoped_lock::exclusive);
    }
    rw_mutex::scoped_lock after(lock, rw_mutex::scoped_lock::exclusive);
    EXPECT_EQ(Access::waiting_writers(lock), 0) << "the destructor released it";
}

// With a reader holding the lock and a writer waiting, a second reader waits; when the first
// reader leaves the writer gets the lock, and only when the writer leaves does the waiting
// reader get it. A reader-preferring lock would let the second reader in at once.
TEST(RwMutex, WaitingWriterGoesBeforeNewReaders) {
    rw_mutex lock;
    Journal journal;
    Event writer_in, writer_may_leave, reader_done;

    lock.lock_shared();  // the first reader
    std::thread writer([&] {
        rw_mutex::scoped_lock scoped(lock, rw_mutex::scoped_lock::exclusive);
        journal.Add("writer in");
        writer_in.Set();
        writer_may_leave.Wait();
        journal.Add("writer out");
    });
    ASSERT_TRUE(Eventually([&] { return Access::waiting_writers(lock) == 1; }));

    std::thread reader([&] {
        rw_mutex::scoped_lock scoped(lock, rw_mutex::scoped_lock::shared);
        journal.Add("second reader in");
        reader_done.Set();
    });
    ASSERT_TRUE(Eventually([&] { return Access::waiting_readers(lock) == 1; }));
    EXPECT_TRUE(journal.Entries().empty()) << "nobody passed the first reader";

    lock.unlock();  // the first reader leaves
    ASSERT_TRUE(writer_in.Wait());
    EXPECT_EQ(Access::waiting_readers(lock), 1) << "the second reader still waits";
    EXPECT_EQ(journal.Entries(), std::vector<std::string>{"writer in"});

    writer_may_leave.Set();
    ASSERT_TRUE(reader_done.Wait());
    writer.join();
    reader.join();
    EXPECT_EQ(journal.Entries(),
              (std::vector<std::string>{"writer in", "writer out", "second reader in"}));
}

// A leaving writer lets every waiting reader in at once, not one at a time.
TEST(RwMutex, LeavingWriterReleasesAllWaitingReaders) {
    rw_mutex lock;
    constexpr int kReaders = 5;
    std::atomic<int> inside = 0;
    Event all_inside;

    lock.lock_exclusive();
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&] {
            rw_mutex::scoped_lock scoped(lock, rw_mutex::scoped_lock::shared);
            if (++inside == kReaders) all_inside.Set();
            // Stay inside until every reader is in: they hold the lock together.
            Eventually([&] { return inside.load() == kReaders; });
        });
    }
    ASSERT_TRUE(Eventually([&] { return Access::waiting_readers(lock) == kReaders; }));
    lock.unlock();
    EXPECT_TRUE(all_inside.Wait());
    for (auto& thread : readers) thread.join();
}

// Under mixed load a writer is always alone and readers never overlap a writer.
TEST(RwMutex, WritersAreExclusiveUnderLoad) {
    rw_mutex lock;
    std::atomic<int> readers_inside = 0;
    std::atomic<int> writers_inside = 0;
    std::atomic<bool> violated = false;
    long shared_value = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if ((i + t) % 4 == 0) {
                    rw_mutex::scoped_lock scoped(lock, rw_mutex::scoped_lock::exclusive);
                    if (++writers_inside != 1 || readers_inside != 0) violated = true;
                    ++shared_value;
                    --writers_inside;
                } else {
                    rw_mutex::scoped_lock scoped(lock, rw_mutex::scoped_lock::shared);
                    ++readers_inside;
                    if (writers_inside != 0) violated = true;
                    --readers_inside;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(violated);
    EXPECT_EQ(shared_value, 8 * 500);
}
