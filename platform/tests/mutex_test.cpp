// Mutexes: ownership, re-entry, names shared in the process, abandonment by an ending thread.
#include "kernel/mutex.h"

#include "kernel/last_error.h"
#include "kernel/owners.h"
#include "kernel/thread.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <thread>

using platform::unique_handle;

// The owner enters again and must leave as often; another thread waits until the last release.
TEST(Mutex, OwnerReentersOthersWait) {
    const unique_handle mutex(CreateMutexW(nullptr, TRUE, nullptr));
    ASSERT_TRUE(mutex);
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0) << "owner enters again";

    const auto other_wait = [&](DWORD milliseconds) {
        DWORD result = 0;
        std::thread([&] {
            result = WaitForSingleObject(mutex.get(), milliseconds);
            if (result == WAIT_OBJECT_0) ReleaseMutex(mutex.get());
        }).join();
        return result;
    };
    EXPECT_EQ(other_wait(0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
    EXPECT_EQ(other_wait(0), WAIT_TIMEOUT) << "still held once";
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
    EXPECT_EQ(other_wait(INFINITE), WAIT_OBJECT_0);

    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(mutex.get())) << "not the owner";
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

// One name is one mutex: the second create opens it and says so; a fresh one clears the error.
TEST(Mutex, NamesShareOneMutex) {
    SetLastError(ERROR_INVALID_DATA);
    const unique_handle first(CreateMutexW(nullptr, TRUE, L"Local\\mutex-test-name"));
    ASSERT_TRUE(first);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    const unique_handle second(CreateMutexW(nullptr, FALSE, L"Local\\mutex-test-name"));
    ASSERT_TRUE(second);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    const unique_handle opened(OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\mutex-test-name"));
    ASSERT_TRUE(opened);

    DWORD result = 0;
    std::thread([&] { result = WaitForSingleObject(second.get(), 0); }).join();
    EXPECT_EQ(result, WAIT_TIMEOUT) << "held through the first handle";
    EXPECT_TRUE(ReleaseMutex(opened.get())) << "released through another handle";
    std::thread([&] {
        result = WaitForSingleObject(opened.get(), 0);
        ReleaseMutex(opened.get());
    }).join();
    EXPECT_EQ(result, WAIT_OBJECT_0);

    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\no-such-mutex"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A mutex whose owner ends must pass to the next waiter once, reported as abandoned.
TEST(Mutex, EndingOwnerAbandonsIt) {
    const unique_handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    const auto take_and_end = [](LPVOID parameter) -> DWORD {
        return WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
    };
    const unique_handle thread(CreateThread(nullptr, 0, take_and_end, mutex.get(), 0, nullptr));
    ASSERT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex.get(), INFINITE), WAIT_ABANDONED);
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0) << "abandoned only once";
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
    EXPECT_TRUE(ReleaseMutex(mutex.get()));

    // A thread not made by CreateThread abandons its mutexes too.
    std::thread([&] { WaitForSingleObject(mutex.get(), INFINITE); }).join();
    EXPECT_EQ(WaitForSingleObject(mutex.get(), INFINITE), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
}
