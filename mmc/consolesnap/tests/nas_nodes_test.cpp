// The network storage group and the NetApp node through the console host with the snap-in made
// by its class object, against the service as a child process: the group's children, columns and
// routing, the order of the Isilon nodes, the NetApp node's menu, toolbar and texts by state and
// policy, saving the editor's settings, and the NetApp page's values, password and failures.
#include "editor_driver.h"
#include "nas_top_node.h"
#include "netapp_node.h"
#include "netapp_page.h"
#include "recording_console.h"
#include "rtp_task_fixture.h"
#include "sheet_pages.h"

#include "basalt/util/uuid_text.h"
#include "basalt/util/uuid_wrapper.h"
#include "datastruct/task_info.h"

#include "controls/trackbar.h"
#include "testing/ui/dialog_driver.h"
#include "user/dialog.h"

#include <boost/make_shared.hpp>

#include <cstdio>

namespace {

using Orvex::CIsilonTaskNode;
using Orvex::CNASTopNode;
using Orvex::CNetAppTaskNode;
using platform::mmc::MenuEntry;
using platform::mmc::MenuTarget;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Pump;
using snapcore_test::Utf8;

// The stand-in's NetApp and Isilon tasks.
constexpr const wchar_t* kIsilonTaskText = L"00000000-0000-0000-0000-000000000007";

// Isilon nodes of the names and categories, in that order, bound to no connection.
std::vector<CIsilonTaskNode*> MakeIsilonNodes(
    const std::vector<std::pair<std::wstring, LONG>>& tasks) {
    std::vector<CIsilonTaskNode*> nodes;
    for (const auto& [name, category] : tasks) {
        CComObject<CIsilonTaskNode>* node = nullptr;
        if (FAILED(CComObject<CIsilonTaskNode>::CreateInstance(&node))) continue;
        node->AddRef();
        Orvex::TaskInfo info;
        info.PersistentInfo.Type = static_cast<Orvex::TaskType>(514);
        info.PersistentInfo.Name = name;
        info.PersistentInfo.Category =
            static_cast<decltype(info.PersistentInfo.Category)>(category);
        info.PersistentInfo.Description = name + L" description";
        node->Init(Orvex::ConnectionHolder(), info, nullptr);
        nodes.push_back(node);
    }
    return nodes;
}

// Catches an order by category that is not system, group, others, names compared other than
// ordinally, and equal tasks that swap.
TEST(NasGroupOrder, SystemThenGroupThenOthersEachByName) {
    struct Case {
        std::vector<std::pair<std::wstring, LONG>> tasks;
        std::string order;  // the descriptions' first words
    };
    const Case cases[] = {
        {{{L"b", 2}, {L"a", 3}, {L"c", 1}}, "c a b"},
        {{{L"b", 1}, {L"a", 1}, {L"B", 1}}, "B a b"},
        {{{L"x", 7}, {L"y", 0}, {L"w", 2}, {L"z", 3}}, "z w x y"},
        {{{L"same", 2}, {L"same", 2}, {L"first", 1}}, "first same same"},
    };
    for (const Case& c : cases) {
        std::vector<CIsilonTaskNode*> nodes = MakeIsilonNodes(c.tasks);
        ASSERT_EQ(nodes.size(), c.tasks.size());
        // Equal tasks keep their list order: tell them apart by address.
        const std::vector<CIsilonTaskNode*> sorted = CNASTopNode::InsertionOrder(nodes);
        std::string order;
        for (CIsilonTaskNode* node : sorted) {
            if (!order.empty()) order += " ";
            order += Utf8(node->GetTaskInfo().PersistentInfo.Name);
        }
        EXPECT_EQ(order, c.order);
        if (c.tasks[0].first == c.tasks[1].first) {
            EXPECT_EQ(sorted[1], nodes[0]);
            EXPECT_EQ(sorted[2], nodes[1]);
        }
        // The texts of a row in the group's list.
        EXPECT_EQ(Utf8(nodes[0]->GetColumnText(0)), Utf8(c.tasks[0].first));
        for (CIsilonTaskNode* node : nodes) static_cast<Orvex::INodeSelector*>(node)->Release();
    }
}

// Catches the category texts of the Isilon row.
TEST(NasGroupOrder, CategoryTexts) {
    const std::pair<LONG, std::wstring> cases[] = {
        {1, L"Системная"}, {2, L"Пользовательская"}, {3, L"Групповая"}, {0, L"Неизвестно"}};
    for (const auto& [category, text] : cases) {
        std::vector<CIsilonTaskNode*> nodes = MakeIsilonNodes({{L"t", category}});
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(std::wstring(nodes[0]->GetColumnText(1)), text) << category;
        static_cast<Orvex::INodeSelector*>(nodes[0])->Release();
    }
}

class NasTest : public snapcore_test::RtpTaskTest {
protected:
    NasTest() : RtpTaskTest(513) {}

    void SetUp() override {
        RtpTaskTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(view_->Expand(Nas().m_scopeDataItem.ID, true), S_OK);
        Pump();
    }

    CNASTopNode& Nas() const { return *Root().GetChildren().nas; }
    static GUID IsilonTaskId() {
        GUID id = GUID_NULL;
        basalt::util::UuidFromStringW(kIsilonTaskText, id);
        return id;
    }
    CNetAppTaskNode& NetApp() const { return *Nas().NetAppNode(); }
    void SelectNas() {
        ASSERT_EQ(view_->Select(Nas().m_scopeDataItem.ID), S_OK);
        Pump();
    }
    void SelectNetApp() {
        ASSERT_NE(NetApp().m_scopeDataItem.ID, 0) << Utf8(view_->DumpScopeTree());
        ASSERT_EQ(view_->Select(NetApp().m_scopeDataItem.ID), S_OK);
        Pump();
    }
    std::string Menu() {
        std::vector<MenuEntry> entries;
        EXPECT_EQ(view_->ContextMenu(MenuTarget::ScopeItem, &entries), S_OK);
        std::string out;
        for (const MenuEntry& entry : entries) {
            out += std::to_string(entry.command_id) + " " + Utf8(entry.name) +
                   ((entry.flags & MF_GRAYED) != 0 ? " grayed" : "") + "\n";
        }
        return out;
    }
    std::string Columns(CNetAppTaskNode& node) {
        std::string out;
        for (int column = 0; column < 6; ++column) out += " | " + Utf8(node.GetColumnText(column));
        return out + "\n";
    }
    void SetTransfer(const VARIANT& request) {
        platform::unique_variant empty;
        Impl().GetServiceStateCache().SetTransferData(request, *empty.get(), S_OK);
    }
    // What the stand-in holds of the NetApp task, read by its own test command.
    std::string StoredTask() {
        const std::string command = std::string(SERVICE_DAEMON) + " print-task --data '" +
                                    (root() / "data").string() + "' --task 513";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
            pclose(pipe);
        }
        return out;
    }
    void Type(HWND page, int id, const std::wstring& text) {
        SetFocus(GetDlgItem(page, id));
        SendDlgItemMessageW(page, id, EM_SETSEL, 0, -1);
        DialogDriver(page).Type(text);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    }
    // The control's text; id 0: the window's own.
    std::wstring Text(HWND page, int id) {
        wchar_t text[256] = {};
        if (id == 0) {
            GetWindowTextW(page, text, 256);
        } else {
            GetDlgItemTextW(page, id, text, 256);
        }
        return text;
    }
    // The sheet's Apply under the caller's script.
    void ApplyOnce() {
        platform::testing::ui::SheetDriver(sheet_).Apply();
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    }
    HWND OpenPage() {
        EXPECT_EQ(NetApp().ShowSettingsSheet(nullptr), S_OK);
        return CurrentSheetPage(0);
    }
    Orvex::Settings::NetAppMonitorSettings ServiceSettings() {
        platform::unique_variant blob = ServiceBlob();
        Orvex::Settings::NetAppMonitorSettings settings;
        EXPECT_TRUE(Orvex::ReadNetAppMonitorSettingsFromVariant(*blob.get(), settings));
        return settings;
    }
};

// Catches a NetApp node shown without its component or task, a wrong child count, the wrong
// name, image or columns, and columns 4 and 5 shown under the facility-4 code-9 error.
TEST_F(NasTest, GroupShowsItsChildrenInSixColumns) {
    SelectNas();
    std::string dump = Utf8(view_->DumpScopeTree()) + Utf8(view_->DumpResultPane());
    dump += "children " + std::to_string(Nas().m_scopeDataItem.cChildren) + "\n";
    dump += "netapp image " + std::to_string(NetApp().m_scopeDataItem.nImage) + "\n";
    dump += "netapp columns" + Columns(NetApp());
    dump += "group columns 0-1: " + Utf8(Nas().GetColumnText(0)) + " | " +
            Utf8(Nas().GetColumnText(1)) + "\n";
    // An on-demand task whose settings failed with code 9 of the interface facility.
    FailAnOnDemandTask();
    if (HasFatalFailure()) return;
    SelectNetApp();
    SelectNas();
    dump += "under code 9:\n" + Utf8(view_->DumpResultPane());
    EXPECT_EQ(dump, snapcore_test::Golden("nas_group.txt", dump));
    EXPECT_EQ(Nas().GetHelpTopic(), 82091);
    EXPECT_EQ(view_->DefaultVerb(), MMC_VERB_OPEN);
    EXPECT_EQ(Nas().IsilonNodes().size() + 1,
              static_cast<std::size_t>(Nas().m_scopeDataItem.cChildren));
}

class NasWithoutNetAppTest : public NasTest {
protected:
    std::vector<std::string> DaemonArguments() const override { return {"--components", "1,12"}; }
};

// Catches the group missing under component 12 alone, the NetApp node shown without component
// 10 although its task exists, and the child count that leaves the hidden node out.
TEST_F(NasWithoutNetAppTest, GroupShowsTheIsilonNodesOnly) {
    ASSERT_NE(Nas().m_scopeDataItem.ID, 0) << Utf8(view_->DumpScopeTree());
    EXPECT_EQ(NetApp().m_scopeDataItem.ID, 0) << Utf8(view_->DumpScopeTree());
    ASSERT_EQ(Nas().IsilonNodes().size(), 2u);
    for (CIsilonTaskNode* node : Nas().IsilonNodes()) EXPECT_NE(node->m_scopeDataItem.ID, 0);
    EXPECT_EQ(Nas().m_scopeDataItem.cChildren, 3) << "the NetApp node counts, hidden";
}

// Catches an item update for a refresh that alters no text, a state change that leaves the
// Isilon item as it was, and the console view refreshed while the group's list is hidden.
TEST_F(NasTest, StateChangesUpdateTheItemAndOnlyTheShownList) {
    CIsilonTaskNode* found = Nas().FindIsilonNode(IsilonTaskId());
    ASSERT_NE(found, nullptr);
    CIsilonTaskNode& isilon = *found;
    snapcore_test::ExpectStateChangesUpdateTheItem(
        Impl().GetTaskListCache(), [&] { return isilon.GetTaskInfo(); },
        [this](bool shown) { ASSERT_EQ(Nas().OnShow(nullptr, shown ? 1 : 0), S_OK); },
        [this](IConsole* console) { Nas().UpdateTaskStates(console, false); });
}

// Catches a request for an Isilon node that acts on another one, malformed text that throws or
// selects nothing, and the refresh of an unnamed node reported as done.
TEST_F(NasTest, RequestsByKindReachTheNamedNode) {
    ASSERT_EQ(Nas().IsilonNodes().size(), 2u);
    CIsilonTaskNode* isilon = Nas().FindIsilonNode(IsilonTaskId());
    ASSERT_NE(isilon, nullptr);
    ASSERT_NE(isilon->m_scopeDataItem.ID, 0);
    const HSCOPEITEM first = Nas().IsilonNodes()[0]->m_scopeDataItem.ID;
    const auto request = [&](const VARIANT& text) {
        SetTransfer(text);
        SelectNetApp();
    };
    struct Case {
        platform::unique_variant text;
        HSCOPEITEM selected;
        HRESULT refresh;
        const char* what;
    };
    std::vector<Case> cases;
    cases.push_back({Orvex::detail::TextVariant(kIsilonTaskText), isilon->m_scopeDataItem.ID, S_OK,
                     "the named task"});
    cases.push_back({Orvex::detail::TextVariant(L"{00000000-0000-0000-0000-000000000007}"),
                     isilon->m_scopeDataItem.ID, S_OK, "with braces"});
    cases.push_back({Orvex::detail::TextVariant(L"not a task id"), first, E_INVALIDARG,
                     "malformed: the first"});
    cases.push_back({platform::unique_variant(), first, E_INVALIDARG, "no text: the first node"});
    cases.push_back({Orvex::detail::TextVariant(L"00000000-0000-0000-0000-0000000000ff"),
                     NetApp().m_scopeDataItem.ID, S_OK, "unknown task: nothing"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        request(*c.text.get());
        // The root's console is the snap-in's own.
        Nas().SelectNodeKind(snapin_->m_spConsole.get(), Orvex::NodeKind::IsilonTask);
        Pump();
        EXPECT_EQ(view_->Selection(), c.selected);
        EXPECT_EQ(Nas().RefreshNodeKind(nullptr, 14), c.refresh);
        EXPECT_EQ(Nas().GetTransferTaskId().has_value(), c.refresh == S_OK);
    }
    // Kind 32 selects the NetApp node; other kinds and views do nothing.
    SelectNas();
    Nas().SelectNodeKind(snapin_->m_spConsole.get(), Orvex::NodeKind::NetAppTask);
    Pump();
    EXPECT_EQ(view_->Selection(), NetApp().m_scopeDataItem.ID);
    Nas().SelectNodeKind(snapin_->m_spConsole.get(), Orvex::NodeKind::OnAccessTask);
    EXPECT_EQ(view_->Selection(), NetApp().m_scopeDataItem.ID);
    EXPECT_EQ(Nas().RefreshNodeKind(nullptr, 13), S_OK);
}

// Catches menu items and toolbar buttons offered against the task's state or the policy's
// lock, the name without the policy's mark, and the wrong next-start text of a lock mode.
TEST_F(NasTest, MenuToolbarAndTextsByStateAndLock) {
    SelectNetApp();
    std::string dump = "not running:\n" + Menu() + Utf8(view_->DumpControlbar());
    const GUID taskId = TaskId();
    const GUID runId = {0x1234, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    ASSERT_TRUE(Impl().GetTaskListCache().SetRuntimeId(taskId, runId));
    for (int state : {3, 7, 4, 12}) {
        Impl().GetTaskListCache().SetTaskRuntimeState(taskId, runId, state, nullptr);
        SelectNas();
        NetApp().ApplyEntry(Entry());
        SelectNetApp();
        dump += "state " + std::to_string(state) + ":\n" + Menu() + Utf8(view_->DumpControlbar()) +
                "columns" + Columns(NetApp());
    }
    Impl().GetTaskListCache().SetTaskRuntimeState(taskId, runId, 0, nullptr);
    for (LONG mode : {2, 3, 1}) {
        Orvex::Settings::PredefinedTasksSettings settings;
        settings.NetAppTaskStartOptions.locked = true;
        settings.NetAppTaskStartOptions.policyValue.Mode = mode;
        settings.NetAppTaskStartOptions.policyValue.Schedule.Enable = true;
        SetPredefined(settings);
        SelectNas();
        NetApp().ApplyEntry(Entry());
        SelectNetApp();
        dump += "locked, mode " + std::to_string(mode) + ":\n" + Menu() +
                Utf8(view_->DumpControlbar()) + "columns" + Columns(NetApp());
    }
    EXPECT_EQ(dump, snapcore_test::Golden("nas_netapp_states.txt", dump));
}

// An editor that gives back the settings a test chose.
class FakeEditor final : public Orvex::IZELKTree {
public:
    HRESULT QueryInterface(REFIID, void** out) noexcept override {
        if (out != nullptr) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() noexcept override { return 2; }
    ULONG Release() noexcept override { return 1; }
    HRESULT Init(long, VARIANT, VARIANT, long, BSTR, IUnknown*, VARIANT, VARIANT, BSTR, VARIANT,
                 IUnknown*, VARIANT) noexcept override {
        return S_OK;
    }
    HRESULT GetSettings(VARIANT* out) noexcept override { return VariantCopy(out, settings.get()); }
    HRESULT SetDisplayMode(long) noexcept override { return S_OK; }
    HRESULT IsInEditMode(long* mode) noexcept override {
        *mode = 0;
        return S_OK;
    }

    platform::unique_variant settings;
};

// Catches a save for another computer, for an editor that holds only an error text, for a
// change outside the scan scope; a No that stores; a Yes whose other fields are the editor's
// and not the service's.
TEST_F(NasTest, SavingTheEditorsSettings) {
    SelectNetApp();
    SelectNas();
    const Orvex::Settings::NetAppMonitorSettings stored = ServiceSettings();
    ASSERT_TRUE(stored.ScanScope.value.empty());
    Orvex::Settings::NetAppMonitorSettings scoped = stored;
    auto area = boost::make_shared<Orvex::Settings::NetAppMonitorSettings::ScanArea>();
    area->AreaType = 1;
    area->AreaName = L"\\\\filer\\vol0";
    scoped.ScanScope.value.push_back(area);
    // The editor's own values of the page's fields never count.
    scoped.AttemptFilerReconnectThreshold.value = 99;
    Orvex::Settings::NetAppMonitorSettings outside = stored;
    outside.CheckFilerStatusPeriod.value = 77;
    const auto blob = [](const Orvex::Settings::NetAppMonitorSettings& record) {
        platform::unique_variant out;
        EXPECT_TRUE(Orvex::WriteNetAppMonitorSettingsToVariant(record, out.put()));
        return out;
    };
    const auto cached = [this] {
        platform::unique_variant value;
        HRESULT hr = S_OK;
        const Orvex::CacheDataState state =
            Impl().GetTaskListCache().GetTaskSettings(TaskId(), GUID_NULL, &hr, value.get());
        std::vector<char> bytes;
        VariantToBinary(*value.get(), bytes);
        return std::make_pair(static_cast<int>(state), bytes);
    };
    struct Case {
        const char* what;
        platform::unique_variant settings;
        bool newConnection;
        int answer;  // 0: no question expected
        HRESULT result;
    };
    std::vector<Case> cases;
    cases.push_back({"another computer's editor", blob(scoped), true, 0, S_OK});
    cases.push_back({"an error text",
                     Orvex::detail::TextVariant(L"Не удалось загрузить параметры."), false, 0,
                     S_OK});
    cases.push_back({"unreadable bytes", platform::unique_variant(), false, 0, E_FAIL});
    ASSERT_TRUE(BinaryToVariant(std::vector<char>{1, 2, 3}, cases.back().settings.put()));
    cases.push_back({"a change outside the scope", blob(outside), false, 0, S_OK});
    cases.push_back({"No", blob(scoped), false, IDNO, E_ABORT});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.newConnection) NetApp().SetConnection(Root().GetConnection());
        FakeEditor editor;
        ASSERT_EQ(VariantCopy(editor.settings.get(), c.settings.get()), S_OK);
        const auto before = cached();
        UiScript script;
        if (c.answer != 0) script.AnswerMessageBox(c.answer);
        EXPECT_EQ(NetApp().SaveControlSettings(&editor, true), c.result);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.asked().size(), c.answer != 0 ? 1u : 0u);
        EXPECT_EQ(cached(), before) << "the cache entry is untouched";
        if (c.newConnection) {
            SelectNetApp();  // a shown editor is this computer's again
            SelectNas();
        }
    }
    EXPECT_EQ(ServiceSettings(), stored);
    // Yes: the scope reaches the service with the service's own other fields.
    FakeEditor editor;
    ASSERT_EQ(VariantCopy(editor.settings.get(), blob(scoped).get()), S_OK);
    {
        UiScript script;
        script.AnswerMessageBox(IDYES);
        EXPECT_EQ(NetApp().SaveControlSettings(&editor, true), S_OK);
        EXPECT_TRUE(script.done());
    }
    const auto saved = ServiceSettings();
    ASSERT_EQ(saved.ScanScope.value.size(), 1u);
    EXPECT_EQ(saved.ScanScope.value[0]->AreaName, L"\\\\filer\\vol0");
    EXPECT_EQ(saved.AttemptFilerReconnectThreshold.value,
              stored.AttemptFilerReconnectThreshold.value);
    // Without an editor there is nothing to read.
    EXPECT_EQ(NetApp().SaveControlSettings(nullptr, false), E_INVALIDARG);
}

class NasFailedSaveTest : public NasTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-task-saves", "80070005"};
    }
};

// Catches a refused save reported to the editor as a success: text 166 with the reason is shown
// and the service's HRESULT returned, the service keeping its record.
TEST_F(NasFailedSaveTest, RefusedSaveIsShownAndReturned) {
    SelectNetApp();
    SelectNas();
    const Orvex::Settings::NetAppMonitorSettings stored = ServiceSettings();
    Orvex::Settings::NetAppMonitorSettings scoped = stored;
    auto area = boost::make_shared<Orvex::Settings::NetAppMonitorSettings::ScanArea>();
    area->AreaType = 1;
    area->AreaName = L"\\\\filer\\vol0";
    scoped.ScanScope.value.push_back(area);
    FakeEditor editor;
    ASSERT_TRUE(Orvex::WriteNetAppMonitorSettingsToVariant(scoped, editor.settings.put()));
    UiScript script;
    script.AnswerMessageBox(IDYES).AnswerMessageBox(IDOK);
    EXPECT_EQ(NetApp().SaveControlSettings(&editor, true), E_ACCESSDENIED);
    snapcore_test::ExpectRefusedSaveShown(script, 2u);
    EXPECT_EQ(ServiceSettings(), stored);
}

// Catches the toolbar's start or the menu's stop not reaching the service, and a status column
// that does not follow the task.
TEST_F(NasTest, ToolbarStartAndMenuStopFollowTheTask) {
    SelectNetApp();
    const auto waitFor = [this](const std::wstring& before, const std::wstring& wanted) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const auto done = [&] {
            const std::wstring now = NetApp().GetColumnText(2);
            return wanted.empty() ? now != before : now == wanted;
        };
        while (!done() && std::chrono::steady_clock::now() < end) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::wstring(NetApp().GetColumnText(2));
    };
    const std::wstring idle = NetApp().GetColumnText(2);
    {
        UiScript script;  // nothing was edited: no question
        EXPECT_EQ(view_->ClickToolbarButton(32845), S_OK);
    }
    const std::wstring running = waitFor(idle, L"Выполняется");
    EXPECT_EQ(running, L"Выполняется");
    SelectNas();
    SelectNetApp();
    Menu();
    EXPECT_EQ(view_->RunMenuCommand(32774), S_OK);
    EXPECT_NE(waitFor(running, L""), running);
}

// Catches the help topics of the node, of the taskpad and of the editor's edit mode, and the
// taskpad's requests.
TEST_F(NasTest, HelpTopicsAndTaskpadRequests) {
    SelectNetApp();
    EXPECT_EQ(NetApp().GetHelpTopic(), 82092);
    NetApp().ShowHelp(0);
    EXPECT_EQ(NetApp().GetHelpTopic(), 82092) << "the flag is set again";
    // The editor's settings view is its edit mode.
    editor_driver::ShowSettings(view_->ControlWindow());
    EXPECT_EQ(NetApp().GetHelpTopic(), 82094);
    {
        UiScript script;  // nothing was edited: no question
        editor_driver::ShowOverview(view_->ControlWindow());
    }
    EXPECT_EQ(NetApp().GetHelpTopic(), 82092);
    // Kind 21 asks the group for the templates sheet: kind 25 with lParam 233.
    HWND window = Impl().GetNotifyWindow();
    ASSERT_NE(window, nullptr);
    Pump();
    NetApp().ShowProperties(21);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, window, WM_APP + 23, WM_APP + 23, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 25u);
    EXPECT_EQ(msg.lParam, 233);
    NetApp().ShowProperties(0);
    ASSERT_TRUE(PeekMessageW(&msg, window, WM_APP + 23, WM_APP + 23, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 32u);
    NetApp().Refresh();
    ASSERT_TRUE(PeekMessageW(&msg, window, WM_APP + 12, WM_APP + 12, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 12u);
}

// Catches a second request that opens a second sheet, and sheets of the wrong kind.
TEST_F(NasTest, SheetsByKindOncePerTask) {
    std::string dump;
    const struct {
        const char* name;
        HRESULT (CNetAppTaskNode::*open)(IConsole*);
    } sheets[] = {{"settings", &CNetAppTaskNode::ShowSettingsSheet},
                  {"statistics", &CNetAppTaskNode::ShowStatisticsSheet},
                  {"schedule", &CNetAppTaskNode::ShowScheduleSheet},
                  {"templates", &CNetAppTaskNode::ShowTemplatesSheet}};
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        ASSERT_EQ((NetApp().*sheet.open)(nullptr), S_OK);
        Pump();
        const std::vector<HWND> open = snapcore_test::VisibleSheets();
        ASSERT_EQ(open.size(), 1u);
        dump += std::string(sheet.name) + ": " + Utf8(Text(open[0], 0)) + "\n";
        ASSERT_EQ((NetApp().*sheet.open)(nullptr), S_OK);
        Pump();
        EXPECT_EQ(snapcore_test::VisibleSheets().size(), 1u) << "brought forward";
        DestroyWindow(open[0]);
        Pump();
    }
    EXPECT_EQ(dump, snapcore_test::Golden("nas_netapp_sheets.txt", dump));
}

// Catches the page's refused save let go without a word: text 166 with the reason, the sheet
// stays, and the service keeps its threshold.
TEST_F(NasFailedSaveTest, PageShowsARefusedSave) {
    const auto before = ServiceSettings();
    const HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    Type(page, 418, L"8");
    UiScript script;
    script.AnswerMessageBox(IDOK);
    ApplyOnce();
    snapcore_test::ExpectRefusedSaveShown(script, 1u);
    EXPECT_TRUE(IsWindow(sheet_)) << "the sheet stays";
    EXPECT_EQ(ServiceSettings().AttemptFilerReconnectThreshold.value,
              before.AttemptFilerReconnectThreshold.value);
}

class NasUnreadableTest : public NasTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-task-reads", "80070005"};
    }
};

// Catches a settings sheet built on settings that could not be loaded, and its error page
// without the reason or its full stop.
TEST_F(NasUnreadableTest, SettingsSheetShowsTheReason) {
    ASSERT_EQ(NetApp().ShowSettingsSheet(nullptr), S_OK);
    const HWND error = CurrentSheetPage(0);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(SendMessageW(PropSheet_GetTabControl(sheet_), TCM_GETITEMCOUNT, 0, 0), 1);
    snapcore_test::ExpectLoadFailureText(Utf8(Text(error, 580)));
}

// Catches the page sending a retyped password other than encrypted for the service, an
// untouched password changed, a new threshold lost, and the placeholder left in an edit that a
// change of the password or the login empties.
TEST_F(NasTest, PageStoresTheAccountAndTheThreshold) {
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, 335), L"");
    Type(page, 418, L"7");
    Type(page, 335, L"FILER\\admin");
    Type(page, 336, L"Пароль-1");
    Type(page, 337, L"Пароль-1");
    Apply();
    const std::string stored = StoredTask();
    EXPECT_NE(stored.find("513 NetAppImpersonationPassword \"Пароль-1\""), std::string::npos)
        << stored;
    EXPECT_EQ(stored.find("Пароль-1</"), std::string::npos) << "never in the clear";
    const auto first = ServiceSettings();
    EXPECT_EQ(first.AttemptFilerReconnectThreshold.value, 7u);
    EXPECT_TRUE(first.NetAppConnectAsInfo.value.EnableNetAppImpersonation);
    EXPECT_EQ(first.NetAppConnectAsInfo.value.NetAppImpersonationLogin, L"FILER\\admin");
    DestroyWindow(sheet_);
    Pump();
    // Opened again: the placeholder in both edits; a change elsewhere sends the bytes unchanged.
    page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, 336), L"------------");
    EXPECT_EQ(Text(page, 337), L"------------");
    Type(page, 324, L"9");
    Apply();
    const auto second = ServiceSettings();
    EXPECT_EQ(second.CheckFilerStatusPeriod.value, 9u);
    EXPECT_EQ(second.NetAppConnectAsInfo.value.NetAppImpersonationPassword,
              first.NetAppConnectAsInfo.value.NetAppImpersonationPassword);
    // The first keystroke in the password empties the confirmation's placeholder; a new login
    // empties both.
    Type(page, 336, L"n");
    EXPECT_EQ(Text(page, 337), L"");
    Type(page, 337, L"n");
    Type(page, 335, L"FILER\\other");
    EXPECT_EQ(Text(page, 336), L"");
    EXPECT_EQ(Text(page, 337), L"");
}

// Catches account fields left editable under the policy's lock or without its tooltip, the
// task's own account kept when the page applies under the lock, and a level outside 1 to 3
// shown or stored other than as the middle one.
TEST_F(NasTest, PageShowsTheLockedAccountAndAnOutOfRangeLevel) {
    Orvex::Settings::NetAppMonitorSettings record = ServiceSettings();
    record.HeuristicAnalyzerLevel.value = 7;
    record.NetAppConnectAsInfo.value.NetAppImpersonationLogin = L"FILER\\own";
    record.NetAppConnectAsInfo.value.NetAppImpersonationPassword = {1, 2, 3};
    record.NetAppConnectAsInfo.policyValue.EnableNetAppImpersonation = true;
    record.NetAppConnectAsInfo.policyValue.NetAppImpersonationLogin = L"POLICY\\scanner";
    record.NetAppConnectAsInfo.policyValue.NetAppImpersonationPassword = {9, 8, 7, 6};
    record.NetAppConnectAsInfo.locked = true;
    platform::unique_variant blob;
    ASSERT_TRUE(Orvex::WriteNetAppMonitorSettingsToVariant(record, blob.put()));
    StoreBlob(*blob.get());
    WaitUntilSent();

    const HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, 335), L"POLICY\\scanner") << "the policy's account";
    for (const int id : {335, 336, 337, 208}) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
        EXPECT_EQ(snapcore_test::LockTip(page, id),
                  L"Изменение этого параметра запрещено текущей политикой.")
            << id;
    }
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 418)));
    EXPECT_EQ(SendDlgItemMessageW(page, 565, TBM_GETPOS, 0, 0), 2) << "the middle position";
    Type(page, 418, L"5");
    Apply();
    const auto stored = ServiceSettings();
    EXPECT_EQ(stored.AttemptFilerReconnectThreshold.value, 5u);
    EXPECT_EQ(stored.HeuristicAnalyzerLevel.value, 2);
    EXPECT_EQ(stored.NetAppConnectAsInfo.value, record.NetAppConnectAsInfo.policyValue)
        << "the page writes what it shows";
    EXPECT_TRUE(stored.NetAppConnectAsInfo.locked);
    EXPECT_EQ(stored.NetAppConnectAsInfo.policyValue, record.NetAppConnectAsInfo.policyValue);
}

// Catches different texts that leave the page, an empty number edit that lets the page go and
// stores 0, a password that does not encrypt stored as the old one without a word, and cached
// settings that do not read replaced by the defaults.
TEST_F(NasTest, PageRefusesWhatItCannotStore) {
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    Type(page, 335, L"FILER\\admin");
    Type(page, 336, L"one");
    Type(page, 337, L"two");
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        ApplyOnce();
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0],
                  L"message box: Корвейн | Пароль и подтверждение пароля не совпадают");
    }
    EXPECT_EQ(GetFocus(), GetDlgItem(page, 336));
    // An empty number: a beep, the focus on it, the page stays and nothing is sent.
    Type(page, 337, L"one");
    SetDlgItemTextW(page, 324, L"");
    Pump();
    const int beeps = platform::ui::BeepCount();
    const auto before = ServiceSettings();
    {
        UiScript script;
        ApplyOnce();
        EXPECT_TRUE(script.asked().empty());
    }
    EXPECT_EQ(platform::ui::BeepCount(), beeps + 1);
    EXPECT_EQ(GetFocus(), GetDlgItem(page, 324));
    EXPECT_EQ(ServiceSettings().CheckFilerStatusPeriod.value, before.CheckFilerStatusPeriod.value);
    // A key that does not import: text 245, nothing sent.
    Type(page, 324, L"6");
    Impl().GetServiceStateCache().SetServicePublicKey({0x06, 0x02, 0x00});
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        ApplyOnce();
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0], L"message box: Корвейн | Не удалось упаковать параметры.");
    }
    EXPECT_TRUE(IsWindow(sheet_)) << "the sheet stays";
    // Cached settings that do not read: text 246, nothing sent in place of the scan scope.
    platform::unique_variant garbage;
    ASSERT_TRUE(BinaryToVariant(std::vector<char>{1, 2, 3}, garbage.put()));
    Impl().GetTaskListCache().SetTaskSettings(TaskId(), GUID_NULL, Orvex::Loaded, S_OK,
                                              garbage.get());
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        ApplyOnce();
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0], L"message box: Корвейн | Не удалось распаковать параметры.");
    }
    EXPECT_EQ(ServiceSettings().CheckFilerStatusPeriod.value, before.CheckFilerStatusPeriod.value);
    EXPECT_EQ(ServiceSettings().CheckFilerStatusPeriod.value, before.CheckFilerStatusPeriod.value);
}

}  // namespace
