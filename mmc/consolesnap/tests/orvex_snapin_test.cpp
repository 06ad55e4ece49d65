// The snap-in object in the console host, made through the module's object map: binding without
// connecting, the switch of computer with the open sheets closed, the dirty test of the target,
// the task-group table with the hidden window's timers, and the console's calls it answers
// itself. Messages reach it through its real hidden window; the connectors' workers record the
// commands queued.
#include "orvex_snapin.h"

#include "console_stream.h"
#include "group_nodes.h"
#include "qb_list_standin.h"
#include "quarantine_node.h"
#include "snapcore_test_support.h"

#include "connector/connector.h"
#include "connector/connector_registry.h"
#include "connector/messages.h"
#include "connector_testing/worker_seams.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/task_info.h"
#include "ole/stream.h"

#include "com/activation.h"
#include "com/safearray.h"
#include "com/safearray_view.h"
#include "com/task_memory.h"
#include "controls/property_sheet.h"
#include "mmc/console_file.h"
#include "mmc/console_host.h"
#include "testing/command_line.h"
#include "testing/temp_folder.h"
#include "user/geometry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Orvex::COrvexSnapIn;
using platform::com_ptr;
using platform::mmc::ConsoleHost;
using platform::mmc::HostOptions;
using snapcore_test::Pump;
using snapcore_test::RegisterSnapInClass;

using Queued = std::vector<std::wstring>;

// The connector's commands as its worker takes them, instead of running them.
class CommandLog {
public:
    explicit CommandLog(Orvex::CBLConnector& connector) : connector_(connector) {
        // The hook takes each command in place of its normal handling, so a test sees what was
        // queued without a service being contacted. It runs on the worker, hence the lock around
        // the list.
        Orvex::testing::SetCommandHook(
            connector_, [this](Orvex::BLCommand& command, Orvex::CBLConnectorImpl*) {
                std::scoped_lock lock(mutex_);
                std::wstring text = L"command " + std::to_wstring(command.code);
                // Only command 15 has its first parameter logged, as the task group it refreshes:
                // a refresh of the scan tasks reads "command 15 group 8192". Other commands are
                // logged by code alone.
                if (command.code == 15) {
                    text += L" group " + std::to_wstring(command.p1);
                }
                taken_.push_back(text);
            });
    }
    // The hook captures this object, so it has to be removed before the object goes. The connector
    // is held by reference and must outlive the log.
    ~CommandLog() { Orvex::testing::SetCommandHook(connector_, nullptr); }
    // A copy would not be the object the hook writes to, and its destructor would remove the hook
    // of the first.
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    // What the worker took since the last call, once it has nothing left.
    Queued Take() {
        // Gives the worker at most about 5 seconds (5000 waits of 1 ms), so a stuck queue ends in
        // a failed comparison instead of a hang.
        for (int i = 0; i < 5000 && Orvex::testing::QueuedCommands(connector_) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::scoped_lock lock(mutex_);
        return std::exchange(taken_, {});
    }

private:
    Orvex::CBLConnector& connector_;
    std::mutex mutex_;
    Queued taken_;
};

// A console host holding the snap-in as the console does: created by class id through the
// module's class object, loaded without a file and initialised.
class OrvexSnapInTest : public ::testing::Test {
protected:
    // The host creates the snap-in by class id, so the class must be registered before the first
    // AddSnapIn.
    static void SetUpTestSuite() { ASSERT_TRUE(RegisterSnapInClass()); }
    void SetUp() override {
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(host_->AddSnapIn(CLSID_OrvexSnapIn, nullptr), S_OK);
        // The cast holds because the host has just created this very class. The pointer is
        // borrowed: the host owns the object, so it must not be used after host_ is reset.
        snapin_ = static_cast<COrvexSnapIn*>(host_->ComponentData());
    }
    void TearDown() override {
        // A test may have closed and reset the host itself, hence the check. Pump then handles
        // what closing left in the message queue.
        if (host_) host_->Close();
        Pump();
    }

    HWND Hidden() const { return snapin_->HiddenWindow().m_hWnd; }
    Orvex::CBLConnector& Connector() const { return *snapin_->Connection().Connector(); }
    // Posts a message to the hidden window and handles it.
    void Post(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
        // Going through the message queue, as the connector's own notifications do, exercises the
        // window's real message map. Pump returns after the handler ran, so the caller can check
        // the result at once.
        ASSERT_TRUE(PostMessageW(Hidden(), message, wparam, lparam));
        Pump();
    }
    void SetTarget(bool local, const wchar_t* computer) {
        // Changes what the connector reports as its target without connecting. The snap-in notices
        // only when a message makes it look.
        Orvex::testing::SetConnectTarget(*Connector().GetImpl(), local, computer, false);
    }

    std::unique_ptr<ConsoleHost> host_;
    COrvexSnapIn* snapin_ = nullptr;
};

std::wstring ClassName(HWND hwnd) {
    // Names longer than 63 characters would be cut, which is ample for the one compared here.
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// A fresh snap-in works on the local computer's connector, which it told to notify its hidden
// top-level window, and binds the root to it; nothing is queued, so nothing connects.
TEST_F(OrvexSnapInTest, InitializeBindsWithoutConnecting) {
    // The registry hands out one connector per target, so asking for the local computer must give
    // the object the snap-in already holds.
    Orvex::ConnectionHolder local =
        Orvex::CBLConnectorRegistry::Instance()->GetConnection(true, nullptr);
    EXPECT_EQ(local.Connector(), snapin_->Connection().Connector()) << "the local connector";
    EXPECT_TRUE(snapin_->IsLocal());
    EXPECT_EQ(snapin_->Computer(), nullptr);
    EXPECT_EQ(Orvex::testing::QueuedCommands(Connector()), 0u);
    // Starting from -1 proves that the 0 checked below was written by the call.
    int stage = -1;
    EXPECT_EQ(Connector().GetImpl()->GetConnectResult(&stage), S_OK) << "never connected";
    EXPECT_EQ(stage, 0);

    const HWND hidden = Hidden();
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(Connector().GetImpl()->GetNotifyWindow(), hidden);
    EXPECT_EQ(ClassName(hidden), L"Orvex_HiddenWnd");
    // The comparison is with the whole mask, since WS_OVERLAPPEDWINDOW is several style bits and a
    // nonzero result would be satisfied by one of them.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hidden, GWL_STYLE)) & WS_OVERLAPPEDWINDOW,
              WS_OVERLAPPEDWINDOW);
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_EQ(GetParent(hidden), nullptr);

    Orvex::CStaticNode* root = snapin_->Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetConnection().Id(), snapin_->Connection().Id());
    EXPECT_EQ(root->GetHiddenWindow(), hidden);
    EXPECT_EQ(root->m_scopeDataItem.nImage, 15);
    EXPECT_EQ(root->m_scopeDataItem.nOpenImage, 15);
    EXPECT_EQ(snapin_->IsDirty(), S_FALSE);

    // The console's end destroys the window and lets the connection's notifications go nowhere.
    host_->Close();
    // From here snapin_ points to a released object; TearDown copes because it tests host_ first.
    host_.reset();
    EXPECT_FALSE(IsWindow(hidden));
}

// In a view the console shows the root's name through the snap-in; selecting the root expands
// it, and only that queues the connect command, whose reply reaches the root.
TEST_F(OrvexSnapInTest, ViewExpansionConnects) {
    CommandLog log(Connector());
    // An empty log here shows that loading the snap-in queued nothing, so the command found later
    // comes from opening the view.
    EXPECT_EQ(log.Take(), Queued{});
    // The hook keeps the command from really connecting, so its outcome is set beforehand. When
    // Pump delivers the reply, the root reads E_ACCESSDENIED and goes to ConnectFailed.
    Orvex::testing::SetConnectResult(*Connector().GetImpl(), 2, E_ACCESSDENIED);
    platform::mmc::ConsoleView& view = host_->OpenView();
    EXPECT_NE(view.DumpScopeTree().find(L"Антивирус Велтроны"), std::wstring::npos)
        << view.DumpScopeTree();
    EXPECT_EQ(log.Take(), Queued{L"command 1"});
    Pump();
    EXPECT_EQ(snapin_->Root()->GetState(), Orvex::RootState::ConnectFailed);
    // The local connector comes from the registry, not from this host, so its outcome is put back
    // to success for whoever gets it next.
    Orvex::testing::SetConnectResult(*Connector().GetImpl(), 0, S_OK);
}

// Switching to the computer in use keeps its connector yet closes the sheets open on it; another
// computer gets a connector of its own with the account, notifying the same window.
TEST_F(OrvexSnapInTest, SetConnection) {
    Orvex::CBLConnectorRegistry* registry = Orvex::CBLConnectorRegistry::Instance();
    // This extra use keeps the first connector alive through both switches, so that it can still
    // be compared and counted.
    const Orvex::ConnectionHolder before = snapin_->Connection();
    int clean = 0;
    int pages = 0;
    // A page made with a connection enters its sheet in that connector's registry of open sheets,
    // which is how the switch finds what to close.
    snapcore_test::TestPage page(nullptr, "page", &clean, &pages, before, 7, GUID_NULL);
    page.SetAutoDelete(false);
    snapcore_test::ModelessSheet sheet({&page});
    ASSERT_TRUE(IsWindow(sheet.get()));
    ASSERT_EQ(before->GetOpenSheetRegistry().size(), 1u);
    // Counted after the page has taken its own use. The switch to the same computer must end with
    // the same number, so each use taken is matched by one given back.
    const int uses = registry->UseCount(before.Id());

    EXPECT_EQ(snapin_->SetConnection(true, L"", false, L"", Orvex::ProtectedPassword()), S_OK);
    Pump();
    EXPECT_EQ(snapin_->Connection().Connector(), before.Connector()) << "the same connector";
    EXPECT_EQ(snapin_->Connection().Id(), before.Id());
    EXPECT_EQ(registry->UseCount(before.Id()), uses);
    // A modeless property sheet that was cancelled answers null here while its window still
    // exists; the owner destroys the window afterwards.
    EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet.get()), nullptr) << "the sheet was cancelled";
    EXPECT_EQ(Orvex::testing::QueuedCommands(Connector()), 0u) << "still not connecting";

    // These bytes are passed as an already protected password, so they must come back from the new
    // connector unchanged.
    std::vector<BYTE> secret{1, 2, 3, 4};
    EXPECT_EQ(snapin_->SetConnection(false, L"switch-host", true, L"admin",
                                     Orvex::ProtectedPassword(secret)),
              S_OK);
    ASSERT_NE(snapin_->Connection().Connector(), before.Connector());
    EXPECT_FALSE(snapin_->IsLocal());
    EXPECT_EQ(std::wstring(snapin_->Computer()), L"switch-host");
    Orvex::CBLConnectorImpl* impl = Connector().GetImpl();
    EXPECT_EQ(impl->GetNotifyWindow(), Hidden());
    EXPECT_TRUE(impl->UsesCredentials());
    EXPECT_EQ(impl->GetCredentials().UserName(), L"admin");
    EXPECT_EQ(impl->GetCredentials().GetPassword().Bytes(), secret);
    // The root has to follow the snap-in to the new connection, or its nodes would keep working on
    // the old computer.
    EXPECT_EQ(snapin_->Root()->GetConnection().Id(), snapin_->Connection().Id());
    // The snap-in and the root have both let go of the old connector. What remains is the use held
    // by before and the one held by the page.
    EXPECT_EQ(registry->UseCount(before.Id()), 2) << "only the test's and the page's uses stay";
}

// The dirty test after the connector's marker: measured against the target last loaded or
// saved (the local computer at first), never while no computer text is stored, names compared
// case by case.
TEST_F(OrvexSnapInTest, DirtyCases) {
    // The saved pair is the target taken as last saved, switchTo is the call made by the user, and
    // the reported pair is what the connector names when the marker arrives. An absent pair skips
    // its step.
    struct Case {
        const char* label;
        std::optional<std::pair<bool, const wchar_t*>> saved;
        std::optional<std::pair<bool, const wchar_t*>> switchTo;
        bool reportedLocal;
        const wchar_t* reported;
        HRESULT dirty;
    };
    // The reported target decides, not the one asked for: "dirty-f" is switched to but reported as
    // the local computer, which equals the saved one, so the result is clean. DIRTY-D against
    // dirty-d differs in case only and is dirty. "dirty-a" is clean because without a switch no
    // computer text is stored yet.
    const Case cases[] = {
        {"fresh, local", std::nullopt, std::nullopt, true, L"", S_FALSE},
        {"no computer stored, connector remote", std::nullopt, std::nullopt, false, L"dirty-a",
         S_FALSE},
        {"switch to another computer",
         std::nullopt,
         {{false, L"dirty-b"}},
         false,
         L"dirty-b",
         S_OK},
        {"the saved computer",
         {{false, L"dirty-c"}},
         {{false, L"dirty-c"}},
         false,
         L"dirty-c",
         S_FALSE},
        {"the saved computer in other letters",
         {{false, L"DIRTY-D"}},
         {{false, L"dirty-d"}},
         false,
         L"dirty-d",
         S_OK},
        {"back to the local computer", {{false, L"dirty-e"}}, {{true, L""}}, true, L"", S_OK},
        {"a name of the local computer", std::nullopt, {{false, L"dirty-f"}}, true, L"", S_FALSE},
        {"saved without a computer",
         {{true, nullptr}},
         {{false, L"dirty-g"}},
         false,
         L"dirty-g",
         S_OK},
    };
    for (const Case& c : cases) {
        // Each case gets a host of its own, because a dirty flag once set would carry over into
        // the next case.
        std::unique_ptr<ConsoleHost> host = ConsoleHost::Create(HostOptions{});
        ASSERT_TRUE(host);
        ASSERT_EQ(host->AddSnapIn(CLSID_OrvexSnapIn, nullptr), S_OK);
        auto* snapin = static_cast<COrvexSnapIn*>(host->ComponentData());
        if (c.saved) snapin->SetSavedTarget(c.saved->first, c.saved->second);
        if (c.switchTo) {
            ASSERT_EQ(snapin->SetConnection(c.switchTo->first, c.switchTo->second, false, L"",
                                            Orvex::ProtectedPassword()),
                      S_OK);
        }
        // Switching does not set the flag by itself; the comparison is made when the marker
        // message is handled.
        EXPECT_EQ(snapin->IsDirty(), S_FALSE) << c.label << ": not before the marker";
        Orvex::testing::SetConnectTarget(*snapin->Connection()->GetImpl(), c.reportedLocal,
                                         c.reported, false);
        PostMessageW(snapin->HiddenWindow().m_hWnd, Orvex::WM_BL_QUEUE_MARKER, 0, 0);
        Pump();
        EXPECT_EQ(snapin->IsDirty(), c.dirty) << c.label;
        EXPECT_EQ(snapin->IsLocal(), c.reportedLocal) << c.label << ": the reported target kept";
        ASSERT_NE(snapin->Computer(), nullptr) << c.label;
        // The reported name replaces the one asked for: after the switch to "dirty-f" the stored
        // text is empty.
        EXPECT_EQ(std::wstring(snapin->Computer()), c.reported) << c.label;
        // Connectors are shared through the registry, so the invented target is taken back before
        // the host closes.
        Orvex::testing::SetConnectTarget(*snapin->Connection()->GetImpl(), true, L"", false);
        host->Close();
        Pump();
    }
}

// Once set, dirty stays until a save clears it: a later marker with the saved target again does
// not clear it.
TEST_F(OrvexSnapInTest, DirtyStays) {
    ASSERT_EQ(snapin_->SetConnection(false, L"dirty-stay", false, L"", {}), S_OK);
    SetTarget(false, L"dirty-stay");
    Post(Orvex::WM_BL_QUEUE_MARKER);
    // The saved target is still the local computer, so the reported "dirty-stay" differs from it
    // and sets the flag.
    EXPECT_EQ(snapin_->IsDirty(), S_OK);
    ASSERT_EQ(snapin_->SetConnection(true, L"", false, L"", {}), S_OK);
    SetTarget(true, L"");
    Post(Orvex::WM_BL_QUEUE_MARKER);
    // Target and saved target now agree again, yet the flag remains, as the marker only ever sets
    // it.
    EXPECT_EQ(snapin_->IsDirty(), S_OK);
}

// A state change of a task type refreshes its group's runtime records; the scan and update
// groups also start their timer while one of their tasks runs and stop it otherwise, and the
// types of group 0x1000 refresh that group and the scan group without touching the timers.
TEST_F(OrvexSnapInTest, TaskGroupChanged) {
    CommandLog log(Connector());
    Orvex::CTaskListCache& tasks = Connector().GetTaskListCache();
    // A running task is one with a runtime id and state 3; an idle one leaves the runtime part at
    // its defaults. The small id goes into the first GUID field, so tasks 1 and 2 are separate
    // entries, and adding the same id again updates its entry.
    const auto task = [](unsigned char id, LONG type, bool running) {
        Orvex::TaskInfo info;
        info.PersistentInfo.PersistentTaskId = GUID{id, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
        info.PersistentInfo.Type = static_cast<Orvex::TaskType>(type);
        info.RuntimeInfo.PersistentTaskId = info.PersistentInfo.PersistentTaskId;
        if (running) {
            info.RuntimeInfo.RuntimeTaskId = GUID{id, 1, 1, {8, 7, 6, 5, 4, 3, 2, 1}};
            info.RuntimeInfo.CurrentState = 3;
        }
        return info;
    };
    Orvex::CMainWnd& window = snapin_->HiddenWindow();
    const UINT_PTR scan = Orvex::kScanTaskGroupTimer;
    const UINT_PTR update = Orvex::kUpdateTaskGroupTimer;
    // Before prepares the task cache, type is sent as the message's parameter, and the remaining
    // fields are the commands and the timer states expected afterwards. Timers and tasks carry
    // over from step to step.
    struct Step {
        const char* label;
        std::function<void()> before;
        int type;
        Queued queued;
        bool scanTimer;
        bool updateTimer;
    };
    // The order matters. Type 8193 starts the scan timer while task 1 runs; the task then goes
    // idle, but 4103 and 8196 refresh groups 4096 and 8192 without looking at timers, so it keeps
    // running until 8195 stops it. Types 16389 and 4099 queue nothing and leave the update timer
    // on, which 16385 stops once task 2 is idle.
    const Step steps[] = {
        {"service", nullptr, 513, {L"command 15 group 512"}, false, false},
        {"service 514", nullptr, 514, {L"command 15 group 512"}, false, false},
        {"all", nullptr, 4097, {L"command 15 group 0"}, false, false},
        {"all 4102", nullptr, 4102, {L"command 15 group 0"}, false, false},
        {"scan running",
         [&] { tasks.AddOrUpdateTask(task(1, 0x2001, true)); },
         8193,
         {L"command 15 group 8192"},
         true,
         false},
        {"runtime group",
         [&] { tasks.AddOrUpdateTask(task(1, 0x2001, false)); },
         4103,
         {L"command 15 group 4096", L"command 15 group 8192"},
         true,
         false},
        {"runtime group 8196",
         nullptr,
         8196,
         {L"command 15 group 4096", L"command 15 group 8192"},
         true,
         false},
        {"scan idle", nullptr, 8195, {L"command 15 group 8192"}, false, false},
        {"update running",
         [&] { tasks.AddOrUpdateTask(task(2, 0x4001, true)); },
         16388,
         {L"command 15 group 16384"},
         false,
         true},
        {"other type", nullptr, 16389, {}, false, true},
        {"type 4099", nullptr, 4099, {}, false, true},
        {"update idle",
         [&] { tasks.AddOrUpdateTask(task(2, 0x4001, false)); },
         16385,
         {L"command 15 group 16384"},
         false,
         false},
    };
    for (const Step& step : steps) {
        if (step.before) step.before();
        Post(Orvex::WM_BL_TASK_STATE_CHANGED, static_cast<WPARAM>(step.type));
        // Taking the log at each step empties it, so a command queued by an earlier step cannot
        // hide one that was not queued now.
        EXPECT_EQ(log.Take(), step.queued) << step.label;
        EXPECT_EQ(window.TaskGroupTimerRunning(scan), step.scanTimer) << step.label;
        EXPECT_EQ(window.TaskGroupTimerRunning(update), step.updateTimer) << step.label;
    }
    // The cache belongs to the shared local connector, so the tasks are removed again. Only the id
    // counts here; the type 0 is a filler.
    tasks.RemoveTask(task(1, 0, false).PersistentInfo.PersistentTaskId);
    tasks.RemoveTask(task(2, 0, false).PersistentInfo.PersistentTaskId);
}

// A change of the task list stops the timers of groups with no running task and keeps the
// others.
TEST_F(OrvexSnapInTest, TasksChangedStopsIdleTimers) {
    Orvex::CTaskListCache& tasks = Connector().GetTaskListCache();
    Orvex::TaskInfo running;
    running.PersistentInfo.PersistentTaskId = GUID{9, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1}};
    // The only running task is of the update group (0x4001), so the update timer has a reason to
    // go on and the scan timer has none.
    running.PersistentInfo.Type = static_cast<Orvex::TaskType>(0x4001);
    running.RuntimeInfo.PersistentTaskId = running.PersistentInfo.PersistentTaskId;
    running.RuntimeInfo.RuntimeTaskId = GUID{9, 1, 1, {2, 2, 2, 2, 2, 2, 2, 2}};
    running.RuntimeInfo.CurrentState = 3;
    tasks.AddOrUpdateTask(running);
    Orvex::CMainWnd& window = snapin_->HiddenWindow();
    for (UINT message : {Orvex::WM_BL_TASK_CREATED, Orvex::WM_BL_TASK_DELETED,
                         Orvex::WM_BL_TASK_INFO_CHANGED, Orvex::WM_BL_TASKS_CHANGED}) {
        // Both timers are started anew for each message, because the message before has stopped
        // the scan timer.
        window.StartTaskGroupTimer(Orvex::kScanTaskGroupTimer);
        window.StartTaskGroupTimer(Orvex::kUpdateTaskGroupTimer);
        Post(message, 1, 0x2000);
        EXPECT_FALSE(window.TaskGroupTimerRunning(Orvex::kScanTaskGroupTimer)) << message;
        EXPECT_TRUE(window.TaskGroupTimerRunning(Orvex::kUpdateTaskGroupTimer)) << message;
    }
    tasks.RemoveTask(running.PersistentInfo.PersistentTaskId);
}

// The reply of the connect command gives the connection the module's folder for its file
// dialogs, whatever the outcome, and hands the outcome to the root; a lost connection and a
// stopped service reach it as well.
TEST_F(OrvexSnapInTest, ConnectOutcomesReachTheRoot) {
    // Clearing the folder first proves that the value found below was set by handling the reply.
    // The connect outcome is a failure on purpose, as the folder must be set even then.
    Connector().SetDefaultFolder(L"");
    Orvex::testing::SetConnectResult(*Connector().GetImpl(), 2, E_ACCESSDENIED);
    Post(Orvex::WM_BL_CONNECT_DONE);
    std::wstring folder = GetHelpFolder();
    ASSERT_FALSE(folder.empty());
    // GetHelpFolder ends with a separator, which the default folder does not have. The check for
    // an empty string comes first because pop_back needs a character to remove.
    folder.pop_back();
    EXPECT_EQ(Connector().GetDefaultFolder(), folder);
    EXPECT_EQ(snapin_->Root()->GetState(), Orvex::RootState::ConnectFailed);
    Orvex::testing::SetConnectResult(*Connector().GetImpl(), 0, S_OK);

    Post(WM_SNAPIN_SERVICE_NOT_RUNNING);
    EXPECT_EQ(snapin_->Root()->GetState(), Orvex::RootState::ServiceStopped);
    // The parameter is the HRESULT of "RPC server unavailable". The state was ServiceStopped just
    // before, so ConnectFailed here is a new change and not left over from the first reply.
    Post(WM_SNAPIN_CONNECTION_LOST, 0x800706BA);
    EXPECT_EQ(snapin_->Root()->GetState(), Orvex::RootState::ConnectFailed);
}

// Help, persistence and the calls the snap-in answers without a node.
TEST_F(OrvexSnapInTest, OwnAnswers) {
    com_ptr<ISnapinHelp2> help = com_ptr<IComponentData>(snapin_).try_query<ISnapinHelp2>();
    ASSERT_TRUE(help);
    LPOLESTR topic = nullptr;
    LPOLESTR linked = nullptr;
    ASSERT_EQ(help->GetHelpTopic(&topic), S_OK);
    ASSERT_EQ(help->GetLinkedTopics(&linked), S_OK);
    EXPECT_EQ(std::wstring(topic), GetHelpFolder() + L"help.chm");
    EXPECT_EQ(std::wstring(linked), std::wstring(topic));
    // The caller frees each string with CoTaskMemFree, so handing out one shared pointer would
    // free it twice.
    EXPECT_NE(topic, linked) << "each a copy of its own";
    CoTaskMemFree(topic);
    CoTaskMemFree(linked);
    EXPECT_EQ(help->GetHelpTopic(nullptr), E_POINTER);
    EXPECT_EQ(help->GetLinkedTopics(nullptr), E_POINTER);

    IPersistStream* persist = snapin_;
    CLSID id = GUID_NULL;
    EXPECT_EQ(persist->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID_OrvexSnapIn);
    EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ULARGE_INTEGER size{};
    // The 99 makes sure that the 10 below was written by the call.
    size.QuadPart = 99;
    EXPECT_EQ(persist->Load(nullptr), E_INVALIDARG);
    EXPECT_EQ(persist->Save(nullptr, TRUE), E_INVALIDARG);
    EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, 10u) << "no computer stored";
    EXPECT_EQ(persist->GetSizeMax(nullptr), S_OK);

    IComponentData* data = snapin_;
    // Two data objects obtained separately for the root must compare equal, as the console uses
    // CompareObjects to recognise a node whose sheet is already open. A null on either side, or on
    // both, is simply not equal.
    com_ptr<IDataObject> rootObject;
    ASSERT_EQ(data->QueryDataObject(0, CCT_SCOPE, rootObject.put()), S_OK);
    com_ptr<IDataObject> again;
    ASSERT_EQ(data->QueryDataObject(0, CCT_SCOPE, again.put()), S_OK);
    EXPECT_EQ(data->CompareObjects(rootObject.get(), again.get()), S_OK);
    EXPECT_EQ(data->CompareObjects(rootObject.get(), nullptr), S_FALSE);
    EXPECT_EQ(data->CompareObjects(nullptr, nullptr), S_FALSE);
    EXPECT_EQ(data->QueryDataObject(0, CCT_SCOPE, nullptr), E_POINTER);
    EXPECT_EQ(data->Notify(nullptr, MMCN_REFRESH, 0, 0), E_NOTIMPL);
    EXPECT_EQ(data->GetDisplayInfo(nullptr), E_POINTER);
    // The item is zeroed, so its lParam is 0, the parameter value under which the root is known,
    // and only the image is asked for.
    SCOPEDATAITEM item{};
    item.mask = SDI_IMAGE;
    EXPECT_EQ(data->GetDisplayInfo(&item), S_OK);
    EXPECT_EQ(item.nImage, 15) << "the root answers for parameter 0";
    // The null checks come before other work: Initialize refuses a null pointer even though this
    // snap-in has been initialised already.
    EXPECT_EQ(data->CreateComponent(nullptr), E_POINTER);
    EXPECT_EQ(data->Initialize(nullptr), E_POINTER);

    IExtendContextMenu* menu = snapin_;
    long allowed = 0;
    EXPECT_EQ(menu->AddMenuItems(nullptr, nullptr, &allowed), E_POINTER);
    EXPECT_EQ(menu->Command(1, nullptr), E_POINTER);
    IExtendPropertySheet* sheet = snapin_;
    EXPECT_EQ(sheet->CreatePropertyPages(nullptr, 0, nullptr), E_POINTER);
    EXPECT_EQ(sheet->QueryPagesFor(nullptr), E_POINTER);
    EXPECT_EQ(sheet->QueryPagesFor(rootObject.get()), S_OK) << "the root's own answer";

    com_ptr<IComponent> component;
    ASSERT_EQ(data->CreateComponent(component.put()), S_OK);
    // A component must know the snap-in that made it, since its calls are answered with the help
    // of that object.
    auto* own = static_cast<Orvex::COrvexSnapInComponent*>(component.get());
    EXPECT_EQ(own->m_pComponentData, snapin_);
}

// The console file: what the snap-in saves into a real file on disk through the console host,
// and what a host opening that file finds in the snap-in, its connection and the root.
class SnapInConsoleFileTest : public platform::testing::TempFolderTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(RegisterSnapInClass()); }
    void TearDown() override {
        // Entries closed by CloseHost stay in the list as null, hence the check. The hosts go
        // before the base class tears down the folder that holds their files.
        for (std::unique_ptr<ConsoleHost>& host : hosts_) {
            if (host) host->Close();
        }
        hosts_.clear();
        Pump();
        TempFolderTest::TearDown();
    }

    // A host with the snap-in added, from the file at path when given.
    COrvexSnapIn* Add(const std::wstring& path = std::wstring()) {
        // The host enters the list before it is started, so TearDown closes it even when opening
        // the file fails.
        hosts_.push_back(ConsoleHost::Create(HostOptions{}));
        ConsoleHost* host = hosts_.back().get();
        if (host == nullptr) return nullptr;
        const HRESULT hr =
            path.empty() ? host->AddSnapIn(CLSID_OrvexSnapIn, nullptr) : host->Open(path);
        if (FAILED(hr)) {
            // Reports the failing HRESULT and returns null; callers stop their test on that null.
            ADD_FAILURE() << "host start " << std::hex << hr;
            return nullptr;
        }
        return static_cast<COrvexSnapIn*>(host->ComponentData());
    }
    // The host added last. After CloseHost its entry is null, so this may be called again only
    // after another Add.
    ConsoleHost& Host() { return *hosts_.back(); }
    void CloseHost() {
        hosts_.back()->Close();
        hosts_.back().reset();
        Pump();
    }
    // The snap-in's bytes of the console file at path.
    std::vector<BYTE> SnapInBytes(const std::string& name) const {
        // Reads the file as the console stores it and returns only the snap-in's own part, after
        // checking that the file names this snap-in's class.
        const std::string contents = Contents(name);
        platform::mmc::ConsoleFile file;
        EXPECT_EQ(platform::mmc::ReadConsoleFile(reinterpret_cast<const BYTE*>(contents.data()),
                                                 contents.size(), &file)
                      .hr,
                  S_OK);
        EXPECT_EQ(file.snapin, CLSID_OrvexSnapIn);
        return file.snapin_state;
    }

    std::vector<std::unique_ptr<ConsoleHost>> hosts_;
};

com_ptr<IStream> MemoryStream(const std::vector<BYTE>& bytes) {
    com_ptr<IStream> stream;
    // SHCreateMemStream copies the bytes, so the vector may be a temporary. attach takes over the
    // reference that the function returns without adding another. An empty vector gives an empty
    // stream that grows as it is written.
    stream.attach(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
    return stream;
}

std::vector<BYTE> StreamBytes(IStream* stream) {
    STATSTG stat{};
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    std::vector<BYTE> bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER start{};
    // Saving leaves the position at the end, so without this seek nothing would be read.
    EXPECT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG read = 0;
    if (!bytes.empty()) {
        EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
    }
    // Cut to what was really read, so a short read shows as a difference in length and not as
    // trailing zeros.
    bytes.resize(read);
    return bytes;
}

Orvex::ConsoleStreamState Parse(const std::vector<BYTE>& bytes) {
    Orvex::ConsoleStreamState state;
    com_ptr<IStream> stream = MemoryStream(bytes);
    EXPECT_EQ(Orvex::LoadConsoleStream(stream.get(), &state), S_OK);
    return state;
}

// A null BSTR usually counts as an empty string. It is given a text of its own here because the
// tests must tell a sorting that is empty from one that is absent.
std::wstring Text(BSTR text) { return text != nullptr ? std::wstring(text) : L"(null)"; }

// A list view's column state as the list control hands it back: an array of numbers.
platform::unique_variant ViewState(std::vector<LONG> values) {
    platform::safearray_builder array;
    EXPECT_EQ(array.create(VT_VARIANT, values.size()), S_OK);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The array is made of VARIANTs that each hold a VT_I4, and move_into hands it to the
        // returned variant, which then frees it. No values give an array with count 0, which is
        // not the same as no array.
        array.data<VARIANT>()[i].vt = VT_I4;
        array.data<VARIANT>()[i].lVal = values[i];
    }
    platform::unique_variant value;
    EXPECT_EQ(array.move_into(value.get()), S_OK);
    return value;
}

// The numbers of a view state; {-1} for anything but a VARIANT array.
std::vector<LONG> ViewValues(const VARIANT& value) {
    if (value.vt != (VT_ARRAY | VT_VARIANT)) return {-1};
    platform::safearray_view view;
    if (FAILED(view.open(value.parray, 1, sizeof(VARIANT), VT_VARIANT))) return {-1};
    std::vector<LONG> values;
    for (ULONG i = 0; i < view.count(); ++i) values.push_back(view.data<VARIANT>()[i].lVal);
    return values;
}

std::vector<LONG> StoredView(Orvex::CBLConnector& connector, int key) {
    platform::unique_variant value;
    // {-2} marks a key with nothing stored, apart from {-1} for a value of another type and {} for
    // an empty array, so a failed comparison tells which it was.
    if (!connector.GetStoredValue(key, value.get())) return {-2};
    return ViewValues(*value.get());
}

bool Contains(const std::string& haystack, const void* needle, std::size_t size) {
    // The needle is built with an explicit size because wide text contains zero bytes, at which a
    // plain C string would end.
    return haystack.find(std::string(static_cast<const char*>(needle), size)) != std::string::npos;
}

// A document saved into a file and opened by another host: the target, the account without its
// password, the display mode, the sortings, the last folder and the list views come back, and
// saving the opened document writes the same bytes.
TEST_F(SnapInConsoleFileTest, SaveThenOpen) {
    struct Case {
        const char* label;
        bool local;
        const wchar_t* computer;
        bool useCredentials;
        const wchar_t* user;
        const wchar_t* rootText;  // null: not compared
    };
    const Case cases[] = {
        {"local", true, L"", false, L"", nullptr},
        {"remote with an account", false, L"file-server1", true, L"admin",
         L"Антивирус Велтроны (file-server1 как admin)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "doc" + std::to_string(n++) + ".msc";
        wchar_t secret[] = L"Pa55-Secret";
        // The terminator is left out, since text inside the file need not be followed by one. Here
        // that is 11 characters times the size of wchar_t.
        const std::size_t secretBytes = (std::size(secret) - 1) * sizeof(wchar_t);
        // A copy made before the writable buffer is handed to ProtectedPassword, so that the
        // search below still has the text whatever becomes of the buffer.
        const std::string clear(reinterpret_cast<const char*>(secret), secretBytes);
        std::vector<BYTE> protectedBytes;
        {
            COrvexSnapIn* snapin = Add();
            ASSERT_NE(snapin, nullptr);
            Orvex::ProtectedPassword password(secret, std::size(secret) - 1, false);
            protectedBytes = password.Bytes();
            ASSERT_EQ(
                snapin->SetConnection(c.local, c.computer, c.useCredentials, c.user, password),
                S_OK);
            Orvex::CBLConnector& connector = *snapin->Connection().Connector();
            connector.SetDisplayMode(1);
            connector.SetListSorting(1, L"name asc");
            connector.SetListSorting(2, L"");
            connector.SetLastFolder(L"/srv/exports");
            // Key 1 is left unset and key 3 gets a value that must not be saved. The file holds
            // the views of keys 0, 1, 2 and 4 in that order, so index 3 of the loaded state is key
            // 4 with its 7. Each release passes the array on to the connector.
            connector.SetStoredValue(0, ViewState({3, 1, 2}).release());
            connector.SetStoredValue(2, ViewState({}).release());
            connector.SetStoredValue(3, ViewState({9}).release());
            connector.SetStoredValue(4, ViewState({7}).release());
            ASSERT_EQ(Host().Save(Path(name)), S_OK);
            EXPECT_EQ(snapin->IsDirty(), S_FALSE);
            CloseHost();
        }
        const std::string contents = Contents(name);
        EXPECT_FALSE(Contains(contents, clear.data(), clear.size())) << "no clear password";
        // An empty needle is found in every string, so the check makes sense only when there are
        // protected bytes.
        if (!protectedBytes.empty()) {
            EXPECT_FALSE(Contains(contents, protectedBytes.data(), protectedBytes.size()))
                << "no protected password";
        }
        const std::vector<BYTE> saved = SnapInBytes(name);
        const Orvex::ConsoleStreamState state = Parse(saved);
        EXPECT_EQ(state.local, c.local ? 1u : 0u);
        EXPECT_EQ(state.displayMode, 1u);
        EXPECT_EQ(Text(state.computer.get()), c.computer);
        EXPECT_EQ(Text(state.quarantineSorting.get()), L"name asc");
        EXPECT_EQ(Text(state.backupSorting.get()), L"") << "empty, not null";
        EXPECT_EQ(Text(state.lastFolder.get()), L"/srv/exports");
        EXPECT_EQ(ViewValues(*state.listViews[0].get()), (std::vector<LONG>{3, 1, 2}));
        EXPECT_EQ(ViewValues(*state.listViews[1].get()), std::vector<LONG>{})
            << "never shown: count 0, loaded as an empty array";
        EXPECT_EQ(ViewValues(*state.listViews[2].get()), std::vector<LONG>{});
        EXPECT_EQ(ViewValues(*state.listViews[3].get()), std::vector<LONG>{7}) << "list type 4";
        EXPECT_EQ(state.useCredentials, c.useCredentials ? 1u : 0u);
        EXPECT_EQ(Text(state.userName.get()), c.user);

        // What the registry still holds for the target is reset, so that the file must bring
        // every value back.
        {
            Orvex::ConnectionHolder held = Orvex::CBLConnectorRegistry::Instance()->GetConnection(
                c.local, c.local ? nullptr : c.computer);
            // Each value differs from the one in the file: mode 2 against 1, "other" against "name
            // asc", another account. Without this the checks below could pass on what the shared
            // connector still remembers.
            held->SetDisplayMode(2);
            held->SetListSorting(1, L"other");
            held->SetLastFolder(L"");
            // Key 1 is reset to an empty variant as well, so the empty array found there after
            // opening must come from the load.
            for (int key : {0, 1, 2, 4}) held->SetStoredValue(key, VARIANT{});
            if (Orvex::CBLConnectorImpl* impl = held->GetImpl()) {
                impl->SetCredentials(L"someone", Orvex::ProtectedPassword());
                impl->SetUseCredentials(false);
            }
        }

        COrvexSnapIn* opened = Add(Path(name));
        ASSERT_NE(opened, nullptr);
        // Loading sets the saved target to the file's own, so a document just opened is clean.
        EXPECT_EQ(opened->IsDirty(), S_FALSE);
        EXPECT_EQ(opened->IsLocal(), c.local);
        ASSERT_NE(opened->Computer(), nullptr);
        EXPECT_EQ(std::wstring(opened->Computer()), c.computer);
        Orvex::CBLConnector& connector = *opened->Connection().Connector();
        EXPECT_EQ(connector.DisplayMode(), 1u);
        EXPECT_EQ(connector.GetListSorting(1), L"name asc");
        EXPECT_EQ(connector.GetListSorting(2), L"");
        EXPECT_EQ(connector.GetLastFolder(), L"/srv/exports");
        std::wstring folder = GetHelpFolder();
        folder.pop_back();
        EXPECT_EQ(connector.GetDefaultFolder(), folder) << "the module's folder";
        EXPECT_EQ(StoredView(connector, 0), (std::vector<LONG>{3, 1, 2}));
        EXPECT_EQ(StoredView(connector, 1), std::vector<LONG>{});
        EXPECT_EQ(StoredView(connector, 4), std::vector<LONG>{7});
        Orvex::CBLConnectorImpl* impl = connector.GetImpl();
        ASSERT_NE(impl, nullptr);
        EXPECT_EQ(impl->UsesCredentials(), c.useCredentials);
        EXPECT_EQ(impl->GetCredentials().UserName(), c.user);
        // The account name returns but the password has to be entered again, because the stream
        // carries none.
        EXPECT_TRUE(impl->GetCredentials().GetPassword().Empty()) << "the password never saved";
        EXPECT_EQ(opened->Root()->GetConnection().Id(), opened->Connection().Id());
        if (c.rootText != nullptr) {
            EXPECT_EQ(std::wstring(opened->Root()->m_bstrDisplayName), c.rootText);
        }

        com_ptr<IStream> again = MemoryStream({});
        ASSERT_EQ(Host().SaveSnapIn(again.get()), S_OK);
        // Equal bytes mean that loading lost and altered nothing that saving writes, including the
        // empty list views.
        EXPECT_EQ(StreamBytes(again.get()), saved) << "saved again, the same bytes";
        CloseHost();
    }
}

// The dirty test of an opened document: clear after the load, set by a switch of computer,
// clear after a save, set again by a switch back to the computer of the file before; a save
// that keeps the flag leaves it set.
TEST_F(SnapInConsoleFileTest, DirtyAfterLoadSwitchAndSave) {
    {
        COrvexSnapIn* first = Add();
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->SetConnection(false, L"dirty-file1", false, L"", {}), S_OK);
        ASSERT_EQ(Host().Save(Path("dirty.msc")), S_OK);
        // The writing host is closed first, so what the next one knows about the target has to
        // come through the file.
        CloseHost();
    }
    COrvexSnapIn* snapin = Add(Path("dirty.msc"));
    ASSERT_NE(snapin, nullptr);
    IPersistStream* persist = snapin;
    // Does what a real switch goes through: change the connection, have the connector report the
    // computer, then deliver the marker at which the dirty test is made.
    const auto switchTo = [&](const wchar_t* computer) {
        ASSERT_EQ(snapin->SetConnection(false, computer, false, L"", {}), S_OK);
        Orvex::testing::SetConnectTarget(*snapin->Connection()->GetImpl(), false, computer, false);
        ASSERT_TRUE(PostMessageW(snapin->HiddenWindow().m_hWnd, Orvex::WM_BL_QUEUE_MARKER, 0, 0));
        Pump();
    };
    struct Step {
        const char* label;
        std::function<void()> run;
        HRESULT dirty;
    };
    // The steps share one snap-in and run in order. The saved target is dirty-file1 until the real
    // save makes it dirty-file2, which is why the same switch to dirty-file2 is dirty in the third
    // step and clean in the sixth, and why going back to dirty-file1 is dirty at the end.
    const Step steps[] = {
        {"after the load", [] {}, S_FALSE},
        {"the file's computer reported", [&] { switchTo(L"dirty-file1"); }, S_FALSE},
        {"switched to another computer", [&] { switchTo(L"dirty-file2"); }, S_OK},
        {"saved without clearing",
         [&] {
             // With FALSE the stream is written as a copy: the flag stays set and the saved target
             // must not move.
             com_ptr<IStream> copy = MemoryStream({});
             EXPECT_EQ(persist->Save(copy.get(), FALSE), S_OK);
         },
         S_OK},
        {"saved", [&] { EXPECT_EQ(Host().Save(), S_OK); }, S_FALSE},
        {"the saved computer reported", [&] { switchTo(L"dirty-file2"); }, S_FALSE},
        {"back to the computer of the file before", [&] { switchTo(L"dirty-file1"); }, S_OK},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(persist->IsDirty(), step.dirty) << step.label;
    }
    // The file keeps the computer of the last real save; the switch made after it has not been
    // written.
    EXPECT_EQ(Text(Parse(SnapInBytes("dirty.msc")).computer.get()), L"dirty-file2");
    Orvex::testing::SetConnectTarget(*snapin->Connection()->GetImpl(), true, L"", false);
}

// The sorting saved for each storage list: the live list control's when the node holds one,
// else the connector's.
TEST_F(SnapInConsoleFileTest, SortingOfLiveListControls) {
    COrvexSnapIn* snapin = Add();
    ASSERT_NE(snapin, nullptr);
    Orvex::CQuarantineNode* quarantine = snapin->Root()->GetQuarantineNode();
    Orvex::CQuarantineNode* backup = snapin->Root()->GetBackupNode();
    ASSERT_NE(quarantine, nullptr);
    ASSERT_NE(backup, nullptr);
    Orvex::CBLConnector& connector = *snapin->Connection().Connector();
    // The stored sortings differ from those the controls will have, so the saved text shows which
    // source was used.
    connector.SetListSorting(1, L"stored-q");
    connector.SetListSorting(2, L"stored-b");
    struct Case {
        const char* label;
        const wchar_t* quarantineControl;  // null: no control
        const wchar_t* backupControl;
        const wchar_t* quarantineSaved;
        const wchar_t* backupSaved;
    };
    // An empty sorting of a live control still wins: with the backup list shown unsorted, the file
    // gets an empty text and not "stored-b". Only a node without a control falls back to the
    // connector.
    const Case cases[] = {
        {"no controls", nullptr, nullptr, L"stored-q", L"stored-b"},
        {"quarantine shown", L"2 desc", nullptr, L"2 desc", L"stored-b"},
        {"backup shown, unsorted", nullptr, L"", L"stored-q", L""},
        {"both shown", L"0 asc", L"5 asc", L"0 asc", L"5 asc"},
    };
    for (const Case& c : cases) {
        const auto set = [](Orvex::CQuarantineNode* node, const wchar_t* sorting) {
            // The control of the case before is released first, so a null really means that the
            // node has none.
            node->ReleaseResultControl();
            if (sorting == nullptr) return;
            auto list = platform::MakeRefCounted<snapcore_test::QBListStandIn>();
            ASSERT_EQ(node->OnInitOcx(static_cast<Orvex::IQBList2*>(list.get())), S_OK);
            // Set after the node has received the control, so saving must ask the control at that
            // moment; a sorting remembered at the start would be out of date.
            list->currentSorting = sorting;
        };
        set(quarantine, c.quarantineControl);
        set(backup, c.backupControl);
        com_ptr<IStream> stream = MemoryStream({});
        ASSERT_EQ(Host().SaveSnapIn(stream.get()), S_OK);
        const Orvex::ConsoleStreamState state = Parse(StreamBytes(stream.get()));
        EXPECT_EQ(Text(state.quarantineSorting.get()), c.quarantineSaved) << c.label;
        EXPECT_EQ(Text(state.backupSorting.get()), c.backupSaved) << c.label;
        // Saving reads the control's sorting but does not write it back to the connector.
        EXPECT_EQ(connector.GetListSorting(1), L"stored-q") << "the connector's kept";
    }
    quarantine->ReleaseResultControl();
    backup->ReleaseResultControl();
}

// "/avserver:" on the console's command line opens a saved document on the computer it names,
// remote, keeping the account of the file.
TEST_F(SnapInConsoleFileTest, ServerOptionOverridesTheFile) {
    {
        // One document on a remote computer with an account and one on the local computer, so the
        // option can be tried against both.
        COrvexSnapIn* remote = Add();
        ASSERT_NE(remote, nullptr);
        ASSERT_EQ(remote->SetConnection(false, L"file-server5", true, L"admin", {}), S_OK);
        ASSERT_EQ(Host().Save(Path("remote.msc")), S_OK);
        CloseHost();
        COrvexSnapIn* local = Add();
        ASSERT_NE(local, nullptr);
        ASSERT_EQ(Host().Save(Path("local.msc")), S_OK);
        CloseHost();
    }
    struct Case {
        const char* file;
        const wchar_t* line;
        bool local;
        const wchar_t* computer;
        const wchar_t* rootText;
    };
    // The option may come before or after the file name, but its own name is matched by case:
    // /AVSERVER: is ignored and file-server5 of the document stays, while /avserver: in the same
    // place does override local.msc. With the override the root still says admin, the account from
    // the file.
    const Case cases[] = {
        {"remote.msc", L"mmc.exe remote.msc", false, L"file-server5",
         L"Антивирус Велтроны (file-server5 как admin)"},
        {"remote.msc", L"mmc.exe remote.msc /avserver:override-host", false, L"override-host",
         L"Антивирус Велтроны (override-host как admin)"},
        {"remote.msc", L"mmc.exe /AVSERVER:override-host remote.msc", false, L"file-server5",
         nullptr},
        {"local.msc", L"mmc.exe /avserver:override-host2 local.msc", false, L"override-host2",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SCOPED_TRACE(std::string(c.line, c.line + std::wcslen(c.line)));
        // Must be in place before the document is opened, since loading is when the option is
        // applied. It lasts until the end of this pass.
        platform::testing::CommandLineOverride line(c.line);
        COrvexSnapIn* snapin = Add(Path(c.file));
        ASSERT_NE(snapin, nullptr);
        EXPECT_EQ(snapin->IsLocal(), c.local);
        ASSERT_NE(snapin->Computer(), nullptr);
        EXPECT_EQ(std::wstring(snapin->Computer()), c.computer);
        Orvex::ConnectionHolder expected =
            Orvex::CBLConnectorRegistry::Instance()->GetConnection(c.local, c.computer);
        EXPECT_EQ(snapin->Connection().Connector(), expected.Connector());
        EXPECT_EQ(snapin->Root()->GetConnection().Id(), snapin->Connection().Id());
        if (c.rootText != nullptr) {
            EXPECT_EQ(std::wstring(snapin->Root()->m_bstrDisplayName), c.rootText);
        }
        // The computer may now differ from the one in the file, yet an override alone does not
        // make the document dirty.
        EXPECT_EQ(snapin->IsDirty(), S_FALSE);
        CloseHost();
    }
}

// A stream of the first two fields only: the load fails with the last folder's E_FAIL, binds
// the connection of the loaded flag without a computer and stores the display mode, yet does
// not switch the root to it; a stream below 8 bytes changes nothing.
TEST_F(SnapInConsoleFileTest, ShortStreams) {
    COrvexSnapIn* snapin = Add();
    ASSERT_NE(snapin, nullptr);
    IPersistStream* persist = snapin;
    // Keeps the first connection for comparison; both loads below are measured against it.
    const Orvex::ConnectionHolder before = snapin->Connection();

    // Seven bytes, one short of the two leading 4-byte fields, so the load is refused before a
    // connection is touched.
    com_ptr<IStream> tooShort = MemoryStream({0, 0, 0, 0, 1, 0, 0});
    EXPECT_EQ(persist->Load(tooShort.get()), E_INVALIDARG);
    EXPECT_EQ(snapin->Connection().Id(), before.Id());
    EXPECT_TRUE(snapin->IsLocal());

    // The first four bytes are the local flag, 0 for remote, and the next four the display mode, 1
    // in little-endian order. The stream ends there, so both are taken over before the next read
    // fails.
    com_ptr<IStream> eight = MemoryStream({0, 0, 0, 0, 1, 0, 0, 0});
    EXPECT_EQ(persist->Load(eight.get()), E_FAIL);
    EXPECT_FALSE(snapin->IsLocal());
    EXPECT_EQ(snapin->Computer(), nullptr);
    Orvex::ConnectionHolder remote =
        Orvex::CBLConnectorRegistry::Instance()->GetConnection(false, nullptr);
    EXPECT_EQ(snapin->Connection().Connector(), remote.Connector());
    EXPECT_EQ(remote->DisplayMode(), 1u);
    // The snap-in and its root differ here: the connection was already replaced when the load
    // failed, but the step that moves the root comes later and was not reached.
    EXPECT_EQ(snapin->Root()->GetConnection().Id(), before.Id()) << "no switch";
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ULARGE_INTEGER size{};
    EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
    // The same size as for a new snap-in, since no computer name was loaded.
    EXPECT_EQ(size.QuadPart, 10u);
}

}  // namespace
