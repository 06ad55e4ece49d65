// The bridge to the UI thread: tasks run in order at the UI thread's idle point, and no more
// than kMaxPendingTasks wait at once.
#include "ui_bridge.h"

#include "user/message.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace host {
namespace {

// Tasks from another thread run on the UI thread, in order; past the bound they are refused
// and what was queued still runs.
TEST(UiBridge, RunsInOrderAndRefusesPastTheBound) {
    UiBridge bridge(GetCurrentThreadId());
    std::vector<std::size_t> ran;
    std::size_t refused = 0;
    std::thread server([&] {
        for (std::size_t i = 0; i < kMaxPendingTasks + 3; ++i) {
            if (!bridge.Post([&ran, i] { ran.push_back(i); })) ++refused;
        }
    });
    server.join();
    EXPECT_EQ(refused, 3u);
    EXPECT_EQ(bridge.RunPending(), kMaxPendingTasks);
    ASSERT_EQ(ran.size(), kMaxPendingTasks);
    for (std::size_t i = 0; i < ran.size(); ++i) EXPECT_EQ(ran[i], i);
    EXPECT_EQ(bridge.RunPending(), 0u);
    EXPECT_TRUE(bridge.Post([] {})) << "room again once they ran";
    EXPECT_EQ(bridge.RunPending(), 1u);
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

}  // namespace
}  // namespace host
