// The scan-area tree: the state computation of its check boxes, the fill from the area model
// and the drives, lazy expansion through the browsing source, check toggles, menu 211 and its
// commands, label edits, and names of any kind listed by a remote computer.
#include "area_node_kind.h"
#include "in_place_combo.h"
#include "mega_tree.h"
#include "module.h"

#include "datastruct/task_settings_template.h"

#include "controls/tree_view.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/ui_script.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Orvex::TreePane;
using platform::testing::ui::InputDriver;
using platform::testing::ui::UiScript;

constexpr LONG kOnDemand = 0x2000 | 1;
constexpr LONG kOnAccess = 4097;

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
        asked.push_back(std::to_wstring(kind) + L":" + path);
        const auto found = listings.find(path);
        if (found == listings.end()) return false;
        children.insert(children.end(), found->second.begin(), found->second.end());
        return true;
    }
    std::map<std::wstring, std::vector<DriveEntry>> listings;
    std::vector<std::wstring> asked;
};

class RecordingSheet final : public IAreaSettingsSheet {
public:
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
        if (tree != nullptr && tree->m_hWnd != nullptr &&
            tree->ProcessWindowMessage(hwnd, message, wparam, lparam, result, 1)) {
            return TRUE;
        }
        if (message == kTreeExpandItem && tree != nullptr) {
            expanded.push_back(tree->TextOf(reinterpret_cast<HTREEITEM>(wparam)));
            tree->FillChildren(reinterpret_cast<HTREEITEM>(wparam));
            return TRUE;
        }
        if (message == kTreeAddVirtualItem && tree != nullptr) {
            tree->AddNewItem(static_cast<long>(wparam));
            return TRUE;
        }
        if (message >= WM_APP + 3 && message <= WM_APP + 11) {
            posted.push_back(message - WM_APP);
            if (message == kTreeMouseWheel) {
                wheel = {wparam, lparam};
                result = wheelAnswer;
            }
            return TRUE;
        }
        return FALSE;
    }
    CMegaTree* tree = nullptr;
    std::vector<std::wstring> expanded;
    std::vector<UINT> posted;
    std::pair<WPARAM, LPARAM> wheel{};
    LRESULT wheelAnswer = 0;
};

class ScopeTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host_.CreateIn(GetModuleHandleW(nullptr), 9115, nullptr, 0), nullptr);
        ASSERT_TRUE(tree_.SubclassWindow(GetDlgItem(host_.m_hWnd, kScopeTreeId)));
        host_.tree = &tree_;
        tree_.SetSettingsSheet(&sheet_);
        source_.listings[L"C:"] = {{1, L"boot.ini"}, {2, L"Windows"}, {2, L"data"}};
        source_.listings[L"C:\\Windows"] = {{2, L"System32"}, {1, L"win.ini"}};
        source_.listings[L"C:\\data"] = {{1, L"a.txt"}, {2, L"inner"}};
    }
    void TearDown() override {
        host_.DestroyWindow();
        Pump();
    }
    void Fill(LONG task, bool readOnly = false) {
        model_ = CSettingsTree{};
        model_.Init(task, drives_);
        Refill(task, readOnly);
    }
    void Refill(LONG task, bool readOnly = false) {
        tree_.FillTree(task == kOnAccess, readOnly, false, &source_, &model_, drives_);
    }
    CSettingsTree::NodePtr Area(long kind, const ComponentPath& path, bool included) {
        auto node = model_.FindOrCreateNode(kind, path, true);
        node->isExplicit = true;
        node->included = included;
        return node;
    }
    // The item of the texts from the top, or null.
    HTREEITEM Item(std::initializer_list<std::wstring> texts) const {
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
        SendMessageW(tree_.m_hWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        Pump();
    }
    // Each item as "text [state] kind", indented by depth; expanded children only.
    std::wstring Dump(HTREEITEM from = nullptr, int depth = 0) const {
        std::wstring out;
        for (HTREEITEM item = from == nullptr ? tree_.RootItem() : tree_.ChildOf(from);
             item != nullptr; item = tree_.NextOf(item)) {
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
        SendMessageW(tree_.m_hWnd, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
        RECT rect{};
        std::memcpy(&rect, &item, sizeof item);
        SendMessageW(tree_.m_hWnd, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
        POINT point{0, (rect.top + rect.bottom) / 2};
        for (int x = 0; x < rect.left; ++x) {
            TVHITTESTINFO hit{{x, point.y}, 0, nullptr};
            SendMessageW(tree_.m_hWnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if (hit.hItem == item && (hit.flags & TVHT_ONITEMSTATEICON) != 0) {
                point.x = x;
                break;
            }
        }
        ClientToScreen(tree_.m_hWnd, &point);
        return point;
    }
    POINT LabelPoint(HTREEITEM item) const {
        RECT rect{};
        std::memcpy(&rect, &item, sizeof item);
        SendMessageW(tree_.m_hWnd, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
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
            insert.item.lParam = kNodeVirtualFolder;
            insert.item.state = INDEXTOSTATEIMAGEMASK(state);
            insert.item.stateMask = TVIS_STATEIMAGEMASK;
            ASSERT_NE(
                SendMessageW(tree_.m_hWnd, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)),
                0);
        }
        tree_.SetCheckState(parent, c.own);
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
    for (HTREEITEM child = tree_.ChildOf(windows); child != nullptr; child = tree_.NextOf(child))
        tree_.SetCheckState(child, kStateChecked);
    EXPECT_EQ(tree_.ComputeCheckState(windows), kStateChecked);
    auto own = Area(kNodeFolder, {L"C:", L"Windows", L"System32"}, true);
    own->settings.onDemand.ScanSubfiles.value = false;
    EXPECT_EQ(tree_.ComputeCheckState(windows), kStateMixed);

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
    model_ = CSettingsTree{};
    model_.Init(kOnDemand, drives_);
    Area(kNodeFolder, {L"C:", L"data"}, true);
    Area(kNodeVirtualDrive, {L"E:"}, true);
    Area(kNodeFolder, {L"\\\\srv\\share\\"}, true);
    Refill(kOnDemand);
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
    EXPECT_EQ(source_.asked, std::vector<std::wstring>{L"13:E:"}) << "virtual drives fill at once";

    Fill(kOnAccess);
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
// are drawn blue; F5 and command 32788 list again.
TEST_F(ScopeTree, ExpansionAndRefresh) {
    model_ = CSettingsTree{};
    model_.Init(kOnDemand, drives_);
    Area(kNodeFolder, {L"C:", L"gone"}, true);
    Area(kNodeFile, {L"C:", L"lost.txt"}, false);
    Area(kNodeFolder, {L"C:", L"data"}, true);
    Refill(kOnDemand);
    const HTREEITEM drive = Item({L"Мой компьютер", L"Жесткие диски", L"C:"});
    SendMessageW(tree_.m_hWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(drive));
    EXPECT_EQ(Dump(drive), L"Соединение... [0] 17\n");
    Pump();
    EXPECT_EQ(host_.expanded, std::vector<std::wstring>{L"C:"});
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
    EXPECT_EQ(model_.FindNode(kNodeFolder, {L"C:", L"gone"})->kind, kNodeVirtualFolder);

    // Blue for the virtual kinds only, and not while selected.
    const auto draw = [&](HTREEITEM item, UINT itemState) {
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
    SendMessageW(tree_.m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(drive));
    SendMessageW(tree_.m_hWnd, WM_KEYDOWN, VK_F5, 0);
    EXPECT_NE(Dump(drive).find(L"new.txt [1] 1\n"), std::wstring::npos) << "F5";
    source_.listings[L"C:"].push_back({2, L"later"});
    tree_.SetCurrentItem(drive);
    SendMessageW(host_.m_hWnd, WM_COMMAND, kCmdRefresh, 0);
    EXPECT_NE(Dump(drive).find(L"data [2] 2\n  Соединение... [0] 17\nlater [1] 2\n"),
              std::wstring::npos)
        << "32788: " << testing::PrintToString(Dump(drive));
    EXPECT_EQ(source_.asked.back(), L"3:C:");
}


// Check toggles: unchecking a mixed item gives 1 after text 5102 is answered Yes, No restores
// the state; a click on the label toggles nothing, one on the box does; groups 16 and 9 never
// stay explicit; a checked child like its included parent loses its entry; an unchecked area
// without an explicit ancestor loses its entry and its settings go to the sheet.
TEST_F(ScopeTree, CheckToggles) {
    model_ = CSettingsTree{};
    model_.Init(kOnDemand, drives_);
    Area(kNodeFolder, {L"C:", L"data"}, true);
    Area(kNodeFolder, {L"\\\\srv\\share\\"}, true);
    Refill(kOnDemand);
    const HTREEITEM drive = Item({L"Мой компьютер", L"Жесткие диски", L"C:"});
    ASSERT_EQ(tree_.GetCheckState(drive), kStateMixed);
    {
        UiScript script;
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
    EXPECT_EQ(tree_.GetCheckState(Item({L"Мой компьютер", L"Съемные диски", L"D:"})),
              kStateChecked);
    EXPECT_TRUE(model_.FindNode(kNodeRemovableDisks, {})->included);

    const HTREEITEM network = Item({L"Мой компьютер", L"Сетевое окружение"});
    tree_.ToggleCheck(network);
    EXPECT_FALSE(model_.FindNode(kNodeNetworkPlaces, {})->isExplicit);
    tree_.ToggleCheck(Item({L"Мой компьютер", L"Виртуальные диски"}));
    EXPECT_FALSE(model_.FindNode(kNodeVirtualDrives, {})->isExplicit);

    // A child checked like its included parent, with the same settings, loses its entry.
    model_ = CSettingsTree{};
    model_.Init(kOnDemand, drives_);
    Area(kNodeFolder, {L"C:", L"data"}, true);
    Area(kNodeFolder, {L"C:", L"data", L"inner"}, false);
    Refill(kOnDemand);
    Expand(Item({L"Мой компьютер", L"Жесткие диски", L"C:"}));
    const HTREEITEM data = Item({L"Мой компьютер", L"Жесткие диски", L"C:", L"data"});
    Expand(data);
    const HTREEITEM inner = Item({L"Мой компьютер", L"Жесткие диски", L"C:", L"data", L"inner"});
    ASSERT_EQ(tree_.GetCheckState(inner), kStateUnchecked);
    tree_.ToggleCheck(inner);
    EXPECT_EQ(tree_.GetCheckState(inner), kStateChecked);
    EXPECT_FALSE(model_.FindNode(kNodeFolder, {L"C:", L"data", L"inner"})->isExplicit);
    EXPECT_EQ(tree_.GetCheckState(data), kStateChecked);
    EXPECT_TRUE(sheet_.calls.empty());

    // Unchecked with no explicit ancestor: the entry goes and the sheet shows the settings.
    tree_.ToggleCheck(data);
    EXPECT_EQ(tree_.GetCheckState(data), kStateUnchecked);
    EXPECT_FALSE(model_.FindNode(kNodeFolder, {L"C:", L"data"})->isExplicit);
    EXPECT_EQ(sheet_.calls, std::vector<std::wstring>{L"2"});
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
    InputDriver().Click(box).Click(box);
    Pump();
    EXPECT_EQ(SendMessageW(tree_.m_hWnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(drive),
                           TVIS_EXPANDED) &
                  TVIS_EXPANDED,
              0);
    EXPECT_TRUE(host_.expanded.empty());
    EXPECT_EQ(tree_.GetCheckState(drive), kStateChecked) << "the first click toggles";

    host_.posted.clear();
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
        out += sub != nullptr ? L"T" + std::to_wstring(GetMenuItemCount(sub))
                              : std::to_wstring(GetMenuItemID(menu, i));
        if ((state & MF_GRAYED) != 0) out += L"*";
    }
    return out;
}

// Menu 211 per kind (T: the template submenu and its count, *: greyed), in real-time mode and
// read-only.
TEST_F(ScopeTree, MenuPerKind) {
    model_ = CSettingsTree{};
    model_.Init(kOnDemand, drives_);
    Area(kNodeFolder, {L"C:", L"gone"}, true);
    Area(kNodeFile, {L"C:", L"lost.txt"}, true);
    Area(kNodeFolder, {L"C:", L"*.tmp"}, true);
    Area(kNodeVirtualDrive, {L"E:"}, true);
    Area(kNodeFolder, {L"\\\\srv\\share\\"}, true);
    Orvex::Settings::TaskSettingsTemplate t;
    t.Name = L"Шаблон";
    model_.AddOrReplaceTemplate(t);
    Refill(kOnDemand);
    Expand(Item({L"Мой компьютер", L"Жесткие диски", L"C:"}));
    struct Case {
        std::initializer_list<std::wstring> item;
        const wchar_t* menu;
    };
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
        {{L"Мой компьютер", L"Сетевое окружение", L"\\\\srv\\share\\"},
         L"32782 32785 T1 - 32788"},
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
        EXPECT_EQ(tree_.currentItem(), item);
        DestroyMenu(menu);
    }

    Refill(kOnAccess);
    HMENU menu = tree_.BuildMenu(Item({L"Мой компьютер", L"Жесткие диски", L"C:"}));
    EXPECT_EQ(MenuDump(menu), L"32769 32770 T1 - 32788") << "real time: no subfolder commands";
    DestroyMenu(menu);
    menu = tree_.BuildMenu(Item({L"Мой компьютер", L"Сетевое окружение"}));
    EXPECT_EQ(MenuDump(menu), L"32783 32789 T1");
    DestroyMenu(menu);

    Refill(kOnDemand, true);
    menu = tree_.BuildMenu(Item({L"Мой компьютер", L"Виртуальные диски", L"E:"}));
    EXPECT_EQ(MenuDump(menu),
              L"32774* 32775* 32776* 32777* - 32769* 32770* 32771* 32785* T1* - 32788");
    DestroyMenu(menu);

    for (int i = 0; i < 150; ++i) {
        t.Name = L"Шаблон " + std::to_wstring(i);
        model_.AddOrReplaceTemplate(t);
    }
    Refill(kOnDemand);
    menu = tree_.BuildMenu(Item({L"Мой компьютер"}));
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    const HMENU templates = GetSubMenu(menu, 0);
    ASSERT_EQ(GetMenuItemCount(templates), 100);
    EXPECT_EQ(GetMenuItemID(templates, 0), 100u);
    EXPECT_EQ(GetMenuItemID(templates, 99), 199u);
    DestroyMenu(menu);
}

}  // namespace
