// process_once with many concurrent first callers, with a failing first run, and with
// independent flags.
#include "tool/system/process_once.h"

#include "kernel/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

// Every concurrent first caller must return only after the one run has finished, and the run
// must happen exactly once; repeated over many fresh flags to meet the race often.
TEST(ProcessOnce, ConcurrentFirstCallersRunItOnce) {
    constexpr int kThreads = 16;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        volatile LONG flag = 0;
        std::atomic<int> runs = 0;
        std::atomic<bool> finished = false;
        std::atomic<int> early_returns = 0;
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                winapi::process_once(
                    [&] {
                        ++runs;
                        for (int i = 0; i < 100; ++i) std::this_thread::yield();
                        finished = true;
                    },
                    flag);
                if (!finished) ++early_returns;
            });
        }
        for (auto& thread : threads) thread.join();
        ASSERT_EQ(runs.load(), 1) << "round " << round;
        ASSERT_EQ(early_returns.load(), 0) << "round " << round;
        ASSERT_EQ(flag, 1);
    }
}

// A run that throws leaves the flag at 0: its caller gets the exception and the next caller
// (here one already waiting) runs the function again.
TEST(ProcessOnce, ThrowLeavesItUnrun) {
    volatile LONG flag = 0;
    int runs = 0;
    const auto function = [&] {
        if (++runs == 1) throw std::runtime_error("first run fails");
    };
    EXPECT_THROW(winapi::process_once(function, flag), std::runtime_error);
    EXPECT_EQ(flag, 0);
    winapi::process_once(function, flag);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(flag, 1);
    winapi::process_once(function, flag);
    EXPECT_EQ(runs, 2) << "not run after success";

    constexpr int kThreads = 8;
    volatile LONG contended = 0;
    std::atomic<int> contended_runs = 0;
    std::atomic<int> failures = 0;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            try {
                winapi::process_once(
                    [&] {
                        if (++contended_runs == 1) throw std::runtime_error("fails once");
                    },
                    contended);
            } catch (const std::runtime_error&) {
                ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 1);
    EXPECT_EQ(contended_runs.load(), 2);
    EXPECT_EQ(contended, 1);
}

// A run in progress for one flag must not hold up callers of another flag.
TEST(ProcessOnce, FlagsAreIndependent) {
    volatile LONG slow_flag = 0;
    volatile LONG other_flag = 0;
    const HANDLE inside = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD wait_result = WAIT_FAILED;
    std::thread slow([&] {
        winapi::process_once(
            [&] {
                SetEvent(inside);
                wait_result = WaitForSingleObject(release, 10000);
            },
            slow_flag);
    });
    ASSERT_EQ(WaitForSingleObject(inside, 10000), WAIT_OBJECT_0);
    bool ran = false;
    winapi::process_once([&] { ran = true; }, other_flag);
    SetEvent(release);
    slow.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(wait_result, WAIT_OBJECT_0) << "the other flag waited for the slow run";
    CloseHandle(inside);
    CloseHandle(release);
}
