// The message text editors run as a person uses them: OK only after an edit that leaves more
// than blanks, the macro popup, the locked and default-less states and the default templates.
#include "message_text_dialog.h"

#include "snapcore_test_support.h"

#include "consolesnap/module.h"
#include "ui_host/describe.h"
#include "ui_host/questions.h"

#include "kernel/codepage.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/menu_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/input.h"
#include "user/message.h"
#include "user/message_box.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::testing::ui::DialogDriver;
using platform::testing::ui::MenuDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Utf8;

// These numbers have to match the dialog resource: kDialog names the template given to CreateOf
// and the dialog a script step is meant for, the others are child controls looked up by id.
constexpr int kDialog = 116;
constexpr int kEdit = 1014;
constexpr int kMacro = 1015;
constexpr int kDefault = 557;

// The whole entry as the script records it in asked(): the kind of question, the caption, a bar
// and the sentence. A new wording in the resources has to be repeated here.
const std::wstring kRestoreQuestion =
    L"message box: Корвейн | Текст уведомления для данного события будет установлен по "
    L"умолчанию. Продолжить?";

bool Enabled(const DialogDriver& d, int id) { return IsWindowEnabled(d.Item(id)) != FALSE; }

// Picks the derived dialog that MakeDialog builds. The kind decides which default template is
// restored: type 0x1040 gives text 762 for the user and 778 for the administrator.
enum class Kind { kUser, kAdmin };

// The dialog works on the caller's own string, which OK overwrites, so the string has to outlive
// the dialog; the tests declare it first for that reason. The ConnectionHolder is
// default-constructed, as no test here sets up a connection.
std::unique_ptr<Orvex::MessageTextDlg> MakeDialog(Kind kind, std::wstring& text, bool locked,
                                                  bool defaultDisabled, LONG type) {
    if (kind == Kind::kUser) {
        return std::make_unique<Orvex::UserMsgTextDlg>(Orvex::ConnectionHolder(), text, locked,
                                                       defaultDisabled, type);
    }
    // Anything but kUser ends here, so a third kind would need a branch of its own.
    return std::make_unique<Orvex::AdminMsgTextDlg>(Orvex::ConnectionHolder(), text, locked,
                                                    defaultDisabled, type);
}

// Records the flags of each message box and hands the question on to the script.
class FlagsRecorder {
public:
    // SetQuestionHandler returns the handler it replaces. Keeping that one lets the lambda sit in
    // front of the script and still pass the question on to it.
    FlagsRecorder() {
        before_ = platform::ui_host::SetQuestionHandler(
            [this](
                const platform::ui_host::Question& q) -> std::optional<platform::ui_host::Answer> {
                // The flags are noted before the question is passed on, so they are kept even when
                // the handler behind gives no answer.
                flags.push_back(q.flags);
                return before_ ? before_(q) : std::nullopt;
            });
    }
    // Puts the earlier handler back, because the installed lambda holds this and must not be
    // called once the recorder is gone.
    ~FlagsRecorder() { platform::ui_host::SetQuestionHandler(std::move(before_)); }
    // A copy would restore the handler a second time, while the installed lambda would still write
    // to the original's flags.
    FlagsRecorder(const FlagsRecorder&) = delete;
    FlagsRecorder& operator=(const FlagsRecorder&) = delete;

    // One entry for each question in the order asked. The kind is not tested, so a help request
    // would add an entry too.
    std::vector<UINT> flags;

private:
    // May be empty, which is why the lambda tests it before the call.
    platform::ui_host::QuestionHandler before_;
};

// Opening leaves OK disabled although the text is valid; Enter in the edit is a new line, and
// a text of blanks and line breaks keeps OK disabled; a real character enables it, and OK
// stores the edit's text. Cancel after an edit leaves the caller's text as it was.
TEST(MessageTextDlg, OkOnlyAfterAnEdit) {
    std::wstring text = L"Событие %EVENT_TYPE%";
    // Filled by the first step and compared after DoModal, when there is no open dialog left to
    // describe.
    std::string dump;
    {
        auto dialog = MakeDialog(Kind::kAdmin, text, false, false, 0x1040);
        UiScript script;
        // What a step types or presses is checked in the step after it, once the dialog has
        // handled the input.
        script
            .WhenDialog(kDialog,
                        [&](DialogDriver& d) {
                            // Taken before any input, so the golden tree shows the dialog exactly
                            // as it opens.
                            dump = Utf8(platform::ui_host::Describe(d.dialog()));
                            EXPECT_FALSE(Enabled(d, IDOK));
                            EXPECT_EQ(d.Text(kEdit), L"Событие %EVENT_TYPE%");
                            // The click gives the edit the focus and End moves the caret behind
                            // the text wherever the click put it. Enter is sent with its
                            // character, since an edit control breaks the line on the character,
                            // not on the key alone.
                            d.Click(kEdit).Press(VK_END).Press(VK_RETURN, L'\r');
                        })
            .WhenDialog(kDialog,
                        [](DialogDriver& d) {
                            EXPECT_EQ(d.Text(kEdit), L"Событие %EVENT_TYPE%\r\n")
                                << "Enter is a line break, not OK";
                            EXPECT_TRUE(Enabled(d, IDOK));
                            d.Type(L"!");
                        })
            .WhenDialog(kDialog, [](DialogDriver& d) {
                EXPECT_TRUE(Enabled(d, IDOK));
                d.Click(IDOK);
            });
        EXPECT_EQ(dialog->DoModal(nullptr), IDOK);
    }
    EXPECT_EQ(dump, snapcore_test::Golden("message_text_open.tree", dump)) << dump;
    // The line break is stored as the edit holds it, as \r\n, neither trimmed nor shortened to \n.
    EXPECT_EQ(text, L"Событие %EVENT_TYPE%\r\n!");

    std::wstring blank;
    {
        auto dialog = MakeDialog(Kind::kUser, blank, false, false, 0x1040);
        UiScript script;
        script
            .WhenDialog(kDialog,
                        [](DialogDriver& d) {
                            // Two blanks, a line break and a blank make four edits with five
                            // characters in all, and none of them may enable OK.
                            d.Click(kEdit).Type(L"  ").Press(VK_RETURN, L'\r').Type(L" ");
                        })
            .WhenDialog(kDialog,
                        [](DialogDriver& d) {
                            EXPECT_EQ(d.Text(kEdit), L"  \r\n ");
                            EXPECT_FALSE(Enabled(d, IDOK)) << "blanks and line breaks only";
                            d.Type(L"x");
                        })
            .WhenDialog(kDialog, [](DialogDriver& d) {
                EXPECT_TRUE(Enabled(d, IDOK));
                // Escape counts as Cancel even with the focus in the edit. OK is enabled by now,
                // so this shows that an acceptable text is dropped as well.
                d.Press(VK_ESCAPE);
            });
        EXPECT_EQ(dialog->DoModal(nullptr), IDCANCEL);
    }
    EXPECT_EQ(blank, L"") << "the caller's text changes only on OK";
}

// The OK rule over the edit's whole text, whatever changed it.
TEST(MessageTextDlg, OkRuleOverTheText) {
    struct Case {
        const wchar_t* text;
        bool ok;
    };
    // Only the blank, \r and \n count as nothing. A tab and a no-break space enable OK, so a
    // general white-space test such as iswspace would break the rule. One other character is
    // enough: " a " passes, while " \r\n \n\r" fails with its breaks in either order.
    const Case cases[] = {
        {L"", false},           {L"   ", false},   {L"\r\n\r\n", false},
        {L" \r\n \n\r", false}, {L"\t", true},     {L" a ", true},
        {L"\r\n.", true},       {L"\u00a0", true}, {L"%OBJECT%", true},
    };
    std::wstring text = L"начальный";
    auto dialog = MakeDialog(Kind::kUser, text, false, false, 0x1040);
    // CreateOf opens the dialog without a modal loop, so the test sends its messages directly and
    // needs no script. It stops here on failure because everything below uses the window.
    ASSERT_NE(dialog->CreateOf(kDialog, nullptr, 0), nullptr);
    const HWND edit = dialog->GetDlgItem(kEdit);
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        // Selecting from 0 to -1 takes the whole text, and the replacement makes the edit notify
        // the dialog as typing does. SendMessageW returns after that has been handled, so the
        // state of OK can be read at once.
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(c.text));
        EXPECT_EQ(IsWindowEnabled(dialog->GetDlgItem(IDOK)) != FALSE, c.ok);
    }
    // No button ends this dialog, so the test destroys the window itself. The last case left OK
    // enabled, and still nothing may reach the caller's string.
    dialog->DestroyWindow();
    EXPECT_EQ(text, L"начальный");
}

// The popup lists the macros in ascending names; "Имя задачи" inserts its macro at the caret
// and enables OK. A dismissed popup inserts nothing.
TEST(MessageTextDlg, MacroPopupInsertsAtTheCaret) {
    // Where the first word is the same the next one decides: after "Имя" come задачи, компьютера,
    // объекта, пользователя, угрозы.
    const std::vector<std::wstring> names = {
        L"Важность события",      L"Время события",           L"Имя задачи",  L"Имя компьютера",
        L"Имя объекта",           L"Имя пользователя",        L"Имя угрозы",  L"Код ошибки",
        L"Причина возникновения", L"Произошло на компьютере", L"Тип события", L"Тип угрозы",
    };
    // The two blanks are deliberate: the macro goes between them and so ends up with one on each
    // side.
    std::wstring text = L"Задача  завершена";
    auto dialog = MakeDialog(Kind::kAdmin, text, false, false, 0x2012);
    std::vector<std::wstring> shown;
    UiScript script;
    script
        .WhenDialog(kDialog,
                    [](DialogDriver& d) {
                        d.Click(kEdit).Press(VK_HOME);
                        // From position 0 seven steps pass the six letters of the first word and
                        // one blank, which leaves the caret between the two blanks.
                        for (int i = 0; i < 7; ++i) d.Press(VK_RIGHT);
                        d.Click(kMacro);
                    })
        .WhenPopupMenu([](MenuDriver& m) { m.Dismiss(); })
        .WhenDialog(kDialog,
                    [](DialogDriver& d) {
                        EXPECT_EQ(d.Text(kEdit), L"Задача  завершена");
                        EXPECT_FALSE(Enabled(d, IDOK));
                        // The caret is not set again. The edit has to keep position 7 through the
                        // click on the button and the first, dismissed popup.
                        d.Click(kMacro);
                    })
        .WhenPopupMenu([&](MenuDriver& m) {
            for (int i = 0; i < GetMenuItemCount(m.menu()); ++i) shown.push_back(m.Text(i));
            // Items are read by position but chosen by command number: 32841 belongs to "Имя
            // задачи", the third item.
            m.Choose(32841);
        })
        .WhenDialog(kDialog, [](DialogDriver& d) {
            EXPECT_EQ(d.Text(kEdit), L"Задача %TASK_NAME% завершена");
            EXPECT_TRUE(Enabled(d, IDOK));
            d.Click(IDOK);
        });
    EXPECT_EQ(dialog->DoModal(nullptr), IDOK);
    EXPECT_EQ(shown, names);
    EXPECT_EQ(text, L"Задача %TASK_NAME% завершена");
}

// Each macro command replaces the selection with its macro.
TEST(MessageTextDlg, MacroCommands) {
    struct Case {
        const wchar_t* name;
        UINT command;
        const wchar_t* macro;
    };
    // The run from 40001 to 40011 has a gap at 40003, which the end of the test uses as a command
    // without a macro. Two further commands lie in a range of their own.
    const Case cases[] = {
        {L"Тип события", 40001, L"%EVENT_TYPE%"},
        {L"Важность события", 40002, L"%EVENT_SEVERITY%"},
        {L"Произошло на компьютере", 40004, L"%FROM_COMPUTER%"},
        {L"Имя объекта", 40005, L"%OBJECT%"},
        {L"Причина возникновения", 40006, L"%EVENT_REASON%"},
        {L"Имя угрозы", 40007, L"%VIRUS_NAME%"},
        {L"Тип угрозы", 40008, L"%VIRUS_TYPE%"},
        {L"Имя пользователя", 40009, L"%USER_NAME%"},
        {L"Имя компьютера", 40010, L"%USER_COMPUTER%"},
        {L"Время события", 40011, L"%EVENT_TIME%"},
        {L"Код ошибки", 32840, L"%ERROR_CODE%"},
        {L"Имя задачи", 32841, L"%TASK_NAME%"},
    };
    std::wstring text = L"[выбрано]";
    auto dialog = MakeDialog(Kind::kUser, text, false, false, 0x1040);
    ASSERT_NE(dialog->CreateOf(kDialog, nullptr, 0), nullptr);
    // Equal sizes, together with finding each name below, show that the map holds these macros and
    // no others.
    EXPECT_EQ(dialog->macroMenu().size(), std::size(cases));
    const HWND edit = dialog->GetDlgItem(kEdit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto entry = dialog->macroMenu().find(c.name);
        // Must stop the test on failure, since the next line reads through the iterator.
        ASSERT_NE(entry, dialog->macroMenu().end());
        EXPECT_EQ(entry->second, c.command);
        // The text is set anew for each command, so no case depends on the result of the one
        // before.
        SetWindowTextW(edit, L"a[выбрано]b");
        // Position 0 is the a; the brackets and the seven letters between them take 1 to 9, and
        // the end 10 is exclusive. Only a and b may survive the replacement.
        SendMessageW(edit, EM_SETSEL, 1, 10);
        // The command goes straight to the dialog without a popup. A high word of 0 and no control
        // handle mark it as a menu command.
        SendMessageW(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(c.command, 0), 0);
        wchar_t shown[64] = {};
        GetWindowTextW(edit, shown, 64);
        EXPECT_EQ(std::wstring(shown), std::wstring(L"a") + c.macro + L"b");
    }
    // A command that is no macro's changes nothing.
    SetWindowTextW(edit, L"x");
    // The number lies inside the run of macro commands, so a handler for the whole range still has
    // to look each command up.
    SendMessageW(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(40003, 0), 0);
    wchar_t shown[8] = {};
    GetWindowTextW(edit, shown, 8);
    EXPECT_EQ(std::wstring(shown), L"x");
    dialog->DestroyWindow();
}

// Which controls work: a locked template leaves only Отмена and the help link; a dialog whose
// default is disabled keeps the edit and the macros. Clicks on disabled buttons do nothing:
// neither the question nor the popup comes.
TEST(MessageTextDlg, LockedAndDefaultDisabled) {
    // The first two flags are given to the dialog, the other three are the enabled states expected
    // of the edit, the macro button and the default button. Without a golden name the tree is not
    // compared.
    struct Case {
        const char* name;
        bool locked;
        bool defaultDisabled;
        bool edit, macro, byDefault;
        const char* golden;
    };
    // The lock outweighs the other flag: both locked rows expect the same three disabled controls,
    // while a disabled default alone takes away just its own button.
    const Case cases[] = {
        {"open", false, false, true, true, true, nullptr},
        {"default disabled", false, true, true, true, false, nullptr},
        {"locked", true, false, false, false, false, "message_text_locked.tree"},
        {"locked, default disabled", true, true, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring text = L"Заблокированный шаблон %OBJECT%";
        auto dialog = MakeDialog(Kind::kUser, text, c.locked, c.defaultDisabled, 0x1040);
        std::string dump;
        UiScript script;
        script.WhenDialog(kDialog, [&](DialogDriver& d) {
            dump = Utf8(platform::ui_host::Describe(d.dialog()));
            EXPECT_EQ(d.Text(kEdit), L"Заблокированный шаблон %OBJECT%");
            EXPECT_EQ(Enabled(d, kEdit), c.edit);
            EXPECT_EQ(Enabled(d, kMacro), c.macro);
            EXPECT_EQ(Enabled(d, kDefault), c.byDefault);
            // The text is not blank, so what keeps OK disabled here is that nothing has been
            // edited.
            EXPECT_FALSE(Enabled(d, IDOK));
            EXPECT_TRUE(Enabled(d, IDCANCEL));
            // Only buttons expected to be disabled are clicked. If one of them worked, a popup or
            // a second entry in asked() would appear.
            if (!c.byDefault) d.Click(kDefault);
            if (!c.macro) d.Click(kMacro);
            // The help link, which works in all four states. Its request is the one question the
            // script has to answer.
            d.Click(471);
        });
        script.Answer(platform::ui_host::QuestionKind::kHelp, {IDOK, L""});
        script.WhenDialog(kDialog, [](DialogDriver& d) { d.Click(IDCANCEL); });
        EXPECT_EQ(dialog->DoModal(nullptr), IDCANCEL);
        ASSERT_EQ(script.asked().size(), 1u);
        // Only the help file and the topic number are looked for, so the text around them may
        // vary.
        EXPECT_NE(script.asked()[0].find(L"help.chm#11070"), std::wstring::npos)
            << Utf8(script.asked()[0]);
        EXPECT_EQ(text, L"Заблокированный шаблон %OBJECT%");
        if (c.golden != nullptr) {
            EXPECT_EQ(dump, snapcore_test::Golden(c.golden, dump)) << dump;
        }
    }
}

// "По умолчанию" asks first: Cancel keeps the text and OK disabled; OK puts the template of
// the dialog's kind and event type in and enables OK, which stores it. A type without a
// template restores an empty text, which cannot be confirmed.
TEST(MessageTextDlg, RestoresTheDefaultTemplate) {
    struct Case {
        const char* name;
        Kind kind;
        LONG type;
        UINT text;  // the template's text number, 0 for none
    };
    // Types 0x1040 and 0x2002 appear for both kinds with different numbers, so a choice by type
    // alone or by kind alone would fail.
    const Case cases[] = {
        {"user, host blocked", Kind::kUser, 0x1040, 762},
        {"administrator, host blocked", Kind::kAdmin, 0x1040, 778},
        {"user, threat", Kind::kUser, 0x2002, 723},
        {"administrator, threat", Kind::kAdmin, 0x2002, 784},
        {"shared", Kind::kUser, 0x1013, 855},
        {"no template", Kind::kAdmin, 0x1041, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring expected = c.text == 0 ? std::wstring() : LoadText(c.text);
        // Guards the table: a number whose text is missing would load as empty and pass as if the
        // type had no template.
        EXPECT_EQ(expected.empty(), c.text == 0);
        std::wstring text = L"Старый текст";
        auto dialog = MakeDialog(c.kind, text, false, false, c.type);
        UiScript script;
        // Created after the script, so that it wraps the script's handler, and destroyed before
        // it, so that the handlers are put back in reverse order.
        FlagsRecorder recorder;
        script.WhenDialog(kDialog, [](DialogDriver& d) { d.Click(kDefault); })
            .AnswerMessageBox(IDCANCEL)
            .WhenDialog(kDialog,
                        [](DialogDriver& d) {
                            EXPECT_EQ(d.Text(kEdit), L"Старый текст");
                            EXPECT_FALSE(Enabled(d, IDOK));
                            d.Click(kDefault);
                        })
            .AnswerMessageBox(IDOK)
            .WhenDialog(kDialog, [&](DialogDriver& d) {
                EXPECT_EQ(d.Text(kEdit), expected);
                EXPECT_EQ(Enabled(d, IDOK), !expected.empty());
                // With a template this click ends the dialog. With an empty text OK is disabled
                // and the click does nothing, so Escape has to end the modal loop.
                d.Click(IDOK);
                if (expected.empty()) d.Press(VK_ESCAPE);
            });
        const INT_PTR result = dialog->DoModal(nullptr);
        EXPECT_EQ(script.asked(), (std::vector<std::wstring>{kRestoreQuestion, kRestoreQuestion}));
        // The entries in asked() hold the caption and the sentence but not the icon or the
        // buttons, so these are checked through the recorder.
        EXPECT_EQ(recorder.flags,
                  (std::vector<UINT>{MB_ICONWARNING | MB_OKCANCEL, MB_ICONWARNING | MB_OKCANCEL}));
        if (expected.empty()) {
            EXPECT_EQ(result, IDCANCEL) << "a click on the disabled OK does nothing";
            EXPECT_EQ(text, L"Старый текст");
        } else {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(text, expected);
        }
    }
}

}  // namespace
