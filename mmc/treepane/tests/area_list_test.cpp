// The area list: row texts and their suffixes, rows read back, the fill from the model, menu
// 219 by task, row and lock, and the remove, add and subfolder commands.
#include "area_list.h"

#include "area_node_kind.h"
#include "golden.h"
#include "module.h"

#include "datastruct/task_settings_template.h"
#include "ui_host/display_list.h"

#include "controls/list_view.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/ui_script.h"
#include "user/message.h"
#include "user/resource_loaders.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace Orvex::TreePane;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;

// Each task type is one high bit with the lowest bit set: 0x2000 | 1 is 8193, 4097 is 0x1000 | 1
// and 513 is 0x200 | 1.
constexpr LONG kOnDemand = 0x2000 | 1;
constexpr LONG kOnAccess = 4097;
constexpr LONG kNetApp = 513;

// Catches suffixes on the wrong kinds, the wrong suffix for a flag set, and suffixes on UNC
// names.
TEST(AreaList, RowTexts) {
    struct Case {
        long kind;
        std::wstring name;
        bool objects, subfolders, files, sectors;
        std::wstring text;
    };
    // The four flags are objects, subfolders, files and sectors. For a folder with objects on, the
    // second and third pick the suffix. The boot sector suffix appears on drive kinds 3 and 7 when
    // sectors are on and nothing else is left to scan: either objects are off, as for C:, or both
    // nested flags are, as for kind 7. A folder with objects off gets no suffix even with the
    // other three on. Kinds 6 and 12 show a fixed caption in place of the name "x".
    const Case cases[] = {
        {2, L"C:\\data", true, true, false, false, L"C:\\data <Вложенные папки>"},
        {2, L"C:\\data", true, true, true, false, L"C:\\data <Вложенные папки и файлы>"},
        {14, L"C:\\gone", true, false, true, false, L"C:\\gone <Вложенные файлы>"},
        {2, L"C:\\data", true, false, false, false, L"C:\\data"},
        {3, L"C:", false, true, true, true, L"C: <Только загрузочные секторы и MBR>"},
        {7, L"", true, false, false, true, L"Жесткие диски <Только загрузочные секторы и MBR>"},
        {2, L"C:\\data", false, true, true, true, L"C:\\data"},
        {2, L"\\\\srv\\share\\", true, true, true, false, L"\\\\srv\\share\\"},
        {1, L"C:\\a.txt", true, true, true, true, L"C:\\a.txt"},
        {6, L"x", true, true, true, true, L"Мой компьютер"},
        {12, L"x", true, true, true, true, L"Папки общего доступа"},
    };
    for (const Case& c : cases) {
        // The table has no labels, so the expected text is printed to tell which case failed.
        EXPECT_EQ(AreaRowText(c.kind, c.name, c.objects, c.subfolders, c.files, c.sectors), c.text)
            << testing::PrintToString(c.text);
    }
}

// Runs a real list control inside a host dialog, filled from a model that each test builds. The
// list goes on using the model given to Fill: RunCommand takes no model, yet its changes show up
// in model_. TearDown destroys the host window, and the child list with it, before the fixture's
// members are destroyed.
class AreaListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host_.CreateIn(GetModuleHandleW(nullptr), 9113, nullptr, 0), nullptr);
        ASSERT_TRUE(list_.SubclassWindow(GetDlgItem(host_.m_hWnd, 255)));
    }
    void TearDown() override { host_.DestroyWindow(); }
    // Assigning a new tree drops the nodes and templates of the earlier one while the address of
    // model_ stays the same. Rows already in the list are stale until Fill is called again. The
    // tree starts with fixed drive C: alone.
    void MakeModel(LONG task) {
        model_ = CSettingsTree{};
        model_.Init(task, {{kNodeFixedDrive, L"C:"}});
    }
    // Creates the node if it is missing and marks it explicit, as an area or, with included false,
    // as an exclusion. Nothing is redrawn, so the calls belong before Fill.
    CSettingsTree::NodePtr AddNode(long kind, const ComponentPath& path, bool included) {
        auto node = model_.FindOrCreateNode(kind, path, true);
        node->isExplicit = true;
        node->included = included;
        return node;
    }
    int Rows() const {
        return static_cast<int>(SendMessageW(list_.m_hWnd, LVM_GETITEMCOUNT, 0, 0));
    }
    // The buffer starts zeroed, so a cell for which the control writes nothing reads as an empty
    // string. The size counts the terminator, which cuts a longer text at 299 characters.
    std::wstring Cell(int row, int column) const {
        wchar_t text[300] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 300;
        SendMessageW(list_.m_hWnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
        return text;
    }
    // The mask keeps the check image in bits 12 to 15 and the overlay index in bits 8 to 11.
    // Selection and focus are left out, so they can't upset a comparison.
    UINT State(int row) const {
        return static_cast<UINT>(SendMessageW(list_.m_hWnd, LVM_GETITEMSTATE,
                                              static_cast<WPARAM>(row),
                                              LVIS_STATEIMAGEMASK | LVIS_OVERLAYMASK));
    }

    class Host : public CDialogImplBase {
    public:
        // Reports each message as unhandled, so the parent adds no behaviour of its own to what
        // the tests see.
        BOOL ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD = 0) override {
            return FALSE;
        }
    } host_;
    CMegaList list_;
    CSettingsTree model_;
};

// A name holding " <" is cut there when read back; an unchecked row has no level and the
// exclusion overlay, a checked one its level text.
TEST_F(AreaListTest, RowsReadBack) {
    MakeModel(kOnDemand);
    list_.Fill(kOnDemand, &model_, false, true, L"");
    // A last argument of -1 appends the row, and the returned indexes 0 and 1 confirm it. Reading
    // row 0 back stops at the first " <", so "C:\a <b" gives the path C:, a, and both "<b" and any
    // suffix are lost.
    EXPECT_EQ(RenderAreaRow(list_.m_hWnd, 2, L"C:\\a <b", true, true, true, false, false, 2, -1),
              0);
    EXPECT_EQ(RenderAreaRow(list_.m_hWnd, 2, L"C:\\x", false, true, true, true, false, 1, -1), 1);
    long kind = 0;
    ComponentPath path;
    ASSERT_TRUE(list_.GetRowInfo(0, kind, path));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(path, (ComponentPath{L"C:", L"a"}));
    EXPECT_EQ(Cell(0, 1), L"Рекомендуемый");
    EXPECT_EQ(Cell(1, 1), L"");
    // Unchecked is state image 1 and checked is 2. With overlay 2 the exclusion reads 0x1000 +
    // 0x200 = 0x1200, while the checked row is 0x2000 with no overlay bits.
    EXPECT_EQ(State(1), (1u << 12) | INDEXTOOVERLAYMASK(2));
    EXPECT_EQ(State(0), 2u << 12);
    list_.SetRowLevel(1, 3);
    EXPECT_EQ(Cell(1, 1), L"") << "no level for an exclusion";
    list_.SetRowLevel(0, 3);
    EXPECT_EQ(Cell(0, 1), L"Максимальная скорость");
    // An index past the last row is refused rather than read.
    EXPECT_FALSE(list_.GetRowInfo(9, kind, path));
}

// The fill shows areas checked with their suffixes and exclusions unchecked; real-time rows
// carry no suffix.
TEST_F(AreaListTest, FillFromTheModel) {
    MakeModel(kOnDemand);
    auto data = AddNode(2, {L"C:", L"data"}, true);
    // Turning off nested files alone leaves nested folders on, which gives the "Вложенные папки"
    // suffix checked below.
    data->settings.onDemand.ScanSubfiles.value = false;
    AddNode(2, {L"C:", L"data", L"tmp"}, false);
    list_.Fill(kOnDemand, &model_, false, true, L"");
    // The model also holds drive C:, but that node was never marked explicit and so gets no row.
    // Folder names built from a path end in a backslash.
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(0, 0), L"C:\\data\\ <Вложенные папки>");
    EXPECT_EQ(Cell(1, 0), L"C:\\data\\tmp\\");
    EXPECT_EQ(State(1) >> 12, 1u);

    MakeModel(kOnAccess);
    AddNode(2, {L"C:", L"data"}, true);
    list_.Fill(kOnAccess, &model_, false, true, L"");
    // One row, not three: a second Fill replaces the rows of the first instead of adding to them.
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0).find(L" <"), std::wstring::npos);
}

// What a person and a screen reader get of an on-demand task's list: the accessible rows with
// their check state and level, and the rows drawn with their images and suffixes.
TEST_F(AreaListTest, OnDemandListGolden) {
    MakeModel(kOnDemand);
    AddNode(kNodeHardDisks, {}, true);
    auto data = AddNode(kNodeFolder, {L"C:", L"Data"}, true);
    data->settings.onDemand.ScanSubfiles.value = false;
    AddNode(kNodeFolder, {L"C:", L"Data", L"tmp"}, false);
    AddNode(kNodeFile, {L"C:", L"boot.ini"}, true);
    list_.Fill(kOnDemand, &model_, false, true, L"");
    const std::string tree = pane_test::TreeOf(list_.m_hWnd);
    EXPECT_EQ(tree, pane_test::Golden("ods_area_list.tree", tree));
    // Operations recorded by earlier painting are dropped first, so the dump holds one full
    // repaint. UpdateWindow then paints at once; without it the invalid area would wait for a
    // later message and the dump could be read too early.
    ui_host::ClearWindowOps(list_.m_hWnd);
    InvalidateRect(list_.m_hWnd, nullptr, TRUE);
    UpdateWindow(list_.m_hWnd);
    const std::string ops = ui_host::DumpOps(ui_host::WindowOps(list_.m_hWnd));
    EXPECT_EQ(ops, pane_test::Golden("ods_area_list.ops", ops));
}

// Collects the command ids at the top level of the menu and, when greyed is given, those that are
// disabled. GetMenuItemID gives 0 for a separator and -1 for an item that opens a submenu, so both
// are skipped and the templates item has to be checked by position.
std::set<UINT> Commands(HMENU menu, std::set<UINT>* greyed) {
    std::set<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == static_cast<UINT>(-1)) continue;
        ids.insert(id);
        if (greyed != nullptr && (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0) {
            greyed->insert(id);
        }
    }
    return ids;
}

// Menu 219 by task, row kind, read-only state and scope lock.
TEST_F(AreaListTest, MenuByTaskAndRow) {
    struct Case {
        const char* label;
        LONG task;
        long kind;  // 0: no row hit
        bool readOnly;
        bool locked;
        std::set<UINT> present;
        std::set<UINT> greyed;
    };
    // The full set belongs to a folder row of an on-demand task. Without a row, or on kind 6, the
    // last four commands are missing rather than greyed. On-access menus have 32787 where
    // on-demand ones have 32780, and the NetApp menu also lacks 32781.
    const std::set<UINT> all{32780, 32781, 32786, 32778, 32790, 32791, 32792, 32793};
    const Case cases[] = {
        {"folder on demand", kOnDemand, 2, false, false, all, {}},
        {"no row", kOnDemand, 0, false, false, {32780, 32781, 32786, 32778}, {32786, 32778}},
        {"read-only", kOnDemand, 2, true, false, all, all},
        {"my computer", kOnDemand, 6, false, false, {32780, 32781, 32786, 32778}, {32786}},
        {"on access", kOnAccess, 2, false, false, {32787, 32781, 32786, 32778}, {}},
        {"on access locked",
         kOnAccess,
         2,
         false,
         true,
         {32787, 32781, 32786, 32778},
         {32787, 32781, 32786, 32778}},
        {"netapp", kNetApp, 18, false, false, {32787, 32786, 32778}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MakeModel(c.task);
        // The lock is set after MakeModel, which would reset it, and before the list is filled and
        // the menu built.
        model_.realTimeScopeLocked = c.locked;
        list_.Fill(c.task, &model_, c.readOnly, true, L"");
        // Row -1 stands for a click that hit no row.
        int row = -1;
        if (c.kind != 0) {
            row = RenderAreaRow(list_.m_hWnd, c.kind, c.kind == 18 ? L"filer" : L"C:\\data", true,
                                true, true, true, false, 2, -1);
        }
        const HMENU menu = list_.BuildMenu(row);
        ASSERT_NE(menu, nullptr);
        std::set<UINT> greyed;
        EXPECT_EQ(Commands(menu, &greyed), c.present);
        EXPECT_EQ(greyed, c.greyed);
        // The templates submenu is the last item and has no command id, so its state is read by
        // position. For a submenu the result also carries an item count in the high byte, hence
        // the test of the grey bit alone.
        const UINT templates =
            GetMenuState(menu, static_cast<UINT>(GetMenuItemCount(menu) - 1), MF_BYPOSITION);
        EXPECT_NE(templates & MF_GRAYED, 0u) << "no templates";
        DestroyMenu(menu);
    }
}

// 150 templates give the first 100 as commands 100 to 199.
TEST_F(AreaListTest, TemplateSubmenuHoldsAHundred) {
    MakeModel(kOnDemand);
    for (int i = 0; i < 150; ++i) {
        Orvex::Settings::TaskSettingsTemplate t;
        t.Key = i;
        t.Name = L"Шаблон " + std::to_wstring(i);
        model_.AddOrReplaceTemplate(t);
    }
    list_.Fill(kOnDemand, &model_, false, true, L"");
    const int row =
        RenderAreaRow(list_.m_hWnd, 2, L"C:\\data", true, true, true, true, false, 2, -1);
    const HMENU menu = list_.BuildMenu(row);
    ASSERT_NE(menu, nullptr);
    // A command id is 100 plus the position in the submenu, so positions 0 and 99 give 100 and
    // 199. The other 50 templates get no item.
    const HMENU templates = GetSubMenu(menu, GetMenuItemCount(menu) - 1);
    ASSERT_NE(templates, nullptr);
    ASSERT_EQ(GetMenuItemCount(templates), 100);
    EXPECT_EQ(GetMenuItemID(templates, 0), 100u);
    EXPECT_EQ(GetMenuItemID(templates, 99), 199u);
    EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(GetMenuItemCount(menu) - 1), MF_BYPOSITION) &
                  MF_GRAYED,
              0u);
    // Destroying the menu also destroys its submenu, so the templates handle needs no call of its
    // own.
    DestroyMenu(menu);
}

// Remove asks first; add goes through dialog 220 and a bare drive becomes a virtual drive;
// the subfolder commands change the row's suffix.
TEST_F(AreaListTest, Commands) {
    MakeModel(kOnDemand);
    AddNode(2, {L"C:", L"data"}, true);
    list_.Fill(kOnDemand, &model_, false, true, L"");
    ASSERT_EQ(Rows(), 1);
    // The remove command acts on the selected row, so the selection has to be set first.
    list_.SetSelectedRow(0);
    {
        // Each step has its own script in its own block, so the count of asked questions starts
        // from zero.
        UiScript script;
        script.AnswerMessageBox(IDNO);
        EXPECT_TRUE(list_.RunCommand(kCmdRemoveArea));
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_NE(script.asked()[0].find(LoadText(5037)), std::wstring::npos);
        EXPECT_EQ(Rows(), 1) << "No keeps the row";
    }
    {
        UiScript script;
        script.AnswerMessageBox(IDYES);
        EXPECT_TRUE(list_.RunCommand(kCmdRemoveArea));
        EXPECT_EQ(Rows(), 0);
        EXPECT_EQ(list_.selectedRow(), -1);
        // Removal clears the explicit mark; the node itself can still be looked up without
        // creating it.
        EXPECT_FALSE(model_.FindOrCreateNode(2, {L"C:", L"data"}, false)->isExplicit);
    }
    {
        UiScript script;
        script.WhenDialog(220,
                          [](DialogDriver& d) { d.Click(269).Click(272).Type(L"E:").Click(IDOK); });
        EXPECT_TRUE(list_.RunCommand(kCmdAddArea));
        EXPECT_TRUE(script.done());
        // The lookup is told not to create, so a node found here was made by the dialog. Drive E:
        // was not in the model, which began with C: alone.
        const auto node = model_.FindOrCreateNode(kNodeVirtualDrive, {L"E:"}, false);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->kind, kNodeVirtualDrive);
        EXPECT_TRUE(node->isExplicit && node->included);
        ASSERT_EQ(Rows(), 1);
        EXPECT_EQ(Cell(0, 0).substr(0, 2), L"E:");
    }
    {
        UiScript script;
        script.WhenDialog(
            220, [](DialogDriver& d) { d.Click(269).Click(272).Type(L"C:\\work").Click(IDOK); });
        EXPECT_TRUE(list_.RunCommand(kCmdAddArea));
    }
    // The new row's position is not assumed. The loop looks for the row whose text starts with the
    // path, since rfind with position 0 can match only at the beginning.
    int work = -1;
    for (int i = 0; i < Rows(); ++i) {
        if (Cell(i, 0).rfind(L"C:\\work", 0) == 0) work = i;
    }
    ASSERT_GE(work, 0);
    EXPECT_EQ(Cell(work, 0), L"C:\\work\\ <Вложенные папки и файлы>");
    list_.SetSelectedRow(work);
    EXPECT_TRUE(list_.RunCommand(kCmdFilesOff));
    // Searched again because the command may have rebuilt or moved the rows, which would leave the
    // old index pointing elsewhere.
    for (int i = 0; i < Rows(); ++i) {
        if (Cell(i, 0).rfind(L"C:\\work", 0) == 0) work = i;
    }
    EXPECT_EQ(Cell(work, 0), L"C:\\work\\ <Вложенные папки>");
    // An unknown command id returns false, unlike the handled ones above, which return true even
    // when the user answers No.
    EXPECT_FALSE(list_.RunCommand(12345));
}

}  // namespace
