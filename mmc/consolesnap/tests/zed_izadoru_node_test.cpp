// The application-control task node under "Контроль сервера" against the service stand-in: the
// group inserting it, the state page it feeds, the save of the page's settings when the view is
// left, and the commands, toolbar and name under a policy lock of the task's start.
#include "zed_izadoru_node.h"

#include "gen_rules_node.h"
#include "group_nodes.h"
#include "rtp_task_fixture.h"
#include "sheet_pages.h"
#include "task_columns.h"
#include "zed_izadoru_page.h"

#include "basalt/util/uuid_text.h"
#include "connector_testing/worker_seams.h"
#include "datastruct/record_io.h"
#include "settings/application_control_settings_ser.h"
#include "treepane/class_ids.h"
#include "treepane/new_state_page.h"

#include "com/objbase.h"
#include "controls/property_sheet.h"
#include "controls/tab_control.h"
#include "user/menu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using Orvex::CZedIzadoruTaskNode;
using Orvex::CZedIzadoruTaskPage;
using Orvex::IID_INewStatePage;
using Orvex::INewStatePage;
using platform::testing::ui::UiScript;

void WriteControl(const S::ApplicationControlSettings& record,
                  basalt::Serialization::IContainer& container) {
    S::WriteRecord(record, container);
}
void ReadControl(S::ApplicationControlSettings& record,
                 const basalt::Serialization::IContainer& container) {
    S::ReadRecord(record, container);
}

// A state page that hands back the settings it was given to return, and keeps the statistics it
// is given.
class FixedStatePage : public INewStatePage {
public:
    explicit FixedStatePage(const VARIANT& settings) {
        EXPECT_EQ(VariantCopy(settings_.get(), &settings), S_OK);
    }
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
    HRESULT Init(int, IUnknown*) noexcept override { return S_OK; }
    HRESULT SetData(VARIANT, VARIANT, VARIANT statistics, VARIANT, BSTR, BSTR) noexcept override {
        ++sets;
        return VariantCopy(statistics_.get(), &statistics);
    }
    HRESULT SetStatistics(VARIANT) noexcept override { return S_OK; }
    HRESULT GetSettings(VARIANT* out) noexcept override {
        return out == nullptr ? E_POINTER : VariantCopy(out, settings_.get());
    }

    // The statistics last given, as text when they are one.
    std::string Statistics() const {
        if (statistics_->vt != VT_BSTR) return "vt " + std::to_string(statistics_->vt);
        return snapcore_test::Utf8(statistics_->bstrVal != nullptr ? statistics_->bstrVal : L"");
    }

    int sets = 0;  // the SetData calls

private:
    platform::unique_variant settings_;
    platform::unique_variant statistics_;
    std::atomic<ULONG> refs_{1};
};

class ZedIzadoruNodeTest : public snapcore_test::RtpTaskTest {
protected:
    ZedIzadoruNodeTest() : RtpTaskTest(4103) {}
    void SetUp() override {
        RtpTaskTest::SetUp();
        Orvex::CHostControlNode& group = *Root().GetChildren().hostControl;
        ASSERT_NE(group.m_scopeDataItem.ID, 0) << snapcore_test::Utf8(view_->DumpScopeTree());
        ASSERT_EQ(view_->Expand(group.m_scopeDataItem.ID, true), S_OK);
        ASSERT_NE(group.ZedIzadoruNode(), nullptr);
        ASSERT_NE(Node().m_scopeDataItem.ID, 0) << snapcore_test::Utf8(view_->DumpScopeTree());
    }
    CZedIzadoruTaskNode& Node() const {
        return *Root().GetChildren().hostControl->ZedIzadoruNode();
    }
    S::ApplicationControlSettings Stored() {
        const platform::unique_variant blob = ServiceBlob();
        S::ApplicationControlSettings record;
        EXPECT_TRUE(Orvex::detail::RecordFromBytes(*blob.get(), record, &ReadControl));
        return record;
    }
    platform::unique_variant Packed(const S::ApplicationControlSettings& record) {
        platform::unique_variant blob;
        EXPECT_TRUE(Orvex::detail::RecordToBytes(record, blob.put(), &WriteControl));
        return blob;
    }
    std::string Menu() {
        std::string menu;
        for (UINT id : {32773u, 32774u, 32780u, 32781u, 32843u, 32827u}) {
            UINT flags = 0;
            Node().UpdateMenuState(id, nullptr, &flags);
            menu += std::to_string(id) + ((flags & MF_GRAYED) != 0 ? " grayed\n" : "\n");
        }
        return menu;
    }
};

// Catches the node left out of the group, a wrong child count or column, a real state page
// asked to save what it was given, and a view left after a computer change that still saves.
TEST_F(ZedIzadoruNodeTest, GroupInsertsTheNodeAndTheStatePageSavesOnlyChanges) {
    Orvex::CHostControlNode& group = *Root().GetChildren().hostControl;
    EXPECT_EQ(group.m_scopeDataItem.cChildren, 4) << "the three rule generators and this node";
    EXPECT_EQ(std::wstring(group.GetColumnText(0)), L"Контроль сервера");
    EXPECT_EQ(Node().m_scopeDataItem.nImage, 10);
    EXPECT_EQ(std::wstring(Node().GetColumnText(1)), L"Системная");
    EXPECT_EQ(std::wstring(Node().GetColumnText(6)), std::wstring(Node().GetColumnText(0)));
    EXPECT_EQ(Node().GetHelpTopic(), 12070);
    EXPECT_EQ(Node().OnInitOcx(nullptr), E_INVALIDARG);

    platform::com_ptr<IUnknown> control;
    ASSERT_EQ(CoCreateInstance(Orvex::CLSID_NewStatePage, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IUnknown, control.put_void()),
              S_OK);
    ASSERT_EQ(Node().OnInitOcx(control.get()), S_OK);
    EXPECT_TRUE(Node().UpdateToolbarButton(32826, ENABLED)) << "a page that saves is shown";
    EXPECT_FALSE(Node().UpdateToolbarButton(32826, HIDDEN));
    EXPECT_EQ(Menu().find("32827 grayed"), std::string::npos);
    platform::com_ptr<INewStatePage> page;
    ASSERT_EQ(control->QueryInterface(IID_INewStatePage, page.put_void()), S_OK);
    UiScript script;
    EXPECT_EQ(Node().SaveControlSettings(page.get(), true), S_OK);
    EXPECT_TRUE(script.asked().empty()) << "the settings as loaded are no change";

    // A record the page edited, left after a change of computer: dropped without a question.
    S::ApplicationControlSettings edited = Stored();
    edited.EnforsmentMode.value = S::EnforcementModeTypeEnumeration{2};
    const platform::unique_variant blob = Packed(edited);
    FixedStatePage changed(*blob.get());
    Node().SetConnection(Root().GetConnection());
    EXPECT_EQ(Node().SaveControlSettings(&changed, true), S_OK);
    EXPECT_TRUE(script.asked().empty());
    EXPECT_NE(Stored().EnforsmentMode.value.code, 2);
    ASSERT_EQ(Node().OnShow(nullptr, 0), S_OK);
    EXPECT_EQ(Node().Control(), nullptr);
    EXPECT_TRUE(Node().UpdateToolbarButton(32826, HIDDEN));
    EXPECT_NE(Menu().find("32827 grayed"), std::string::npos);
}

// Catches a save without the question or after a No, an error text or an unreadable record
// sent, and the edited record not reaching the service.
TEST_F(ZedIzadoruNodeTest, SaveAsksAndSendsTheEditedRecord) {
    platform::com_ptr<IUnknown> control;
    ASSERT_EQ(CoCreateInstance(Orvex::CLSID_NewStatePage, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IUnknown, control.put_void()),
              S_OK);
    ASSERT_EQ(Node().OnInitOcx(control.get()), S_OK);

    platform::unique_variant text;
    text->vt = VT_BSTR;
    text->bstrVal = SysAllocString(L"Не удалось загрузить параметры.");
    FixedStatePage failed(*text.get());
    platform::unique_variant junk;
    junk->vt = VT_I4;
    junk->lVal = 7;
    FixedStatePage unreadable(*junk.get());
    EXPECT_EQ(Node().SaveControlSettings(&failed, true), S_OK);
    EXPECT_EQ(Node().SaveControlSettings(&unreadable, true), E_FAIL);
    EXPECT_EQ(Node().SaveControlSettings(nullptr, true), E_INVALIDARG);

    S::ApplicationControlSettings edited = Stored();
    edited.EnforsmentMode.value = S::EnforcementModeTypeEnumeration{2};
    const platform::unique_variant blob = Packed(edited);
    FixedStatePage changed(*blob.get());
    {
        UiScript script;
        script.AnswerMessageBox(IDNO);
        EXPECT_EQ(Node().SaveControlSettings(&changed, true), E_ABORT);
        EXPECT_TRUE(script.done());
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_NE(script.asked()[0].find(L"Параметры были изменены."), std::wstring::npos)
            << script.asked()[0];
    }
    EXPECT_NE(Stored().EnforsmentMode.value.code, 2);
    {
        UiScript script;
        script.AnswerMessageBox(IDYES);
        EXPECT_EQ(Node().SaveControlSettings(&changed, true), S_OK);
        EXPECT_TRUE(script.done());
    }
    WaitUntilSent();
    EXPECT_EQ(Stored().EnforsmentMode.value.code, 2);
}

class ZedIzadoruFailedSaveTest : public ZedIzadoruNodeTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-task-saves", "80070005"};
    }
};

// Catches a refused save reported to the caller as a success: text 166 is shown with the
// reason and the service's HRESULT is returned; the service keeps its record.
TEST_F(ZedIzadoruFailedSaveTest, RefusedSaveIsShownAndReturned) {
    platform::com_ptr<IUnknown> control;
    ASSERT_EQ(CoCreateInstance(Orvex::CLSID_NewStatePage, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IUnknown, control.put_void()),
              S_OK);
    ASSERT_EQ(Node().OnInitOcx(control.get()), S_OK);
    S::ApplicationControlSettings edited = Stored();
    edited.EnforsmentMode.value = S::EnforcementModeTypeEnumeration{2};
    const platform::unique_variant blob = Packed(edited);
    FixedStatePage changed(*blob.get());
    UiScript script;
    script.AnswerMessageBox(IDYES).AnswerMessageBox(IDOK);
    EXPECT_EQ(Node().SaveControlSettings(&changed, true), E_ACCESSDENIED);
    snapcore_test::ExpectRefusedSaveShown(script, 2u);
    EXPECT_NE(Stored().EnforsmentMode.value.code, 2);
}

class ZedIzadoruUnreadableTest : public ZedIzadoruNodeTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-task-reads", "80070005"};
    }
};

// Catches settings that could not be loaded handed to the state page as settings, the text
// without its reason or its full stop, a save asked of it, and a sheet of pages built on no
// settings.
TEST_F(ZedIzadoruUnreadableTest, StatePageAndSheetShowTheReason) {
    platform::com_ptr<IUnknown> control;
    ASSERT_EQ(CoCreateInstance(Orvex::CLSID_NewStatePage, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IUnknown, control.put_void()),
              S_OK);
    ASSERT_EQ(Node().OnInitOcx(control.get()), S_OK);
    platform::com_ptr<INewStatePage> page;
    ASSERT_EQ(control->QueryInterface(IID_INewStatePage, page.put_void()), S_OK);
    platform::unique_variant held;
    ASSERT_EQ(page->GetSettings(held.put()), S_OK);
    ASSERT_EQ(held->vt, VT_BSTR);
    snapcore_test::ExpectLoadFailureText(snapcore_test::Utf8(held->bstrVal));
    {
        UiScript script;
        EXPECT_EQ(Node().SaveControlSettings(page.get(), true), S_OK);
        EXPECT_TRUE(script.asked().empty()) << "an error text is never saved";
    }
    Root().GetChildren().hostControl->ShowNodeProperties(nullptr,
                                                         Orvex::NodeKind::ApplicationControlTask);
    const HWND error = CurrentSheetPage(0);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(SendMessageW(PropSheet_GetTabControl(sheet_), TCM_GETITEMCOUNT, 0, 0), 1);
    wchar_t text[512] = {};
    GetDlgItemTextW(error, 580, text, 512);
    snapcore_test::ExpectLoadFailureText(snapcore_test::Utf8(text));
}

// Catches the statistics' failure text for a task that never ran (but for code 9 of the
// interface), or none for one that ran: text 231 with the reason and a full stop.
TEST_F(ZedIzadoruNodeTest, StatisticsFailureTextByTheNeverRanRule) {
    platform::unique_variant none;
    FixedStatePage page(*none.get());
    ASSERT_EQ(Node().OnInitOcx(static_cast<INewStatePage*>(&page)), S_OK);
    Settle();
    const Orvex::TaskInfo ran = Entry().Info;
    ASSERT_NE(Orvex::detail::RunIdOf(ran), GUID_NULL) << "the service's task ran";
    Orvex::TaskInfo never = ran;
    never.RuntimeInfo.RuntimeTaskId = GUID_NULL;
    never.HistoricalInfo.LastRuntimeTaskId = GUID_NULL;
    snapcore_test::ExpectNeverRanRule(
        Impl().GetTaskListCache(), TaskId(),
        [&](bool ranBefore) { Impl().GetTaskListCache().AddOrUpdateTask(ranBefore ? ran : never); },
        [&] { Node().OnRefresh(); }, [&] { return page.Statistics(); });
    Impl().GetTaskListCache().AddOrUpdateTask(ran);
    EXPECT_EQ(Node().OnShow(nullptr, 0), S_OK);
}

// Catches a view refresh of kind 15 or 16 reaching another node than the one it names: 15 the
// application-control node, 16 the rule generator whose task the transfer slot names; a slot
// that names no task reaches none. A node reached reads its task's settings anew.
TEST_F(ZedIzadoruNodeTest, ViewKindsReachTheNodesTheyName) {
    const std::vector<Orvex::CGenRulesTaskNode*>& rules =
        Root().GetChildren().hostControl->GenRulesNodes();
    ASSERT_GE(rules.size(), 2u);
    platform::unique_variant none;
    FixedStatePage control(*none.get()), first(*none.get()), second(*none.get());
    ASSERT_EQ(Node().OnInitOcx(static_cast<INewStatePage*>(&control)), S_OK);
    ASSERT_EQ(rules[0]->OnInitOcx(static_cast<INewStatePage*>(&first)), S_OK);
    ASSERT_EQ(rules[1]->OnInitOcx(static_cast<INewStatePage*>(&second)), S_OK);
    Settle();
    const std::wstring ids[] = {UuidToWString(TaskId()), UuidToWString(rules[0]->TaskId()),
                                UuidToWString(rules[1]->TaskId())};
    std::mutex mutex;
    std::string read = "000";
    Orvex::testing::SetCommandHook(*Root().GetConnection().operator->(),
                                   [&](Orvex::BLCommand& command, Orvex::CBLConnectorImpl*) {
                                       if (command.code != 6) return;
                                       std::scoped_lock lock(mutex);
                                       for (std::size_t i = 0; i < 3; ++i) {
                                           if (command.s1 == ids[i]) read[i] = '1';
                                       }
                                   });
    // Whose settings were read since the last call.
    const auto reads = [&] {
        Settle();
        std::scoped_lock lock(mutex);
        return std::exchange(read, "000");
    };
    // The pages' refresh links, each posting its node's kind through the root.
    rules[1]->Refresh();
    EXPECT_EQ(reads(), "001");
    Node().Refresh();
    EXPECT_EQ(reads(), "100");
    rules[0]->Refresh();
    EXPECT_EQ(reads(), "010");
    const platform::unique_variant wrong = Orvex::detail::TextVariant(L"no task");
    Impl().GetServiceStateCache().SetTransferData(*wrong.get(), *none.get(), S_OK);
    Root().RefreshView(static_cast<Orvex::SnapInConsoleBase*>(snapin_)->m_spConsole.get(), 16);
    EXPECT_EQ(reads(), "000");
    Orvex::testing::SetCommandHook(*Root().GetConnection().operator->(), nullptr);
    EXPECT_EQ(Node().OnShow(nullptr, 0), S_OK);
    for (Orvex::CGenRulesTaskNode* node : rules) EXPECT_EQ(node->OnShow(nullptr, 0), S_OK);
}

class ZedIzadoruScheduleTest : public ZedIzadoruNodeTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-schedule-reads", "80070005"};
    }
};

// Catches a schedule that could not be read dropping the sheet or showing schedule pages on no
// schedule: "Общие" stays, and one error page with text 165 and the reason takes the schedule
// pages' place.
TEST_F(ZedIzadoruScheduleTest, UnreadableScheduleGivesItsOwnErrorPage) {
    Root().GetChildren().hostControl->ShowNodeProperties(nullptr,
                                                         Orvex::NodeKind::ApplicationControlTask);
    ASSERT_NE(CurrentSheetPage(0), nullptr);
    const HWND tab = PropSheet_GetTabControl(sheet_);
    ASSERT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 2);
    const HWND error = CurrentSheetPage(1);
    ASSERT_NE(error, nullptr);
    wchar_t text[512] = {};
    GetDlgItemTextW(error, 580, text, 512);
    snapcore_test::ExpectLoadFailureText(snapcore_test::Utf8(text));
}

// A service whose product has application control but holds no such task.
class ZedIzadoruAbsentTest : public snapcore_test::RtpTaskTest {
protected:
    ZedIzadoruAbsentTest() : RtpTaskTest(0x2004) {}
    std::vector<std::string> DaemonArguments() const override { return {"--without-task", "4103"}; }
};

// Catches the group's child count without the application-control node when its task is
// missing, the node inserted all the same, and its sheet built on no settings: it holds only the
// error page with text 246.
TEST_F(ZedIzadoruAbsentTest, GroupCountsTheNodeAndItsSheetHoldsTheErrorPage) {
    Orvex::CHostControlNode& group = *Root().GetChildren().hostControl;
    ASSERT_NE(group.m_scopeDataItem.ID, 0) << snapcore_test::Utf8(view_->DumpScopeTree());
    EXPECT_EQ(group.m_scopeDataItem.cChildren, 4) << "three rule generators and the node";
    ASSERT_EQ(view_->Expand(group.m_scopeDataItem.ID, true), S_OK);
    ASSERT_NE(group.ZedIzadoruNode(), nullptr);
    const std::string tree = snapcore_test::Utf8(view_->DumpScopeTree());
    EXPECT_EQ(group.ZedIzadoruNode()->m_scopeDataItem.ID, 0) << tree;
    EXPECT_EQ(tree.find("Application control"), std::string::npos) << tree;
    EXPECT_NE(tree.find("Rule generator"), std::string::npos) << tree;

    IConsole* console = static_cast<Orvex::SnapInConsoleBase*>(snapin_)->m_spConsole.get();
    group.ShowNodeProperties(console, Orvex::NodeKind::ApplicationControlTask);
    const HWND error = CurrentSheetPage(0);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(SendMessageW(PropSheet_GetTabControl(sheet_), TCM_GETITEMCOUNT, 0, 0), 1);
    wchar_t text[512] = {};
    GetDlgItemTextW(error, 580, text, 512);
    EXPECT_EQ(std::wstring(text), L"Не удалось распаковать параметры.");
}

// Catches the group's properties request for kind 35 not reaching the node, the sheet without
// its "Общие" page or its schedule pages, and a second sheet for the task.
TEST_F(ZedIzadoruNodeTest, PropertiesRequestOpensTheSheetOnce) {
    Orvex::CHostControlNode& group = *Root().GetChildren().hostControl;
    group.ShowNodeProperties(nullptr, Orvex::NodeKind::ApplicationControlTask);
    const HWND page = CurrentSheetPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(page, CZedIzadoruTaskPage::kModeId)),
              CZedIzadoruTaskPage::kModeId);
    const HWND tab = PropSheet_GetTabControl(sheet_);
    EXPECT_GE(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 2) << "the schedule pages follow";
    EXPECT_TRUE(Root().GetConnection()->GetOpenSheetRegistry().IsOpen(1, TaskId()));
    group.ShowNodeProperties(nullptr, Orvex::NodeKind::ApplicationControlTask);
    snapcore_test::Pump();
    EXPECT_EQ(snapcore_test::VisibleSheets().size(), 1u);
}

// Catches task commands left enabled under the policy's lock of the start, the name or the
// next start without the policy's mark, and a state's commands not greyed.
TEST_F(ZedIzadoruNodeTest, PolicyLockRenamesAndGreysTheCommands) {
    EXPECT_EQ(Menu(), "32773\n32774 grayed\n32780 grayed\n32781 grayed\n32843\n32827 grayed\n");
    EXPECT_TRUE(Node().UpdateToolbarButton(32845, ENABLED));
    EXPECT_FALSE(Node().UpdateToolbarButton(32845, CHECKED));
    EXPECT_FALSE(Node().UpdateToolbarButton(32774, ENABLED));

    const struct {
        int mode;
        const wchar_t* nextStart;  // a suffix of the next start text
    } table[] = {{1, L"Запрещен политикой"}, {2, L" (определено политикой)"}};
    for (const auto& row : table) {
        S::PredefinedTasksSettings settings;
        settings.ApplicationControlStartOptions.locked = true;
        settings.ApplicationControlStartOptions.policyValue.Mode = row.mode;
        settings.ApplicationControlStartOptions.policyValue.Schedule.Enable = true;
        SetPredefined(settings);
        Node().SetTask(Entry());
        EXPECT_EQ(std::wstring(Node().GetColumnText(0)),
                  Entry().Info.PersistentInfo.Name + L" (управление запрещено политикой)");
        const std::wstring next = Node().GetNextStartText();
        ASSERT_GE(next.size(), std::wcslen(row.nextStart)) << row.mode;
        EXPECT_EQ(next.substr(next.size() - std::wcslen(row.nextStart)), row.nextStart)
            << row.mode << " " << snapcore_test::Utf8(next);
        EXPECT_EQ(Menu(),
                  "32773 grayed\n32774 grayed\n32780 grayed\n32781 grayed\n32843\n"
                  "32827 grayed\n");
        for (UINT id : {32845u, 32774u, 32780u}) {
            EXPECT_FALSE(Node().UpdateToolbarButton(id, ENABLED)) << id;
        }
    }
}

// Catches the toolbar's "Запустить" starting a new run of a paused task instead of resuming it,
// and the start or the pause not reaching the service.
TEST_F(ZedIzadoruNodeTest, ToolbarStartResumesAPausedTask) {
    ASSERT_EQ(view_->Select(Node().m_scopeDataItem.ID), S_OK);
    snapcore_test::Pump();
    const auto waitFor = [this](int state) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Entry().GetState() != state && std::chrono::steady_clock::now() < end) {
            snapcore_test::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Entry().GetState();
    };
    {
        UiScript script;  // nothing was edited: no question
        EXPECT_EQ(view_->ClickToolbarButton(32845), S_OK);
    }
    ASSERT_EQ(waitFor(3), 3);
    const GUID run = Entry().Info.RuntimeInfo.RuntimeTaskId;
    std::vector<platform::mmc::MenuEntry> menu;
    ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &menu), S_OK);
    EXPECT_EQ(view_->RunMenuCommand(32780), S_OK);
    ASSERT_EQ(waitFor(7), 7);
    // The toolbar follows the state's notification.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (snapcore_test::Utf8(view_->DumpControlbar()).find("32845  enabled") ==
               std::string::npos &&
           std::chrono::steady_clock::now() < end) {
        snapcore_test::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        UiScript script;
        EXPECT_EQ(view_->ClickToolbarButton(32845), S_OK);
        EXPECT_TRUE(script.asked().empty()) << "a resume saves nothing";
    }
    EXPECT_EQ(waitFor(3), 3);
    EXPECT_TRUE(IsEqualGUID(Entry().Info.RuntimeInfo.RuntimeTaskId, run)) << "the same run";
}

}  // namespace
