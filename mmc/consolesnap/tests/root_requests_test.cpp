// The root's node requests against recording group nodes and a recording console: which child
// each kind reaches, the fall-back selections, the kinds that are ignored; and the root's menu,
// toolbar and verbs per state.
#include "recording_console.h"
#include "snapcore_test_support.h"
#include "static_node.h"

#include "com/owners.h"
#include "com/ref_counted.h"
#include "mmc/mmc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Orvex::CStaticNode;
using Orvex::RootState;

std::vector<std::string> journal;

void Note(const std::string& text) { journal.push_back(text); }

// Scope item ids the test gives the children.
constexpr HSCOPEITEM kRtpItem = 101;
// The ids differ from one another, so an entry such as "select 103" or "expand 104" names exactly
// one child.
constexpr HSCOPEITEM kNasItem = 102;
constexpr HSCOPEITEM kOdsItem = 103;
constexpr HSCOPEITEM kUpdatesItem = 104;
constexpr HSCOPEITEM kQuarantineItem = 105;
constexpr HSCOPEITEM kBackupItem = 106;

using snapcore_test::RecordingConsole;

// Its SelectNode reports success, so the cases expect a single entry for it and no fall-back
// selection afterwards.
class RecordingRtp final : public Orvex::CRTPNode {
public:
    bool SelectNode(IConsole*, Orvex::NodeKind kind) override {
        Note("rtp select " + std::to_string(static_cast<int>(kind)));
        return true;
    }
    void ActivateNode(IConsole*, Orvex::NodeKind kind) override {
        Note("rtp activate " + std::to_string(static_cast<int>(kind)));
    }
    void ShowNodeProperties(IConsole*, Orvex::NodeKind kind) override {
        Note("rtp properties " + std::to_string(static_cast<int>(kind)));
    }
    // The int is a view kind, numbered apart from NodeKind: as a view, 2 reaches the logs, while
    // node kind 2 reaches this group.
    void RefreshView(IConsole*, int kind) override { Note("rtp refresh " + std::to_string(kind)); }
};

// The "nas" prefix matters most where one kind can go to two groups: properties of kind 0 or 25
// reach this node or the rtp node depending on the parameter.
class RecordingNas final : public Orvex::CNASTopNode {
public:
    bool SelectNode(IConsole*, Orvex::NodeKind kind) override {
        Note("nas select " + std::to_string(static_cast<int>(kind)));
        return true;
    }
    void ActivateNode(IConsole*, Orvex::NodeKind kind) override {
        Note("nas activate " + std::to_string(static_cast<int>(kind)));
    }
    void ShowNodeProperties(IConsole*, Orvex::NodeKind kind) override {
        Note("nas properties " + std::to_string(static_cast<int>(kind)));
    }
    void RefreshView(IConsole*, int kind) override { Note("nas refresh " + std::to_string(kind)); }
};

// has: whether the group holds the task the request names.
class RecordingOds final : public Orvex::CODSNode {
public:
    bool SelectNode(IConsole*, Orvex::NodeKind kind, bool run) override {
        // The run flag is part of the text, so {26, 1} must give "ods select 26 run" and {26, 0}
        // plain "ods select 26"; a flag lost on the way fails the comparison.
        Note("ods select " + std::to_string(static_cast<int>(kind)) + (run ? " run" : ""));
        // The call is noted before the result is returned, so a refused request still shows in the
        // journal ahead of the fall-back it causes.
        return has;
    }
    void ShowNodeProperties(IConsole*) override { Note("ods properties"); }
    void RefreshView(IConsole*) override { Note("ods refresh"); }
    bool has = true;
};

class RecordingUpdates final : public Orvex::CUpdatesNode {
public:
    bool SelectNode(IConsole*, Orvex::NodeKind kind, bool run) override {
        Note("updates select " + std::to_string(static_cast<int>(kind)) + (run ? " run" : ""));
        return has;
    }
    void ShowNodeProperties(IConsole*) override { Note("updates properties"); }
    void RefreshView(IConsole*) override { Note("updates refresh"); }
    // True unless a test clears it. The fixture keeps its own pointer to the node, so the flag can
    // be changed after the root has been given the node.
    bool has = true;
};

// Receives kinds 35 and 36, but not evenly: activation and properties pass on both, while
// selection passes on only 35.
class RecordingHostControl final : public Orvex::CHostControlNode {
public:
    bool SelectNode(IConsole*, Orvex::NodeKind kind) override {
        Note("host select " + std::to_string(static_cast<int>(kind)));
        return true;
    }
    void ActivateNode(IConsole*, Orvex::NodeKind kind) override {
        Note("host activate " + std::to_string(static_cast<int>(kind)));
    }
    void ShowNodeProperties(IConsole*, Orvex::NodeKind kind) override {
        Note("host properties " + std::to_string(static_cast<int>(kind)));
    }
    void RefreshView(IConsole*, int kind) override { Note("host refresh " + std::to_string(kind)); }
};

class RecordingLogs final : public Orvex::CLogNode {
public:
    // The sole override needed here: the logs are reached through view kinds 2 and 4, and no
    // select, activate or properties case expects them.
    void RefreshView(IConsole*, int kind) override { Note("logs refresh " + std::to_string(kind)); }
};

// The root with its own commands recorded in place of their dialogs and sheets.
class RecordingRoot final : public CStaticNode {
public:
    RecordingRoot() : CStaticNode(nullptr) {}
    HRESULT ShowAbout(IConsole*) override { return Record("about"); }
    HRESULT EditAccessRights(IConsole*) override { return Record("access rights"); }
    HRESULT ShowExportWizard(IConsole*) override { return Record("export"); }
    HRESULT ShowImportWizard(IConsole*) override { return Record("import"); }
    HRESULT ShowRootSheet(CSnapInObjectRootBase*, int page) override {
        // The page is written into the text, so properties of kind 6 with parameter 2 must read
        // "root sheet 2", which shows that the parameter arrives as the page.
        return Record("root sheet " + std::to_string(page));
    }
    HRESULT ShowNotificationsSheet(CSnapInObjectRootBase*) override {
        return Record("notifications sheet");
    }
    HRESULT ShowTrustedZoneSheet(CSnapInObjectRootBase*) override {
        return Record("trusted zone sheet");
    }
    HRESULT ShowTieredStorageSheet(CSnapInObjectRootBase*) override {
        return Record("tiered storage sheet");
    }

private:
    // Gives S_OK for each operation, so the root sees a success and goes on as it would after a
    // completed dialog.
    static HRESULT Record(const std::string& text) {
        Note(text);
        return S_OK;
    }
};

class RootRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The journal outlives each test, so what an earlier one left must go before this one
        // begins.
        journal.clear();
        console_ = platform::MakeRefCounted<RecordingConsole>(&journal);
        Orvex::RootChildren& c = root_.GetChildren();
        // The recorders replace these six children before the console is attached. Quarantine and
        // backup keep the nodes the root made itself, so they show up in the journal only through
        // their scope item ids.
        c.rtp = rtp_;
        c.nas = nas_;
        c.ods = ods_;
        c.updates = updates_;
        c.hostControl = host_;
        c.logs = logs_;
        // A real console fills in the ID when it inserts an item. Here the ids are set by hand, so
        // the expected "select" and "expand" entries have fixed numbers.
        rtp_->m_scopeDataItem.ID = kRtpItem;
        nas_->m_scopeDataItem.ID = kNasItem;
        ods_->m_scopeDataItem.ID = kOdsItem;
        updates_->m_scopeDataItem.ID = kUpdatesItem;
        c.quarantine->m_scopeDataItem.ID = kQuarantineItem;
        c.backup->m_scopeDataItem.ID = kBackupItem;
        root_.AttachConsole(static_cast<IConsole*>(console_.get()));
        // Cleared a second time so that nothing written while attaching the console turns up in a
        // test's first Take.
        journal.clear();
    }
    IConsole* Console() { return static_cast<IConsole*>(console_.get()); }
    // Returns the entries and empties the journal in one step, so each case in a loop starts from
    // nothing. The swap changes only the contents; the vector stays where it is and the console's
    // pointer to it remains valid.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(journal);
        return taken;
    }

    platform::com_ptr<RecordingConsole> console_;
    std::shared_ptr<RecordingRtp> rtp_ = std::make_shared<RecordingRtp>();
    std::shared_ptr<RecordingNas> nas_ = std::make_shared<RecordingNas>();
    std::shared_ptr<RecordingOds> ods_ = std::make_shared<RecordingOds>();
    std::shared_ptr<RecordingUpdates> updates_ = std::make_shared<RecordingUpdates>();
    std::shared_ptr<RecordingHostControl> host_ = std::make_shared<RecordingHostControl>();
    std::shared_ptr<RecordingLogs> logs_ = std::make_shared<RecordingLogs>();
    // Declared last and so destroyed first, while console_ and the node pointers above still hold
    // their objects.
    RecordingRoot root_;
};

// One request and the full journal it must leave, in order; an empty list means the kind is
// ignored. param is read per test: nonzero means run for SelectNode, it is passed as it stands to
// ShowNodeProperties, and ActivateNode has no use for it.
struct Case {
    int kind;
    LPARAM param;
    std::vector<std::string> expected;
};

// The names stand for the numbers the requests carry; a request by name reaches the same owner.
// Catches a name bound to another number.
TEST_F(RootRequestsTest, NodeKindsCarryTheRequestNumbers) {
    using Orvex::NodeKind;
    const struct {
        NodeKind kind;
        int number;
    } kinds[] = {
        {NodeKind::OnAccessTask, 0},
        {NodeKind::ScriptCheckingTask, 2},
        {NodeKind::UpdatesGroup, 3},
        {NodeKind::QuarantineNode, 4},
        {NodeKind::BackupNode, 5},
        {NodeKind::Product, 6},
        {NodeKind::TrustedZone, 8},
        {NodeKind::AccessRights, 20},
        {NodeKind::NotificationSettings, 21},
        {NodeKind::SettingsExport, 22},
        {NodeKind::SettingsImport, 23},
        {NodeKind::OnDemandScanGroup, 24},
        {NodeKind::OnAccessSecondSheet, 25},
        {NodeKind::CriticalAreasScanTask, 26},
        {NodeKind::DatabaseUpdateTask, 27},
        {NodeKind::ModuleUpdateTask, 28},
        {NodeKind::RealTimeProtectionGroup, 29},
        {NodeKind::TieredStorage, 30},
        {NodeKind::NetworkStorageGroup, 31},
        {NodeKind::NetAppTask, 32},
        {NodeKind::NubisTask, 33},
        {NodeKind::IsilonTask, 34},
        {NodeKind::ApplicationControlTask, 35},
        {NodeKind::RuleGeneratorTask, 36},
    };
    for (const auto& k : kinds) EXPECT_EQ(static_cast<int>(k.kind), k.number);
    // One request by name closes the circle: NubisTask becomes 33 and must reach the same owner as
    // the bare number does in the next test.
    root_.SelectNode(Console(), static_cast<int>(NodeKind::NubisTask), false);
    EXPECT_EQ(Take(), std::vector<std::string>{"rtp select 33"});
}

TEST_F(RootRequestsTest, SelectNodeReachesTheOwnerOfEachKind) {
    // Three patterns are covered. A group is selected through the console by its item id, as 24
    // gives "select 103". Tasks 26 to 28 first expand their group and then ask it for the task.
    // The others go straight to their owner without a console entry.
    const std::vector<Case> cases = {
        {0, 0, {"rtp select 0"}},
        {2, 0, {"rtp select 2"}},
        {33, 0, {"rtp select 33"}},
        {3, 0, {"select 104"}},
        {4, 0, {"select 105"}},
        {5, 0, {"select 106"}},
        {24, 0, {"select 103"}},
        {29, 0, {"select 101"}},
        {31, 0, {"select 102"}},
        {6, 0, {"about"}},
        {26, 1, {"expand 103", "ods select 26 run"}},
        {26, 0, {"expand 103", "ods select 26"}},
        {27, 1, {"expand 104", "updates select 27 run"}},
        {28, 0, {"expand 104", "updates select 28"}},
        {32, 0, {"nas select 32"}},
        {34, 0, {"nas select 34"}},
        {35, 0, {"host select 35"}},
        // Kinds no row names, above the range and below it.
        {36, 0, {}},
        {1, 0, {}},
        {7, 0, {}},
        {20, 0, {}},
        {37, 0, {}},
        {-1, 0, {}},
        {1000, 1, {}},
    };
    for (const Case& c : cases) {
        root_.SelectNode(Console(), c.kind, c.param != 0);
        // EXPECT lets the loop go on after a mismatch, so the kind is added to the message to tell
        // which row failed.
        EXPECT_EQ(Take(), c.expected) << "kind " << c.kind;
    }
}

// A group without the task the request names selects itself.
TEST_F(RootRequestsTest, SelectNodeFallsBackToTheGroupWithoutItsTask) {
    ods_->has = false;
    updates_->has = false;
    // With has false the order is: expand item 103, ask the group for task 26, then, on its
    // refusal, select 103 itself.
    root_.SelectNode(Console(), 26, true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"expand 103", "ods select 26 run", "select 103"}));
    // The same path through the other group: kind 28 expands 104, is refused, and ends with
    // "select 104".
    root_.SelectNode(Console(), 28, true);
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"expand 104", "updates select 28 run", "select 104"}));
}

TEST_F(RootRequestsTest, ActivateNodeReachesTheOwnerOfEachKind) {
    // Group kinds such as 3 and 24 can be selected but not activated. Kind 36 is the reverse:
    // ignored by SelectNode, yet passed on here.
    const std::vector<Case> cases = {
        {0, 0, {"rtp activate 0"}},
        {2, 0, {"rtp activate 2"}},
        {33, 0, {"rtp activate 33"}},
        {6, 0, {"about"}},
        {32, 0, {"nas activate 32"}},
        {34, 0, {"nas activate 34"}},
        {35, 0, {"host activate 35"}},
        {36, 0, {"host activate 36"}},
        {3, 0, {}},
        {8, 0, {}},
        {24, 0, {}},
        {37, 0, {}},
        {-5, 0, {}},
    };
    for (const Case& c : cases) {
        // A null console is enough because the recorders ignore it and no row expects a console
        // entry.
        root_.ActivateNode(nullptr, c.kind);
        EXPECT_EQ(Take(), c.expected) << "kind " << c.kind;
    }
}

TEST_F(RootRequestsTest, ShowNodePropertiesReachesTheOwnerOfEachKind) {
    // The parameter can change the owner: {25, 0} goes to rtp, {25, 233} to nas. For kind 6 it
    // picks the page instead. Kinds 26 and 31, which SelectNode handles, have no properties here.
    const std::vector<Case> cases = {
        {0, 0, {"rtp properties 0"}},
        {2, 0, {"rtp properties 2"}},
        {25, 0, {"rtp properties 25"}},
        {33, 0, {"rtp properties 33"}},
        // A parameter goes to the network storage group.
        {25, 233, {"nas properties 25"}},
        {0, 1, {"nas properties 0"}},
        {3, 0, {"updates properties"}},
        {6, 0, {"root sheet 0"}},
        {6, 2, {"root sheet 2"}},
        {8, 0, {"trusted zone sheet"}},
        {20, 0, {"access rights"}},
        {21, 0, {"notifications sheet"}},
        {22, 0, {"export"}},
        {23, 0, {"import"}},
        {24, 0, {"ods properties"}},
        {30, 0, {"tiered storage sheet"}},
        {32, 0, {"nas properties 32"}},
        {34, 0, {"nas properties 34"}},
        {35, 0, {"host properties 35"}},
        {36, 0, {"host properties 36"}},
        {1, 0, {}},
        {26, 0, {}},
        {31, 0, {}},
        {37, 0, {}},
        {-1, 0, {}},
    };
    for (const Case& c : cases) {
        root_.ShowNodeProperties(nullptr, c.kind, c.param);
        // Kinds 0, 6 and 25 each appear twice, so the message needs the parameter as well to
        // single out a row.
        EXPECT_EQ(Take(), c.expected) << "kind " << c.kind << " param " << c.param;
    }
}

// Nothing refreshes unless the root is connected; then each view kind reaches its node.
TEST_F(RootRequestsTest, RefreshViewOnlyWhenConnected) {
    // Kinds 7 and 10 both have an effect in the table below, so an empty journal here comes from
    // the state and not from an unknown kind.
    root_.RefreshView(Console(), 7);
    root_.RefreshView(Console(), 10);
    EXPECT_TRUE(Take().empty());

    root_.GetChildren().quarantine->m_scopeDataItem.ID = 0;
    root_.OnConnected(nullptr);
    // Set directly as well, so the state holds whatever OnConnected did with its null argument.
    // The ASSERT stops the test early, since otherwise every row that expects an entry would fail.
    root_.GetChildren().state = RootState::Connected;
    ASSERT_TRUE(root_.IsConnected());
    journal.clear();
    // An id unlike those of the children, so "select 77" for view kind 7 can mean only the root
    // itself.
    root_.m_scopeDataItem.ID = 77;
    const std::vector<std::pair<int, std::vector<std::string>>> cases = {
        {2, {"logs refresh 2"}},
        {4, {"logs refresh 4"}},
        {7, {"select 77", "set item"}},
        {8, {"updates refresh"}},
        {9, {"ods refresh"}},
        {10, {"rtp refresh 10"}},
        {11, {"rtp refresh 11"}},
        {13, {"rtp refresh 13"}},
        {12, {"nas refresh 12"}},
        {14, {"nas refresh 14"}},
        {15, {"host refresh 15"}},
        {16, {"host refresh 16"}},
        {3, {}},
        {5, {}},
        {6, {}},
        {17, {}},
        {-1, {}},
    };
    for (const auto& [kind, expected] : cases) {
        root_.RefreshView(Console(), kind);
        EXPECT_EQ(Take(), expected) << "view kind " << kind;
    }
}

// The menu's commands are grayed outside their states, command 32779 while connecting
// included; the toolbar offers start only with the service stopped, stop only when connected.
TEST_F(RootRequestsTest, MenuAndToolbarFollowTheState) {
    // The enabled list is collected in this order, so the expected lists below must keep it too.
    const std::vector<UINT> commands = {32779, 32818, 32819, 32847, 32820,
                                        32830, 32850, 32837, 32839, 32814};
    struct StateCase {
        RootState state;
        std::vector<UINT> enabled;
        bool start;
        bool stop;
        MMC_BUTTON_STATE refresh;
    };
    // All of the commands above except 32818, the start command, which is enabled only in
    // ServiceStopped.
    const std::vector<UINT> connected = {32779, 32819, 32847, 32820, 32830,
                                         32850, 32837, 32839, 32814};
    const std::vector<StateCase> cases = {
        {RootState::NotConnected, {32779}, false, false, HIDDEN},
        {RootState::Connecting, {}, false, false, HIDDEN},
        {RootState::Connected, connected, false, true, ENABLED},
        {RootState::ConnectFailed, {32779}, false, false, HIDDEN},
        {RootState::ServiceStopped, {32779, 32818}, true, false, HIDDEN},
    };
    for (const StateCase& c : cases) {
        // Written straight into the root's data, so each state is tested without a connection
        // having to lead there.
        root_.GetChildren().state = c.state;
        std::vector<UINT> enabled;
        for (UINT id : commands) {
            // Reset for each id; a gray bit left from the one before would make an enabled command
            // count as grayed.
            UINT flags = 0;
            root_.UpdateMenuState(id, nullptr, &flags);
            if ((flags & MF_GRAYED) == 0) enabled.push_back(id);
        }
        EXPECT_EQ(enabled, c.enabled) << static_cast<int>(c.state);
        // Any nonzero BOOL counts as yes, hence the comparison with FALSE.
        EXPECT_EQ(root_.UpdateToolbarButton(32818, ENABLED) != FALSE, c.start);
        EXPECT_EQ(root_.UpdateToolbarButton(32819, ENABLED) != FALSE, c.stop);
        // Outside ENABLED the answer is no in all five states, so an unavailable button is shown
        // disabled and not hidden.
        for (MMC_BUTTON_STATE other : {CHECKED, HIDDEN, INDETERMINATE, BUTTONPRESSED}) {
            EXPECT_FALSE(root_.UpdateToolbarButton(32818, static_cast<BYTE>(other)));
            EXPECT_FALSE(root_.UpdateToolbarButton(32819, static_cast<BYTE>(other)));
        }
        EXPECT_EQ(root_.GetRefreshVerbState(), c.refresh);
        EXPECT_EQ(root_.GetRenameVerbState(), HIDDEN);
        EXPECT_EQ(root_.GetPropertiesVerbState(), ENABLED);
        EXPECT_EQ(root_.GetDefaultVerb(), MMC_VERB_PROPERTIES);
    }
    EXPECT_EQ(root_.GetHelpTopic(), 11059);
    // Runs after the loop, so the root is still in ServiceStopped, the last state set.
    EXPECT_EQ(root_.OnRefresh(Console()), S_FALSE);
}

// The menu's commands reach the root's operations; an unknown id is S_OK without action.
TEST_F(RootRequestsTest, CommandsDispatchToTheOperations) {
    // Commands 32779, 32818 and 32819 are left out: RecordingRoot has no recording override for
    // them.
    const std::vector<std::pair<long, std::string>> cases = {
        {32847, "trusted zone sheet"},
        {32820, "access rights"},
        {32830, "notifications sheet"},
        {32850, "tiered storage sheet"},
        {32837, "export"},
        {32839, "import"},
        {32814, "about"},
    };
    for (const auto& [id, expected] : cases) {
        EXPECT_EQ(root_.Command(id, nullptr, CCT_SCOPE), S_OK);
        EXPECT_EQ(Take(), std::vector<std::string>{expected}) << id;
    }
    // S_OK alone would not tell an ignored id from a handled one, so the empty journal is checked
    // too.
    EXPECT_EQ(root_.Command(12345, nullptr, CCT_SCOPE), S_OK);
    EXPECT_TRUE(Take().empty());
}

}  // namespace
