// The hidden notification window with real posted messages: what each message becomes, the
// failed-operation texts and what they post back, and the timers on the virtual clock with the
// connector's worker recording the commands they queue.
#include "main_wnd.h"

#include "snapcore_test_support.h"

#include "connector/connector.h"
#include "connector/connector_registry.h"
#include "connector/messages.h"
#include "connector_testing/worker_seams.h"
#include "consolesnap/ui_utils.h"
#include "ui_host/questions.h"

#include "testing/virtual_clock.h"
#include "user/message_box.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orvex::CMainWnd;
using snapcore_test::Pump;
using std::chrono::milliseconds;

// Prints the bits as eight upper-case digits, so a failure code reads 800706BA and not a negative
// decimal; the buffer of 16 leaves room for them and the terminator.
std::wstring Hex(HRESULT hr) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%08X", static_cast<unsigned>(hr));
    return text;
}

// Writes down every notification operation the window calls.
class Recorder final : public CMainWnd::Target {
public:
    // Leaves no note, so the window may ask for its connector at any moment without disturbing the
    // lists of calls the tests compare. The message tests leave the holder default-constructed;
    // the timer fixture fills it.
    Orvex::CBLConnector* NotifyConnector() override { return connection.operator->(); }
    void OnConnectRequest() override { Note(L"connect request"); }
    void OnConnectionTargetChanged() override { Note(L"target changed"); }
    // The flag is written as 0 or 1 and the mask in decimal, so a mask of 0x2000 is expected as
    // "tasks changed 1 8192".
    void OnTasksChanged(bool flag, int groupMask) override {
        Note(L"tasks changed " + std::to_wstring(flag) + L" " + std::to_wstring(groupMask));
    }
    void OnCommandFinished() override { Note(L"command finished"); }
    void RefreshView(int nodeKind) override { Note(L"refresh view " + std::to_wstring(nodeKind)); }
    void OnTaskGroupChanged(int taskType) override {
        Note(L"task group " + std::to_wstring(taskType));
    }
    void RefreshDashboard() override { Note(L"refresh dashboard"); }
    void SelectNode(int nodeKind, bool flag) override {
        Note(L"select " + std::to_wstring(nodeKind) + L" " + std::to_wstring(flag));
    }
    void ActivateNode(int nodeKind) override { Note(L"activate " + std::to_wstring(nodeKind)); }
    void ShowNodeProperties(int nodeKind, LPARAM page) override {
        Note(L"properties " + std::to_wstring(nodeKind) + L" " + std::to_wstring(page));
    }
    void ShowServiceStopped() override { Note(L"service stopped"); }
    void OnConnectionLost(HRESULT code) override { Note(L"connection lost " + Hex(code)); }
    void OpenJournal() override { Note(L"open journal"); }
    void ConnectToComputer() override { Note(L"connect to computer"); }
    void StartProduct() override { Note(L"start product"); }
    void StopProduct() override { Note(L"stop product"); }

    // Hands over the notes and leaves the list empty, so the next comparison sees only calls made
    // after this one.
    std::vector<std::wstring> Take() { return std::exchange(calls, {}); }

    Orvex::ConnectionHolder connection;
    std::vector<std::wstring> calls;

private:
    void Note(std::wstring what) { calls.push_back(std::move(what)); }
};

// The message boxes shown, answered with OK.
class MessageBoxes {
public:
    // Installs the handler and keeps the one it replaces for the destructor. An instance has to
    // exist before the message that raises a box is pumped, since the box is asked for while the
    // window handles that message.
    MessageBoxes() {
        before_ = platform::ui_host::SetQuestionHandler(
            [this](
                const platform::ui_host::Question& q) -> std::optional<platform::ui_host::Answer> {
                // Other kinds of question are neither recorded nor answered with OK, so the size
                // of shown counts message boxes alone.
                if (q.kind != platform::ui_host::QuestionKind::kMessageBox) return std::nullopt;
                shown.push_back(q);
                return platform::ui_host::Answer{IDOK, L""};
            });
    }
    // Puts the earlier handler back, because the installed one captures this object. Instances
    // whose lives overlap must end in reverse order of creation, or a handler of a dead object
    // would be reinstated.
    ~MessageBoxes() { platform::ui_host::SetQuestionHandler(std::move(before_)); }
    // A copy would not be the object the handler writes to, and its destructor would restore the
    // earlier handler a second time.
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;

    std::vector<platform::ui_host::Question> shown;

private:
    platform::ui_host::QuestionHandler before_;
};

// Creates the hidden window anew for each test and destroys it afterwards; the fatal check in
// SetUp keeps a test body from running without a window.
class MainWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.CreateHidden();
        ASSERT_NE(window_.m_hWnd, nullptr);
    }
    void TearDown() override {
        // DestroyEndsTheTimers has already destroyed the window by the time it gets here, hence
        // the test for a null handle.
        if (window_.m_hWnd != nullptr) window_.DestroyWindow();
        Pump();
    }

    // Declared before the window, which receives its address: members are destroyed in reverse
    // order, so the recorder outlives the window that calls it.
    Recorder recorder_;
    CMainWnd window_{&recorder_};
};

// Each message reaches the operation it names with its parameters; WM_APP+26 and messages
// outside the table reach none.
TEST_F(MainWndTest, MessageTable) {
    struct Case {
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
        std::vector<std::wstring> calls;
    };
    // The flag and mask do not come from the same parameters in every row. 0x8003 and 0x8004
    // expect wparam as the flag and lparam as the mask; 0x8005 turns a wparam of 7 into flag 1;
    // 0x8007 takes the mask from wparam (0x1000 is 4096) and reports flag 0 although lparam is 1.
    // 0x8006 carries 5 and 6, and neither shows up in the call.
    const Case cases[] = {
        {0x8001, 0, 0, {L"connect request"}},
        {0x8002, 0, 0, {L"target changed"}},
        {0x8003, 1, 0x2000, {L"tasks changed 1 8192"}},
        {0x8004, 0, 0x4000, {L"tasks changed 0 16384"}},
        {0x8005, 7, 0x200, {L"tasks changed 1 512"}},
        {0x8006, 5, 6, {L"command finished"}},
        {0x8007, 0x1000, 1, {L"tasks changed 0 4096"}},
        {0x800C, 9, 0, {L"refresh view 9"}},
        {0x8011, 8193, 0, {L"task group 8193"}},
        {0x8012, 0, 0, {L"refresh dashboard"}},
        {0x8015, 4, 1, {L"select 4 1"}},
        {0x8015, 4, 0, {L"select 4 0"}},
        {0x8016, 3, 0, {L"activate 3"}},
        {0x8017, 2, 5, {L"properties 2 5"}},
        {0x8019, 0, 0, {L"service stopped"}},
        {0x801A, 1, 2, {}},
        {0x801B, 0x800706BA, 0, {L"connection lost 800706BA"}},
        {0x801C, 0, 0, {L"open journal"}},
        {0x8020, 0, 0, {L"connect to computer"}},
        {0x8022, 0, 0, {L"start product"}},
        {0x8023, 0, 0, {L"stop product"}},
        {0x8009, 0, 0, {}},
        {0x8021, 0, 0, {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(window_.PostMessage(c.message, c.wparam, c.lparam));
        Pump();
        EXPECT_EQ(recorder_.Take(), c.calls) << std::hex << c.message;
        // The same message is now sent directly to read its result, which is zero for the rows
        // that reach no operation as well.
        EXPECT_EQ(window_.SendMessage(c.message, c.wparam, c.lparam), 0) << std::hex << c.message;
        // Drops the calls made by the direct send, which would otherwise be counted in the next
        // case.
        recorder_.Take();
    }
}

// The message of a task deleted on the server: text 321 under the product's caption with the
// warning icon and no owner.
TEST_F(MainWndTest, EditedTaskDeleted) {
    MessageBoxes boxes;
    window_.PostMessage(Orvex::WM_SNAPIN_EDITED_TASK_DELETED);
    Pump();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              L"Редактируемая задача была удалена с сервера. Изменение ее параметров будет "
              L"прекращено.");
    EXPECT_EQ(boxes.shown[0].caption, L"Корвейн");
    // The mask 0xF0 keeps only the icon bits, so the button and modality flags are not compared.
    EXPECT_EQ(boxes.shown[0].flags & 0xF0, MB_ICONWARNING);
    EXPECT_EQ(boxes.shown[0].owner, nullptr);
    EXPECT_TRUE(recorder_.Take().empty());
}

// A failed task operation names the operation (resume counts as a start), adds the error text,
// and the second reading of the error posts a lost connection or a stopped service back to the
// window.
TEST_F(MainWndTest, CommandFailedTexts) {
    const HRESULT unreachable = static_cast<HRESULT>(0x800706BA);
    const HRESULT notRunning = static_cast<HRESULT>(0x8004001E);
    struct Case {
        LPARAM operation;
        HRESULT hr;
        const wchar_t* text;
        std::vector<std::wstring> calls;
    };
    // Codes 0 and 3 share the start text, 1 and 2 the stop text, and 9, which has no text of its
    // own, also gets the start text. Access denied posts nothing back; only the last two rows
    // expect a further call.
    const Case cases[] = {
        {0, E_ACCESSDENIED, L"Ошибка запуска задачи", {}},
        {1, E_ACCESSDENIED, L"Ошибка остановки задачи", {}},
        {2, E_ACCESSDENIED, L"Ошибка остановки задачи", {}},
        {3, E_ACCESSDENIED, L"Ошибка запуска задачи", {}},
        {4, E_ACCESSDENIED, L"Ошибка добавления задачи", {}},
        {5, E_ACCESSDENIED, L"Ошибка удаления задачи", {}},
        {9, E_ACCESSDENIED, L"Ошибка запуска задачи", {}},
        {3, unreachable, L"Ошибка запуска задачи", {L"connection lost 800706BA"}},
        {1, notRunning, L"Ошибка остановки задачи", {L"service stopped"}},
    };
    for (const Case& c : cases) {
        // A fresh instance per case, so exactly one box must come from this message.
        MessageBoxes boxes;
        // The cast through ULONG stops sign extension where WPARAM has 64 bits: 0x800706BA would
        // otherwise arrive as 0xFFFFFFFF800706BA.
        window_.PostMessage(Orvex::WM_BL_COMMAND_FAILED,
                            static_cast<WPARAM>(static_cast<ULONG>(c.hr)), c.operation);
        // Has to deliver two rounds in the last two cases: the failure itself, then the message
        // the window posts to itself while handling it.
        Pump();
        ASSERT_EQ(boxes.shown.size(), 1u) << c.operation;
        EXPECT_EQ(boxes.shown[0].text,
                  std::wstring(c.text) + L" (" + GetErrorMessage(c.hr, nullptr, L"") + L")")
            << c.operation;
        EXPECT_EQ(boxes.shown[0].caption, L"Корвейн");
        EXPECT_EQ(boxes.shown[0].flags & 0xF0, MB_ICONERROR);
        EXPECT_EQ(recorder_.Take(), c.calls) << c.operation << " " << Hex(c.hr).c_str();
    }
    // The loop builds its expected text with GetErrorMessage, so it checks only how the parts are
    // joined. This case spells out the whole sentence, error text included; 0x80070005 is the
    // value of E_ACCESSDENIED.
    MessageBoxes boxes;
    window_.PostMessage(Orvex::WM_BL_COMMAND_FAILED, 0x80070005, 0);
    Pump();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, L"Ошибка запуска задачи (доступ запрещен)");
}

// What the timers queue, recorded by the connector's worker in place of the service.
class MainWndTimerTest : public MainWndTest {
protected:
    // The base creates the window first because its handle is saved here and compared in Describe.
    // The hook is set before any timer starts, and each test begins with a local target.
    void SetUp() override {
        MainWndTest::SetUp();
        hwnd_ = window_.m_hWnd;
        recorder_.connection =
            Orvex::CBLConnectorRegistry::Instance()->GetConnection(false, L"timer-host");
        Orvex::testing::SetCommandHook(*connector(),
                                       [this](Orvex::BLCommand& command, Orvex::CBLConnectorImpl*) {
                                           std::scoped_lock lock(mutex_);
                                           queued_.push_back(Describe(command));
                                       });
        Remote(false);
    }
    // The order matters: the window goes first so that its timers queue nothing more, then the
    // hook, which captures this fixture, and the holder last, because connector() reaches the
    // connector through it.
    void TearDown() override {
        MainWndTest::TearDown();
        Orvex::testing::SetCommandHook(*connector(), nullptr);
        recorder_.connection = Orvex::ConnectionHolder();
    }

    Orvex::CBLConnector* connector() { return recorder_.connection.operator->(); }
    void Remote(bool remote) {
        Orvex::testing::SetConnectTarget(*connector()->GetImpl(), !remote,
                                         remote ? L"timer-host" : L"", false);
    }
    // Adds the reply window and reply message only when they differ from the plain case. An exact
    // match with "command 15 group 8192" therefore also proves that the command names this window
    // and asks for no reply message.
    std::wstring Describe(const Orvex::BLCommand& command) const {
        std::wstring text = L"command " + std::to_wstring(command.code);
        if (command.code == 15) text += L" group " + std::to_wstring(command.p1);
        if (command.replyWindow != hwnd_) text += L" other window";
        if (command.replyMessage != 0) text += L" reply " + std::to_wstring(command.replyMessage);
        return text;
    }
    // Moves the clock, lets the window handle its timers and the worker run what they queued.
    std::vector<std::wstring> After(milliseconds step) {
        clock_.Advance(step);
        Pump();
        // The worker runs in real time, not on the virtual clock, so this polls in real 1 ms
        // sleeps, at most 5000 of them. Running out is not reported here; the caller's comparison
        // then sees whatever was recorded.
        for (int i = 0; i < 5000 && Orvex::testing::QueuedCommands(*connector()) != 0; ++i) {
            std::this_thread::sleep_for(milliseconds(1));
        }
        // The hook appends from the worker's thread, so the list is taken under the same lock.
        std::scoped_lock lock(mutex_);
        return std::exchange(queued_, {});
    }

    platform::testing::VirtualClock clock_;
    HWND hwnd_ = nullptr;
    std::mutex mutex_;
    std::vector<std::wstring> queued_;
};

using Queued = std::vector<std::wstring>;

// Timers 101 and 102 refresh their group's runtime records every 4 s for the local computer and
// every 8 s for a remote one; stopping ends them.
TEST_F(MainWndTimerTest, TaskGroupPeriods) {
    window_.StartTaskGroupTimer(Orvex::kScanTaskGroupTimer);
    EXPECT_TRUE(window_.TaskGroupTimerRunning(Orvex::kScanTaskGroupTimer));
    // One millisecond short of the period and then the last one, which pins the period to exactly
    // 4000 ms; the next 4000 show that the timer repeats.
    EXPECT_EQ(After(milliseconds(3999)), Queued{});
    EXPECT_EQ(After(milliseconds(1)), Queued{L"command 15 group 8192"});
    EXPECT_EQ(After(milliseconds(4000)), Queued{L"command 15 group 8192"});
    window_.StopTaskGroupTimer(Orvex::kScanTaskGroupTimer);
    EXPECT_FALSE(window_.TaskGroupTimerRunning(Orvex::kScanTaskGroupTimer));
    EXPECT_EQ(After(milliseconds(20000)), Queued{});

    // The target changes before the start because the period is chosen when the timer starts.
    Remote(true);
    window_.StartTaskGroupTimer(Orvex::kUpdateTaskGroupTimer);
    EXPECT_EQ(After(milliseconds(4000)), Queued{});
    EXPECT_EQ(After(milliseconds(4000)), Queued{L"command 15 group 16384"});
    window_.StopTaskGroupTimer(Orvex::kUpdateTaskGroupTimer);
    // A second stop of a timer that is no longer running must change nothing.
    window_.StopTaskGroupTimer(Orvex::kUpdateTaskGroupTimer);
    EXPECT_EQ(After(milliseconds(16000)), Queued{});
}

// A second start while the timer runs keeps its first period, even after the connection moved
// from the local computer to a remote one.
TEST_F(MainWndTimerTest, StartTwiceKeepsThePeriod) {
    window_.StartTaskGroupTimer(Orvex::kScanTaskGroupTimer);
    EXPECT_EQ(After(milliseconds(2000)), Queued{});
    Remote(true);
    window_.StartTaskGroupTimer(Orvex::kScanTaskGroupTimer);
    // The clock now stands 4000 ms after the first start. A restart at 2000 would have fired at
    // 6000 with the local period, or at 10000 with the remote one.
    EXPECT_EQ(After(milliseconds(2000)), Queued{L"command 15 group 8192"})
        << "neither restarted nor given the remote period";
    EXPECT_EQ(After(milliseconds(4000)), Queued{L"command 15 group 8192"});
    window_.StopTaskGroupTimer(Orvex::kScanTaskGroupTimer);
    window_.StartTaskGroupTimer(Orvex::kScanTaskGroupTimer);
    EXPECT_EQ(After(milliseconds(4000)), Queued{});
    EXPECT_EQ(After(milliseconds(4000)), Queued{L"command 15 group 8192"}) << "restarted remote";
}

// WM_APP+19 starts the product-status timer (10 s local, 15 s remote) that asks for the status
// with WM_APP+18 as its reply, which refreshes the dashboard; WM_APP+20 kills it.
TEST_F(MainWndTimerTest, StatusTimer) {
    // The reply number is written in decimal, as Describe does: 0x8012 gives "command 38 reply
    // 32786".
    const std::wstring status = L"command 38 reply " + std::to_wstring(0x8012);
    window_.PostMessage(Orvex::WM_SNAPIN_START_STATUS_TIMER);
    // The start message must be handled before the clock moves, or the period would be counted
    // from the later time.
    Pump();
    EXPECT_EQ(After(milliseconds(9999)), Queued{});
    EXPECT_EQ(After(milliseconds(1)), Queued{status});
    window_.PostMessage(Orvex::WM_SNAPIN_STOP_STATUS_TIMER);
    // The stop is still waiting in the queue when After moves the clock, so the empty result also
    // requires it to be handled ahead of the timer that has come due.
    EXPECT_EQ(After(milliseconds(30000)), Queued{});

    Remote(true);
    window_.PostMessage(Orvex::WM_SNAPIN_START_STATUS_TIMER);
    Pump();
    EXPECT_EQ(After(milliseconds(10000)), Queued{});
    EXPECT_EQ(After(milliseconds(5000)), Queued{status});
    window_.PostMessage(Orvex::WM_SNAPIN_STOP_STATUS_TIMER);
    EXPECT_EQ(After(milliseconds(30000)), Queued{});
    // After pumps before it waits for the worker, so a reply to a command queued in one step
    // reaches the window in a later one. The 30000 ms steps thus also deliver the two replies
    // counted here.
    EXPECT_EQ(recorder_.Take(),
              (std::vector<std::wstring>{L"refresh dashboard", L"refresh dashboard"}))
        << "each status reply came back to the window";
}

// The window's end kills the three timers and clears both flags; a timer id of no timer of the
// window queues nothing.
TEST_F(MainWndTimerTest, DestroyEndsTheTimers) {
    window_.StartTaskGroupTimer(Orvex::kScanTaskGroupTimer);
    window_.StartTaskGroupTimer(Orvex::kUpdateTaskGroupTimer);
    window_.StartStatusTimer();
    window_.SendMessage(WM_TIMER, 104, 0);
    // A step of zero makes no timer due, so anything recorded could only come from the message
    // sent with id 104.
    EXPECT_EQ(After(milliseconds(0)), Queued{});
    const HWND hwnd = window_.m_hWnd;
    window_.DestroyWindow();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(window_.TaskGroupTimerRunning(Orvex::kScanTaskGroupTimer));
    EXPECT_FALSE(window_.TaskGroupTimerRunning(Orvex::kUpdateTaskGroupTimer));
    // Long enough for several periods of all three timers, with the hook still recording, so one
    // that survived the window would show up.
    EXPECT_EQ(After(milliseconds(30000)), Queued{});
}

}  // namespace
