// The extension-mask and exclusion list dialogs driven as a person does: typed names refused
// with their messages, rows added, deleted and replaced, the buttons' states, the help topics;
// and the list texts the pages keep.
#include "list_dialogs.h"

#include "list_texts.h"
#include "module.h"

#include "controls/list_view.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Orvex::TreePane;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::InputDriver;
using platform::testing::ui::UiScript;
using Strings = std::vector<std::wstring>;

// Reads column 0 from the top row down, so a comparison with the result checks the order shown as
// well as the names. Each text passes through CellText's default buffer of 256 characters.
Strings Rows(HWND list) { return pane_test::ColumnTexts(list, 0); }

// Adds one row to the selection by message. Rows selected earlier stay selected, which the tests
// use to delete several at once, and no NM_CLICK goes with it, so a test that needs the dialog to
// notice follows up with NotifyClick.
void Select(HWND list, int row) {
    LVITEMW state{};
    // The mask limits the change to the selection bit; the row's other state, such as focus, is
    // left alone.
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&state));
}

// A click on the row's text (the list's own selection follows, then NM_CLICK).
void ClickRow(HWND list, int row, DWORD time) {
    RECT rect{};
    // LVM_GETITEMRECT reads the wanted part of the row from rect.left and then overwrites the
    // structure with the rectangle, so this must be set before the message is sent.
    rect.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
    // A point 4 pixels inside the text and halfway down the row: with top 20 and bottom 36 the
    // click lands at y 28.
    POINT point{rect.left + 4, (rect.top + rect.bottom) / 2};
    // The rectangle is in the list's client coordinates, while the click is given in screen
    // coordinates.
    ClientToScreen(list, &point);
    InputDriver input(GetCurrentThreadId(), time);
    input.Click(point);
}

// The NM_CLICK a click anywhere in the list sends, without changing its selection.
void NotifyClick(HWND dialog) {
    NMHDR header{};
    header.hwndFrom = GetDlgItem(dialog, 1050);
    header.idFrom = 1050;
    header.code = static_cast<UINT>(NM_CLICK);
    // Sent rather than posted, so the dialog has handled the notification before the caller's next
    // line runs. The id goes both in wParam and in the header, as a real list view sends it.
    SendMessageW(dialog, WM_NOTIFY, 1050, reinterpret_cast<LPARAM>(&header));
}

bool Enabled(DialogDriver& d, int id) { return IsWindowEnabled(d.Item(id)) != FALSE; }

// The line the script records for a message box: caption text 5051, a bar, then the message. Both
// come from the same resources the dialog uses, so a match shows that the right message was
// chosen, not that its wording is right; the Texts test pins the wording of several.
std::wstring Box(UINT text) { return L"message box: " + LoadText(5051) + L" | " + LoadText(text); }

// Catches masks let through that the dialog refuses, refusals that still change the list, and a
// missing "*." prefix.
TEST(ExtensionsDialog, TypedExtensions) {
    // "exe" counts as a duplicate because it is compared after the prefix is added, as "*.exe".
    // "EXE" becomes "*.EXE" and is accepted, so the comparison heeds case.
    const struct {
        const char* label;
        std::wstring typed;
        UINT message;  // 0: added
    } cases[] = {
        {"empty", L"", 5047},        {"duplicate", L"exe", 5048}, {"full stop", L".tmp", 5050},
        {"blank", L"t mp", 5050},    {"colon", L"a:b", 5050},     {"slash", L"a/b", 5050},
        {"semicolon", L"a;b", 5050}, {"quote", L"a\"", 5050},     {"pipe", L"a|b", 5050},
        {"new", L"tmp", 0},          {"mask chars", L"do?", 0},   {"case differs", L"EXE", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Strings masks{L"*.exe"};
        // The dialog is given the vector's address and edits it directly, so the vector is
        // declared first and outlives the dialog.
        ExtensionsDlg dialog(4097, &masks);
        UiScript script;
        Strings rows;
        std::wstring edit;
        // The steps are queued before DoModal, which does not return until the dialog closes. They
        // run in this order while it is open.
        script.WhenDialog(123, [&](DialogDriver& d) {
            SetDlgItemTextW(d.dialog(), 1049, c.typed.c_str());
            // The command is sent straight to the dialog instead of clicking the button.
            // "Добавить" is disabled while the edit is empty, so a click could not reach the check
            // for an empty name.
            SendMessageW(d.dialog(), WM_COMMAND, MAKEWPARAM(208, BN_CLICKED),
                         reinterpret_cast<LPARAM>(d.Item(208)));
        });
        // The box opens between the two dialog steps, so its answer is queued between them, and
        // only for the cases that expect a refusal.
        if (c.message != 0) script.AnswerMessageBox(IDOK);
        script.WhenDialog(123, [&](DialogDriver& d) {
            // The controls are gone once DoModal returns, so their contents are copied out before
            // the click that closes the dialog.
            rows = Rows(d.Item(1050));
            edit = d.Text(1049);
            d.Click(IDOK);
        });
        EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
        if (c.message != 0) {
            // An assertion, because the next line indexes the first record.
            ASSERT_EQ(script.asked().size(), 1u);
            EXPECT_EQ(script.asked()[0], Box(c.message));
            EXPECT_EQ(masks, Strings{L"*.exe"});
            EXPECT_EQ(rows, Strings{L"*.exe"});
            EXPECT_EQ(edit, c.typed) << "a refused text stays to be mended";
        } else {
            EXPECT_TRUE(script.asked().empty());
            const Strings expected{L"*.exe", L"*." + c.typed};
            EXPECT_EQ(masks, expected);
            EXPECT_EQ(rows, expected) << "appended as the last row";
            EXPECT_EQ(edit, L"");
        }
    }
}

// Several rows deleted at once; "ОК" disabled once the list is empty; "Добавить" only while
// something is typed; a keyboard selection leaves "Удалить" as it was until a click.
TEST(ExtensionsDialog, DeleteAndButtonStates) {
    Strings masks{L"*.a", L"*.b", L"*.c", L"*.d"};
    ExtensionsDlg dialog(8193, &masks);
    UiScript script;
    // Each flag starts at the opposite of the value expected below, so a step that did not run
    // makes the test fail instead of passing unnoticed.
    bool deleteAtStart = true;
    bool deleteAfterKeys = true;
    bool deleteAfterClick = false;
    bool addEmpty = true;
    bool addTyped = false;
    bool okEmpty = true;
    Strings left;
    script
        .WhenDialog(123,
                    [&](DialogDriver& d) {
                        deleteAtStart = Enabled(d, 338);
                        // The arrow keys go to the focused window, so the list takes the focus
                        // first.
                        SetFocus(d.Item(1050));
                        d.Press(VK_DOWN).Press(VK_DOWN);
                    })
        .WhenDialog(123,
                    [&](DialogDriver& d) {
                        deleteAfterKeys = Enabled(d, 338);
                        // The click's effect on the button is read in the next step, once the
                        // dialog has dealt with the input.
                        ClickRow(d.Item(1050), 1, 50'000);
                    })
        .WhenDialog(123,
                    [&](DialogDriver& d) {
                        deleteAfterClick = Enabled(d, 338);
                        // Row 1 is still selected from the click, so adding row 3 makes the
                        // deletion take "*.b" and "*.d" and leave "*.a" and "*.c".
                        Select(d.Item(1050), 3);
                        d.Click(338);
                    })
        .WhenDialog(123,
                    [&](DialogDriver& d) {
                        left = Rows(d.Item(1050));
                        addEmpty = Enabled(d, 208);
                        d.Click(1049).Type(L"x");
                    })
        .WhenDialog(123,
                    [&](DialogDriver& d) {
                        addTyped = Enabled(d, 208);
                        for (int row = 0; row < 2; ++row) Select(d.Item(1050), row);
                        // Selecting by message sends no click, and the state of "Удалить" follows
                        // clicks, so the notification is sent before the button is used.
                        NotifyClick(d.dialog());
                        d.Click(338);
                    })
        .WhenDialog(123, [&](DialogDriver& d) {
            okEmpty = Enabled(d, IDOK);
            // With "ОК" disabled, the dialog is left through Cancel.
            d.Click(IDCANCEL);
        });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    EXPECT_FALSE(deleteAtStart);
    EXPECT_FALSE(deleteAfterKeys) << "keyboard selection";
    EXPECT_TRUE(deleteAfterClick);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(left, (Strings{L"*.a", L"*.c"}));
    EXPECT_FALSE(addEmpty);
    EXPECT_TRUE(addTyped);
    EXPECT_FALSE(okEmpty) << "an empty list cannot be confirmed";
    // Cancel does not bring the rows back: the deletions were made in the caller's vector as they
    // happened.
    EXPECT_TRUE(masks.empty()) << "edited in place";
}

// "По умолчанию" asks first: Cancel keeps the list, OK gives the default list token by token.
TEST(ExtensionsDialog, DefaultList) {
    // Cancel and OK here answer the question box; the dialog itself is closed with OK in both
    // rounds.
    for (const int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer);
        Strings masks{L"*.mine"};
        ExtensionsDlg dialog(513, &masks);
        UiScript script;
        Strings rows;
        script.WhenDialog(123, [](DialogDriver& d) { d.Click(1005); })
            .AnswerMessageBox(answer)
            .WhenDialog(123, [&](DialogDriver& d) {
                rows = Rows(d.Item(1050));
                d.Click(IDOK);
            });
        EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0], Box(5196));
        if (answer == IDCANCEL) {
            EXPECT_EQ(masks, Strings{L"*.mine"});
            continue;
        }
        // The size is asserted before index 12 is used. The samples take the first, thirteenth and
        // last masks; the thirteenth shows that a trailing "*" survives the splitting.
        ASSERT_EQ(masks.size(), 119u);
        EXPECT_EQ(masks.front(), L"*.386");
        EXPECT_EQ(masks[12], L"*.clas*");
        EXPECT_EQ(masks.back(), L"*.xltx");
        EXPECT_EQ(rows, masks);
    }
}

// Help topics of both kinds of dialog by task type, asked on F1.
TEST(ListDialogs, HelpTopics) {
    // The topic depends on both the task type and the dialog. For 4097 the object and threat
    // dialogs share 11098, while the other two types tell them apart.
    const struct {
        LONG task;
        int masks;
        int objects;
        int threats;
    } cases[] = {
        {4097, 11093, 11098, 11098}, {513, 82101, 82099, 82100}, {8193, 14424, 14440, 14441}};
    for (const auto& c : cases) {
        Strings items;
        ExtensionsDlg masks(c.task, &items);
        ObjectExcludeDlg objects(c.task, &items);
        ThreatExcludeDlg threats(c.task, &items);
        EXPECT_EQ(masks.GetHelpTopic(), c.masks);
        EXPECT_EQ(objects.GetHelpTopic(), c.objects);
        EXPECT_EQ(threats.GetHelpTopic(), c.threats);
        // F1 is pressed in the threat dialog alone; the topics of the other two are checked
        // through GetHelpTopic.
        UiScript script;
        script.WhenDialog(158, [](DialogDriver& d) { d.Press(VK_F1); })
            .Answer(platform::ui_host::QuestionKind::kHelp, {IDOK, L""})
            .WhenDialog(158, [](DialogDriver& d) { d.Click(IDCANCEL); });
        EXPECT_EQ(threats.DoModal(nullptr), IDCANCEL);
        ASSERT_EQ(script.asked().size(), 1u);
        // Only the end of the record is compared, for example "help.chm#82100" for task 513, so
        // the folder of the help file does not matter.
        const std::wstring end = L"help.chm#" + std::to_wstring(c.threats);
        const std::wstring& asked = script.asked()[0];
        // Guards the subtraction below, which is unsigned and would wrap round for a record
        // shorter than the expected ending.
        ASSERT_GE(asked.size(), end.size());
        EXPECT_EQ(asked.substr(asked.size() - end.size()), end);
    }
}

// Each dialog's refusals, and the characters only the threat list takes; an exact comparison.
TEST(ExcludeDialogs, TypedNames) {
    // One table serves both dialogs. "a:b" is refused as an object name while "Virus:Win32" is
    // accepted as a threat, and "OLD" goes in beside "old" because case counts.
    const struct {
        const char* label;
        bool threats;
        std::wstring typed;
        UINT message;  // 0: added
    } cases[] = {
        {"object empty", false, L"", 5046},        {"object colon", false, L"a:b", 5077},
        {"object slash", false, L"a/b", 5077},     {"object duplicate", false, L"old", 5078},
        {"object case", false, L"OLD", 0},         {"object mask", false, L"*.t m?", 0},
        {"threat empty", true, L"", 5044},         {"threat duplicate", true, L"old", 5045},
        {"threat colon", true, L"Virus:Win32", 0}, {"threat slash", true, L"a/b\\c", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Strings names{L"old"};
        // Both dialogs are built over the same vector, but only the one the case names is shown,
        // so the other changes nothing.
        ObjectExcludeDlg objects(8193, &names);
        ThreatExcludeDlg threats(8193, &names);
        // The cast gives both branches a common base type, so the reference binds to the dialog
        // itself and not to a copy.
        CListEditDialog& dialog = c.threats ? static_cast<CListEditDialog&>(threats) : objects;
        const int id = c.threats ? 158 : 124;
        UiScript script;
        int focused = 0;
        script.WhenDialog(id, [&](DialogDriver& d) {
            SetDlgItemTextW(d.dialog(), 1049, c.typed.c_str());
            SendMessageW(d.dialog(), WM_COMMAND, MAKEWPARAM(208, BN_CLICKED),
                         reinterpret_cast<LPARAM>(d.Item(208)));
        });
        if (c.message != 0) script.AnswerMessageBox(IDOK);
        script.WhenDialog(id, [&](DialogDriver& d) {
            // Read before the click on "ОК", which could move the focus itself.
            focused = d.FocusedId();
            d.Click(IDOK);
        });
        EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
        if (c.message != 0) {
            ASSERT_EQ(script.asked().size(), 1u);
            EXPECT_EQ(script.asked()[0], Box(c.message));
            EXPECT_EQ(names, Strings{L"old"});
            EXPECT_EQ(focused, 1049) << "the focus back on the edit";
        } else {
            EXPECT_TRUE(script.asked().empty());
            EXPECT_EQ(names, (Strings{L"old", c.typed}));
        }
    }
}

// New names on top while the vector keeps the order of entry; an empty name kept and not
// shown; "ОК" enabled for an empty list.
TEST(ExcludeDialogs, OrderAndEmptyNames) {
    Strings names{L"", L"first"};
    ObjectExcludeDlg dialog(4097, &names);
    UiScript script;
    Strings atStart;
    Strings rows;
    bool okEmpty = false;
    // Makes a script step that adds one name. The step runs later, inside DoModal, and holds just
    // the pointer, so the name must live that long; the string literals passed here do.
    const auto add = [](const wchar_t* name) {
        return [name](DialogDriver& d) {
            SetDlgItemTextW(d.dialog(), 1049, name);
            d.Click(208);
        };
    };
    script
        .WhenDialog(124,
                    [&](DialogDriver& d) {
                        atStart = Rows(d.Item(1050));
                        add(L"A")(d);
                    })
        .WhenDialog(124, add(L"B"))
        .WhenDialog(124, add(L"C"))
        .WhenDialog(124,
                    [&](DialogDriver& d) {
                        rows = Rows(d.Item(1050));
                        // The four rows are C, B, A and first, while the vector holds the empty
                        // name, first, A, B and C. A row's index is therefore not its place in the
                        // vector, and deletion has to map one to the other.
                        for (int row = 0; row < 4; ++row) Select(d.Item(1050), row);
                        NotifyClick(d.dialog());
                        d.Click(338);
                    })
        .WhenDialog(124, [&](DialogDriver& d) {
            okEmpty = Enabled(d, IDOK) && Rows(d.Item(1050)).empty();
            d.Click(IDOK);
        });
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(atStart, Strings{L"first"});
    EXPECT_EQ(rows, (Strings{L"C", L"B", L"A", L"first"}));
    EXPECT_TRUE(okEmpty);
    // The empty name had no row to select, so deleting all four rows leaves it in the vector.
    EXPECT_EQ(names, Strings{L""}) << "the empty name stays";
}

// Texts 5046, 5077, 5078 and the dialogs' captions and lead texts.
TEST(ExcludeDialogs, Texts) {
    // Written out in full because Box loads its expected text from the resources and would agree
    // with a wrong wording.
    EXPECT_EQ(LoadText(5046), L"Невозможно добавить пустое имя файла.");
    EXPECT_EQ(LoadText(5077), L"Имя файла не может содержать следующие символы: /\\<>:;|\"");
    EXPECT_EQ(LoadText(5078), L"Объект с таким именем уже присутствует в списке");
    EXPECT_EQ(LoadText(5044), L"Невозможно добавить пустое имя угрозы.");
    EXPECT_EQ(LoadText(5045), L"Угроза с таким именем уже присутствует в списке.");
    EXPECT_EQ(LoadText(5050),
              L"В расширении файла не может быть использован пробел и символы ;\"<|>./\\:");
}

// The list texts: "; " joins; ',', ';' and blanks split, empty pieces dropped.
TEST(ListText, JoinAndSplit) {
    EXPECT_EQ(JoinListItems({L"*.a", L"*.b"}), L"*.a; *.b");
    EXPECT_EQ(JoinListItems({}), L"");
    // The comma and the blank after it, like the doubled semicolon, leave an empty piece between
    // separators, and the last blank leaves one at the end; none of them appears in the result.
    EXPECT_EQ(SplitListText(L"*.a, *.b;;*.c "), (Strings{L"*.a", L"*.b", L"*.c"}));
    EXPECT_EQ(SplitListText(L" ;, "), Strings{});
}

}  // namespace
