// The snap-in object in the console host, made through the module's object map: binding without
// connecting, the switch of computer with the open sheets closed, the dirty test of the target,
// the task-group table with the hidden window's timers, and the console's calls it answers
// itself. Messages reach it through its real hidden window; the connectors' workers record the
// commands queued.
#include "orvex_snapin.h"

#include "snapcore_test_support.h"

#include "connector/connector.h"
#include "connector/connector_registry.h"
#include "connector/messages.h"
#include "connector_testing/worker_seams.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/task_info.h"

#include "com/activation.h"
#include "com/task_memory.h"
#include "controls/property_sheet.h"
#include "mmc/console_host.h"
#include "user/geometry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) noexcept;

namespace {

using Orvex::COrvexSnapIn;
using platform::com_ptr;
using platform::mmc::ConsoleHost;
using platform::mmc::HostOptions;
using snapcore_test::Pump;

using Queued = std::vector<std::wstring>;

// The connector's commands as its worker takes them, instead of running them.
class CommandLog {
public:
    explicit CommandLog(Orvex::CBLConnector& connector) : connector_(connector) {
        Orvex::testing::SetCommandHook(
            connector_, [this](Orvex::BLCommand& command, Orvex::CBLConnectorImpl*) {
                std::scoped_lock lock(mutex_);
                std::wstring text = L"command " + std::to_wstring(command.code);
                if (command.code == 15) {
                    text += L" group " + std::to_wstring(command.p1);
                }
                taken_.push_back(text);
            });
    }
    ~CommandLog() { Orvex::testing::SetCommandHook(connector_, nullptr); }
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    // What the worker took since the last call, once it has nothing left.
    Queued Take() {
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
    static void SetUpTestSuite() {
        static const bool registered = [] {
            com_ptr<IClassFactory> factory;
            if (FAILED(
                    DllGetClassObject(CLSID_OrvexSnapIn, IID_IClassFactory, factory.put_void()))) {
                return false;
            }
            DWORD cookie = 0;
            return SUCCEEDED(CoRegisterClassObject(CLSID_OrvexSnapIn, factory.get(),
                                                   CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                                   &cookie));
        }();
        ASSERT_TRUE(registered);
    }
    void SetUp() override {
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(host_->AddSnapIn(CLSID_OrvexSnapIn, nullptr), S_OK);
        snapin_ = static_cast<COrvexSnapIn*>(host_->ComponentData());
    }
    void TearDown() override {
        if (host_) host_->Close();
        Pump();
    }

    HWND Hidden() const { return snapin_->HiddenWindow().m_hWnd; }
    Orvex::CBLConnector& Connector() const { return *snapin_->Connection().Connector(); }
    // Posts a message to the hidden window and handles it.
    void Post(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
        ASSERT_TRUE(PostMessageW(Hidden(), message, wparam, lparam));
        Pump();
    }
    void SetTarget(bool local, const wchar_t* computer) {
        Orvex::testing::SetConnectTarget(*Connector().GetImpl(), local, computer, false);
    }

    std::unique_ptr<ConsoleHost> host_;
    COrvexSnapIn* snapin_ = nullptr;
};

std::wstring ClassName(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// A fresh snap-in works on the local computer's connector, which it told to notify its hidden
// top-level window, and binds the root to it; nothing is queued, so nothing connects.
TEST_F(OrvexSnapInTest, InitializeBindsWithoutConnecting) {
    Orvex::ConnectionHolder local =
        Orvex::CBLConnectorRegistry::Instance()->GetConnection(true, nullptr);
    EXPECT_EQ(local.Connector(), snapin_->Connection().Connector()) << "the local connector";
    EXPECT_TRUE(snapin_->IsLocal());
    EXPECT_EQ(snapin_->Computer(), nullptr);
    EXPECT_EQ(Orvex::testing::QueuedCommands(Connector()), 0u);
    int stage = -1;
    EXPECT_EQ(Connector().GetImpl()->GetConnectResult(&stage), S_OK) << "never connected";
    EXPECT_EQ(stage, 0);

    const HWND hidden = Hidden();
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(Connector().GetImpl()->GetNotifyWindow(), hidden);
    EXPECT_EQ(ClassName(hidden), L"Orvex_HiddenWnd");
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
    host_.reset();
    EXPECT_FALSE(IsWindow(hidden));
}

// In a view the console shows the root's name through the snap-in; selecting the root expands
// it, and only that queues the connect command, whose reply reaches the root.
TEST_F(OrvexSnapInTest, ViewExpansionConnects) {
    CommandLog log(Connector());
    EXPECT_EQ(log.Take(), Queued{});
    Orvex::testing::SetConnectResult(*Connector().GetImpl(), 2, E_ACCESSDENIED);
    platform::mmc::ConsoleView& view = host_->OpenView();
    EXPECT_NE(view.DumpScopeTree().find(L"Антивирус Велтроны"), std::wstring::npos)
        << view.DumpScopeTree();
    EXPECT_EQ(log.Take(), Queued{L"command 1"});
    Pump();
    EXPECT_EQ(snapin_->Root()->GetState(), Orvex::RootState::ConnectFailed);
    Orvex::testing::SetConnectResult(*Connector().GetImpl(), 0, S_OK);
}

// Switching to the computer in use keeps its connector yet closes the sheets open on it; another
// computer gets a connector of its own with the account, notifying the same window.
TEST_F(OrvexSnapInTest, SetConnection) {
    Orvex::CBLConnectorRegistry* registry = Orvex::CBLConnectorRegistry::Instance();
    const Orvex::ConnectionHolder before = snapin_->Connection();
    int clean = 0;
    int pages = 0;
    snapcore_test::TestPage page(nullptr, "page", &clean, &pages, before, 7, GUID_NULL);
    page.SetAutoDelete(false);
    snapcore_test::ModelessSheet sheet({&page});
    ASSERT_TRUE(IsWindow(sheet.get()));
    ASSERT_EQ(before->GetOpenSheetRegistry().size(), 1u);
    const int uses = registry->UseCount(before.Id());

    EXPECT_EQ(snapin_->SetConnection(true, L"", false, L"", Orvex::ProtectedPassword()), S_OK);
    Pump();
    EXPECT_EQ(snapin_->Connection().Connector(), before.Connector()) << "the same connector";
    EXPECT_EQ(snapin_->Connection().Id(), before.Id());
    EXPECT_EQ(registry->UseCount(before.Id()), uses);
    EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet.get()), nullptr) << "the sheet was cancelled";
    EXPECT_EQ(Orvex::testing::QueuedCommands(Connector()), 0u) << "still not connecting";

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
    EXPECT_EQ(snapin_->Root()->GetConnection().Id(), snapin_->Connection().Id());
    EXPECT_EQ(registry->UseCount(before.Id()), 2) << "only the test's and the page's uses stay";
}

// The dirty test after the connector's marker: measured against the target last loaded or
// saved (the local computer at first), never while no computer text is stored, names compared
// case by case.
TEST_F(OrvexSnapInTest, DirtyCases) {
    struct Case {
        const char* label;
        std::optional<std::pair<bool, const wchar_t*>> saved;
        std::optional<std::pair<bool, const wchar_t*>> switchTo;
        bool reportedLocal;
        const wchar_t* reported;
        HRESULT dirty;
    };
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
        EXPECT_EQ(snapin->IsDirty(), S_FALSE) << c.label << ": not before the marker";
        Orvex::testing::SetConnectTarget(*snapin->Connection()->GetImpl(), c.reportedLocal,
                                         c.reported, false);
        PostMessageW(snapin->HiddenWindow().m_hWnd, Orvex::WM_BL_QUEUE_MARKER, 0, 0);
        Pump();
        EXPECT_EQ(snapin->IsDirty(), c.dirty) << c.label;
        EXPECT_EQ(snapin->IsLocal(), c.reportedLocal) << c.label << ": the reported target kept";
        ASSERT_NE(snapin->Computer(), nullptr) << c.label;
        EXPECT_EQ(std::wstring(snapin->Computer()), c.reported) << c.label;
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
    EXPECT_EQ(snapin_->IsDirty(), S_OK);
    ASSERT_EQ(snapin_->SetConnection(true, L"", false, L"", {}), S_OK);
    SetTarget(true, L"");
    Post(Orvex::WM_BL_QUEUE_MARKER);
    EXPECT_EQ(snapin_->IsDirty(), S_OK);
}

// A state change of a task type refreshes its group's runtime records; the scan and update
// groups also start their timer while one of their tasks runs and stop it otherwise, and the
// types of group 0x1000 refresh that group and the scan group without touching the timers.
TEST_F(OrvexSnapInTest, TaskGroupChanged) {
    CommandLog log(Connector());
    Orvex::CTaskListCache& tasks = Connector().GetTaskListCache();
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
    struct Step {
        const char* label;
        std::function<void()> before;
        int type;
        Queued queued;
        bool scanTimer;
        bool updateTimer;
    };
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
        EXPECT_EQ(log.Take(), step.queued) << step.label;
        EXPECT_EQ(window.TaskGroupTimerRunning(scan), step.scanTimer) << step.label;
        EXPECT_EQ(window.TaskGroupTimerRunning(update), step.updateTimer) << step.label;
    }
    tasks.RemoveTask(task(1, 0, false).PersistentInfo.PersistentTaskId);
    tasks.RemoveTask(task(2, 0, false).PersistentInfo.PersistentTaskId);
}

// A change of the task list stops the timers of groups with no running task and keeps the
// others.
TEST_F(OrvexSnapInTest, TasksChangedStopsIdleTimers) {
    Orvex::CTaskListCache& tasks = Connector().GetTaskListCache();
    Orvex::TaskInfo running;
    running.PersistentInfo.PersistentTaskId = GUID{9, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1}};
    running.PersistentInfo.Type = static_cast<Orvex::TaskType>(0x4001);
    running.RuntimeInfo.PersistentTaskId = running.PersistentInfo.PersistentTaskId;
    running.RuntimeInfo.RuntimeTaskId = GUID{9, 1, 1, {2, 2, 2, 2, 2, 2, 2, 2}};
    running.RuntimeInfo.CurrentState = 3;
    tasks.AddOrUpdateTask(running);
    Orvex::CMainWnd& window = snapin_->HiddenWindow();
    for (UINT message : {Orvex::WM_BL_TASK_CREATED, Orvex::WM_BL_TASK_DELETED,
                         Orvex::WM_BL_TASK_INFO_CHANGED, Orvex::WM_BL_TASKS_CHANGED}) {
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
    Connector().SetDefaultFolder(L"");
    Orvex::testing::SetConnectResult(*Connector().GetImpl(), 2, E_ACCESSDENIED);
    Post(Orvex::WM_BL_CONNECT_DONE);
    std::wstring folder = GetHelpFolder();
    ASSERT_FALSE(folder.empty());
    folder.pop_back();
    EXPECT_EQ(Connector().GetDefaultFolder(), folder);
    EXPECT_EQ(snapin_->Root()->GetState(), Orvex::RootState::ConnectFailed);
    Orvex::testing::SetConnectResult(*Connector().GetImpl(), 0, S_OK);

    Post(WM_SNAPIN_SERVICE_NOT_RUNNING);
    EXPECT_EQ(snapin_->Root()->GetState(), Orvex::RootState::ServiceStopped);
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
    EXPECT_EQ(persist->Load(nullptr), E_NOTIMPL);
    EXPECT_EQ(persist->Save(nullptr, TRUE), E_NOTIMPL);
    EXPECT_EQ(persist->GetSizeMax(&size), E_NOTIMPL);

    IComponentData* data = snapin_;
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
    SCOPEDATAITEM item{};
    item.mask = SDI_IMAGE;
    EXPECT_EQ(data->GetDisplayInfo(&item), S_OK);
    EXPECT_EQ(item.nImage, 15) << "the root answers for parameter 0";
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
    auto* own = static_cast<Orvex::COrvexSnapInComponent*>(component.get());
    EXPECT_EQ(own->m_pComponentData, snapin_);
}

}  // namespace
