// Critical sections, events, semaphores and the wait functions, with real threads.
#include "kernel/sync.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Closes a handle at the end of a test.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&section_); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    LPCRITICAL_SECTION get() { return &section_; }

private:
    CRITICAL_SECTION section_;
};

}  // namespace

// The owner must be able to enter again, and other threads must be kept out until every entry
// is undone; a lock that counts wrongly lets a second thread in early or never.
TEST(CriticalSection, OwnerReentersAndOthersWaitForTheLastLeave) {
    CriticalSection section;
    EnterCriticalSection(section.get());
    EXPECT_EQ(TryEnterCriticalSection(section.get()), TRUE) << "owner enters again";

    std::atomic<int> other_result = -1;
    const auto try_from_other = [&] {
        std::thread([&] {
            other_result = TryEnterCriticalSection(section.get());
            if (other_result) LeaveCriticalSection(section.get());
        }).join();
        return other_result.load();
    };
    EXPECT_EQ(try_from_other(), FALSE) << "held twice";
    LeaveCriticalSection(section.get());
    EXPECT_EQ(try_from_other(), FALSE) << "still held once";
    LeaveCriticalSection(section.get());
    EXPECT_EQ(try_from_other(), TRUE) << "free";
}

// Increments under the section from many threads must not be lost.
TEST(CriticalSection, SerialisesThreads) {
    CRITICAL_SECTION section;
    ASSERT_EQ(InitializeCriticalSectionAndSpinCount(&section, 4000), TRUE);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                EnterCriticalSection(&section);
                ++counter;
                LeaveCriticalSection(&section);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    DeleteCriticalSection(&section);
    EXPECT_EQ(counter, 80000);
}

// A manual-reset event releases every wait until reset; an auto-reset event releases exactly
// one wait per SetEvent.
TEST(Event, ManualStaysSignalledAutoReleasesOneWait) {
    const Handle manual(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const Handle automatic(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    ASSERT_NE(manual.get(), nullptr);
    ASSERT_NE(automatic.get(), nullptr);

    EXPECT_EQ(WaitForSingleObject(manual.get(), 0), WAIT_TIMEOUT) << "created clear";
    EXPECT_EQ(SetEvent(manual.get()), TRUE);
    EXPECT_EQ(WaitForSingleObject(manual.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual.get(), 0), WAIT_OBJECT_0) << "manual stays set";
    EXPECT_EQ(ResetEvent(manual.get()), TRUE);
    EXPECT_EQ(WaitForSingleObject(manual.get(), 0), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(automatic.get(), 0), WAIT_OBJECT_0) << "created set";
    EXPECT_EQ(WaitForSingleObject(automatic.get(), 0), WAIT_TIMEOUT) << "the wait cleared it";
    EXPECT_EQ(SetEvent(automatic.get()), TRUE);
    EXPECT_EQ(SetEvent(automatic.get()), TRUE);
    EXPECT_EQ(WaitForSingleObject(automatic.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic.get(), 0), WAIT_TIMEOUT) << "two sets, one wait";
}

// A waiting thread must wake when another thread signals; of many waiters on an auto-reset
// event each SetEvent releases one.
TEST(Event, SetWakesWaitingThreads) {
    const Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const Handle done(CreateSemaphoreW(nullptr, 0, 100, nullptr));
    constexpr int kWaiters = 4;
    std::atomic<int> woken = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i) {
        threads.emplace_back([&] {
            if (WaitForSingleObject(event.get(), INFINITE) == WAIT_OBJECT_0) ++woken;
            ReleaseSemaphore(done.get(), 1, nullptr);
        });
    }
    for (int i = 1; i <= kWaiters; ++i) {
        SetEvent(event.get());
        ASSERT_EQ(WaitForSingleObject(done.get(), 10000), WAIT_OBJECT_0);
        EXPECT_EQ(woken.load(), i);
    }
    for (auto& thread : threads) thread.join();
}

// The semaphore's documented limits: bad creation arguments, release past the maximum (count
// unchanged), and the previous count.
TEST(Semaphore, CountsAndLimits) {
    struct BadCreate {
        const char* label;
        LONG initial;
        LONG max;
    };
    const BadCreate bad[] = {{"max 0", 0, 0},
                             {"max negative", 0, -1},
                             {"initial negative", -1, 2},
                             {"initial>max", 3, 2}};
    for (const BadCreate& c : bad) {
        SetLastError(0);
        EXPECT_EQ(CreateSemaphoreW(nullptr, c.initial, c.max, nullptr), nullptr) << c.label;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.label;
    }

    const Handle semaphore(CreateSemaphoreW(nullptr, 1, 3, nullptr));
    ASSERT_NE(semaphore.get(), nullptr);
    LONG previous = -7;
    EXPECT_EQ(ReleaseSemaphore(semaphore.get(), 2, &previous), TRUE);
    EXPECT_EQ(previous, 1);

    previous = -7;
    EXPECT_EQ(ReleaseSemaphore(semaphore.get(), 1, &previous), FALSE) << "past the maximum";
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(previous, -7) << "untouched on failure";
    EXPECT_EQ(ReleaseSemaphore(semaphore.get(), 0, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_TIMEOUT) << "count was 3";
    EXPECT_EQ(ReleaseSemaphore(semaphore.get(), 1, &previous), TRUE);
    EXPECT_EQ(previous, 0);

    const Handle big(CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr));
    EXPECT_EQ(ReleaseSemaphore(big.get(), 0x7FFFFFFF, nullptr), TRUE) << "no overflow at max";
    EXPECT_EQ(ReleaseSemaphore(big.get(), 1, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
}

// A timed wait on an object nobody signals must end with WAIT_TIMEOUT, not hang or succeed.
TEST(Wait, TimesOut) {
    const Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_EQ(WaitForSingleObject(event.get(), 20), WAIT_TIMEOUT);
    const HANDLE both[] = {event.get(), event.get()};
    EXPECT_EQ(WaitForMultipleObjects(1, both, FALSE, 20), WAIT_TIMEOUT);
}

// Handles that name no waitable object, closed handles and bad argument lists fail with the
// documented codes.
TEST(Wait, RejectsBadHandlesAndArguments) {
    const HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_EQ(CloseHandle(closed), TRUE);
    struct Case {
        const char* label;
        HANDLE handle;
    };
    const Case cases[] = {{"null", nullptr}, {"invalid", INVALID_HANDLE_VALUE}, {"closed", closed}};
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(c.handle, 0), WAIT_FAILED) << c.label;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << c.label;
        EXPECT_EQ(SetEvent(c.handle), FALSE) << c.label;
        EXPECT_EQ(ReleaseSemaphore(c.handle, 1, nullptr), FALSE) << c.label;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << c.label;
    }

    const Handle event(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    const Handle semaphore(CreateSemaphoreW(nullptr, 1, 1, nullptr));
    SetLastError(0);
    EXPECT_EQ(ReleaseSemaphore(event.get(), 1, nullptr), FALSE) << "an event is no semaphore";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetEvent(semaphore.get()), FALSE) << "a semaphore is no event";

    const HANDLE twice[] = {semaphore.get(), semaphore.get()};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED) << "duplicate";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, twice, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(1, nullptr, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_OBJECT_0) << "count untouched";

    SetLastError(0);
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, L"Global\\name"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

// Waiting for any reports the lowest signalled index and takes only that object; waiting for
// all takes nothing until every object is signalled, then all of them at once.
TEST(Wait, AnyTakesOneAllTakesAllAtOnce) {
    const Handle first(CreateSemaphoreW(nullptr, 0, 5, nullptr));
    const Handle second(CreateSemaphoreW(nullptr, 1, 5, nullptr));
    const Handle third(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    const HANDLE all[] = {first.get(), second.get(), third.get()};

    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2) << "second taken";
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_TIMEOUT);

    ReleaseSemaphore(first.get(), 1, nullptr);
    SetEvent(third.get());
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT) << "second is empty";
    EXPECT_EQ(WaitForSingleObject(third.get(), 0), WAIT_OBJECT_0) << "a failed wait took none";
    SetEvent(third.get());

    std::thread releaser([&] { ReleaseSemaphore(second.get(), 1, nullptr); });
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 10000), WAIT_OBJECT_0);
    releaser.join();
    for (const HANDLE handle : all) EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_TIMEOUT);
}
