// A task node's refresh window against the connector's worker on the virtual clock: which run's
// statistics it asks for, its polling periods, the sink called by the real reply, and what it
// does without a window.
#include "refresh_stat_window.h"

#include "snapcore_test_support.h"

#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "connector/connector_registry.h"
#include "connector_testing/worker_seams.h"

#include "testing/virtual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orvex::CRefreshStatWindow;
using snapcore_test::Pump;
using std::chrono::milliseconds;

constexpr GUID kTask = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
constexpr GUID kFirstRun = {0xAAAAAAAA, 0x1, 0x1, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr GUID kSecondRun = {0xBBBBBBBB, 0x2, 0x2, {2, 2, 2, 2, 2, 2, 2, 2}};

class Sink final : public Orvex::Util::IRefreshSink {
public:
    void OnRefresh() override { ++refreshes; }
    int refreshes = 0;
};

class RefreshStatWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = Orvex::CBLConnectorRegistry::Instance()->GetConnection(false, L"stat-host");
        Orvex::testing::SetCommandHook(*connection_.operator->(),
                                       [this](Orvex::BLCommand& command, Orvex::CBLConnectorImpl*) {
                                           std::scoped_lock lock(mutex_);
                                           queued_.push_back(Describe(command));
                                       });
        Remote(false);
    }
    void TearDown() override {
        if (window_.m_hWnd != nullptr) window_.DestroyWindow();
        Pump();
        Orvex::testing::SetCommandHook(*connection_.operator->(), nullptr);
    }

    void Remote(bool remote) {
        Orvex::testing::SetConnectTarget(*connection_->GetImpl(), !remote,
                                         remote ? L"stat-host" : L"", false);
    }
    std::wstring Describe(const Orvex::BLCommand& command) const {
        std::wstring text = L"command " + std::to_wstring(command.code) + L" run " + command.s1 +
                            L" task " + command.s2;
        if (command.replyWindow != hwnd_ || command.replyMessage != 0x8008) text += L" elsewhere";
        return text;
    }
    // Moves the clock, handles the timers and lets the worker run what was queued.
    std::vector<std::wstring> After(milliseconds step) {
        clock_.Advance(step);
        Pump();
        for (int i = 0; i < 5000 && Orvex::testing::QueuedCommands(*connection_.operator->()) != 0;
             ++i) {
            std::this_thread::sleep_for(milliseconds(1));
        }
        std::scoped_lock lock(mutex_);
        return std::exchange(queued_, {});
    }
    void Create() {
        ASSERT_NE(window_.CreateHidden(), nullptr);
        hwnd_ = window_.m_hWnd;
        window_.SetConnection(connection_);
    }

    platform::testing::VirtualClock clock_;
    Orvex::ConnectionHolder connection_;
    Sink sink_;
    CRefreshStatWindow window_{4097, &sink_};
    HWND hwnd_ = nullptr;
    std::mutex mutex_;
    std::vector<std::wstring> queued_;
};

using Queued = std::vector<std::wstring>;

// The ids as the command carries them.
const std::wstring kNil = UuidToWString(GUID_NULL);
const std::wstring kTaskText = UuidToWString(kTask);
const std::wstring kFirstText = UuidToWString(kFirstRun);
const std::wstring kSecondText = UuidToWString(kSecondRun);

// A new run is asked for at once, the same run not at all, and a nil run asks again for the
// last known run, which it keeps.
TEST_F(RefreshStatWindowTest, SetTask) {
    Create();
    struct Step {
        const char* label;
        GUID run;
        Queued queued;
    };
    const Step steps[] = {
        {"first run", kFirstRun, {L"command 14 run " + kFirstText + L" task " + kTaskText}},
        {"same run", kFirstRun, {}},
        {"nil run", GUID_NULL, {L"command 14 run " + kFirstText + L" task " + kTaskText}},
        {"nil again", GUID_NULL, {L"command 14 run " + kFirstText + L" task " + kTaskText}},
        {"second run", kSecondRun, {L"command 14 run " + kSecondText + L" task " + kTaskText}},
    };
    for (const Step& step : steps) {
        window_.SetTask(step.run, kTask);
        EXPECT_EQ(After(milliseconds(0)), step.queued) << step.label;
        EXPECT_EQ(window_.TaskId(), kTask) << step.label;
    }
    EXPECT_EQ(window_.RuntimeId(), kSecondRun);
}

// A nil run before any run asks for the nil run, as the window knows no other.
TEST_F(RefreshStatWindowTest, NilRunFirst) {
    Create();
    window_.SetTask(GUID_NULL, kTask);
    EXPECT_EQ(After(milliseconds(0)), Queued{});
    EXPECT_EQ(window_.TaskId(), kTask);
    window_.RequestStatistics();
    EXPECT_EQ(After(milliseconds(0)), Queued{L"command 14 run " + kNil + L" task " + kTaskText});
}

// Timer 1 polls every 3 s for the local computer and every 6 s for a remote one; the end of the
// window ends it.
TEST_F(RefreshStatWindowTest, PollingPeriods) {
    Create();
    window_.SetTask(kFirstRun, kTask);
    After(milliseconds(0));
    const Queued one{L"command 14 run " + kFirstText + L" task " + kTaskText};
    window_.StartTimer();
    EXPECT_EQ(After(milliseconds(2999)), Queued{});
    EXPECT_EQ(After(milliseconds(1)), one);
    window_.StopTimer();
    EXPECT_EQ(After(milliseconds(9000)), Queued{});

    Remote(true);
    window_.StartTimer();
    EXPECT_EQ(After(milliseconds(3000)), Queued{});
    EXPECT_EQ(After(milliseconds(3000)), one);
    window_.DestroyWindow();
    EXPECT_EQ(After(milliseconds(12000)), Queued{});
}

// The reply of the statistics command reaches the sink; a reply to the destroyed window is
// lost.
TEST_F(RefreshStatWindowTest, ReplyCallsTheSink) {
    Create();
    window_.SetTask(kFirstRun, kTask);
    After(milliseconds(0));
    Pump();
    EXPECT_EQ(sink_.refreshes, 1);
    window_.RequestStatistics();
    After(milliseconds(0));
    window_.DestroyWindow();
    Pump();
    EXPECT_EQ(sink_.refreshes, 1);
}

// Without a window nothing is asked and no timer starts; the connection is still replaced and
// the registry counts the uses.
TEST_F(RefreshStatWindowTest, WithoutWindow) {
    window_.SetConnection(connection_);
    window_.SetTask(kFirstRun, kTask);
    window_.StartTimer();
    window_.RequestStatistics();
    EXPECT_EQ(After(milliseconds(10000)), Queued{});
    EXPECT_EQ(window_.RuntimeId(), kFirstRun);

    Orvex::CBLConnectorRegistry* registry = Orvex::CBLConnectorRegistry::Instance();
    const int id = connection_.Id();
    EXPECT_EQ(registry->UseCount(id), 2);
    Orvex::ConnectionHolder other = registry->GetConnection(false, L"stat-other");
    window_.SetConnection(other);
    EXPECT_EQ(registry->UseCount(id), 1);
    EXPECT_EQ(registry->UseCount(other.Id()), 2);
    EXPECT_EQ(window_.Connection().Id(), other.Id());
    window_.SetConnection(Orvex::ConnectionHolder());
    EXPECT_EQ(registry->UseCount(other.Id()), 1);
}

}  // namespace
