// The scan-area tree: the state computation of its check boxes, the fill from the area model
// and the drives, lazy expansion through the browsing source, check toggles, menu 211 and its
// commands, label edits, and names of any kind listed by a remote computer.
#include "area_node_kind.h"
#include "golden.h"
#include "in_place_combo.h"
#include "mega_tree.h"
#include "module.h"

#include "datastruct/task_settings_template.h"
#include "ui_host/display_list.h"
#include "wtl/tree_view.h"

#include "controls/tree_view.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/ui_script.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/resource_loaders.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Orvex::TreePane;
using platform::testing::ui::InputDriver;
using platform::testing::ui::UiScript;

// Runs a CMegaTree on the control of a dialog and compares what it shows, what it writes to the
// settings model and what it tells its host. A test builds the model with NewModel and Area, hands
// it over with Refill, acts through messages, commands or injected input, and then reads items and
// model nodes. Expansion and the adding of virtual items pass through the message queue to Host,
// which calls back into the tree, so their results appear after Pump. ScriptedSource supplies the
// folder listings and RecordingSheet notes the settings that the tree passes on.
constexpr LONG kOnDemand = 0x2000 | 1;
constexpr LONG kOnAccess = 4097;

// Returns once the queue is empty instead of waiting. Messages posted while one is being
// dispatched are taken in the same loop, so a chain of posts is finished on return.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Children by path text, as a remote computer would list them; every request recorded.
class ScriptedSource final : public IBrowsingSource {
public:
    bool ListChildren(long kind, const std::wstring& path,
                      std::vector<DriveEntry>& children) override {
        // The request is noted before the lookup, so paths without a listing are recorded too. The
        // form is kind, colon, path: a drive of kind 3 gives "3:C:".
        asked.push_back(std::to_wstring(kind) + L":" + path);
        const auto found = listings.find(path);
        // An unknown path fails and leaves the children as they were. A known one appends to the
        // vector without clearing it.
        if (found == listings.end()) return false;
        children.insert(children.end(), found->second.begin(), found->second.end());
        return true;
    }
    // The key is the joined path, such as "C:\Windows", not the name alone. Tests may add entries
    // between two listings to see what a refresh picks up.
    std::map<std::wstring, std::vector<DriveEntry>> listings;
    std::vector<std::wstring> asked;
};

class RecordingSheet final : public IAreaSettingsSheet {
public:
    // Keeps the kind and the two flags and ignores the settings themselves, so an unlocked area of
    // kind 2 outside the trusted zone is recorded as plain "2".
    void SetAreaSettings(long kind, const SettingsGroup&, bool trustedZone, bool locked) override {
        calls.push_back(std::to_wstring(kind) + (trustedZone ? L" zone" : L"") +
                        (locked ? L" locked" : L""));
    }
    std::vector<std::wstring> calls;
};

class Host : public CDialogImplBase {
public:
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                              LRESULT& result, DWORD = 0) override {
        // The tree gets the host's messages first, under map number 1, which is how notifications
        // and menu commands sent to the dialog reach it. The null checks matter because the dialog
        // already receives messages while it is created, before the tree is attached.
        if (tree != nullptr && tree->m_hWnd != nullptr &&
            tree->ProcessWindowMessage(hwnd, message, wparam, lparam, result, 1)) {
            return TRUE;
        }
        // The host does the listing: the tree announces the item by its handle in wparam, and
        // FillChildren replaces the waiting placeholder. The text is noted first, so the record
        // shows which items were asked for and in what order.
        if (message == kTreeExpandItem && tree != nullptr) {
            expanded.push_back(tree->TextOf(reinterpret_cast<HTREEITEM>(wparam)));
            tree->FillChildren(reinterpret_cast<HTREEITEM>(wparam));
            return TRUE;
        }
        if (message == kTreeAddVirtualItem && tree != nullptr) {
            tree->AddNewItem(static_cast<long>(wparam));
            return TRUE;
        }
        // Messages are kept as offsets from WM_APP, so a test expecting {3} means WM_APP+3. The
        // two requests handled above return earlier and do not appear in this list.
        if (message >= WM_APP + 3 && message <= WM_APP + 11) {
            posted.push_back(message - WM_APP);
            if (message == kTreeMouseWheel) {
                wheel = {wparam, lparam};
                // The result travels back through SendMessage, so the tree learns from wheelAnswer
                // whether the host wants the wheel message swallowed; zero does that.
                result = wheelAnswer;
            }
            return TRUE;
        }
        return FALSE;
    }
    // Not owned. It stays null until SetUp has subclassed the control, and the handler above
    // relies on that.
    CMegaTree* tree = nullptr;
    std::vector<std::wstring> expanded;
    std::vector<UINT> posted;
    std::pair<WPARAM, LPARAM> wheel{};
    LRESULT wheelAnswer = 0;
};

class ScopeTree : public ::testing::Test {
protected:
    void SetUp() override {
        // The dialog comes first because the tree takes over a control inside it, and the host
        // learns of the tree last, when the subclassing has worked. A failed assertion here keeps
        // the test body from running.
        ASSERT_NE(host_.CreateIn(GetModuleHandleW(nullptr), 9115, nullptr, 0), nullptr);
        ASSERT_TRUE(tree_.SubclassWindow(GetDlgItem(host_.m_hWnd, kScopeTreeId)));
        host_.tree = &tree_;
        tree_.SetSettingsSheet(&sheet_);
        // Kind 1 is a file and kind 2 a folder. The file leads this listing although the tree is
        // expected to show folders first, so a fill that merely copied the order would be noticed.
        source_.listings[L"C:"] = {{1, L"boot.ini"}, {2, L"Windows"}, {2, L"data"}};
        source_.listings[L"C:\\Windows"] = {{2, L"System32"}, {1, L"win.ini"}};
        source_.listings[L"C:\\data"] = {{1, L"a.txt"}, {2, L"inner"}};
    }
    void TearDown() override {
        // The window goes while the tree, model and source members still exist, and the messages
        // left in the queue are drained before the next test creates its own dialog.
        host_.DestroyWindow();
        Pump();
    }
    void NewModel(LONG task) {
        // The model is replaced in place and keeps its address, but the items on screen still come
        // from the former areas. Call Refill before using the tree again.
        model_ = CSettingsTree{};
        model_.Init(task, drives_);
    }
    void Fill(LONG task, bool readOnly = false) {
        NewModel(task);
        Refill(task, readOnly);
    }
    void Refill(LONG task, bool readOnly = false) {
        // Leaves the model alone, so areas added since NewModel become visible and one model can
        // be shown in another mode. The mode comes from the argument here, not from the number the
        // model was initialised with.
        tree_.FillTree(task == kOnAccess, readOnly, false, &source_, &model_, drives_);
    }
    CSettingsTree::NodePtr Area(long kind, const ComponentPath& path, bool included) {
        // An explicit node is an area of its own; with included false it is an excluded area
        // rather than a missing one. The node is returned so that a test can change its settings,
        // which the model then sees.
        auto node = model_.FindOrCreateNode(kind, path, true);
        node->isExplicit = true;
        node->included = included;
        return node;
    }
    // An on-demand task with areas of each kind below C:, a virtual drive, a share and one
    // template, C: expanded.
    void FillSample() {
        NewModel(kOnDemand);
        Area(kNodeFolder, {L"C:", L"gone"}, true);
        Area(kNodeFile, {L"C:", L"lost.txt"}, false);
        Area(kNodeFolder, {L"C:", L"*.tmp"}, true);
        Area(kNodeFolder, {L"C:", L"data"}, true);
        Area(kNodeVirtualDrive, {L"E:"}, true);
        Area(kNodeFolder, {L"\\\\srv\\share\\"}, true);
        Orvex::Settings::TaskSettingsTemplate t;
        t.Name = L"Шаблон";
        model_.AddOrReplaceTemplate(t);
        Refill(kOnDemand);
        // The areas below C: become items only when the drive is listed, so without this step Item
        // would find none of them.
        Expand(Item({L"Мой компьютер", L"Жесткие диски", L"C:"}));
    }
    // The item of the texts from the top, or null.
    HTREEITEM Item(std::initializer_list<std::wstring> texts) const {
        // Each level is matched by exact text, and the first match wins. Children of a folder that
        // has not been listed cannot be found, because it holds just a placeholder.
        HTREEITEM at = nullptr;
        for (const std::wstring& text : texts) {
            HTREEITEM child = at == nullptr ? tree_.RootItem() : tree_.ChildOf(at);
            while (child != nullptr && tree_.TextOf(child) != text) child = tree_.NextOf(child);
            if (child == nullptr) return nullptr;
            at = child;
        }
        return at;
    }
    void Expand(HTREEITEM item) {
        // The message itself only puts up the placeholder and queues the request; Pump lets the
        // host fill in the children.
        SendMessageW(tree_.m_hWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        Pump();
    }
    // Each item as "text [state] kind", indented by depth; expanded children only.
    std::wstring Dump(HTREEITEM from = nullptr, int depth = 0) const {
        std::wstring out;
        // Without a start item the walk covers the top level; with one it covers the children and
        // leaves out the item itself.
        for (HTREEITEM item = from == nullptr ? tree_.RootItem() : tree_.ChildOf(from);
             item != nullptr; item = tree_.NextOf(item)) {
            // The check state is the state image index kept from bit 12 upwards, hence the shift.
            // In the expected texts 1 is unchecked, 2 checked, 3 unavailable and 4 mixed, while 0
            // means no box, as on the "Соединение..." placeholder.
            const UINT raw = static_cast<UINT>(SendMessageW(tree_.m_hWnd, TVM_GETITEMSTATE,
                                                            reinterpret_cast<WPARAM>(item),
                                                            TVIS_STATEIMAGEMASK)) >>
                             12;
            out += std::wstring(static_cast<std::size_t>(depth) * 2, L' ') + tree_.TextOf(item) +
                   L" [" + std::to_wstring(raw) + L"] " + std::to_wstring(tree_.KindOf(item)) +
                   L"\n";
            out += Dump(item, depth + 1);
        }
        return out;
    }
    POINT StateIconPoint(HTREEITEM item) const {
        // An item scrolled out of view has no usable rectangle, so it is brought into view before
        // it is measured.
        SendMessageW(tree_.m_hWnd, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
        RECT rect{};
        CTreeViewCtrl(tree_.m_hWnd).GetItemRect(item, &rect, TRUE);
        POINT point{0, (rect.top + rect.bottom) / 2};
        // TRUE above limits the rectangle to the label, and the box lies somewhere to its left.
        // The loop probes pixel by pixel at half the item's height until the hit test reports this
        // item's state icon, so it does not depend on indent or icon sizes.
        for (int x = 0; x < rect.left; ++x) {
            TVHITTESTINFO hit{{x, point.y}, 0, nullptr};
            SendMessageW(tree_.m_hWnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if (hit.hItem == item && (hit.flags & TVHT_ONITEMSTATEICON) != 0) {
                point.x = x;
                break;
            }
        }
        // The injected mouse works in screen coordinates, while the rectangle and the hit test use
        // the tree's own.
        ClientToScreen(tree_.m_hWnd, &point);
        return point;
    }
    POINT LabelPoint(HTREEITEM item) const {
        RECT rect{};
        // Nothing is scrolled here, so the item has to be visible already.
        CTreeViewCtrl(tree_.m_hWnd).GetItemRect(item, &rect, TRUE);
        POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(tree_.m_hWnd, &point);
        return point;
    }
    void Click(POINT point) {
        InputDriver().Click(point);
        Pump();
    }

    Host host_;
    CMegaTree tree_;
    CSettingsTree model_;
    ScriptedSource source_;
    RecordingSheet sheet_;
    // C: and D: also count as taken letters when a virtual drive is added. The CD drive appears in
    // the tree's group of removable disks.
    std::vector<DriveEntry> drives_{{kNodeFixedDrive, L"C:"}, {kNodeCdDrive, L"D:"}};
};

// The generic computation from the children's states, placeholders and leaves keeping the
// item's own state; unavailable children ahead of unchecked ones do not make them checked.
TEST_F(ScopeTree, GenericStateComputation) {
    struct Case {
        const char* label;
        std::vector<UINT> children;
        UINT own;
        UINT expected;
    };
    // Unavailable children are left out when others exist, so {2, 3, 2} gives 2 and {3, 1} gives
    // 1; with nothing but unavailable ones the result is 2. Differing states or a mixed child give
    // 4. In the rows with children the own state differs from the expected one, so handing the own
    // state back would fail.
    const Case cases[] = {
        {"[1, 1]", {1, 1}, 2, 1},       {"[2, 2]", {2, 2}, 1, 2},
        {"[1, 2]", {1, 2}, 1, 4},       {"[2, 1]", {2, 1}, 1, 4},
        {"[3, 3]", {3, 3}, 1, 2},       {"[3, 1]", {3, 1}, 2, 1},
        {"[2, 3, 2]", {2, 3, 2}, 1, 2}, {"[4]", {4}, 1, 4},
        {"[2, 4]", {2, 4}, 1, 4},       {"no children", {}, 3, 3},
        {"[3, 1, 2]", {3, 1, 2}, 1, 4}, {"[3, 2, 1]", {3, 2, 1}, 1, 4},
    };
    Fill(kOnDemand);
    const HTREEITEM parent = tree_.AddVirtualDriveItem(L"Q:");
    ASSERT_NE(parent, nullptr);
    for (const Case& c : cases) {
        // Deleting an item ends its handle, so the loop fetches the first child anew instead of
        // stepping to a sibling. This also clears whatever the row before left behind.
        for (HTREEITEM child = tree_.ChildOf(parent); child != nullptr;
             child = tree_.ChildOf(parent)) {
            SendMessageW(tree_.m_hWnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
        }
        for (const UINT state : c.children) {
            const HTREEITEM child = tree_.AddVirtualDriveItem(L"x");
            // Moved under the parent as a folder of its own.
            SendMessageW(tree_.m_hWnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
            TVINSERTSTRUCTW insert{};
            insert.hParent = parent;
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
            std::wstring text = L"f" + std::to_wstring(state);
            insert.item.pszText = text.data();
            // The kind must be something other than the placeholder's, because a placeholder child
            // would leave the parent with its own state.
            insert.item.lParam = kNodeVirtualFolder;
            insert.item.state = INDEXTOSTATEIMAGEMASK(state);
            // Without the mask the control would ignore the state bits, and the children would
            // start with no check state.
            insert.item.stateMask = TVIS_STATEIMAGEMASK;
            ASSERT_NE(
                SendMessageW(tree_.m_hWnd, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)),
                0);
        }
        tree_.SetCheckState(parent, c.own);
        // The qualified call picks the base class computation. CMegaTree's own version also looks
        // at the areas' settings, which ScanAreaStates tests.
        EXPECT_EQ(tree_.CCheckedTree::ComputeCheckState(parent), c.expected) << c.label;
    }
}

// All children checked shows mixed when one of them has settings of its own; empty
// virtual-drive and on-demand network groups are unavailable and cannot be toggled.
TEST_F(ScopeTree, ScanAreaStates) {
    Fill(kOnDemand);
    const HTREEITEM drive = Item({L"Мой компьютер", L"Жесткие диски", L"C:"});
    ASSERT_NE(drive, nullptr);
    Expand(drive);
    const HTREEITEM windows = Item({L"Мой компьютер", L"Жесткие диски", L"C:", L"Windows"});
    Expand(windows);
    // SetCheckState changes the boxes alone. With no differing area in the model the parent then
    // computes as checked.
    for (HTREEITEM child = tree_.ChildOf(windows); child != nullptr; child = tree_.NextOf(child))
        tree_.SetCheckState(child, kStateChecked);
    EXPECT_EQ(tree_.ComputeCheckState(windows), kStateChecked);
    auto own = Area(kNodeFolder, {L"C:", L"Windows", L"System32"}, true);
    // The boxes stay as they are; the differing setting by itself turns the parent to mixed. No
    // refill is needed, since the computation looks the node up in the model when it is called.
    own->settings.onDemand.ScanSubfiles.value = false;
    EXPECT_EQ(tree_.ComputeCheckState(windows), kStateMixed);

    // The model has no virtual drives or network places here, and that is what makes both groups
    // unavailable.
    const HTREEITEM virtualGroup = Item({L"Мой компьютер", L"Виртуальные диски"});
    const HTREEITEM network = Item({L"Мой компьютер", L"Сетевое окружение"});
    EXPECT_EQ(tree_.GetCheckState(virtualGroup), kStateUnavailable);
    EXPECT_EQ(tree_.GetCheckState(network), kStateUnavailable);
    tree_.ToggleCheck(virtualGroup);
    tree_.ToggleCheck(network);
    EXPECT_EQ(tree_.GetCheckState(virtualGroup), kStateUnavailable);
    EXPECT_EQ(tree_.GetCheckState(network), kStateUnavailable);
    EXPECT_TRUE(host_.posted.empty());

    Fill(kOnAccess);
    EXPECT_EQ(tree_.GetCheckState(Item({L"Мой компьютер", L"Сетевое окружение"})), kStateUnchecked)
        << "real-time network places stay available";
}

// The fill from model and drives: groups, drives with their placeholder, virtual and network
// areas of the model; real-time mode without memory, startup objects and shared folders.
TEST_F(ScopeTree, FillFromModelAndDrives) {
    NewModel(kOnDemand);
    Area(kNodeFolder, {L"C:", L"data"}, true);
    Area(kNodeVirtualDrive, {L"E:"}, true);
    Area(kNodeFolder, {L"\\\\srv\\share\\"}, true);
    Refill(kOnDemand);
    // The included area "data" lies below C:, which has not been listed, yet C: is already mixed,
    // and so are its group and the root above it. D: keeps an unchecked box, and the network and
    // virtual groups take state 2 from their one included area.
    EXPECT_EQ(Dump(),
              L"Мой компьютер [4] 6\n"
              L"  Жесткие диски [4] 7\n"
              L"    C: [4] 3\n"
              L"      ... [1] 17\n"
              L"  Съемные диски [1] 8\n"
              L"    D: [1] 19\n"
              L"      ... [1] 17\n"
              L"  Сетевое окружение [2] 9\n"
              L"    \\\\srv\\share\\ [2] 2\n"
              L"  Системная память [1] 10\n"
              L"  Объекты автозапуска [1] 11\n"
              L"  Папки общего доступа [1] 12\n"
              L"  Виртуальные диски [2] 16\n"
              L"    E: [2] 13\n");
    // C: and D: are not asked for until they are expanded, so the request for E: stands alone.
    EXPECT_EQ(source_.asked, std::vector<std::wstring>{L"13:E:"}) << "virtual drives fill at once";

    Fill(kOnAccess);
    // Kinds 10, 11 and 12 are absent, and the empty network group is unchecked instead of
    // unavailable. The empty virtual group is unavailable in both modes.
    EXPECT_EQ(Dump(),
              L"Мой компьютер [1] 6\n"
              L"  Жесткие диски [1] 7\n"
              L"    C: [1] 3\n"
              L"      ... [1] 17\n"
              L"  Съемные диски [1] 8\n"
              L"    D: [1] 19\n"
              L"      ... [1] 17\n"
              L"  Сетевое окружение [1] 9\n"
              L"  Виртуальные диски [3] 16\n");
}

// Expanding shows "Соединение..." until the host lists the item; folders come first in the
// listing's order, files after, then the model's areas the listing did not find; virtual kinds
// are drawn blue; F5 and command 32788 list again; the item stays open throughout.
TEST_F(ScopeTree, ExpansionAndRefresh) {
    NewModel(kOnDemand);
    Area(kNodeFolder, {L"C:", L"gone"}, true);
    Area(kNodeFile, {L"C:", L"lost.txt"}, false);
    Area(kNodeFolder, {L"C:", L"data"}, true);
    Refill(kOnDemand);
    const HTREEITEM drive = Item({L"Мой компьютер", L"Жесткие диски", L"C:"});
    // Sent directly instead of through Expand, because Expand pumps the queue and the waiting text
    // would be gone before it could be read.
    SendMessageW(tree_.m_hWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(drive));
    EXPECT_EQ(Dump(drive), L"Соединение... [0] 17\n");
    Pump();
    EXPECT_EQ(host_.expanded, std::vector<std::wstring>{L"C:"});
    const auto expanded = [&] {
        return (SendMessageW(tree_.m_hWnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(drive),
                             TVIS_EXPANDED) &
                TVIS_EXPANDED) != 0;
    };
    EXPECT_TRUE(expanded()) << "the listing keeps the item open";
    // "gone" and "lost.txt" are areas the listing did not contain, so they change to the virtual
    // kinds 14 and 15 and follow the listed folders and files. "data" was listed and stays kind 2
    // with its check.
    EXPECT_EQ(Dump(drive),
              L"Windows [1] 2\n"
              L"  Соединение... [0] 17\n"
              L"data [2] 2\n"
              L"  Соединение... [0] 17\n"
              L"gone [2] 14\n"
              L"  ... [1] 17\n"
              L"boot.ini [1] 1\n"
              L"lost.txt [1] 15\n");
    EXPECT_EQ(model_.FindNode(kNodeFolder, {L"C:", L"data"})->kind, kNodeFolder);
    // The changed kind is written to the model too, and a lookup with the plain folder kind still
    // finds the node.
    EXPECT_EQ(model_.FindNode(kNodeFolder, {L"C:", L"gone"})->kind, kNodeVirtualFolder);

    // Blue for the virtual kinds only, and not while selected.
    const auto draw = [&](HTREEITEM item, UINT itemState) {
        // Builds the paint notification by hand and sends it to the host, which passes it to the
        // tree. The preset colour (1, 2, 3) is one the tree would not choose, so getting it back
        // means the tree left the item alone.
        NMTVCUSTOMDRAW info{};
        info.nmcd.hdr = {tree_.m_hWnd, kScopeTreeId, NM_CUSTOMDRAW};
        info.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        info.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(item);
        info.nmcd.lItemlParam = tree_.KindOf(item);
        info.nmcd.uItemState = itemState;
        info.clrText = RGB(1, 2, 3);
        SendMessageW(host_.m_hWnd, WM_NOTIFY, kScopeTreeId, reinterpret_cast<LPARAM>(&info));
        return info.clrText;
    };
    const HTREEITEM gone = Item({L"Мой компьютер", L"Жесткие диски", L"C:", L"gone"});
    EXPECT_EQ(draw(gone, 0), RGB(0, 0, 255));
    EXPECT_EQ(draw(gone, CDIS_SELECTED), RGB(1, 2, 3));
    EXPECT_EQ(draw(Item({L"Мой компьютер", L"Жесткие диски", L"C:", L"data"}), 0), RGB(1, 2, 3));

    source_.listings[L"C:"].push_back({1, L"new.txt"});
    // F5 acts on the selected item, so the drive is selected first. The dump follows without Pump
    // because the refresh is complete when the key message returns.
    SendMessageW(tree_.m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(drive));
    SendMessageW(tree_.m_hWnd, WM_KEYDOWN, VK_F5, 0);
    EXPECT_NE(Dump(drive).find(L"new.txt [1] 1\n"), std::wstring::npos) << "F5";
    source_.listings[L"C:"].push_back({2, L"later"});
    // The command acts on the current item, which is set separately from the selection. It is sent
    // to the host, as a menu would do, and reaches the tree through the host's message handler.
    tree_.SetCurrentItem(drive);
    SendMessageW(host_.m_hWnd, WM_COMMAND, kCmdRefresh, 0);
    // The added folder takes its place after the listed ones even though files precede it in the
    // listing.
    EXPECT_NE(Dump(drive).find(L"data [2] 2\n  Соединение... [0] 17\nlater [1] 2\n"),
              std::wstring::npos)
        << "32788: " << testing::PrintToString(Dump(drive));
    EXPECT_EQ(source_.asked.back(), L"3:C:");
    EXPECT_TRUE(expanded()) << "a refresh keeps the item open";
}

// Check toggles: unchecking a mixed item gives 1 after text 5102 is answered Yes, No restores
// the state; a click on the label toggles nothing, one on the box does; groups 16 and 9 never
// stay explicit; a checked child like its included parent loses its entry; an unchecked area
// without an explicit ancestor loses its entry and its settings go to the sheet.
TEST_F(ScopeTree, CheckToggles) {
    NewModel(kOnDemand);
    Area(kNodeFolder, {L"C:", L"data"}, true);
    Area(kNodeFolder, {L"\\\\srv\\share\\"}, true);
    Refill(kOnDemand);
    const HTREEITEM drive = Item({L"Мой компьютер", L"Жесткие диски", L"C:"});
    // The included "data" below makes the drive mixed, and it is unchecking a mixed item that asks
    // the question.
    ASSERT_EQ(tree_.GetCheckState(drive), kStateMixed);
    {
        UiScript script;
        // The answer has to be in place before the toggle, because the message box is modal and
        // ToggleCheck returns after it has closed.
        script.AnswerMessageBox(IDNO);
        tree_.ToggleCheck(drive);
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_NE(script.asked()[0].find(LoadText(5102)), std::wstring::npos);
        EXPECT_NE(script.asked()[0].find(L"Корвейн"), std::wstring::npos);
        EXPECT_EQ(tree_.GetCheckState(drive), kStateMixed) << "No keeps the state";
        EXPECT_TRUE(host_.posted.empty());
    }
    {
        UiScript script;
        script.AnswerMessageBox(IDYES);
        tree_.ToggleCheck(drive);
        EXPECT_EQ(tree_.GetCheckState(drive), kStateUnchecked) << "mixed unchecks";
        // The change notice is posted, so it is read after Pump. Exactly one WM_APP+3 is expected
        // for the whole toggle.
        Pump();
        EXPECT_EQ(host_.posted, std::vector<UINT>{3});
    }

    // Through injected clicks: the label does nothing, the box toggles.
    const HTREEITEM removable = Item({L"Мой компьютер", L"Съемные диски"});
    ASSERT_EQ(tree_.GetCheckState(removable), kStateUnchecked);
    Click(LabelPoint(removable));
    EXPECT_EQ(tree_.GetCheckState(removable), kStateUnchecked);
    Click(StateIconPoint(removable));
    EXPECT_EQ(tree_.GetCheckState(removable), kStateChecked);
    // The check passes down to the loaded children, and the model gets the group's node, which is
    // addressed by its kind and an empty path.
    EXPECT_EQ(tree_.GetCheckState(Item({L"Мой компьютер", L"Съемные диски", L"D:"})),
              kStateChecked);
    EXPECT_TRUE(model_.FindNode(kNodeRemovableDisks, {})->included);

    const HTREEITEM network = Item({L"Мой компьютер", L"Сетевое окружение"});
    tree_.ToggleCheck(network);
    EXPECT_FALSE(model_.FindNode(kNodeNetworkPlaces, {})->isExplicit);
    // No virtual drive exists in this model, so this group is unavailable and the toggle has
    // nothing to change; the network group has a share and does react.
    tree_.ToggleCheck(Item({L"Мой компьютер", L"Виртуальные диски"}));
    EXPECT_FALSE(model_.FindNode(kNodeVirtualDrives, {})->isExplicit);

    // A child checked like its included parent, with the same settings, loses its entry.
    NewModel(kOnDemand);
    Area(kNodeFolder, {L"C:", L"data"}, true);
    Area(kNodeFolder, {L"C:", L"data", L"inner"}, false);
    Refill(kOnDemand);
    Expand(Item({L"Мой компьютер", L"Жесткие диски", L"C:"}));
    const HTREEITEM data = Item({L"Мой компьютер", L"Жесткие диски", L"C:", L"data"});
    Expand(data);
    const HTREEITEM inner = Item({L"Мой компьютер", L"Жесткие диски", L"C:", L"data", L"inner"});
    ASSERT_EQ(tree_.GetCheckState(inner), kStateUnchecked);
    // "inner" goes from excluded to included, which is what its parent "data" says already, so the
    // entry would add nothing and is dropped. "data" then has no differing child and shows a plain
    // check.
    tree_.ToggleCheck(inner);
    EXPECT_EQ(tree_.GetCheckState(inner), kStateChecked);
    EXPECT_FALSE(model_.FindNode(kNodeFolder, {L"C:", L"data", L"inner"})->isExplicit);
    EXPECT_EQ(tree_.GetCheckState(data), kStateChecked);
    EXPECT_TRUE(sheet_.calls.empty());

    // Unchecked with no explicit ancestor: the entry goes and the sheet shows the settings.
    tree_.ToggleCheck(data);
    EXPECT_EQ(tree_.GetCheckState(data), kStateUnchecked);
    EXPECT_FALSE(model_.FindNode(kNodeFolder, {L"C:", L"data"})->isExplicit);
    // One call for kind 2, with neither the zone nor the lock mark.
    EXPECT_EQ(sheet_.calls, std::vector<std::wstring>{L"2"});

    // A parent that scans no subfolders is not compared with: the checked child keeps its entry.
    NewModel(kOnDemand);
    // With subfolders off, "data" no longer says anything about "inner". Dropping the entry would
    // lose the inclusion, so it must stay.
    Area(kNodeFolder, {L"C:", L"data"}, true)->settings.onDemand.ScanSubfolders.value = false;
    Area(kNodeFolder, {L"C:", L"data", L"inner"}, false);
    Refill(kOnDemand);
    Expand(Item({L"Мой компьютер", L"Жесткие диски", L"C:"}));
    Expand(Item({L"Мой компьютер", L"Жесткие диски", L"C:", L"data"}));
    tree_.ToggleCheck(Item({L"Мой компьютер", L"Жесткие диски", L"C:", L"data", L"inner"}));
    const auto kept = model_.FindNode(kNodeFolder, {L"C:", L"data", L"inner"});
    EXPECT_TRUE(kept->isExplicit && kept->included);
}

// A read-only tree ignores clicks on boxes; a double click on a box neither expands nor
// collapses; the wheel goes to the host as WM_APP+11, whose zero answer swallows it.
TEST_F(ScopeTree, ReadOnlyDoubleClickAndWheel) {
    Fill(kOnDemand, true);
    const HTREEITEM removable = Item({L"Мой компьютер", L"Съемные диски"});
    Click(StateIconPoint(removable));
    EXPECT_EQ(tree_.GetCheckState(removable), kStateUnchecked);

    Fill(kOnDemand);
    const HTREEITEM drive = Item({L"Мой компьютер", L"Жесткие диски", L"C:"});
    const POINT box = StateIconPoint(drive);
    // Two clicks at one point arrive as a click and a double click. The first toggles the box, and
    // the second must neither open the item nor toggle it back.
    InputDriver().Click(box).Click(box);
    Pump();
    EXPECT_EQ(SendMessageW(tree_.m_hWnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(drive),
                           TVIS_EXPANDED) &
                  TVIS_EXPANDED,
              0);
    EXPECT_TRUE(host_.expanded.empty());
    EXPECT_EQ(tree_.GetCheckState(drive), kStateChecked) << "the first click toggles";

    // The toggle above has posted its own notice, which would otherwise appear in the list checked
    // below.
    host_.posted.clear();
    // The high word is the signed wheel distance, here one notch towards the user, and the low
    // word holds the key flags. The host gets wparam unchanged, but lparam carries the tree's
    // window instead of the pointer position.
    const WPARAM wheel = MAKEWPARAM(0, static_cast<WORD>(-120));
    EXPECT_EQ(SendMessageW(tree_.m_hWnd, WM_MOUSEWHEEL, wheel, MAKELPARAM(10, 10)), 0);
    EXPECT_EQ(host_.posted, std::vector<UINT>{11});
    EXPECT_EQ(host_.wheel.first, wheel);
    EXPECT_EQ(host_.wheel.second, reinterpret_cast<LPARAM>(tree_.m_hWnd));
}

std::wstring MenuDump(HMENU menu) {
    std::wstring out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (!out.empty()) out += L" ";
        if ((state & MF_SEPARATOR) != 0) {
            out += L"-";
            continue;
        }
        const HMENU sub = GetSubMenu(menu, i);
        // A submenu has no command id, so it is written as T and its number of items. "T1*" is a
        // greyed submenu with one template.
        out += sub != nullptr ? L"T" + std::to_wstring(GetMenuItemCount(sub))
                              : std::to_wstring(GetMenuItemID(menu, i));
        if ((state & MF_GRAYED) != 0) out += L"*";
    }
    return out;
}

// Menu 211 per kind (T: the template submenu and its count, *: greyed), in real-time mode and
// read-only.
TEST_F(ScopeTree, MenuPerKind) {
    FillSample();
    struct Case {
        std::initializer_list<std::wstring> item;
        const wchar_t* menu;
    };
    // Commands 32771 and 32785 appear on the virtual areas but not on the listed "data". The mask
    // "*.tmp" greys 32769 and 32770, which are enabled on a normal folder. A listed file has the
    // templates alone, and a group without areas of its own setting greys them.
    const Case cases[] = {
        {{L"Мой компьютер"}, L"T1"},
        {{L"Мой компьютер", L"Жесткие диски"}, L"T1"},
        {{L"Мой компьютер", L"Жесткие диски", L"C:"},
         L"32774 32775 32776 32777 - 32769 32770 T1 - 32788"},
        {{L"Мой компьютер", L"Жесткие диски", L"C:", L"data"},
         L"32774 32775 32776 32777 - 32769 32770 T1 - 32788"},
        {{L"Мой компьютер", L"Жесткие диски", L"C:", L"*.tmp"},
         L"32774 32775 32776 32777 - 32769* 32770* 32771 32785 T1 - 32788"},
        {{L"Мой компьютер", L"Жесткие диски", L"C:", L"boot.ini"}, L"T1"},
        {{L"Мой компьютер", L"Жесткие диски", L"C:", L"lost.txt"}, L"32771 32785 T1"},
        {{L"Мой компьютер", L"Сетевое окружение"}, L"32783 32789 T1*"},
        {{L"Мой компьютер", L"Сетевое окружение", L"\\\\srv\\share\\"}, L"32782 32785 T1 - 32788"},
        {{L"Мой компьютер", L"Виртуальные диски"}, L"32768 T1*"},
        {{L"Мой компьютер", L"Виртуальные диски", L"E:"},
         L"32774 32775 32776 32777 - 32769 32770 32771 32785 T1 - 32788"},
    };
    for (const Case& c : cases) {
        const HTREEITEM item = Item(c.item);
        ASSERT_NE(item, nullptr) << testing::PrintToString(*(c.item.end() - 1));
        const HMENU menu = tree_.BuildMenu(item);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(MenuDump(menu), c.menu) << testing::PrintToString(*(c.item.end() - 1));
        // Building the menu makes its item the current one, which is the item a chosen command
        // then works on.
        EXPECT_EQ(tree_.currentItem(), item);
        // The caller owns the menu returned by BuildMenu and destroys it, submenus included.
        DestroyMenu(menu);
    }

    // Same model, other mode: the four subfolder commands go, and the network group's template
    // submenu is no longer greyed.
    Refill(kOnAccess);
    HMENU menu = tree_.BuildMenu(Item({L"Мой компьютер", L"Жесткие диски", L"C:"}));
    EXPECT_EQ(MenuDump(menu), L"32769 32770 T1 - 32788") << "real time: no subfolder commands";
    DestroyMenu(menu);
    menu = tree_.BuildMenu(Item({L"Мой компьютер", L"Сетевое окружение"}));
    EXPECT_EQ(MenuDump(menu), L"32783 32789 T1");
    DestroyMenu(menu);

    Refill(kOnDemand, true);
    menu = tree_.BuildMenu(Item({L"Мой компьютер", L"Виртуальные диски", L"E:"}));
    // Read-only greys whatever would change an area and leaves 32788, which merely lists again.
    EXPECT_EQ(MenuDump(menu),
              L"32774* 32775* 32776* 32777* - 32769* 32770* 32771* 32785* T1* - 32788");
    DestroyMenu(menu);

    Orvex::Settings::TaskSettingsTemplate t;
    for (int i = 0; i < 150; ++i) {
        t.Name = L"Шаблон " + std::to_wstring(i);
        model_.AddOrReplaceTemplate(t);
    }
    Refill(kOnDemand);
    menu = tree_.BuildMenu(Item({L"Мой компьютер"}));
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    const HMENU templates = GetSubMenu(menu, 0);
    // The model holds 151 templates by now, one from FillSample and 150 from the loop, and the
    // submenu stops at 100. Their ids run from 100 to 199, so position and id differ by 100.
    ASSERT_EQ(GetMenuItemCount(templates), 100);
    EXPECT_EQ(GetMenuItemID(templates, 0), 100u);
    EXPECT_EQ(GetMenuItemID(templates, 99), 199u);
    DestroyMenu(menu);
}

// The menu's texts in UTF-8, one item a line, indented by submenu depth; "(grey)" marks a
// greyed item.
std::string MenuTexts(HMENU menu, int depth = 0) {
    std::string out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
        if ((state & MF_SEPARATOR) != 0) {
            out += "-\n";
            continue;
        }
        wchar_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        // GetMenuStringW cuts a text at 127 characters and a terminator. Text that cannot be
        // converted becomes "?", so the dump keeps one line for the item.
        out += platform::WideToUtf8(text).value_or("?");
        if ((state & MF_GRAYED) != 0) out += " (grey)";
        out += "\n";
        if (const HMENU sub = GetSubMenu(menu, i)) out += MenuTexts(sub, depth + 1);
    }
    return out;
}

// What a person and a screen reader get of an on-demand task's tree with C: expanded: the
// accessible tree, what the tree draws (virtual areas blue, the four check states) and menu 211
// of each kind of item, the last one read-only.
TEST_F(ScopeTree, TreeAndMenusGolden) {
    FillSample();
    // The accessible tree and the drawing reflect open items, so the groups are opened for their
    // areas to appear in the stored output.
    Expand(Item({L"Мой компьютер", L"Жесткие диски"}));
    Expand(Item({L"Мой компьютер", L"Сетевое окружение"}));
    Expand(Item({L"Мой компьютер", L"Виртуальные диски"}));
    // A selected item is not drawn in blue, so the selection is moved to the root, which is not a
    // virtual area.
    SendMessageW(tree_.m_hWnd, TVM_SELECTITEM, TVGN_CARET,
                 reinterpret_cast<LPARAM>(Item({L"Мой компьютер"})));
    Pump();
    const std::string tree = pane_test::TreeOf(tree_.m_hWnd);
    EXPECT_EQ(tree, pane_test::Golden("scope_tree.tree", tree));

    // Earlier drawing is discarded and the whole window repainted, so the dump holds one complete
    // paint and does not depend on how the tree got here.
    ui_host::ClearWindowOps(tree_.m_hWnd);
    InvalidateRect(tree_.m_hWnd, nullptr, TRUE);
    UpdateWindow(tree_.m_hWnd);
    Pump();
    const std::string ops = ui_host::DumpOps(ui_host::WindowOps(tree_.m_hWnd));
    EXPECT_EQ(ops, pane_test::Golden("scope_tree.ops", ops));

    const std::initializer_list<std::wstring> items[] = {
        {L"Мой компьютер"},
        {L"Мой компьютер", L"Жесткие диски", L"C:"},
        {L"Мой компьютер", L"Жесткие диски", L"C:", L"gone"},
        {L"Мой компьютер", L"Жесткие диски", L"C:", L"lost.txt"},
        {L"Мой компьютер", L"Сетевое окружение"},
        {L"Мой компьютер", L"Сетевое окружение", L"\\\\srv\\share\\"},
        {L"Мой компьютер", L"Виртуальные диски"},
    };
    std::string menus;
    // An assertion inside the lambda leaves the lambda alone. The outer test goes on with the next
    // item, and the missing menu then shows in the comparison as well.
    const auto add = [&](std::initializer_list<std::wstring> path) {
        const HTREEITEM item = Item(path);
        ASSERT_NE(item, nullptr);
        const HMENU menu = tree_.BuildMenu(item);
        ASSERT_NE(menu, nullptr);
        menus += "[" + platform::WideToUtf8(*(path.end() - 1)).value_or("?") + "]\n";
        menus += MenuTexts(menu, 1);
        DestroyMenu(menu);
    };
    for (const auto& path : items) add(path);
    Refill(kOnDemand, true);
    menus += "read-only\n";
    add({L"Мой компьютер", L"Виртуальные диски", L"E:"});
    EXPECT_EQ(menus, pane_test::Golden("scope_tree.menus", menus));
}

HWND EditOf(const CMegaTree& tree) {
    // Null when no label is being edited, which is how the tests tell whether editing has started
    // or ended.
    return reinterpret_cast<HWND>(SendMessageW(tree.m_hWnd, TVM_GETEDITCONTROL, 0, 0));
}

// Ends the open label edit with text (null: cancelled); the questions asked, and whether
// editing started again.
struct EditOutcome {
    std::vector<std::wstring> asked;
    bool restarted = false;
};
EditOutcome EndEdit(CMegaTree& tree, const wchar_t* text, bool question = false) {
    EditOutcome outcome;
    UiScript script;
    // The answer is scripted before the edit ends, because a refusal shows its modal box during
    // that message.
    if (question) script.AnswerMessageBox(IDOK);
    const HWND edit = EditOf(tree);
    EXPECT_NE(edit, nullptr);
    if (edit == nullptr) return outcome;
    if (text != nullptr) SetWindowTextW(edit, text);
    // A nonzero wparam cancels the edit, so null text means Esc and other text is submitted as
    // Enter would.
    SendMessageW(tree.m_hWnd, TVM_ENDEDITLABELNOW, text == nullptr, 0);
    // Posted follow-ups run before the edit control is looked up again, so restarted reports the
    // settled state.
    Pump();
    outcome.asked = script.asked();
    outcome.restarted = EditOf(tree) != nullptr;
    return outcome;
}

// Commands: a virtual drive through the in-place combo box (Enter, Escape, focus loss);
// network objects named "\\Путь к объекту" made unique; virtual folders and files; rename of
// a virtual drive through the combo box; files off and on.
TEST_F(ScopeTree, Commands) {
    Fill(kOnDemand);
    SetFocus(tree_.m_hWnd);
    const HTREEITEM group = Item({L"Мой компьютер", L"Виртуальные диски"});
    tree_.SetCurrentItem(group);
    struct ComboCase {
        const char* label;
        WORD key;   // 0: the focus moves away
        bool down;  // a letter chosen first with the arrow key
        const wchar_t* letter;
    };
    // C: and D: are taken, so A: is offered first. Next B: is offered and one step down gives E:.
    // In the third row B: is offered again, the step down goes to F:, but Escape returns to B:.
    // The last row is then offered F: and takes it when the focus leaves. The rows depend on this
    // order.
    const ComboCase combos[] = {
        {"Enter", VK_RETURN, false, L"A:"},
        {"Enter after a move", VK_RETURN, true, L"E:"},
        {"Escape after a move", VK_ESCAPE, true, L"B:"},
        {"focus loss", 0, false, L"F:"},
    };
    for (const ComboCase& c : combos) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(tree_.RunCommand(kCmdAddVirtualDrive));
        const HWND combo = GetDlgItem(tree_.m_hWnd, kInPlaceComboId);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(GetFocus(), combo);
        if (c.down) InputDriver().Press(VK_DOWN);
        if (c.key != 0) {
            InputDriver().Press(c.key);
        } else {
            SetFocus(host_.m_hWnd);
        }
        Pump();
        EXPECT_EQ(GetDlgItem(tree_.m_hWnd, kInPlaceComboId), nullptr) << "closed";
        // New drives go to the end of the group and are not sorted, so the last child is the one
        // just added; B: comes after E: here.
        const HTREEITEM drive = tree_.ChildOf(group) == nullptr ? nullptr : [&] {
            HTREEITEM last = tree_.ChildOf(group);
            while (tree_.NextOf(last) != nullptr) last = tree_.NextOf(last);
            return last;
        }();
        ASSERT_NE(drive, nullptr);
        EXPECT_EQ(tree_.TextOf(drive), c.letter);
        const auto node = model_.FindNode(kNodeVirtualDrive, {c.letter});
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->isExplicit && node->included);
        EXPECT_EQ(tree_.GetCheckState(drive), kStateChecked);
        // The command works on the current item, so the group has to be made current again for the
        // next row.
        tree_.SetCurrentItem(group);
    }

    // Rename of a virtual drive: the free letters and its own, its own selected.
    tree_.SetCurrentItem(Item({L"Мой компьютер", L"Виртуальные диски", L"E:"}));
    ASSERT_TRUE(tree_.RunCommand(kCmdRename));
    const HWND combo = GetDlgItem(tree_.m_hWnd, kInPlaceComboId);
    ASSERT_NE(combo, nullptr);
    wchar_t selected[8] = {};
    SendMessageW(combo, CB_GETLBTEXT, SendMessageW(combo, CB_GETCURSEL, 0, 0),
                 reinterpret_cast<LPARAM>(selected));
    EXPECT_STREQ(selected, L"E:");
    // Of 26 letters, C: and D: are real drives and A:, E:, B: and F: are virtual ones; the drive's
    // own letter is put back, which leaves 21.
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 26 - 2 - 4 + 1);
    // The list runs E:, G:, H: and so on, so one step down from the preselected E: gives G:.
    InputDriver().Press(VK_DOWN).Press(VK_RETURN);
    Pump();
    EXPECT_NE(Item({L"Мой компьютер", L"Виртуальные диски", L"G:"}), nullptr);
    EXPECT_EQ(model_.FindNode(kNodeVirtualDrive, {L"E:"}), nullptr);
    EXPECT_NE(model_.FindNode(kNodeVirtualDrive, {L"G:"}), nullptr);

    // Network objects: a unique default name, edited at once.
    const HTREEITEM network = Item({L"Мой компьютер", L"Сетевое окружение"});
    for (const wchar_t* expected : {L"\\\\Путь к объекту\\", L"\\\\Путь к объекту (2)\\"}) {
        tree_.SetCurrentItem(network);
        ASSERT_TRUE(tree_.RunCommand(kCmdAddNetworkFolder));
        ASSERT_NE(EditOf(tree_), nullptr);
        // Cleared after the command, so the single WM_APP+10 below comes from the end of the edit.
        host_.posted.clear();
        // Cancelling the first edit does not remove the new object: it keeps the proposed name and
        // stays as an included area. The second round finds that name taken and gets number 2.
        EXPECT_FALSE(EndEdit(tree_, nullptr).restarted) << "kept its default name";
        EXPECT_NE(Item({L"Мой компьютер", L"Сетевое окружение", expected}), nullptr);
        const auto node = model_.FindNode(kNodeFolder, {expected});
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->isExplicit && node->included);
        EXPECT_EQ(host_.posted, std::vector<UINT>{10});
    }
    tree_.SetCurrentItem(network);
    ASSERT_TRUE(tree_.RunCommand(kCmdAddNetworkFile));
    EXPECT_FALSE(EndEdit(tree_, L"\\\\srv\\report.doc").restarted);
    EXPECT_NE(model_.FindNode(kNodeFile, {L"\\\\srv\\report.doc"}), nullptr);

    // A virtual folder and file below a drive, through WM_APP+9 and the host.
    const HTREEITEM drive = Item({L"Мой компьютер", L"Жесткие диски", L"C:"});
    for (const UINT id : {kCmdAddVirtualFolder, kCmdAddVirtualFile}) {
        tree_.SetCurrentItem(drive);
        ASSERT_TRUE(tree_.RunCommand(id));
        // The command posts its request, and the host answers it by calling AddNewItem, which
        // opens the edit. Without Pump there would be no edit control yet.
        Pump();
        ASSERT_NE(EditOf(tree_), nullptr);
        EXPECT_FALSE(EndEdit(tree_, id == kCmdAddVirtualFolder ? L"vf" : L"vf.txt").restarted);
    }
    // The new areas are virtual and included. The folder follows the listed folders and the file
    // the listed files, in the same order a listing uses.
    EXPECT_EQ(Dump(drive),
              L"Windows [1] 2\n"
              L"  Соединение... [0] 17\n"
              L"data [1] 2\n"
              L"  Соединение... [0] 17\n"
              L"vf [2] 14\n"
              L"boot.ini [1] 1\n"
              L"vf.txt [2] 15\n");
    EXPECT_NE(model_.FindNode(kNodeVirtualFolder, {L"C:", L"vf"}), nullptr);
    EXPECT_NE(model_.FindNode(kNodeVirtualFile, {L"C:", L"vf.txt"}), nullptr);

    // Removing a virtual area asks first.
    tree_.SetCurrentItem(Item({L"Мой компьютер", L"Жесткие диски", L"C:", L"vf.txt"}));
    {
        UiScript script;
        script.AnswerMessageBox(IDYES);
        ASSERT_TRUE(tree_.RunCommand(kCmdRemoveVirtualArea));
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_NE(script.asked()[0].find(LoadText(5037)), std::wstring::npos);
    }
    EXPECT_EQ(Item({L"Мой компьютер", L"Жесткие диски", L"C:", L"vf.txt"}), nullptr);
    // The node may be gone or may remain without being explicit; both mean that the model no
    // longer holds it as an area.
    const auto removed = model_.FindNode(kNodeVirtualFile, {L"C:", L"vf.txt"});
    EXPECT_TRUE(removed == nullptr || !removed->isExplicit);

    // Files off, then subfolders off: the children of that kind follow, the node keeps the rest.
    Expand(drive);
    const HTREEITEM data = Item({L"Мой компьютер", L"Жесткие диски", L"C:", L"data"});
    tree_.ToggleCheck(data);
    Expand(data);
    tree_.SetCurrentItem(data);
    ASSERT_TRUE(tree_.RunCommand(kCmdUnselectFiles));
    const auto node = model_.FindNode(kNodeFolder, {L"C:", L"data"});
    EXPECT_FALSE(node->settings.onDemand.ScanSubfiles.value);
    EXPECT_TRUE(node->settings.onDemand.ScanSubfolders.value);
    // Switching files off unchecks "a.txt" and leaves "inner" checked, and these two differing
    // children make "data" mixed.
    EXPECT_EQ(Dump(data), L"inner [2] 2\n  Соединение... [0] 17\na.txt [1] 1\n");
    EXPECT_EQ(tree_.GetCheckState(data), kStateMixed);
    ASSERT_TRUE(tree_.RunCommand(kCmdSelectFiles));
    EXPECT_TRUE(node->settings.onDemand.ScanSubfiles.value);
    EXPECT_EQ(Dump(data), L"inner [2] 2\n  Соединение... [0] 17\na.txt [2] 1\n");
    // An id the tree does not know is reported as not handled.
    EXPECT_FALSE(tree_.RunCommand(12345));
}

// Label edits: the forbidden characters of each kind with texts 5211, 5212 and 5070 under
// caption "Корвейн", the UNC rules, "." and "..", blanks and U+3000 trimmed, duplicates by case
// refused; each refusal keeps the old text and edits again.
TEST_F(ScopeTree, LabelEdits) {
    NewModel(kOnDemand);
    // The listing of C: contains neither "gone" nor the two text files, so they become virtual
    // items, whose labels may be edited.
    Area(kNodeFolder, {L"C:", L"gone"}, true);
    Area(kNodeFile, {L"C:", L"lost.txt"}, true);
    Area(kNodeFile, {L"C:", L"other.txt"}, true);
    Area(kNodeFolder, {L"\\\\srv\\share\\"}, true);
    Area(kNodeFile, {L"\\\\srv\\file.doc"}, true);
    Refill(kOnDemand);
    Expand(Item({L"Мой компьютер", L"Жесткие диски", L"C:"}));
    struct Case {
        const char* label;
        std::initializer_list<std::wstring> item;
        const wchar_t* input;
        UINT message;  // 0: none
        bool restarted;
        const wchar_t* text;  // the item's text afterwards
    };
    const std::initializer_list<std::wstring> folder{L"Мой компьютер", L"Жесткие диски", L"C:",
                                                     L"gone"};
    const std::initializer_list<std::wstring> file{L"Мой компьютер", L"Жесткие диски", L"C:",
                                                   L"lost.txt"};
    const std::initializer_list<std::wstring> share{L"Мой компьютер", L"Сетевое окружение",
                                                    L"\\\\srv\\share\\"};
    const std::initializer_list<std::wstring> unc{L"Мой компьютер", L"Сетевое окружение",
                                                  L"\\\\srv\\file.doc"};
    // The rows run in order on the same four items, so an accepted name is the starting text of
    // later rows: after "*.log" is taken, the refused "OTHER.TXT" leaves "*.log". That name
    // collides with "other.txt" apart from case. For a share, "\\srv\docs" is completed to
    // "\\srv\docs\", while "\\srv\x\\" is refused.
    const Case cases[] = {
        {"file <", file, L"a<b.txt", 5211, true, L"lost.txt"},
        {"file slash", file, L"a/b.txt", 5211, true, L"lost.txt"},
        {"file star is allowed", file, L"*.log", 0, false, L"*.log"},
        {"folder backslash", folder, L"a\\b", 5212, true, L"gone"},
        {"folder question mark", folder, L"a?", 5212, true, L"gone"},
        {"folder dot", folder, L".", 0, true, L"gone"},
        {"folder dot dot", folder, L"..", 0, true, L"gone"},
        {"folder blanks only", folder, L" \t\x3000", 0, true, L"gone"},
        {"folder trimmed", folder, L" \x3000kept\x3000 ", 0, false, L"kept"},
        {"file duplicate by case", file, L"OTHER.TXT", 0, true, L"*.log"},
        {"share pipe", share, L"\\\\srv|x", 5070, true, L"\\\\srv\\share\\"},
        {"share without backslashes", share, L"srv\\x", 0, true, L"\\\\srv\\share\\"},
        {"share too short", share, L"\\\\", 0, true, L"\\\\srv\\share\\"},
        {"share two trailing", share, L"\\\\srv\\x\\\\", 0, true, L"\\\\srv\\share\\"},
        {"share gets its backslash", share, L"\\\\srv\\docs", 0, false, L"\\\\srv\\docs\\"},
        {"unc file trailing slash", unc, L"\\\\srv\\f/", 0, true, L"\\\\srv\\file.doc"},
        {"unc file", unc, L"\\\\srv\\new.doc", 0, false, L"\\\\srv\\new.doc"},
    };
    std::wstring fileText = L"lost.txt";
    std::wstring folderText = L"gone";
    std::wstring shareText = L"\\\\srv\\share\\";
    std::wstring uncText = L"\\\\srv\\file.doc";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::wstring> path(c.item);
        // Copies of an initializer_list refer to the same array, so equal begin pointers tell
        // which of the four items a row is about. The reference lets the row update that item's
        // text for later rows.
        std::wstring& current = c.item.begin() == file.begin()     ? fileText
                                : c.item.begin() == folder.begin() ? folderText
                                : c.item.begin() == share.begin()  ? shareText
                                                                   : uncText;
        path.back() = current;
        HTREEITEM item = nullptr;
        for (const std::wstring& text : path) {
            HTREEITEM child = item == nullptr ? tree_.RootItem() : tree_.ChildOf(item);
            while (child != nullptr && tree_.TextOf(child) != text) child = tree_.NextOf(child);
            item = child;
        }
        ASSERT_NE(item, nullptr);
        tree_.SetCurrentItem(item);
        ASSERT_TRUE(tree_.RunCommand(kCmdRename));
        // A box is scripted just for the rows that name a message. The other refusals go back to
        // editing without a question.
        const EditOutcome outcome = EndEdit(tree_, c.input, c.message != 0);
        if (c.message != 0) {
            ASSERT_EQ(outcome.asked.size(), 1u);
            // The recorded question has the caption, a bar and the text, so one search checks
            // both.
            EXPECT_NE(outcome.asked[0].find(L"Корвейн | " + LoadText(c.message)),
                      std::wstring::npos)
                << testing::PrintToString(outcome.asked[0]);
        } else {
            EXPECT_TRUE(outcome.asked.empty());
        }
        EXPECT_EQ(outcome.restarted, c.restarted);
        EXPECT_EQ(tree_.TextOf(item), c.text);
        if (outcome.restarted) {
            // A refusal leaves a new edit open. It is cancelled here so that the next row begins
            // with no edit in progress.
            EXPECT_FALSE(EndEdit(tree_, nullptr).restarted);
        }
        current = tree_.TextOf(item);
    }
    // Renames reach the model: the node and its path follow.
    EXPECT_NE(model_.FindNode(kNodeFolder, {L"C:", L"kept"}), nullptr);
    EXPECT_EQ(model_.FindNode(kNodeFolder, {L"C:", L"gone"}), nullptr);
    // The node found under the new path must also store it, otherwise the lookup and the saved
    // area would disagree.
    EXPECT_EQ(model_.FindNode(kNodeFolder, {L"C:", L"kept"})->path,
              (ComponentPath{L"C:", L"kept"}));
    EXPECT_NE(model_.FindNode(kNodeFolder, {L"\\\\srv\\docs\\"}), nullptr);
}

// A cancelled edit ends with the old text unchecked: an area whose name from the service
// breaks the rules leaves editing at the first Esc, with no message.
TEST_F(ScopeTree, CancelledEditEnds) {
    NewModel(kOnDemand);
    // The bar is among the characters a folder label may not contain, so checking the old text on
    // cancel would refuse it and open the edit again without end.
    Area(kNodeFolder, {L"C:", L"a|b"}, true);
    Refill(kOnDemand);
    Expand(Item({L"Мой компьютер", L"Жесткие диски", L"C:"}));
    const HTREEITEM item = Item({L"Мой компьютер", L"Жесткие диски", L"C:", L"a|b"});
    ASSERT_NE(item, nullptr);
    tree_.SetCurrentItem(item);
    ASSERT_TRUE(tree_.RunCommand(kCmdRename));
    const EditOutcome outcome = EndEdit(tree_, nullptr);
    EXPECT_TRUE(outcome.asked.empty());
    EXPECT_FALSE(outcome.restarted);
    EXPECT_EQ(tree_.TextOf(item), L"a|b");
    // The edit style is gone once the edit has ended, so a click on a label does not start one.
    EXPECT_EQ(tree_.GetStyle() & TVS_EDITLABELS, 0u) << "editing switched off";
    EXPECT_NE(model_.FindNode(kNodeFolder, {L"C:", L"a|b"}), nullptr);
}

// Names a remote computer lists are outside input: any character and up to 32,767 of them
// reach the tree, the paths and the label checks without harm.
TEST_F(ScopeTree, RemoteNamesOfAnyKind) {
    const std::wstring longest(32767, L'я');
    struct Case {
        const char* label;
        std::wstring name;
    };
    const Case cases[] = {
        {"longest", longest},
        {"forbidden characters", L"|<>:\"*?"},
        {"separators", L"a\\b/c"},
        {"dots", L".."},
        {"empty", L""},
        {"embedded nul", std::wstring(L"a\0b", 3)},
        {"controls", L"\x01\x1f\x7f"},
        {"surrogates and non-characters", L"\xD800\xDFFF\xFFFF"},
        {"unc-like", L"\\\\evil\\share"},
    };
    std::vector<DriveEntry> listing;
    for (const Case& c : cases) {
        // Each name is listed once as a folder and once as a file, which makes 18 entries. The
        // count after the loop shows that none was dropped or merged, not even the empty one.
        listing.push_back({kNodeFolder, c.name});
        listing.push_back({kNodeFile, c.name + L".f"});
    }
    source_.listings[L"C:"] = listing;
    Fill(kOnDemand);
    const HTREEITEM drive = Item({L"Мой компьютер", L"Жесткие диски", L"C:"});
    Expand(drive);
    int items = 0;
    for (HTREEITEM child = tree_.ChildOf(drive); child != nullptr; child = tree_.NextOf(child)) {
        ++items;
        long kind = 0;
        bool checked = false;
        ComponentPath path;
        ASSERT_TRUE(tree_.GetItemInfo(child, kind, checked, path));
        ASSERT_FALSE(path.empty());
        // Whatever length was listed, the last path component must not exceed 260 characters.
        EXPECT_LE(path.back().size(), 260u);
        if (kind == kNodeFolder) {
            Expand(child);
            // The recorded request has two characters for "2:", three for "C:\", one to spare and
            // at most 260 of the name. This shows that the shortened name, not the listed one,
            // goes back to the source.
            EXPECT_LE(source_.asked.back().size(), 2u + 3u + 1u + 260u);
        }
        tree_.SetCurrentItem(child);
        tree_.ToggleCheck(child);
        const HMENU menu = tree_.BuildMenu(child);
        ASSERT_NE(menu, nullptr);
        DestroyMenu(menu);
    }
    EXPECT_EQ(items, static_cast<int>(listing.size()));
    // Edits of such names: refused or taken, never harmful; a cancel always ends.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tree_.SetCurrentItem(drive);
        ASSERT_TRUE(tree_.RunCommand(kCmdAddVirtualFolder));
        Pump();
        ASSERT_NE(EditOf(tree_), nullptr);
        // Three of the names contain one of these characters and must bring up exactly one
        // question; the others must not ask, even when they are refused as ".." is.
        const bool forbidden = c.name.find_first_of(L"\\/*?|<>:\"") != std::wstring::npos;
        // The text is passed up to its first nul, so the name with an embedded one arrives as "a".
        const EditOutcome outcome = EndEdit(tree_, c.name.c_str(), forbidden);
        EXPECT_EQ(outcome.asked.size(), forbidden ? 1u : 0u);
        if (outcome.restarted) {
            // A refused name leaves the edit open. Cancelling has to end it at once, or the next
            // name could not start from a closed edit.
            EXPECT_FALSE(EndEdit(tree_, nullptr).restarted);
        }
    }
}

}  // namespace
