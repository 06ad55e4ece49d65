// The template properties dialog: names refused with their messages, an existing name asked
// before it is overwritten, trailing blanks cut, descriptions of chosen names and help topics.
#include "add_template_dialog.h"

#include "golden.h"
#include "module.h"

#include "testing/ui/dialog_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/input.h"
#include "user/message.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Orvex::TreePane::CAddTemplateDlg;
using Orvex::TreePane::LoadText;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;

CAddTemplateDlg::Templates Existing() {
    auto t = boost::make_shared<Orvex::Settings::TaskSettingsTemplate>();
    t->Name = L"Шаблон";
    t->Description = L"Описание шаблона";
    return {t};
}

// What a person and a screen reader get of the dialog for an on-demand task's new template.
TEST(AddTemplateDialog, Golden) {
    CAddTemplateDlg dialog(8193, Existing());
    const std::string tree = pane_test::ModalTreeOf(dialog, 216);
    EXPECT_EQ(tree, pane_test::Golden("add_template_dialog.tree", tree));
}

// Catches names kept with trailing blanks, bad names let through and an overwrite not asked.
TEST(AddTemplateDialog, Names) {
    struct Case {
        const char* label;
        std::wstring typed;
        UINT message;               // 0: none
        std::optional<int> answer;  // the answer to the message, when it is a question
        INT_PTR result;
        std::wstring name;
    };
    const Case cases[] = {
        {"empty", L"", 5052, std::nullopt, IDCANCEL, L""},
        {"blanks only", L"   ", 5052, std::nullopt, IDCANCEL, L""},
        {"slash", L"a/b", 5179, std::nullopt, IDCANCEL, L""},
        {"quote", L"a\"b", 5179, std::nullopt, IDCANCEL, L""},
        {"overwrite yes", L"Шаблон  ", 5075, IDYES, IDOK, L"Шаблон"},
        {"overwrite no", L"Шаблон", 5075, IDNO, IDCANCEL, L""},
        {"leading blank and tab", L" \tновый", 0, std::nullopt, IDOK, L" \tновый"},
        {"long", std::wstring(2001, L'x'), 0, std::nullopt, IDOK, std::wstring(2000, L'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CAddTemplateDlg dialog(8193, Existing());
        UiScript script;
        script.WhenDialog(216, [&](DialogDriver& d) {
            SetDlgItemTextW(d.dialog(), 276, c.typed.c_str());
            d.Click(IDOK);
        });
        if (c.message != 0) {
            script.AnswerMessageBox(c.answer.value_or(IDOK));
            if (c.result == IDCANCEL) {
                script.WhenDialog(216, [](DialogDriver& d) { d.Click(IDCANCEL); });
            }
        }
        EXPECT_EQ(dialog.DoModal(nullptr), c.result);
        ASSERT_EQ(script.asked().size(), c.message != 0 ? 1u : 0u);
        if (c.message != 0) {
            EXPECT_EQ(script.asked()[0],
                      L"message box: " + LoadText(5051) + L" | " + LoadText(c.message));
        }
        if (c.result != IDOK) continue;
        std::wstring name;
        std::wstring description;
        dialog.GetResult(name, description);
        EXPECT_EQ(name, c.name);
    }
}

// Choosing an existing name fills its description; typing a new one keeps the description.
TEST(AddTemplateDialog, ChosenNameFillsTheDescription) {
    CAddTemplateDlg dialog(4097, Existing());
    UiScript script;
    std::wstring before;
    std::wstring after;
    script.WhenDialog(216, [&](DialogDriver& d) {
        before = d.Text(261);
        d.Click(261).Type(L"моё");
        SetDlgItemTextW(d.dialog(), 276, L"новый");
        const HWND names = d.Item(276);
        SendMessageW(names, CB_SETCURSEL, 0, 0);
        SendMessageW(d.dialog(), WM_COMMAND, MAKEWPARAM(276, CBN_SELENDOK),
                     reinterpret_cast<LPARAM>(names));
        after = d.Text(261);
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    EXPECT_EQ(before, L"");
    EXPECT_EQ(after, L"Описание шаблона");
}

// Help topics by task type; F1 asks for the topic.
TEST(AddTemplateDialog, HelpTopics) {
    const struct {
        LONG task;
        int topic;
    } cases[] = {{4097, 11129}, {513, 82104}, {8193, 14435}};
    for (const auto& c : cases) {
        CAddTemplateDlg dialog(c.task, {});
        EXPECT_EQ(dialog.GetHelpTopic(), c.topic);
        UiScript script;
        script.WhenDialog(216, [](DialogDriver& d) { d.Press(VK_F1); })
            .Answer(platform::ui_host::QuestionKind::kHelp, {IDOK, L""})
            .WhenDialog(216, [](DialogDriver& d) { d.Click(IDCANCEL); });
        EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
        ASSERT_EQ(script.asked().size(), 1u);
        const std::wstring end = L"help.chm#" + std::to_wstring(c.topic);
        const std::wstring& asked = script.asked()[0];
        ASSERT_GE(asked.size(), end.size());
        EXPECT_EQ(asked.substr(asked.size() - end.size()), end);
    }
}

}  // namespace
