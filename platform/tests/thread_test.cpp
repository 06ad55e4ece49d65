// Threads: exit codes, waits on thread handles, suspended start, ExitThread and the C run time's
// start, with real threads.
#include "kernel/thread.h"

#include "crt/beginthread.h"
#include "kernel/last_error.h"
#include "kernel/owners.h"
#include "kernel/process.h"
#include "kernel/sync.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using platform::unique_handle;

DWORD WaitOnEventThenReturn(LPVOID parameter) {
    WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
    return 42;
}

DWORD ExitEarly(LPVOID) { ExitThread(7); }

DWORD ReturnOwnId(LPVOID) { return GetCurrentThreadId(); }

}  // namespace

// A handle that signals before the thread ends (or never) breaks every join; the exit code must
// read STILL_ACTIVE until then.
TEST(Thread, HandleSignalsAtEndWithExitCode) {
    const unique_handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    DWORD id = 0;
    const unique_handle thread(
        CreateThread(nullptr, 0, &WaitOnEventThenReturn, release.get(), 0, &id));
    ASSERT_TRUE(thread);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(GetThreadId(thread.get()), id);

    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_TIMEOUT) << "timed join times out";

    SetEvent(release.get());
    EXPECT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_OBJECT_0) << "stays signalled";
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, 42u);
}

// ExitThread must end the thread with its code and still signal the handle.
TEST(Thread, ExitThreadSetsTheCode) {
    const unique_handle thread(CreateThread(nullptr, 0, &ExitEarly, nullptr, 0, nullptr));
    ASSERT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, 7u);
}

// A suspended thread must not run before the last ResumeThread; the counts must be reported.
TEST(Thread, SuspendedThreadStartsOnResume) {
    static std::atomic<bool> ran;
    ran = false;
    const auto body = [](LPVOID) -> DWORD {
        ran = true;
        return 3;
    };
    const unique_handle thread(CreateThread(nullptr, 0, body, nullptr, CREATE_SUSPENDED, nullptr));
    ASSERT_TRUE(thread);
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_TIMEOUT);
    EXPECT_FALSE(ran);
    EXPECT_EQ(ResumeThread(thread.get()), 1u);
    EXPECT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ResumeThread(thread.get()), 0u) << "not suspended any more";
}

// Several thread handles in one wait for all; ids must differ between threads.
TEST(Thread, WaitForAllThreadsAndIds) {
    unique_handle threads[3];
    HANDLE handles[3];
    for (int i = 0; i < 3; ++i) {
        threads[i].reset(CreateThread(nullptr, 0, &ReturnOwnId, nullptr, 0, nullptr));
        ASSERT_TRUE(threads[i]);
        handles[i] = threads[i].get();
    }
    ASSERT_EQ(WaitForMultipleObjects(3, handles, TRUE, INFINITE), WAIT_OBJECT_0);
    DWORD codes[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(GetExitCodeThread(handles[i], &codes[i]));
        EXPECT_EQ(codes[i], GetThreadId(handles[i]));
    }
    EXPECT_NE(codes[0], codes[1]);
    EXPECT_NE(codes[1], codes[2]);
}

// The C run time's start must hand over its argument and give a waitable handle.
TEST(Thread, BeginThreadExRunsTheRoutine) {
    int value = 5;
    unsigned id = 0;
    const auto body = [](void* argument) -> unsigned {
        return static_cast<unsigned>(*static_cast<int*>(argument) * 2);
    };
    const unique_handle thread(
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, &value, 0, &id)));
    ASSERT_TRUE(thread);
    EXPECT_NE(id, 0u);
    ASSERT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, 10u);
    EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
}

// Calls on handles that are not threads must fail with the documented codes.
TEST(Thread, ErrorsOnWrongHandles) {
    const unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    DWORD code = 0;
    SetLastError(0);
    EXPECT_FALSE(GetExitCodeThread(event.get(), &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ResumeThread(event.get()), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CreateThread(nullptr, 0, &ReturnOwnId, nullptr, 0x80000000, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
