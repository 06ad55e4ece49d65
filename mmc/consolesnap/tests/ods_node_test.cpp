// The on-demand scan group and its task nodes through the console host with the snap-in made by
// its class object, against the seeded service as a child process: the order of the children and
// the rule generator left out, the columns and their texts, the status bar's progress, a vanished
// task's node removed and a new one appended, the menus and toolbar by category and state, the
// delete questions, the requests routed through the transfer slot, and leaving the editor; the
// add-task sheet, the general, run-as and schedule pages, against the same service.
#include "ods_node.h"

#include "add_task_sheet.h"
#include "edit_task_page.h"
#include "editor_driver.h"
#include "orvex_snapin.h"
#include "rtp_task_fixture.h"
#include "run_as_page.h"
#include "schedule_pages.h"
#include "sheet_pages.h"
#include "snapcore_test_support.h"
#include "static_node.h"
#include "wait_dialog.h"

#include "basalt/serialization/stldt_container.h"
#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "connector_testing/worker_seams.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/record_io.h"
#include "datastruct/task_schedule_ser.h"
#include "datastruct/variant_helpers.h"
#include "hyper/hyper_controls.h"
#include "settings/app_settings_ser.h"
#include "settings/task_settings_ser.h"
#include "treepane/dashboard.h"
#include "ui_host/modal_loop.h"
#include "ui_host/questions.h"
#include "ui_host/sheets.h"

#include "com/objbase.h"
#include "com/task_memory.h"
#include "controls/date_time.h"
#include "controls/list_view.h"
#include "controls/property_sheet.h"
#include "mmc/console_host.h"
#include "testing/child_process.h"
#include "testing/environment.h"
#include "testing/fault_injection.h"
#include "testing/temporary_registry.h"
#include "testing/ui/ui_script.h"
#include "user/message.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orvex::CODSNode;
using Orvex::CODSNodeItem;
using Orvex::COrvexSnapIn;
using Orvex::RootState;
using Orvex::TaskInfo;
using platform::mmc::ConsoleHost;
using platform::mmc::HostOptions;
using platform::mmc::MenuEntry;
using platform::mmc::MenuTarget;
using platform::testing::ui::UiScript;
using snapcore_test::Pump;
using snapcore_test::Utf8;
namespace TP = Orvex::TreePane;

constexpr GUID Predefined(unsigned char last) { return {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, last}}; }

TaskInfo Task(const GUID& id, LONG category, const wchar_t* name) {
    TaskInfo task;
    task.PersistentInfo.PersistentTaskId = id;
    task.PersistentInfo.Category = static_cast<Orvex::TaskCategory>(category);
    task.PersistentInfo.Name = name;
    return task;
}

// Catches the predefined order keys mixed up, a predefined id of another category put first,
// and names compared other than by code unit.
TEST(OdsTaskOrder, PredefinedTasksFirstThenNames) {
    struct Case {
        TaskInfo task;
        int order;
    } const cases[] = {
        {Task(Predefined(0x08), 1, L"x"), 1},  {Task(Predefined(0x0D), 1, L"x"), 2},
        {Task(Predefined(0x04), 1, L"x"), 3},  {Task(Predefined(0x0A), 1, L"x"), 4},
        {Task(Predefined(0x05), 1, L"x"), 10}, {Task(Predefined(0x08), 2, L"x"), 10},
        {Task(Predefined(0x0A), 3, L"x"), 10}, {Task(GUID_NULL, 2, L"x"), 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Orvex::PredefinedTaskOrder(c.task), c.order)
            << Utf8(UuidToWString(c.task.PersistentInfo.PersistentTaskId)) << " category "
            << static_cast<int>(c.task.PersistentInfo.Category);
    }
    std::vector<TaskInfo> tasks = {Task(Predefined(0x71), 2, L"b"), Task(Predefined(0x0A), 1, L"A"),
                                   Task(Predefined(0x72), 2, L"a"), Task(Predefined(0x08), 1, L"Z"),
                                   Task(Predefined(0x73), 2, L"B")};
    std::stable_sort(tasks.begin(), tasks.end(), Orvex::CompareTaskNodes);
    std::wstring order;
    for (const TaskInfo& task : tasks) order += task.PersistentInfo.Name + L" ";
    EXPECT_EQ(order, L"Z A B a b ");
}

// The property sheets shown on this thread.
std::vector<HWND> VisibleSheets() {
    std::vector<HWND> sheets;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM found) -> BOOL {
            if (IsWindowVisible(w) && platform::ui_host::IsPropertySheet(w)) {
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(w);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&sheets));
    return sheets;
}

void Click(HWND page, int id) {
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
}
void Tick(HWND page, int id, bool on) {
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
    Click(page, id);
}
void ChooseFrequency(HWND page, LONG frequency) {
    const HWND combo = GetDlgItem(page, 343);
    const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (SendMessageW(combo, CB_GETITEMDATA, i, 0) == frequency) {
            SendMessageW(combo, CB_SETCURSEL, i, 0);
        }
    }
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(343, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}
std::wstring Text(HWND page, int id) {
    wchar_t text[256] = {};
    GetDlgItemTextW(page, id, text, 256);
    return text;
}

// The seeded service with the arguments a test adds.
class Daemon : public platform::testing::ChildProcess {
public:
    Daemon(const std::string& data, std::vector<std::string> more)
        : ChildProcess(SERVICE_DAEMON, Arguments(data, std::move(more))) {}

private:
    static std::vector<std::string> Arguments(const std::string& data,
                                              std::vector<std::string> more) {
        std::vector<std::string> arguments = {"--data", data, "--seed"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }
};

class OdsNodeTest : public platform::testing::TemporaryRegistryTest {
protected:
    virtual std::vector<std::string> DaemonArguments() const { return {}; }

    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        platform::testing::SetUserFolders(environment_, root());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        daemon_ = std::make_unique<Daemon>((root() / "data").string(), DaemonArguments());
        ASSERT_TRUE(daemon_->Ready());
        TP::RegisterClasses();
        ASSERT_TRUE(snapcore_test::RegisterSnapInClass());
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(host_->AddSnapIn(CLSID_OrvexSnapIn, nullptr), S_OK);
        snapin_ = static_cast<COrvexSnapIn*>(host_->ComponentData());
        view_ = &host_->OpenView();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Root().GetState() == RootState::Connecting &&
               std::chrono::steady_clock::now() < end) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Pump();
        ASSERT_EQ(Root().GetState(), RootState::Connected);
        ASSERT_EQ(view_->Expand(host_->RootItem(), true), S_OK);
        ASSERT_NE(Group().m_scopeDataItem.ID, 0) << Utf8(view_->DumpScopeTree());
        ASSERT_EQ(view_->Expand(Group().m_scopeDataItem.ID, true), S_OK);
        Pump();
    }
    void TearDown() override {
        if (host_) host_->Close();
        host_.reset();
        Pump();
        daemon_.reset();
        CoUninitialize();
        environment_.Restore();
        TemporaryRegistryTest::TearDown();
    }

    Orvex::CStaticNode& Root() const { return *snapin_->Root(); }
    CODSNode& Group() const { return *Root().GetChildren().ods; }
    Orvex::CBLConnectorImpl& Impl() const { return *Root().GetConnection()->GetImpl(); }
    CODSNodeItem* Child(const std::wstring& name) const {
        for (CODSNodeItem* child : Group().Children()) {
            if (child->Task().PersistentInfo.Name == name) return child;
        }
        ADD_FAILURE() << "no child " << Utf8(name);
        return nullptr;
    }
    void Select(const CSnapInItem& item) {
        SCOPEDATAITEM* data = nullptr;
        ASSERT_EQ(const_cast<CSnapInItem&>(item).GetScopeData(&data), S_OK);
        ASSERT_EQ(view_->Select(data->ID), S_OK);
        Pump();
    }
    std::string Menu() {
        std::vector<MenuEntry> entries;
        EXPECT_EQ(view_->ContextMenu(MenuTarget::ScopeItem, &entries), S_OK);
        std::string out;
        for (const MenuEntry& entry : entries) {
            out += std::to_string(entry.command_id) + " " + Utf8(entry.name) +
                   ((entry.flags & MF_GRAYED) != 0 ? " grayed" : "") +
                   (entry.insertion_point == CCM_INSERTIONPOINTID_PRIMARY_VIEW ? " (view)" : "") +
                   "\n";
        }
        return out;
    }
    // The task list asked for again and the group brought in step with it.
    void RefreshGroup(const std::function<bool()>& until) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            Root().GetConnection()->EnumTasks(0x2000, Impl().GetNotifyWindow());
            for (int i = 0; i < 20; ++i) {
                Pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            Group().RefreshTasks(Console(), false);
            if (until()) return;
        }
        ADD_FAILURE() << "the task list did not change";
    }
    IConsole* Console() const { return snapin_->m_spConsole.get(); }

    // Selecting a task loads its settings through the wait dialog into the editor.
    HWND SelectTask(CODSNodeItem& child) {
        Select(child);
        return view_->ControlWindow();
    }
    // In the editor's list layout, the area's row unchecked: the area leaves the scope.
    void ExcludeArea(const std::wstring& name) {
        editor_driver::ShowSettings(view_->ControlWindow());
        Menu();
        ASSERT_EQ(view_->RunMenuCommand(32809), S_OK);
        Pump();
        EXPECT_TRUE(editor_driver::UncheckRow(view_->ControlWindow(), name)) << Utf8(name);
    }
    static void ReadOds(Orvex::Settings::OdsSettings& r,
                        const basalt::Serialization::IContainer& c) {
        Orvex::Settings::ReadRecord(r, c, Orvex::Settings::SettingsForm::kService);
    }
    static void WriteOds(const Orvex::Settings::OdsSettings& r,
                         basalt::Serialization::IContainer& c) {
        Orvex::Settings::WriteRecord(r, c, Orvex::Settings::SettingsForm::kService);
    }
    // The service's settings of the task with only its first count areas (of the two it had).
    platform::unique_variant AreasBlob(const CODSNodeItem& child, std::size_t count) {
        Orvex::Settings::OdsSettings settings = ServiceSettings(child);
        if (areas_.empty()) {
            for (const auto& [type, name] :
                 {std::pair<LONG, const wchar_t*>{5, L"Жесткие диски"},
                  std::pair<LONG, const wchar_t*>{6, L"Съемные диски"}}) {
                auto area = boost::make_shared<Orvex::Settings::OdsSettings::ScanArea>();
                area->AreaType = type;
                area->AreaDesc = name;
                areas_.push_back(area);
            }
        }
        settings.ScanScope.value.assign(areas_.begin(), areas_.begin() + count);
        platform::unique_variant blob;
        EXPECT_TRUE(Orvex::detail::RecordToBytes(settings, blob.put(), &WriteOds));
        return blob;
    }
    std::size_t ServiceAreas(const CODSNodeItem& child) {
        return ServiceSettings(child).ScanScope.value.size();
    }
    // The service's copy of the task's settings, asked for again.
    Orvex::Settings::OdsSettings ServiceSettings(const CODSNodeItem& child) {
        const GUID id = child.TaskId();
        Impl().GetTaskListCache().SetTaskSettings(id, GUID_NULL, Orvex::Requested, S_OK, nullptr);
        {
            Orvex::CWaitDlg wait(Root().GetConnection().Connector().get(), 0, 8193, id, 0,
                                 std::wstring());
            wait.DoModal(nullptr);
        }
        platform::unique_variant blob;
        HRESULT hr = S_OK;
        Impl().GetTaskListCache().GetTaskSettings(id, GUID_NULL, &hr, blob.get());
        Orvex::Settings::OdsSettings settings;
        EXPECT_TRUE(Orvex::detail::RecordFromBytes(*blob.get(), settings, &ReadOds));
        return settings;
    }

    // The general page of the child's task on a modeless sheet of its own.
    std::unique_ptr<Orvex::CEditTaskPage> GeneralPage(const CODSNodeItem& child, bool background,
                                                      bool backgroundLocked) {
        Orvex::TaskListEntry entry;
        EXPECT_TRUE(Impl().GetTaskListCache().GetTask(child.TaskId(), GUID_NULL, entry));
        auto* page =
            new Orvex::CEditTaskPage(false, Root().GetConnection(), entry.Info, true, background,
                                     false, true, false, false, true, 2, false, backgroundLocked);
        page->SetAutoDelete(false);
        return std::unique_ptr<Orvex::CEditTaskPage>(page);
    }

    Orvex::Settings::SharedList<Orvex::Settings::OdsSettings::ScanArea> areas_;
    std::unique_ptr<Daemon> daemon_;
    std::unique_ptr<ConsoleHost> host_;
    COrvexSnapIn* snapin_ = nullptr;
    platform::mmc::ConsoleView* view_ = nullptr;

private:
    platform::testing::ScopedEnvironment environment_;
};

// Catches the rule generator shown, the predefined tasks not first in the order of their ids,
// the other children not sorted by name, or the group's columns and the children's category and
// state texts wrong.
TEST_F(OdsNodeTest, ChildrenInOrderAndColumns) {
    const std::string tree = Utf8(view_->DumpScopeTree());
    EXPECT_EQ(tree.find("Rule generator"), std::string::npos) << tree;
    std::vector<std::size_t> positions;
    for (const std::string name :
         {"Full scan", "Critical areas scan", "Quarantine scan", "Startup objects scan",
          "Application integrity check", "Scan of the archive", "Scan of the server group",
          "Scan of the web root"}) {
        positions.push_back(tree.find(name));
        ASSERT_NE(positions.back(), std::string::npos) << name << "\n" << tree;
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << tree;

    Select(Group());
    const std::string pane = Utf8(view_->DumpResultPane());
    for (const char* column :
         {"Имя задачи", "Категория задачи", "Статус задачи", "Время запуска",
          "Предполагаемое время завершения", "Расписание", "Следующий запуск"}) {
        EXPECT_NE(pane.find(column), std::string::npos) << column << "\n" << pane;
    }
    EXPECT_TRUE(Group().ScheduleColumnsShown());
    CODSNodeItem* full = Child(L"Full scan");
    CODSNodeItem* user = Child(L"Scan of the web root");
    CODSNodeItem* group = Child(L"Scan of the server group");
    ASSERT_NE(full, nullptr);
    ASSERT_NE(user, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(Utf8(full->ColumnText(1)), "Системная");
    EXPECT_EQ(Utf8(user->ColumnText(1)), "Пользовательская");
    EXPECT_EQ(Utf8(group->ColumnText(1)), "Групповая");
    EXPECT_EQ(Utf8(user->ColumnText(2)).find("Выполняется"), 0u) << Utf8(user->ColumnText(2));
    EXPECT_FALSE(user->ColumnText(3).empty()) << "a running task shows its start";
    EXPECT_EQ(full->m_scopeDataItem.nImage, 9);
    EXPECT_EQ(Group().GetHelpTopic(), 11114);
}

// Catches the next start of a predefined scan not forbidden while the policy turns the system
// scans' scheduling off, and a user or group task's forbidden with them.
TEST_F(OdsNodeTest, NextStartForbiddenByPolicyForSystemScansOnly) {
    Orvex::Settings::PredefinedTasksSettings settings;
    settings.EnableSystemOdsTasksScheduling.locked = true;
    settings.EnableSystemOdsTasksScheduling.policyValue = false;
    snapcore_test::StorePredefined(Impl(), settings);
    const struct {
        const wchar_t* task;
        bool forbidden;
    } cases[] = {{L"Full scan", true},
                 {L"Critical areas scan", true},
                 {L"Scan of the shared folders", false},
                 {L"Scan of the server group", false}};
    for (const auto& c : cases) {
        CODSNodeItem* child = Child(c.task);
        ASSERT_NE(child, nullptr);
        child->UpdateTaskInfo(child->Task());
        EXPECT_EQ(child->ColumnText(6) == L"Запрещен политикой", c.forbidden)
            << Utf8(c.task) << ": " << Utf8(child->ColumnText(6));
    }
    settings.EnableSystemOdsTasksScheduling.policyValue = true;
    snapcore_test::StorePredefined(Impl(), settings);
    CODSNodeItem* full = Child(L"Full scan");
    full->UpdateTaskInfo(full->Task());
    EXPECT_NE(full->ColumnText(6), L"Запрещен политикой");
}

// Catches the progress not passed as the status bar's middle pane, or left there for a task
// that does not run.
TEST_F(OdsNodeTest, StatusBarShowsTheProgressOfARunningTask) {
    CODSNodeItem* running = Child(L"Scan of the web root");
    CODSNodeItem* stopped = Child(L"Scan of the archive");
    ASSERT_NE(running, nullptr);
    ASSERT_NE(stopped, nullptr);
    Select(*running);
    EXPECT_EQ(Utf8(view_->DumpResultPane()), "control {C7166FF1-8EE6-4FF5-A68B-A7C43930FBBC}\n");
    EXPECT_EQ(Utf8(view_->StatusText()), "|%" + std::to_string(running->Progress()));
    EXPECT_GT(running->Progress(), 0);
    Select(*stopped);
    EXPECT_EQ(Utf8(view_->StatusText()), "|");
}

// Catches the integrity check's state page left without the task's data, its statistics sheet
// without the task's name or the service's answer, and a second sheet opened.
TEST_F(OdsNodeTest, IntegrityCheckStatePageAndStatistics) {
    CODSNodeItem* integrity = Child(L"Application integrity check");
    ASSERT_NE(integrity, nullptr);
    Select(*integrity);
    EXPECT_EQ(Utf8(view_->DumpResultPane()), "control {8566C291-2A13-42D9-B725-F0160B654784}\n");
    const HWND frame = view_->ControlWindow();
    ASSERT_NE(frame, nullptr);
    HWND page = nullptr;
    for (HWND child = GetWindow(frame, GW_CHILD); child != nullptr && page == nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgItem(child, 285) != nullptr) page = child;
    }
    ASSERT_NE(page, nullptr) << "the task state page of the integrity check";
    const auto text = [](HWND window) {
        wchar_t buffer[1024] = {};
        GetWindowTextW(window, buffer, 1024);
        return std::wstring(buffer);
    };
    EXPECT_FALSE(text(GetDlgItem(page, 285)).empty());
    const std::wstring schedule = integrity->ColumnText(5);
    EXPECT_EQ(text(GetDlgItem(page, 287)), schedule.empty() ? L"Не задано" : schedule);

    ASSERT_EQ(integrity->Command(32778, nullptr, CCT_SCOPE), S_OK);
    Pump();
    HWND sheet = VisibleSheets().empty() ? nullptr : VisibleSheets().back();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(text(sheet), L"Статус выполнения задачи");
    const HWND statistics = PropSheet_GetCurrentPageHwnd(sheet);
    ASSERT_NE(statistics, nullptr);
    EXPECT_EQ(text(GetDlgItem(statistics, 266)), L"Application integrity check");
    wchar_t first[512] = {};
    LVITEMW item{};
    item.pszText = first;
    item.cchTextMax = 512;
    SendMessageW(GetDlgItem(statistics, 282), LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    // The seeded integrity check never ran: its statistics are empty, shown as rows, not an error.
    EXPECT_EQ(SendMessageW(GetDlgItem(statistics, 282), LVM_GETITEMCOUNT, 0, 0), 16);
    EXPECT_EQ(Utf8(first), "Обнаружено угроз");
    // The same command brings the open sheet forward instead of a second one.
    ASSERT_EQ(integrity->Command(32778, nullptr, CCT_SCOPE), S_OK);
    Pump();
    EXPECT_EQ(VisibleSheets().size(), 1u);
    DestroyWindow(sheet);
    Pump();

    // A task that ran shows the service's counters.
    CODSNodeItem* archive = Child(L"Scan of the archive");
    ASSERT_NE(archive, nullptr);
    Select(*archive);
    ASSERT_EQ(archive->Command(32778, nullptr, CCT_SCOPE), S_OK);
    Pump();
    sheet = VisibleSheets().empty() ? nullptr : VisibleSheets().back();
    ASSERT_NE(sheet, nullptr);
    const HWND ran = GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), 282);
    ASSERT_EQ(SendMessageW(ran, LVM_GETITEMCOUNT, 0, 0), 16);
    wchar_t scanned[64] = {};
    item.iSubItem = 1;
    item.pszText = scanned;
    item.cchTextMax = 64;
    SendMessageW(ran, LVM_GETITEMTEXTW, 15, reinterpret_cast<LPARAM>(&item));
    EXPECT_NE(std::wstring(scanned), L"");
    EXPECT_NE(std::wstring(scanned), L"0");
    DestroyWindow(sheet);
    Pump();
}

// Catches the menu of the wrong task type, a command left enabled for the task's category or
// state, the layouts outside the view menu, and the toolbar's buttons not following the state.
TEST_F(OdsNodeTest, MenusAndToolbarByCategoryAndState) {
    std::string dump;
    for (const wchar_t* name : {L"Full scan", L"Scan of the web root", L"Scan of the databases",
                                L"Scan of the archive", L"Scan of the server group"}) {
        CODSNodeItem* child = Child(name);
        ASSERT_NE(child, nullptr);
        Select(*child);
        dump += Utf8(name) + " (state " + std::to_string(child->Task().RuntimeInfo.CurrentState) +
                "):\n" + Menu() + "toolbar:";
        for (UINT id : {32826u, 32845u, 32774u, 32780u}) {
            dump += " " + std::to_string(id) +
                    (child->IsToolbarButtonState(id, ENABLED) ? "+" : "-") +
                    (child->IsToolbarButtonState(id, HIDDEN) ? "h" : "");
        }
        dump += "\n";
    }
    EXPECT_EQ(dump, snapcore_test::Golden("ods_menus.txt", dump));

    // The integrity check asks for the state page control by type.
    CODSNodeItem* integrity = Child(L"Application integrity check");
    ASSERT_NE(integrity, nullptr);
    LPOLESTR viewType = nullptr;
    long options = 0;
    ASSERT_EQ(integrity->GetResultViewType(&viewType, &options), S_OK);
    EXPECT_EQ(Utf8(viewType), "{8566C291-2A13-42d9-B725-F0160B654784}");
    EXPECT_EQ(options, 0x11);
    CoTaskMemFree(viewType);
}

// Catches a help topic of the wrong task or origin: the console's topics by the predefined ids
// and the type, the taskpad's (the state page's help link) by the type and the quarantine scan.
TEST_F(OdsNodeTest, HelpTopicsByTaskAndOrigin) {
    const struct {
        const wchar_t* task;
        int console;
        int taskpad;
    } cases[] = {
        {L"Critical areas scan", 14164, 12077},
        {L"Quarantine scan", 12433, 82194},
        {L"Full scan", 11116, 12077},
        {L"Application integrity check", 93330, 92584},
        {L"Scan of the shared folders", 14175, 12077},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.task));
        CODSNodeItem* child = Child(c.task);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetHelpTopic(), c.console);
        UiScript script;
        script.Answer(platform::ui_host::QuestionKind::kHelp, {IDOK, L""});
        EXPECT_EQ(static_cast<Orvex::TaskpadShowHelpVisitor*>(child)->ShowHelp(0), 0);
        ASSERT_EQ(script.asked().size(), 1u);
        const std::wstring end = L"::/" + std::to_wstring(c.taskpad) + L".html";
        const std::wstring& asked = script.asked()[0];
        ASSERT_GE(asked.size(), end.size());
        EXPECT_EQ(asked.substr(asked.size() - end.size()), end) << Utf8(asked);
        EXPECT_EQ(child->GetHelpTopic(), c.console) << "the console's origin again";
    }
}

// Catches a sheet of the wrong kind, title or buttons: the partial sheets of statistics,
// schedule and run-as (no Apply on the statistics sheet and on the run-as sheets of the
// quarantine scan and the integrity check) and the full sheet under the task's name.
TEST_F(OdsNodeTest, SheetsByKindWithTitlesAndButtons) {
    const struct {
        const wchar_t* task;
        int kind;
        const wchar_t* title;
        bool apply;
    } cases[] = {
        {L"Full scan", 2, L"Статус выполнения задачи", false},
        {L"Full scan", 3, L"Настройка расписания", true},
        {L"Full scan", 4, L"Запуск с правами", true},
        {L"Quarantine scan", 4, L"Запуск с правами", false},
        {L"Application integrity check", 4, L"Запуск с правами", false},
        {L"Scan of the shared folders", 1, L"Scan of the shared folders", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.task) + " kind " + std::to_string(c.kind));
        CODSNodeItem* child = Child(c.task);
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(child->ShowSheet(Console(), c.kind), S_OK);
        Pump();
        const std::vector<HWND> sheets = VisibleSheets();
        ASSERT_EQ(sheets.size(), 1u);
        wchar_t title[256] = {};
        GetWindowTextW(sheets[0], title, 256);
        EXPECT_NE(std::wstring(title).find(c.title), std::wstring::npos) << Utf8(title);
        const HWND apply = GetDlgItem(sheets[0], ID_APPLY_NOW);
        EXPECT_EQ(apply != nullptr && IsWindowVisible(apply) != FALSE, c.apply);
        DestroyWindow(sheets[0]);
        Pump();
    }
}

// Catches the log opened on the wrong run: the menu hands over the task's current run, the
// taskpad the last one when the task does not run; and a layout not kept in the connection for
// the next task's editor.
TEST_F(OdsNodeTest, OpenLogDataAndLayoutsKeptInTheConnection) {
    Orvex::CServiceStateCache& cache = Impl().GetServiceStateCache();
    const auto handedOver = [&] {
        platform::unique_variant task, run;
        HRESULT hr = E_FAIL;
        cache.GetTransferData(task.get(), run.get(), &hr);
        const auto text = [](const VARIANT& v) {
            return v.vt == VT_BSTR && v.bstrVal != nullptr ? std::wstring(v.bstrVal)
                                                           : std::wstring(L"?");
        };
        return text(*task.get()) + L" " + text(*run.get());
    };
    const auto ids = [](const GUID& task, const GUID& run) {
        return UuidToWString(task) + L" " + UuidToWString(run);
    };
    CODSNodeItem* running = Child(L"Scan of the web root");
    CODSNodeItem* idle = Child(L"Full scan");
    ASSERT_NE(running, nullptr);
    ASSERT_NE(idle, nullptr);
    const TaskInfo& busy = running->Task();
    ASSERT_NE(busy.RuntimeInfo.RuntimeTaskId, GUID_NULL);
    ASSERT_EQ(running->Command(32843, nullptr, CCT_SCOPE), S_OK);
    EXPECT_EQ(Utf8(handedOver()),
              Utf8(ids(busy.PersistentInfo.PersistentTaskId, busy.RuntimeInfo.RuntimeTaskId)));
    // A task that does not run: its last run from the taskpad, its nil run from the menu.
    TaskInfo ran = idle->Task();
    const TaskInfo own = ran;
    ran.RuntimeInfo.RuntimeTaskId = GUID_NULL;
    ran.HistoricalInfo.LastRuntimeTaskId = Predefined(0x77);
    idle->UpdateTaskInfo(ran);
    static_cast<Orvex::TaskpadOpenLogVisitor*>(idle)->OpenLog(0);
    EXPECT_EQ(Utf8(handedOver()), Utf8(ids(ran.PersistentInfo.PersistentTaskId, Predefined(0x77))));
    ASSERT_EQ(idle->Command(32843, nullptr, CCT_SCOPE), S_OK);
    EXPECT_EQ(Utf8(handedOver()), Utf8(ids(ran.PersistentInfo.PersistentTaskId, GUID_NULL)));
    idle->UpdateTaskInfo(own);
    Pump();

    CODSNodeItem* first = Child(L"Scan of the shared folders");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(SelectTask(*first), nullptr);
    EXPECT_EQ(Root().GetConnection()->DisplayMode(), 2u);
    editor_driver::ShowSettings(view_->ControlWindow());
    Menu();
    ASSERT_EQ(view_->RunMenuCommand(32810), S_OK);
    Pump();
    EXPECT_EQ(Root().GetConnection()->DisplayMode(), 4u);
    Select(Group());
    Select(*idle);
    EXPECT_EQ(Root().GetConnection()->DisplayMode(), 4u) << "kept for the next node";
}

// Catches a delete without the question, a running task deleted without the second question,
// and a deleted task's node left in the tree.
TEST_F(OdsNodeTest, DeleteAsksAndTheNodeLeaves) {
    CODSNodeItem* idle = Child(L"Scan of the shared folders");
    ASSERT_NE(idle, nullptr);
    Select(*idle);
    {
        UiScript script;
        script.AnswerMessageBox(IDNO);
        EXPECT_EQ(idle->DeleteTask(Console()), S_OK);
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0],
                  L"message box: Корвейн | Вы действительно хотите удалить задачу?");
    }
    {
        CODSNodeItem* running = Child(L"Scan of the web root");
        ASSERT_NE(running, nullptr);
        UiScript script;
        script.AnswerMessageBox(IDYES).AnswerMessageBox(IDNO);
        EXPECT_EQ(running->DeleteTask(Console()), S_OK);
        ASSERT_EQ(script.asked().size(), 2u);
        EXPECT_NE(script.asked()[1].find(L"Прежде чем удалить выполняемую задачу"),
                  std::wstring::npos);
    }
    const std::size_t before = Group().Children().size();
    {
        UiScript script;
        script.AnswerMessageBox(IDYES);
        EXPECT_EQ(idle->DeleteTask(Console()), S_OK);
    }
    RefreshGroup([&] { return Group().Children().size() == before - 1; });
    EXPECT_EQ(Utf8(view_->DumpScopeTree()).find("Scan of the shared folders"), std::string::npos);
}

// Catches a request whose transfer data is no text acted on, a named child not found, a request
// for a missing predefined task reported as done, and a new task not appended at the end.
TEST_F(OdsNodeTest, RequestsThroughTheTransferSlotAndANewTask) {
    Orvex::CServiceStateCache& cache = Impl().GetServiceStateCache();
    platform::unique_variant none;
    cache.SetTransferData(*none.get(), *none.get(), S_OK);
    EXPECT_EQ(Group().RefreshChildById(Console()), E_INVALIDARG);
    EXPECT_EQ(Group().ShowChildPropertiesById(Console()), E_INVALIDARG);
    platform::unique_variant unknown = Orvex::detail::TextVariant(L"not a task id");
    cache.SetTransferData(*unknown.get(), *none.get(), S_OK);
    EXPECT_EQ(Group().RefreshChildById(Console()), S_OK);
    EXPECT_EQ(Group().ShowChildPropertiesById(Console()), E_UNEXPECTED);
    // A kind that names no predefined task: the root then selects the group itself.
    EXPECT_FALSE(Group().SelectPredefinedTask(Console(), 9, true));

    // Kind 9 from the state page: the child the transfer slot names shows its view anew.
    CODSNodeItem* task = Child(L"Scan of the archive");
    ASSERT_NE(task, nullptr);
    ASSERT_NE(SelectTask(*task), nullptr);
    EXPECT_EQ(task->Refresh(), 0);
    Pump();
    EXPECT_EQ(view_->Selection(), task->m_scopeDataItem.ID);
    // Kind 24: the properties of the child the slot names.
    platform::unique_variant named = Orvex::detail::TextVariant(UuidToWString(task->TaskId()));
    cache.SetTransferData(*named.get(), *none.get(), S_OK);
    EXPECT_EQ(Group().ShowChildPropertiesById(Console()), S_OK);
    Pump();
    ASSERT_EQ(VisibleSheets().size(), 1u);
    wchar_t title[256] = {};
    GetWindowTextW(VisibleSheets()[0], title, 256);
    EXPECT_NE(std::wstring(title).find(L"Scan of the archive"), std::wstring::npos) << Utf8(title);
    DestroyWindow(VisibleSheets()[0]);
    Pump();

    const std::size_t before = Group().Children().size();
    {
        Orvex::CWaitDlg wait(Root().GetConnection().Connector().get(), 36, 8193, GUID_NULL, 0,
                             L"Новая проверка");
        wait.DoModal(nullptr);
    }
    RefreshGroup([&] { return Group().Children().size() == before + 1; });
    ASSERT_EQ(Group().Children().size(), before + 1);
    EXPECT_EQ(Utf8(Group().Children().back()->Task().PersistentInfo.Name), "Новая проверка");
    const std::string tree = Utf8(view_->DumpScopeTree());
    EXPECT_GT(tree.find("Новая проверка"), tree.find("Scan of the web root")) << tree;
}

// Catches kind 26 missing the critical-areas scan or not selecting it, and a paused scan started
// anew (a new run) instead of resumed.
TEST_F(OdsNodeTest, CriticalAreasScanStartedOrResumedByKind26) {
    CODSNodeItem* critical = Child(L"Critical areas scan");
    ASSERT_NE(critical, nullptr);
    EXPECT_EQ(critical->TaskId(), Predefined(0x0D));
    const auto entry = [&] {
        Orvex::TaskListEntry found;
        Impl().GetTaskListCache().GetTask(critical->TaskId(), GUID_NULL, found);
        return found;
    };
    EXPECT_TRUE(Group().SelectPredefinedTask(Console(), 26, true));
    Pump();
    EXPECT_EQ(view_->Selection(), critical->m_scopeDataItem.ID);
    RefreshGroup([&] { return entry().GetState() == 3; });
    Root().GetConnection()->SuspendTask(critical->TaskId());
    RefreshGroup([&] { return entry().GetState() == 7; });
    const GUID run = entry().Info.RuntimeInfo.RuntimeTaskId;
    ASSERT_NE(run, GUID_NULL);
    Select(Group());
    EXPECT_TRUE(Group().SelectPredefinedTask(Console(), 26, true));
    Pump();
    EXPECT_EQ(view_->Selection(), critical->m_scopeDataItem.ID);
    RefreshGroup([&] { return entry().GetState() == 3; });
    EXPECT_EQ(entry().Info.RuntimeInfo.RuntimeTaskId, run) << "the same run goes on";
    Root().GetConnection()->StopTask(critical->TaskId());
}

// Catches a question for unchanged settings, a No that sends, a Yes that does not reach the
// service, an empty scope sent, and a group task or a changed computer asked at all. The areas
// leave the scope in the editor, as a person unticks them in its list layout.
TEST_F(OdsNodeTest, LeavingTheEditorSavesWhatChangedAfterAsking) {
    CODSNodeItem* task = Child(L"Scan of the shared folders");
    ASSERT_NE(task, nullptr);
    ASSERT_NE(SelectTask(*task), nullptr);
    ASSERT_EQ(ServiceAreas(*task), 2u) << "the seeded scan looks at two areas";
    {
        UiScript script;  // nothing changed: no question
        Select(Group());
        EXPECT_TRUE(script.asked().empty());
    }
    SelectTask(*task);
    ExcludeArea(L"Съемные диски");
    {
        UiScript script;
        script.AnswerMessageBox(IDNO);
        Select(Group());
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0],
                  L"message box: Корвейн | Параметры были изменены. Вы хотите сохранить "
                  L"изменения?");
    }
    EXPECT_EQ(ServiceAreas(*task), 2u) << "No sends nothing";
    SelectTask(*task);
    ExcludeArea(L"Съемные диски");
    {
        UiScript script;
        script.AnswerMessageBox(IDYES);
        Select(Group());
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(ServiceAreas(*task), 1u) << "the editor's scope sent";
    // An empty scope: the question, then text 439, and nothing sent.
    SelectTask(*task);
    ExcludeArea(L"Жесткие диски");
    platform::com_ptr<Orvex::IZELKTree> tree;
    ASSERT_NE(task->Control(), nullptr);
    ASSERT_EQ(task->Control()->QueryInterface(Orvex::IID_IZELKTree, tree.put_void()), S_OK);
    {
        UiScript script;
        script.AnswerMessageBox(IDYES).AnswerMessageBox(IDOK);
        EXPECT_EQ(task->SaveControlSettings(tree.get(), true), E_ABORT);
        ASSERT_EQ(script.asked().size(), 2u);
        EXPECT_EQ(script.asked()[1],
                  L"message box: Корвейн | Не задана область проверки. Параметры задачи не "
                  L"будут сохранены.");
    }
    EXPECT_EQ(ServiceAreas(*task), 1u);
    {
        UiScript script;  // nothing asked from here on
        // A group task is never saved.
        TaskInfo group = task->Task();
        group.PersistentInfo.Category = Orvex::TaskCategory::Group;
        const TaskInfo own = task->Task();
        task->UpdateTaskInfo(group);
        EXPECT_EQ(task->SaveControlSettings(tree.get(), true), E_INVALIDARG);
        task->UpdateTaskInfo(own);
        // After a change of computer nothing is saved until a new control is made.
        task->SetConnection(Root().GetConnection());
        EXPECT_EQ(task->SaveControlSettings(tree.get(), true), 1);
        EXPECT_TRUE(script.asked().empty());
    }
}

class OdsFailedSaveTest : public OdsNodeTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-scan-saves", "80070005"};
    }
};

// Catches a refused save reported to the editor as a success: the text 166 is shown and the
// service's HRESULT returned, so that the editor keeps the edits.
TEST_F(OdsFailedSaveTest, RefusedSaveIsShownAndReturned) {
    CODSNodeItem* task = Child(L"Scan of the shared folders");
    ASSERT_NE(task, nullptr);
    ASSERT_NE(SelectTask(*task), nullptr);
    // The cached copy differs from the editor's: the console has something to save.
    platform::unique_variant blob = AreasBlob(*task, 1);
    Impl().GetTaskListCache().SetTaskSettings(task->TaskId(), GUID_NULL, Orvex::Loaded, S_OK,
                                              blob.get());
    UiScript script;
    script.AnswerMessageBox(IDYES).AnswerMessageBox(IDOK);
    EXPECT_EQ(static_cast<Orvex::ITemplatesProvider*>(task)->SaveSettings(), E_ACCESSDENIED);
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[1].find(L"message box: Корвейн | Не удалось сохранить параметры. ("),
              0u)
        << Utf8(script.asked()[1]);
}

class OdsInterfaceCode9Test : public OdsNodeTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-scan-reads", "80040009"};
    }
};

// Catches the schedule columns shown while a task's settings failed with the interface's code
// 9, and the failure not reaching the state page as a text.
TEST_F(OdsInterfaceCode9Test, ScheduleColumnsGoAfterTheFailure) {
    CODSNodeItem* task = Child(L"Scan of the shared folders");
    ASSERT_NE(task, nullptr);
    ASSERT_NE(SelectTask(*task), nullptr);
    HRESULT hr = S_OK;
    EXPECT_EQ(Impl().GetTaskListCache().GetTaskSettings(task->TaskId(), GUID_NULL, &hr, nullptr),
              Orvex::LoadFailed);
    EXPECT_EQ(hr, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 9));
    Select(Group());
    EXPECT_FALSE(Group().ScheduleColumnsShown());
    const std::string pane = Utf8(view_->DumpResultPane());
    EXPECT_EQ(pane.find("Следующий запуск"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Предполагаемое время завершения"), std::string::npos) << pane;
}

// Catches the full sheet of a task whose settings cannot be read shown with its pages, or its
// error page without the reason: texts 165 and 423, the error, text 906.
TEST_F(OdsInterfaceCode9Test, FullSheetShowsTheLoadFailure) {
    CODSNodeItem* task = Child(L"Scan of the shared folders");
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(task->ShowSheet(Console(), 1), S_OK);
    Pump();
    const std::vector<HWND> sheets = VisibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    const HWND page = PropSheet_GetCurrentPageHwnd(sheets[0]);
    wchar_t text[512] = {};
    GetDlgItemTextW(page, 580, text, 512);
    const std::wstring shown = text;
    const std::wstring start = L"Не удалось загрузить параметры. Причина: ";
    EXPECT_EQ(shown.substr(0, start.size()), start) << Utf8(shown);
    EXPECT_GT(shown.size(), start.size() + 1) << "the error's text";
    EXPECT_EQ(shown.back(), L'.') << Utf8(shown);
    DestroyWindow(sheets[0]);
    Pump();
}

// The cloud box of the task's general page ticked and applied: the apply refused, with the one
// message it showed.
std::wstring RefusedGeneralApply(Orvex::CEditTaskPage& page) {
    snapcore_test::ModelessSheet sheet({&page});
    Tick(page.m_hWnd, 596, true);
    EXPECT_TRUE(page.OnKillActive());
    UiScript script;
    script.AnswerMessageBox(IDOK);
    EXPECT_FALSE(page.ApplySettings());
    EXPECT_EQ(script.asked().size(), 1u);
    return script.asked().empty() ? std::wstring() : script.asked()[0];
}

// Catches a general page's apply taken for done while the task's settings cannot be read.
TEST_F(OdsInterfaceCode9Test, GeneralPageApplyRefusedOnAFailedRead) {
    CODSNodeItem* task = Child(L"Scan of the shared folders");
    ASSERT_NE(task, nullptr);
    Impl().GetTaskListCache().SetTaskSettings(task->TaskId(), GUID_NULL, Orvex::NotLoaded, S_OK,
                                              nullptr);
    const std::wstring asked = RefusedGeneralApply(*GeneralPage(*task, false, false));
    EXPECT_EQ(asked.find(L"message box: Корвейн | Не удалось загрузить параметры. ("), 0u)
        << Utf8(asked);
}

// Catches a general page's apply taken for done when the service refused the save.
TEST_F(OdsFailedSaveTest, GeneralPageApplyRefusedOnAFailedSave) {
    CODSNodeItem* task = Child(L"Scan of the shared folders");
    ASSERT_NE(task, nullptr);
    const std::wstring asked = RefusedGeneralApply(*GeneralPage(*task, false, false));
    EXPECT_EQ(asked.find(L"message box: Корвейн | Не удалось сохранить параметры. ("), 0u)
        << Utf8(asked);
}

// ---- The add-task sheet and its pages.

class OdsAddTaskTest : public OdsNodeTest {
protected:
    // What the stand-in holds of the user task, read by its own test command.
    std::string StoredTask(const std::string& name) {
        const std::string command = std::string(SERVICE_DAEMON) + " print-task --data '" +
                                    (root() / "data").string() + "' --name '" + name + "'";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
            pclose(pipe);
        }
        return out;
    }
    // Runs the group's add-task command with the script's steps.
    void AddTask(UiScript& script) {
        static_cast<void>(script);
        // The commands the group queued while it filled are done first: a settings load
        // refills the slot the create takes the new task's settings from.
        {
            Orvex::CWaitDlg wait(Root().GetConnection().Connector().get(), 35, 0, std::wstring());
            wait.DoModal(nullptr);
        }
        EXPECT_EQ(Group().Command(32788, snapin_, CCT_SCOPE), S_OK);
        Pump();
    }
    static void SetText(HWND page, int id, const std::wstring& text) {
        SetDlgItemTextW(page, id, text.c_str());
    }
    bool HasChild(const std::wstring& name) const {
        for (CODSNodeItem* child : Group().Children()) {
            if (child->Task().PersistentInfo.Name == name) return true;
        }
        return false;
    }
    bool InTaskList(const std::wstring& name) {
        return Impl().GetTaskListCache().FindTaskByName(name.c_str(), 2, nullptr);
    }
    // The schedule the service holds for the user task of that name, asked for anew.
    bool ServiceSchedule(const wchar_t* name, Orvex::Settings::TaskSchedule& schedule) {
        Orvex::TaskListEntry made;
        if (!Impl().GetTaskListCache().FindTaskByName(name, 2, &made)) return false;
        const GUID id = made.Info.PersistentInfo.PersistentTaskId;
        Impl().GetTaskListCache().SetTaskScheduleOrRunAs(id, GUID_NULL, S_OK, VARIANT{}, true);
        {
            Orvex::CWaitDlg wait(Root().GetConnection().Connector().get(), 9, 8193, id, 0,
                                 std::wstring());
            wait.DoModal(nullptr);
        }
        platform::unique_variant blob;
        HRESULT hr = E_FAIL;
        return Impl().GetTaskListCache().GetTaskScheduleOrRunAs(id, GUID_NULL, &hr, blob.get(),
                                                                true) &&
               Orvex::Settings::ParseTaskSchedule(*blob.get(), schedule);
    }
    // The additional schedule page of the task, loaded with the schedule, owned by the caller.
    std::unique_ptr<Orvex::CSchAdditionalPage> AdditionalPage(
        int type, const GUID& id, int* clean, int* total,
        const Orvex::Settings::TaskSchedule& schedule) {
        auto page = std::make_unique<Orvex::CSchAdditionalPage>(Root().GetConnection(), type, id,
                                                                clean, total);
        page->SetAutoDelete(false);
        page->LoadSchedule(schedule, false);
        return page;
    }
    // The codes of the commands the connector's worker ran while act ran (and until its queue
    // emptied); change may alter a command before it runs.
    std::vector<int> CommandsOf(const std::function<void()>& act,
                                std::function<void(Orvex::BLCommand&)> change = nullptr) {
        std::mutex mutex;
        std::vector<int> codes;
        Orvex::CBLConnector& connector = *Root().GetConnection().Connector();
        for (int i = 0; i < 2000 && Orvex::testing::QueuedCommands(connector) != 0; ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Orvex::testing::SetCommandHook(
            connector, [&](Orvex::BLCommand& command, Orvex::CBLConnectorImpl* impl) {
                {
                    std::scoped_lock lock(mutex);
                    codes.push_back(command.code);
                }
                if (change) change(command);
                impl->Execute(command);
            });
        act();
        for (int i = 0; i < 2000 && Orvex::testing::QueuedCommands(connector) != 0; ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Pump();
        Orvex::testing::SetCommandHook(connector, nullptr);
        std::scoped_lock lock(mutex);
        return codes;
    }
};

// Catches a sheet with an Apply button or another title, a task made with more than the one
// area, a create repeated after a refusal, and a Cancel that sends something.
TEST_F(OdsAddTaskTest, OkWithANameMakesOneTaskAndCancelNothing) {
    {
        UiScript script;
        int pages = 0;
        std::wstring title;
        bool applyShown = true;
        script.WhenSheet([&](platform::testing::ui::SheetDriver& sheet) {
            SetText(sheet.Page(), 225, L"Ночная проверка");
            sheet.SelectTab(3).Pump();
            pages = sheet.PageIndex() + 1;
            sheet.SelectTab(0).Pump();
            wchar_t text[64] = {};
            GetWindowTextW(sheet.sheet(), text, 64);
            title = text;
            applyShown = sheet.Shown(ID_APPLY_NOW);
            SetText(sheet.Page(), 225, L"Ночная проверка");
            sheet.Ok();
        });
        AddTask(script);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(pages, 4);
        EXPECT_EQ(Utf8(title), "Добавить задачу");
        EXPECT_FALSE(applyShown);
    }
    EXPECT_TRUE(InTaskList(L"Ночная проверка"));
    const std::string stored = StoredTask("Ночная проверка");
    EXPECT_NE(stored.find("Description \"\"\nScanAreas 1\n"), std::string::npos) << stored;
    {
        UiScript script;
        script.WhenSheet([&](platform::testing::ui::SheetDriver& sheet) {
            SetText(sheet.Page(), 225, L"Другая");
            sheet.Cancel();
        });
        AddTask(script);
        EXPECT_TRUE(script.done());
        EXPECT_TRUE(script.asked().empty());
    }
    EXPECT_EQ(StoredTask("Другая"), "");
}

// The name rules as a person meets them: each refused name keeps the sheet with its text, each
// accepted one makes the task under the name the page keeps.
TEST_F(OdsAddTaskTest, NameRules) {
    std::wstring systemName;
    for (CODSNodeItem* child : Group().Children()) {
        if (static_cast<int>(child->Task().PersistentInfo.Category) == 1) {
            systemName = child->Task().PersistentInfo.Name;
        }
    }
    ASSERT_FALSE(systemName.empty());
    const std::wstring hundred(100, L'д');
    const std::wstring longer = std::wstring(98, L'е') + L"жзи";
    struct Case {
        std::wstring typed;
        std::wstring refusal;  // empty: accepted
        std::wstring made;
    } const cases[] = {
        {L"", L"Введите имя задачи.", L""},
        {L"    ", L"Введите имя задачи.", L""},
        {L"a:b", L"Имя задачи не может содержать следующие символы: %?\\|/:*<>\"", L""},
        {L"50%", L"Имя задачи не может содержать следующие символы: %?\\|/:*<>\"", L""},
        {L"Scan of the shared folders", L"Задача с таким именем уже существует.", L""},
        {L"SCAN OF THE SHARED FOLDERS", L"", L"SCAN OF THE SHARED FOLDERS"},
        {systemName, L"", systemName},
        {L"  с пробелами  ", L"", L"  с пробелами"},
        {hundred, L"", hundred},
        {longer, L"", longer.substr(0, 99)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.typed));
        UiScript script;
        if (c.refusal.empty()) {
            script.WhenSheet([&](platform::testing::ui::SheetDriver& sheet) {
                SetText(sheet.Page(), 225, c.typed);
                sheet.Ok();
            });
        } else {
            script
                .WhenSheet([&](platform::testing::ui::SheetDriver& sheet) {
                    SetText(sheet.Page(), 225, c.typed);
                    sheet.Ok();
                })
                .AnswerMessageBox(IDOK)
                .WhenSheet([&](platform::testing::ui::SheetDriver& sheet) {
                    EXPECT_EQ(sheet.PageIndex(), 0) << "the page stays";
                    sheet.Cancel();
                });
        }
        AddTask(script);
        EXPECT_TRUE(script.done());
        if (c.refusal.empty()) {
            EXPECT_TRUE(script.asked().empty());
            EXPECT_TRUE(InTaskList(c.made));
        } else {
            ASSERT_EQ(script.asked().size(), 1u);
            EXPECT_EQ(script.asked()[0], L"message box: Корвейн | " + c.refusal);
        }
    }
}

// Catches a mismatch let through, a password stored other than encrypted for the service, and
// a failed encryption stored as an empty password (or reported as success).
TEST_F(OdsAddTaskTest, RunAsPasswordReachesTheServiceEncrypted) {
    const auto fillAccount = [](platform::testing::ui::SheetDriver& sheet, const wchar_t* name,
                                const wchar_t* confirmation) {
        SetText(sheet.Page(), 225, name);
        sheet.SelectTab(1).Pump();
        const HWND page = sheet.Page();
        CheckDlgButton(page, 404, BST_UNCHECKED);
        CheckDlgButton(page, 405, BST_CHECKED);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(405, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, 405)));
        SetText(page, 335, L"WORKGROUP\\scanner");
        SetText(page, 336, L"s3cret пароль");
        SetText(page, 337, confirmation);
        sheet.Ok();
    };
    {
        UiScript script;
        script
            .WhenSheet([&](platform::testing::ui::SheetDriver& sheet) {
                fillAccount(sheet, L"С правами", L"другой");
            })
            .AnswerMessageBox(IDOK)
            .WhenSheet([&](platform::testing::ui::SheetDriver& sheet) {
                EXPECT_EQ(sheet.PageIndex(), 1);
                EXPECT_EQ(GetDlgCtrlID(GetFocus()), 336);
                SetText(sheet.Page(), 337, L"s3cret пароль");
                sheet.Ok();
            });
        AddTask(script);
        EXPECT_TRUE(script.done());
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0],
                  L"message box: Корвейн | Пароль и подтверждение пароля не совпадают");
    }
    std::string stored = StoredTask("С правами");
    EXPECT_NE(stored.find("RunAs Enable 1 Login \"WORKGROUP\\scanner\" Password \"s3cret пароль\""),
              std::string::npos)
        << stored;
    {
        UiScript script;
        platform::testing::FailNextCryptEncrypt();
        script
            .WhenSheet([&](platform::testing::ui::SheetDriver& sheet) {
                fillAccount(sheet, L"Без шифра", L"s3cret пароль");
            })
            .AnswerMessageBox(IDOK)
            .WhenSheet([&](platform::testing::ui::SheetDriver& sheet) { sheet.Cancel(); });
        AddTask(script);
        platform::testing::CancelCryptEncryptFailure();
        EXPECT_TRUE(script.done());
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0], L"message box: Корвейн | Не удалось упаковать параметры.");
    }
    stored = StoredTask("Без шифра");
    EXPECT_EQ(stored.find("RunAs Enable 1"), std::string::npos)
        << "no run-as record without its password: " << stored;
}

// ---- The schedule pages.

// Catches a schedule sent before the task exists or lost on the way, and a weekly schedule
// without a day let through.
TEST_F(OdsAddTaskTest, ScheduleReachesTheNewTask) {
    const auto weekly = [](platform::testing::ui::SheetDriver& sheet, bool monday) {
        SetText(sheet.Page(), 225, L"Еженедельная");
        sheet.SelectTab(2).Pump();
        const HWND page = sheet.Page();
        Tick(page, 342, true);
        ChooseFrequency(page, 3);
        Tick(page, 352, monday);
        sheet.Ok();
    };
    {
        UiScript script;
        script.WhenSheet([&](platform::testing::ui::SheetDriver& sheet) { weekly(sheet, false); })
            .AnswerMessageBox(IDOK)
            .WhenSheet([&](platform::testing::ui::SheetDriver& sheet) {
                Tick(sheet.Page(), 352, true);
                sheet.Ok();
            });
        AddTask(script);
        EXPECT_TRUE(script.done());
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0],
                  L"message box: Корвейн | Необходимо выбрать хотя бы один день недели, если "
                  L"установлено еженедельное расписание запуска задачи.");
    }
    const std::string stored = StoredTask("Еженедельная");
    EXPECT_NE(stored.find("Schedule Enable 1 Frequency 3 DaysOfWeek 2 "), std::string::npos)
        << stored;
    // The service's schedule starts on the chosen date (today) at midnight.
    Orvex::Settings::TaskSchedule schedule;
    ASSERT_TRUE(ServiceSchedule(L"Еженедельная", schedule));
    SYSTEMTIME start{};
    ASSERT_TRUE(PackedDateTimeToSystemTime(schedule.ActivateTime, start));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(start.wDay, local.tm_mday);
    EXPECT_EQ(start.wHour + start.wMinute + start.wSecond, 0)
        << start.wHour << ":" << start.wMinute << ":" << start.wSecond;
}

// The policy rule over task types, start modes and locks.
TEST_F(OdsAddTaskTest, SchedulePolicyRule) {
    GUID systemTask = GUID_NULL;
    for (CODSNodeItem* child : Group().Children()) {
        if (static_cast<int>(child->Task().PersistentInfo.Category) == 1 &&
            child->TaskType() == 8193) {
            systemTask = child->TaskId();
        }
    }
    ASSERT_NE(systemTask, GUID_NULL);
    CODSNodeItem* user = Child(L"Scan of the shared folders");
    CODSNodeItem* groupScan = Child(L"Scan of the server group");
    ASSERT_NE(user, nullptr);
    ASSERT_NE(groupScan, nullptr);
    // An update task of a central policy, as the task list would hold it.
    TaskInfo groupUpdate = Task(Predefined(0x7E), 3, L"Group update");
    groupUpdate.PersistentInfo.Type = static_cast<Orvex::TaskType>(0x4001);
    Impl().GetTaskListCache().AddOrUpdateTask(groupUpdate);
    using Schedule = Orvex::Settings::TaskSchedule;
    struct Case {
        const char* what;
        int type;
        GUID task;
        std::function<void(Orvex::Settings::PredefinedTasksSettings&)> set;
        Schedule::FrequencyType frequency;
        bool lock, forbidden, defined;
        Schedule::FrequencyType shown;
        bool group = false;
    } const cases[] = {
        {"on-access, unlocked", 0x1001, GUID_NULL, [](auto&) {}, Schedule::kDaily, false, false,
         false, Schedule::kDaily},
        {"on-access, mode 2", 0x1001, GUID_NULL,
         [](auto& s) {
             s.OasTaskStartOptions.locked = true;
             s.OasTaskStartOptions.policyValue.Mode = 2;
         },
         Schedule::kDaily, true, false, true, Schedule::kAtApplicationStart},
        {"script checking, mode 3", 0x1002, GUID_NULL,
         [](auto& s) {
             s.SCTaskStartOptions.locked = true;
             s.SCTaskStartOptions.policyValue.Mode = 3;
             s.SCTaskStartOptions.policyValue.Schedule.Frequency = Schedule::kWeekly;
         },
         Schedule::kDaily, true, false, true, Schedule::kWeekly},
        {"ICAP, mode 1", 0x202, GUID_NULL,
         [](auto& s) {
             s.ICAPSCannerStartOptions.locked = true;
             s.ICAPSCannerStartOptions.policyValue.Mode = 1;
         },
         Schedule::kDaily, true, true, false, Schedule::kDaily},
        {"web traffic off", 0x1004, GUID_NULL,
         [](auto& s) { s.EnableWebTrafficMonitorTaskScheduling.value = false; }, Schedule::kDaily,
         false, true, false, Schedule::kDaily},
        {"updates off by a lock", 0x4001, GUID_NULL,
         [](auto& s) {
             s.EnableUpdateTasksScheduling.locked = true;
             s.EnableUpdateTasksScheduling.policyValue = false;
         },
         Schedule::kDaily, true, true, false, Schedule::kDaily},
        {"system scan off", 0x2001, systemTask,
         [](auto& s) {
             s.EnableSystemOdsTasksScheduling.locked = true;
             s.EnableSystemOdsTasksScheduling.policyValue = false;
         },
         Schedule::kDaily, true, true, false, Schedule::kDaily},
        {"user scan with the system scans off", 0x2001, user->TaskId(),
         [](auto& s) { s.EnableSystemOdsTasksScheduling.value = false; }, Schedule::kDaily, false,
         false, false, Schedule::kDaily},
        {"by the administration server", 0x2001, user->TaskId(), [](auto&) {},
         Schedule::kByAdministrationServer, true, false, false, Schedule::kByAdministrationServer},
        {"group scan with the system scans off", 0x2001, groupScan->TaskId(),
         [](auto& s) {
             s.EnableSystemOdsTasksScheduling.locked = true;
             s.EnableSystemOdsTasksScheduling.policyValue = false;
         },
         Schedule::kDaily, true, false, false, Schedule::kDaily, true},
        {"group update", 0x4001, groupUpdate.PersistentInfo.PersistentTaskId, [](auto&) {},
         Schedule::kDaily, true, false, false, Schedule::kDaily, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Orvex::Settings::PredefinedTasksSettings settings;
        c.set(settings);
        snapcore_test::StorePredefined(Impl(), settings);
        Schedule schedule;
        schedule.Frequency = c.frequency;
        bool group = false;
        const Orvex::SchedulePolicy policy = Orvex::ApplySchedulePolicy(
            Root().GetConnection(), c.type, c.task, false, group, schedule);
        EXPECT_EQ(policy.lock, c.lock);
        EXPECT_EQ(policy.forbidden, c.forbidden);
        EXPECT_EQ(policy.definedByPolicy, c.defined);
        EXPECT_EQ(schedule.Frequency, c.shown);
        EXPECT_EQ(group, c.group);
    }
}

// The next start the schedule page shows under the policy rule. Catches a schedule a policy
// defines shown without "(определено политикой)", a forbidden one shown as a time, and a group
// task's page left editable.
TEST_F(OdsAddTaskTest, SchedulePageNextStartUnderThePolicy) {
    CODSNodeItem* groupScan = Child(L"Scan of the server group");
    ASSERT_NE(groupScan, nullptr);
    using Schedule = Orvex::Settings::TaskSchedule;
    Schedule atStart;
    atStart.Enable = true;
    atStart.Frequency = Schedule::kAtApplicationStart;
    const struct {
        const char* what;
        int type;
        GUID task;
        LONG mode;  // of the on-access start options, locked; 0: not locked
        const wchar_t* shown;
        bool editable;
    } cases[] = {
        {"defined by the policy", 0x1001, GUID_NULL, 2,
         L"При запуске приложения (определено политикой)", false},
        {"forbidden by the policy", 0x1001, GUID_NULL, 1, L"Запрещен политикой", false},
        {"group scan", 0x2001, groupScan->TaskId(), 0, L"При запуске приложения", false},
        {"own", 0x1001, GUID_NULL, 0, L"При запуске приложения", true},
    };
    int clean = 0, total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Orvex::Settings::PredefinedTasksSettings settings;
        if (c.mode != 0) {
            settings.OasTaskStartOptions.locked = true;
            settings.OasTaskStartOptions.policyValue.Mode = c.mode;
            settings.OasTaskStartOptions.policyValue.Schedule = atStart;
        }
        snapcore_test::StorePredefined(Impl(), settings);
        auto page = std::make_unique<Orvex::CSchedulePage>(Root().GetConnection(), c.type, c.task,
                                                           L"", &clean, &total);
        page->SetAutoDelete(false);
        page->LoadSchedule(atStart, false);
        snapcore_test::ModelessSheet sheet({page.get()});
        const HWND hwnd = page->m_hWnd;
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(Utf8(Text(hwnd, 372)), Utf8(c.shown));
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(hwnd, 342)) != FALSE, c.editable);
    }
}

// The pages on a modeless sheet for a task of the list: the texts of their rules and checks.
TEST_F(OdsAddTaskTest, SchedulePagesRulesAndTexts) {
    CODSNodeItem* user = Child(L"Scan of the shared folders");
    ASSERT_NE(user, nullptr);
    snapcore_test::StorePredefined(Impl(), Orvex::Settings::PredefinedTasksSettings());
    int clean = 0, total = 0;
    {
        // An update task offers no "После обновления баз"; a never set schedule starts an hour
        // from now, today.
        auto* page = new Orvex::CSchedulePage(Root().GetConnection(), 0x4001, GUID_NULL, L"",
                                              &clean, &total);
        page->SetAutoDelete(false);
        std::unique_ptr<Orvex::CSchedulePage> owned(page);
        page->LoadSchedule(Orvex::Settings::TaskSchedule(), false);
        snapcore_test::ModelessSheet sheet({page});
        const HWND hwnd = page->m_hWnd;
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(SendDlgItemMessageW(hwnd, 343, CB_GETCOUNT, 0, 0), 4);
        SYSTEMTIME start{}, date{};
        SendDlgItemMessageW(hwnd, 346, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&start));
        SendDlgItemMessageW(hwnd, 347, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        EXPECT_EQ(start.wHour, (local.tm_hour + 1) % 24);
        EXPECT_EQ(date.wDay, local.tm_mday);
        EXPECT_EQ(date.wHour, 0);
        ChooseFrequency(hwnd, 1);
        EXPECT_EQ(Text(hwnd, 351), L"час");
        ChooseFrequency(hwnd, 3);
        EXPECT_EQ(Text(hwnd, 348), L"Каждую:");
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(hwnd, 352)));
    }
    {
        // Frequency 100: its own item, every control locked, its text as the next start.
        Orvex::Settings::TaskSchedule byServer;
        byServer.Enable = true;
        byServer.Frequency = Orvex::Settings::TaskSchedule::kByAdministrationServer;
        auto* page = new Orvex::CSchedulePage(Root().GetConnection(), 8193, user->TaskId(), L"",
                                              &clean, &total);
        page->SetAutoDelete(false);
        std::unique_ptr<Orvex::CSchedulePage> owned(page);
        page->LoadSchedule(byServer, false);
        snapcore_test::ModelessSheet sheet({page});
        const HWND hwnd = page->m_hWnd;
        EXPECT_EQ(SendDlgItemMessageW(hwnd, 343, CB_GETCOUNT, 0, 0), 6);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, 342)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, 343)));
        EXPECT_EQ(Text(hwnd, 372), L"Определяется Сервером администрирования");
    }
    {
        // The additional page: 0 h 0 min becomes 1 min; a suspension window of no length and a
        // deactivation before the start keep the page.
        Orvex::Settings::TaskSchedule enabled;
        enabled.Enable = true;
        enabled.Frequency = Orvex::Settings::TaskSchedule::kDaily;
        enabled.ActivateTime = SystemTimeToPackedDateTime(SYSTEMTIME{2030, 1, 2, 1, 0, 0, 0, 0});
        platform::unique_variant blob;
        ASSERT_TRUE(Orvex::Settings::SerializeTaskScheduleToVariant(enabled, blob.put()));
        Impl().GetTaskListCache().SetTaskScheduleOrRunAs(user->TaskId(), GUID_NULL, S_OK,
                                                         *blob.get(), true);
        const auto owned = AdditionalPage(8193, user->TaskId(), &clean, &total, enabled);
        Orvex::CSchAdditionalPage* page = owned.get();
        snapcore_test::ModelessSheet sheet({page});
        const HWND hwnd = page->m_hWnd;
        ASSERT_NE(hwnd, nullptr);
        SetDlgItemTextW(hwnd, 361, L"0");
        SetDlgItemTextW(hwnd, 363, L"0");
        EXPECT_EQ(Text(hwnd, 363), L"1");
        UiScript script;
        script.AnswerMessageBox(IDOK).AnswerMessageBox(IDOK);
        Tick(hwnd, 360, true);
        SYSTEMTIME same{};
        SendDlgItemMessageW(hwnd, 365, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&same));
        SendDlgItemMessageW(hwnd, 366, DTM_SETSYSTEMTIME, GDT_VALID,
                            reinterpret_cast<LPARAM>(&same));
        EXPECT_FALSE(page->OnKillActive());
        Tick(hwnd, 360, false);
        Tick(hwnd, 367, true);
        SYSTEMTIME past{2001, 1, 1, 1, 0, 0, 0, 0};
        SendDlgItemMessageW(hwnd, 374, DTM_SETSYSTEMTIME, GDT_VALID,
                            reinterpret_cast<LPARAM>(&past));
        EXPECT_FALSE(page->OnKillActive());
        ASSERT_EQ(script.asked().size(), 2u);
        EXPECT_EQ(script.asked()[0],
                  L"message box: Корвейн | Необходимо указать период приостановки.");
        EXPECT_NE(script.asked()[1].find(L"Дата начала работы расписания позднее"),
                  std::wstring::npos);
        // Neither page loses the other's fields: the cached schedule keeps Daily.
        platform::unique_variant kept;
        HRESULT hr = S_OK;
        ASSERT_TRUE(Impl().GetTaskListCache().GetTaskScheduleOrRunAs(user->TaskId(), GUID_NULL, &hr,
                                                                     kept.get(), true));
        Orvex::Settings::TaskSchedule back;
        ASSERT_TRUE(Orvex::Settings::ParseTaskSchedule(*kept.get(), back));
        EXPECT_EQ(back.Frequency, Orvex::Settings::TaskSchedule::kDaily);
        EXPECT_TRUE(back.EnableDeactivate);
        EXPECT_EQ(back.DurationLimit, 1u);
    }
}

// The additional page over task types: catches the duration or suspension offered to an update,
// NetApp, ICAP or rule-generator task, or refused to a scan; and the caption of 367 retyped
// (its last two letters are Latin).
TEST_F(OdsAddTaskTest, AdditionalPageDurationAndSuspensionByType) {
    snapcore_test::StorePredefined(Impl(), Orvex::Settings::PredefinedTasksSettings());
    Orvex::Settings::TaskSchedule enabled;
    enabled.Enable = true;
    enabled.Frequency = Orvex::Settings::TaskSchedule::kDaily;
    const struct {
        int type;
        bool offered;
    } cases[] = {{8193, true}, {0x4001, false}, {513, false}, {514, false}, {8196, false}};
    int clean = 0, total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto owned = AdditionalPage(c.type, GUID_NULL, &clean, &total, enabled);
        Orvex::CSchAdditionalPage* page = owned.get();
        snapcore_test::ModelessSheet sheet({page});
        const HWND hwnd = page->m_hWnd;
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(Text(hwnd, 367), L"Отменить расписани\u0065 \u0063");
        for (const int id : {359, 360}) {
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(hwnd, id)) != FALSE, c.offered) << id;
        }
        Tick(hwnd, 359, true);
        Tick(hwnd, 360, true);
        for (const int id : {361, 363, 365, 366}) {
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(hwnd, id)) != FALSE, c.offered) << id;
        }
    }
}

// The general page of an existing task. Catches a rename that also saves the settings, and a
// field the policy locks on the page overwritten (its lock lost) by the save of another field.
TEST_F(OdsAddTaskTest, ExistingTaskRenameAndLockedFields) {
    CODSNodeItem* user = Child(L"Scan of the shared folders");
    ASSERT_NE(user, nullptr);
    const GUID id = user->TaskId();
    Orvex::CTaskListCache& list = Impl().GetTaskListCache();
    Orvex::TaskListEntry entry;
    ASSERT_TRUE(list.GetTask(id, GUID_NULL, entry));
    const auto openPage = [&](bool backgroundLocked) {
        auto* page =
            new Orvex::CEditTaskPage(false, Root().GetConnection(), entry.Info, true, true, false,
                                     true, false, false, true, 2, false, backgroundLocked);
        page->SetAutoDelete(false);
        return std::unique_ptr<Orvex::CEditTaskPage>(page);
    };
    {
        auto page = openPage(false);
        snapcore_test::ModelessSheet sheet({page.get()});
        const HWND hwnd = page->m_hWnd;
        ASSERT_NE(hwnd, nullptr);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, 498))) << "critical areas never editable";
        list.SetTaskSettings(id, GUID_NULL, Orvex::NotLoaded, S_OK, nullptr);
        SetDlgItemTextW(hwnd, 225, L"Переименованная");
        EXPECT_TRUE(page->OnKillActive());
        EXPECT_TRUE(page->ApplySettings());
        HRESULT hr = S_OK;
        EXPECT_EQ(list.GetTaskSettings(id, GUID_NULL, &hr, nullptr), Orvex::NotLoaded)
            << "a rename alone neither loads nor saves the settings";
    }
    std::string stored;
    for (int i = 0; i < 200 && stored.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stored = StoredTask("Переименованная");
    }
    EXPECT_FALSE(stored.empty()) << "the stand-in renamed the task";
    {
        // The cached settings: background locked by a policy (its value true, the own false).
        Orvex::Settings::OdsSettings cached = ServiceSettings(*user);
        cached.UseLowPriorityProcess.value = false;
        cached.UseLowPriorityProcess.policyValue = true;
        cached.UseLowPriorityProcess.locked = true;
        platform::unique_variant blob;
        ASSERT_TRUE(Orvex::detail::RecordToBytes(cached, blob.put(), &WriteOds));
        list.SetTaskSettings(id, GUID_NULL, Orvex::Loaded, S_OK, blob.get());
        auto page = openPage(true);
        snapcore_test::ModelessSheet sheet({page.get()});
        const HWND hwnd = page->m_hWnd;
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, 497)));
        Tick(hwnd, 596, true);
        EXPECT_TRUE(page->OnKillActive());
        EXPECT_TRUE(page->ApplySettings());
        platform::unique_variant sent;
        HRESULT hr = S_OK;
        list.GetTaskSettings(id, GUID_NULL, &hr, sent.get());
        Orvex::Settings::OdsSettings saved;
        ASSERT_TRUE(Orvex::detail::RecordFromBytes(*sent.get(), saved, &ReadOds));
        EXPECT_TRUE(saved.UseNubis.value);
        EXPECT_TRUE(saved.UseLowPriorityProcess.locked);
        EXPECT_TRUE(saved.UseLowPriorityProcess.policyValue);
        EXPECT_FALSE(saved.UseLowPriorityProcess.value) << "the own value kept, not the shown one";
    }
}

// The sheet's own messages. Catches a create answered as done for a name not in the task list,
// and a null schedule pointer taken or a kept schedule not given back.
TEST_F(OdsAddTaskTest, SheetMessagesAndTheirFailures) {
    Orvex::CAddTaskSheet sheet(Root().GetConnection());
    const HWND hwnd = sheet.Create(nullptr);
    ASSERT_NE(hwnd, nullptr);
    Pump();
    EXPECT_EQ(static_cast<HRESULT>(SendMessageW(hwnd, WM_APP + 7, 8193, 0)), E_FAIL)
        << "no name typed";
    SetDlgItemTextW(PropSheet_GetCurrentPageHwnd(hwnd), 225, L"Нет такой");
    EXPECT_EQ(static_cast<HRESULT>(SendMessageW(hwnd, WM_APP + 7, 8193, 0)), E_FAIL)
        << "no task of that name";
    EXPECT_EQ(static_cast<HRESULT>(SendMessageW(hwnd, WM_APP + 30, 0, 0)), E_FAIL);
    EXPECT_EQ(static_cast<HRESULT>(SendMessageW(hwnd, WM_APP + 31, 0, 0)), E_FAIL);
    platform::unique_variant kept;
    kept.get()->vt = VT_I4;
    kept.get()->lVal = 42;
    EXPECT_EQ(SendMessageW(hwnd, WM_APP + 30, reinterpret_cast<WPARAM>(kept.get()), 0), 0);
    platform::unique_variant given;
    EXPECT_EQ(SendMessageW(hwnd, WM_APP + 31, reinterpret_cast<WPARAM>(given.get()), 0), 0);
    EXPECT_EQ(given.get()->vt, VT_I4);
    EXPECT_EQ(given.get()->lVal, 42);
    DestroyWindow(hwnd);
    Pump();
}

// Catches the trusted zone's link not asking for its properties (node kind 8), a click on the
// box not toggling it, and settings the page cannot read taken for done.
TEST_F(OdsAddTaskTest, GeneralPageLinkToggleAndUnreadableSettings) {
    CODSNodeItem* task = Child(L"Scan of the shared folders");
    ASSERT_NE(task, nullptr);
    static std::vector<std::string> requests;
    static WNDPROC previous = nullptr;
    requests.clear();
    const HWND notify = Impl().GetNotifyWindow();
    const HWND recorder =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        recorder, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_APP + 23) {
                requests.push_back(std::to_string(wp) + "/" + std::to_string(lp));
                return 0;
            }
            return CallWindowProcW(previous, w, m, wp, lp);
        })));
    Impl().SetNotifyWindow(recorder);
    {
        auto page = GeneralPage(*task, false, false);
        snapcore_test::ModelessSheet sheet({page.get()});
        const HWND hwnd = page->m_hWnd;
        const HWND box = GetDlgItem(hwnd, 506);
        const LRESULT before = SendMessageW(box, Orvex::WM_HYPER_CHECK_GET, 0, 0);
        SendMessageW(box, BM_CLICK, 0, 0);
        EXPECT_NE(SendMessageW(box, Orvex::WM_HYPER_CHECK_GET, 0, 0), before) << "the box toggles";
        EXPECT_TRUE(page->IsDirty());
        SendMessageW(hwnd, Orvex::WM_HYPER_CHECK_LINK, 1, 0);
        SendMessageW(hwnd, Orvex::WM_HYPER_CHECK_LINK, 2, 0);
        Pump();
        EXPECT_EQ(requests, std::vector<std::string>{"8/0"});

        platform::unique_variant junk;
        ASSERT_TRUE(BinaryToVariant(std::vector<unsigned char>{1, 2, 3}, junk.put()));
        Impl().GetTaskListCache().SetTaskSettings(task->TaskId(), GUID_NULL, Orvex::Loaded, S_OK,
                                                  junk.get());
        EXPECT_TRUE(page->OnKillActive());
        UiScript script;
        script.AnswerMessageBox(IDOK);
        EXPECT_FALSE(page->ApplySettings());
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0], L"message box: Корвейн | Не удалось распаковать параметры.");
    }
    Impl().SetNotifyWindow(notify);
    DestroyWindow(recorder);
}

// Catches the two schedule pages sending a schedule each, or one of them losing the other's
// fields: daily from the schedule page, run-missed off and a spread start from the other.
TEST_F(OdsAddTaskTest, BothSchedulePagesSendOneSchedule) {
    UiScript script;
    script.WhenSheet([&](platform::testing::ui::SheetDriver& sheet) {
        SetText(sheet.Page(), 225, L"Обе страницы");
        sheet.SelectTab(2).Pump();
        Tick(sheet.Page(), 342, true);
        ChooseFrequency(sheet.Page(), 2);
        sheet.SelectTab(3).Pump();
        Tick(sheet.Page(), 368, false);
        Tick(sheet.Page(), 369, true);
        sheet.Ok();
    });
    const std::vector<int> codes = CommandsOf([&] { AddTask(script); });
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.asked().empty());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 11), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 9), 1) << "one schedule sent";
    Orvex::Settings::TaskSchedule schedule;
    ASSERT_TRUE(ServiceSchedule(L"Обе страницы", schedule));
    EXPECT_TRUE(schedule.Enable);
    EXPECT_EQ(schedule.Frequency, Orvex::Settings::TaskSchedule::kDaily);
    EXPECT_FALSE(schedule.RunMissedTasks);
    EXPECT_TRUE(schedule.EnableRandomizationPeriod);
}

// The run-as page of a task with an account. Catches the placeholder's bytes sent in place of
// the task's own, an old password kept for a new login, the confirmation emptied on every
// keystroke, the system account dropping the typed login, a blank login let through, and the
// quarantine scan's or integrity check's page left editable.
TEST_F(OdsAddTaskTest, RunAsPageEdgeCases) {
    CODSNodeItem* user = Child(L"Scan of the shared folders");
    ASSERT_NE(user, nullptr);
    Orvex::Settings::TaskRunAsInfo own;
    own.Enable = true;
    own.ImpersonationLogin = L"DOMAIN\\scanner";
    own.ImpersonationPassword = {1, 2, 3, 4};
    const auto open = [&](const GUID& id, int type) {
        auto page = std::make_unique<Orvex::CRunAsPage>(Root().GetConnection(), id, type);
        page->SetAutoDelete(false);
        page->LoadRunAs(own, false);
        return page;
    };
    {
        auto page = open(user->TaskId(), 8193);
        snapcore_test::ModelessSheet sheet({page.get()});
        const HWND hwnd = page->m_hWnd;
        EXPECT_EQ(Text(hwnd, 336), L"------------");
        EXPECT_EQ(Text(hwnd, 337), L"------------");
        Orvex::Settings::TaskRunAsInfo record;
        EXPECT_TRUE(page->OnKillActive());
        ASSERT_TRUE(page->CollectRecord(record));
        EXPECT_EQ(record, own) << "untouched: the task's own bytes";
        // The first keystroke empties the confirmation, the next ones do not.
        SetText(hwnd, 336, L"n");
        EXPECT_EQ(Text(hwnd, 337), L"");
        SetText(hwnd, 337, L"x");
        SetText(hwnd, 336, L"nn");
        EXPECT_EQ(Text(hwnd, 337), L"x");
        // A new login empties both; confirmed so, it stores an encrypted empty password.
        SetText(hwnd, 335, L"DOMAIN\\other");
        EXPECT_EQ(Text(hwnd, 336), L"");
        EXPECT_EQ(Text(hwnd, 337), L"");
        EXPECT_TRUE(page->OnKillActive());
        ASSERT_TRUE(page->CollectRecord(record));
        EXPECT_EQ(record.ImpersonationLogin, L"DOMAIN\\other");
        EXPECT_FALSE(record.ImpersonationPassword.empty());
        EXPECT_NE(record.ImpersonationPassword, own.ImpersonationPassword);
        // Blanks only are no login.
        SetText(hwnd, 335, L"   ");
        {
            UiScript script;
            script.AnswerMessageBox(IDOK);
            EXPECT_FALSE(page->OnKillActive());
            ASSERT_EQ(script.asked().size(), 1u);
            EXPECT_EQ(script.asked()[0], L"message box: Корвейн | Введите имя пользователя");
        }
        // The system account: no checks, Enable off, the typed login kept.
        SetText(hwnd, 335, L"DOMAIN\\kept");
        CheckDlgButton(hwnd, 405, BST_UNCHECKED);
        Tick(hwnd, 404, true);
        SetText(hwnd, 336, L"a");
        SetText(hwnd, 337, L"b");
        EXPECT_TRUE(page->OnKillActive());
        ASSERT_TRUE(page->CollectRecord(record));
        EXPECT_FALSE(record.Enable);
        EXPECT_EQ(record.ImpersonationLogin, L"DOMAIN\\kept");
    }
    CODSNodeItem* quarantine = Child(L"Quarantine scan");
    CODSNodeItem* integrity = Child(L"Application integrity check");
    ASSERT_NE(quarantine, nullptr);
    ASSERT_NE(integrity, nullptr);
    for (CODSNodeItem* locked : {quarantine, integrity}) {
        SCOPED_TRACE(Utf8(locked->Task().PersistentInfo.Name));
        auto page = open(locked->TaskId(), static_cast<int>(locked->TaskType()));
        snapcore_test::ModelessSheet sheet({page.get()});
        for (const int id : {404, 405, 335, 336, 337, 208}) {
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page->m_hWnd, id))) << id;
        }
    }
}

// Catches a refused create that closes the sheet or is taken for done, and a second OK that
// repeats the create before a field of the general page changed again.
TEST_F(OdsAddTaskTest, FailedCreateKeepsTheSheetAndIsNotRepeated) {
    bool stayed = false;
    UiScript script;
    script
        .WhenSheet([&](platform::testing::ui::SheetDriver& sheet) {
            SetText(sheet.Page(), 225, L"Отвергнутая");
            sheet.Ok();
        })
        .AnswerMessageBox(IDOK)
        .WhenSheet([&](platform::testing::ui::SheetDriver& sheet) {
            stayed = true;
            EXPECT_EQ(sheet.PageIndex(), 0);
            sheet.Ok();
        });
    const std::vector<int> codes = CommandsOf([&] { AddTask(script); },
                                              [](Orvex::BLCommand& command) {
                                                  // A task type the service does not know.
                                                  if (command.code == 11) command.p1 = 0;
                                              });
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(stayed) << "the sheet stays after the refusal";
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 11), 1) << "the create is not repeated";
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0],
              L"message box: Корвейн | Ошибка добавления задачи (недействительные аргументы)");
    EXPECT_FALSE(InTaskList(L"Отвергнутая"));
    EXPECT_EQ(StoredTask("Отвергнутая"), "");
}

// Catches the integrity check's page sending more than its name and description, and the
// quarantine scan's save keeping the lock of UseLowPriorityProcess or losing its fields.
TEST_F(OdsAddTaskTest, IntegrityCheckAndQuarantineScanSaves) {
    CODSNodeItem* integrity = Child(L"Application integrity check");
    ASSERT_NE(integrity, nullptr);
    {
        auto page = GeneralPage(*integrity, false, false);
        snapcore_test::ModelessSheet sheet({page.get()});
        const HWND hwnd = page->m_hWnd;
        ASSERT_NE(hwnd, nullptr);
        for (const int id : {497, 498, 506, 564, 565}) {
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(hwnd, id))) << id;
        }
        SetDlgItemTextW(hwnd, 225, L"Проверка целостности");
        SetDlgItemTextW(hwnd, 226, L"Своя");
        Tick(hwnd, 596, true);
        EXPECT_TRUE(page->OnKillActive());
        const std::vector<int> codes = CommandsOf([&] { EXPECT_TRUE(page->ApplySettings()); });
        // The rename, and no settings, schedule or run-as read or sent (the task list may be
        // asked for again on the service's events).
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 12), 1);
        for (const int code : {6, 7, 8, 9}) {
            EXPECT_EQ(std::count(codes.begin(), codes.end(), code), 0) << code;
        }
    }
    RefreshGroup([&] {
        return integrity->Task().PersistentInfo.Name == L"Проверка целостности" &&
               integrity->Task().PersistentInfo.Description == L"Своя";
    });

    CODSNodeItem* quarantine = Child(L"Quarantine scan");
    ASSERT_NE(quarantine, nullptr);
    const GUID id = quarantine->TaskId();
    Orvex::CTaskListCache& list = Impl().GetTaskListCache();
    using Quarantine = Orvex::Settings::ScanQuarantineSettings;
    const auto read = [](const VARIANT& blob, Quarantine& record) {
        return Orvex::detail::RecordFromBytes(
            blob, record, [](Quarantine& r, const basalt::Serialization::IContainer& c) {
                Orvex::Settings::ReadRecord(r, c, Orvex::Settings::SettingsForm::kService);
            });
    };
    Quarantine cached;
    cached.ScanAllObjects.value = true;
    cached.UseLowPriorityProcess.value = false;
    cached.UseLowPriorityProcess.policyValue = true;
    cached.UseLowPriorityProcess.locked = true;
    platform::unique_variant blob;
    ASSERT_TRUE(Orvex::detail::RecordToBytes(
        cached, blob.put(), [](const Quarantine& r, basalt::Serialization::IContainer& c) {
            Orvex::Settings::WriteRecord(r, c, Orvex::Settings::SettingsForm::kService);
        }));
    list.SetTaskSettings(id, GUID_NULL, Orvex::Loaded, S_OK, blob.get());
    {
        auto page = GeneralPage(*quarantine, false, false);
        snapcore_test::ModelessSheet sheet({page.get()});
        const HWND hwnd = page->m_hWnd;
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, 564))) << "the heuristic locked";
        Tick(hwnd, 497, true);
        EXPECT_TRUE(page->OnKillActive());
        EXPECT_TRUE(page->ApplySettings());
    }
    list.SetTaskSettings(id, GUID_NULL, Orvex::NotLoaded, S_OK, nullptr);
    {
        Orvex::CWaitDlg wait(Root().GetConnection().Connector().get(), 0, 8194, id, 0,
                             std::wstring());
        wait.DoModal(nullptr);
    }
    platform::unique_variant saved;
    HRESULT hr = S_OK;
    ASSERT_EQ(list.GetTaskSettings(id, GUID_NULL, &hr, saved.get()), Orvex::Loaded);
    Quarantine back;
    ASSERT_TRUE(read(*saved.get(), back));
    EXPECT_TRUE(back.UseLowPriorityProcess.value);
    EXPECT_FALSE(back.UseLowPriorityProcess.locked) << "replaced whole";
    EXPECT_FALSE(back.UseLowPriorityProcess.policyValue);
    EXPECT_TRUE(back.ScanAllObjects.value) << "the other fields kept";
}

}  // namespace
