// The actions pages and the advanced behaviour sheet: the radio index tables both ways, the
// pair no button stands for, the per-threat-type switch and its list, locks; the sheet's rows,
// action lists, defaults, buttons and what OK and Cancel leave in the record.
#include "actions_pages.h"

#include "advanced_behavior.h"
#include "list_texts.h"
#include "module.h"
#include "ods_property_sheet.h"
#include "page_fields.h"
#include "sheet_fixture.h"

#include "localizer/general_localizer.h"

#include "controls/list_view.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/window.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Orvex::TreePane;
using namespace sheet_fixture;
using Orvex::Settings::NetAppScanSettings;
using Orvex::Settings::OasScanSettings;
using Orvex::Settings::OdsScanSettings;
using Orvex::Settings::ScanAction;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using Strings = std::vector<std::wstring>;

// Loads settings records with known action codes, works the real dialogs and compares what comes
// back out. The SheetTest cases load a record, show the area pages, pump messages, then click 222
// and choose index 1 to reach the action buttons. The AdvancedBehavior cases are modal: their
// steps are registered with a UiScript first, run inside DoModal and copy what they see into
// locals. The checks on those locals follow once DoModal has returned, and so does reading the
// page's settings.
constexpr int kActions = 1;

// f1 and s1 are the first and second action for infected objects, f2 and s2 the pair for
// suspicious ones. Going through detail::Store lets one template fill both record shapes: the
// on-demand fields keep their action under .value, the on-access fields hold it directly.
template <class Record>
void SetPairs(Record& s, LONG f1, LONG s1, LONG f2, LONG s2) {
    using detail::Store;
    Store(s.InfectedFirstAction, ScanAction{f1});
    Store(s.InfectedSecondAction, ScanAction{s1});
    Store(s.SuspiciousFirstAction, ScanAction{f2});
    Store(s.SuspiciousSecondAction, ScanAction{s2});
}

// The list's rows: threat type, first and second action texts.
std::vector<Strings> Rows(HWND list) {
    std::vector<Strings> rows;
    // Reads the control itself and not the page's data, so a row that was stored but never shown
    // is missed here and fails the comparison.
    const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        Strings cells;
        for (int column = 0; column < 3; ++column) {
            cells.push_back(pane_test::CellText(list, row, column));
        }
        rows.push_back(cells);
    }
    return rows;
}

// Keeps the order of the combo box, which the tests compare as well as the texts. CB_GETLBTEXT
// takes no buffer size, so the texts must stay below 256 characters.
Strings Items(HWND combo) {
    Strings items;
    const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.emplace_back(text);
    }
    return items;
}

std::wstring Current(HWND combo) {
    const auto index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // No selection gives an empty string, which differs from every action text the tests expect.
    if (index == CB_ERR) return L"";
    wchar_t text[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// Chooses the item of that text, as the drop-down list does.
void Choose(HWND page, int id, const std::wstring& text) {
    const HWND combo = GetDlgItem(page, id);
    // Starting at -1 searches the whole list from its first item, and the exact form refuses a
    // mere prefix, so one action's text cannot pick a longer one that begins with it.
    const auto index = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(text.c_str()));
    // A failed assertion leaves only this helper: the calling test runs on, with the selection
    // unchanged.
    ASSERT_NE(index, CB_ERR) << id;
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL does not send CBN_SELCHANGE to the parent. Without this message the page would
    // not learn of the choice, and the lists that depend on it would stay as they were.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Lets a test name an action by its code and still compare with the text shown on the screen.
std::wstring Action(LONG code) { return LoadText(ActionTextId(code)); }

// The defaults of the eight types as rows, in type order, named by their codes.
std::vector<Strings> DefaultRows() {
    // The expected pairs come from DefaultThreatActions, so a comparison with these rows proves
    // that the sheet agrees with that table, not that the table holds particular codes. The first
    // cell is the bare number, as shown when no text library is loaded.
    std::vector<Strings> rows;
    for (LONG type = 1; type <= 8; ++type) {
        const auto [first, second] = DefaultThreatActions(type);
        rows.push_back({std::to_wstring(type), Action(first), Action(second)});
    }
    return rows;
}

// A record with one threat type in its list and one block of actions under it; everything else
// keeps its default. Tests use it to see how a partial list is completed to eight types.
template <class Record>
Record WithOnly(LONG type, LONG first, LONG second) {
    Record s;
    auto entry = boost::make_shared<typename Record::ActionsOnVerdict>();
    entry->Verdict = type;
    auto actions = boost::make_shared<typename Record::ActionsOnVerdict::ActionsOnCertainty>();
    actions->FirstAction.ActionType = first;
    actions->SecondAction.ActionType = second;
    entry->Actions.push_back(actions);
    typename AdvancedBehaviorDlg<Record>::Entries entries;
    entries.push_back(entry);
    // Store again hides whether the list sits under .value (on demand) or directly in the record
    // (on access).
    detail::Store(s.AdvancedActions, entries);
    return s;
}

// Catches a pair shown on the wrong button or read back as another pair; 7 counts as skip.
TEST_F(SheetTest, ActionIndexTablesBothWays) {
    // The first four codes go in, the two ids are the buttons that must be checked, and the last
    // four codes must come back. Reading back normalises the second action: 1 then 7 checks 204
    // and returns 1 then 4; 3 then 4 checks 207 and returns 3 then 3; 4 then 7 checks 208 and
    // returns 4 then 4.
    const struct {
        LONG f1, s1, f2, s2;
        int infected, suspicious;
        LONG rf1, rs1, rf2, rs2;
    } cases[] = {
        {1, 4, 5, 4, 204, 213, 1, 4, 5, 4}, {1, 7, 5, 7, 204, 213, 1, 4, 5, 4},
        {1, 2, 2, 4, 205, 214, 1, 2, 2, 4}, {2, 7, 2, 7, 206, 214, 2, 4, 2, 4},
        {3, 3, 3, 3, 207, 215, 3, 3, 3, 3}, {3, 4, 3, 7, 207, 215, 3, 3, 3, 3},
        {4, 4, 4, 4, 208, 216, 4, 4, 4, 4}, {4, 7, 4, 7, 208, 216, 4, 4, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.f1 << c.s1 << c.f2 << c.s2);
        OdsScanSettings s;
        SetPairs(s, c.f1, c.s1, c.f2, c.s2);
        CODSPropertySheet& sheet = Make(8193);
        sheet.LoadOdsArea(3, s, false, false);
        sheet.ShowAreaPages();
        Pump();
        Click(222);
        Choose(kActions);
        EXPECT_TRUE(Checked(c.infected));
        EXPECT_TRUE(Checked(c.suspicious));
        // The read goes into a new record, so the codes checked below come from the page and
        // cannot be left over from the input.
        OdsScanSettings back;
        sheet.GetOdsSettings(back);
        EXPECT_EQ(back.InfectedFirstAction.value.ActionType, c.rf1);
        EXPECT_EQ(back.InfectedSecondAction.value.ActionType, c.rs1);
        EXPECT_EQ(back.SuspiciousFirstAction.value.ActionType, c.rf2);
        EXPECT_EQ(back.SuspiciousSecondAction.value.ActionType, c.rs2);
    }
}

// A pair no button stands for shows "Пропускать" yet goes back unchanged, however often it is
// read, until the person picks a button of its group.
TEST_F(SheetTest, UnmatchedPairKeptUntilPicked) {
    OasScanSettings s;
    // Neither 5 then 2 for infected nor 1 then 1 for suspicious objects has a button. Both groups
    // fall back to their last one, 208 and 216.
    SetPairs(s, 5, 2, 1, 1);
    CODSPropertySheet& sheet = Make(4097);
    sheet.LoadOasArea(3, s, false, false);
    sheet.ShowAreaPages();
    Pump();
    Click(222);
    Choose(kActions);
    EXPECT_TRUE(Checked(208));
    EXPECT_TRUE(Checked(216));
    // Button 208 bears this label on the on-access page.
    EXPECT_EQ(ItemText(208), L"Блокировать доступ");
    // The second pass shows that reading does not replace the kept pair with that of the button
    // displayed.
    for (int read = 0; read < 2; ++read) {
        OasScanSettings back;
        sheet.GetOasSettings(back);
        EXPECT_EQ(back.InfectedFirstAction.ActionType, 5);
        EXPECT_EQ(back.InfectedSecondAction.ActionType, 2);
        EXPECT_EQ(back.SuspiciousFirstAction.ActionType, 1);
        EXPECT_EQ(back.SuspiciousSecondAction.ActionType, 1);
    }
    // 208 is already checked as the fallback, yet ticking it counts as a choice: from here the
    // infected pair is the button's own 4 then 4 and no longer the kept 5 then 2.
    Tick(208);
    OasScanSettings back;
    sheet.GetOasSettings(back);
    EXPECT_EQ(back.InfectedFirstAction.ActionType, 4);
    EXPECT_EQ(back.InfectedSecondAction.ActionType, 4);
    EXPECT_EQ(back.SuspiciousFirstAction.ActionType, 1) << "the other group still its own";
}

// 219 disables both groups, enables "Настройка..." and fills the list to the eight types; a read
// back keeps the pairs and sets the flag.
TEST_F(SheetTest, PerThreatTypeSwitch) {
    // The list starts with type 7 only, while both groups get pairs that do have buttons. That
    // makes it visible whether the switch loses either of them.
    OdsScanSettings s = WithOnly<OdsScanSettings>(7, 5, 2);
    SetPairs(s, 1, 2, 5, 4);
    CODSPropertySheet& sheet = Make(8193);
    sheet.LoadOdsArea(3, s, false, false);
    sheet.ShowAreaPages();
    Pump();
    Click(222);
    Choose(kActions);
    // The id 222 serves twice: the click above led to the actions page, and here it is that page's
    // own button, disabled until 219 is ticked.
    EXPECT_FALSE(Enabled(222));
    Tick(219);
    for (const int id : {204, 205, 206, 207, 208, 213, 214, 215, 216}) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    EXPECT_TRUE(Enabled(222));
    // Looks at the page's working record before anything is read back, so the filling is shown to
    // happen on the tick itself.
    const auto& list = sheet.pages().odsActions.copy().AdvancedActions.value;
    ASSERT_EQ(list.size(), 8u);
    // The given entry keeps its place and the missing types follow in ascending order: 7, 1, 2, 3,
    // 4, 5, 6, 8. Hence type 1 at index 1 and type 8 at index 7.
    EXPECT_EQ(list[0]->Verdict, 7);
    EXPECT_EQ(list[1]->Verdict, 1);
    EXPECT_EQ(list[7]->Verdict, 8);
    OdsScanSettings back;
    sheet.GetOdsSettings(back);
    EXPECT_TRUE(back.UseAdvancedActions.value);
    // The infected pair survives although its buttons are disabled, so it is still there should
    // the switch be turned off again.
    EXPECT_EQ(back.InfectedFirstAction.value.ActionType, 1);
    EXPECT_EQ(back.InfectedSecondAction.value.ActionType, 2);
    EXPECT_EQ(back.AdvancedActions.value.size(), 8u);
}

// A list locked by policy (on demand) or by the lock flag (on access) is left as the caller's.
TEST_F(SheetTest, LockedListLeftAlone) {
    OdsScanSettings s = WithOnly<OdsScanSettings>(2, 2, 4);
    // The list moves to the policy side and the plain value is emptied, in that order, since the
    // second step clears the source of the first.
    s.AdvancedActions.policyValue = s.AdvancedActions.value;
    s.AdvancedActions.value = {};
    s.AdvancedActions.locked = true;
    s.UseAdvancedActions.value = true;
    CODSPropertySheet& sheet = Make(8193);
    sheet.LoadOdsArea(3, s, false, false);
    sheet.ShowAreaPages();
    Pump();
    Click(222);
    Choose(kActions);
    // Starts from the caller's record and not from a default one: the read must leave the empty
    // value and the single policy entry as they are, and a list filled to eight types would show
    // up in value.
    OdsScanSettings back = s;
    sheet.GetOdsSettings(back);
    EXPECT_TRUE(back.AdvancedActions.value.empty());
    EXPECT_EQ(back.AdvancedActions.policyValue.size(), 1u);

    OasScanSettings o = WithOnly<OasScanSettings>(2, 2, 4);
    o.UseAdvancedActions = true;
    sheet.LoadOasArea(3, o, false, true);
    // The page is used without a window: settings go in and out through its methods alone. The
    // third argument of SetOasSettings is the lock flag.
    COASPageActions page;
    page.SetOasSettings(3, o, true);
    OasScanSettings mine;
    page.GetOasSettings(mine);
    // The input held one entry and the receiving record none, so an empty list means that nothing
    // was copied out.
    EXPECT_TRUE(mine.AdvancedActions.empty()) << "the lock flag keeps the caller's list";
    EXPECT_TRUE(page.IsPolicyLocked(204));
    EXPECT_TRUE(page.IsPolicyLocked(219));
}

// The sheet's rows: eight defaults in type order, or type 7 first when it alone was given;
// without the text library the types go by their codes.
TEST(AdvancedBehavior, RowsAndNames) {
    // Each case pairs a record with the rows the list must show.
    const struct {
        const char* label;
        OasScanSettings record;
        std::vector<Strings> rows;
    } cases[] = {
        {"none", OasScanSettings{}, DefaultRows()},
        {"type 7 alone", WithOnly<OasScanSettings>(7, 5, 2),
         [] {
             // The row for type 7 is at index 6 and moves to the front, giving 7, 1, 2, 3, 4, 5,
             // 6, 8. Its cells are the default ones although the record gave 5 then 2, so the case
             // relies on that being the default pair of type 7.
             auto rows = DefaultRows();
             std::vector<Strings> ordered{rows[6]};
             for (int i = 0; i < 8; ++i) {
                 if (i != 6) ordered.push_back(rows[i]);
             }
             return ordered;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        AdvancedBehaviorSheet<OasScanSettings> sheet(4097, L"Выбор");
        EXPECT_FALSE(sheet.page().hasTextLibrary());
        sheet.page().SetSettings(c.record, false);
        UiScript script;
        std::vector<Strings> rows;
        Strings threats;
        // The step runs while DoModal is open. The controls must be read here, because the windows
        // no longer exist after the cancel.
        script.WhenSheet([&](SheetDriver& d) {
            rows = Rows(GetDlgItem(d.Page(), 274));
            threats = Items(GetDlgItem(d.Page(), 417));
            d.Click(IDCANCEL);
        });
        EXPECT_NE(sheet.DoModal(nullptr), IDOK);
        EXPECT_EQ(rows, c.rows);
        // The type combo box stays in code order even when the list begins with type 7.
        EXPECT_EQ(threats, (Strings{L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8"}));
    }
}

// The second list: a final first action disables it with "Пропускать"; "Лечить" offers three;
// the same action twice turns the second into "Пропускать"; on demand "Не считать угрозой" first.
TEST(AdvancedBehavior, ActionLists) {
    {
        AdvancedBehaviorSheet<NetAppScanSettings> sheet(513, L"");
        sheet.page().SetSettings(NetAppScanSettings{}, false);
        UiScript script;
        // Starts as the opposite of what is expected, so a step that never ran fails the test.
        bool secondAfterDelete = true;
        std::wstring secondShown;
        Strings offered;
        std::wstring twice;
        script.WhenSheet([&](SheetDriver& d) {
            const HWND page = d.Page();
            // After this final first action the second list has nothing left to offer and is
            // disabled.
            Choose(page, 415, Action(2));
            secondAfterDelete = IsWindowEnabled(GetDlgItem(page, 416)) != FALSE;
            secondShown = Current(GetDlgItem(page, 416));
            Choose(page, 415, Action(1));
            offered = Items(GetDlgItem(page, 416));
            // The order matters: 5 is chosen as the second action first, and then as the first
            // action too. The page has to resolve the clash by changing the second list, which the
            // next read shows.
            Choose(page, 416, Action(5));
            Choose(page, 415, Action(5));
            twice = Current(GetDlgItem(page, 416));
            d.Click(IDCANCEL);
        });
        sheet.DoModal(nullptr);
        EXPECT_FALSE(secondAfterDelete);
        EXPECT_EQ(secondShown, L"Пропускать");
        EXPECT_EQ(offered, (Strings{L"Удалять", L"Помещать на карантин", L"Пропускать"}));
        EXPECT_EQ(twice, L"Пропускать");
    }
    {
        AdvancedBehaviorSheet<OdsScanSettings> sheet(8193, L"");
        sheet.page().SetSettings(OdsScanSettings{}, false);
        UiScript script;
        Strings first;
        bool secondEnabled = true;
        std::wstring second;
        script.WhenSheet([&](SheetDriver& d) {
            const HWND page = d.Page();
            first = Items(GetDlgItem(page, 415));
            // Chosen by its text, as this entry is offered at the top of the on-demand list.
            Choose(page, 415, L"Не считать угрозой");
            secondEnabled = IsWindowEnabled(GetDlgItem(page, 416)) != FALSE;
            second = Current(GetDlgItem(page, 416));
            d.Click(IDCANCEL);
        });
        sheet.DoModal(nullptr);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first[0], L"Не считать угрозой");
        EXPECT_FALSE(secondEnabled);
        EXPECT_EQ(second, L"Пропускать");
        EXPECT_EQ(sheet.page().GetHelpTopic(), 11131);
    }
}

// Locked: the types can be browsed, the action lists and "По умолчанию" cannot be used.
TEST(AdvancedBehavior, Locks) {
    AdvancedBehaviorSheet<OasScanSettings> sheet(4097, L"");
    sheet.page().SetSettings(OasScanSettings{}, true);
    UiScript script;
    std::vector<bool> enabled;
    script.WhenSheet([&](SheetDriver& d) {
        // The order of the ids gives the order of the expected flags: threat types, first action,
        // second action, defaults button.
        for (const int id : {417, 415, 416, 254}) {
            enabled.push_back(IsWindowEnabled(GetDlgItem(d.Page(), id)) != FALSE);
        }
        d.Click(IDCANCEL);
    });
    sheet.DoModal(nullptr);
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, false}));
}

// Cancel leaves the caller's record; OK stores the current type's edit too; "По умолчанию"
// asks text 5036 and puts back every type's defaults.
TEST(AdvancedBehavior, OkCancelAndDefaults) {
    for (const int end : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(end);
        OasScanSettings record = WithOnly<OasScanSettings>(3, 1, 2);
        const OasScanSettings before = record;
        AdvancedBehaviorSheet<OasScanSettings> sheet(4097, L"");
        sheet.page().SetSettings(record, false);
        UiScript script;
        script.WhenSheet([&](SheetDriver& d) {
            Choose(d.Page(), 417, L"3");
            SendMessageW(d.Page(), WM_COMMAND, MAKEWPARAM(417, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(GetDlgItem(d.Page(), 417)));
            // No other type is selected after this edit, so it is still pending when the sheet
            // closes. OK has to collect it; it cannot count on a change of type to do so.
            Choose(d.Page(), 415, Action(5));
            d.Click(end);
        });
        // The page's data reaches the record only through this call, made for IDOK alone.
        if (sheet.DoModal(nullptr) == IDOK) sheet.page().GetSettings(record);
        if (end == IDCANCEL) {
            EXPECT_EQ(record, before);
            continue;
        }
        ASSERT_EQ(record.AdvancedActions.size(), 8u);
        // Type 3 was given, so it leads the list. Its first action is the new 5, and the second is
        // still the 2 from the record, since 5 then 2 is no clash.
        EXPECT_EQ(record.AdvancedActions[0]->Verdict, 3);
        EXPECT_EQ(record.AdvancedActions[0]->Actions[0]->FirstAction.ActionType, 5);
        EXPECT_EQ(record.AdvancedActions[0]->Actions[0]->SecondAction.ActionType, 2);
    }
    AdvancedBehaviorSheet<OasScanSettings> sheet(4097, L"");
    sheet.page().SetSettings(WithOnly<OasScanSettings>(3, 1, 2), false);
    UiScript script;
    // The click on 254 opens a message box, so the script is split: click, answer, then a further
    // sheet step that presses OK. The button is on the page and not on the sheet's frame, hence a
    // driver for the page.
    script.WhenSheet([](SheetDriver& d) { DialogDriver(d.Page()).Click(254); })
        .AnswerMessageBox(IDOK)
        .WhenSheet([](SheetDriver& d) { d.Click(IDOK); });
    EXPECT_EQ(sheet.DoModal(nullptr), IDOK);
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0], L"message box: " + LoadText(5051) + L" | " + LoadText(5036));
    OasScanSettings record;
    sheet.page().GetSettings(record);
    // The pair given as 1 then 2 has become 2 then 4, and it reached the page's settings through
    // OK.
    EXPECT_EQ(record.AdvancedActions[0]->Actions[0]->FirstAction.ActionType, 2);
    EXPECT_EQ(record.AdvancedActions[0]->Actions[0]->SecondAction.ActionType, 4);
}

// At the first paint OK takes Cancel's place and Cancel Apply's; Apply is hidden.
TEST(AdvancedBehavior, ButtonsMovedAtFirstPaint) {
    AdvancedBehaviorSheet<OasScanSettings> sheet(4097, L"");
    sheet.page().SetSettings(OasScanSettings{}, false);
    UiScript script;
    RECT okAt{};
    RECT cancelAt{};
    RECT applyAt{};
    bool applyVisible = true;
    script.WhenSheet([&](SheetDriver& d) {
        // All three rectangles are in screen coordinates and can be compared directly. A hidden
        // window keeps its rectangle, so Apply still marks the place Cancel should have taken.
        GetWindowRect(GetDlgItem(d.sheet(), IDOK), &okAt);
        GetWindowRect(GetDlgItem(d.sheet(), IDCANCEL), &cancelAt);
        GetWindowRect(GetDlgItem(d.sheet(), 12321), &applyAt);
        applyVisible = IsWindowVisible(GetDlgItem(d.sheet(), 12321)) != FALSE;
        d.Click(IDCANCEL);
    });
    sheet.DoModal(nullptr);
    EXPECT_FALSE(applyVisible);
    EXPECT_EQ(cancelAt.left, applyAt.left) << "Cancel where Apply was";
    // OK must start less than two button widths to the left of Cancel. With Cancel at 200 and 75
    // wide, OK has to lie between 50 and 200; two places away, with a gap of 6, it would be at 38
    // and fail.
    EXPECT_GT(okAt.left, cancelAt.left - 2 * (cancelAt.right - cancelAt.left))
        << "OK one place to the right";
    EXPECT_LT(okAt.left, cancelAt.left);
    EXPECT_EQ(okAt.top, cancelAt.top);
}

// With the text library the types have their names.
TEST(AdvancedBehavior, NamesFromTheTextLibrary) {
    // The third argument names the folder of the text library; the other cases leave it out and
    // see numbers.
    AdvancedBehaviorSheet<OasScanSettings> sheet(4097, L"", GetModuleFolder(L"libtreepane.so"));
    ASSERT_TRUE(sheet.page().hasTextLibrary());
    sheet.page().SetSettings(OasScanSettings{}, false);
    UiScript script;
    Strings threats;
    script.WhenSheet([&](SheetDriver& d) {
        threats = Items(GetDlgItem(d.Page(), 417));
        d.Click(IDCANCEL);
    });
    sheet.DoModal(nullptr);
    ASSERT_EQ(threats.size(), 8u);
    // The position is the type's code less one: index 1 is type 2 and index 7 is type 8.
    EXPECT_EQ(threats[1], L"Вирус");
    EXPECT_EQ(threats[7], L"Уязвимость ПО");
}

}  // namespace
