// The Isilon task nodes against the service as a child process: their menu and toolbar by state
// and for a group task, the policy over their start, the sheet each opens once through the
// transfer slot, and the "Общие" page's levels, port, identifier and the records it sends.
#include "isilon_node.h"
#include "isilon_page.h"
#include "nas_top_node.h"
#include "recording_console.h"
#include "rtp_task_fixture.h"
#include "sheet_pages.h"
#include "task_columns.h"

#include "basalt/util/uuid_text.h"
#include "settings/scan_security_level.h"
#include "treepane/new_state_page.h"

#include "controls/property_sheet.h"
#include "controls/tab_control.h"
#include "controls/trackbar.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>

namespace {

namespace S = Orvex::Settings;
using Orvex::CIsilonTaskNode;
using Orvex::CIsilonTaskPage;
using Orvex::CNASTopNode;
using Orvex::IID_INewStatePage;
using Orvex::INewStatePage;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using platform::ui_host::QuestionKind;
using snapcore_test::Pump;
using snapcore_test::Utf8;

class IsilonTest : public snapcore_test::RtpTaskTest {
protected:
    IsilonTest() : RtpTaskTest(CIsilonTaskNode::kTaskType) {}

    void SetUp() override {
        RtpTaskTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(view_->Expand(Nas().m_scopeDataItem.ID, true), S_OK);
        Pump();
    }

    CNASTopNode& Nas() const { return *Root().GetChildren().nas; }
    // The node of the stand-in's task of the category: 1 the predefined one, 2 the user's.
    CIsilonTaskNode& Node(int category) const {
        for (CIsilonTaskNode* node : Nas().IsilonNodes()) {
            if (static_cast<int>(node->GetTaskInfo().PersistentInfo.Category) == category) {
                return *node;
            }
        }
        ADD_FAILURE() << "no Isilon task of category " << category;
        return *Nas().IsilonNodes().front();
    }
    std::string Commands(CIsilonTaskNode& node) {
        std::string out;
        for (UINT id : {32773u, 32774u, 32843u, 32837u, 32839u}) {
            UINT flags = 0;
            node.UpdateMenuState(id, nullptr, &flags);
            out += std::to_string(id) + ((flags & MF_GRAYED) != 0 ? " grayed" : "") + ",";
        }
        out += " buttons";
        for (UINT id : {32773u, 32774u}) {
            if (node.UpdateToolbarButton(id, ENABLED) != FALSE) out += " " + std::to_string(id);
        }
        return out;
    }
    // The task's settings as the service holds them.
    S::ICAPScannerSettings Stored(const GUID& id) {
        Impl().GetTaskListCache().SetTaskSettings(id, GUID_NULL, Orvex::Requested, S_OK, nullptr);
        {
            Orvex::CWaitDlg wait(Root().GetConnection().Connector().get(), 0, 514, id, 0,
                                 std::wstring());
            wait.DoModal(nullptr);
        }
        platform::unique_variant blob;
        HRESULT hr = S_OK;
        Impl().GetTaskListCache().GetTaskSettings(id, GUID_NULL, &hr, blob.get());
        S::ICAPScannerSettings record;
        EXPECT_TRUE(Orvex::ReadICAPScannerSettingsFromVariant(*blob.get(), record));
        return record;
    }
    void Store(const GUID& id, const S::ICAPScannerSettings& record) {
        platform::unique_variant blob;
        ASSERT_TRUE(Orvex::WriteICAPScannerSettingsToVariant(record, blob.put()));
        Impl().GetTaskListCache().SetTaskSettings(id, GUID_NULL, Orvex::Modified, S_OK, blob.get());
        Orvex::CWaitDlg wait(Root().GetConnection().Connector().get(), 1, 514, id, 0,
                             std::wstring());
        wait.DoModal(nullptr);
        // Saved, or already read again by a refresh of the task list.
        HRESULT hr = S_OK;
        const Orvex::CacheDataState state =
            Impl().GetTaskListCache().GetTaskSettings(id, GUID_NULL, &hr, nullptr);
        ASSERT_TRUE(state == Orvex::Saved || state == Orvex::Loaded) << state;
        ASSERT_EQ(Stored(id), record);
    }
    Orvex::CacheDataState CacheState(const GUID& id) {
        HRESULT hr = S_OK;
        return Impl().GetTaskListCache().GetTaskSettings(id, GUID_NULL, &hr, nullptr);
    }
    HWND OpenPage(CIsilonTaskNode& node) {
        EXPECT_EQ(node.ShowProperties(nullptr), S_OK);
        return CurrentSheetPage(0);
    }
    // The sheet's OK as a person presses it; its message boxes answered by the caller's script.
    void PressOk() {
        SheetDriver(sheet_).Ok();
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    }
    // The text of the page's control, or of the window itself for id -1.
    static std::wstring Text(HWND page, int id) {
        wchar_t text[4096] = {};
        if (id == -1) {
            GetWindowTextW(page, text, 4096);
        } else {
            GetDlgItemTextW(page, id, text, 4096);
        }
        return text;
    }
    static void Type(HWND page, int id, const std::wstring& text) {
        SetFocus(GetDlgItem(page, id));
        SendDlgItemMessageW(page, id, EM_SETSEL, 0, -1);
        DialogDriver(page).Type(text);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    }
    // Chooses the level whose item carries it, as a person does: the selection, then the
    // notification.
    static void ChooseLevel(HWND page, LONG level) {
        const HWND combo = GetDlgItem(page, CIsilonTaskPage::kSecurityLevelId);
        const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) != level) continue;
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            SendMessageW(page, WM_COMMAND,
                         MAKEWPARAM(CIsilonTaskPage::kSecurityLevelId, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(combo));
            ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
            return;
        }
        ADD_FAILURE() << "no item of level " << level;
    }
    static LONG SelectedLevel(HWND page) {
        const HWND combo = GetDlgItem(page, CIsilonTaskPage::kSecurityLevelId);
        const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        return selected == CB_ERR ? -1
                                  : static_cast<LONG>(SendMessageW(
                                        combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
    }
    // Pumps until the condition holds, at most ten seconds.
    static bool PumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    static const S::IcapScanSettings& FirstArea(const S::ICAPScannerSettings& record) {
        return record.ScanScope.value.front()->ScanSettings;
    }
};

// Catches start or stop offered in a state where the task cannot take it, a group task whose
// start and stop are offered, and the journal, export or import ever greyed.
TEST_F(IsilonTest, MenuAndToolbarByStateAndForAGroupTask) {
    CIsilonTaskNode& node = Node(2);
    std::string dump;
    for (LONG state : {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 12, 13}) {
        Orvex::TaskInfo info = node.GetTaskInfo();
        info.RuntimeInfo.CurrentState = state;
        node.ApplyTaskInfo(info);
        dump += "state " + std::to_string(state) + ": " + Commands(node) + "\n";
    }
    Orvex::TaskInfo group = node.GetTaskInfo();
    group.PersistentInfo.Category = Orvex::TaskCategory{3};
    group.RuntimeInfo.CurrentState = 0;
    node.ApplyTaskInfo(group);
    dump += "group task: " + Commands(node) + "\n";
    // The menu as the console builds it from resource 638.
    ASSERT_EQ(view_->Select(Node(1).m_scopeDataItem.ID), S_OK);
    Pump();
    std::vector<platform::mmc::MenuEntry> entries;
    EXPECT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
    for (const auto& entry : entries) {
        if (entry.command_id >= 32773) {
            dump += std::to_string(entry.command_id) + " " + Utf8(entry.name) + "\n";
        }
    }
    EXPECT_EQ(dump, snapcore_test::Golden("isilon_commands.txt", dump));
}

// Catches the console's toolbar 292 showing buttons other than start and stop, or their states
// not following the task's state or its group category once the node updates them.
TEST_F(IsilonTest, ToolbarAsTheConsoleShowsItByState) {
    CIsilonTaskNode& node = Node(2);
    ASSERT_EQ(view_->Select(node.m_scopeDataItem.ID), S_OK);
    Pump();
    Orvex::TaskInfo info = node.GetTaskInfo();
    std::string dump = "selected:\n" + Utf8(view_->DumpControlbar());
    for (LONG state : {0L, 1L, 3L, 4L, 12L}) {
        info.RuntimeInfo.CurrentState = state;
        node.ApplyTaskInfo(info);
        node.UpdateToolbarButtons();
        dump += "state " + std::to_string(state) + ":\n" + Utf8(view_->DumpControlbar());
    }
    info.PersistentInfo.Category = Orvex::TaskCategory{3};
    info.RuntimeInfo.CurrentState = 0;
    node.ApplyTaskInfo(info);
    node.UpdateToolbarButtons();
    dump += "group task:\n" + Utf8(view_->DumpControlbar());
    EXPECT_EQ(dump, snapcore_test::Golden("isilon_toolbar.txt", dump));
}

// Catches the policy's suffixes missing or shown without a lock, a mode-2 schedule other than
// at application start, and "Запрещен политикой" for a group task.
TEST_F(IsilonTest, PolicyOverTheStartNamesAndSchedules) {
    std::string dump;
    for (LONG mode : {0L, 1L, 2L, 3L}) {
        S::PredefinedTasksSettings settings;
        settings.ICAPSCannerStartOptions.locked = mode != 0;
        settings.ICAPSCannerStartOptions.policyValue.Mode = mode;
        settings.ICAPSCannerStartOptions.policyValue.Schedule.Enable = true;
        SetPredefined(settings);
        for (int category : {2, 3}) {
            CIsilonTaskNode& node = Node(2);
            Orvex::TaskInfo info = node.GetTaskInfo();
            info.PersistentInfo.Category = Orvex::TaskCategory{category};
            node.ApplyTaskInfo(info);
            dump += "mode " + std::to_string(mode) + " category " + std::to_string(category) +
                    ": " + Utf8(node.GetColumnText(0)) + " | " + Utf8(node.GetColumnText(4)) +
                    " | " + Utf8(node.GetColumnText(5)) + "\n";
            info.PersistentInfo.Category = Orvex::TaskCategory{2};
            node.ApplyTaskInfo(info);
        }
    }
    EXPECT_EQ(dump, snapcore_test::Golden("isilon_policy.txt", dump));
}

// Catches a properties or refresh link reaching another task's node, a second sheet for the
// task, and the help topics of the node and of the state page's link.
TEST_F(IsilonTest, EachNodeServesItsOwnTaskThroughTheTransferSlot) {
    ASSERT_EQ(Nas().IsilonNodes().size(), 2u);
    CIsilonTaskNode& user = Node(2);
    CIsilonTaskNode& system = Node(1);
    ASSERT_NE(user.TaskId(), system.TaskId());
    // The state page's properties link: the request names the task, the root routes it.
    static_cast<Orvex::TaskpadShowPropertiesVisitor&>(user).ShowProperties(0);
    Pump();
    const HWND page = CurrentSheetPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Root().GetConnection()->GetOpenSheetRegistry().IsOpen(1, user.TaskId()));
    EXPECT_FALSE(Root().GetConnection()->GetOpenSheetRegistry().IsOpen(1, system.TaskId()));
    EXPECT_EQ(SendMessageW(PropSheet_GetTabControl(sheet_), TCM_GETITEMCOUNT, 0, 0), 3)
        << "the task page and the two schedule pages";
    wchar_t title[256] = {};
    GetWindowTextW(sheet_, title, 256);
    EXPECT_NE(std::wstring(title).find(user.GetTaskInfo().PersistentInfo.Name), std::wstring::npos)
        << Utf8(title);
    static_cast<Orvex::TaskpadShowPropertiesVisitor&>(user).ShowProperties(0);
    Pump();
    EXPECT_EQ(snapcore_test::VisibleSheets().size(), 1u) << "brought forward";
    // The refresh link reaches the named node only.
    const platform::unique_variant id = Orvex::detail::TextVariant(UuidToWString(user.TaskId()));
    static_cast<Orvex::TaskpadRefreshVisitor&>(user).Refresh();
    Pump();
    platform::unique_variant request, result;
    HRESULT hr = S_OK;
    Impl().GetServiceStateCache().GetTransferData(request.get(), result.get(), &hr);
    ASSERT_EQ(request->vt, VT_BSTR);
    EXPECT_EQ(std::wstring(request->bstrVal), std::wstring(id->bstrVal));
    EXPECT_EQ(Nas().FindIsilonNode(user.TaskId()), &user);
    // Help: the node's topic, and the state page's while its link is served.
    EXPECT_EQ(user.GetHelpTopic(), 92042);
}

// Catches a sheet made for a task the task list does not hold, and the state page's help link
// opening the node's topic or leaving the link's topic behind.
TEST_F(IsilonTest, NoSheetWithoutAnEntryAndTheHelpLinksTopic) {
    CIsilonTaskNode& node = Node(2);
    const Orvex::TaskInfo held = node.GetTaskInfo();
    Orvex::TaskInfo missing = held;
    ASSERT_EQ(CoCreateGuid(&missing.PersistentInfo.PersistentTaskId), S_OK);
    node.ApplyTaskInfo(missing);
    struct Pages final : platform::RefCounted<IPropertySheetCallback> {
        HRESULT AddPage(HPROPSHEETPAGE) noexcept override {
            ++added;
            return S_OK;
        }
        HRESULT RemovePage(HPROPSHEETPAGE) noexcept override { return S_OK; }
        int added = 0;
    };
    auto pages = platform::MakeRefCounted<Pages>();
    EXPECT_EQ(node.CreatePropertyPages(pages.get(), 0, nullptr, CCT_SCOPE), E_FAIL);
    EXPECT_EQ(pages->added, 0);
    node.ApplyTaskInfo(held);

    UiScript script;
    script.Answer(QuestionKind::kHelp, {IDOK, L""});
    EXPECT_EQ(node.ShowHelp(0), 0);
    ASSERT_EQ(script.asked().size(), 1u);
    const std::string asked = Utf8(script.asked()[0]);
    EXPECT_NE(asked.find("92043.html"), std::string::npos) << asked;
    EXPECT_EQ(node.GetHelpTopic(), 92042) << "the node's topic again";
}

// A state page that keeps what the node hands it.
class RecordingStatePage : public INewStatePage {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
        if (out == nullptr) return E_POINTER;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_INewStatePage)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<INewStatePage*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++refs_; }
    ULONG Release() noexcept override { return --refs_; }
    HRESULT Init(int type, IUnknown*) noexcept override {
        type_ = type;
        return S_OK;
    }
    HRESULT SetData(VARIANT, VARIANT settings, VARIANT statistics, VARIANT, BSTR,
                    BSTR) noexcept override {
        static_cast<void>(VariantClear(data_statistics_.get()));
        RETURN_IF_FAILED(VariantCopy(data_statistics_.get(), &statistics));
        return VariantCopy(settings_.get(), &settings);
    }
    HRESULT SetStatistics(VARIANT statistics) noexcept override {
        ++statistics_;
        static_cast<void>(VariantClear(last_statistics_.get()));
        return VariantCopy(last_statistics_.get(), &statistics);
    }
    HRESULT GetSettings(VARIANT*) noexcept override { return E_NOTIMPL; }

    int type_ = 0;
    int statistics_ = 0;
    platform::unique_variant settings_;
    // The statistics of the last SetData and of the last SetStatistics.
    platform::unique_variant data_statistics_;
    platform::unique_variant last_statistics_;

private:
    ULONG refs_ = 1;
};

// Hides the node's view when the scope ends, however the test ends, so that the node lets go of
// the page before it goes.
struct ViewShown {
    CIsilonTaskNode& node;
    ~ViewShown() { static_cast<void>(node.OnShow(nullptr, 0)); }
};

class IsilonUnreadableTest : public IsilonTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-task-reads", "80070005"};
    }
};

// Catches a sheet built on settings that could not be loaded: one error page with the reason
// and the full stop, and no task page.
TEST_F(IsilonUnreadableTest, SheetShowsOnlyTheLoadError) {
    ASSERT_EQ(Node(1).ShowProperties(nullptr), S_OK);
    const HWND error = CurrentSheetPage(0);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(SendMessageW(PropSheet_GetTabControl(sheet_), TCM_GETITEMCOUNT, 0, 0), 1);
    wchar_t text[1024] = {};
    GetDlgItemTextW(error, 580, text, 1024);
    snapcore_test::ExpectLoadFailureText(Utf8(text));
}

// Catches the state page's load failure worded with the sheet's full stop, a page initialised for
// another task type, and statistics from the refresh window that do not reach the page.
TEST_F(IsilonUnreadableTest, StatePageGetsTheLoadErrorWithoutFullStop) {
    RecordingStatePage page;
    CIsilonTaskNode& node = Node(1);
    ASSERT_EQ(node.OnInitOcx(&page), S_OK);
    EXPECT_EQ(page.type_, 514);
    ASSERT_EQ(page.settings_->vt, VT_BSTR);
    const std::string text = Utf8(page.settings_->bstrVal);
    EXPECT_EQ(text.find("Не удалось загрузить параметры. Причина: "), 0u) << text;
    EXPECT_NE(text.back(), '.') << text;
    static_cast<Orvex::Util::IRefreshSink&>(node).OnRefresh();
    EXPECT_EQ(page.statistics_, 1);
    ASSERT_EQ(node.OnShow(nullptr, 0), S_OK);
    static_cast<Orvex::Util::IRefreshSink&>(node).OnRefresh();
    EXPECT_EQ(page.statistics_, 1) << "no page once hidden";
}

// Catches the statistics of a run seen running not asked again when it ends in state 5, 11 or
// 12, and asked again after any other state.
TEST_F(IsilonTest, StatisticsAskedAgainWhenASeenRunEnds) {
    CIsilonTaskNode& node = Node(2);
    Orvex::TaskInfo info = node.GetTaskInfo();
    ASSERT_NE(info.RuntimeInfo.RuntimeTaskId, GUID_NULL) << "the seed's task has a run";
    RecordingStatePage page;
    const ViewShown shown{node};
    ASSERT_EQ(node.OnInitOcx(&page), S_OK);
    // The control's own read is the one still asked; the answers come in the order asked.
    int answered = page.statistics_ + 1;
    ASSERT_TRUE(PumpUntil([&] { return page.statistics_ >= answered; }));
    const auto to = [&](LONG state) {
        info.RuntimeInfo.CurrentState = state;
        node.ApplyTaskInfo(info);
    };
    struct Case {
        LONG state;
        int asked;
    };
    for (const Case c :
         {Case{5, 1}, Case{11, 1}, Case{12, 1}, Case{2, 0}, Case{4, 0}, Case{7, 0}, Case{13, 0}}) {
        SCOPED_TRACE(c.state);
        to(3);
        to(c.state);
        // A run ending in 5 then asks once, and its answer comes last.
        to(3);
        to(5);
        answered += c.asked + 1;
        ASSERT_TRUE(PumpUntil([&] { return page.statistics_ >= answered; }));
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        EXPECT_EQ(page.statistics_, answered);
        answered = page.statistics_;
    }
    // A run not seen running asks nothing when it ends.
    to(5);
    to(3);
    to(5);
    ASSERT_TRUE(PumpUntil([&] { return page.statistics_ >= answered + 1; }));
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_EQ(page.statistics_, answered + 1);
}

// The service answers every statistics read of a task with the code.
struct StatisticsFailure {
    const char* code;
    bool shownWithoutRun;  // the failure of a task that never ran is shown
};

class IsilonStatisticsFailureTest : public IsilonTest,
                                    public ::testing::WithParamInterface<StatisticsFailure> {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-task-statistics", GetParam().code};
    }
};

// Catches a failed read of a task that never ran shown (but code 9 of the interface facility),
// the failure of a run hidden, and the full stop missing from the refresh sink's text or added
// to the state page's.
TEST_P(IsilonStatisticsFailureTest, ShownByRunAndCodeTheSinkWithTheFullStop) {
    const StatisticsFailure& c = GetParam();
    for (int category : {1, 2}) {
        SCOPED_TRACE(category);
        CIsilonTaskNode& node = Node(category);
        const bool ran = Orvex::detail::RunIdOf(node.GetTaskInfo()) != GUID_NULL;
        ASSERT_EQ(ran, category == 2) << "the seed's user task has a run, the system one none";
        RecordingStatePage page;
        const ViewShown view{node};
        ASSERT_EQ(node.OnInitOcx(&page), S_OK);
        const int answered = page.statistics_ + 1;
        ASSERT_TRUE(PumpUntil([&] { return page.statistics_ >= answered; }));
        ASSERT_EQ(node.OnRefresh(nullptr), S_OK);
        const bool shown = ran || c.shownWithoutRun;
        for (const auto& [label, statistics, fullStop] :
             {std::tuple{"refresh sink", page.last_statistics_.get(), true},
              std::tuple{"state page", page.data_statistics_.get(), false}}) {
            SCOPED_TRACE(label);
            if (!shown) {
                EXPECT_EQ(statistics->vt, VT_EMPTY);
                continue;
            }
            ASSERT_EQ(statistics->vt, VT_BSTR);
            const std::string text = Utf8(statistics->bstrVal);
            EXPECT_EQ(text.find("Не удалось получить данные. Причина: "), 0u) << text;
            EXPECT_GT(text.size(), std::string("Не удалось получить данные. Причина: .").size())
                << "with the reason: " << text;
            EXPECT_EQ(text.back() == '.', fullStop) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, IsilonStatisticsFailureTest,
                         ::testing::Values(StatisticsFailure{"80070005", false},
                                           StatisticsFailure{"80040009", true}),
                         [](const auto& info) { return std::string("code") + info.param.code; });

class IsilonScheduleUnreadableTest : public IsilonTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-schedule-reads", "80070005"};
    }
};

// Catches the schedule pages made on a schedule that could not be loaded, the task page lost
// with them, and the reason worded other than in parentheses.
TEST_F(IsilonScheduleUnreadableTest, TaskPageAndOneErrorPage) {
    ASSERT_EQ(Node(2).ShowProperties(nullptr), S_OK);
    ASSERT_NE(CurrentSheetPage(0), nullptr);
    EXPECT_EQ(SendMessageW(PropSheet_GetTabControl(sheet_), TCM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_NE(GetDlgItem(CurrentSheetPage(0), CIsilonTaskPage::kSecurityLevelId), nullptr);
    const std::string text = Utf8(Text(CurrentSheetPage(1), 580));
    EXPECT_EQ(text.find("Не удалось загрузить параметры. ("), 0u) << text;
    EXPECT_EQ(text.back(), ')') << text;
    EXPECT_GT(text.size(), std::string("Не удалось загрузить параметры. ()").size()) << text;
}

// The service hands back bytes that hold no record for the settings or the schedule.
struct Unreadable {
    const char* option;
    int category;
    std::vector<std::string> pages;  // what each page of the sheet shows
};

class IsilonUndecodableTest : public IsilonTest, public ::testing::WithParamInterface<Unreadable> {
protected:
    std::vector<std::string> DaemonArguments() const override { return {GetParam().option, "514"}; }
};

// Catches a sheet built on settings that do not decode (one page, text 246, and no task page),
// and schedule pages built on a schedule that does not decode (the task page kept, one page
// with text 246 in their place).
TEST_P(IsilonUndecodableTest, SheetShowsTheUnpackErrorInPlace) {
    const Unreadable& c = GetParam();
    ASSERT_EQ(Node(c.category).ShowProperties(nullptr), S_OK);
    ASSERT_NE(CurrentSheetPage(0), nullptr);
    const auto count =
        static_cast<int>(SendMessageW(PropSheet_GetTabControl(sheet_), TCM_GETITEMCOUNT, 0, 0));
    std::vector<std::string> pages;
    for (int i = 0; i < count; ++i) {
        const HWND page = CurrentSheetPage(i);
        pages.push_back(GetDlgItem(page, CIsilonTaskPage::kSecurityLevelId) != nullptr
                            ? "task page"
                            : Utf8(Text(page, 580)));
    }
    EXPECT_EQ(pages, c.pages);
}

INSTANTIATE_TEST_SUITE_P(
    Records, IsilonUndecodableTest,
    ::testing::Values(
        Unreadable{"--unreadable-task-settings", 1, {"Не удалось распаковать параметры."}},
        Unreadable{
            "--unreadable-schedules", 2, {"task page", "Не удалось распаковать параметры."}}),
    [](const auto& info) { return info.index == 0 ? std::string("settings") : "schedule"; });

class IsilonTemporaryRunTest : public IsilonTest {
protected:
    std::vector<std::string> DaemonArguments() const override { return {"--seed-temporary-icap"}; }
};

// Catches the settings of a task without an id asked for by its (nil) id rather than from its
// run's report, and its statistics not read by its run.
TEST_F(IsilonTemporaryRunTest, StatePageGetsTheSettingsOfTheRun) {
    CIsilonTaskNode* node = nullptr;
    for (CIsilonTaskNode* each : Nas().IsilonNodes()) {
        if (each->TaskId() == GUID_NULL) node = each;
    }
    ASSERT_NE(node, nullptr) << "the temporary run has its node";
    ASSERT_NE(node->GetTaskInfo().RuntimeInfo.RuntimeTaskId, GUID_NULL);
    RecordingStatePage page;
    const ViewShown shown{*node};
    ASSERT_EQ(node->OnInitOcx(&page), S_OK);
    ASSERT_EQ(page.settings_->vt, VT_ARRAY | VT_UI1) << page.settings_->vt;
    S::ICAPScannerSettings record;
    EXPECT_TRUE(Orvex::ReadICAPScannerSettingsFromVariant(*page.settings_.get(), record));
    EXPECT_FALSE(record.ScanScope.value.empty());
    const int answered = page.statistics_ + 1;
    ASSERT_TRUE(PumpUntil([&] { return page.statistics_ >= answered; }));
    EXPECT_EQ(page.last_statistics_->vt, VT_ARRAY | VT_UI1)
        << "the run's statistics: "
        << (page.last_statistics_->vt == VT_BSTR ? Utf8(page.last_statistics_->bstrVal) : "");
}

// Catches "Максимальная скорость" not written into the first area, its texts not shown, the
// level found by position in the sorted combo, and "Другой" changing the scan settings.
TEST_F(IsilonTest, PageLevelWritesThePresetIntoTheFirstArea) {
    CIsilonTaskNode& node = Node(1);
    const HWND page = OpenPage(node);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(SelectedLevel(page), 2);
    EXPECT_EQ(Utf8(Text(page, 648)).find("Этот уровень безопасности рекомендован"), 0u);
    ChooseLevel(page, 4);
    EXPECT_EQ(Utf8(Text(page, 648)).find("Установлен определенный пользователем"), 0u);
    EXPECT_EQ(Text(page, 649), L"");
    ChooseLevel(page, 3);
    EXPECT_EQ(Utf8(Text(page, 648)).find("Этот уровень безопасности обеспечивает более быструю"),
              0u);
    EXPECT_EQ(Utf8(Text(page, 649)).find("- проверяются объекты, соответствующие"), 0u);
    // The combo's items in their sorted order, each found by its data.
    std::string items;
    const HWND combo = GetDlgItem(page, CIsilonTaskPage::kSecurityLevelId);
    for (int i = 0; i < 4; ++i) {
        items += std::to_string(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    }
    EXPECT_EQ(items, "4132") << "sorted by text: Другой, Максимальная защита, ..., Рекомендуемый";
    PressOk();
    EXPECT_FALSE(IsWindow(sheet_));
    const S::ICAPScannerSettings stored = Stored(node.TaskId());
    ASSERT_FALSE(stored.ScanScope.value.empty());
    EXPECT_EQ(S::ScanSettingsSecurityLevel(FirstArea(stored)), 3);
    ASSERT_EQ(stored.ScanScope.value.size(), 2u);
    EXPECT_EQ(S::ScanSettingsSecurityLevel(stored.ScanScope.value[1]->ScanSettings), 2)
        << "only the first area";
}

// Catches a record sent although nothing differs: OK untouched, and a port changed and changed
// back.
TEST_F(IsilonTest, PageSendsNothingWhenTheRecordIsUnchanged) {
    CIsilonTaskNode& node = Node(1);
    for (bool edit : {false, true}) {
        SCOPED_TRACE(edit);
        const HWND page = OpenPage(node);
        ASSERT_NE(page, nullptr);
        if (edit) {
            Type(page, CIsilonTaskPage::kPortId, L"1345");
            Type(page, CIsilonTaskPage::kPortId, L"1344");
        }
        PressOk();
        EXPECT_FALSE(IsWindow(sheet_));
        EXPECT_EQ(CacheState(node.TaskId()), Orvex::Loaded) << "nothing was sent";
    }
}

// Catches a port the service refuses (above 65535, or 0) let go without a word or closing the
// sheet, and an empty port that lets the page be left.
TEST_F(IsilonTest, PageShowsTheRefusedPortAndKeepsAnEmptyOne) {
    CIsilonTaskNode& node = Node(1);
    const HWND page = OpenPage(node);
    ASSERT_NE(page, nullptr);
    for (const wchar_t* port : {L"70000", L"0"}) {
        SCOPED_TRACE(Utf8(port));
        Type(page, CIsilonTaskPage::kPortId, port);
        {
            UiScript script;
            script.AnswerMessageBox(IDOK);
            PressOk();
            snapcore_test::ExpectRefusedSaveShown(script, 1u);
        }
        EXPECT_TRUE(IsWindow(sheet_)) << "the sheet stays";
        EXPECT_EQ(Stored(node.TaskId()).ServerPort.value, 1344u);
    }
    SetDlgItemTextW(page, CIsilonTaskPage::kPortId, L"");
    PressOk();
    EXPECT_TRUE(IsWindow(sheet_)) << "an empty port keeps the page";
    EXPECT_EQ(GetFocus(), GetDlgItem(page, CIsilonTaskPage::kPortId));
}

// Catches the trackbar enabled while the analyzer is off, the typing limit, an identifier stored
// longer than 2000 characters, a level outside 1 to 3 stored as it came, a locked scope that
// leaves the level's combo enabled, and UseNubis lost for want of a control.
TEST_F(IsilonTest, PageLimitsLocksAndOutOfRangeValues) {
    CIsilonTaskNode& node = Node(1);
    S::ICAPScannerSettings record = Stored(node.TaskId());
    record.UseHeuristicAnalyzer.value = false;
    record.HeuristicAnalyzerLevel.value = 7;
    record.RespModeUri.value = std::wstring(2100, L'u');
    record.ScanScope.locked = true;
    record.ScanScope.policyValue = record.ScanScope.value;
    record.UseNubis.value = true;
    ASSERT_NO_FATAL_FAILURE(Store(node.TaskId(), record));
    const HWND page = OpenPage(node);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, CIsilonTaskPage::kLevelId)))
        << "the analyzer is off";
    EXPECT_EQ(SendDlgItemMessageW(page, CIsilonTaskPage::kLevelId, TBM_GETPOS, 0, 0), 2);
    EXPECT_EQ(SendDlgItemMessageW(page, CIsilonTaskPage::kServiceId, EM_GETLIMITTEXT, 0, 0), 100);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, CIsilonTaskPage::kSecurityLevelId)));
    DialogDriver(page).Click(CIsilonTaskPage::kHeuristicId);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, CIsilonTaskPage::kLevelId)));
    PressOk();
    EXPECT_FALSE(IsWindow(sheet_));
    const S::ICAPScannerSettings stored = Stored(node.TaskId());
    EXPECT_TRUE(stored.UseHeuristicAnalyzer.value);
    EXPECT_EQ(stored.HeuristicAnalyzerLevel.value, 2);
    EXPECT_EQ(stored.RespModeUri.value.size(), 2000u);
    EXPECT_TRUE(stored.UseNubis.value) << "no control for it: passed through";
}

// Catches a level or sheet stored although the scope has no area to hold it.
TEST_F(IsilonTest, PageWithoutAreaStoresNothingOfTheLevel) {
    CIsilonTaskNode& node = Node(1);
    S::ICAPScannerSettings record = Stored(node.TaskId());
    record.ScanScope.value.clear();
    ASSERT_NO_FATAL_FAILURE(Store(node.TaskId(), record));
    const HWND page = OpenPage(node);
    ASSERT_NE(page, nullptr);
    ChooseLevel(page, 3);
    PressOk();
    EXPECT_FALSE(IsWindow(sheet_));
    EXPECT_TRUE(Stored(node.TaskId()).ScanScope.value.empty());
}

// The console's menu command on the selected node, as a person chooses it.
void RunMenuCommand(platform::mmc::ConsoleView& view, CIsilonTaskNode& node, long command) {
    ASSERT_EQ(view.Select(node.m_scopeDataItem.ID), S_OK);
    Pump();
    std::vector<platform::mmc::MenuEntry> entries;
    ASSERT_EQ(view.ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
    ASSERT_EQ(view.RunMenuCommand(command), S_OK);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
}

// Welcome, the path typed, the result report and the final page, whose index is kept.
void ThroughTheWizard(UiScript& script, const std::wstring& path, int* finalPage) {
    script.WhenSheetPage(0, [](SheetDriver& s) { s.Next(); })
        .WhenSheetPage(1,
                       [path](SheetDriver& s) {
                           s.PageDriver().Click(496).Type(path);
                           s.Next();
                       })
        .WhenSheetPage(3, [](SheetDriver& s) { s.Next(); })
        .WhenSheetPage(
            4,
            [finalPage](SheetDriver& s) {
                *finalPage = s.PageIndex();
                s.Finish();
            },
            8);
}

// Catches the export or import wizard not reached from the node's menu or from its state page's
// links, a cancelled export that never ends or leaves a file, and an import through the node
// that does not bring the exported settings back to the service.
TEST_F(IsilonTest, ExportAndImportThroughTheMenuAndTheLinks) {
    CIsilonTaskNode& node = Node(1);
    const GUID id = node.TaskId();
    const std::filesystem::path file = root() / "icap.xml";
    const S::ICAPScannerSettings exported = Stored(id);
    {
        SCOPED_TRACE("export cancelled from the menu");
        std::wstring title;
        UiScript script;
        script.WhenSheetPage(0, [](SheetDriver& s) { s.Cancel(); })
            .AnswerMessageBox(IDOK)
            .WhenSheetPage(7, [&](SheetDriver& s) {
                title = Text(s.Page(), 493);
                s.Finish();
            });
        ASSERT_NO_FATAL_FAILURE(RunMenuCommand(*view_, node, 32837));
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.asked(),
                  std::vector<std::wstring>{L"message box: Корвейн | Вы действительно хотите "
                                            L"прервать работу мастера экспорта параметров "
                                            L"приложения?"});
        EXPECT_EQ(title, L"Экспорт параметров приложения прерван.");
    }
    {
        SCOPED_TRACE("export from the state page's link");
        int finalPage = -1;
        UiScript script;
        ThroughTheWizard(script, file.wstring(), &finalPage);
        static_cast<Orvex::TaskpadShowPropertiesVisitor&>(node).ShowProperties(22);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(finalPage, 4);
        EXPECT_TRUE(snapcore_test::VisibleSheets().empty()) << "no task sheet for kind 22";
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    S::ICAPScannerSettings changed = exported;
    changed.ServerPort.value = exported.ServerPort.value + 1;
    changed.RespModeUri.value = L"другой";
    ASSERT_NO_FATAL_FAILURE(Store(id, changed));
    {
        SCOPED_TRACE("import cancelled from the state page's link");
        UiScript script;
        script.WhenSheetPage(0, [](SheetDriver& s) { s.Cancel(); })
            .AnswerMessageBox(IDOK)
            .WhenSheetPage(
                7, [](SheetDriver& s) { s.Finish(); }, 8);
        static_cast<Orvex::TaskpadShowPropertiesVisitor&>(node).ShowProperties(23);
        EXPECT_TRUE(script.done());
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_NE(script.asked()[0].find(L"мастера импорта"), std::wstring::npos)
            << Utf8(script.asked()[0]);
    }
    EXPECT_EQ(Stored(id), changed) << "nothing imported";
    {
        SCOPED_TRACE("import from the menu");
        int finalPage = -1;
        UiScript script;
        ThroughTheWizard(script, file.wstring(), &finalPage);
        ASSERT_NO_FATAL_FAILURE(RunMenuCommand(*view_, node, 32839));
        EXPECT_TRUE(script.done());
        EXPECT_EQ(finalPage, 4);
    }
    EXPECT_EQ(Stored(id), exported);
}

}  // namespace
