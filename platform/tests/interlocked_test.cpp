// Interlocked operations: their results and their atomicity under real threads.
#include "kernel/interlocked.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Each function returns a different value (new or old); mixing them up breaks every caller
// that counts references or claims a flag.
TEST(Interlocked, ReturnValues) {
    volatile LONG value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6) << "new value";
    EXPECT_EQ(InterlockedDecrement(&value), 5) << "new value";
    EXPECT_EQ(InterlockedExchange(&value, 9), 5) << "old value";
    EXPECT_EQ(value, 9);
    EXPECT_EQ(InterlockedExchangeAdd(&value, -4), 9) << "old value";
    EXPECT_EQ(value, 5);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 4), 5) << "no match: old value";
    EXPECT_EQ(value, 5) << "no match: unchanged";
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 5), 5) << "match: old value";
    EXPECT_EQ(value, 1);

    volatile LONG edge = 0x7FFFFFFF;
    EXPECT_EQ(InterlockedIncrement(&edge), static_cast<LONG>(0x80000000)) << "wraps";
    EXPECT_EQ(InterlockedDecrement(&edge), 0x7FFFFFFF) << "wraps back";
    EXPECT_EQ(InterlockedExchangeAdd(&edge, 1), 0x7FFFFFFF);
    EXPECT_EQ(edge, static_cast<LONG>(0x80000000));
}

// Concurrent increments, decrements and claims must neither lose updates nor let two threads
// claim one flag.
TEST(Interlocked, AtomicUnderThreads) {
    volatile LONG counter = 0;
    volatile LONG claimed = 0;
    volatile LONG winners = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                InterlockedIncrement(&counter);
                InterlockedExchangeAdd(&counter, 2);
                InterlockedDecrement(&counter);
            }
            if (InterlockedCompareExchange(&claimed, 1, 0) == 0) InterlockedIncrement(&winners);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 8 * 20000 * 2);
    EXPECT_EQ(winners, 1);
}
