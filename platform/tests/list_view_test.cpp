// The list view and its header: which changes notify and with what, hit tests, sorting, custom
// draw, the cut of long texts, and owner-data lists of a million rows that cost no more than
// their visible rows.
#include "controls/list_view.h"

#include "ui_test_support.h"

#include "../src/controls/selection_ranges.h"
#include "ui_host/display_list.h"
#include "wtl/list_view.h"

#include "controls/header.h"
#include "testing/ui/input_driver.h"
#include "user/controls.h"
#include "user/focus.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::testing::MakeUiWindow;
using platform::testing::Pump;
using platform::testing::Recorder;
using platform::testing::WindowsGuard;

// One WM_NOTIFY as the parent saw it.
struct Note {
    // The order of these fields matters: the expected lists in the tests fill them by position, so
    // {LVN_ITEMCHANGED, 2, 0, 0, 0, LVIF_TEXT} means item 2 with the changed mask in the sixth
    // place. Fields left out keep their zero defaults and still take part in the comparison.
    UINT code;
    int item = 0;
    int sub_item = 0;
    UINT new_state = 0;
    UINT old_state = 0;
    UINT changed = 0;
    POINT point{};
    // Written out because POINT is a plain C struct without an equality operator, so a defaulted
    // comparison could not compare the point.
    bool operator==(const Note& o) const {
        return code == o.code && item == o.item && sub_item == o.sub_item &&
               new_state == o.new_state && old_state == o.old_state && changed == o.changed &&
               point.x == o.point.x && point.y == o.point.y;
    }
};

// Lets gtest print a readable Note when a comparison fails. The code is cast to int because
// notification codes are small negative numbers kept in a UINT: NM_CLICK prints as -2 instead of a
// value above four billion.
std::ostream& operator<<(std::ostream& out, const Note& n) {
    return out << "{code " << static_cast<int>(n.code) << " item " << n.item << " sub "
               << n.sub_item << " new " << n.new_state << " old " << n.old_state << " changed "
               << n.changed << " at " << n.point.x << "," << n.point.y << "}";
}

// A parent window at (100, 100) that records the notifications of its list view and answers
// them through handlers by code.
struct Parent {
    // Notes pile up here in order of arrival until Take() empties them.
    std::vector<Note> notes;
    // A handler's result becomes the result of the WM_NOTIFY, and a code without a handler answers
    // 0. Assigning to a code replaces its earlier handler, which is how a test changes its answer
    // midway.
    std::map<UINT, std::function<LRESULT(NMHDR*)>> answers;
    // These codes are left out of the notes only; their handlers in answers still run. That lets a
    // test serve LVN_GETDISPINFOW or NM_CUSTOMDRAW without painting and focus traffic getting into
    // its expected lists.
    std::vector<UINT> ignored{LVN_GETDISPINFOW, LVN_ODCACHEHINT, NM_CUSTOMDRAW,
                              NM_SETFOCUS,      NM_KILLFOCUS,    LVN_KEYDOWN};
    // The lambda captures this, so a Parent must stay where it was built and must not be copied or
    // moved. Messages other than WM_NOTIFY are handed back to the recorder unanswered.
    Recorder recorder{[this](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
        if (message != WM_NOTIFY) return std::nullopt;
        auto* header = reinterpret_cast<NMHDR*>(lparam);
        if (std::find(ignored.begin(), ignored.end(), header->code) == ignored.end()) {
            // Starts with the code alone, so a notification that matches no case below is still
            // recorded, with zeros in the other fields.
            Note note{header->code};
            switch (header->code) {
                case LVN_ITEMCHANGING:
                case LVN_ITEMCHANGED:
                case LVN_COLUMNCLICK:
                case LVN_INSERTITEM:
                case LVN_DELETEITEM: {
                    // LVN_COLUMNCLICK shares this layout but names a column: iItem is -1 and
                    // iSubItem holds the column, so a click on the second title is recorded as
                    // {LVN_COLUMNCLICK, -1, 1}.
                    auto* nm = reinterpret_cast<NMLISTVIEW*>(lparam);
                    note = {header->code,  nm->iItem,     nm->iSubItem,
                            nm->uNewState, nm->uOldState, nm->uChanged};
                    break;
                }
                case NM_CLICK:
                case NM_DBLCLK:
                case NM_RCLICK:
                case LVN_ITEMACTIVATE: {
                    auto* nm = reinterpret_cast<NMITEMACTIVATE*>(lparam);
                    // The state fields are filled with zeros here to reach the point, which is in
                    // the list's client coordinates.
                    note = {header->code, nm->iItem, nm->iSubItem, 0, 0, 0, nm->ptAction};
                    break;
                }
                case LVN_ODSTATECHANGED: {
                    auto* nm = reinterpret_cast<NMLVODSTATECHANGE*>(lparam);
                    // A range has no item and sub-item, so the two fields are reused: item holds
                    // the first row and sub_item the last. MillionOwnerDataRows reads the end of
                    // its range from sub_item.
                    note = {header->code, nm->iFrom, nm->iTo, nm->uNewState, nm->uOldState};
                    break;
                }
                case HDN_ITEMCLICKW:
                case HDN_BEGINTRACKW:
                case HDN_TRACKW:
                case HDN_ENDTRACKW:
                case HDN_ITEMCHANGINGW:
                case HDN_ITEMCHANGEDW:
                case HDN_DIVIDERDBLCLICKW: {
                    auto* nm = reinterpret_cast<NMHEADERW*>(lparam);
                    // For header codes new_state holds the column's width, so {HDN_TRACKW, 0, 0,
                    // 130} means column 0 at 130 pixels. pitem may be null, and the width is then
                    // recorded as 0.
                    note = {header->code, nm->iItem, 0,
                            nm->pitem != nullptr ? static_cast<UINT>(nm->pitem->cxy) : 0u};
                    break;
                }
            }
            // Recorded before the handler runs, so a notification that the handler vetoes still
            // shows up in the notes.
            notes.push_back(note);
        }
        const auto answer = answers.find(header->code);
        if (answer != answers.end()) return answer->second(header);
        return 0;
    }};
    // Declared after the recorder on purpose: members are destroyed in reverse order, so the guard
    // goes first, while the recorder that its windows report to still exists. The initializer of
    // hwnd below needs both of them, so it has to come last.
    WindowsGuard windows;
    HWND hwnd = windows(MakeUiWindow(&recorder, RECT{100, 100, 600, 500}));

    // Makes a list as a child of hwnd and hands it to the guard. The rect is in the parent's
    // client coordinates and is turned into a position and a size. For a child window the menu
    // argument carries the control's identifier, here 7.
    HWND MakeList(DWORD style, RECT rect = RECT{0, 0, 400, 300}) {
        return windows(
            CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | style, rect.left,
                            rect.top, rect.right - rect.left, rect.bottom - rect.top, hwnd,
                            reinterpret_cast<HMENU>(static_cast<LONG_PTR>(7)), nullptr, nullptr));
    }
    // Returns the notes so far and leaves the vector empty. Tests also call it and drop the
    // result, to discard the notifications of their setup before the step they check.
    std::vector<Note> Take() {
        std::vector<Note> taken;
        taken.swap(notes);
        return taken;
    }
};

// Inserts the columns from index 0 upwards, so it expects a list that has none yet. A failed
// ASSERT leaves only this function; the calling test goes on.
void AddColumns(HWND list, std::initializer_list<std::pair<const wchar_t*, int>> columns) {
    int index = 0;
    for (const auto& [text, width] : columns) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<LPWSTR>(text);
        column.cx = width;
        ASSERT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column)),
                  index);
        ++index;
    }
}

// Appends a row and returns the index the list gave it. That index, not a count kept by the
// caller, is used for the sub-items, since a sorting list may put the row elsewhere. subs[0] goes
// to sub-item 1, because sub-item 0 is the row's own text.
int AddItem(HWND list, const wchar_t* text, LPARAM param, std::vector<const wchar_t*> subs = {}) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // An index past the end is brought down to the end of the list, so the row is appended without
    // asking for the count.
    item.iItem = INT32_MAX;
    item.pszText = const_cast<LPWSTR>(text);
    item.lParam = param;
    const int at =
        static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    for (std::size_t i = 0; i < subs.size(); ++i) {
        LVITEMW sub{};
        sub.iSubItem = static_cast<int>(i) + 1;
        sub.pszText = const_cast<LPWSTR>(subs[i]);
        SendMessageW(list, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&sub));
    }
    return at;
}

// The state bits the tests compare. The check box lives in the state image bits, so StateOf
// returns it together with selection and focus, and callers mask out the part they want.
constexpr UINT kStateMask = LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK;

UINT StateOf(HWND list, int item) {
    return static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, item, kStateMask));
}

// The point on the screen of a point in the list's client area.
POINT ScreenPoint(HWND hwnd, POINT pt) {
    ClientToScreen(hwnd, &pt);
    return pt;
}

// Returns a rect in the list's client coordinates. LVM_GETITEMRECT reads the wanted part of the
// item from rect.left and then overwrites the whole rect, so the code has to be stored there
// before the call.
RECT ItemRectOf(HWND list, int item, int code = LVIR_BOUNDS) {
    RECT rect{};
    rect.left = code;
    EXPECT_TRUE(SendMessageW(list, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rect)));
    return rect;
}

// Centred only vertically: x is 5 pixels into the label. Starting from the label and not from the
// row keeps a click off a check box; with a 16-pixel box the point is at x = 21. The result is in
// client coordinates, so pass it through ScreenPoint before a click.
POINT CentreOfItem(HWND list, int item) {
    const RECT label = ItemRectOf(list, item, LVIR_LABEL);
    return POINT{label.left + 5, (label.top + label.bottom) / 2};
}

constexpr UINT kSel = LVIS_SELECTED;
constexpr UINT kFoc = LVIS_FOCUSED;
constexpr UINT kBoth = LVIS_SELECTED | LVIS_FOCUSED;

// Which changes notify, by code and by input, with the old and new states; a veto of
// LVN_ITEMCHANGING keeps the state.
TEST(ListView, NotificationTable) {
    // The cases below run on one list and build on each other: each starts with the selection and
    // focus the previous one left. Adding, removing or moving a case changes the old states that
    // later cases expect.
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT | LVS_SHOWSELALWAYS);
    AddColumns(list, {{L"Имя", 120}, {L"Размер", 80}});
    for (int i = 0; i < 4; ++i) AddItem(list, L"строка", 100 + i);
    parent.Take();
    bool veto = false;
    // Captures veto by reference, so a case can turn the refusal on for a single call and leave
    // the cases around it unaffected.
    parent.answers[LVN_ITEMCHANGING] = [&](NMHDR*) -> LRESULT { return veto ? TRUE : FALSE; };
    platform::testing::ui::InputDriver input;
    auto set_state = [&](int item, UINT state, UINT mask) {
        LVITEMW lvi{};
        lvi.state = state;
        lvi.stateMask = mask;
        SendMessageW(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&lvi));
    };
    // Taken once in client coordinates, for two uses: ScreenPoint turns them into the place to
    // click, and the expected NM_CLICK notes hold them as they are.
    const POINT at1 = CentreOfItem(list, 1);
    const POINT at2 = CentreOfItem(list, 2);
    struct Case {
        const char* action;
        std::function<void()> act;
        std::vector<Note> expected;
    };
    const Case cases[] = {
        {"select by code",
         [&] { set_state(0, kSel, kSel); },
         {{LVN_ITEMCHANGING, 0, 0, kSel, 0, LVIF_STATE},
          {LVN_ITEMCHANGED, 0, 0, kSel, 0, LVIF_STATE}}},
        {"the same state again", [&] { set_state(0, kSel, kSel); }, {}},
        {"focus by code",
         [&] { set_state(0, kFoc, kFoc); },
         {{LVN_ITEMCHANGING, 0, 0, kBoth, kSel, LVIF_STATE},
          {LVN_ITEMCHANGED, 0, 0, kBoth, kSel, LVIF_STATE}}},
        {"a vetoed change",
         [&] {
             // Item 3 must stay unselected afterwards: only LVN_ITEMCHANGING is expected, without
             // the LVN_ITEMCHANGED that would follow an accepted change.
             veto = true;
             set_state(3, kSel, kSel);
             veto = false;
         },
         {{LVN_ITEMCHANGING, 3, 0, kSel, 0, LVIF_STATE}}},
        {"a click moves selection and focus",
         [&] {
             // Item 0 comes in with selection and focus. The old item loses them in two steps,
             // selection first (kBoth to kFoc, then to 0), and only then does item 1 gain both in
             // one step; NM_CLICK comes last. The times of the input cases lie seconds apart, so
             // no two cases join into a double click.
             input.At(10'000).Click(ScreenPoint(list, at1));
             Pump();
         },
         {{LVN_ITEMCHANGING, 0, 0, kFoc, kBoth, LVIF_STATE},
          {LVN_ITEMCHANGED, 0, 0, kFoc, kBoth, LVIF_STATE},
          {LVN_ITEMCHANGING, 0, 0, 0, kFoc, LVIF_STATE},
          {LVN_ITEMCHANGED, 0, 0, 0, kFoc, LVIF_STATE},
          {LVN_ITEMCHANGING, 1, 0, kBoth, 0, LVIF_STATE},
          {LVN_ITEMCHANGED, 1, 0, kBoth, 0, LVIF_STATE},
          {NM_CLICK, 1, 0, 0, 0, 0, at1}}},
        {"a text set by code",
         [&] {
             // LVM_SETITEMTEXTW takes the row from wParam and the column from iSubItem. A change
             // of the main text is announced afterwards only: no LVN_ITEMCHANGING precedes it, so
             // the parent gets no chance to refuse.
             LVITEMW lvi{};
             lvi.iSubItem = 0;
             lvi.pszText = const_cast<LPWSTR>(L"новая");
             SendMessageW(list, LVM_SETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&lvi));
         },
         {{LVN_ITEMCHANGED, 2, 0, 0, 0, LVIF_TEXT}}},
        {"a sub-item's text does not notify",
         [&] {
             LVITEMW lvi{};
             lvi.iSubItem = 1;
             lvi.pszText = const_cast<LPWSTR>(L"1 КБ");
             SendMessageW(list, LVM_SETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&lvi));
         },
         {}},
        {"Down moves selection and focus",
         [&] {
             // Goes from item 1, where the click left the focus, to item 2, with the same order of
             // changes as a click but without NM_CLICK.
             input.At(20'000).Press(VK_DOWN);
             Pump();
         },
         {{LVN_ITEMCHANGING, 1, 0, kFoc, kBoth, LVIF_STATE},
          {LVN_ITEMCHANGED, 1, 0, kFoc, kBoth, LVIF_STATE},
          {LVN_ITEMCHANGING, 1, 0, 0, kFoc, LVIF_STATE},
          {LVN_ITEMCHANGED, 1, 0, 0, kFoc, LVIF_STATE},
          {LVN_ITEMCHANGING, 2, 0, kBoth, 0, LVIF_STATE},
          {LVN_ITEMCHANGED, 2, 0, kBoth, 0, LVIF_STATE}}},
        {"a double click",
         [&] {
             // The two clicks are 50 ms apart, well within the double-click time. Down has already
             // selected and focused item 2, so no state changes are expected: the first click
             // gives NM_CLICK, the second NM_DBLCLK followed by LVN_ITEMACTIVATE.
             input.At(30'000).Click(ScreenPoint(list, at2));
             input.At(30'050).Click(ScreenPoint(list, at2));
             Pump();
         },
         {{NM_CLICK, 2, 0, 0, 0, 0, at2},
          {NM_DBLCLK, 2, 0, 0, 0, 0, at2},
          {LVN_ITEMACTIVATE, 2, 0, 0, 0, 0, at2}}},
        {"a right click on the selected item",
         [&] {
             input.At(40'000).Click(ScreenPoint(list, at2), MOUSEEVENTF_RIGHTDOWN);
             Pump();
         },
         {{NM_RCLICK, 2, 0, 0, 0, 0, at2}}},
        {"delete an item",
         [&] { SendMessageW(list, LVM_DELETEITEM, 3, 0); },
         {{LVN_DELETEITEM, 3, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        // Drops what is left over, so that each case is compared only with the notifications of
        // its own action.
        parent.Take();
        c.act();
        EXPECT_EQ(parent.Take(), c.expected) << c.action;
    }
    // The deleted row 3 lay after row 2, so the index of the selected and focused row has not
    // shifted.
    EXPECT_EQ(StateOf(list, 2), kBoth);
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_FOCUSED), 2);
}

// The context menu: a right click the parent leaves unanswered and Shift+F10 both reach the
// parent as WM_CONTEXTMENU; an answered NM_RCLICK stops it.
TEST(ListView, ContextMenu) {
    // This test needs WM_CONTEXTMENU, which Parent does not record, so it sets up a recorder and a
    // host window of its own.
    std::vector<LPARAM> menus;
    bool answer_rclick = false;
    Recorder recorder{[&](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
        if (message == WM_CONTEXTMENU) {
            menus.push_back(lparam);
            return 0;
        }
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lparam)->code == NM_RCLICK) {
            // A nonzero answer tells the list that the parent has dealt with the right click. The
            // list then sends no WM_CONTEXTMENU, which the last step checks by the count staying
            // at 2.
            return answer_rclick ? 1 : 0;
        }
        return std::nullopt;
    }};
    WindowsGuard windows;  // goes before the recorder its windows use
    const HWND host = windows(MakeUiWindow(&recorder, RECT{100, 100, 600, 500}));
    const HWND list =
        windows(CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 300,
                                200, host, nullptr, nullptr, nullptr));
    AddColumns(list, {{L"a", 100}});
    AddItem(list, L"x", 1);
    platform::testing::ui::InputDriver input;
    const POINT at = ScreenPoint(list, CentreOfItem(list, 0));
    input.At(1'000).Click(at, MOUSEEVENTF_RIGHTDOWN);
    Pump();
    ASSERT_EQ(menus.size(), 1u);
    // WM_CONTEXTMENU carries screen coordinates, so the click's point is compared without
    // converting it back.
    EXPECT_EQ(GET_X_LPARAM(menus[0]), at.x);
    input.At(2'000).Key(VK_SHIFT, false).Press(VK_F10).Key(VK_SHIFT, true);
    Pump();
    EXPECT_EQ(menus.size(), 2u);
    answer_rclick = true;
    input.At(3'000).Click(at, MOUSEEVENTF_RIGHTDOWN);
    Pump();
    EXPECT_EQ(menus.size(), 2u);
}

// Ctrl and Shift clicks, Ctrl+A and single selection.
TEST(ListView, MultipleAndSingleSelection) {
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT);
    AddColumns(list, {{L"a", 100}});
    for (int i = 0; i < 6; ++i) AddItem(list, L"x", i);
    platform::testing::ui::InputDriver input;
    // The plain click on row 1 sets the anchor and the Shift click on row 3 extends from it, which
    // selects rows 1, 2 and 3.
    input.At(1'000).Click(ScreenPoint(list, CentreOfItem(list, 1)));
    input.Key(VK_SHIFT, false).Click(ScreenPoint(list, CentreOfItem(list, 3))).Key(VK_SHIFT, true);
    Pump();
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 3);
    // A Ctrl click toggles one row and leaves the others: row 5 is added, giving 1, 2, 3, 5, then
    // row 2 is taken out, giving 1, 3, 5.
    input.At(5'000).Key(VK_CONTROL, false).Click(ScreenPoint(list, CentreOfItem(list, 5)));
    input.Click(ScreenPoint(list, CentreOfItem(list, 2))).Key(VK_CONTROL, true);
    Pump();
    std::vector<int> selected;
    // Walks the selection: LVM_GETNEXTITEM searches after the index it is given, so -1 starts at
    // row 0 and each hit is the start of the next search. The result -1 ends the loop.
    for (int i = -1;
         (i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, i, LVNI_SELECTED))) >= 0;)
        selected.push_back(i);
    EXPECT_EQ(selected, (std::vector<int>{1, 3, 5}));
    input.At(9'000).Key(VK_CONTROL, false).Press('A', 0).Key(VK_CONTROL, true);
    Pump();
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 6);

    const HWND single = parent.MakeList(LVS_REPORT | LVS_SINGLESEL, RECT{0, 300, 400, 400});
    AddColumns(single, {{L"a", 100}});
    for (int i = 0; i < 3; ++i) AddItem(single, L"y", i);
    LVITEMW lvi{};
    lvi.state = kSel;
    lvi.stateMask = kSel;
    // With LVS_SINGLESEL the second message must move the selection: row 0 loses it when row 2
    // gets it, though nothing asks for row 0 to be cleared.
    SendMessageW(single, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&lvi));
    SendMessageW(single, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&lvi));
    EXPECT_EQ(SendMessageW(single, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(single, LVM_GETNEXTITEM, -1, LVNI_SELECTED), 2);
    // Index -1 addresses all rows at once. A single-selection list must not carry that out, so the
    // count stays at 1.
    SendMessageW(single, LVM_SETITEMSTATE, -1, reinterpret_cast<LPARAM>(&lvi));
    EXPECT_EQ(SendMessageW(single, LVM_GETSELECTEDCOUNT, 0, 0), 1) << "no select-all";
}

// Hit tests of the rows, the columns, the check boxes and beyond them.
TEST(ListView, HitTests) {
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT);
    // The wParam is a mask: only the style bits named there change. The later call for
    // LVS_EX_FULLROWSELECT relies on this to keep the check boxes on.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    AddColumns(list, {{L"a", 100}, {L"b", 80}});
    for (int i = 0; i < 3; ++i) AddItem(list, L"x", i, {L"y"});
    const RECT row1 = ItemRectOf(list, 1);
    const int y1 = (row1.top + row1.bottom) / 2;
    RECT client{};
    GetClientRect(list, &client);
    struct Case {
        POINT pt;
        bool sub;
        LRESULT item;
        int sub_item;
        UINT flags;
    };
    // The columns cover x from 0 to 100 and from 100 to 180, and the check box takes the first 16
    // pixels of the row. So 5 hits the box, 50 the label, 150 the second column and 300 nothing.
    // The sixth point lies three row heights below the end of row 1, where row 5 would be, but
    // there are only three rows.
    const Case cases[] = {
        {{5, y1}, false, 1, 0, LVHT_ONITEMSTATEICON},
        {{50, y1}, false, 1, 0, LVHT_ONITEMLABEL},
        {{150, y1}, false, -1, 0, LVHT_NOWHERE},  // a sub-item without full-row selection
        {{150, y1}, true, 1, 1, LVHT_ONITEMLABEL},
        {{300, y1}, true, -1, 0, LVHT_NOWHERE},  // past the last column
        {{50, row1.bottom + 3 * (row1.bottom - row1.top)}, false, -1, 0, LVHT_NOWHERE},
        {{50, 2}, false, -1, 0, LVHT_ABOVE},  // on the header
        {{50, client.bottom + 5}, false, -1, 0, LVHT_BELOW},
        {{-3, y1}, false, -1, 0, LVHT_TOLEFT},
    };
    for (const Case& c : cases) {
        LVHITTESTINFO info{};
        info.pt = c.pt;
        // LVM_HITTEST and LVM_SUBITEMHITTEST fill the same structure but differ over the second
        // column: without full-row selection the first finds nothing there, while the second
        // returns the row and sub-item 1.
        const LRESULT item = SendMessageW(list, c.sub ? LVM_SUBITEMHITTEST : LVM_HITTEST, 0,
                                          reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(item, c.item) << c.pt.x << "," << c.pt.y << " sub " << c.sub;
        EXPECT_EQ(info.iItem, static_cast<int>(c.item)) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(info.iSubItem, c.sub_item) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(info.flags, c.flags) << c.pt.x << "," << c.pt.y << " sub " << c.sub;
    }
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    LVHITTESTINFO info{};
    info.pt = POINT{150, y1};
    EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 1)
        << "full-row selection takes the whole row";
    // The rects agree with the hits.
    RECT sub{};
    // As with item rects, the input goes in through the result: top holds the sub-item's index and
    // left the wanted part. Both are overwritten by the call, so they are set again before the
    // next one.
    sub.top = 1;
    sub.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&sub)));
    EXPECT_EQ(sub.left, 100);
    EXPECT_EQ(sub.right, 180);
    EXPECT_EQ(sub.top, row1.top);
    sub.top = 0;
    sub.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&sub)));
    EXPECT_EQ(sub.right, 180) << "sub-item 0's bounds are the row's";
    // The label starts right after the 16-pixel check box.
    EXPECT_EQ(ItemRectOf(list, 1, LVIR_LABEL).left, 16);
    // A click on the check box toggles it and notifies the state image change.
    parent.Take();
    platform::testing::ui::InputDriver input;
    input.At(1'000).Click(ScreenPoint(list, POINT{5, y1}));
    Pump();
    // State image 1 is the empty box and 2 the checked one. The index sits in bits 12 to 15 of the
    // state, so a checked row has 0x2000 there.
    EXPECT_EQ(StateOf(list, 1) & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
    const std::vector<Note> notes = parent.Take();
    // Guards the access to notes[1]. The first note is the request for the change, so the
    // completed change is looked for in second place.
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[1], (Note{LVN_ITEMCHANGED, 1, 0, INDEXTOSTATEIMAGEMASK(2),
                              INDEXTOSTATEIMAGEMASK(1), LVIF_STATE}));
}

// An owner-data parent that counts what it is asked.
struct VirtualRows {
    int cache_hints = 0;
    int display_requests = 0;
    // lowest and highest start beyond the possible rows in opposite directions, so the first
    // request sets both. With no request at all highest stays at -1.
    int lowest = INT32_MAX;
    int highest = -1;
    NMLVCACHEHINT last_hint{};
    std::vector<Note> changes;
    int find_requests = 0;

    // Installs handlers that capture this, so the object must stay at its address for as long as
    // the parent may call them. It replaces handlers the parent already has for these three codes.
    void Attach(Parent& parent) {
        parent.answers[LVN_ODCACHEHINT] = [this](NMHDR* header) -> LRESULT {
            ++cache_hints;
            last_hint = *reinterpret_cast<NMLVCACHEHINT*>(header);
            return 0;
        };
        parent.answers[LVN_GETDISPINFOW] = [this](NMHDR* header) -> LRESULT {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
            ++display_requests;
            lowest = std::min(lowest, info->item.iItem);
            highest = std::max(highest, info->item.iItem);
            if (info->item.mask & LVIF_TEXT) {
                // The buffer belongs to the list and its size comes with the request, so the text
                // is written in place and cut to cchTextMax. Row 5, column 2 gives "строка 5.2".
                std::swprintf(info->item.pszText, static_cast<std::size_t>(info->item.cchTextMax),
                              L"строка %d.%d", info->item.iItem, info->item.iSubItem);
            }
            return 0;
        };
        parent.answers[LVN_ODFINDITEMW] = [this](NMHDR* header) -> LRESULT {
            ++find_requests;
            auto* find = reinterpret_cast<NMLVFINDITEMW*>(header);
            // Stands in for a search of the owner's data: a text that begins with 9 is found in
            // the last of a million rows, and others are not found, which is -1. The null check
            // must come first, as a search need not carry a text.
            return find->lvfi.psz != nullptr && find->lvfi.psz[0] == L'9' ? 999'999 : -1;
        };
    }
    // Only the counters go back to their start values. The handlers live in the Parent and still
    // point to this object.
    void Reset() { *this = VirtualRows{}; }
};

// A parent that refuses changes of the state image keeps the check boxes as they are, whether
// the user clicks them or code sets them.
TEST(ListView, VetoedCheckBoxes) {
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT);
    // A mask of 0 means that the styles given replace the whole extended style.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES);
    AddColumns(list, {{L"a", 100}});
    AddItem(list, L"x", 1);
    AddItem(list, L"y", 2);
    // Installed after the rows are added, so their first, empty check box is not refused. The XOR
    // leaves the bits that differ: going from image 1 to 2 gives 0x1000 ^ 0x2000 = 0x3000, which
    // is refused, while a pure change of selection gives 0 in these bits and passes.
    parent.answers[LVN_ITEMCHANGING] = [](NMHDR* header) -> LRESULT {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
        return ((nm->uNewState ^ nm->uOldState) & LVIS_STATEIMAGEMASK) != 0 ? TRUE : FALSE;
    };
    const RECT row = ItemRectOf(list, 1);
    platform::testing::ui::InputDriver input;
    input.At(1'000).Click(ScreenPoint(list, POINT{5, (row.top + row.bottom) / 2}));
    // The click on the label selects and focuses row 0 without touching its box, and Space then
    // tries to toggle the box of the focused row. With the click on row 1's box and the message
    // below, three ways to check a box are tried.
    input.At(2'000).Click(ScreenPoint(list, CentreOfItem(list, 0))).Press(VK_SPACE, L' ');
    Pump();
    LVITEMW check{};
    check.state = INDEXTOSTATEIMAGEMASK(2);
    check.stateMask = LVIS_STATEIMAGEMASK;
    SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&check));
    EXPECT_EQ(StateOf(list, 0) & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(StateOf(list, 1) & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(StateOf(list, 0) & kSel, kSel) << "selection still changes";
}

// LVM_ENSUREVISIBLE scrolls only as far as needed; LVM_REDRAWITEMS repaints the rows named.
TEST(ListView, EnsureVisibleAndRedraw) {
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT | LVS_OWNERDATA, RECT{0, 0, 200, 150});
    AddColumns(list, {{L"a", 100}});
    VirtualRows rows;
    rows.Attach(parent);
    SendMessageW(list, LVM_SETITEMCOUNT, 100, 0);
    // The number of rows that fit depends on the font and the header, so the expected values below
    // are worked out from it.
    const int per_page = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    struct Case {
        int item;
        int top;
    };
    // Each case starts from the scroll position of the one before. A row below the view becomes
    // the last full row, so its top is item - per_page + 1; a row above it becomes the top row. If
    // 6 rows fit, row 50 gives top 45, and row 40 then lies above the view and becomes the top
    // itself.
    const Case cases[] = {
        {per_page - 1, 0}, {per_page, 1},        {50, 51 - per_page},
        {40, 40},          {99, 100 - per_page}, {0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SendMessageW(list, LVM_ENSUREVISIBLE, c.item, FALSE));
        EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), c.top) << c.item;
    }
    // There are 100 rows, so 99 is the last valid index.
    EXPECT_FALSE(SendMessageW(list, LVM_ENSUREVISIBLE, 100, FALSE));
    // Carries out the painting still pending from the scrolling, so that the counters reset next
    // see only the redraw of the two rows.
    UpdateWindow(list);
    rows.Reset();
    rows.Attach(parent);
    // Both ends are included. The last case above scrolled back to row 0, so rows 2 and 3 are in
    // view and really get painted.
    SendMessageW(list, LVM_REDRAWITEMS, 2, 3);
    UpdateWindow(list);
    EXPECT_EQ(rows.cache_hints, 1);
    EXPECT_EQ(rows.last_hint.iFrom, 2);
    EXPECT_EQ(rows.last_hint.iTo, 3);
    EXPECT_EQ(rows.display_requests, 2) << "the two rows named, one column";
}

// LVM_SORTITEMS passes the lParam values of two rows and, as the third argument, the number given
// with the message. Returning 1 when a is smaller puts the larger values first.
int ByParamDescending(LPARAM a, LPARAM b, LPARAM sort) {
    EXPECT_EQ(sort, 42);
    return a < b ? 1 : (a > b ? -1 : 0);
}

// The list that ByText reads from; it must be set before the sort with ByText starts.
HWND g_sorted_list = nullptr;
// Used with LVM_SORTITEMSEX, which passes row indexes instead of lParam values. The texts are
// fetched by these indexes while the sort is running, so the indexes must go on meaning the rows
// as they stood before it.
int ByText(LPARAM a, LPARAM b, LPARAM) {
    wchar_t x[32] = {};
    wchar_t y[32] = {};
    LVITEMW item{};
    item.pszText = x;
    item.cchTextMax = 32;
    SendMessageW(g_sorted_list, LVM_GETITEMTEXTW, static_cast<WPARAM>(a),
                 reinterpret_cast<LPARAM>(&item));
    item.pszText = y;
    SendMessageW(g_sorted_list, LVM_GETITEMTEXTW, static_cast<WPARAM>(b),
                 reinterpret_cast<LPARAM>(&item));
    return std::wcscmp(x, y);
}

// Reads the main texts in the current row order. The buffer holds 31 characters and the
// terminator, enough for the short texts used here.
std::vector<std::wstring> Texts(HWND list) {
    std::vector<std::wstring> texts;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[32] = {};
        LVITEMW item{};
        item.pszText = text;
        item.cchTextMax = 32;
        SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
        texts.push_back(text);
    }
    return texts;
}

// Sorting by the parent's comparison of lParam or of indexes; the focus goes with its item.
TEST(ListView, SortingWithCallback) {
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT);
    AddColumns(list, {{L"a", 100}});
    AddItem(list, L"b", 2);
    AddItem(list, L"d", 4);
    AddItem(list, L"a", 1);
    AddItem(list, L"c", 3);
    LVITEMW lvi{};
    lvi.state = kBoth;
    lvi.stateMask = kBoth;
    SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&lvi));  // "a"
    // The parameters 2, 4, 1, 3 come out as 4, 3, 2, 1. The row "a" had selection and focus at
    // index 2 and is expected to take them along to index 3.
    ASSERT_TRUE(
        SendMessageW(list, LVM_SORTITEMS, 42, reinterpret_cast<LPARAM>(&ByParamDescending)));
    EXPECT_EQ(Texts(list), (std::vector<std::wstring>{L"d", L"c", L"b", L"a"}));
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_FOCUSED), 3);
    g_sorted_list = list;
    ASSERT_TRUE(SendMessageW(list, LVM_SORTITEMSEX, 0, reinterpret_cast<LPARAM>(&ByText)));
    EXPECT_EQ(Texts(list), (std::vector<std::wstring>{L"a", L"b", L"c", L"d"}));
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED), 0);
    // A list sorted by style keeps its order as items come.
    const HWND sorted = parent.MakeList(LVS_REPORT | LVS_SORTASCENDING, RECT{0, 300, 200, 400});
    AddColumns(sorted, {{L"a", 100}});
    // The rows must be sorted as words, not by character code: the codes of capital letters come
    // first, which would give Бета, Юг, альфа, яма.
    for (const wchar_t* text : {L"Юг", L"альфа", L"Бета", L"яма"}) AddItem(sorted, text, 0);
    EXPECT_EQ(Texts(sorted), (std::vector<std::wstring>{L"альфа", L"Бета", L"Юг", L"яма"}));
}

// Integer division makes parameters with the same tens equal: 20 and 21 both give 2. Such ties let
// the test see whether equal rows keep their order.
int ByTens(LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(a / 10 - b / 10); }

// Rows of equal keys keep their order whether the rows came in order, in strictly reverse
// order, in reverse order with ties, or mixed.
TEST(ListView, SortingIsStable) {
    struct Case {
        const char* label;
        std::vector<std::pair<const wchar_t*, LPARAM>> rows;
        std::vector<std::wstring> sorted;
    };
    // The third case catches a sort that simply reverses rows arriving in descending order: 30,
    // 20, 21 turned round would put b before a, though their keys are equal and a came first. In
    // the mixed case b (21) stays ahead of a (20) for the same reason.
    const Case cases[] = {
        {"in order with ties", {{L"a", 10}, {L"b", 11}, {L"c", 20}}, {L"a", L"b", L"c"}},
        {"strictly reverse", {{L"c", 30}, {L"b", 20}, {L"a", 10}}, {L"a", L"b", L"c"}},
        {"reverse with ties", {{L"c", 30}, {L"a", 20}, {L"b", 21}}, {L"a", L"b", L"c"}},
        {"mixed", {{L"b", 21}, {L"c", 30}, {L"a", 20}, {L"d", 31}}, {L"b", L"a", L"c", L"d"}},
    };
    Parent parent;
    for (const Case& c : cases) {
        const HWND list = parent.MakeList(LVS_REPORT);
        AddColumns(list, {{L"a", 100}});
        for (const auto& [text, param] : c.rows) AddItem(list, text, param);
        ASSERT_TRUE(SendMessageW(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&ByTens)));
        EXPECT_EQ(Texts(list), c.sorted) << c.label;
        // The next list is made in the same place in the same parent, so this one is removed
        // first.
        DestroyWindow(list);
    }
}

// The custom-draw stages each answer asks for, and what the control draws after them.
TEST(ListView, CustomDrawStagesAndAnswers) {
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT, RECT{0, 0, 300, 60});
    AddColumns(list, {{L"a", 100}, {L"b", 100}});
    AddItem(list, L"first", 1, {L"one"});
    AddItem(list, L"second", 2, {L"two"});
    std::vector<std::pair<DWORD, int>> stages;
    std::map<DWORD, LRESULT> answer;
    // A negative height asks for a character height of 20, which lets the test below tell texts in
    // this font by op.font.height.
    const HFONT big = [] {
        LOGFONTW font{};
        font.lfHeight = -20;
        std::wcscpy(font.lfFaceName, L"Tahoma");
        return CreateFontIndirectW(&font);
    }();
    parent.answers[NM_CUSTOMDRAW] = [&](NMHDR* header) -> LRESULT {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
        const DWORD stage = cd->nmcd.dwDrawStage;
        // Packs the row and the column into one number: row * 10 + column, so 11 is row 1,
        // sub-item 1. Stages without the CDDS_ITEM bit concern the whole control and are recorded
        // as -1.
        stages.emplace_back(stage, (stage & CDDS_ITEM)
                                       ? static_cast<int>(cd->nmcd.dwItemSpec) * 10 + cd->iSubItem
                                       : -1);
        // Looks up the answer by stage. The count() check keeps operator[] from adding entries to
        // the map for stages without an answer.
        const LRESULT result = answer.count(stage) ? answer[stage] : CDRF_DODEFAULT;
        // Sets a colour for column 1 only. The structure is the list's, which reads clrText back
        // after the call; the check further down makes sure that the red does not carry over to
        // column 0.
        if (stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) && cd->iSubItem == 1) {
            cd->clrText = RGB(255, 0, 0);
        }
        // The new font has to be in the device context before the answer is returned; CDRF_NEWFONT
        // only tells the list that it has changed.
        if (result & CDRF_NEWFONT) SelectObject(cd->nmcd.hdc, big);
        return result;
    };
    // Repaints the list at once and returns what was drawn. UpdateWindow paints before it returns,
    // so the stages recorded belong to this one paint.
    auto paint = [&] {
        stages.clear();
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
        return ui_host::WindowOps(list);
    };
    auto texts = [](const ui_host::OpList& ops) {
        std::vector<std::wstring> found;
        for (const auto& op : ops) {
            if (op.kind == ui_host::OpKind::kText) found.push_back(op.text);
        }
        return found;
    };
    using Stages = std::vector<std::pair<DWORD, int>>;
    constexpr DWORD kSub = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
    constexpr DWORD kSubPost = CDDS_ITEMPOSTPAINT | CDDS_SUBITEM;
    struct Case {
        const char* name;
        std::map<DWORD, LRESULT> answers;
        Stages stages;
        std::vector<std::wstring> texts;
    };
    // An answer asks for the next level down: CDRF_NOTIFYITEMDRAW at the start brings the item
    // stages, and CDRF_NOTIFYSUBITEMDRAW on an item brings its sub-items. End stages come only
    // where CDRF_NOTIFYPOSTPAINT was answered at the same level, and an item's end follows those
    // of its sub-items. CDRF_SKIPDEFAULT leaves out the texts, but the remaining items are still
    // announced.
    const Case cases[] = {
        {"default", {}, {{CDDS_PREPAINT, -1}}, {L"first", L"one", L"second", L"two"}},
        {"skip all", {{CDDS_PREPAINT, CDRF_SKIPDEFAULT}}, {{CDDS_PREPAINT, -1}}, {}},
        {"items and the end",
         {{CDDS_PREPAINT, CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT}},
         {{CDDS_PREPAINT, -1},
          {CDDS_ITEMPREPAINT, 0},
          {CDDS_ITEMPREPAINT, 10},
          {CDDS_POSTPAINT, -1}},
         {L"first", L"one", L"second", L"two"}},
        {"items skipped",
         {{CDDS_PREPAINT, CDRF_NOTIFYITEMDRAW}, {CDDS_ITEMPREPAINT, CDRF_SKIPDEFAULT}},
         {{CDDS_PREPAINT, -1}, {CDDS_ITEMPREPAINT, 0}, {CDDS_ITEMPREPAINT, 10}},
         {}},
        {"sub-items with their ends",
         {{CDDS_PREPAINT, CDRF_NOTIFYITEMDRAW},
          {CDDS_ITEMPREPAINT, CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT},
          {kSub, CDRF_NOTIFYPOSTPAINT}},
         {{CDDS_PREPAINT, -1},
          {CDDS_ITEMPREPAINT, 0},
          {kSub, 0},
          {kSubPost, 0},
          {kSub, 1},
          {kSubPost, 1},
          {CDDS_ITEMPOSTPAINT, 0},
          {CDDS_ITEMPREPAINT, 10},
          {kSub, 10},
          {kSubPost, 10},
          {kSub, 11},
          {kSubPost, 11},
          {CDDS_ITEMPOSTPAINT, 10}},
         {L"first", L"one", L"second", L"two"}},
        {"sub-items skipped",
         {{CDDS_PREPAINT, CDRF_NOTIFYITEMDRAW},
          {CDDS_ITEMPREPAINT, CDRF_NOTIFYSUBITEMDRAW},
          {kSub, CDRF_SKIPDEFAULT}},
         {{CDDS_PREPAINT, -1},
          {CDDS_ITEMPREPAINT, 0},
          {kSub, 0},
          {kSub, 1},
          {CDDS_ITEMPREPAINT, 10},
          {kSub, 10},
          {kSub, 11}},
         {}},
    };
    for (const Case& c : cases) {
        answer = c.answers;
        const ui_host::OpList ops = paint();
        EXPECT_EQ(stages, c.stages) << c.name;
        EXPECT_EQ(texts(ops), c.texts) << c.name;
    }
    // Colours and the font are read back from the answer.
    answer = {{CDDS_PREPAINT, CDRF_NOTIFYITEMDRAW},
              {CDDS_ITEMPREPAINT, CDRF_NOTIFYSUBITEMDRAW | CDRF_NEWFONT},
              {kSub, CDRF_NEWFONT}};
    const ui_host::OpList ops = paint();
    int red = 0;
    int big_texts = 0;
    for (const auto& op : ops) {
        if (op.kind != ui_host::OpKind::kText) continue;
        if (op.text_color == RGB(255, 0, 0)) ++red;
        if (op.font.height >= 20) ++big_texts;
        // "second" is drawn after "one" has been given its red, so this fails if the colour of one
        // sub-item leaks into the next row.
        if (op.text == L"first" || op.text == L"second") {
            EXPECT_NE(op.text_color, RGB(255, 0, 0)) << "column 0 keeps its colour";
        }
    }
    // Two rows of two columns make four texts: each is in the large font, and the two in column 1
    // are red.
    EXPECT_EQ(red, 2);
    EXPECT_EQ(big_texts, 4);
    DeleteObject(big);
}

// A text wider than its column ends in "..."; one that fits is drawn whole.
TEST(ListView, LongTextsAreCut) {
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT, RECT{0, 0, 300, 100});
    AddColumns(list, {{L"a", 60}, {L"b", 200}});
    AddItem(list, L"Очень длинное имя объекта", 1, {L"Очень длинное имя объекта"});
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
    std::vector<std::wstring> texts;
    // The same text goes into a column of 60 pixels and one of 200. The header is a window of its
    // own, so its titles are not among these operations and two texts are left.
    for (const auto& op : ui_host::WindowOps(list)) {
        if (op.kind == ui_host::OpKind::kText) texts.push_back(op.text);
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_LT(texts[0].size(), std::wstring(L"Очень длинное имя объекта").size());
    EXPECT_EQ(texts[0].substr(texts[0].size() - 3), L"...");
    EXPECT_EQ(texts[1], L"Очень длинное имя объекта");
}

// Column widths: given, automatic from the items, or from the header with the last column
// taking what is left.
TEST(ListView, ColumnWidths) {
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT, RECT{0, 0, 400, 200});
    AddColumns(list, {{L"Заголовок", 30}, {L"b", 30}});
    AddItem(list, L"x", 1, {L"короткий"});
    AddItem(list, L"xx", 2, {L"гораздо более длинный"});
    const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    const int long_width = static_cast<int>(SendMessageW(
        list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(L"гораздо более длинный")));
    // The special widths are negative numbers passed in the low word of lParam, hence the casts to
    // WORD in the calls below. LVSCW_AUTOSIZE fits the column to its widest item, which is the
    // text measured above plus 12 pixels of margin.
    ASSERT_TRUE(SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(LVSCW_AUTOSIZE, 0)));
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), long_width + 12);
    ASSERT_TRUE(SendMessageW(list, LVM_SETCOLUMNWIDTH, 0,
                             MAKELPARAM(static_cast<WORD>(LVSCW_AUTOSIZE_USEHEADER), 0)));
    const int title = static_cast<int>(
        SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(L"Заголовок")));
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), title + 12);
    // For the last column the same request means something else: it takes the rest of the
    // 400-pixel client area, whatever its title measures.
    ASSERT_TRUE(SendMessageW(list, LVM_SETCOLUMNWIDTH, 1,
                             MAKELPARAM(static_cast<WORD>(LVSCW_AUTOSIZE_USEHEADER), 0)));
    EXPECT_EQ(
        SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0) + SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0),
        400)
        << "the last column fills the client";
    // The header shows the same widths.
    HDITEMW item{};
    item.mask = HDI_WIDTH;
    ASSERT_TRUE(SendMessageW(header, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item.cxy, title + 12);
    // Order of columns.
    int order[2] = {1, 0};
    ASSERT_TRUE(SendMessageW(list, LVM_SETCOLUMNORDERARRAY, 2, reinterpret_cast<LPARAM>(order)));
    int back[2] = {};
    ASSERT_TRUE(SendMessageW(header, HDM_GETORDERARRAY, 2, reinterpret_cast<LPARAM>(back)));
    EXPECT_EQ(back[0], 1);
    // Names column 1 twice and column 0 not at all, so it is no valid order and must be refused.
    int bad[2] = {1, 1};
    EXPECT_FALSE(SendMessageW(list, LVM_SETCOLUMNORDERARRAY, 2, reinterpret_cast<LPARAM>(bad)));
}

// A click on a column title focuses the list and notifies HDN_ITEMCLICKW and LVN_COLUMNCLICK; a
// drag of a divider notifies the track and changes the column's width; a hidden header takes no
// room.
// The report view's approximate size: the columns' width, and the header with the rows down to
// the bottom of the item of the index (the last for -1).
TEST(ListView, ApproximateViewRect) {
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT, RECT{0, 0, 300, 200});
    AddColumns(list, {{L"a", 120}, {L"b", 80}});
    for (int i = 0; i < 4; ++i) AddItem(list, L"x", i, {L"y"});
    RECT row{};
    row.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
    const int height = row.bottom - row.top;
    // The list is not scrolled, so the top of row 0 equals the height of the header.
    const int header = row.top;
    ASSERT_GT(header, 0);
    // An index counts its own row too: index 0 needs one row, index 2 needs three, and -1 stands
    // for the last, which makes four. The width stays at 120 + 80 = 200 throughout. The result
    // packs the width into the low word and the height into the high word.
    for (const auto& [index, rows] : {std::pair{0, 1}, std::pair{2, 3}, std::pair{-1, 4}}) {
        const auto size = static_cast<DWORD>(SendMessageW(
            list, LVM_APPROXIMATEVIEWRECT, static_cast<WPARAM>(index), MAKELPARAM(-1, -1)));
        EXPECT_EQ(LOWORD(size), 200) << index;
        EXPECT_EQ(HIWORD(size), header + rows * height) << index;
    }
}

TEST(ListView, HeaderClicksAndSizes) {
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT);
    AddColumns(list, {{L"a", 100}, {L"b", 80}});
    const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT title{};
    ASSERT_TRUE(SendMessageW(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&title)));
    platform::testing::ui::InputDriver input;
    parent.Take();
    input.At(1'000).Click(ScreenPoint(header, POINT{(title.left + title.right) / 2, 5}));
    Pump();
    // The header is a child of the list, so its own notification reaches this parent through the
    // list, and before the list's LVN_COLUMNCLICK. The click is at x = 140, the middle of the
    // second title.
    EXPECT_EQ(parent.Take(), (std::vector<Note>{{HDN_ITEMCLICKW, 1}, {LVN_COLUMNCLICK, -1, 1}}));
    EXPECT_EQ(GetFocus(), list) << "a click on a title is a click into the list";
    // Drag the first divider 30 pixels right.
    const POINT from = ScreenPoint(header, POINT{99, 5});
    const POINT to = ScreenPoint(header, POINT{129, 5});
    input.At(5'100).Click(from);  // a press and release in place: no width change
    Pump();
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 100);
    parent.Take();
    // Well after the click at 5'100, so that the press at 6'100 is not taken for the second half
    // of a double click on the divider.
    input.At(6'000).Move(from);
    Pump();
    // Press, move, release.
    {
        // The records are built by hand because the driver's Click presses and releases at one
        // point, and a drag needs a move while the button is down.
        INPUT down{};
        down.type = INPUT_MOUSE;
        down.mi = MOUSEINPUT{from.x, from.y, 0, MOUSEEVENTF_LEFTDOWN, 6'100, 0};
        INPUT move{};
        move.type = INPUT_MOUSE;
        move.mi = MOUSEINPUT{to.x, to.y, 0, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 6'200, 0};
        INPUT up{};
        up.type = INPUT_MOUSE;
        up.mi = MOUSEINPUT{to.x, to.y, 0, MOUSEEVENTF_LEFTUP, 6'300, 0};
        const INPUT all[3] = {down, move, up};
        // The three records go into the queue together, and Pump() then handles them in order.
        platform::ui_host::InjectInput(GetCurrentThreadId(), all, 3);
        Pump();
    }
    const std::vector<Note> notes = parent.Take();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front(), (Note{HDN_BEGINTRACKW, 0, 0, 100}));
    // Only the first and the last note have a fixed place. The final track width and its end are
    // searched for, since other notifications may lie between them. The width is stored in
    // new_state.
    EXPECT_NE(std::find(notes.begin(), notes.end(), Note{HDN_TRACKW, 0, 0, 130}), notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), Note{HDN_ENDTRACKW, 0, 0, 130}), notes.end());
    EXPECT_EQ(notes.back(), (Note{HDN_ITEMCHANGEDW, 0, 0, 130}));
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 130);
    // A veto of the track keeps the width.
    parent.answers[HDN_BEGINTRACKW] = [](NMHDR*) -> LRESULT { return TRUE; };
    // The divider is now at 130, so the same offset from it, 129, is used again. This is also the
    // x of the point called to.
    input.At(8'000).Move(ScreenPoint(header, POINT{129, 5}));
    Pump();
    {
        INPUT down{};
        down.type = INPUT_MOUSE;
        down.mi = MOUSEINPUT{to.x, to.y, 0, MOUSEEVENTF_LEFTDOWN, 8'100, 0};
        INPUT up{};
        up.type = INPUT_MOUSE;
        // Released 40 pixels further right: without the veto the column would grow to 170.
        up.mi = MOUSEINPUT{to.x + 40, to.y, 0, MOUSEEVENTF_LEFTUP, 8'300, 0};
        const INPUT all[2] = {down, up};
        platform::ui_host::InjectInput(GetCurrentThreadId(), all, 2);
        Pump();
    }
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 130);
    // Without a header the first row starts at the top.
    const HWND bare = parent.MakeList(LVS_REPORT | LVS_NOCOLUMNHEADER, RECT{0, 300, 200, 400});
    AddColumns(bare, {{L"a", 100}});
    AddItem(bare, L"x", 1);
    EXPECT_EQ(ItemRectOf(bare, 0).top, 0);
    AddItem(list, L"y", 1);
    EXPECT_GT(ItemRectOf(list, 0).top, 0);
}

// The header alone: items by code through the change notifications (a veto keeps the item),
// hit tests of items and dividers, order, layout of a hidden header, bitmaps drawn.
TEST(HeaderControl, ItemsHitTestsAndLayout) {
    Parent parent;
    const HWND header = parent.windows(CreateWindowExW(
        0, WC_HEADERW, L"", WS_CHILD | WS_VISIBLE | HDS_BUTTONS, 0, 0, 300, 24, parent.hwnd,
        reinterpret_cast<HMENU>(static_cast<LONG_PTR>(9)), nullptr, nullptr));
    CHeaderCtrl ctrl = header;
    const HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, nullptr);
    for (int i = 0; i < 3; ++i) {
        HDITEMW item{};
        item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM;
        item.cxy = 100;
        item.pszText = const_cast<LPWSTR>(L"Колонка");
        item.fmt = HDF_STRING | (i == 2 ? HDF_BITMAP : 0);
        item.lParam = 10 + i;
        if (i == 2) {
            item.mask |= HDI_BITMAP;
            item.hbm = bitmap;
        }
        ASSERT_EQ(ctrl.InsertItem(i, &item), i);
    }
    EXPECT_EQ(ctrl.GetItemCount(), 3);
    // Drops what the insertions caused, so that the list compared below starts with the first
    // SetItem.
    parent.Take();
    bool veto = true;
    parent.answers[HDN_ITEMCHANGINGW] = [&](NMHDR*) -> LRESULT { return veto ? TRUE : FALSE; };
    HDITEMW wide{};
    wide.mask = HDI_WIDTH;
    wide.cxy = 150;
    EXPECT_FALSE(ctrl.SetItem(0, &wide));
    veto = false;
    EXPECT_TRUE(ctrl.SetItem(0, &wide));
    // The refused call leaves a lone HDN_ITEMCHANGINGW, and the accepted one adds the pair of
    // request and completed change. The requests already carry the new width, 150.
    EXPECT_EQ(parent.Take(), (std::vector<Note>{{HDN_ITEMCHANGINGW, 0, 0, 150},
                                                {HDN_ITEMCHANGINGW, 0, 0, 150},
                                                {HDN_ITEMCHANGEDW, 0, 0, 150}}));
    HDITEMW read{};
    read.mask = HDI_WIDTH | HDI_LPARAM | HDI_ORDER;
    ASSERT_TRUE(ctrl.GetItem(0, &read));
    EXPECT_EQ(read.cxy, 150);
    // The call above changed only the width, so the lParam given at insertion must still be there.
    EXPECT_EQ(read.lParam, 10);
    EXPECT_EQ(read.iOrder, 0);
    struct Case {
        int x;
        int item;
        UINT flags;
    };
    // After the widening the items cover 0 to 150, 150 to 250 and 250 to 350, the last cut off by
    // the 300-pixel window. A divider belongs to the item on its left and reaches a few pixels to
    // both sides: 148 and 152 both give item 0, though 152 lies within item 1.
    const Case cases[] = {
        {10, 0, HHT_ONHEADER},  {148, 0, HHT_ONDIVIDER}, {152, 0, HHT_ONDIVIDER},
        {200, 1, HHT_ONHEADER}, {250, 1, HHT_ONDIVIDER}, {299, 2, HHT_ONHEADER},
        {-1, -1, HHT_TOLEFT},
    };
    for (const Case& c : cases) {
        HDHITTESTINFO info{};
        info.pt = POINT{c.x, 10};
        EXPECT_EQ(ctrl.HitTest(&info), c.item) << c.x;
        EXPECT_EQ(info.flags, c.flags) << c.x;
    }
    // Lists items by position: item 2 is shown first, then 0, then 1. So item 2 starts at x = 0,
    // and position 1 maps back to item 0.
    int order[3] = {2, 0, 1};
    ASSERT_TRUE(ctrl.SetOrderArray(3, order));
    RECT rect{};
    ASSERT_TRUE(ctrl.GetItemRect(2, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(SendMessageW(header, HDM_ORDERTOINDEX, 1, 0), 0);
    // Layout: a visible header takes its height from the top, a hidden one none.
    RECT area{0, 0, 300, 200};
    WINDOWPOS pos{};
    // Holds pointers to area and pos, so the results are read from those two variables. Filling
    // area anew is enough to use the same structure for the second call.
    HDLAYOUT layout{&area, &pos};
    ASSERT_TRUE(SendMessageW(header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)));
    EXPECT_GT(pos.cy, 0);
    EXPECT_EQ(area.top, pos.cy);
    // With HDS_HIDDEN the header asks for height 0 and leaves the area untouched, which is how a
    // list without column titles gets its whole client area for rows.
    SetWindowLongPtrW(header, GWL_STYLE, GetWindowLongPtrW(header, GWL_STYLE) | HDS_HIDDEN);
    area = RECT{0, 0, 300, 200};
    ASSERT_TRUE(SendMessageW(header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)));
    EXPECT_EQ(pos.cy, 0);
    EXPECT_EQ(area.top, 0);
    // The bitmap item draws its bitmap and its text.
    InvalidateRect(header, nullptr, TRUE);
    UpdateWindow(header);
    int blits = 0;
    int texts = 0;
    for (const auto& op : ui_host::WindowOps(header)) {
        if (op.kind == ui_host::OpKind::kBlit) ++blits;
        if (op.kind == ui_host::OpKind::kText && op.text == L"Колонка") ++texts;
    }
    // Only item 2 was given a bitmap, and it must draw its text as well, so there is one blit
    // beside the three texts.
    EXPECT_EQ(blits, 1);
    EXPECT_EQ(texts, 3);
    // The header goes before the bitmap, which its third item still refers to.
    DestroyWindow(header);
    DeleteObject(bitmap);
}

// Images of items: the small image beside the label (asked of the parent for
// I_IMAGECALLBACK), the state image before it; the label moves right of both.
TEST(ListView, ItemImages) {
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT, RECT{0, 0, 300, 100});
    AddColumns(list, {{L"a", 150}});
    const HIMAGELIST small = ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
    const HIMAGELIST states = ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
    // One strip of 32 by 16 pixels gives each image list two images of 16 by 16; ImageList_Add
    // returns the index of the first, 0.
    const HBITMAP strip = CreateBitmap(32, 16, 1, 32, nullptr);
    ASSERT_EQ(ImageList_Add(small, strip, nullptr), 0);
    ASSERT_EQ(ImageList_Add(states, strip, nullptr), 0);
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small));
    EXPECT_EQ(SendMessageW(list, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(states)),
              0);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
    item.pszText = const_cast<LPWSTR>(L"x");
    item.iImage = I_IMAGECALLBACK;
    // State images are counted from 1, as 0 means none, so 2 is the second image of the state
    // list.
    item.state = INDEXTOSTATEIMAGEMASK(2);
    item.stateMask = LVIS_STATEIMAGEMASK;
    ASSERT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 0);
    int asked = 0;
    parent.answers[LVN_GETDISPINFOW] = [&](NMHDR* header) -> LRESULT {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
        // One request can ask for several things at once, so the mask is tested before the image
        // is filled in and counted.
        if (info->item.mask & LVIF_IMAGE) {
            ++asked;
            info->item.iImage = 1;
        }
        return 0;
    };
    // From left to right: the state image from 0 to 16, the small image from 16 to 32, then the
    // label. The paint below must put its two images at the same places, 0 and 16.
    EXPECT_EQ(ItemRectOf(list, 0, LVIR_ICON).left, 16);
    EXPECT_EQ(ItemRectOf(list, 0, LVIR_LABEL).left, 32);
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
    EXPECT_EQ(asked, 1);
    std::vector<LONG> image_lefts;
    for (const auto& op : ui_host::WindowOps(list)) {
        if (op.kind == ui_host::OpKind::kImage || op.kind == ui_host::OpKind::kBlit)
            image_lefts.push_back(op.rect.left);
    }
    EXPECT_EQ(image_lefts, (std::vector<LONG>{0, 16}));
    LVITEMW read{};
    read.mask = LVIF_IMAGE;
    read.iItem = 0;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read)));
    // Reading the item back gives the parent's answer, not the I_IMAGECALLBACK marker that was
    // stored.
    EXPECT_EQ(read.iImage, 1);
    DestroyWindow(list);
    ImageList_Destroy(small);
    ImageList_Destroy(states);
    DeleteObject(strip);
}

// A label edit: begun by code, answered by the parent, typed, kept or cancelled.
TEST(ListView, LabelEditing) {
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT | LVS_EDITLABELS);
    AddColumns(list, {{L"a", 150}});
    AddItem(list, L"старое", 1);
    bool accept = true;
    std::optional<std::wstring> ended;
    parent.answers[LVN_ENDLABELEDITW] = [&](NMHDR* header) -> LRESULT {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
        // A cancelled edit is reported with a null text. It is stored as "<null>", so that it
        // differs both from an empty text and from a notification that never came.
        ended = info->item.pszText != nullptr ? std::optional<std::wstring>(info->item.pszText)
                                              : std::optional<std::wstring>(L"<null>");
        return accept ? TRUE : FALSE;
    };
    platform::testing::ui::InputDriver input;
    // Runs one edit from start to end: opens the editor by message, replaces its text, ends it
    // with the given key and checks that the editor is gone. What became of the item's text is
    // left to the caller to check.
    auto edit = [&](const std::wstring& text, WORD end_key, DWORD time) {
        const HWND editor = reinterpret_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, 0, 0));
        EXPECT_NE(editor, nullptr);
        EXPECT_EQ(GetFocus(), editor);
        SetWindowTextW(editor, text.c_str());
        input.At(time).Press(end_key, end_key == VK_RETURN ? L'\r' : 0x1B);
        Pump();
        EXPECT_EQ(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), 0);
        EXPECT_FALSE(IsWindow(editor));
    };
    edit(L"новое", VK_RETURN, 1'000);
    EXPECT_EQ(ended, std::optional<std::wstring>(L"новое"));
    EXPECT_EQ(Texts(list)[0], L"новое");
    accept = false;
    edit(L"отказ", VK_RETURN, 2'000);
    EXPECT_EQ(Texts(list)[0], L"новое") << "the parent said no";
    accept = true;
    // accept is true here, so the unchanged text shows that a cancelled edit stores nothing even
    // if the parent answers TRUE.
    edit(L"отмена", VK_ESCAPE, 3'000);
    EXPECT_EQ(ended, std::optional<std::wstring>(L"<null>"));
    EXPECT_EQ(Texts(list)[0], L"новое");
    // A veto of the beginning opens no editor.
    parent.answers[LVN_BEGINLABELEDITW] = [](NMHDR*) -> LRESULT { return TRUE; };
    EXPECT_EQ(SendMessageW(list, LVM_EDITLABELW, 0, 0), 0);
    // Without LVS_EDITLABELS there is no editing.
    const HWND plain = parent.MakeList(LVS_REPORT, RECT{0, 300, 200, 400});
    AddColumns(plain, {{L"a", 100}});
    AddItem(plain, L"x", 1);
    EXPECT_EQ(SendMessageW(plain, LVM_EDITLABELW, 0, 0), 0);
}

// A million owner-data rows: a paint sends one cache hint and asks for the visible cells only;
// End, Page Down and Ctrl+A visit no rows; select-all is one range and one notification.
TEST(ListView, MillionOwnerDataRows) {
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS);
    AddColumns(list, {{L"a", 100}, {L"b", 100}, {L"c", 100}});
    VirtualRows rows;
    rows.Attach(parent);
    ASSERT_TRUE(SendMessageW(list, LVM_SETITEMCOUNT, 1'000'000, LVSICF_NOINVALIDATEALL));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1'000'000);
    const int per_page = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(per_page, 3);
    const int visible = per_page + 1;  // a partly shown row at the bottom
    // Forces a full repaint and checks its cost against what is shown: one cache hint, and three
    // requests per row for the three columns. The count lies between the full rows alone and the
    // full rows with the partly shown one.
    auto paint = [&] {
        const auto hints = rows.cache_hints;
        rows.display_requests = 0;
        rows.lowest = INT32_MAX;
        rows.highest = -1;
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
        EXPECT_EQ(rows.cache_hints, hints + 1);
        EXPECT_LE(rows.display_requests, visible * 3);
        EXPECT_GE(rows.display_requests, per_page * 3);
    };
    paint();
    EXPECT_EQ(rows.last_hint.iFrom, 0);
    EXPECT_EQ(rows.last_hint.iTo, visible - 1);
    EXPECT_EQ(rows.lowest, 0);
    // Keys move without asking for rows; the next paint asks for the rows then shown.
    SetFocus(list);
    platform::testing::ui::InputDriver input;
    struct Case {
        WORD key;
        int focus;
        int top;
    };
    // The keys run in sequence. Page Down first goes to the last full row without scrolling, then
    // moves on by per_page - 1, so that one row stays in view: with 10 rows per page the focus
    // goes 0, 9, 18 and the top 0, 0, 9.
    const Case keys[] = {
        {VK_END, 999'999, 1'000'000 - per_page},
        {VK_HOME, 0, 0},
        {VK_NEXT, per_page - 1, 0},
        {VK_NEXT, 2 * per_page - 2, per_page - 1},
    };
    DWORD time = 1'000;
    for (const Case& c : keys) {
        // The key and the repaint it causes ask for the rows then shown, no others.
        rows.display_requests = 0;
        rows.lowest = INT32_MAX;
        rows.highest = -1;
        const int hints = rows.cache_hints;
        input.At(time += 100).Press(c.key);
        Pump();
        EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_FOCUSED), c.focus) << c.key;
        EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), c.top) << c.key;
        EXPECT_LE(rows.cache_hints, hints + 1) << c.key;
        EXPECT_LE(rows.display_requests, visible * 3) << c.key;
        // The hint and the range are checked only if the key led to a repaint, since otherwise
        // last_hint would still describe an earlier one.
        if (rows.display_requests > 0) {
            EXPECT_EQ(rows.last_hint.iFrom, c.top);
            EXPECT_GE(rows.lowest, c.top);
            EXPECT_LE(rows.highest, c.top + visible - 1);
        }
        paint();
        EXPECT_EQ(rows.last_hint.iFrom, c.top);
    }
    // Ctrl+A: one range, one LVN_ITEMCHANGED for item -1.
    parent.Take();
    rows.display_requests = 0;
    input.At(time += 100).Key(VK_CONTROL, false).Press('A').Key(VK_CONTROL, true);
    Pump();
    std::vector<Note> changed;
    // Keeps only the two item-change codes, so that other notifications do not disturb the
    // comparison.
    for (const Note& n : parent.Take()) {
        if (n.code == LVN_ITEMCHANGED || n.code == LVN_ITEMCHANGING) changed.push_back(n);
    }
    EXPECT_EQ(changed, (std::vector<Note>{{LVN_ITEMCHANGED, -1, 0, kSel, 0, LVIF_STATE}}));
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1'000'000);
    EXPECT_EQ(StateOf(list, 765'432) & kSel, kSel);
    EXPECT_LE(rows.display_requests, visible * 3) << "only the repaint asked";
    // A click selects one row again: one notification clears the rest.
    const int clicked = rows.last_hint.iFrom + 1;
    input.At(time += 100).Click(ScreenPoint(list, CentreOfItem(list, clicked)));
    Pump();
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED), clicked);
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    // Shift+End: a range with LVN_ODSTATECHANGED.
    parent.Take();
    input.At(time += 100).Key(VK_SHIFT, false).Press(VK_END).Key(VK_SHIFT, true);
    Pump();
    bool range_note = false;
    for (const Note& n : parent.Take()) {
        if (n.code == LVN_ODSTATECHANGED) {
            range_note = true;
            // For this code sub_item holds the last row of the range.
            EXPECT_EQ(n.sub_item, 999'999);
            EXPECT_EQ(n.new_state, kSel);
        }
    }
    EXPECT_TRUE(range_note);
    // The range runs from the clicked row through 999'999, both included. If row 10 was clicked,
    // 999'990 rows are selected.
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1'000'000 - clicked);
    // Finding goes to the parent; typing selects what it found.
    LVFINDINFOW find{};
    find.flags = LVFI_STRING;
    find.psz = L"9";
    EXPECT_EQ(SendMessageW(list, LVM_FINDITEMW, -1, reinterpret_cast<LPARAM>(&find)), 999'999);
    input.At(time += 100).Press('9', L'9');
    Pump();
    // The list has no texts of its own to search, so both the message and the typed 9 have to ask
    // the owner.
    EXPECT_GE(rows.find_requests, 2);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_FOCUSED), 999'999);
    // A smaller count drops the selection past it.
    ASSERT_TRUE(SendMessageW(list, LVM_SETITEMCOUNT, 10, 0));
    EXPECT_LE(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 10);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_FOCUSED), -1);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
}

// Owner-data rows: the owner is told of state changes, never asked (a veto of LVN_ITEMCHANGING
// is not consulted); selecting all sends one LVN_ITEMCHANGED for item -1 even when all rows are
// selected already; LVM_SETITEM of a state fails (the owner keeps the state). No list lets
// "all" rows take the focus.
TEST(ListView, OwnerDataStateRules) {
    Parent parent;
    const HWND list = parent.MakeList(LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS);
    AddColumns(list, {{L"a", 100}});
    VirtualRows rows;
    rows.Attach(parent);
    // Replies with a veto to any request for a change. The selection below must succeed all the
    // same, as an owner-data list does not ask.
    parent.answers[LVN_ITEMCHANGING] = [](NMHDR*) -> LRESULT { return TRUE; };
    ASSERT_TRUE(SendMessageW(list, LVM_SETITEMCOUNT, 100, 0));
    UpdateWindow(list);
    // Empties the notes and returns only the item changes, so NM_CLICK and the like do not matter
    // here.
    auto changes = [&] {
        std::vector<Note> kept;
        for (const Note& n : parent.Take()) {
            if (n.code == LVN_ITEMCHANGED || n.code == LVN_ITEMCHANGING) kept.push_back(n);
        }
        return kept;
    };
    parent.Take();
    platform::testing::ui::InputDriver input;
    input.Click(ScreenPoint(list, CentreOfItem(list, 2)));
    Pump();
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED), 2);
    for (const Note& n : changes()) EXPECT_EQ(n.code, LVN_ITEMCHANGED) << n;

    LVITEMW all{};
    all.state = LVIS_SELECTED;
    all.stateMask = LVIS_SELECTED;
    // The first round starts with one row selected, the second with all 100. Both must send the
    // same single notification, so the list does not leave it out when nothing changes.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(&all)));
        EXPECT_EQ(changes(), (std::vector<Note>{{LVN_ITEMCHANGED, -1, 0, kSel, 0, LVIF_STATE}}));
        EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 100);
    }

    const LRESULT focus = SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_FOCUSED);
    LVITEMW focus_all{};
    focus_all.state = LVIS_FOCUSED;
    focus_all.stateMask = LVIS_FOCUSED;
    EXPECT_FALSE(SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>(&focus_all)));
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_FOCUSED), focus);
    EXPECT_TRUE(changes().empty());

    LVITEMW none{};
    none.stateMask = LVIS_SELECTED;
    // Clears the selection of all rows, as the state is 0 under the selection mask, so that row 3
    // is known to be unselected for the checks that follow.
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    parent.Take();
    LVITEMW set{};
    set.mask = LVIF_STATE;
    set.iItem = 3;
    set.state = LVIS_SELECTED;
    set.stateMask = LVIS_SELECTED;
    EXPECT_FALSE(SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set)));
    EXPECT_EQ(StateOf(list, 3) & kSel, 0u);
    EXPECT_TRUE(changes().empty());
    // The same structure now works: LVM_SETITEMSTATE takes the row from wParam and reads only the
    // state and its mask.
    EXPECT_TRUE(SendMessageW(list, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&set)));
    EXPECT_EQ(changes(), (std::vector<Note>{{LVN_ITEMCHANGED, 3, 0, kSel, 0, LVIF_STATE}}));

    const HWND plain = parent.MakeList(LVS_REPORT, RECT{0, 310, 400, 390});
    AddColumns(plain, {{L"a", 100}});
    for (const wchar_t* text : {L"x", L"y"}) AddItem(plain, text, 0);
    // The refusal to focus all rows is not special to owner-data lists: this ordinary list refuses
    // too, and no row ends up with the focus.
    EXPECT_FALSE(SendMessageW(plain, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>(&focus_all)));
    EXPECT_EQ(SendMessageW(plain, LVM_GETNEXTITEM, -1, LVNI_FOCUSED), -1);
}

// Selection ranges: adds merge, removes split, queries see the ranges only.
TEST(SelectionRanges, AddRemoveAndQueries) {
    using platform::ui::SelectionRanges;
    // One change and the ranges expected after it. Ranges are half-open and keyed by their begin,
    // so {10, 20} holds the indexes 10 to 19.
    struct Step {
        bool add;
        int begin;
        int end;
        std::map<int, int> ranges;
    };
    // The steps build on one set. Removing 15 to 18 from {5, 40} splits it into {5, 15} and {18,
    // 40}; removing 10 to 30 later trims two ranges at once, and the last add swallows everything
    // that is left.
    const Step steps[] = {
        {true, 10, 20, {{10, 20}}},
        {true, 30, 40, {{10, 20}, {30, 40}}},
        {true, 20, 30, {{10, 40}}},  // touching ranges merge
        {true, 5, 12, {{5, 40}}},
        {false, 15, 18, {{5, 15}, {18, 40}}},
        {false, 0, 6, {{6, 15}, {18, 40}}},
        {false, 39, 100, {{6, 15}, {18, 39}}},
        {true, 0, 0, {{6, 15}, {18, 39}}},  // empty
        {false, 10, 30, {{6, 10}, {30, 39}}},
        {true, 1, 1'000'000, {{1, 1'000'000}}},
    };
    SelectionRanges set;
    for (const Step& s : steps) {
        if (s.add)
            set.Add(s.begin, s.end);
        else
            set.Remove(s.begin, s.end);
        EXPECT_EQ(set.Ranges(), s.ranges)
            << (s.add ? "add " : "remove ") << s.begin << "," << s.end;
    }
    EXPECT_EQ(set.Count(), 999'999);
    set.Clear();
    set.Add(3, 5);
    set.Add(8, 9);
    // The set holds 3, 4 and 8. Both searches include their starting point, so 3 gives 3; from 5
    // the next is 8, from 7 the previous is 4, and -1 means there is none.
    const std::pair<int, int> next[] = {{0, 3}, {3, 3}, {4, 4}, {5, 8}, {9, -1}};
    for (const auto& [from, expected] : next) EXPECT_EQ(set.NextFrom(from), expected) << from;
    const std::pair<int, int> previous[] = {{2, -1}, {3, 3}, {7, 4}, {20, 8}};
    for (const auto& [from, expected] : previous)
        EXPECT_EQ(set.PreviousFrom(from), expected) << from;
    EXPECT_TRUE(set.Contains(4));
    EXPECT_FALSE(set.Contains(5));
    set.EraseIndex(4);  // {3}, {7}
    EXPECT_EQ(set.Ranges(), (std::map<int, int>{{3, 4}, {7, 8}}));
    // Erasing an index that is not selected only moves the later ones down: 7 becomes 6. The next
    // call makes it 5.
    set.EraseIndex(5);  // {3}, {6}
    set.EraseIndex(4);
    EXPECT_EQ(set.Ranges(), (std::map<int, int>{{3, 4}, {5, 6}}));
    // Index 5 moves down to 4 and now touches the range of 3, so the two must merge into {3, 5}.
    set.EraseIndex(4);
    EXPECT_EQ(set.Ranges(), (std::map<int, int>{{3, 5}}));
    // Drops the indexes from 4 on, as a list needs when its row count shrinks; the range that
    // crosses the limit is cut short.
    set.Clip(4);
    EXPECT_EQ(set.Ranges(), (std::map<int, int>{{3, 4}}));
}

// The wrappers send the messages they stand for.
TEST(ListView, Wrappers) {
    Parent parent;
    CListViewCtrl list = parent.MakeList(LVS_REPORT);
    EXPECT_EQ(list.InsertColumn(0, L"Имя", LVCFMT_LEFT, 120), 0);
    EXPECT_EQ(list.InsertColumn(1, L"Тип", LVCFMT_LEFT, 80, 1), 1);
    EXPECT_EQ(list.InsertItem(0, L"первый"), 0);
    EXPECT_EQ(list.InsertItem(1, L"второй"), 1);
    EXPECT_TRUE(list.SetItemText(1, 1, L"файл"));
    EXPECT_TRUE(list.SetItemData(1, 77));
    EXPECT_EQ(list.GetItemData(1), 77u);
    wchar_t text[32] = {};
    // The result is the number of characters copied without the terminator, 4 for "файл".
    EXPECT_EQ(list.GetItemText(1, 1, text, 32), 4);
    EXPECT_EQ(std::wstring(text), L"файл");
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_TRUE(list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(list.GetSelectedIndex(), 1);
    EXPECT_TRUE(list.SelectItem(0));
    EXPECT_EQ(list.GetSelectedIndex(), 0);
    list.SetExtendedListViewStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    EXPECT_EQ(list.GetExtendedListViewStyle(), LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    EXPECT_FALSE(list.GetCheckState(0));
    EXPECT_TRUE(list.SetCheckState(0, TRUE));
    EXPECT_TRUE(list.GetCheckState(0));
    EXPECT_EQ(list.GetColumnWidth(0), 120);
    EXPECT_TRUE(list.SetColumnWidth(0, 90));
    EXPECT_TRUE(list.EnsureVisible(1, FALSE));
    RECT rect{};
    EXPECT_TRUE(list.GetItemRect(0, &rect, LVIR_BOUNDS));
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetItemCount(), 1);
    CHeaderCtrl header = list.GetHeader();
    EXPECT_EQ(header.GetItemCount(), 2);
    HDITEMW item{};
    item.mask = HDI_WIDTH;
    EXPECT_TRUE(header.GetItem(0, &item));
    // The width set through the list wrapper is read back from the header, which shows that both
    // wrappers reach the same column.
    EXPECT_EQ(item.cxy, 90);
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
}

}  // namespace
