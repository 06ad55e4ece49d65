// The rule-generator task nodes under "Контроль сервера" against the service stand-in: their
// scope order, their commands by state and for a group task, the next start a policy forbids,
// the sheet a properties request for kind 36 opens, and when a run's statistics are asked for.
#include "gen_rules_node.h"

#include "group_nodes.h"
#include "recording_console.h"
#include "rtp_task_fixture.h"
#include "sheet_pages.h"

#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "connector_testing/worker_seams.h"

#include "controls/property_sheet.h"
#include "controls/tab_control.h"
#include "user/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

using Orvex::CGenRulesTaskNode;
using Orvex::CHostControlNode;

// A node bound to a task of the category and name, without a connection.
CComObject<CGenRulesTaskNode>* MakeNode(int category, const wchar_t* name) {
    CComObject<CGenRulesTaskNode>* node = nullptr;
    if (FAILED(CComObject<CGenRulesTaskNode>::CreateInstance(&node))) return nullptr;
    node->AddRef();
    Orvex::TaskInfo info;
    info.PersistentInfo.Type = Orvex::TaskType{CGenRulesTaskNode::kTaskType};
    info.PersistentInfo.Category = Orvex::TaskCategory{category};
    info.PersistentInfo.Name = name;
    node->Init({}, info, nullptr);
    return node;
}

// Catches an order by name alone or by category number, and a sort that swaps equal names.
TEST(GenRulesOrderTest, SystemThenGroupThenTheOthersByName) {
    std::vector<CComObject<CGenRulesTaskNode>*> nodes = {
        MakeNode(2, L"A"), MakeNode(1, L"B"), MakeNode(3, L"C"), MakeNode(7, L"0"),
        MakeNode(2, L"b"), MakeNode(2, L"a"), MakeNode(2, L"a")};
    for (auto* node : nodes) ASSERT_NE(node, nullptr);
    std::vector<CGenRulesTaskNode*> ordered(nodes.begin(), nodes.end());
    std::stable_sort(ordered.begin(), ordered.end(), &CHostControlNode::CompareRuleGeneratorNodes);
    std::vector<size_t> positions;
    for (auto* node : ordered) {
        positions.push_back(
            static_cast<size_t>(std::find(nodes.begin(), nodes.end(), node) - nodes.begin()));
    }
    EXPECT_EQ(positions, (std::vector<size_t>{1, 2, 3, 0, 5, 6, 4}));
    for (auto* node : nodes) static_cast<Orvex::INodeSelector*>(node)->Release();
}

class GenRulesNodeTest : public snapcore_test::RtpTaskTest {
protected:
    GenRulesNodeTest() : RtpTaskTest(CGenRulesTaskNode::kTaskType) {}
    void SetUp() override {
        RtpTaskTest::SetUp();
        ASSERT_NE(Host().m_scopeDataItem.ID, 0);
        ASSERT_EQ(view_->Expand(Host().m_scopeDataItem.ID, true), S_OK);
    }
    CHostControlNode& Host() const { return *Root().GetChildren().hostControl; }
    CGenRulesTaskNode& Node(int category) const {
        for (CGenRulesTaskNode* node : Host().GenRulesNodes()) {
            if (static_cast<int>(node->Info().PersistentInfo.Category) == category) return *node;
        }
        ADD_FAILURE() << "no task of category " << category;
        return *Host().GenRulesNodes().front();
    }
    // The group's list as the view shows it.
    std::string Pane() {
        EXPECT_EQ(view_->Select(Host().m_scopeDataItem.ID), S_OK);
        snapcore_test::Pump();
        return snapcore_test::Utf8(view_->DumpResultPane());
    }
    std::string Menu(CGenRulesTaskNode& node) {
        std::string menu;
        for (UINT id : {32773u, 32774u, 32843u}) {
            UINT flags = 0;
            node.UpdateMenuState(id, nullptr, &flags);
            menu += std::to_string(id) + ((flags & MF_GRAYED) != 0 ? " grayed\n" : "\n");
        }
        for (UINT id : {32826u, 32845u, 32774u}) {
            menu += std::to_string(id) + (node.UpdateToolbarButton(id, ENABLED) ? " on\n" : "\n");
        }
        return menu;
    }
};

// Catches rule-generator tasks left out of the group or its child count, start and stop
// offered for a group task, the columns of a task, and the group's list without its six
// columns or out of the order system, group, others.
TEST_F(GenRulesNodeTest, GroupHoldsEveryTaskWithItsCommands) {
    ASSERT_EQ(Host().GenRulesNodes().size(), 3u);
    EXPECT_EQ(Host().m_scopeDataItem.cChildren, 4);
    for (CGenRulesTaskNode* node : Host().GenRulesNodes()) {
        EXPECT_NE(node->m_scopeDataItem.ID, 0) << snapcore_test::Utf8(view_->DumpScopeTree());
        EXPECT_EQ(node->m_scopeDataItem.nImage, 23);
    }
    EXPECT_EQ(std::wstring(Node(3).GetColumnText(1)), L"Групповая");
    EXPECT_EQ(std::wstring(Node(2).GetColumnText(1)), L"Пользовательская");
    EXPECT_EQ(std::wstring(Node(2).GetColumnText(6)), L"");
    EXPECT_EQ(Menu(Node(3)), "32773 grayed\n32774 grayed\n32843\n32826\n32845\n32774\n");
    EXPECT_EQ(Menu(Node(2)), "32773\n32774 grayed\n32843\n32826\n32845 on\n32774\n");
    EXPECT_EQ(Node(2).GetHelpTopic(), 11116);
    const std::string pane = Pane();
    EXPECT_NE(pane.find("| Расписание (125) | Следующий запуск (100)"), std::string::npos) << pane;
    // System, group, then the others by name.
    const std::size_t system = pane.find("row | Rule generator | Системная");
    const std::size_t group = pane.find("row | Rules of the server group | Групповая");
    const std::size_t user = pane.find("row | Rules of the web servers | Пользовательская");
    EXPECT_TRUE(system < group && group < user && user != std::string::npos) << pane;
}

// Catches a system task's next start shown although the policy turns its scheduling off, and
// the same applied to a user task.
TEST_F(GenRulesNodeTest, PolicyForbidsSchedulingOfSystemTasksOnly) {
    Orvex::Settings::PredefinedTasksSettings settings;
    settings.EnableRuleGeneratorTasksScheduling.value = true;
    settings.EnableRuleGeneratorTasksScheduling.policyValue = false;
    settings.EnableRuleGeneratorTasksScheduling.locked = true;
    SetPredefined(settings);
    for (int category : {1, 2}) {
        CGenRulesTaskNode& node = Node(category);
        node.ApplyTaskInfo(node.Info());
    }
    EXPECT_EQ(Node(1).GetNextStartText(), L"Запрещен политикой");
    EXPECT_NE(Node(2).GetNextStartText(), L"Запрещен политикой");
}

// Catches the properties request of a rule-generator node reaching no node or the wrong one,
// and a second sheet for the task.
TEST_F(GenRulesNodeTest, PropertiesRequestByTaskIdOpensItsSheetOnce) {
    CGenRulesTaskNode& node = Node(2);
    const platform::unique_variant id = Orvex::detail::TextVariant(UuidToWString(node.TaskId()));
    const platform::unique_variant empty;
    Impl().GetServiceStateCache().SetTransferData(*id.get(), *empty.get(), S_OK);
    Host().ShowNodeProperties(nullptr, Orvex::NodeKind::RuleGeneratorTask);
    const HWND page = CurrentSheetPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Root().GetConnection()->GetOpenSheetRegistry().IsOpen(1, node.TaskId()));
    EXPECT_GE(SendMessageW(PropSheet_GetTabControl(sheet_), TCM_GETITEMCOUNT, 0, 0), 2);
    Host().ShowNodeProperties(nullptr, Orvex::NodeKind::RuleGeneratorTask);
    snapcore_test::Pump();
    EXPECT_EQ(snapcore_test::VisibleSheets().size(), 1u);
}

// Catches an item update for a refresh that alters no text, a state change that leaves the
// item as it was, and the console view refreshed while the group's list is hidden.
TEST_F(GenRulesNodeTest, StateChangesUpdateTheItemAndOnlyTheShownList) {
    snapcore_test::ExpectStateChangesUpdateTheItem(
        Impl().GetTaskListCache(), [this] { return Node(2).Info(); },
        [this](bool shown) { ASSERT_EQ(Host().OnShow(nullptr, shown ? 1 : 0), S_OK); },
        [this](IConsole* console) { Host().RefreshTaskNodes(console, false); });
}

// Catches a finished run's statistics not asked for, asked for without the run having been seen
// running, or asked for again on a later refresh: once after the run was seen.
TEST_F(GenRulesNodeTest, StatisticsAskedOnceAfterASeenRun) {
    CGenRulesTaskNode& node = Node(2);
    IConsole* console = static_cast<Orvex::SnapInConsoleBase*>(snapin_)->m_spConsole.get();
    // Shown without its state page, whose own refresh asks for the statistics on every change.
    ASSERT_EQ(node.OnShow(console, 1), S_OK);
    Settle();
    std::atomic<int> asked{0};
    const std::wstring id = UuidToWString(node.TaskId());
    Orvex::testing::SetCommandHook(*Root().GetConnection().operator->(),
                                   [&](Orvex::BLCommand& command, Orvex::CBLConnectorImpl*) {
                                       if (command.code == 14 && command.s2 == id) ++asked;
                                   });
    Orvex::TaskInfo info = node.Info();
    info.RuntimeInfo.RuntimeTaskId = {0x77, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The requests made while the group passes on the task in that state.
    const auto requests = [&](LONG state, unsigned char percent) {
        info.RuntimeInfo.CurrentState = state;
        info.RuntimeInfo.CompletePercent = percent;
        Impl().GetTaskListCache().AddOrUpdateTask(info);
        Host().RefreshTaskNodes(console, false);
        Settle();
        return asked.exchange(0);
    };
    EXPECT_EQ(requests(2, 0), 1) << "a new run: its statistics";
    EXPECT_EQ(requests(5, 100), 0) << "finished, not seen running";
    EXPECT_EQ(requests(1, 10), 0) << "running";
    EXPECT_EQ(requests(5, 100), 1) << "finished after it was seen";
    EXPECT_EQ(requests(5, 99), 0) << "asked once";
    Orvex::testing::SetCommandHook(*Root().GetConnection().operator->(), nullptr);
    EXPECT_EQ(node.OnShow(nullptr, 0), S_OK);
}

class GenRulesCode9Test : public GenRulesNodeTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-scan-reads", "80040009"};
    }
};

// Catches the schedule columns of the group's list shown while a task's settings failed with
// the interface's code 9.
TEST_F(GenRulesCode9Test, ScheduleColumnsGoAfterTheFailure) {
    // A rule generator's settings read: the service answers code 9 of the interface.
    static_cast<void>(ServiceBlob());
    HRESULT hr = S_OK;
    EXPECT_EQ(Impl().GetTaskListCache().GetTaskSettings(TaskId(), GUID_NULL, &hr, nullptr),
              Orvex::LoadFailed);
    EXPECT_EQ(hr, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 9));
    const std::string shown = Pane();
    EXPECT_EQ(shown.find("Следующий запуск"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Расписание"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Время запуска"), std::string::npos) << shown;
}

}  // namespace
