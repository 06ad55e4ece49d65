// The connector and its worker thread: commands in order with their replies, failures, the
// stop while a command runs, and the stored values.
#include "connector/connector.h"

#include "connector_test_support.h"

#include "connector/messages.h"
#include "connector_testing/worker_seams.h"

#include "com/com_error.h"
#include "kernel/sync.h"
#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

using connector_test::Reply;
using connector_test::ReplyWindow;
using Orvex::BLCommand;
using Orvex::CBLConnector;
using Orvex::CBLConnectorImpl;

BLCommand Command(int code, HWND window, UINT message) {
    BLCommand command;
    command.code = code;
    command.replyWindow = window;
    command.replyMessage = message;
    return command;
}

platform::unique_handle ManualEvent() {
    return platform::unique_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

// The codes a hook saw, in order, from the worker thread.
class Recorder {
public:
    void operator()(BLCommand& command, CBLConnectorImpl*) {
        std::scoped_lock lock(mutex_);
        codes_.push_back(command.code);
    }
    std::vector<int> Codes() {
        std::scoped_lock lock(mutex_);
        return codes_;
    }

private:
    std::mutex mutex_;
    std::vector<int> codes_;
};

// Commands run one at a time in their order; each reply goes to its window with its message
// and wparam 0; a command with no window runs and posts nothing.
TEST(CBLConnector, RunsCommandsInOrderAndPostsReplies) {
    ReplyWindow window;
    CBLConnector connector;
    auto recorder = std::make_shared<Recorder>();
    Orvex::testing::SetCommandHook(
        connector, [recorder](BLCommand& c, CBLConnectorImpl* i) { (*recorder)(c, i); });
    const int codes[] = {27, 28, 15, 27, 6};
    for (int i = 0; i < 5; ++i) {
        Orvex::testing::PushCommand(connector, Command(codes[i], window.get(), 0x9000 + i), false);
    }
    Orvex::testing::PushCommand(connector, Command(16, nullptr, 0x9100), false);
    connector.QueueMarker(window.get());

    const std::vector<Reply> replies = window.CollectUntil(Orvex::WM_BL_QUEUE_MARKER);
    ASSERT_EQ(replies.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(replies[i].message, static_cast<UINT>(0x9000 + i));
        EXPECT_EQ(replies[i].wparam, 0u);
        EXPECT_EQ(replies[i].lparam, 0);
    }
    EXPECT_EQ(replies[5].message, Orvex::WM_BL_QUEUE_MARKER);
    EXPECT_EQ(recorder->Codes(), (std::vector<int>{27, 28, 15, 27, 6, 16, 10}));
}

// Codes 10 and 39 reply at once without touching the service; a code outside 1 to 55 does
// nothing but still replies.
TEST(CBLConnector, MarkersReplyWithoutService) {
    ReplyWindow window;
    CBLConnector connector;
    ASSERT_NE(connector.GetImpl(), nullptr);
    EXPECT_FALSE(connector.GetImpl()->GetController());
    Orvex::testing::PushCommand(connector, Command(39, window.get(), 0x9039), false);
    Orvex::testing::PushCommand(connector, Command(77, window.get(), 0x9077), false);
    connector.QueueMarker(window.get());
    const std::vector<Reply> replies = window.CollectUntil(Orvex::WM_BL_QUEUE_MARKER);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].message, 0x9039u);
    EXPECT_EQ(replies[1].message, 0x9077u);
    int stage = -1;
    EXPECT_EQ(connector.GetImpl()->GetConnectResult(&stage), S_OK);
    EXPECT_EQ(stage, 0);
    EXPECT_TRUE(connector.IsLocal());
    EXPECT_EQ(connector.GetComputerName(), L"");
    EXPECT_FALSE(connector.UsesCredentials());
}

// A command that throws still replies, with a failure HRESULT in wparam, releases its waiter,
// and the commands after it run.
TEST(CBLConnector, ThrowingCommandPostsFailureReply) {
    ReplyWindow window;
    CBLConnector connector;
    Orvex::testing::SetCommandHook(connector, [](BLCommand& command, CBLConnectorImpl*) {
        if (command.code == 5) _com_issue_error(E_ACCESSDENIED);
        if (command.code == 6) throw std::runtime_error("bad record");
        if (command.code == 7) throw std::bad_alloc();
    });
    auto waiter = ManualEvent();
    BLCommand throwing = Command(6, window.get(), 0x9006);
    throwing.waiter = waiter.get();
    Orvex::testing::PushCommand(connector, Command(5, window.get(), 0x9005), false);
    Orvex::testing::PushCommand(connector, throwing, false);
    Orvex::testing::PushCommand(connector, Command(7, window.get(), 0x9007), false);
    Orvex::testing::PushCommand(connector, Command(8, window.get(), 0x9008), false);
    const std::vector<Reply> replies = window.CollectUntil(0x9008);
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(static_cast<HRESULT>(replies[0].wparam), E_ACCESSDENIED);
    EXPECT_EQ(static_cast<HRESULT>(replies[1].wparam), E_FAIL);
    EXPECT_EQ(static_cast<HRESULT>(replies[2].wparam), E_OUTOFMEMORY);
    EXPECT_EQ(replies[3].wparam, 0u);
    EXPECT_EQ(WaitForSingleObject(waiter.get(), 0), WAIT_OBJECT_0);
}

// Signals when the worker let go of the hook, that is when it ended with everything it used.
struct EndSignal {
    std::promise<void> ended;
    ~EndSignal() { ended.set_value(); }
};

// Destroying the connector while a command runs returns after the bounded wait; the running
// command keeps using the connection's objects safely until it ends (ASan checks the memory),
// its reply is still posted, and the commands queued behind it are dropped, waiters released.
TEST(CBLConnector, StopWhileCommandRunsKeepsItsObjectsAlive) {
    const DWORD previous = Orvex::testing::SetStopWaitMilliseconds(0);
    ReplyWindow window;
    auto started = ManualEvent();
    auto proceed = ManualEvent();
    auto signal = std::make_shared<EndSignal>();
    std::future<void> ended = signal->ended.get_future();
    auto connector = std::make_unique<CBLConnector>();
    connector->GetTaskListCache().AddOrUpdateTask(connector_test::Task(1, 0, 0x2001));
    int executed = 0;
    Orvex::testing::SetCommandHook(
        *connector, [&, signal](BLCommand& command, CBLConnectorImpl* impl) {
            ++executed;
            SetEvent(started.get());
            WaitForSingleObject(proceed.get(), INFINITE);
            // Everything the command uses is still there after the connector went.
            impl->GetTaskListCache().AddOrUpdateTask(connector_test::Task(2, 0, 0x2001));
            command.s1 = std::wstring(impl->GetTaskListCache().Size(), L'x');
        });
    Orvex::testing::PushCommand(*connector, Command(27, window.get(), 0x9027), false);
    auto behind = ManualEvent();
    BLCommand queued = Command(26, window.get(), 0x9026);
    queued.waiter = behind.get();
    ASSERT_EQ(WaitForSingleObject(started.get(), INFINITE), WAIT_OBJECT_0);
    Orvex::testing::PushCommand(*connector, queued, false);
    signal.reset();

    connector.reset();
    EXPECT_EQ(WaitForSingleObject(behind.get(), 0), WAIT_OBJECT_0) << "dropped waiter not released";
    SetEvent(proceed.get());
    ended.wait();
    EXPECT_EQ(executed, 1) << "a command ran after the stop";
    const std::vector<Reply> replies = window.CollectUntil(0x9027);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].wparam, 0u);
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, window.get(), 0, 0, PM_REMOVE))
        << "the dropped command replied";
    Orvex::testing::SetStopWaitMilliseconds(previous);
}

// Stored values are owned copies: a key never set gives false and leaves the output alone,
// setting takes the value over, reading copies it, and setting again replaces it.
TEST(CBLConnector, StoredValues) {
    CBLConnector connector;
    platform::unique_variant out = platform::testing::I4(5);
    EXPECT_FALSE(connector.GetStoredValue(3, out.get()));
    EXPECT_EQ(out->vt, VT_I4);
    EXPECT_EQ(out->lVal, 5);

    platform::unique_variant value = platform::testing::Text(L"columns");
    connector.SetStoredValue(0, value.release());
    ASSERT_TRUE(connector.GetStoredValue(0, out.get()));
    ASSERT_EQ(out->vt, VT_BSTR);
    EXPECT_STREQ(out->bstrVal, L"columns");
    platform::unique_variant second;
    ASSERT_TRUE(connector.GetStoredValue(0, second.put()));
    EXPECT_NE(second->bstrVal, out->bstrVal) << "the stored text was handed out, not copied";

    connector.SetStoredValue(0, platform::testing::I4(9).release());
    ASSERT_TRUE(connector.GetStoredValue(0, out.get()));
    EXPECT_EQ(out->vt, VT_I4);
    EXPECT_EQ(out->lVal, 9);
}

// The worker runs real service calls: a command that loads the task list through the embedded
// service's controller fills the connector's cache before its reply arrives.
class CBLConnectorService : public connector_test::ServiceFixture {};

TEST_F(CBLConnectorService, CommandReachesServiceOnWorker) {
    ReplyWindow window;
    CBLConnector connector;
    connector.GetImpl()->SetService(controller_.get(), nullptr);
    HRESULT loaded = E_UNEXPECTED;
    Orvex::testing::SetCommandHook(connector, [&](BLCommand&, CBLConnectorImpl* impl) {
        loaded = impl->GetTaskListCache().Load(impl->GetController().get());
    });
    Orvex::testing::PushCommand(connector, Command(28, window.get(), Orvex::WM_BL_TASKS_CHANGED),
                                false);
    ASSERT_EQ(window.CollectUntil(Orvex::WM_BL_TASKS_CHANGED).size(), 1u);
    EXPECT_EQ(loaded, S_OK);
    EXPECT_GT(connector.GetTaskListCache().Size(), 3u);
    connector.GetImpl()->SetService(nullptr, nullptr);
}

}  // namespace
