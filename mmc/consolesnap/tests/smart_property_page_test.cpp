// The property page base: the apply protocol over a sheet's counters, the policy locks with their
// tooltip, the number fields, the help link, the sheet buttons and the open-sheet registration.
#include "smart_property_page.h"

#include "snapcore_test_support.h"

#include "connector/connector.h"
#include "ui_host/display_list.h"

#include "controls/tooltip.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "testing/virtual_clock.h"
#include "user/cursor.h"
#include "user/dialog.h"
#include "user/geometry.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::testing::ui::SheetDriver;
using snapcore_test::ModelessSheet;
using snapcore_test::Pump;
using snapcore_test::TestPage;
using Log = std::vector<std::string>;

// Shows every page once so that each has its window, then comes back to the first.
void CreateAllPages(HWND sheet, int count) {
    for (int i = count - 1; i >= 0; --i) {
        PropSheet_SetCurSel(sheet, nullptr, i);
        Pump();
    }
}

struct ApplyCase {
    const char* name;
    bool counters;               // the pages share a counter pair
    std::vector<bool> modified;  // which pages are modified before OK
    int failStore;               // the page whose store fails, -1 none
    int failApply;               // the page whose send fails, -1 none
    Log log;                     // what OK does
    bool closes;                 // the sheet ends
};

// Catches a sheet that sends more than once, from the wrong page, or closes after a failure.
TEST(SmartPropertyPage, ApplyProtocol) {
    const ApplyCase cases[] = {
        {"two of three modified",
         true,
         {true, false, true},
         -1,
         -1,
         {"p0 store", "p2 store", "p2 apply"},
         true},
        {"outside a group", false, {true}, -1, -1, {"p0 store", "p0 apply"}, true},
        {"nothing modified", true, {false, false}, -1, -1, {}, true},
        {"store refused", true, {true, true}, 0, -1, {"p0 store"}, false},
        {"send failed", true, {true}, -1, 0, {"p0 store", "p0 apply"}, false},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        int clean = 0;
        int total = 0;
        std::vector<std::unique_ptr<TestPage>> pages;
        for (std::size_t i = 0; i < c.modified.size(); ++i) {
            pages.push_back(std::make_unique<TestPage>(&log, "p" + std::to_string(i),
                                                       c.counters ? &clean : nullptr,
                                                       c.counters ? &total : nullptr));
            pages.back()->SetAutoDelete(false);
            if (static_cast<int>(i) == c.failStore) pages.back()->store = false;
            if (static_cast<int>(i) == c.failApply) pages.back()->apply = false;
        }
        if (c.counters) {
            EXPECT_EQ(clean, static_cast<int>(pages.size()));
            EXPECT_EQ(total, static_cast<int>(pages.size()));
        }
        std::vector<Orvex::CSmartPropertyPage*> raw;
        for (auto& page : pages) raw.push_back(page.get());
        ModelessSheet sheet(raw);
        CreateAllPages(sheet.get(), static_cast<int>(pages.size()));
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (c.modified[i]) pages[i]->SetDirty(true);
        }
        SheetDriver driver(sheet.get());
        driver.Ok();
        driver.Pump();
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(driver.Page() == nullptr, c.closes);
        if (c.failStore >= 0) {
            EXPECT_EQ(driver.PageIndex(), c.failStore) << "the sheet stays on the refusing page";
            EXPECT_TRUE(pages[static_cast<std::size_t>(c.failStore)]->IsDirty());
        }
        if (c.failApply >= 0) {
            // The values are stored: a second OK closes without sending again.
            EXPECT_FALSE(pages[static_cast<std::size_t>(c.failApply)]->IsDirty());
            log.clear();
            driver.Ok();
            driver.Pump();
            EXPECT_EQ(log, Log{});
            EXPECT_EQ(driver.Page(), nullptr);
        }
    }
}

// Catches a counter moved by a repeated SetDirty, and the sheet not told of the change.
TEST(SmartPropertyPage, SetDirtyMovesTheCounterOnce) {
    int clean = 0;
    int total = 0;
    TestPage page(nullptr, "p", &clean, &total);
    page.SetAutoDelete(false);
    ModelessSheet sheet({&page});
    SheetDriver driver(sheet.get());
    EXPECT_FALSE(driver.Enabled(ID_APPLY_NOW));
    page.SetDirty(true);
    page.SetDirty(true);
    EXPECT_EQ(clean, 0);
    EXPECT_FALSE(page.AllPagesClean());
    EXPECT_TRUE(driver.Enabled(ID_APPLY_NOW)) << "PSM_CHANGED";
    page.SetDirty(false);
    page.SetDirty(false);
    EXPECT_EQ(clean, 1);
    EXPECT_TRUE(page.AllPagesClean());
    {
        Orvex::CSmartPropertyPage::ModifiedStateGuard guard(page);
        page.SetDirty(true);
    }
    EXPECT_FALSE(page.IsDirty()) << "the guard restores the state";
    EXPECT_EQ(clean, 1);
}

// Catches a locked control that a page's own initialisation or a page switch enables, and a
// lock tooltip that never shows.
TEST(SmartPropertyPage, PolicyLocksStayAndShowTheirTooltip) {
    platform::testing::VirtualClock clock;
    TestPage page(nullptr, "p", nullptr, nullptr);
    TestPage other(nullptr, "q", nullptr, nullptr);
    page.SetAutoDelete(false);
    other.SetAutoDelete(false);
    page.onInit = [](TestPage& p) {
        EXPECT_TRUE(p.SetPolicyLock(302, true));
        EXPECT_FALSE(p.SetPolicyLock(302, true)) << "already locked";
        EnableWindow(p.GetDlgItem(302), TRUE);  // the page enables its controls
    };
    ModelessSheet sheet({&page, &other});
    const HWND box = page.GetDlgItem(302);
    EXPECT_FALSE(IsWindowEnabled(box)) << "WM_APP+2 locks it again";
    EXPECT_EQ(page.tippedControls(), (std::set<int>{302}));

    EXPECT_TRUE(page.EnableControl(302, false));
    EXPECT_FALSE(IsWindowEnabled(box));
    EXPECT_TRUE(page.tippedControls().empty()) << "disabling takes the tooltip away";
    EXPECT_TRUE(page.EnableControl(302, true));
    EXPECT_FALSE(IsWindowEnabled(box)) << "a locked control stays disabled";
    EXPECT_EQ(page.tippedControls(), (std::set<int>{302}));
    EXPECT_TRUE(page.EnableControl(301, false));
    EXPECT_FALSE(IsWindowEnabled(page.GetDlgItem(301)));
    EXPECT_TRUE(page.EnableControl(301, true));
    EXPECT_TRUE(IsWindowEnabled(page.GetDlgItem(301)));
    EXPECT_FALSE(page.EnableControl(999, true));

    // Switching away and back applies the locks again.
    EnableWindow(box, TRUE);
    PropSheet_SetCurSel(sheet.get(), nullptr, 1);
    Pump();
    PropSheet_SetCurSel(sheet.get(), nullptr, 0);
    Pump();
    EXPECT_FALSE(IsWindowEnabled(box));

    // A person rests the pointer on the locked box and reads why it is locked.
    RECT rect{};
    GetWindowRect(box, &rect);
    platform::testing::ui::InputDriver().Move(
        POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    Pump();
    clock.Advance(std::chrono::milliseconds(GetDoubleClickTime() + 10));
    Pump();
    HWND tip = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM found) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(w, name, 64);
            if (std::wstring(name) != TOOLTIPS_CLASSW || !IsWindowVisible(w)) return TRUE;
            *reinterpret_cast<HWND*>(found) = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&tip));
    ASSERT_NE(tip, nullptr) << "the tooltip shows";
    wchar_t text[128] = {};
    GetWindowTextW(tip, text, 128);
    EXPECT_EQ(std::wstring(text), L"Изменение этого параметра запрещено текущей политикой.");

    EXPECT_TRUE(page.SetPolicyLock(302, false));
    EXPECT_TRUE(IsWindowEnabled(box));
    EXPECT_TRUE(page.tippedControls().empty());
}

struct ClampCase {
    const wchar_t* text;
    bool atLeast;  // GetIntAtLeast(1) instead of GetClampedInt(1, 100)
    int value;
    const wchar_t* after;
};

// Catches stray characters kept, bounds not written back, and the minimum not enforced.
TEST(SmartPropertyPage, NumberFields) {
    const ClampCase cases[] = {
        {L"12a3", false, 100, L"100"}, {L"7.9", false, 7, L"7"},  {L"", false, 1, L"1"},
        {L"-", false, 1, L"1"},        {L"50", false, 50, L"50"}, {L"0", false, 1, L"1"},
        {L"5x", true, 5, L"5x"},       {L"", true, 1, L"1"},      {L"-3", true, 1, L"1"},
    };
    TestPage page(nullptr, "p", nullptr, nullptr);
    page.SetAutoDelete(false);
    ModelessSheet sheet({&page});
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "text \"" << std::string(c.text, c.text + wcslen(c.text)) << "\"");
        SetDlgItemTextW(page.m_hWnd, 301, c.text);
        EXPECT_EQ(c.atLeast ? page.GetIntAtLeast(301, 1) : page.GetClampedInt(301, 1, 100),
                  c.value);
        wchar_t text[32] = {};
        GetDlgItemTextW(page.m_hWnd, 301, text, 32);
        EXPECT_EQ(std::wstring(text), c.after);
    }
}

// Catches a Cancel button left in place or an OK button not moved into its rectangle.
TEST(SmartPropertyPage, HideCancelButton) {
    TestPage page(nullptr, "p", nullptr, nullptr);
    page.SetAutoDelete(false);
    ModelessSheet sheet({&page});
    RECT cancel{};
    GetWindowRect(GetDlgItem(sheet.get(), IDCANCEL), &cancel);
    page.HideCancelButton();
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet.get(), IDCANCEL)));
    RECT ok{};
    GetWindowRect(GetDlgItem(sheet.get(), IDOK), &ok);
    EXPECT_EQ(ok.left, cancel.left);
    EXPECT_EQ(ok.top, cancel.top);
    EXPECT_EQ(ok.right, cancel.right);
    EXPECT_EQ(ok.bottom, cancel.bottom);
}

// The help link: underlined always, blue with a hand cursor only with a topic; F1 and a click
// ask the console, and without one the help file (its contents for topic 0).
TEST(SmartPropertyPage, HelpLink) {
    for (const int topic : {0, 42}) {
        SCOPED_TRACE(topic);
        TestPage page(nullptr, "p", nullptr, nullptr);
        page.SetAutoDelete(false);
        page.topic = topic;
        ModelessSheet sheet({&page});
        const HWND link = page.GetDlgItem(471);
        InvalidateRect(link, nullptr, TRUE);
        UpdateWindow(link);
        bool drawn = false;
        for (const auto& op : ui_host::WindowOps(link)) {
            if (op.kind != ui_host::OpKind::kText || op.text != L"Справка") continue;
            drawn = true;
            EXPECT_TRUE(op.font.underline);
            EXPECT_EQ(op.text_color == RGB(0, 0, 255), topic != 0);
        }
        EXPECT_TRUE(drawn) << ui_host::DumpOps(ui_host::WindowOps(link));
        SetCursor(nullptr);
        const LRESULT set =
            SendMessageW(page.m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), HTCLIENT);
        EXPECT_EQ(GetCursor() == LoadCursorW(nullptr, IDC_HAND), topic != 0);
        EXPECT_EQ(set != 0, topic != 0);

        platform::testing::ui::UiScript script;
        script.Answer(platform::ui_host::QuestionKind::kHelp, {IDOK, L""})
            .Answer(platform::ui_host::QuestionKind::kHelp, {IDOK, L""});
        HELPINFO info{};
        info.cbSize = sizeof info;
        SendMessageW(page.m_hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        SendMessageW(page.m_hWnd, WM_COMMAND, MAKEWPARAM(471, 0), reinterpret_cast<LPARAM>(link));
        ASSERT_EQ(script.asked().size(), 2u);
        const std::wstring expected = topic == 0 ? L"help.chm" : L"help.chm#42";
        for (const std::wstring& asked : script.asked()) {
            EXPECT_EQ(asked.rfind(L"help: "), 0u);
            EXPECT_EQ(asked.substr(asked.size() - expected.size()), expected)
                << std::string(asked.begin(), asked.end());
        }
    }
}

// Catches a page that stays registered after its window went, and one never registered.
TEST(SmartPropertyPage, RegistersFromInitToDestroy) {
    Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"registered-host");
    const GUID task = {0x11, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}};
    Orvex::OpenSheetRegistry& registry = connection->GetOpenSheetRegistry();
    {
        TestPage page(nullptr, "p", nullptr, nullptr, connection, 7, task);
        page.SetAutoDelete(false);
        EXPECT_EQ(registry.size(), 0u);
        ModelessSheet sheet({&page});
        EXPECT_EQ(registry.size(), 1u);
        EXPECT_TRUE(registry.ActivateIfOpen(7, task));
        EXPECT_EQ(GetForegroundWindow(), sheet.get());
        EXPECT_FALSE(registry.ActivateIfOpen(8, task));
    }
    EXPECT_EQ(registry.size(), 0u);
}

// Catches a page deleted while its sheet still owns it, or never deleted.
TEST(SmartPropertyPage, AutoDelete) {
    struct Counted : TestPage {
        explicit Counted(int* deleted)
            : TestPage(nullptr, "p", nullptr, nullptr), deleted(deleted) {}
        ~Counted() override { ++*deleted; }
        int* deleted;
    };
    int deleted = 0;
    {
        auto* page = new Counted(&deleted);
        ModelessSheet sheet({page});
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1) << "the sheet's release deletes the page";
    Counted kept(&deleted);
    kept.SetAutoDelete(false);
    { ModelessSheet sheet({&kept}); }
    EXPECT_EQ(deleted, 1) << "a page that is not auto-deleted stays";
}

}  // namespace
