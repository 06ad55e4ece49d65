// The tree view: golden dumps of trees after insert, expand, select and delete; notifications
// of code, mouse and keys; label editing; check boxes; enumeration; hit tests; custom draw.
#include "controls/tree_view.h"

#include "common_controls_test_support.h"

#include "ui_host/display_list.h"
#include "wtl/tree_view.h"

#include "testing/ui/input_driver.h"
#include "user/focus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::testing::ControlParent;
using platform::testing::Pump;
using platform::testing::ScreenPoint;

// Every item, indented by level, with the states a person sees.
std::wstring Dump(CTreeViewCtrl& tree) {
    // Builds two views in one string: the whole tree by recursion, then the control's own chain of
    // visible items. A collapsed branch still shows its children in the first part, since the walk
    // does not look at TVIS_EXPANDED, so a golden text tells a hidden item from a deleted one.
    std::wstring out;
    // The lambda calls itself, so it is held in a std::function that it captures by reference.
    // Siblings are taken by the loop and children by recursion, which makes the call depth equal
    // to the tree's depth and not to the number of items.
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int level) {
        for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
            out.append(static_cast<std::size_t>(level) * 2, L' ');
            out += tree.GetItemText(item);
            // The full mask fetches every state bit in one call, and the tests below pick out the
            // ones that are printed.
            const UINT state = tree.GetItemState(item, 0xFFFFFFFF);
            if (state & TVIS_EXPANDED) out += L" expanded";
            if (state & TVIS_SELECTED) out += L" selected";
            if (state & TVIS_BOLD) out += L" bold";
            if (state & TVIS_DROPHILITED) out += L" drop";
            // The state image index sits in bits 12 to 15: 0x1000 gives 1 and 0x2000 gives 2.
            // Index 0 means that the item has no state image, and then nothing is printed.
            if (const UINT image = (state & TVIS_STATEIMAGEMASK) >> 12) {
                out += L" state=" + std::to_wstring(image);
            }
            out += L"\n";
            walk(tree.GetChildItem(item), level + 1);
        }
    };
    walk(tree.GetRootItem(), 0);
    out += L"visible:";
    // This walk uses only TVGN_FIRSTVISIBLE and TVGN_NEXTVISIBLE. It checks the control's idea of
    // what is shown apart from the child and sibling links used above.
    for (HTREEITEM item = tree.GetFirstVisibleItem(); item != nullptr;
         item = tree.GetNextVisibleItem(item)) {
        out += L" " + tree.GetItemText(item);
    }
    return out + L"\n";
}

// A parent window and a tree with two top items: computers holds local, local holds tasks, and
// tasks holds scan and update; policies is a leaf. Tests install on_notify handlers that capture
// their own locals by reference. Those locals are declared after the fixture and so die before it,
// which is why the destructor has to drop the handler before the windows go.
struct Fixture {
    ControlParent parent;
    CTreeViewCtrl tree;
    // These are plain copies of the handles. They are not reset when an item is deleted, and
    // DeleteOrderAndStaleHandles relies on that to pass dead handles back to the control.
    HTREEITEM computers{}, local{}, tasks{}, scan{}, update{}, policies{};

    // A style passed by a test replaces this default as a whole; it is not added to it. Tests that
    // need check boxes or label editing therefore name the buttons again themselves.
    explicit Fixture(DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                   TVS_SHOWSELALWAYS) {
        tree = parent.Make(WC_TREEVIEWW, style, 70, L"", RECT{10, 10, 310, 310});
        computers = tree.InsertItem(L"Компьютеры", TVI_ROOT, TVI_LAST);
        policies = tree.InsertItem(L"Политики", TVI_ROOT, TVI_LAST);
        local = tree.InsertItem(L"Этот компьютер", computers, TVI_LAST);
        tasks = tree.InsertItem(L"Задачи", local, TVI_LAST);
        update = tree.InsertItem(L"Обновление", tasks, TVI_LAST);
        // Inserted after update but with TVI_FIRST, so the children of tasks read scan, update.
        // The golden dumps, the delete order and the enumeration table all depend on this order.
        scan = tree.InsertItem(L"Проверка", tasks, TVI_FIRST);
        // Throws away what building the tree has reported, so that the first list a test reads
        // holds only its own actions.
        parent.Notices();
    }
    // The test's own handlers go before the tree, whose end still reports its items.
    ~Fixture() { parent.on_notify = nullptr; }
    // The notifications since the last call, custom draw of painting left out.
    std::vector<UINT> Notices() {
        std::vector<UINT> notices = parent.Notices();
        // How often the tree paints depends on what the message pump gets to, not on the action
        // under test. With the painting notices removed, the tables can compare exact lists.
        std::erase(notices, NM_CUSTOMDRAW);
        return notices;
    }
    // The centre of an item's label, in screen coordinates.
    POINT LabelPoint(HTREEITEM item) {
        // TRUE asks for the rectangle of the text alone, without button, indent or check box. The
        // control gives a rectangle only for an item that is showing, so the ancestors must be
        // expanded before this is called.
        RECT rect;
        EXPECT_TRUE(tree.GetItemRect(item, &rect, TRUE));
        return ScreenPoint(tree, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    }
};

// The tree as it stands after each step.
TEST(TreeView, GoldenDumps) {
    // The rows work on one tree, each starting from what the row before left behind. They cannot
    // be reordered or run alone.
    Fixture f;
    struct Row {
        const char* step;
        std::function<void()> act;
        const wchar_t* expected;
    };
    // The caret moves in three ways here. Deleting update, the last child, leaves no next sibling,
    // so the previous one, scan, is selected. Collapsing local hides scan, so local itself takes
    // the selection, while tasks keeps its expanded flag although it is out of sight. Deleting
    // computers selects policies, its next sibling.
    const Row rows[] = {
        {"inserted", [] {},
         L"Компьютеры\n"
         L"  Этот компьютер\n"
         L"    Задачи\n"
         L"      Проверка\n"
         L"      Обновление\n"
         L"Политики\n"
         L"visible: Компьютеры Политики\n"},
        {"expanded",
         [&] {
             // Both levels are needed to bring tasks into view: expanding computers shows local,
             // and expanding local shows tasks. The last one stays closed, so scan and update are
             // in the tree but not on the visible line.
             f.tree.Expand(f.computers);
             f.tree.Expand(f.local);
         },
         L"Компьютеры expanded\n"
         L"  Этот компьютер expanded\n"
         L"    Задачи\n"
         L"      Проверка\n"
         L"      Обновление\n"
         L"Политики\n"
         L"visible: Компьютеры Этот компьютер Задачи Политики\n"},
        {"selected deep: the ancestors expand", [&] { f.tree.SelectItem(f.update); },
         L"Компьютеры expanded\n"
         L"  Этот компьютер expanded\n"
         L"    Задачи expanded\n"
         L"      Проверка\n"
         L"      Обновление selected\n"
         L"Политики\n"
         L"visible: Компьютеры Этот компьютер Задачи Проверка Обновление Политики\n"},
        {"sorted insert, bold and drop target",
         [&] {
             // TVI_SORT finds a place for the new item only and does not reorder its siblings.
             // Проверка already stands before Обновление, against the alphabet; Журнал sorts
             // before both, so it goes in front and the other two stay as they are.
             f.tree.InsertItem(L"Журнал", f.tasks, TVI_SORT);
             // The last argument is the mask of bits to change, so the item's other states are
             // left as they are.
             f.tree.SetItemState(f.policies, TVIS_BOLD, TVIS_BOLD);
             // The drop highlight is kept apart from the caret: the dump shows scan with the drop
             // mark while update is still selected.
             f.tree.SelectDropTarget(f.scan);
         },
         L"Компьютеры expanded\n"
         L"  Этот компьютер expanded\n"
         L"    Задачи expanded\n"
         L"      Журнал\n"
         L"      Проверка drop\n"
         L"      Обновление selected\n"
         L"Политики bold\n"
         L"visible: Компьютеры Этот компьютер Задачи Журнал Проверка Обновление Политики\n"},
        {"the selected item deleted: the one before takes the caret",
         [&] { f.tree.DeleteItem(f.update); },
         L"Компьютеры expanded\n"
         L"  Этот компьютер expanded\n"
         L"    Задачи expanded\n"
         L"      Журнал\n"
         L"      Проверка selected drop\n"
         L"Политики bold\n"
         L"visible: Компьютеры Этот компьютер Задачи Журнал Проверка Политики\n"},
        {"collapsed above the caret: the caret comes up",
         [&] { f.tree.Expand(f.local, TVE_COLLAPSE); },
         L"Компьютеры expanded\n"
         L"  Этот компьютер selected\n"
         L"    Задачи expanded\n"
         L"      Журнал\n"
         L"      Проверка drop\n"
         L"Политики bold\n"
         L"visible: Компьютеры Этот компьютер Политики\n"},
        {"a branch deleted", [&] { f.tree.DeleteItem(f.computers); },
         L"Политики selected bold\n"
         L"visible: Политики\n"},
        {"all deleted", [&] { f.tree.DeleteAllItems(); }, L"visible:\n"},
    };
    for (const Row& row : rows) {
        row.act();
        EXPECT_EQ(Dump(f.tree), row.expected) << row.step;
    }
    EXPECT_EQ(f.tree.GetCount(), 0u);
    EXPECT_EQ(f.tree.GetSelectedItem(), nullptr);
}

// Which changes notify, with what action, by code, mouse and keys.
TEST(TreeView, NotificationTable) {
    Fixture f;
    std::vector<UINT> actions;
    // A nonzero answer to TVN_SELCHANGINGW or TVN_ITEMEXPANDINGW stops the change. Rows set these
    // flags for a single action and clear them again, because later rows count on their changes
    // going through.
    LRESULT refuse_expanding = 0, refuse_selchanging = 0;
    f.parent.on_notify = [&](NMHDR* header) -> std::optional<LRESULT> {
        // The cast holds for the four codes handled below. Other notices, such as NM_CLICK or
        // TVN_KEYDOWN, carry other structures, so tv must not be read outside these cases.
        const auto* tv = reinterpret_cast<NMTREEVIEWW*>(header);
        switch (header->code) {
            case TVN_SELCHANGINGW:
                // Selection notices put a TVC_ value in action and expansion notices a TVE_ value,
                // and both kinds go into the same list. The numbers overlap: TVC_BYKEYBOARD and
                // TVE_EXPAND are both 2. The list is therefore meaningful only beside the list of
                // codes.
                actions.push_back(tv->action);
                return refuse_selchanging;
            case TVN_SELCHANGEDW:
                actions.push_back(tv->action);
                // When the change is reported as done, the control must already give the new item
                // as its caret.
                EXPECT_EQ(tv->itemNew.hItem, f.tree.GetSelectedItem());
                return 0;
            case TVN_ITEMEXPANDINGW:
                actions.push_back(tv->action);
                return refuse_expanding;
            case TVN_ITEMEXPANDEDW:
                actions.push_back(tv->action);
                return 0;
        }
        return std::nullopt;
    };
    platform::testing::ui::InputDriver input;
    // Clicks are stamped a full second apart, at 2000, 3000 and so on. With closer stamps two
    // clicks in a row could be taken for a double click, which would bring other notices.
    DWORD time = 1'000;
    const auto click = [&](POINT point) {
        input.At(time += 1'000).Click(point);
        Pump();
    };
    const auto press = [&](WORD key) {
        input.Press(key);
        Pump();
    };
    // Measured inside the row that uses it, not while the table is built, because the rows before
    // it expand and collapse items.
    RECT computers_rect;
    struct Row {
        const char* action;
        std::function<void()> act;
        std::vector<UINT> notices;
        std::vector<UINT> actions;
    };
    const std::vector<UINT> kSel{TVN_SELCHANGINGW, TVN_SELCHANGEDW};
    const std::vector<UINT> kExp{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW};
    // State carries over from row to row. By the time of TVM_ENSUREVISIBLE, computers, local and
    // tasks are all collapsed, yet one pair of notices is expected: computers and local have been
    // expanded before and open silently, as in the row "once more", while tasks opens for the
    // first time. Deleting computers then moves the caret to policies first and reports five
    // deleted items after that.
    const Row rows[] = {
        {"TVM_SELECTITEM",
         [&] { f.tree.SelectItem(f.policies); },
         kSel,
         {TVC_UNKNOWN, TVC_UNKNOWN}},
        {"TVM_SELECTITEM of the selected item", [&] { f.tree.SelectItem(f.policies); }, {}, {}},
        {"the first TVM_EXPAND",
         [&] { f.tree.Expand(f.computers); },
         kExp,
         {TVE_EXPAND, TVE_EXPAND}},
        {"TVM_EXPAND collapsing", [&] { f.tree.Expand(f.computers, TVE_COLLAPSE); }, {}, {}},
        {"TVM_EXPAND once more", [&] { f.tree.Expand(f.computers); }, {}, {}},
        {"TVM_EXPAND of a leaf", [&] { EXPECT_FALSE(f.tree.Expand(f.scan)); }, {}, {}},
        {"a click on a label",
         [&] { click(f.LabelPoint(f.computers)); },
         {NM_SETFOCUS, TVN_SELCHANGINGW, TVN_SELCHANGEDW, NM_CLICK},
         {TVC_BYMOUSE, TVC_BYMOUSE}},
        {"the down key",
         [&] { press(VK_DOWN); },
         {TVN_KEYDOWN, TVN_SELCHANGINGW, TVN_SELCHANGEDW},
         {TVC_BYKEYBOARD, TVC_BYKEYBOARD}},
        {"the right key expands",
         [&] { press(VK_RIGHT); },
         {TVN_KEYDOWN, TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW},
         {TVE_EXPAND, TVE_EXPAND}},
        {"the left key collapses",
         [&] { press(VK_LEFT); },
         {TVN_KEYDOWN, TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW},
         {TVE_COLLAPSE, TVE_COLLAPSE}},
        {"a click on a button",
         [&] {
             // An ASSERT inside a lambda leaves only the lambda; the loop below still compares the
             // notices of this row.
             ASSERT_TRUE(f.tree.GetItemRect(f.computers, &computers_rect, TRUE));
             const int indent = static_cast<int>(SendMessageW(f.tree, TVM_GETINDENT, 0, 0));
             // There are no images or check boxes in this style, so the column of the button ends
             // where the text begins, and half an indent to the left is its middle. The caret is
             // on local at this point; collapsing computers hides it, which explains the selection
             // notices between the two expansion ones.
             click(ScreenPoint(f.tree, POINT{computers_rect.left - indent / 2,
                                             (computers_rect.top + computers_rect.bottom) / 2}));
         },
         {TVN_ITEMEXPANDINGW, TVN_SELCHANGINGW, TVN_SELCHANGEDW, TVN_ITEMEXPANDEDW},
         {TVE_COLLAPSE, TVC_UNKNOWN, TVC_UNKNOWN, TVE_COLLAPSE}},
        {"a refused expansion",
         [&] {
             refuse_expanding = 1;
             // The click before left the caret on computers, collapsed, so the right key asks to
             // expand it. The refusal must stop the second notice as well as the change itself.
             press(VK_RIGHT);
             refuse_expanding = 0;
             EXPECT_FALSE(f.tree.GetItemState(f.computers, TVIS_EXPANDED));
         },
         {TVN_KEYDOWN, TVN_ITEMEXPANDINGW},
         {TVE_EXPAND}},
        {"a refused selection",
         [&] {
             refuse_selchanging = 1;
             EXPECT_FALSE(f.tree.SelectItem(f.policies));
             refuse_selchanging = 0;
             // After a refusal the caret is still where it was, and TVN_SELCHANGEDW must not have
             // been sent.
             EXPECT_EQ(f.tree.GetSelectedItem(), f.computers);
         },
         {TVN_SELCHANGINGW},
         {TVC_UNKNOWN}},
        {"TVM_ENSUREVISIBLE of a hidden item",
         [&] { f.tree.EnsureVisible(f.update); },
         kExp,
         {TVE_EXPAND, TVE_EXPAND}},
        {"deleting the selected item",
         [&] { f.tree.DeleteItem(f.computers); },
         {TVN_SELCHANGINGW, TVN_SELCHANGEDW, TVN_DELETEITEMW, TVN_DELETEITEMW, TVN_DELETEITEMW,
          TVN_DELETEITEMW, TVN_DELETEITEMW},
         {TVC_UNKNOWN, TVC_UNKNOWN}},
    };
    for (const Row& row : rows) {
        // Notices left over from the row before are dropped and the actions cleared together, so
        // that the two lists describe the same action.
        f.Notices();
        actions.clear();
        row.act();
        EXPECT_EQ(f.Notices(), row.notices) << row.action;
        EXPECT_EQ(actions, row.actions) << row.action;
    }
    EXPECT_EQ(f.tree.GetSelectedItem(), f.policies) << "the next sibling takes the caret";
}

// Deleted items are reported children first, with their data; handles of deleted items are
// refused afterwards.
TEST(TreeView, DeleteOrderAndStaleHandles) {
    Fixture f;
    // The numbers follow the tree from the top down, so the list of reported values shows the
    // order of deletion directly.
    f.tree.SetItemData(f.computers, 1);
    f.tree.SetItemData(f.local, 2);
    f.tree.SetItemData(f.tasks, 3);
    f.tree.SetItemData(f.scan, 4);
    f.tree.SetItemData(f.update, 5);
    std::vector<LPARAM> deleted;
    f.parent.on_notify = [&](NMHDR* header) -> std::optional<LRESULT> {
        if (header->code == TVN_DELETEITEMW) {
            // For a deletion the item is described in itemOld. Its lParam is still there, which
            // lets a parent free data it has attached to the item.
            deleted.push_back(reinterpret_cast<NMTREEVIEWW*>(header)->itemOld.lParam);
        }
        return std::nullopt;
    };
    EXPECT_TRUE(f.tree.DeleteItem(f.computers));
    // Siblings go last to first and a parent after its children: update (5), scan (4), tasks (3),
    // local (2), computers (1).
    EXPECT_EQ(deleted, (std::vector<LPARAM>{5, 4, 3, 2, 1}));
    // One handle was deleted by name and the other went along with its ancestor; both must be
    // refused. An insert under a dead parent gives null and does not fall back to the top level,
    // which the count of 1 at the end confirms.
    for (HTREEITEM stale : {f.computers, f.scan}) {
        EXPECT_FALSE(f.tree.DeleteItem(stale));
        EXPECT_FALSE(f.tree.SelectItem(stale));
        EXPECT_FALSE(f.tree.Expand(stale));
        EXPECT_EQ(f.tree.GetItemText(stale), L"");
        EXPECT_EQ(f.tree.InsertItem(L"x", stale, TVI_LAST), nullptr);
        EXPECT_EQ(f.tree.GetNextItem(stale, TVGN_NEXT), nullptr);
    }
    EXPECT_EQ(f.tree.GetCount(), 1u);
}

// TVM_GETNEXTITEM with each flag.
TEST(TreeView, EnumerationTable) {
    Fixture f;
    // Only computers is expanded, so the visible chain is computers, local, policies. Selecting
    // local does not open it, and scan stays hidden for the row that expects null from a hidden
    // item.
    f.tree.Expand(f.computers);
    f.tree.SelectItem(f.local);
    f.tree.SelectDropTarget(f.policies);
    struct Row {
        const char* flag;
        UINT code;
        // Null for the flags that ask about the whole tree, such as TVGN_ROOT or TVGN_CARET, which
        // need no starting item.
        HTREEITEM from;
        HTREEITEM expected;
    };
    const Row rows[] = {
        {"TVGN_ROOT", TVGN_ROOT, nullptr, f.computers},
        {"TVGN_CHILD of the root", TVGN_CHILD, TVI_ROOT, f.computers},
        {"TVGN_CHILD", TVGN_CHILD, f.tasks, f.scan},
        {"TVGN_CHILD of a leaf", TVGN_CHILD, f.scan, nullptr},
        {"TVGN_NEXT", TVGN_NEXT, f.scan, f.update},
        {"TVGN_NEXT of the last", TVGN_NEXT, f.update, nullptr},
        {"TVGN_PREVIOUS", TVGN_PREVIOUS, f.policies, f.computers},
        {"TVGN_PARENT", TVGN_PARENT, f.scan, f.tasks},
        {"TVGN_PARENT of a top item", TVGN_PARENT, f.computers, nullptr},
        {"TVGN_CARET", TVGN_CARET, nullptr, f.local},
        {"TVGN_DROPHILITE", TVGN_DROPHILITE, nullptr, f.policies},
        {"TVGN_FIRSTVISIBLE", TVGN_FIRSTVISIBLE, nullptr, f.computers},
        {"TVGN_NEXTVISIBLE into children", TVGN_NEXTVISIBLE, f.computers, f.local},
        {"TVGN_NEXTVISIBLE past a collapsed item", TVGN_NEXTVISIBLE, f.local, f.policies},
        {"TVGN_PREVIOUSVISIBLE", TVGN_PREVIOUSVISIBLE, f.policies, f.local},
        {"TVGN_NEXTVISIBLE of a hidden item", TVGN_NEXTVISIBLE, f.scan, nullptr},
        {"TVGN_LASTVISIBLE", TVGN_LASTVISIBLE, nullptr, f.policies},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(f.tree.GetNextItem(row.from, row.code), row.expected) << row.flag;
    }
}

// Siblings walked forwards and backwards stay in order after inserts in the middle and at the
// front, deletes, a move of the text and a sort.
TEST(TreeView, SiblingsAfterChanges) {
    Fixture f;
    const HTREEITEM parent = f.tree.InsertItem(L"p", TVI_ROOT, TVI_LAST);
    std::vector<HTREEITEM> made;
    for (const wchar_t* text : {L"e", L"c", L"a"}) {
        // The indexes are used by the steps below: made[0] is "e", made[1] is "c" and made[2] is
        // "a".
        made.push_back(f.tree.InsertItem(text, parent, TVI_LAST));
    }
    // Reads the children by the next links and then, from the last one reached, by the previous
    // links. If the two directions disagree, both texts are returned with " | " between them,
    // which equals none of the expected values and shows the broken link in the failure message.
    const auto order = [&] {
        std::wstring forwards;
        HTREEITEM last = nullptr;
        for (HTREEITEM at = f.tree.GetChildItem(parent); at != nullptr;
             at = f.tree.GetNextSiblingItem(at)) {
            forwards += f.tree.GetItemText(at);
            last = at;
        }
        std::wstring backwards;
        for (HTREEITEM at = last; at != nullptr; at = f.tree.GetPrevSiblingItem(at)) {
            // Each text goes in front of what has been read, so a correct walk from the end gives
            // the same string as the walk from the start.
            backwards.insert(0, f.tree.GetItemText(at));
        }
        return forwards == backwards ? forwards : forwards + L" | " + backwards;
    };
    struct Step {
        const char* label;
        std::function<void()> change;
        const wchar_t* expected;
    };
    // Each step changes the list the one before left. From "fedca" the first child, f, is deleted,
    // then made[1], which is c, giving "eda"; b after made[2] gives "edab". Sorting moves the
    // items but keeps their handles, so the last insert still finds a through made[2] and puts c
    // right behind it, although that breaks the alphabetical order.
    const Step steps[] = {
        {"appended", [] {}, L"eca"},
        {"after the first", [&] { f.tree.InsertItem(L"d", parent, made[0]); }, L"edca"},
        {"at the front", [&] { f.tree.InsertItem(L"f", parent, TVI_FIRST); }, L"fedca"},
        {"first deleted", [&] { f.tree.DeleteItem(f.tree.GetChildItem(parent)); }, L"edca"},
        {"middle deleted", [&] { f.tree.DeleteItem(made[1]); }, L"eda"},
        {"after the last", [&] { f.tree.InsertItem(L"b", parent, made[2]); }, L"edab"},
        {"sorted", [&] { f.tree.SortChildren(parent); }, L"abde"},
        {"after a sorted one", [&] { f.tree.InsertItem(L"c", parent, made[2]); }, L"acbde"},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(order(), step.expected) << step.label;
    }
}

// What lies under each point of a row.
TEST(TreeView, HitTestTable) {
    Fixture f(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_CHECKBOXES);
    RECT label;
    ASSERT_TRUE(f.tree.GetItemRect(f.policies, &label, TRUE));
    const int middle = (label.top + label.bottom) / 2;
    RECT computers;
    ASSERT_TRUE(f.tree.GetItemRect(f.computers, &computers, TRUE));
    const int indent = static_cast<int>(SendMessageW(f.tree, TVM_GETINDENT, 0, 0));
    struct Row {
        const char* where;
        POINT point;
        UINT flags;
        HTREEITEM item;
    };
    // Points are in the tree's client coordinates, unlike those of LabelPoint. The check box takes
    // the 16 pixels left of the text, so 8 to the left is its middle, and the button column lies
    // beyond it: with an indent of 20 its middle is 26 pixels left of the text. The same column is
    // a button for computers and plain indent for policies, which has no children.
    const Row rows[] = {
        {"the label", {label.left + 3, middle}, TVHT_ONITEMLABEL, f.policies},
        {"right of the label", {label.right + 5, middle}, TVHT_ONITEMRIGHT, f.policies},
        {"the check box", {label.left - 8, middle}, TVHT_ONITEMSTATEICON, f.policies},
        {"the button",
         {computers.left - 16 - indent / 2, (computers.top + computers.bottom) / 2},
         TVHT_ONITEMBUTTON,
         f.computers},
        {"the indent of a leaf",
         {label.left - 16 - indent / 2, middle},
         TVHT_ONITEMINDENT,
         f.policies},
        {"below the items", {20, label.bottom + 40}, TVHT_NOWHERE, nullptr},
        {"above the control", {20, -3}, TVHT_ABOVE, nullptr},
        {"left of it", {-3, middle}, TVHT_TOLEFT, nullptr},
    };
    for (const Row& row : rows) {
        // Cleared for each point, and then compared whole, so an additional flag would fail the
        // row too.
        UINT flags = 0;
        EXPECT_EQ(f.tree.HitTest(row.point, &flags), row.item) << row.where;
        EXPECT_EQ(flags, row.flags) << row.where;
    }
}

// An edit opens over the label; Enter commits when the parent takes the text, Esc cancels
// with a null text, a refused commit keeps the old text, a refused begin opens nothing.
TEST(TreeView, LabelEditing) {
    Fixture f(TVS_HASBUTTONS | TVS_EDITLABELS);
    // The two answers have opposite senses: a nonzero answer to the begin notice forbids the edit,
    // while a nonzero answer to the end notice accepts the new text.
    LRESULT refuse_begin = 0, take = 1;
    std::vector<std::wstring> ends;
    f.parent.on_notify = [&](NMHDR* header) -> std::optional<LRESULT> {
        const auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
        if (header->code == TVN_BEGINLABELEDITW) {
            EXPECT_EQ(info->item.hItem, f.policies);
            return refuse_begin;
        }
        if (header->code == TVN_ENDLABELEDITW) {
            // A cancelled edit is reported with a null text. It is turned into a marker here
            // because a std::wstring must not be built from a null pointer.
            ends.push_back(info->item.pszText == nullptr ? L"<cancelled>" : info->item.pszText);
            return take;
        }
        return std::nullopt;
    };
    platform::testing::ui::InputDriver input;
    struct Row {
        const char* how;
        LRESULT refuse_begin, take;
        std::function<void()> finish;
        std::vector<std::wstring> ends;
        const wchar_t* text;
    };
    const Row rows[] = {
        {"Enter commits", 0, 1, [&] { input.Press(VK_RETURN, L'\r'); }, {L"Правила"}, L"Правила"},
        {"Esc cancels", 0, 1, [&] { input.Press(VK_ESCAPE, 0x1B); }, {L"<cancelled>"}, L"Политики"},
        {"a refused commit",
         0,
         0,
         [&] { input.Press(VK_RETURN, L'\r'); },
         {L"Правила"},
         L"Политики"},
        {"losing the focus commits",
         0,
         1,
         [&] { SetFocus(f.parent.hwnd); },
         {L"Правила"},
         L"Правила"},
        {"TVM_ENDEDITLABELNOW cancelling",
         0,
         1,
         [&] { f.tree.EndEditLabelNow(TRUE); },
         {L"<cancelled>"},
         L"Политики"},
    };
    for (const Row& row : rows) {
        ends.clear();
        // Both answers are set before EditLabel, which sends the begin notice while it runs.
        refuse_begin = row.refuse_begin;
        take = row.take;
        const HWND edit = f.tree.EditLabel(f.policies);
        ASSERT_NE(edit, nullptr) << row.how;
        EXPECT_EQ(f.tree.GetEditControl(), edit);
        // The edit box has to hold the focus, or the text typed next would go to another window.
        EXPECT_EQ(GetFocus(), edit);
        input.Type(L"Правила");  // replaces the selected old text
        Pump();
        row.finish();
        Pump();
        EXPECT_EQ(ends, row.ends) << row.how;
        EXPECT_EQ(f.tree.GetItemText(f.policies), row.text) << row.how;
        // The edit window lives for one edit. Whether it was committed, refused or cancelled, it
        // must be destroyed and forgotten by the tree before the next row opens another.
        EXPECT_FALSE(IsWindow(edit)) << row.how;
        EXPECT_EQ(f.tree.GetEditControl(), nullptr) << row.how;
        // Puts the old label back, since a row that commits changes it. The rows that expect
        // Политики prove something only when they start from it.
        f.tree.SetItemText(f.policies, L"Политики");
    }
    refuse_begin = 1;
    ends.clear();
    EXPECT_EQ(f.tree.EditLabel(f.policies), nullptr);
    // An edit that was refused at the start never opened, so it has no end to report.
    EXPECT_TRUE(ends.empty());
}

// Check boxes: NM_CLICK comes before the state changes; Space toggles; the style may be set
// after items exist.
TEST(TreeView, CheckBoxes) {
    Fixture f(TVS_HASBUTTONS);
    EXPECT_EQ(f.tree.GetItemState(f.policies, TVIS_STATEIMAGEMASK), 0u);
    // This writes the whole style word, so WS_CHILD, WS_VISIBLE and the buttons have to be
    // repeated or they would be lost.
    SetWindowLongPtrW(f.tree, GWL_STYLE, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_CHECKBOXES);
    EXPECT_FALSE(f.tree.GetCheckState(f.policies));
    // State image 1 is the empty box and 2 the checked one, while 0 means no box at all. Adding
    // the style has to move existing items from 0 to 1.
    EXPECT_EQ(f.tree.GetItemState(f.policies, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    std::vector<BOOL> checked_at_click;
    f.parent.on_notify = [&](NMHDR* header) -> std::optional<LRESULT> {
        // The state is read while the notice is being handled. FALSE here and TRUE after the click
        // together show that the box changes after NM_CLICK.
        if (header->code == NM_CLICK) checked_at_click.push_back(f.tree.GetCheckState(f.policies));
        return std::nullopt;
    };
    RECT label;
    ASSERT_TRUE(f.tree.GetItemRect(f.policies, &label, TRUE));
    platform::testing::ui::InputDriver input;
    input.Click(ScreenPoint(f.tree, POINT{label.left - 8, (label.top + label.bottom) / 2}));
    Pump();
    EXPECT_EQ(checked_at_click, std::vector<BOOL>{FALSE});
    EXPECT_TRUE(f.tree.GetCheckState(f.policies));
    EXPECT_NE(f.tree.GetSelectedItem(), f.policies) << "the box does not select";
    // Space acts on the selected item of the focused tree. The click on the box did not select
    // policies, so it is selected here and the tree given the focus.
    f.tree.SelectItem(f.policies);
    SetFocus(f.tree);
    input.Press(VK_SPACE, L' ');
    Pump();
    EXPECT_FALSE(f.tree.GetCheckState(f.policies));
    // scan is inside a collapsed branch; setting its check does not need the item to be showing.
    f.tree.SetCheckState(f.scan, TRUE);
    EXPECT_TRUE(f.tree.GetCheckState(f.scan));
    const HTREEITEM added = f.tree.InsertItem(L"Новое", TVI_ROOT, TVI_LAST);
    EXPECT_EQ(f.tree.GetItemState(added, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
}

// Items, data, images and callbacks through TVM_GETITEMW and TVM_SETITEMW.
TEST(TreeView, ItemsAndCallbacks) {
    Fixture f;
    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_FIRST;
    // The mask says which fields of the item count; fields without their bit are ignored.
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    // The control keeps no text for this item and asks the parent with TVN_GETDISPINFOW when it
    // needs it. The lParam set below comes along with the request and tells the parent which item
    // is meant.
    insert.item.pszText = LPSTR_TEXTCALLBACKW;
    insert.item.lParam = 42;
    insert.item.iImage = 3;
    insert.item.iSelectedImage = 4;
    insert.item.cChildren = 1;
    const HTREEITEM asked = f.tree.InsertItem(&insert);
    int asks = 0;
    f.parent.on_notify = [&](NMHDR* header) -> std::optional<LRESULT> {
        if (header->code == TVN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
            EXPECT_EQ(info->item.lParam, 42);
            ++asks;
            // The answer is written into the buffer that the notice already points to, so the text
            // must fit in it with its terminator.
            wcscpy(info->item.pszText, L"Спрошено");
        }
        return std::nullopt;
    };
    EXPECT_EQ(f.tree.GetItemText(asked), L"Спрошено");
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(f.tree.GetRootItem(), asked);
    EXPECT_TRUE(f.tree.ItemHasChildren(asked)) << "cChildren stands for children not yet added";
    TVITEMW item{};
    // TVIF_TEXT is left out, so these fields are read without asking the parent.
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    item.hItem = asked;
    ASSERT_TRUE(f.tree.GetItem(&item));
    EXPECT_EQ(item.iImage, 3);
    EXPECT_EQ(item.iSelectedImage, 4);
    EXPECT_EQ(item.lParam, 42);
    wchar_t small[4];
    item.mask = TVIF_TEXT;
    item.pszText = small;
    item.cchTextMax = 4;
    // The buffer has room for four characters including the terminator, so three letters of
    // Спрошено come back and the call still succeeds.
    ASSERT_TRUE(f.tree.GetItem(&item));
    EXPECT_EQ(std::wstring(small), L"Спр") << "text is cut to the buffer";
    EXPECT_FALSE(f.tree.ItemHasChildren(f.policies));
    // Setting the version returns the one before it: 0 at first, then the 6 that was just set.
    EXPECT_EQ(f.tree.SetVersion(6), 0);
    EXPECT_EQ(f.tree.SetVersion(5), 6);
}

// Custom draw: the stages asked for come in order, an item the parent draws is skipped, and
// the colours it gives are used.
TEST(TreeView, CustomDraw) {
    Fixture f;
    std::vector<DWORD> stages;
    f.parent.on_notify = [&](NMHDR* header) -> std::optional<LRESULT> {
        if (header->code != NM_CUSTOMDRAW) return std::nullopt;
        auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(header);
        stages.push_back(draw->nmcd.dwDrawStage);
        // Item stages come only when the answer to CDDS_PREPAINT asks for them, and the closing
        // CDDS_POSTPAINT needs its own flag.
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
            return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            const auto item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
            EXPECT_EQ(draw->iLevel, 0);
            // The item is left to the parent, and as no later stage is asked for, its
            // CDDS_ITEMPOSTPAINT does not come.
            if (item == f.policies) return CDRF_SKIPDEFAULT;
            draw->clrText = RGB(200, 0, 0);
            return CDRF_NOTIFYPOSTPAINT;
        }
        return CDRF_DODEFAULT;
    };
    // Taken before painting and compared afterwards: a paint must delete the GDI objects it
    // creates.
    const int objects = ui_host::GdiObjectCount();
    InvalidateRect(f.tree, nullptr, TRUE);
    // InvalidateRect only marks the window. UpdateWindow paints it before returning, so the stages
    // are complete when they are compared.
    UpdateWindow(f.tree);
    // Two top items show. Computers brings prepaint and postpaint, policies brings prepaint alone,
    // and the pair for the whole control encloses them.
    EXPECT_EQ(stages, (std::vector<DWORD>{CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPOSTPAINT,
                                          CDDS_ITEMPREPAINT, CDDS_POSTPAINT}));
    EXPECT_EQ(ui_host::GdiObjectCount(), objects);
    const std::string dump = ui_host::DumpOps(ui_host::WindowOps(f.tree));
    EXPECT_NE(dump.find("Компьютеры"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Политики"), std::string::npos) << "the parent drew it\n" << dump;
}

}  // namespace
