// Timers on the virtual clock: due times, one message however late, generated only when the
// queue is otherwise empty, killed timers, thread timers with callbacks.
#include "user/timer.h"

#include "window_test_support.h"

#include "kernel/owners.h"
#include "kernel/sync.h"
#include "kernel/winerror.h"
#include "testing/virtual_clock.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::testing::MakeWindow;
using platform::testing::Recorder;

class Timers : public ::testing::Test {
protected:
    void SetUp() override { window_ = MakeWindow(&recorder_); }
    void TearDown() override {
        DestroyWindow(window_);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // The messages that can be taken now, in order.
    static std::vector<MSG> Drain() {
        std::vector<MSG> taken;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) taken.push_back(msg);
        return taken;
    }

    platform::testing::VirtualClock clock_;
    Recorder recorder_;
    HWND window_ = nullptr;
};

// A window timer fires on time, once however many periods passed, then again a period later.
TEST_F(Timers, FiresOnTimeAndCoalesces) {
    ASSERT_EQ(SetTimer(window_, 7, 100, nullptr), 7u);
    clock_.Advance(99ms);
    EXPECT_TRUE(Drain().empty()) << "not yet due";
    clock_.Advance(1ms);
    auto taken = Drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].hwnd, window_);
    EXPECT_EQ(taken[0].message, WM_TIMER);
    EXPECT_EQ(taken[0].wParam, 7u);
    EXPECT_EQ(taken[0].time, static_cast<DWORD>(clock_.Now()));

    clock_.Advance(1000ms);
    EXPECT_EQ(Drain().size(), 1u) << "ten periods, one message";
    clock_.Advance(99ms);
    EXPECT_TRUE(Drain().empty()) << "the next period counts from the last message";
    clock_.Advance(1ms);
    EXPECT_EQ(Drain().size(), 1u);
}

// WM_TIMER comes only once no posted message (nor WM_QUIT) is left, and honours filters.
TEST_F(Timers, ComesAfterPostedMessagesAndQuit) {
    SetTimer(window_, 1, 50, nullptr);
    clock_.Advance(60ms);
    PostMessageW(window_, WM_APP, 0, 0);
    PostQuitMessage(0);
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_APP + 1, WM_APP + 2, PM_REMOVE))
        << "WM_APP is filtered out, WM_QUIT is not";
    EXPECT_EQ(msg.message, WM_QUIT);
    PostQuitMessage(0);
    std::vector<UINT> order;
    for (const MSG& m : Drain()) order.push_back(m.message);
    EXPECT_EQ(order, (std::vector<UINT>{WM_APP, WM_QUIT, WM_TIMER}));
    clock_.Advance(60ms);
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) << "not removed yet";
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

// Killing, replacing and destroying: a killed timer sends nothing more, a replaced one keeps
// its id with the new period, a destroyed window's timers end.
TEST_F(Timers, KillReplaceAndDestroy) {
    SetTimer(window_, 1, 100, nullptr);
    SetTimer(window_, 2, 100, nullptr);
    EXPECT_TRUE(KillTimer(window_, 1));
    EXPECT_FALSE(KillTimer(window_, 1)) << "already killed";
    EXPECT_EQ(SetTimer(window_, 2, 300, nullptr), 2u);
    clock_.Advance(200ms);
    EXPECT_TRUE(Drain().empty()) << "the replaced period counts from the replacement";
    clock_.Advance(100ms);
    auto taken = Drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].wParam, 2u);

    SetTimer(window_, 3, 0, nullptr);
    clock_.Advance(9ms);
    EXPECT_TRUE(Drain().empty()) << "the shortest period is USER_TIMER_MINIMUM";
    ASSERT_TRUE(DestroyWindow(window_));
    clock_.Advance(1000ms);
    EXPECT_TRUE(Drain().empty());
    window_ = MakeWindow(&recorder_);
}

std::vector<UINT_PTR>* g_fired = nullptr;

void OnThreadTimer(HWND window, UINT message, UINT_PTR id, DWORD) {
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(message, WM_TIMER);
    g_fired->push_back(id);
}

// A thread timer gets its own id and calls its callback through DispatchMessageW.
TEST_F(Timers, ThreadTimerCallsItsCallback) {
    std::vector<UINT_PTR> fired;
    g_fired = &fired;
    const UINT_PTR first = SetTimer(nullptr, 0, 100, &OnThreadTimer);
    const UINT_PTR second = SetTimer(nullptr, 0, 150, &OnThreadTimer);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, first);
    clock_.Advance(100ms);
    for (const MSG& msg : Drain()) DispatchMessageW(&msg);
    EXPECT_EQ(fired, std::vector<UINT_PTR>{first});
    clock_.Advance(100ms);
    for (const MSG& msg : Drain()) DispatchMessageW(&msg);
    EXPECT_EQ(fired, (std::vector<UINT_PTR>{first, second, first}));
    EXPECT_TRUE(KillTimer(nullptr, first));
    EXPECT_TRUE(KillTimer(nullptr, second));
    EXPECT_EQ(GetTickCount64(), clock_.Now());
}

// A loop blocked in GetMessageW on another thread wakes when the clock makes its timer due.
TEST_F(Timers, AdvancingWakesAWaitingLoop) {
    const platform::unique_handle ticked(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::latch ready(1);
    int ticks = 0;
    std::thread loop([&] {
        Recorder recorder([&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message != WM_TIMER) return std::nullopt;
            if (++ticks == 3) {
                KillTimer(window, 1);
                PostQuitMessage(0);
            }
            SetEvent(ticked.get());
            return 0;
        });
        HWND window = MakeWindow(&recorder);
        SetTimer(window, 1, 1000, nullptr);
        ready.count_down();
        platform::testing::RunMessageLoop();
        DestroyWindow(window);
    });
    ready.wait();
    for (int i = 0; i < 3; ++i) {
        clock_.Advance(1000ms);
        ASSERT_EQ(WaitForSingleObject(ticked.get(), INFINITE), WAIT_OBJECT_0);
    }
    loop.join();
    EXPECT_EQ(ticks, 3);
}

// A wait for timer input ends once the virtual clock makes a timer due.
TEST_F(Timers, MsgWaitEndsOnDueTimer) {
    SetTimer(window_, 1, 500, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_TIMER), WAIT_TIMEOUT);
    std::thread advance([&] { clock_.Advance(500ms); });
    advance.join();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_TIMER), WAIT_OBJECT_0);
    KillTimer(window_, 1);
}

}  // namespace
