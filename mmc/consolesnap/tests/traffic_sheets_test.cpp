// The per-threat-type actions sheets and the security settings sheets of the traffic tasks, run
// modally as a person uses them: lists completed as types are shown, the second-action rules,
// "По умолчанию", Cancel leaving the caller's list alone, and the pages' load and store tables.
#include "behaviour_test_support.h"
#include "list_test_support.h"
#include "mail_settings_sheet.h"
#include "snapcore_test_support.h"
#include "traffic_behaviour.h"
#include "web_settings_sheet.h"

#include "ui_host/describe.h"
#include "ui_host/modal_loop.h"

#include "controls/list_view.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
namespace TA = Orvex::TrafficActions;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Utf8;
using MailVerdict = S::MailTrafficMonitorSettings::ActionsOnVerdict;
using WebVerdict = S::WebTrafficMonitorSettings::ActionsOnVerdict;

// Builds one threat type with a single certainty entry, the shape the mail sheets edit. The
// certainty is not set here and the expected dumps show it as 0, so Mail(1, 4, 4) reads back as
// "1: {0,4,4}". By the row texts checked below, 1 is "Лечить", 2 "Удалять", 4 "Пропускать" and 5
// "Помещать на карантин".
boost::shared_ptr<MailVerdict> Mail(LONG type, LONG first, LONG second) {
    auto verdict = boost::make_shared<MailVerdict>();
    verdict->Verdict = type;
    auto entry = boost::make_shared<MailVerdict::ActionsOnCertainty>();
    entry->FirstAction.ActionType = first;
    entry->SecondAction.ActionType = second;
    verdict->Actions.push_back(entry);
    return verdict;
}

// The web counterpart of Mail(): an entry has one action instead of a first and a second. The
// codes do not mean the same in the two lists: action 2 is "Удалять" for mail but "Разрешить
// загрузку" here.
boost::shared_ptr<WebVerdict> Web(LONG type, LONG action) {
    auto verdict = boost::make_shared<WebVerdict>();
    verdict->Verdict = type;
    auto entry = boost::make_shared<WebVerdict::ActionsOnCertainty>();
    entry->Action.ActionType = action;
    verdict->Actions.push_back(entry);
    return verdict;
}

using snapcore_test::Choose;
using snapcore_test::ComboDump;
using snapcore_test::RowText;
using snapcore_test::SelectedRow;
using snapcore_test::SelectRow;

// Gives one line per threat type, as "type: {certainty,first,second}", in list order.
std::string MailListDump(const TA::MailList& list) { return snapcore_test::ActionListDump(list); }

// Walks the list in its own order without sorting, so the expected strings also fix where
// completed types are added. An entry prints as {certainty,action}, and Web(1, 2) becomes "1:
// {0,2}" with a line end.
std::string WebListDump(const TA::WebList& list) {
    std::string dump;
    for (const auto& verdict : list) {
        dump += std::to_string(verdict->Verdict) + ":";
        for (const auto& entry : verdict->Actions) {
            dump += " {" + std::to_string(entry->DetectCertainty) + "," +
                    std::to_string(entry->Action.ActionType) + "}";
        }
        dump += "\n";
    }
    return dump;
}

// Control ids shared by the mail and web pages of the per-type sheets. The web tests use kFirst
// for their only action combo and have no use for kSecond.
constexpr int kType = 555;
constexpr int kFirst = 553;
constexpr int kSecond = 554;
constexpr int kList = 556;
constexpr int kDefaults = 557;

// Showing a type completes the list, and OK hands the completed list back; the caller's list is
// copied, never shared.
TEST(MailBehaviourSheet, ShownTypesCompleteTheListAndOkReturnsIt) {
    // The list holds shared pointers, so copying the container alone would still share the
    // verdicts. This caller list is dumped again at the end to show that the sheet worked on
    // verdicts of its own.
    const TA::MailList caller{Mail(1, 4, 4)};
    Orvex::CMailAdvancedBehaviourSheet sheet({}, caller);
    UiScript script;
    script.WhenSheet([](SheetDriver& s) {
        const HWND page = s.Page();
        // A combo dump gives the entries in the order of the combo, with the selected one in
        // brackets and a mark when the combo is disabled. The order is part of the check: action 4
        // comes last, after 5.
        EXPECT_EQ(ComboDump(page, kType), "[1] 2 3 4 5 6 7");
        EXPECT_EQ(ComboDump(page, kFirst), "1 2 5 [4]");
        EXPECT_EQ(ComboDump(page, kSecond), "1 2 5 [4] (disabled)");
        const HWND list = GetDlgItem(page, kList);
        // The caller gave only type 1, yet there are seven rows: filling the list already adds the
        // absent types with their default actions.
        EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 7);
        EXPECT_EQ(SelectedRow(list), 0);
        EXPECT_EQ(Utf8(RowText(list, 0, 1)), "Пропускать");
        EXPECT_EQ(Utf8(RowText(list, 6, 1)), "Помещать на карантин");
        EXPECT_EQ(Utf8(RowText(list, 6, 2)), "Удалять");
        // Type 7 was not in the caller's list, so its 5 and 2 come from the defaults. The second
        // combo then leaves out 5, the first action, and offers 1, 2 and 4.
        Choose(page, kType, 7);
        EXPECT_EQ(SelectedRow(list), 6) << "the row follows the combo";
        EXPECT_EQ(ComboDump(page, kType), "1 2 3 4 5 6 [7]") << "no notification loop";
        EXPECT_EQ(ComboDump(page, kFirst), "1 2 [5] 4");
        EXPECT_EQ(ComboDump(page, kSecond), "1 [2] 4");
        s.Ok();
    });
    // DoModal returns only after the sheet has closed, so the steps must be registered before this
    // call. Expectations on the result come after it, and script.done() shows that no step was
    // left waiting.
    ASSERT_EQ(sheet.DoModal(nullptr), IDOK);
    EXPECT_TRUE(script.done());
    // Every type was shown by the list's rows; types 1 and 7 by the page too.
    EXPECT_EQ(
        MailListDump(sheet.GetList()),
        "1: {0,4,4}\n2: {0,1,2}\n3: {0,2,4}\n4: {0,2,4}\n5: {0,2,4}\n6: {0,2,4}\n7: {0,5,2}\n");
    EXPECT_EQ(MailListDump(caller), "1: {0,4,4}\n");
}

// The second-action rules: the first action is never offered as second, a second equal to the
// new first becomes "Пропускать", and "Пропускать" first leaves the combo disabled on it.
TEST(MailBehaviourSheet, SecondActionRules) {
    // Starts from first action 1 and second action 2, so that choosing 2 as the first action
    // collides with the current second.
    Orvex::CMailAdvancedBehaviourSheet sheet({}, {Mail(1, 1, 2)});
    UiScript script;
    script.WhenSheet([](SheetDriver& s) {
        const HWND page = s.Page();
        const HWND list = GetDlgItem(page, kList);
        EXPECT_EQ(ComboDump(page, kSecond), "[2] 5 4");
        Choose(page, kFirst, 2);
        // The second was 2, which is now the first action, so it falls back to 4. The offer
        // changes too: 1 returns to it and 2 leaves it.
        EXPECT_EQ(ComboDump(page, kSecond), "1 5 [4]");
        EXPECT_EQ(Utf8(RowText(list, 0, 1)), "Удалять");
        EXPECT_EQ(Utf8(RowText(list, 0, 2)), "Пропускать");
        Choose(page, kSecond, 5);
        EXPECT_EQ(Utf8(RowText(list, 0, 2)), "Помещать на карантин");
        Choose(page, kFirst, 4);
        EXPECT_EQ(ComboDump(page, kSecond), "1 2 5 [4] (disabled)");
        // Leaving first action 4 enables the second combo again but does not bring back the 5
        // chosen earlier, since choosing 4 had already overwritten it. The second stays at 4.
        Choose(page, kFirst, 1);
        EXPECT_EQ(ComboDump(page, kSecond), "2 5 [4]");
        // A row chosen in the list shows its type in the combo.
        SelectRow(list, 2);
        // Rows count from 0, so row 2 is type 3. It was completed with the default pair 2 and 4,
        // which is why the first combo now has 2 selected.
        EXPECT_EQ(ComboDump(page, kType), "1 2 [3] 4 5 6 7");
        EXPECT_EQ(ComboDump(page, kFirst), "1 [2] 5 4");
        s.Ok();
    });
    ASSERT_EQ(sheet.DoModal(nullptr), IDOK);
    // The first eleven characters are just the line of type 1, including its line end. The pair 1
    // and 4 is what remains after the last change of the first action.
    EXPECT_EQ(MailListDump(sheet.GetList()).substr(0, 11), "1: {0,1,4}\n");
}

// "По умолчанию": No changes nothing, Yes sets all seven types to the table; the question is
// text 744 under caption 141.
TEST(MailBehaviourSheet, RestoreDefaults) {
    // Both given types differ from their defaults, and type 7 stands right after type 1, so the
    // final dump shows the reset values as well as the order of the list.
    Orvex::CMailAdvancedBehaviourSheet sheet({}, {Mail(1, 4, 4), Mail(7, 1, 2)});
    UiScript script;
    // The steps run in the order they are chained: the click raises the question, the next entry
    // answers it, and the following step looks at the sheet again. A box answer has to stand
    // directly after the step that raises it.
    script.WhenSheet([](SheetDriver& s) { DialogDriver(s.Page()).Click(kDefaults); })
        .AnswerMessageBox(IDNO)
        .WhenSheet([](SheetDriver& s) {
            // Row 0 still shows the loaded action 4, which proves that No left the list alone
            // before the button is clicked a second time.
            EXPECT_EQ(Utf8(RowText(GetDlgItem(s.Page(), kList), 0, 1)), "Пропускать");
            DialogDriver(s.Page()).Click(kDefaults);
        })
        .AnswerMessageBox(IDYES)
        .WhenSheet([](SheetDriver& s) {
            const HWND page = s.Page();
            EXPECT_EQ(Utf8(RowText(GetDlgItem(page, kList), 0, 1)), "Лечить");
            EXPECT_EQ(ComboDump(page, kFirst), "[1] 2 5 4");
            s.Ok();
        });
    ASSERT_EQ(sheet.DoModal(nullptr), IDOK);
    // Exactly two questions, one answered No and one Yes; a third box or a missing one fails here,
    // before the text of the first is read by index.
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_EQ(Utf8(script.asked()[0]),
              "message box: Корвейн | Вы действительно хотите восстановить параметры работы по "
              "умолчанию? В этом случае текущие параметры работы приложения не будут сохранены.");
    // The defaults are set in place. Types 1 and 7 keep the positions the caller gave them, and
    // the types that were absent follow in ascending order, so 7 comes before 2.
    EXPECT_EQ(
        MailListDump(sheet.GetList()),
        "1: {0,1,2}\n7: {0,5,2}\n2: {0,1,2}\n3: {0,2,4}\n4: {0,2,4}\n5: {0,2,4}\n6: {0,2,4}\n");
}

// Showing type 6 adds {6, [{0, 3}]}; a changed action and Cancel leave the caller alone; rows
// and combo follow each other.
TEST(WebBehaviourSheet, CompletesListsAndCancelKeepsTheCaller) {
    // One caller list serves both passes. The OK pass runs first, so the Cancel pass would also
    // show a change that the first one had leaked into it.
    const TA::WebList caller{Web(1, 2)};
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        Orvex::CAdvancedBehaviourSheet sheet({}, caller);
        UiScript script;
        script.WhenSheet([ok](SheetDriver& s) {
            const HWND page = s.Page();
            const HWND list = GetDlgItem(page, kList);
            EXPECT_EQ(ComboDump(page, kFirst), "1 3 [2]");
            EXPECT_EQ(Utf8(RowText(list, 0, 1)), "Разрешить загрузку");
            EXPECT_EQ(Utf8(RowText(list, 5, 1)), "Запретить загрузку и поместить на карантин");
            // Selecting row 5 moves the combo to type 6, so the action chosen next must land on
            // type 6 and not on type 1, which was shown before. The expected dump has "6: {0,2}"
            // where the default is 3.
            SelectRow(list, 5);
            EXPECT_EQ(ComboDump(page, kType), "1 2 3 4 5 [6] 7");
            Choose(page, kFirst, 2);
            EXPECT_EQ(Utf8(RowText(list, 5, 1)), "Разрешить загрузку");
            Choose(page, kType, 2);
            EXPECT_EQ(SelectedRow(list), 1);
            EXPECT_EQ(ComboDump(page, kType), "1 [2] 3 4 5 6 7");
            if (ok) {
                s.Ok();
            } else {
                s.Cancel();
            }
        });
        const INT_PTR result = sheet.DoModal(nullptr);
        // A modal property sheet returns 0 when it is cancelled, not IDCANCEL, and a positive
        // value when changes were accepted.
        EXPECT_EQ(result, ok ? IDOK : 0);
        EXPECT_EQ(WebListDump(caller), "1: {0,2}\n");
        if (ok) {
            EXPECT_EQ(WebListDump(sheet.GetList()),
                      "1: {0,2}\n2: {0,1}\n3: {0,1}\n4: {0,1}\n5: {0,1}\n6: {0,2}\n7: {0,3}\n");
        }
    }
}

// No and then Yes on a list whose two types both differ from the defaults: type 1 goes from 2 to 1
// and type 6 from 1 to 3. As in the mail sheet, the given types keep their places and the absent
// ones follow.
TEST(WebBehaviourSheet, RestoreDefaults) {
    Orvex::CAdvancedBehaviourSheet sheet({}, {Web(1, 2), Web(6, 1)});
    UiScript script;
    script.WhenSheet([](SheetDriver& s) { DialogDriver(s.Page()).Click(kDefaults); })
        .AnswerMessageBox(IDNO)
        .WhenSheet([](SheetDriver& s) { DialogDriver(s.Page()).Click(kDefaults); })
        .AnswerMessageBox(IDYES)
        .WhenSheet([](SheetDriver& s) {
            EXPECT_EQ(ComboDump(s.Page(), kFirst), "[1] 3 2");
            s.Ok();
        });
    ASSERT_EQ(sheet.DoModal(nullptr), IDOK);
    EXPECT_EQ(WebListDump(sheet.GetList()),
              "1: {0,1}\n6: {0,3}\n2: {0,1}\n3: {0,1}\n4: {0,1}\n5: {0,1}\n7: {0,3}\n");
}

// The mail security sheet, its pages never shown: what it loads is stored back, by the tables.
TEST(MailSettingsSheet, PagesNeverShownStoreTheirLoadedValues) {
    // Loaded action pairs and the pairs expected back. Pairs such as 1/2 and 2/4 return unchanged,
    // while others are mapped to a choice of the page: infected 3/2 returns as 3/3, suspicious 3/2
    // as 4/4 but 3/4 as 3/3, so there the second action counts too. The unknown pair 9/9 ends as
    // 3/3 for infected and 4/4 for suspicious objects.
    const struct {
        LONG infectedFirst, infectedSecond, suspiciousFirst, suspiciousSecond;
        LONG storedInfected[2];
        LONG storedSuspicious[2];
    } cases[] = {
        {3, 2, 3, 2, {3, 3}, {4, 4}}, {1, 2, 5, 4, {1, 2}, {5, 4}}, {2, 4, 2, 4, {2, 4}, {2, 4}},
        {4, 4, 3, 4, {4, 4}, {3, 3}}, {9, 9, 9, 9, {3, 3}, {4, 4}},
    };
    for (const auto& c : cases) {
        // Joins the four actions into one decimal number that names the failing case; the first
        // row gives 3232.
        SCOPED_TRACE(c.infectedFirst * 1000 + c.infectedSecond * 100 + c.suspiciousFirst * 10 +
                     c.suspiciousSecond);
        S::MailTrafficMonitorSettings record;
        record.InfectedFirstAction.value.ActionType = c.infectedFirst;
        record.InfectedSecondAction.value.ActionType = c.infectedSecond;
        record.SuspiciousFirstAction.value.ActionType = c.suspiciousFirst;
        record.SuspiciousSecondAction.value.ActionType = c.suspiciousSecond;
        record.ScanType.value = 4;
        record.ScanExtensionMasks.value = {L"*.exe", L"*.com", L"*.bat"};
        // One byte over 10 MB. The page keeps whole megabytes, so the extra byte is dropped and 10
        // << 20 is expected back.
        record.SizeLimit.value = (10u << 20) + 1;
        record.TimeLimit.value = 120;
        Orvex::CMailSettingsSheet sheet({}, record);
        // Stores without DoModal, so there are no controls to read and the pages have to store
        // from the values they loaded. GetSettings is read only after this call.
        sheet.StorePages();
        const S::MailTrafficMonitorSettings& stored = sheet.GetSettings();
        EXPECT_EQ(stored.InfectedFirstAction.value.ActionType, c.storedInfected[0]);
        EXPECT_EQ(stored.InfectedSecondAction.value.ActionType, c.storedInfected[1]);
        EXPECT_EQ(stored.SuspiciousFirstAction.value.ActionType, c.storedSuspicious[0]);
        EXPECT_EQ(stored.SuspiciousSecondAction.value.ActionType, c.storedSuspicious[1]);
        EXPECT_EQ(stored.ScanType.value, 4);
        EXPECT_EQ(stored.ScanExtensionMasks.value, record.ScanExtensionMasks.value);
        EXPECT_EQ(stored.SizeLimit.value, 10u << 20);
        EXPECT_EQ(stored.TimeLimit.value, 120u);
    }
}

// The three pages as a person sees and edits them; a locked list is never written back.
TEST(MailSettingsSheet, PagesShowAndStore) {
    S::MailTrafficMonitorSettings record;
    record.ScanType.value = 2;
    record.ScanExtensionMasks.value = {L"*.doc"};
    record.ScanArchived.value = true;
    record.ScanOle.value = false;
    record.InfectedFirstAction.value.ActionType = 3;
    record.InfectedSecondAction.value.ActionType = 2;
    record.SuspiciousFirstAction.value.ActionType = 3;
    record.SuspiciousSecondAction.value.ActionType = 2;
    record.SizeLimit.value = (10u << 20) + 1;
    record.UseSizeLimit.value = true;
    record.UseTimeLimit.value = false;
    // The value list stays empty while the policy's list has an entry, so the two can be told
    // apart after OK: anything found in the value must have been written by the sheet.
    record.AdvancedActions.locked = true;
    record.AdvancedActions.policyValue = {Mail(3, 2, 4)};
    Orvex::CMailSettingsSheet sheet({}, record);
    UiScript script;
    script
        .WhenSheet([](SheetDriver& s) {
            DialogDriver page = s.PageDriver();
            EXPECT_TRUE(page.Checked(525));
            EXPECT_EQ(Utf8(page.Text(496)), "*.doc");
            EXPECT_FALSE(IsWindowEnabled(page.Item(208)));
            EXPECT_TRUE(page.Checked(528));
            EXPECT_FALSE(page.Checked(532));
            // Button 208 is enabled only for the choice made by radio 527, which is stored as scan
            // type 4. The loaded type 2 showed the mask text but kept the button disabled.
            page.Click(527);
            page.Pump();
            EXPECT_TRUE(IsWindowEnabled(page.Item(208)));
            // A mask text with a comma, two blanks and two semicolons.
            SetDlgItemTextW(page.dialog(), 496, L"*.a, *.b  ;; *.c");
            s.SelectTab(1);
        })
        .WhenSheet([](SheetDriver& s) {
            DialogDriver page = s.PageDriver();
            // The page driver is fetched anew after each tab change because the pages reuse
            // control ids: 208 edits masks on the first page and per-type actions on this one, and
            // 496 is the mask text there but the time edit on the third.
            EXPECT_TRUE(page.Checked(538)) << "3/2 shows the recommended action";
            EXPECT_TRUE(page.Checked(540)) << "3/2 shows skipping";
            EXPECT_FALSE(page.Checked(537));
            EXPECT_FALSE(IsWindowEnabled(page.Item(208)));
            // Choosing actions by threat type swaps what can be edited: button 208 becomes
            // available and the plain choices such as 533 are disabled.
            page.Click(537);
            page.Pump();
            EXPECT_TRUE(IsWindowEnabled(page.Item(208)));
            EXPECT_FALSE(IsWindowEnabled(page.Item(533)));
            page.Click(208);
        })
        .WhenTitled(L"Выбор действий в зависимости от типа угроз",
                    [](DialogDriver& d) {
                        // The dialog that opened is itself a property sheet, run modally inside
                        // the outer one. It has to be closed here before the next step can go on
                        // with the outer sheet.
                        SheetDriver inner(d.dialog());
                        Choose(inner.Page(), kFirst, 1);
                        inner.Ok();
                    })
        .WhenSheet([](SheetDriver& s) { s.SelectTab(2); })
        .WhenSheet([](SheetDriver& s) {
            DialogDriver page = s.PageDriver();
            // The loaded 10485761 bytes are shown as whole megabytes.
            EXPECT_EQ(Utf8(page.Text(544)), "10");
            EXPECT_FALSE(IsWindowEnabled(page.Item(496)));
            EXPECT_TRUE(IsWindowEnabled(page.Item(544)));
            // The edits stay within 1 to 999.
            SetDlgItemTextW(page.dialog(), 544, L"5000");
            // The text is read straight after it is set, without pumping messages: the change
            // notification is sent synchronously, so the page has already corrected 5000 when
            // SetDlgItemTextW returns.
            EXPECT_EQ(Utf8(page.Text(544)), "999");
            s.Ok();
        });
    ASSERT_EQ(sheet.DoModal(nullptr), IDOK);
    EXPECT_TRUE(script.done());
    const S::MailTrafficMonitorSettings& stored = sheet.GetSettings();
    EXPECT_EQ(stored.ScanType.value, 4);
    // Commas and semicolons both separate masks, blanks around a mask are trimmed and the empty
    // part between two semicolons yields no mask.
    EXPECT_EQ(stored.ScanExtensionMasks.value, (std::vector<std::wstring>{L"*.a", L"*.b", L"*.c"}));
    // Choosing actions by type does not erase the plain ones. They are stored as the page showed
    // them, so 3/2 becomes 3/3 here and 4/4 for suspicious objects, as in the table of the
    // previous test.
    EXPECT_EQ(stored.InfectedFirstAction.value.ActionType, 3);
    EXPECT_EQ(stored.InfectedSecondAction.value.ActionType, 3);
    EXPECT_EQ(stored.SuspiciousFirstAction.value.ActionType, 4);
    EXPECT_EQ(stored.SuspiciousSecondAction.value.ActionType, 4);
    EXPECT_TRUE(stored.UseAdvancedActions.value);
    EXPECT_TRUE(stored.AdvancedActions.value.empty()) << "a locked list is never written back";
    // 999 << 20 is 1047527424 bytes, the largest limit the edit admits, and it still fits in 32
    // bits.
    EXPECT_EQ(stored.SizeLimit.value, 999u << 20);
}

// "Изменить..." opens the extension-mask dialog on the masks of the page's text: its OK joins
// the edited list into the text, its Cancel leaves the text as it was.
TEST(MailSettingsSheet, ExtensionsDialog) {
    S::MailTrafficMonitorSettings record;
    // Scan type 4 makes the mask button 208 available; with another type the click below could not
    // open the dialog.
    record.ScanType.value = 4;
    record.ScanExtensionMasks.value = {L"*.a", L"*.b"};
    Orvex::CMailSettingsSheet sheet({}, record);
    UiScript script;
    script.WhenSheet([](SheetDriver& s) { s.PageDriver().Click(208); })
        .WhenDialog(123,
                    [](DialogDriver& d) {
                        EXPECT_EQ(snapcore_test::ColumnTexts(d.Item(1050), 0),
                                  (std::vector<std::wstring>{L"*.a", L"*.b"}));
                        // Inside the dialog, 208 is the button that adds the typed text to the
                        // list. A bare "x" is completed to the mask "*.x", as the joined text
                        // shows afterwards.
                        SetDlgItemTextW(d.dialog(), 1049, L"x");
                        d.Click(208);
                    })
        .WhenDialog(123, [](DialogDriver& d) { d.Click(IDOK); })
        .WhenSheet([](SheetDriver& s) {
            EXPECT_EQ(Utf8(s.PageDriver().Text(496)), "*.a; *.b; *.x");
            s.PageDriver().Click(208);
        })
        .WhenDialog(123,
                    [](DialogDriver& d) {
                        // Adds a mask and then cancels, so "*.y" must appear neither in the page's
                        // text nor in the stored masks.
                        SetDlgItemTextW(d.dialog(), 1049, L"y");
                        d.Click(208);
                    })
        .WhenDialog(123, [](DialogDriver& d) { d.Click(IDCANCEL); })
        .WhenSheet([](SheetDriver& s) {
            EXPECT_EQ(Utf8(s.PageDriver().Text(496)), "*.a; *.b; *.x") << "Cancel changes nothing";
            s.Ok();
        });
    ASSERT_EQ(sheet.DoModal(nullptr), IDOK);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(sheet.GetSettings().ScanExtensionMasks.value,
              (std::vector<std::wstring>{L"*.a", L"*.b", L"*.x"}));
}

// The web sheet: 0x800000 shown as 8 and 999 stored as 999 << 20, a bad number stopping the
// exchange of the later fields, the actions and a locked list.
TEST(WebSettingsSheet, PagesShowAndStore) {
    S::WebTrafficMonitorSettings record;
    // 0x800000 is 8388608, which is 8 << 20, so the size edit shows 8. The threshold further down
    // is not scaled and shows 2048 as it is.
    record.SizeLimit.value = 0x800000;
    record.InfectedAction.value.ActionType = 2;
    record.SuspiciousAction.value.ActionType = 3;
    record.ScanPlainMail.value = true;
    record.EnableFinalByteScanningMode.value = false;
    record.FinalByteScanningModeSizeThreshold.value = 2048;
    record.AdvancedActions.value = {Web(1, 2)};
    Orvex::CWebSettingsSheet sheet({}, record);
    UiScript script;
    script
        .WhenSheet([](SheetDriver& s) {
            EXPECT_TRUE(s.PageDriver().Checked(530));
            s.SelectTab(1);
        })
        .WhenSheet([](SheetDriver& s) {
            DialogDriver page = s.PageDriver();
            EXPECT_TRUE(page.Checked(534));
            EXPECT_TRUE(page.Checked(536));
            // The two plain actions are changed before the choice by type disables them. They are
            // expected in the stored record as 1 and 2 all the same, so disabling a control does
            // not drop its value.
            page.Click(533);
            page.Click(206);
            page.Click(537);
            page.Pump();
            EXPECT_FALSE(IsWindowEnabled(page.Item(533)));
            page.Click(208);
        })
        .WhenTitled(L"Выбор действий в зависимости от типа угроз",
                    [](DialogDriver& d) {
                        SheetDriver inner(d.dialog());
                        Choose(inner.Page(), kFirst, 3);
                        inner.Ok();
                    })
        .WhenSheet([](SheetDriver& s) { s.SelectTab(2); })
        .WhenSheet([](SheetDriver& s) {
            DialogDriver page = s.PageDriver();
            EXPECT_EQ(Utf8(page.Text(544)), "8");
            EXPECT_EQ(Utf8(page.Text(552)), "2048");
            EXPECT_FALSE(IsWindowEnabled(page.Item(552)));
            SetDlgItemTextW(page.dialog(), 544, L"999");
            // Seven digits distinguish limiting from cutting: 1234567 becomes 999999, the upper
            // bound, and not the first six digits. The edit is disabled, yet its text is still
            // corrected and later stored.
            SetDlgItemTextW(page.dialog(), 552, L"1234567");
            EXPECT_EQ(Utf8(page.Text(552)), "999999");
            s.Ok();
        });
    ASSERT_EQ(sheet.DoModal(nullptr), IDOK);
    EXPECT_TRUE(script.done());
    const S::WebTrafficMonitorSettings& stored = sheet.GetSettings();
    EXPECT_EQ(stored.SizeLimit.value, 999u << 20);
    EXPECT_EQ(stored.FinalByteScanningModeSizeThreshold.value, 999999u);
    EXPECT_EQ(stored.InfectedAction.value.ActionType, 1);
    EXPECT_EQ(stored.SuspiciousAction.value.ActionType, 2);
    EXPECT_TRUE(stored.UseAdvancedActions.value);
    EXPECT_TRUE(stored.ScanPlainMail.value);
    // Unlike the locked list of the mail test, this one is written back: type 1 carries the action
    // chosen in the inner sheet and the absent types were completed with their defaults.
    EXPECT_EQ(WebListDump(stored.AdvancedActions.value),
              "1: {0,3}\n2: {0,1}\n3: {0,1}\n4: {0,1}\n5: {0,1}\n6: {0,3}\n7: {0,3}\n");

    // A locked list shows the policy's list and is never written back.
    S::WebTrafficMonitorSettings locked;
    locked.AdvancedActions.locked = true;
    locked.AdvancedActions.policyValue = {Web(4, 3)};
    // The page object is used without a window: loading, reading the list and storing work on its
    // own data.
    Orvex::CWebProtActions actions({});
    actions.LoadSettings(locked);
    EXPECT_EQ(WebListDump(actions.list()), "4: {0,3}\n");
    S::WebTrafficMonitorSettings written = locked;
    actions.GetValues(written);
    EXPECT_TRUE(written.AdvancedActions.value.empty());
}

// The page's own window procedure, kept while the test has replaced it. It is a global because a
// window procedure gets no pointer to the test, and it must be set before messages are passed on.
WNDPROC g_pageProcedure = nullptr;

// The page's procedure without the edits' change notifications (that would correct the text).
LRESULT WithoutEditChanges(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The notification code is the high word of wparam, whichever edit sent it, so this silences
    // all edits of the page while other commands still get through.
    if (message == WM_COMMAND && HIWORD(wparam) == EN_CHANGE) return 0;
    return CallWindowProcW(g_pageProcedure, window, message, wparam, lparam);
}

// An edit without a valid number stops the exchange: the later fields keep their values.
TEST(WebSettingsSheet, BadNumberStopsTheExchange) {
    S::WebTrafficMonitorSettings record;
    // The size limit starts switched off and its box is checked below, so the result tells whether
    // the exchange got as far as this field.
    record.UseSizeLimit.value = false;
    // Declared before the sheet that shows it, so the sheet is destroyed first, while the page
    // still exists. As a local object the page must not delete itself, hence auto delete is turned
    // off before the sheet is made.
    Orvex::CWebProtAux aux({});
    aux.SetAutoDelete(false);
    aux.LoadSettings(record);
    snapcore_test::ModelessSheet modeless({&aux});
    const HWND page = aux.m_hWnd;
    ASSERT_NE(page, nullptr);
    // CheckDlgButton changes the box without telling the page, so the click notification is sent
    // by hand and the page reacts as it would to a person.
    CheckDlgButton(page, 542, BST_CHECKED);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(542, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, 542)));
    CheckDlgButton(page, 541, BST_UNCHECKED);
    // An empty time edit: the exchange stops there.
    g_pageProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(page, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WithoutEditChanges)));
    // Setting the text sends EN_CHANGE to the page at once. With the replaced procedure in place
    // the edit really stays empty; it is put back right afterwards so that the exchange runs with
    // the page's own procedure.
    SendDlgItemMessageW(page, 496, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    SetWindowLongPtrW(page, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_pageProcedure));
    // Starts as a copy of the record, so a field the exchange never reached keeps the record's
    // value: the size limit stays off although its box is checked, and the time limit stays 60
    // instead of turning into 0.
    S::WebTrafficMonitorSettings out = record;
    aux.GetValues(out);
    EXPECT_FALSE(out.UseTimeLimit.value) << "fields before the bad one are taken";
    EXPECT_FALSE(out.UseSizeLimit.value) << "fields after it are not";
    EXPECT_EQ(out.TimeLimit.value, 60u);
}

}  // namespace

namespace {

// Every page of the sheet run modally, as its accessible tree, one after the other.
template <class Sheet>
std::string DescribePages(Sheet& sheet, int pages) {
    std::string dump;
    UiScript script;
    // Two steps per page, one to select the tab and the next to describe the page then shown. The
    // index is captured by value because the loop is over when the steps run; the dump is captured
    // by reference because they fill it during DoModal.
    for (int i = 0; i < pages; ++i) {
        script.WhenSheet([i](SheetDriver& s) { s.SelectTab(i); })
            .WhenSheet([&dump](SheetDriver& s) {
                dump += Utf8(platform::ui_host::Describe(s.Page())) + "\n";
            });
    }
    // Closes the sheet after the last page; without this step DoModal would not return. Cancel
    // also means that nothing is stored.
    script.WhenSheet([](SheetDriver& s) { s.Cancel(); });
    sheet.DoModal(nullptr);
    EXPECT_TRUE(script.done());
    return dump;
}

// Catches a control, text, state or lock of the security sheets' pages and of the per-threat-type
// pages changed unseen: their accessible trees as golden dumps (a locked infected action on the
// mail sheet, a locked time limit on the web one).
TEST(TrafficSheets, GoldenDumps) {
    S::MailTrafficMonitorSettings mail;
    mail.InfectedFirstAction.locked = true;
    mail.ScanType.value = 4;
    mail.ScanExtensionMasks.value = {L"*.exe", L"*.doc"};
    Orvex::CMailSettingsSheet mailSheet({}, mail);
    std::string dump = DescribePages(mailSheet, 3);
    EXPECT_EQ(dump, snapcore_test::Golden("mail_security_sheet.tree", dump)) << dump;
    S::WebTrafficMonitorSettings web;
    web.UseTimeLimit.locked = true;
    Orvex::CWebSettingsSheet webSheet({}, web);
    dump = DescribePages(webSheet, 3);
    EXPECT_EQ(dump, snapcore_test::Golden("web_security_sheet.tree", dump)) << dump;
    Orvex::CMailAdvancedBehaviourSheet mailTypes({}, {Mail(3, 2, 4)});
    // These sheets have a single page. The mail dump comes first and the web one is appended, so
    // one golden file covers both and their order matters.
    dump = DescribePages(mailTypes, 1);
    Orvex::CAdvancedBehaviourSheet webTypes({}, {Web(6, 1)});
    dump += DescribePages(webTypes, 1);
    EXPECT_EQ(dump, snapcore_test::Golden("traffic_types_sheets.tree", dump)) << dump;
}

}  // namespace
