// The updates group and its task items through the console host with the snap-in made by its
// class object, against the seeded service as a child process: the children's order, images and
// columns, the requests through the transfer slot, the items' texts, menus and toolbar by state
// and kind, a run started and stopped, the sheets and their pages, and the statistics page.
#include "updates_node.h"

#include "recording_console.h"
#include "rtp_task_fixture.h"
#include "sheet_pages.h"
#include "task_columns.h"
#include "upd_stat_page.h"

#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "connector_testing/worker_seams.h"
#include "consolesnap/module.h"
#include "datastruct/record_io.h"
#include "datastruct/task_statistics_ser.h"
#include "datastruct/variant_helpers.h"
#include "settings/predefined_tasks_settings.h"
#include "treepane/upd_state_page.h"
#include "ui_host/describe.h"

#include "controls/list_view.h"
#include "controls/property_sheet.h"
#include "kernel/text_conversion.h"
#include "mmc/console_host.h"
#include "testing/virtual_clock.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <locale>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Orvex::CUpdaterTaskItem;
using Orvex::CUpdatesNode;
using platform::mmc::MenuEntry;
using platform::mmc::MenuTarget;
using snapcore_test::Pump;
using snapcore_test::Utf8;
using snapcore_test::VisibleSheets;

std::wstring WindowText(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

std::wstring ListText(HWND list, int row, int column) {
    wchar_t buffer[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return buffer;
}

// The captions of the sheet's pages in order.
std::string PageCaptions(HWND sheet) {
    std::string out;
    const HWND tabs = PropSheet_GetTabControl(sheet);
    const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 128;
        SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        out += (i != 0 ? " | " : "") + Utf8(text);
    }
    return out;
}

// A state page control that records what the item hands it: the VARIANTs' types (a text in
// place of a record is shown in quotes) and the two texts and flag.
class RecordingStatePage final : public Orvex::IUpdStatePage {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
        if (out == nullptr) return E_POINTER;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, Orvex::IID_IUpdStatePage)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<Orvex::IUpdStatePage*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++refs_; }
    ULONG Release() noexcept override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT Init(int taskType, long* flag, IUnknown* callback) noexcept override {
        calls.push_back("Init " + std::to_string(taskType) + (flag == nullptr ? " no flag" : "") +
                        (callback == expectedCallback ? " own listener" : " other callback"));
        return S_OK;
    }
    HRESULT SetData(VARIANT state, VARIANT settings, VARIANT statistics, VARIANT runAs,
                    VARIANT predefined, BSTR schedule, BSTR next, long changed) noexcept override {
        std::string call = "SetData";
        for (const VARIANT* v : {&state, &settings, &statistics, &runAs, &predefined}) {
            call +=
                " " + (v->vt == VT_BSTR ? "\"" + Utf8(v->bstrVal) + "\"" : std::to_string(v->vt));
        }
        call += " [" + Utf8(schedule != nullptr ? schedule : L"") + "] [" +
                Utf8(next != nullptr ? next : L"") + "] " + std::to_string(changed);
        calls.push_back(call);
        return S_OK;
    }
    HRESULT SetHSMData(VARIANT) noexcept override { return S_OK; }

    std::vector<std::string> calls;
    IUnknown* expectedCallback = nullptr;

private:
    ~RecordingStatePage() = default;
    std::atomic<ULONG> refs_{1};
};

class UpdatesTest : public snapcore_test::RtpTaskTest {
protected:
    UpdatesTest() : RtpTaskTest(CUpdaterTaskItem::kBasesTask) {}

    void SetUp() override {
        RtpTaskTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(Updates().m_scopeDataItem.ID, 0) << Utf8(view_->DumpScopeTree());
        BeforeExpanding();
        if (HasFatalFailure()) return;
        ASSERT_EQ(view_->Expand(Updates().m_scopeDataItem.ID, true), S_OK);
        Pump();
    }

    // Runs after the group is in the tree and before it is first expanded.
    virtual void BeforeExpanding() {}

    CUpdatesNode& Updates() const { return *Root().GetChildren().updates; }
    IConsole* Console() const { return snapin_->m_spConsole.get(); }
    CUpdaterTaskItem* Child(const std::wstring& name) const {
        for (CUpdaterTaskItem* child : Updates().Children()) {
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
            out += " " + std::to_string(entry.command_id) +
                   ((entry.flags & MF_GRAYED) != 0 ? "-" : "+");
        }
        return out;
    }
    // Pumps, refreshing the group from the task list, until the condition holds.
    bool WaitFor(const std::function<bool()>& until) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            Root().GetConnection()->EnumTasks(0x4000, Impl().GetNotifyWindow());
            for (int i = 0; i < 10; ++i) {
                Pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            Updates().RefreshTaskStates(Console());
            if (until()) return true;
        }
        return false;
    }
    // The item's control made a recorder: OnInitOcx with it, the calls it got.
    platform::com_ptr<RecordingStatePage> Attach(CUpdaterTaskItem& item) {
        platform::com_ptr<RecordingStatePage> page;
        page.attach(new RecordingStatePage);
        page->expectedCallback = item.TaskPadListener();
        EXPECT_EQ(item.OnInitOcx(static_cast<Orvex::IUpdStatePage*>(page.get())), S_OK);
        return page;
    }
    // The statistics sheet of the database update that never ran, opened by its command.
    HWND OpenIdleStatistics() {
        CUpdaterTaskItem* bases = Child(L"Database update");
        if (bases == nullptr) return nullptr;
        EXPECT_EQ(bases->Task().RuntimeInfo.RuntimeTaskId, GUID_NULL);
        Select(*bases);
        EXPECT_EQ(bases->Command(32778, nullptr, CCT_SCOPE), S_OK);
        Pump();
        return VisibleSheets().size() == 1u ? VisibleSheets()[0] : nullptr;
    }
    void Transfer(const VARIANT& first) {
        platform::unique_variant none;
        Impl().GetServiceStateCache().SetTransferData(first, *none.get(), S_OK);
    }
};

// Catches the children not sorted by type, two tasks of one type reordered, the wrong images,
// the group's columns, menu or help topic wrong.
TEST_F(UpdatesTest, ChildrenByTypeImagesColumnsAndMenu) {
    const std::string tree = Utf8(view_->DumpScopeTree());
    std::vector<std::size_t> positions;
    for (const std::string name :
         {"Обновление", "Database update", "Nightly database update", "Program component update",
          "Copying updates", "Database rollback"}) {
        positions.push_back(tree.find(name));
        ASSERT_NE(positions.back(), std::string::npos) << name << "\n" << tree;
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << tree;
    std::string images;
    for (const CUpdaterTaskItem* child : Updates().Children()) {
        images += std::to_string(child->m_scopeDataItem.nImage) + " ";
    }
    EXPECT_EQ(images, "16 16 17 18 19 ");

    Select(Updates());
    const std::string pane = Utf8(view_->DumpResultPane());
    for (const char* column : {"Имя задачи", "Категория задачи", "Статус задачи", "Время запуска",
                               "Расписание", "Следующий запуск"}) {
        EXPECT_NE(pane.find(column), std::string::npos) << column << "\n" << pane;
    }
    EXPECT_TRUE(Updates().Shown());
    EXPECT_EQ(Menu(), " 32837+ 32839+");
    // Each item's status-bar text is the string of its own number.
    std::vector<MenuEntry> entries;
    ASSERT_EQ(view_->ContextMenu(MenuTarget::ScopeItem, &entries), S_OK);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Utf8(entries[0].name), "&Экспортировать параметры...");
    EXPECT_EQ(Utf8(entries[1].name), "И&мпортировать параметры...");
    for (const MenuEntry& entry : entries) {
        EXPECT_EQ(entry.insertion_point, CCM_INSERTIONPOINTID_PRIMARY_TOP);
        EXPECT_EQ(entry.status_text, ::LoadText(static_cast<UINT>(entry.command_id)))
            << entry.command_id;
    }
    EXPECT_EQ(Updates().GetHelpTopic(), 11150);
    EXPECT_EQ(Utf8(Child(L"Nightly database update")->ColumnText(1)), "Пользовательская");
    EXPECT_EQ(Utf8(Child(L"Database update")->ColumnText(1)), "Системная");
}

// Catches a state change that leaves the item as it was, an item update for a refresh that
// alters no text, and the console view refreshed while the group's list is hidden.
TEST_F(UpdatesTest, StateChangesUpdateTheItemAndOnlyTheShownList) {
    snapcore_test::ExpectStateChangesUpdateTheItem(
        Impl().GetTaskListCache(), [this] { return Child(L"Database update")->Task(); },
        [this](bool shown) { ASSERT_EQ(Updates().OnShow(nullptr, shown ? 1 : 0), S_OK); },
        [this](IConsole* console) { Updates().RefreshTaskStates(console); });
}

// The update tasks put into the cache in the order copy, rollback, the user's database update,
// modules, the system database update, and the group rebuilt from it before its expansion.
class UpdatesCreationOrderTest : public UpdatesTest {
protected:
    void BeforeExpanding() override {
        Orvex::CTaskListCache& cache = Impl().GetTaskListCache();
        std::vector<Orvex::TaskListEntry> entries;
        cache.GetTasksByTypeMask(0x4000, entries);
        for (const char* name : {"Copying updates", "Database rollback", "Nightly database update",
                                 "Program component update", "Database update"}) {
            const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
                return Utf8(e.Info.PersistentInfo.Name) == name;
            });
            ASSERT_NE(entry, entries.end()) << name;
            ASSERT_TRUE(cache.RemoveTask(entry->Info.PersistentInfo.PersistentTaskId)) << name;
            cache.AddOrUpdateTask(entry->Info);
        }
        ASSERT_TRUE(Updates().RebuildChildren());
        for (const CUpdaterTaskItem* child : Updates().Children()) {
            created_ += " " + Utf8(child->Task().PersistentInfo.Name);
        }
    }
    std::string created_;
};

// Catches the items not made in the cache's order, not sorted by type at expansion, and two
// database updates reordered by the sort.
TEST_F(UpdatesCreationOrderTest, ItemsMadeInCacheOrderAndInsertedByType) {
    EXPECT_EQ(created_,
              " Copying updates Database rollback Nightly database update Program component update"
              " Database update");
    const std::string tree = Utf8(view_->DumpScopeTree());
    std::vector<std::size_t> positions;
    for (const char* name : {"Nightly database update", "Database update",
                             "Program component update", "Copying updates", "Database rollback"}) {
        positions.push_back(tree.find(name));
        ASSERT_NE(positions.back(), std::string::npos) << name << "\n" << tree;
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << tree;
}

// Catches a request that is no text acted on, an unknown id reported as shown, and kind 27
// started or reported found without a system database update.
TEST_F(UpdatesTest, RequestsThroughTheTransferSlot) {
    platform::unique_variant none;
    Transfer(*none.get());
    EXPECT_EQ(Updates().ShowTaskProperties(Console()), E_INVALIDARG);
    EXPECT_EQ(Updates().RefreshTask(Console()), E_INVALIDARG);
    platform::unique_variant unknown = Orvex::detail::TextVariant(L"not a task id");
    Transfer(*unknown.get());
    EXPECT_EQ(Updates().ShowTaskProperties(Console()), E_UNEXPECTED);
    EXPECT_EQ(Updates().RefreshTask(Console()), S_OK);
    platform::unique_variant other =
        Orvex::detail::TextVariant(L"{0BADF00D-0000-0000-0000-000000000000}");
    Transfer(*other.get());
    EXPECT_EQ(Updates().ShowTaskProperties(Console()), E_UNEXPECTED);

    EXPECT_EQ(Updates().SelectSystemTask(Console(), Orvex::NodeKind::UpdatesGroup, true),
              (std::pair<bool, LONG>(false, 0)));
    const auto found =
        Updates().SelectSystemTask(Console(), Orvex::NodeKind::ModuleUpdateTask, false);
    EXPECT_TRUE(found.first);
    EXPECT_EQ(found.second, CUpdaterTaskItem::kModulesTask);
    EXPECT_EQ(view_->Selection(), Child(L"Program component update")->m_scopeDataItem.ID);

    // The rollback's properties request (kind 3 from its state page) opens its sheet.
    CUpdaterTaskItem* rollback = Child(L"Database rollback");
    ASSERT_NE(rollback, nullptr);
    EXPECT_EQ(rollback->ShowProperties(3), 0);
    EXPECT_EQ(Updates().ShowTaskProperties(Console()), S_OK);
    Pump();
    ASSERT_EQ(VisibleSheets().size(), 1u);
    EXPECT_EQ(PageCaptions(VisibleSheets()[0]), "Расписание | Дополнительно | Запуск с правами");
}

// Catches a task renamed at the service keeping its old name in the tree.
TEST_F(UpdatesTest, RenameAtTheServiceReachesTheTree) {
    CUpdaterTaskItem* nightly = Child(L"Nightly database update");
    ASSERT_NE(nightly, nullptr);
    Root().GetConnection()->UpdateTaskInfo(nightly->TaskId(), L"Evening database update", L"",
                                           Impl().GetNotifyWindow());
    EXPECT_TRUE(WaitFor([&] {
        return Utf8(view_->DumpScopeTree()).find("Evening database update") != std::string::npos;
    })) << Utf8(view_->DumpScopeTree());
    EXPECT_EQ(Utf8(view_->DumpScopeTree()).find("Nightly database update"), std::string::npos);
    EXPECT_EQ(Child(L"Evening database update"), nightly) << "the same item, renamed";
}

// Catches kind 27 starting or selecting anything but the system database update: with one the
// start (command 2) reaches the service and the task is selected; without one nothing starts
// and the group is selected.
TEST_F(UpdatesTest, SystemTaskKindStartsAndSelects) {
    CUpdaterTaskItem* bases = Child(L"Database update");
    ASSERT_NE(bases, nullptr);
    std::mutex mutex;
    std::vector<std::string> queued;
    Orvex::testing::SetCommandHook(
        *Root().GetConnection().operator->(),
        [&](Orvex::BLCommand& command, Orvex::CBLConnectorImpl*) {
            if (command.code != 2) return;
            std::scoped_lock lock(mutex);
            queued.push_back(std::to_string(command.code) + " " + Utf8(command.s1));
        });
    const auto commands = [&] {
        for (int i = 0;
             i < 5000 && Orvex::testing::QueuedCommands(*Root().GetConnection().operator->()) != 0;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Pump();
        std::scoped_lock lock(mutex);
        return std::exchange(queued, {});
    };
    commands();
    Root().SelectNode(Console(), static_cast<int>(Orvex::NodeKind::DatabaseUpdateTask), true);
    Pump();
    EXPECT_EQ(commands(), std::vector<std::string>{"2 " + Utf8(UuidToWString(bases->TaskId()))});
    EXPECT_EQ(view_->Selection(), bases->m_scopeDataItem.ID);

    // The system task made a user task: no system database update remains.
    Orvex::TaskInfo task = bases->Task();
    task.PersistentInfo.Category = static_cast<Orvex::TaskCategory>(2);
    Impl().GetTaskListCache().AddOrUpdateTask(task);
    Updates().RefreshTaskStates(Console());
    ASSERT_EQ(bases->Category(), 2);
    Root().SelectNode(Console(), static_cast<int>(Orvex::NodeKind::DatabaseUpdateTask), true);
    Pump();
    EXPECT_EQ(commands(), std::vector<std::string>{}) << "nothing started";
    EXPECT_EQ(view_->Selection(), Updates().m_scopeDataItem.ID);
    Orvex::testing::SetCommandHook(*Root().GetConnection().operator->(), nullptr);
}

// Catches the control given the wrong callback or flag, a VARIANT left out or in the wrong
// place, the texts not those of the list, a refresh not reaching the control, and a hidden
// control still fed.
TEST_F(UpdatesTest, StatePageControlGetsTheTaskData) {
    CUpdaterTaskItem* nightly = Child(L"Nightly database update");
    ASSERT_NE(nightly, nullptr);
    EXPECT_EQ(nightly->OnInitOcx(nullptr), E_INVALIDARG);
    const auto page = Attach(*nightly);
    // Replies that arrive while the loads wait may feed the control before the full data.
    ASSERT_GE(page->calls.size(), 2u);
    EXPECT_EQ(page->calls.front(), "Init 16385 no flag own listener");
    // State, settings, statistics (a record once its read is answered), run-as, no
    // predefined-task settings, the list's schedule and next start texts, nothing changed.
    const std::string tail =
        " 8209 0 [" + Utf8(nightly->ColumnText(4)) + "] [" + Utf8(nightly->ColumnText(5)) + "] 0";
    const auto full = [&](const std::string& call) {
        return call.find("SetData 8204 8209 ") == 0 && call.size() > tail.size() &&
               call.compare(call.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(full(page->calls.back())) << page->calls.back();
    const std::size_t fed = page->calls.size();
    static_cast<Orvex::Util::IRefreshSink*>(nightly)->OnRefresh();
    ASSERT_EQ(page->calls.size(), fed + 1);
    EXPECT_TRUE(full(page->calls.back())) << page->calls.back();
    ASSERT_EQ(nightly->OnShow(Console(), 0), S_OK);
    EXPECT_EQ(nightly->Control(), nullptr);
    static_cast<Orvex::Util::IRefreshSink*>(nightly)->OnRefresh();
    EXPECT_EQ(page->calls.size(), fed + 1) << "a hidden control is not fed";
}

// Catches the menu's journal request carrying the last run in place of the current one, the
// control's request not falling back to the last run, and a deleted task left in the tree.
TEST_F(UpdatesTest, OpenLogRequestsAndADeletedTask) {
    CUpdaterTaskItem* nightly = Child(L"Nightly database update");
    ASSERT_NE(nightly, nullptr);
    const Orvex::TaskInfo task = nightly->Task();
    const auto transferred = [this] {
        platform::unique_variant first, second;
        HRESULT hr = S_OK;
        Impl().GetServiceStateCache().GetTransferData(first.get(), second.get(), &hr);
        return Utf8(first->bstrVal) + " " + Utf8(second->bstrVal);
    };
    const std::string id = Utf8(UuidToWString(task.PersistentInfo.PersistentTaskId));
    ASSERT_EQ(nightly->Command(32843, nullptr, CCT_SCOPE), S_OK);
    EXPECT_EQ(transferred(), id + " " + Utf8(UuidToWString(task.RuntimeInfo.RuntimeTaskId)));
    EXPECT_EQ(nightly->OpenLog(0), 0);
    EXPECT_EQ(transferred(), id + " " + Utf8(UuidToWString(Orvex::detail::RunIdOf(task))));
    EXPECT_NE(Orvex::detail::RunIdOf(task), GUID_NULL);

    const auto page = Attach(*nightly);
    ASSERT_NE(nightly->RefreshWindow(), nullptr);
    const HWND refresh = nightly->RefreshWindow()->m_hWnd;
    ASSERT_TRUE(IsWindow(refresh));
    const std::size_t before = Updates().Children().size();
    Root().GetConnection()->DeleteTask(task.PersistentInfo.PersistentTaskId,
                                       task.RuntimeInfo.RuntimeTaskId, Impl().GetNotifyWindow());
    EXPECT_TRUE(WaitFor([&] { return Updates().Children().size() == before - 1; }));
    EXPECT_EQ(Utf8(view_->DumpScopeTree()).find("Nightly database update"), std::string::npos);
    // The deleted item's refresh window, and with it its timer, is gone.
    EXPECT_FALSE(IsWindow(refresh));
}

// Catches the schedule columns left shown while an on-demand task's settings failed with code 9
// of facility 4.
TEST_F(UpdatesTest, ScheduleColumnsHiddenWhenOnDemandTasksFail) {
    const auto shown = [this] {
        Select(*Child(L"Database update"));
        Select(Updates());
        return Utf8(view_->DumpResultPane());
    };
    const std::string before = shown();
    EXPECT_NE(before.find("| Расписание (125) | Следующий запуск (100)"), std::string::npos)
        << before;
    FailAnOnDemandTask();
    if (HasFatalFailure()) return;
    const std::string after = shown();
    EXPECT_NE(after.find("| Время запуска (120) | Расписание (-4) | Следующий запуск (-4)"),
              std::string::npos)
        << after;
}

// Catches the group's calls without the console's interfaces reported as done.
TEST_F(UpdatesTest, GroupCallsWithoutTheirArguments) {
    long allowed = CCM_INSERTIONALLOWED_TOP;
    const struct {
        const char* label;
        HRESULT got;
        HRESULT expected;
    } cases[] = {
        {"expand without a console",
         Updates().OnExpand(true, nullptr, Updates().m_scopeDataItem.ID), E_FAIL},
        {"collapse without a console", Updates().OnExpand(false, nullptr, 0), S_OK},
        {"images without a list", Updates().OnAddImages(nullptr), E_FAIL},
        {"menu without a callback", Updates().AddMenuItems(nullptr, &allowed, CCT_SCOPE),
         E_INVALIDARG},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.label;
}

// Catches the menu or toolbar of the wrong kind or state, the properties verb of a rollback, and
// the status bar's progress pane wrong.
TEST_F(UpdatesTest, MenusToolbarAndVerbsByKindAndState) {
    std::string dump;
    for (const wchar_t* name : {L"Database update", L"Nightly database update",
                                L"Program component update", L"Database rollback"}) {
        CUpdaterTaskItem* child = Child(name);
        ASSERT_NE(child, nullptr);
        Select(*child);
        dump += Utf8(name) + " state " + std::to_string(child->Task().RuntimeInfo.CurrentState) +
                ":" + Menu() + " | toolbar";
        for (UINT id : {32773u, 32774u}) {
            dump += " " + std::to_string(id) + (child->IsToolbarButtonEnabled(id) ? "+" : "-");
        }
        dump += std::string(" | properties ") +
                (child->GetPropertiesVerbState() == ENABLED ? "shown" : "hidden") + " | help " +
                std::to_string(child->GetHelpTopic()) + " | status bar " +
                Utf8(view_->StatusText()) + "\n";
    }
    EXPECT_EQ(dump, snapcore_test::Golden("updates_menus.txt", dump));
    LPOLESTR viewType = nullptr;
    long options = 0;
    ASSERT_EQ(Child(L"Database update")->GetResultViewType(&viewType, &options), S_OK);
    EXPECT_EQ(Utf8(viewType), "{8B8D426E-8305-4950-B9FA-6B278AEB100A}");
    EXPECT_EQ(options, 0x11);
    CoTaskMemFree(viewType);
}

// Catches a start that does not reach the service, the running state not shown with its percent
// on the status bar, the toolbar not following the run, and a stop that does not end it.
TEST_F(UpdatesTest, StartedFromTheToolbarRunsAndStops) {
    CUpdaterTaskItem* bases = Child(L"Database update");
    ASSERT_NE(bases, nullptr);
    Select(*bases);
    ASSERT_EQ(view_->ClickToolbarButton(32773), S_OK) << Utf8(view_->DumpControlbar());
    ASSERT_TRUE(WaitFor([&] { return bases->Task().RuntimeInfo.CurrentState == 3; }));
    EXPECT_EQ(Utf8(bases->ColumnText(2)).find("Выполняется"), 0u) << Utf8(bases->ColumnText(2));
    EXPECT_FALSE(bases->ColumnText(3).empty()) << "a running task shows its start";
    EXPECT_FALSE(bases->IsToolbarButtonEnabled(32773));
    EXPECT_TRUE(bases->IsToolbarButtonEnabled(32774));
    EXPECT_EQ(Menu(), " 32773- 32774+ 32843+ 32778+ 32782+ 32816+");
    EXPECT_EQ(Utf8(view_->StatusText()), "|%" + std::to_string(bases->Progress()));
    EXPECT_NE(bases->RefreshWindow()->m_hWnd, nullptr);

    // The statistics sheet follows the bytes the run receives.
    ASSERT_EQ(bases->Command(32778, nullptr, CCT_SCOPE), S_OK);
    Pump();
    ASSERT_EQ(VisibleSheets().size(), 1u);
    const HWND sheet = VisibleSheets()[0];
    EXPECT_EQ(WindowText(sheet), L"Статус выполнения задачи");
    const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    EXPECT_EQ(WindowText(GetDlgItem(page, 266)), L"Database update");
    const HWND list = GetDlgItem(page, 282);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(Utf8(ListText(list, 0, 0)), "Полученные данные");
    const std::wstring first = ListText(list, 0, 1);
    EXPECT_TRUE(WaitFor([&] { return ListText(list, 0, 1) != first; })) << Utf8(first);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDCANCEL)));
    // The same command again brings the open sheet forward.
    ASSERT_EQ(bases->Command(32778, nullptr, CCT_SCOPE), S_OK);
    Pump();
    EXPECT_EQ(VisibleSheets().size(), 1u);
    DestroyWindow(sheet);
    Pump();

    ASSERT_EQ(view_->ClickToolbarButton(32774), S_OK);
    // A stop may pass through a state that still shows its progress.
    ASSERT_TRUE(WaitFor([&] {
        const LONG state = bases->Task().RuntimeInfo.CurrentState;
        return state != 3 && state != 4 && state != 6 && state != 7 && state != 8 && state != 10;
    })) << bases->Task().RuntimeInfo.CurrentState;
    EXPECT_EQ(Utf8(view_->StatusText()), "|") << bases->Task().RuntimeInfo.CurrentState;
}

// Catches the sheets' pages out of order, the settings pages given to the rollback, and a
// second properties request opening a second sheet.
TEST_F(UpdatesTest, SheetsHoldTheirPagesInOrder) {
    std::string dump;
    for (const wchar_t* name :
         {L"Database update", L"Program component update", L"Copying updates"}) {
        CUpdaterTaskItem* child = Child(name);
        ASSERT_NE(child, nullptr);
        Select(*child);
        ASSERT_EQ(child->OpenPropertySheet(Console()), S_OK);
        Pump();
        ASSERT_EQ(VisibleSheets().size(), 1u);
        const HWND sheet = VisibleSheets()[0];
        dump += Utf8(name) + ": " + PageCaptions(sheet) + " / " +
                Utf8(WindowText(GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), 266))) + "\n";
        ASSERT_EQ(child->OpenPropertySheet(Console()), S_OK);
        Pump();
        EXPECT_EQ(VisibleSheets().size(), 1u);
        DestroyWindow(sheet);
        Pump();
    }
    CUpdaterTaskItem* bases = Child(L"Database update");
    for (const auto& [command, kind] : {std::pair<long, const char*>{32782, "schedule"},
                                        std::pair<long, const char*>{32816, "run as"}}) {
        ASSERT_EQ(bases->Command(command, nullptr, CCT_SCOPE), S_OK);
        Pump();
        ASSERT_EQ(VisibleSheets().size(), 1u);
        const HWND sheet = VisibleSheets()[0];
        dump +=
            std::string(kind) + ": " + Utf8(WindowText(sheet)) + ": " + PageCaptions(sheet) + "\n";
        DestroyWindow(sheet);
        Pump();
    }
    EXPECT_EQ(dump, snapcore_test::Golden("updates_sheets.txt", dump));
}

// The state page of a task that never ran and its full sheet as a person's tools see them.
TEST_F(UpdatesTest, AccessibleTrees) {
    const auto tree = [](HWND window) {
        return platform::WideToUtf8(platform::ui_host::Describe(window)).value_or("?");
    };
    CUpdaterTaskItem* copy = Child(L"Copying updates");
    ASSERT_NE(copy, nullptr);
    Select(*copy);
    ASSERT_NE(view_->ControlWindow(), nullptr) << Utf8(view_->DumpResultPane());
    const std::string page = tree(view_->ControlWindow());
    EXPECT_EQ(page, snapcore_test::Golden("updates_state_page.tree", page));
    ASSERT_EQ(copy->OpenPropertySheet(Console()), S_OK);
    Pump();
    ASSERT_EQ(VisibleSheets().size(), 1u);
    const HWND sheet = VisibleSheets()[0];
    const std::string dump = tree(sheet);
    EXPECT_EQ(dump, snapcore_test::Golden("updates_full_sheet.tree", dump));
    DestroyWindow(sheet);
    Pump();
}

// Catches section 8's lock not shown as "Запрещен политикой", or shown for a group task.
TEST_F(UpdatesTest, SchedulingForbiddenByPolicy) {
    Orvex::Settings::PredefinedTasksSettings settings;
    settings.EnableUpdateTasksScheduling.locked = true;
    settings.EnableUpdateTasksScheduling.value = true;
    settings.EnableUpdateTasksScheduling.policyValue = false;
    SetPredefined(settings);
    CUpdaterTaskItem* bases = Child(L"Database update");
    ASSERT_NE(bases, nullptr);
    Orvex::TaskInfo task = bases->Task();
    bases->UpdateFromTaskInfo(task);
    EXPECT_EQ(Utf8(bases->ColumnText(5)), "Запрещен политикой");
    task.PersistentInfo.Category = static_cast<Orvex::TaskCategory>(3);
    bases->UpdateFromTaskInfo(task);
    EXPECT_NE(Utf8(bases->ColumnText(5)), "Запрещен политикой");
    settings.EnableUpdateTasksScheduling.locked = false;
    SetPredefined(settings);
    task.PersistentInfo.Category = static_cast<Orvex::TaskCategory>(1);
    task.ActualSchedule.Enable = true;
    task.ActualSchedule.Frequency = Orvex::Settings::TaskSchedule::kAfterBasesUpdate;
    bases->UpdateFromTaskInfo(task);
    EXPECT_EQ(Utf8(bases->ColumnText(5)), "После обновления баз");
    task.ActualSchedule.Enable = false;
    bases->UpdateFromTaskInfo(task);
    EXPECT_EQ(Utf8(bases->ColumnText(5)), "");
}

// Catches the module rows missing, keys 8 and 2 not added (or key 8 read from a record of minor
// version 0), an error row that stays after a good read, the database update's single row, and
// Cancel left in place of OK.
TEST_F(UpdatesTest, StatisticsPageRowsErrorRowAndRecovery) {
    Orvex::CUpdStatPage page(Root().GetConnection(), CUpdaterTaskItem::kModulesTask,
                             Child(L"Program component update")->TaskId());
    page.SetAutoDelete(false);
    page.SetTaskName(L"Program component update");
    snapcore_test::ModelessSheet sheet({&page});
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet.get(), IDCANCEL)));
    EXPECT_EQ(WindowText(page.GetDlgItem(266)), L"Program component update");
    const HWND list = page.GetDlgItem(282);
    const auto rows = [list] {
        std::string out;
        const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            out += Utf8(ListText(list, row, 0)) + " = " + Utf8(ListText(list, row, 1)) + "\n";
        }
        return out;
    };
    Orvex::UpdateTaskStatistics record;
    record.State.BytesReceived = 1536;
    record.CriticalAvailable = 3;
    record.PlannedAvailable = 5;
    record.Counter4 = 9;
    record.ApplyErrors = 1;
    record.MoreCriticalAvailable = 4;
    page.SetModuleStatistics(record, S_OK);
    EXPECT_EQ(rows(),
              "Полученные данные = 1.5 КБ\nДоступно критических обновлений = 7\n"
              "Доступно плановых обновлений = 5\nОшибок применения обновлений = 1\n");
    page.SetModuleStatistics(record, E_ACCESSDENIED);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(Utf8(ListText(list, 0, 0)).find("Не удалось получить данные. ("), 0u) << rows();
    page.SetModuleStatistics(record, E_FAIL);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    // A record of minor version 0 has no key 8: key 2 alone.
    namespace S = basalt::Serialization;
    const auto tree = S::StlDTree::CreateContainer();
    S::WriteVersion(*tree, S::kVersionInfoTag, 1, 0);
    {
        const auto nested = tree->CreateContainer(S::Tag(1, L""));
        S::WriteVersion(*nested, S::kVersionInfoTag, 1, 0);
        nested->Put(S::Tag(1, L""), ULONG{0});
    }
    for (std::uint32_t key = 2; key <= 5; ++key)
        tree->Put(S::Tag(key, L""), ULONG{key == 2 ? 2u : 0u});
    tree->Put(S::Tag(6, L""), false);
    tree->Put(S::Tag(7, L""), false);
    std::vector<char> bytes;
    ASSERT_TRUE(tree->GetBinary(bytes, false));
    platform::unique_variant blob;
    ASSERT_TRUE(BinaryToVariant(bytes, blob.put()));
    page.SetStatisticsBlob(*blob.get(), S_OK);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 4);
    EXPECT_EQ(Utf8(ListText(list, 1, 1)), "2");

    Orvex::CUpdStatPage bases(Root().GetConnection(), CUpdaterTaskItem::kBasesTask,
                              Child(L"Database update")->TaskId());
    bases.SetAutoDelete(false);
    snapcore_test::ModelessSheet basesSheet({&bases});
    // The service's own answer to the page's first read may come at any time; the rows of a
    // database update are those of a good read.
    Orvex::UpdateTaskState state;
    state.BytesReceived = 2048;
    bases.SetStatistics(state, S_OK);
    EXPECT_EQ(Utf8(ListText(bases.GetDlgItem(282), 0, 0)), "Полученные данные");
    EXPECT_EQ(SendMessageW(bases.GetDlgItem(282), LVM_GETITEMCOUNT, 0, 0), 1);
}

// Catches a task that never ran shown as a failed read: its statistics sheet holds the one
// received data row of 0 bytes.
TEST_F(UpdatesTest, StatisticsOfATaskThatNeverRan) {
    const HWND sheet = OpenIdleStatistics();
    ASSERT_NE(sheet, nullptr);
    const HWND list = GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), 282);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ListText(list, 0, 1).empty() && std::chrono::steady_clock::now() < end) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(Utf8(ListText(list, 0, 0)), "Полученные данные");
    const std::string dump = platform::WideToUtf8(platform::ui_host::Describe(sheet)).value_or("?");
    EXPECT_EQ(dump, snapcore_test::Golden("updates_statistics_idle.tree", dump));
    DestroyWindow(sheet);
    Pump();
}

// The service answers every statistics read of an update task with code 9 of the interface
// facility.
class UpdatesCode9Test : public UpdatesTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-update-statistics", "80040009"};
    }
};

// Catches code 9 passed over for a task that never ran: the statistics sheet shows the error row.
TEST_F(UpdatesCode9Test, StatisticsFailureShownForATaskThatNeverRan) {
    const HWND sheet = OpenIdleStatistics();
    ASSERT_NE(sheet, nullptr);
    const HWND list = GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), 282);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(Utf8(ListText(list, 0, 0)).find("Не удалось получить данные. ("), 0u)
        << Utf8(ListText(list, 0, 0));
    DestroyWindow(sheet);
    Pump();
}

// Catches a failed statistics read of a run not reaching the control as error text 231 with
// its reason.
TEST_F(UpdatesCode9Test, StatePageControlGetsTheStatisticsError) {
    CUpdaterTaskItem* bases = Child(L"Database update");
    ASSERT_NE(bases, nullptr);
    ASSERT_EQ(bases->StartTask(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return bases->Task().RuntimeInfo.RuntimeTaskId != GUID_NULL; }));
    const auto page = Attach(*bases);
    ASSERT_EQ(bases->OnShow(Console(), 1), S_OK) << "the console shows the item after its control";
    // The read is answered after the control is set up; the answer feeds it again.
    const std::string error = "SetData 8204 8209 \"Не удалось получить данные. Причина: ";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (page->calls.back().find(error) != 0 && std::chrono::steady_clock::now() < end) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string& data = page->calls.back();
    EXPECT_EQ(data.find("SetData 8204 8209 \"Не удалось получить данные. Причина: "), 0u) << data;
    EXPECT_NE(data.find(".\" 8209 0 ["), std::string::npos) << data;
    bases->OnShow(Console(), 0);
}

// A group database update task and a running temporary module update beside the others.
class UpdateKindsTest : public UpdatesTest {
protected:
    std::vector<std::string> DaemonArguments() const override { return {"--seed-update-kinds"}; }
};

// Catches a group task's start and stop offered, a temporary task removed and added again on
// every refresh (it has no persistent id to be matched by), and its schedule, run-as and
// properties offered.
TEST_F(UpdateKindsTest, GroupAndTemporaryTasks) {
    CUpdaterTaskItem* group = Child(L"Group database update");
    CUpdaterTaskItem* temporary = Child(L"Temporary component update");
    ASSERT_NE(group, nullptr);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(Utf8(group->ColumnText(1)), "Групповая");
    EXPECT_EQ(temporary->TaskId(), GUID_NULL);
    std::string dump;
    for (CUpdaterTaskItem* child : {group, temporary}) {
        Select(*child);
        dump += Utf8(child->m_bstrDisplayName) + " state " +
                std::to_string(child->Task().RuntimeInfo.CurrentState) + ":" + Menu() +
                " | toolbar";
        for (UINT id : {32773u, 32774u}) {
            dump += " " + std::to_string(id) + (child->IsToolbarButtonEnabled(id) ? "+" : "-");
        }
        dump += std::string(" | properties ") +
                (child->GetPropertiesVerbState() == ENABLED ? "shown" : "hidden") + "\n";
    }
    EXPECT_EQ(dump, snapcore_test::Golden("updates_kinds.txt", dump));

    const std::size_t count = Updates().Children().size();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WaitFor([] { return true; }));
        EXPECT_EQ(Updates().Children().size(), count);
        EXPECT_EQ(Child(L"Temporary component update"), temporary) << "kept, not made again";
    }
    // A double click on the temporary task opens its own view.
    Select(Updates());
    EXPECT_EQ(temporary->OnDblClick(Console()), S_OK);
    Pump();
    EXPECT_EQ(view_->Selection(), temporary->m_scopeDataItem.ID);
}

// The service cannot read the update tasks' settings.
class UpdatesUnreadableTest : public UpdatesTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-update-reads", "80070005"};
    }
};

// Catches the full sheet built on settings that could not be loaded, the error page without the
// reason and its full stop, and the rollback (which has no settings) failing with them.
TEST_F(UpdatesUnreadableTest, FullSheetShowsOneErrorPage) {
    CUpdaterTaskItem* bases = Child(L"Database update");
    ASSERT_NE(bases, nullptr);
    Select(*bases);
    ASSERT_EQ(bases->OpenPropertySheet(Console()), S_OK);
    Pump();
    ASSERT_EQ(VisibleSheets().size(), 1u);
    HWND sheet = VisibleSheets()[0];
    EXPECT_EQ(PageCaptions(sheet), "Ошибка");
    const std::string text = Utf8(WindowText(GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), 580)));
    EXPECT_EQ(text.find("Не удалось загрузить параметры. Причина: "), 0u) << text;
    EXPECT_GT(text.size(), std::string("Не удалось загрузить параметры. Причина: .").size());
    EXPECT_EQ(text.back(), '.') << text;
    DestroyWindow(sheet);
    Pump();

    CUpdaterTaskItem* rollback = Child(L"Database rollback");
    ASSERT_NE(rollback, nullptr);
    ASSERT_EQ(rollback->OpenPropertySheet(Console()), S_OK);
    Pump();
    ASSERT_EQ(VisibleSheets().size(), 1u);
    sheet = VisibleSheets()[0];
    EXPECT_EQ(PageCaptions(sheet), "Расписание | Дополнительно | Запуск с правами");
    DestroyWindow(sheet);
    Pump();
}

// Catches settings that could not be loaded not reaching the control as error text 165 with its
// reason.
TEST_F(UpdatesUnreadableTest, StatePageControlGetsTheLoadError) {
    CUpdaterTaskItem* bases = Child(L"Database update");
    ASSERT_NE(bases, nullptr);
    const auto page = Attach(*bases);
    ASSERT_GE(page->calls.size(), 2u);
    const std::string& data = page->calls.back();
    EXPECT_EQ(data.find("SetData 8204 \"Не удалось загрузить параметры. Причина: "), 0u) << data;
    EXPECT_NE(data.find(".\" 0 8209 0 ["), std::string::npos) << data;
    bases->OnShow(Console(), 0);
}

// The service's section 8 switches the update tasks' scheduling off by a policy; a group task
// beside them.
class UpdatesSchedulingLockedTest : public UpdatesTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--seed-update-kinds", "--lock-update-scheduling"};
    }
};

// Catches the service's lock not shown in the list or on the schedule page, the page's switch
// left to the user, and a group task shown as forbidden.
TEST_F(UpdatesSchedulingLockedTest, ListAndSchedulePageObeyTheLock) {
    CUpdaterTaskItem* bases = Child(L"Database update");
    CUpdaterTaskItem* group = Child(L"Group database update");
    ASSERT_NE(bases, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(Utf8(bases->ColumnText(5)), "Запрещен политикой");
    EXPECT_NE(Utf8(group->ColumnText(5)), "Запрещен политикой");
    const auto control = Attach(*bases);
    const std::string& data = control->calls.back();
    EXPECT_EQ(data.substr(data.size() - std::string("[Запрещен политикой] 0").size()),
              "[Запрещен политикой] 0")
        << "the control's next start text";
    bases->OnShow(Console(), 0);
    Select(*bases);
    ASSERT_EQ(bases->Command(32782, nullptr, CCT_SCOPE), S_OK);
    Pump();
    ASSERT_EQ(VisibleSheets().size(), 1u);
    const HWND page = PropSheet_GetCurrentPageHwnd(VisibleSheets()[0]);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 342))) << "the schedule's switch";
    EXPECT_EQ(Utf8(WindowText(GetDlgItem(page, 372))), "Запрещен политикой");
}

// Catches the separator left out under a locale that groups, or put in under the classic one.
TEST(UpdStatNumbers, GroupedByTheGlobalLocale) {
    struct Grouping : std::numpunct<wchar_t> {
        wchar_t do_thousands_sep() const override { return L' '; }
        std::string do_grouping() const override { return "\3"; }
    };
    EXPECT_EQ(Orvex::GroupedNumber(1234567), L"1234567");
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    const struct {
        ULONGLONG value;
        const wchar_t* text;
    } cases[] = {{0, L"0"}, {999, L"999"}, {1000, L"1 000"}, {1234567, L"1 234 567"}};
    for (const auto& c : cases) EXPECT_EQ(Orvex::GroupedNumber(c.value), c.text) << c.value;
    std::locale::global(old);
}

}  // namespace

namespace {

// The statistics page on a connection of its own whose commands a hook answers, on the virtual
// clock.
class UpdStatFeed : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = snapcore_test::OwnConnection(L"update-stat-host");
        Orvex::TaskInfo info;
        info.PersistentInfo.PersistentTaskId = kTask;
        info.PersistentInfo.Type = static_cast<Orvex::TaskType>(CUpdaterTaskItem::kModulesTask);
        info.RuntimeInfo.RuntimeTaskId = kRun;
        connection_->GetImpl()->GetTaskListCache().AddOrUpdateTask(info);
        Orvex::testing::SetCommandHook(
            *connection_.operator->(), [this](Orvex::BLCommand&, Orvex::CBLConnectorImpl* impl) {
                std::scoped_lock lock(mutex_);
                ++asked_;
                platform::unique_variant reply;
                Orvex::detail::RecordToBytes(answer_, reply.get(),
                                             Orvex::SerializeUpdateStatistics);
                impl->GetTaskListCache().SetTaskStatistics(kTask, kRun, *reply.get(), result_);
            });
    }
    void TearDown() override { Orvex::testing::SetCommandHook(*connection_.operator->(), nullptr); }
    // The system module update, running, put into the connection's task list.
    Orvex::TaskInfo RunningInCache() {
        Orvex::TaskInfo info;
        info.PersistentInfo.PersistentTaskId = kTask;
        info.PersistentInfo.Type = static_cast<Orvex::TaskType>(CUpdaterTaskItem::kModulesTask);
        info.PersistentInfo.Category = static_cast<Orvex::TaskCategory>(1);
        info.RuntimeInfo.RuntimeTaskId = kRun;
        info.RuntimeInfo.CurrentState = 3;
        connection_->GetImpl()->GetTaskListCache().AddOrUpdateTask(info);
        return info;
    }
    // Moves the clock, lets the worker run what the timer queued and delivers its reply; the
    // number of requests meanwhile.
    int After(std::chrono::milliseconds step) {
        clock_.Advance(step);
        Pump();
        for (int i = 0; i < 5000 && Orvex::testing::QueuedCommands(*connection_.operator->()) != 0;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Pump();
        std::scoped_lock lock(mutex_);
        return std::exchange(asked_, 0);
    }

    static constexpr GUID kTask = {0x71, 0x72, 0x73, {1, 2, 3, 4, 5, 6, 7, 8}};
    static constexpr GUID kRun = {0x81, 0x82, 0x83, {1, 2, 3, 4, 5, 6, 7, 8}};
    platform::testing::VirtualClock clock_;
    Orvex::ConnectionHolder connection_;
    std::mutex mutex_;
    int asked_ = 0;
    Orvex::UpdateTaskStatistics answer_;
    HRESULT result_ = S_OK;
};

// Catches no request at opening, the remote period used locally (or the other way round), a
// reply not shown, and an error row that stays after a good reply.
TEST_F(UpdStatFeed, AskedAtOpeningThenByPeriod) {
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote);
        Orvex::testing::SetConnectTarget(*connection_->GetImpl(), !remote,
                                         remote ? L"update-stat-host" : L"", false);
        answer_.State.BytesReceived = remote ? 2048 : 512;
        Orvex::CUpdStatPage page(connection_, CUpdaterTaskItem::kModulesTask, kTask);
        page.SetAutoDelete(false);
        snapcore_test::ModelessSheet sheet({&page});
        const auto period = std::chrono::milliseconds(remote ? 3000 : 1000);
        EXPECT_EQ(After(std::chrono::milliseconds(0)), 1) << "once at opening";
        EXPECT_EQ(page.BytesReceived(), remote ? 2048u : 512u);
        EXPECT_EQ(After(period - std::chrono::milliseconds(1)), 0);
        EXPECT_EQ(After(std::chrono::milliseconds(1)), 1);
        result_ = E_ACCESSDENIED;
        EXPECT_EQ(After(period), 1);
        EXPECT_EQ(page.state(), E_ACCESSDENIED);
        EXPECT_EQ(SendMessageW(page.GetDlgItem(282), LVM_GETITEMCOUNT, 0, 0), 1);
        result_ = S_OK;
        EXPECT_EQ(After(period), 1);
        EXPECT_EQ(SendMessageW(page.GetDlgItem(282), LVM_GETITEMCOUNT, 0, 0), 4);
    }
}

// Catches a running item not polling on its timer, the remote period used locally (or the other
// way round), and a finished run still polled.
TEST_F(UpdStatFeed, RunningItemPollsOnItsTimer) {
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote);
        Orvex::testing::SetConnectTarget(*connection_->GetImpl(), !remote,
                                         remote ? L"update-stat-host" : L"", false);
        Orvex::TaskInfo info = RunningInCache();
        CComObject<CUpdaterTaskItem>* item = nullptr;
        ASSERT_EQ(CComObject<CUpdaterTaskItem>::CreateInstance(&item), S_OK);
        static_cast<IUnknown*>(item)->AddRef();
        item->Init(connection_, info);
        ASSERT_EQ(item->OnShow(nullptr, 1), S_OK);
        EXPECT_GE(After(std::chrono::milliseconds(0)), 1) << "asked at showing";
        const auto period = std::chrono::milliseconds(remote ? 6000 : 3000);
        EXPECT_EQ(After(period - std::chrono::milliseconds(1)), 0);
        EXPECT_EQ(After(std::chrono::milliseconds(1)), 1);
        EXPECT_EQ(After(period), 1);
        info.RuntimeInfo.CurrentState = 12;
        item->UpdateFromTaskInfo(info);
        EXPECT_EQ(After(std::chrono::milliseconds(0)), 1) << "a finished run asks once";
        EXPECT_EQ(After(period * 2), 0) << "and is not polled";
        item->OnShow(nullptr, 0);
        static_cast<IUnknown*>(item)->Release();
    }
}

// Catches a task deleted at the service whose item, still held elsewhere (an open sheet), keeps
// polling on its timer once the group removed it.
TEST_F(UpdStatFeed, RemovedItemStopsPolling) {
    Orvex::testing::SetConnectTarget(*connection_->GetImpl(), true, L"", false);
    Orvex::CTaskListCache& cache = connection_->GetImpl()->GetTaskListCache();
    RunningInCache();
    CUpdatesNode group;
    group.SetConnection(connection_);
    ASSERT_TRUE(group.RebuildChildren());
    ASSERT_EQ(group.Children().size(), 1u);
    CUpdaterTaskItem* item = group.Children()[0];
    static_cast<IUnknown*>(item)->AddRef();
    ASSERT_EQ(item->OnShow(nullptr, 1), S_OK);
    EXPECT_GE(After(std::chrono::milliseconds(0)), 1);
    const auto period = std::chrono::milliseconds(3000);
    EXPECT_EQ(After(period), 1) << "polled while listed";

    std::vector<std::string> journal;
    const auto console = platform::MakeRefCounted<snapcore_test::RecordingConsole>(&journal);
    ASSERT_TRUE(cache.RemoveTask(kTask));
    group.RefreshTaskStates(console.get());
    EXPECT_TRUE(group.Children().empty());
    EXPECT_EQ(After(period * 3), 0) << "no request after the removal";
    static_cast<IUnknown*>(item)->Release();
}

}  // namespace
