// The dialog and page bases: the help link by topic, F1 and a click through the console's help
// with HTML Help as fallback, policy locks applied after the page's own initialisation, the
// number field and a modal run.
#include "smart_dialog.h"

#include "smart_property_page.h"

#include "ui_host/display_list.h"
#include "ui_host/questions.h"

#include "controls/property_sheet.h"
#include "controls/tooltip.h"
#include "mmc/console_host.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/ui_script.h"
#include "testing/virtual_clock.h"
#include "user/cursor.h"
#include "user/dialog.h"
#include "user/input.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Orvex::TreePane::CSmartDialog;
using Orvex::TreePane::CSmartPropertyPage;
using platform::ui_host::Question;
using platform::ui_host::QuestionKind;

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class TestDialog : public CSmartDialog {
public:
    explicit TestDialog(int topic) : CSmartDialog(9110), topic_(topic) {}
    int GetHelpTopic() override { return topic_; }

    BEGIN_MSG_MAP(TestDialog)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

private:
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&) {
        EndDialog(IDCANCEL);
        return 0;
    }

    int topic_;
};

// Records every help question; the console's help answers as the case says.
struct HelpRecorder {
    explicit HelpRecorder(bool consoleAnswers) {
        previous = platform::ui_host::SetQuestionHandler([this, consoleAnswers](const Question& q) {
            asked.push_back(q);
            // The console's own help is asked first (a topic path); HTML Help after it.
            const bool console = q.text.find(L"::/") != std::wstring::npos;
            return std::optional<platform::ui_host::Answer>(
                platform::ui_host::Answer{console && !consoleAnswers ? IDCANCEL : IDOK, L""});
        });
    }
    ~HelpRecorder() { platform::ui_host::SetQuestionHandler(previous); }
    platform::ui_host::QuestionHandler previous;
    std::vector<Question> asked;
};

// The link's look and cursor follow the topic; F1 and a click go to the console's help by the
// topic path, and without the console to HTML Help: the topic's context, the contents for 0.
TEST(SmartDialog, HelpLinkByTopic) {
    for (const int topic : {0, 11129}) {
        SCOPED_TRACE(topic);
        TestDialog dialog(topic);
        ASSERT_NE(dialog.CreateIn(GetModuleHandleW(nullptr), 9110, nullptr, 0), nullptr);
        Pump();
        const HWND link = dialog.GetDlgItem(279);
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
        EXPECT_NE(SendMessageW(dialog.m_hWnd, WM_GETICON, ICON_BIG, 0), 0);

        for (const bool consoleAnswers : {true, false}) {
            SCOPED_TRACE(consoleAnswers);
            // The console's main frame takes the topic; without one HTML Help is asked.
            std::unique_ptr<platform::mmc::ConsoleHost> console;
            if (consoleAnswers) {
                console = platform::mmc::ConsoleHost::Create(platform::mmc::HostOptions{});
                ASSERT_NE(console, nullptr);
                console->OpenView();
            }
            HelpRecorder help(consoleAnswers);
            SetFocus(dialog.GetDlgItem(301));
            platform::testing::ui::DialogDriver(dialog.m_hWnd).Press(VK_F1);
            platform::testing::ui::DialogDriver(dialog.m_hWnd).Pump();
            SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(279, 0),
                         reinterpret_cast<LPARAM>(link));
            ASSERT_EQ(help.asked.size(), 2u);
            for (const Question& asked : help.asked) {
                EXPECT_EQ(asked.kind, QuestionKind::kHelp);
                if (consoleAnswers) {
                    EXPECT_EQ(asked.text, L"help.chm::/" + std::to_wstring(topic) + L".html");
                    continue;
                }
                EXPECT_EQ(asked.flags, topic != 0 ? 15u : 1u);
                const std::wstring end =
                    topic != 0 ? L"help.chm#" + std::to_wstring(topic) : L"help.chm";
                ASSERT_GE(asked.text.size(), end.size());
                EXPECT_EQ(asked.text.substr(asked.text.size() - end.size()), end);
            }
            if (console) console->Close();
        }
        dialog.DestroyWindow();
    }
}

// A modal run loads the template from the resources in use and ends with EndDialog's value.
TEST(SmartDialog, ModalRun) {
    const int before = ui_host::GdiObjectCount();
    {
        TestDialog dialog(0);
        platform::testing::ui::UiScript script;
        script.WhenDialog(9110, [](platform::testing::ui::DialogDriver& d) { d.Press(VK_ESCAPE); });
        EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
        CSmartDialog missing(9999);
        EXPECT_EQ(missing.DoModal(nullptr), -1);
    }
    EXPECT_EQ(ui_host::GdiObjectCount(), before) << "the link font is freed";
}

class TestPage : public CSmartPropertyPage {
public:
    TestPage() : CSmartPropertyPage(9111) { SetAutoDelete(false); }
    std::function<void(TestPage&)> onInit;

    BEGIN_MSG_MAP(TestPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
        OnInitDialog(message, wparam, lparam, handled);
        if (onInit) onInit(*this);
        return TRUE;
    }
};

// A sheet without buttons' business: the pages' windows for the tests.
class ModelessSheet {
public:
    explicit ModelessSheet(std::vector<CSmartPropertyPage*> pages) {
        std::vector<HPROPSHEETPAGE> handles;
        for (auto* page : pages) handles.push_back(page->Create());
        PROPSHEETHEADERW header{};
        header.dwSize = sizeof header;
        header.dwFlags = PSH_MODELESS;
        header.pszCaption = L"Свойства";
        header.nPages = static_cast<UINT>(handles.size());
        header.phpage = handles.data();
        sheet_ = reinterpret_cast<HWND>(PropertySheetW(&header));
        Pump();
    }
    ~ModelessSheet() {
        if (IsWindow(sheet_)) DestroyWindow(sheet_);
        Pump();
    }
    HWND get() const { return sheet_; }

private:
    HWND sheet_ = nullptr;
};

std::wstring ToolText(HWND tooltip, HWND owner, HWND control) {
    wchar_t text[128] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text;
    SendMessageW(tooltip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
    return text;
}

// A control the page enables in its own initialisation is locked again by the posted pass,
// with the lock text; disabling a locked control drops the tooltip, enabling never enables it.
TEST(SmartPropertyPage, PolicyLocksAfterInit) {
    TestPage page;
    TestPage other;
    EXPECT_TRUE(page.SetPolicyLock(302, true)) << "a lock before the window exists is kept";
    page.onInit = [](TestPage& p) { EnableWindow(p.GetDlgItem(302), TRUE); };
    ModelessSheet sheet({&page, &other});
    const HWND box = page.GetDlgItem(302);
    EXPECT_FALSE(IsWindowEnabled(box)) << "WM_APP+2 locks it again";
    EXPECT_EQ(page.tooltipIds(), (std::set<int>{302}));
    // A popup is owned by the top-level window of the page: the sheet.
    std::pair<HWND, HWND> search{GetAncestor(page.m_hWnd, GA_ROOT), nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM data) -> BOOL {
            auto* f = reinterpret_cast<std::pair<HWND, HWND>*>(data);
            wchar_t name[64] = {};
            GetClassNameW(w, name, 64);
            if (std::wstring(name) != TOOLTIPS_CLASSW || GetWindow(w, GW_OWNER) != f->first) {
                return TRUE;
            }
            f->second = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    ASSERT_NE(search.second, nullptr);
    EXPECT_EQ(ToolText(search.second, page.m_hWnd, box),
              L"Изменение значения этого параметра запрещено политикой");
    {
        // The pointer resting on the disabled box (its messages go to the page) shows the tip
        // after its delay.
        platform::testing::VirtualClock clock;
        platform::testing::ui::InputDriver input;
        RECT place{};
        GetWindowRect(box, &place);
        input.At(1'000).Move(POINT{place.left + 4, place.top + 4});
        Pump();
        input.At(2'000).Move(POINT{place.left + 6, place.top + 4});
        Pump();
        EXPECT_FALSE(IsWindowVisible(search.second)) << "not before the delay";
        clock.Advance(std::chrono::milliseconds(500));
        Pump();
        EXPECT_TRUE(IsWindowVisible(search.second));
        wchar_t shown[128] = {};
        GetWindowTextW(search.second, shown, 128);
        EXPECT_STREQ(shown, L"Изменение значения этого параметра запрещено политикой");
        input.At(3'000).Move(POINT{place.right + 200, place.bottom + 200});
        Pump();
    }

    EXPECT_TRUE(page.EnableControl(302, false));
    EXPECT_FALSE(IsWindowEnabled(box));
    EXPECT_TRUE(page.tooltipIds().empty()) << "disabling takes the tooltip away";
    EXPECT_TRUE(page.EnableControl(302, true));
    EXPECT_FALSE(IsWindowEnabled(box)) << "a locked control stays disabled";
    EXPECT_EQ(page.tooltipIds(), (std::set<int>{302}));
    EXPECT_TRUE(page.EnableControl(301, false));
    EXPECT_FALSE(IsWindowEnabled(page.GetDlgItem(301)));
    EXPECT_FALSE(page.EnableControl(999, true));

    // Activation applies the locks again.
    EnableWindow(box, TRUE);
    PropSheet_SetCurSel(sheet.get(), nullptr, 1);
    Pump();
    PropSheet_SetCurSel(sheet.get(), nullptr, 0);
    Pump();
    EXPECT_FALSE(IsWindowEnabled(box));

    EXPECT_TRUE(page.UnlockAll());
    EXPECT_TRUE(IsWindowEnabled(box));
    EXPECT_FALSE(page.IsPolicyLocked(302));
    EXPECT_TRUE(page.tooltipIds().empty());
}

// Only the page's and the sheet's own notifications are answered.
TEST(SmartPropertyPage, NotificationsBySource) {
    TestPage page;
    ModelessSheet sheet({&page});
    struct Case {
        HWND from;
        UINT code;
        BOOL handled;
    };
    const Case cases[] = {
        {sheet.get(), PSN_APPLY, TRUE},           {page.m_hWnd, PSN_SETACTIVE, TRUE},
        {sheet.get(), PSN_QUERYCANCEL, TRUE},     {sheet.get(), NM_CLICK, FALSE},
        {page.GetDlgItem(301), PSN_APPLY, FALSE},
    };
    for (const Case& c : cases) {
        NMHDR header{c.from, 0, c.code};
        LRESULT result = 99;
        EXPECT_EQ(page.ProcessWindowMessage(page.m_hWnd, WM_NOTIFY, 0,
                                            reinterpret_cast<LPARAM>(&header), result),
                  c.handled)
            << c.code;
        if (c.handled) {
            EXPECT_EQ(result, 0);
        }
    }
}

// The number field keeps digits and '-' up to the first '.', and writes a bound back.
TEST(SmartPropertyPage, GetClampedInt) {
    struct Case {
        const wchar_t* text;
        int minimum;
        std::optional<int> maximum;
        int value;
        const wchar_t* after;
    };
    const Case cases[] = {
        {L"1.5", 0, std::nullopt, 1, L"1.5"},
        {L"abc", 3, std::nullopt, 3, L"3"},
        {L"-5", 0, std::nullopt, 0, L"0"},
        {L"250", 1, 100, 100, L"100"},
        {L"1a2", 0, std::nullopt, 12, L"1a2"},
        {L"", 7, 9, 7, L"7"},
        {L"1234567890123", 0, std::nullopt, 123456789, L"1234567890123"},
    };
    TestPage page;
    ModelessSheet sheet({&page});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        SetDlgItemTextW(page.m_hWnd, 301, c.text);
        EXPECT_EQ(page.GetClampedInt(301, c.minimum, c.maximum), c.value);
        wchar_t text[32] = {};
        GetDlgItemTextW(page.m_hWnd, 301, text, 32);
        EXPECT_EQ(std::wstring(text), c.after);
    }
}

}  // namespace
