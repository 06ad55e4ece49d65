// The dialog base: the help link by topic, F1 and the link through the console's help with the
// help file as fallback, the unfiltered number field and a modal run.
#include "smart_dialog.h"

#include "snapcore_test_support.h"

#include "ui_host/display_list.h"

#include "testing/ui/dialog_driver.h"
#include "testing/ui/ui_script.h"
#include "user/cursor.h"
#include "user/dialog.h"
#include "user/input.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using snapcore_test::Pump;

class TestDialog : public Orvex::CSmartDialog {
public:
    explicit TestDialog(int topic) : CSmartDialog(900, Orvex::ConnectionHolder()), topic_(topic) {}
    int GetHelpTopic() override { return topic_; }

    BEGIN_MSG_MAP(TestDialog)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(Orvex::CSmartDialog)
    END_MSG_MAP()

private:
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&) {
        EndDialog(IDCANCEL);
        return 0;
    }

    int topic_;
};

// The link's look and its cursor follow the topic; both F1 and a click ask for the topic, the
// help file's contents for topic 0.
TEST(SmartDialog, HelpLinkByTopic) {
    for (const int topic : {0, 11057}) {
        SCOPED_TRACE(topic);
        TestDialog dialog(topic);
        ASSERT_NE(dialog.CreateOf(900, nullptr, 0), nullptr);
        Pump();
        const HWND link = dialog.GetDlgItem(471);
        InvalidateRect(link, nullptr, TRUE);
        UpdateWindow(link);
        bool drawn = false;
        for (const auto& op : ui_host::WindowOps(link)) {
            if (op.kind != ui_host::OpKind::kText || op.text != L"Справка") continue;
            drawn = true;
            EXPECT_TRUE(op.font.underline);
            EXPECT_EQ(op.font.weight, 400);
            EXPECT_EQ(op.text_color == RGB(0, 0, 255), topic != 0);
        }
        EXPECT_TRUE(drawn);
        SetCursor(nullptr);
        SendMessageW(dialog.m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), HTCLIENT);
        EXPECT_EQ(GetCursor() == LoadCursorW(nullptr, IDC_HAND), topic != 0);

        platform::testing::ui::UiScript script;
        script.Answer(platform::ui_host::QuestionKind::kHelp, {IDOK, L""})
            .Answer(platform::ui_host::QuestionKind::kHelp, {IDOK, L""});
        SetFocus(dialog.GetDlgItem(223));
        platform::testing::ui::DialogDriver(dialog.m_hWnd).Press(VK_F1);
        platform::testing::ui::DialogDriver(dialog.m_hWnd).Pump();
        SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(471, 0), reinterpret_cast<LPARAM>(link));
        ASSERT_EQ(script.asked().size(), 2u);
        const std::wstring expected = topic == 0 ? L"help.chm" : L"help.chm#11057";
        for (const std::wstring& asked : script.asked()) {
            EXPECT_EQ(asked.substr(asked.size() - expected.size()), expected)
                << std::string(asked.begin(), asked.end());
        }
        dialog.DestroyWindow();
    }
}

// The number field of a dialog is not filtered: a leading number is kept with its text.
TEST(SmartDialog, ClampedIntIsNotFiltered) {
    struct Case {
        const wchar_t* text;
        int value;
        const wchar_t* after;
    };
    const Case cases[] = {
        {L"250", 100, L"100"}, {L"12a", 12, L"12a"},  {L"", 1, L"1"},
        {L"0", 1, L"1"},       {L"100", 100, L"100"}, {L"x5", 1, L"1"},
    };
    TestDialog dialog(0);
    ASSERT_NE(dialog.CreateOf(900, nullptr, 0), nullptr);
    for (const Case& c : cases) {
        SetDlgItemTextW(dialog.m_hWnd, 223, c.text);
        EXPECT_EQ(dialog.GetClampedInt(223, 1, 100), c.value);
        wchar_t text[32] = {};
        GetDlgItemTextW(dialog.m_hWnd, 223, text, 32);
        EXPECT_EQ(std::wstring(text), c.after);
    }
    EXPECT_TRUE(dialog.EnableControl(223, false));
    EXPECT_FALSE(IsWindowEnabled(dialog.GetDlgItem(223)));
    EXPECT_FALSE(dialog.EnableControl(999, true));
    EXPECT_FALSE(dialog.FitControlToText(999));
    dialog.DestroyWindow();
}

// A modal run loads the template by its number and ends with EndDialog's value.
TEST(SmartDialog, ModalRun) {
    TestDialog dialog(0);
    platform::testing::ui::UiScript script;
    script.WhenDialog(900, [](platform::testing::ui::DialogDriver& d) { d.Press(VK_ESCAPE); });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    Orvex::CSmartDialog missing(999, Orvex::ConnectionHolder());
    EXPECT_EQ(missing.DoModal(nullptr), -1);
}

}  // namespace
