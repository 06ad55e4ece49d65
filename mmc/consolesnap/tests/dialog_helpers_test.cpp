// The host-blocking dialog's period rules, browse button and date-time exchange, and the custom
// scan task page's handlers, on templates holding the controls they use.
#include "block_host_dialog.h"
#include "edit_task_page.h"
#include "snapcore_test_support.h"

#include "controls/date_time.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using snapcore_test::ModelessSheet;
using snapcore_test::Pump;

std::wstring Text(HWND dialog, int id) {
    wchar_t text[64] = {};
    GetDlgItemTextW(dialog, id, text, 64);
    return text;
}

struct PeriodCase {
    const char* name;
    const wchar_t* days;
    const wchar_t* hours;
    const wchar_t* minutes;
    int edited;            // the edit typed into
    const wchar_t* typed;  // what it gets
    const wchar_t* expected[3];
};

// The range rule of the three period fields: each clamped to its range, and never all zero.
TEST(CBlockHostDialog, PeriodRules) {
    const PeriodCase cases[] = {
        {"minutes cleared", L"0", L"0", L"5", 425, L"", {L"0", L"0", L"1"}},
        {"days cleared", L"3", L"0", L"0", 421, L"", {L"0", L"0", L"1"}},
        {"days too many", L"1", L"0", L"0", 421, L"1000", {L"999", L"0", L"0"}},
        {"hours too many", L"0", L"1", L"0", 422, L"24", {L"0", L"23", L"0"}},
        {"minutes too many", L"0", L"0", L"1", 425, L"60", {L"0", L"0", L"59"}},
        {"zero minutes alone", L"0", L"0", L"5", 425, L"0", {L"0", L"0", L"1"}},
        {"zero minutes with hours", L"0", L"5", L"5", 425, L"0", {L"0", L"5", L"0"}},
        {"other field not a number", L"x", L"", L"5", 425, L"0", {L"x", L"", L"1"}},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.name);
        Orvex::CBlockHostDialog dialog{Orvex::ConnectionHolder()};
        ASSERT_NE(dialog.CreateOf(280, nullptr, 0), nullptr);
        EXPECT_TRUE(dialog.initialised);
        // Texts put in place while not initialised are not corrected.
        dialog.initialised = false;
        SetDlgItemTextW(dialog.m_hWnd, 421, c.days);
        SetDlgItemTextW(dialog.m_hWnd, 422, c.hours);
        SetDlgItemTextW(dialog.m_hWnd, 425, c.minutes);
        dialog.initialised = true;
        SetDlgItemTextW(dialog.m_hWnd, c.edited, c.typed);
        EXPECT_EQ(Text(dialog.m_hWnd, 421), c.expected[0]);
        EXPECT_EQ(Text(dialog.m_hWnd, 422), c.expected[1]);
        EXPECT_EQ(Text(dialog.m_hWnd, 425), c.expected[2]);
        dialog.DestroyWindow();
    }
}

// Browse puts the picked computer into the name edit only when one was picked.
TEST(CBlockHostDialog, BrowsePicksAComputer) {
    Orvex::CBlockHostDialog dialog{Orvex::ConnectionHolder()};
    ASSERT_NE(dialog.CreateOf(280, nullptr, 0), nullptr);
    SetDlgItemTextW(dialog.m_hWnd, 223, L"before");
    platform::testing::ui::UiScript script;
    script.Answer(platform::ui_host::QuestionKind::kObjectPicker, {IDCANCEL, L""})
        .Answer(platform::ui_host::QuestionKind::kObjectPicker, {IDOK, L"SRV-07"});
    SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(268, BN_CLICKED), 0);
    EXPECT_EQ(Text(dialog.m_hWnd, 223), L"before") << "a cancelled picker changes nothing";
    SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(268, BN_CLICKED), 0);
    EXPECT_EQ(Text(dialog.m_hWnd, 223), L"SRV-07");
    EXPECT_EQ(script.asked(), (std::vector<std::wstring>{L"object picker: computer | ",
                                                         L"object picker: computer | "}));
    dialog.EnableDlgItem(440, false);
    EXPECT_FALSE(IsWindowEnabled(dialog.GetDlgItem(440)));
    dialog.EnableDlgItem(999, false);
    SendMessageW(dialog.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    dialog.DestroyWindow();
}

// The pickers show the members at initialisation and give them back on OK.
TEST(CBlockHostDialog, ExchangesDateAndTime) {
    Orvex::CBlockHostDialog dialog{Orvex::ConnectionHolder()};
    dialog.dateValue = SYSTEMTIME{2027, 3, 0, 14, 0, 0, 0, 0};
    dialog.timeValue = SYSTEMTIME{2026, 12, 0, 22, 17, 45, 0, 0};
    ASSERT_NE(dialog.CreateOf(280, nullptr, 0), nullptr);
    SYSTEMTIME shown{};
    SendMessageW(dialog.GetDlgItem(441), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown));
    EXPECT_EQ(shown.wYear, 2027);
    EXPECT_EQ(shown.wDay, 14);
    SendMessageW(dialog.GetDlgItem(440), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown));
    EXPECT_EQ(shown.wHour, 17);
    SYSTEMTIME picked{2028, 1, 0, 2, 0, 0, 0, 0};
    SendMessageW(dialog.GetDlgItem(441), DTM_SETSYSTEMTIME, GDT_VALID,
                 reinterpret_cast<LPARAM>(&picked));
    dialog.ExchangeDateTime(true);
    EXPECT_EQ(dialog.dateValue.wYear, 2028);
    EXPECT_EQ(dialog.dateValue.wDay, 2);
    dialog.DestroyWindow();
}

// The page's handlers: text and check changes mark it modified, the link check box draws and
// toggles itself, and the heuristic trackbar follows its check box unless the policy locks it.
TEST(CEditTaskPage, Handlers) {
    auto* page =
        new Orvex::CEditTaskPage(false, Orvex::ConnectionHolder(), Orvex::TaskInfo(), true, false,
                                 false, false, false, false, false, 2, false, false);
    page->SetAutoDelete(false);
    std::unique_ptr<Orvex::CEditTaskPage> owned(page);
    ModelessSheet sheet({page});
    const HWND hwnd = page->m_hWnd;
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(page->IsDirty()) << "the initial heuristic call does not mark the page";
    EXPECT_EQ(page->linkCheck().caption(), L"Применять доверенную зону");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, 565))) << "unchecked analyser, no level";

    SetDlgItemTextW(hwnd, 225, L"Моя задача");
    EXPECT_TRUE(page->IsDirty());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet.get(), IDOK)));
    page->SetDirty(false);

    // WM_DRAWITEM: the link check box draws itself, a null record is answered, others go on.
    DRAWITEMSTRUCT item{};
    item.CtlID = 506;
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = GetDlgItem(hwnd, 506);
    item.hDC = GetDC(item.hwndItem);
    LRESULT result = -1;
    EXPECT_TRUE(page->ProcessWindowMessage(hwnd, WM_DRAWITEM, 506, reinterpret_cast<LPARAM>(&item),
                                           result));
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(page->ProcessWindowMessage(hwnd, WM_DRAWITEM, 506, 0, result));
    EXPECT_EQ(result, 0);
    item.CtlID = 497;
    EXPECT_FALSE(
        page->ProcessWindowMessage(hwnd, WM_DRAWITEM, 497, reinterpret_cast<LPARAM>(&item), result))
        << "another control's drawing reaches the base map";
    ReleaseDC(item.hwndItem, item.hDC);

    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(497, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hwnd, 497)));
    EXPECT_TRUE(page->IsDirty());
    page->SetDirty(false);

    // A real click on the analyser check box marks the page and enables the level.
    CheckDlgButton(hwnd, 564, BST_CHECKED);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(564, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hwnd, 564)));
    EXPECT_TRUE(page->IsDirty());
    EXPECT_EQ(page->heuristic(), 1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, 565)));
    // Locked by policy, the level stays disabled whatever the check box says.
    page->SetPolicyLock(565, true);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(564, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hwnd, 564)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, 565)));
    // A disabled check box changes neither the flag nor the level.
    EnableWindow(GetDlgItem(hwnd, 564), FALSE);
    CheckDlgButton(hwnd, 564, BST_UNCHECKED);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(564, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hwnd, 564)));
    EXPECT_EQ(page->heuristic(), 1);

    page->SetDirty(false);
    SendMessageW(hwnd, WM_HSCROLL, 0, reinterpret_cast<LPARAM>(GetDlgItem(hwnd, 565)));
    EXPECT_TRUE(page->IsDirty()) << "moving the level marks the page";
}

}  // namespace
