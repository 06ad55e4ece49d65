// "Проверка" of the mail and web traffic tasks in a sheet, as a person uses it: load and store
// tables, policy locks, the protocol rule, the levels, the security settings sheet with OK and
// Cancel, and the two links with what they ask of the console.
#include "traffic_pages.h"

#include "snapcore_test_support.h"

#include "settings/scan_security_level.h"
#include "ui_host/describe.h"
#include "ui_host/display_list.h"

#include "testing/ui/dialog_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/cursor.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using snapcore_test::ModelessSheet;
using snapcore_test::Pump;
using snapcore_test::Utf8;

constexpr UINT kNodeProperties = WM_APP + 23;
constexpr UINT kLinkClicked = WM_APP + 50;

LONG SelectedLevel(HWND page) {
    const LRESULT index = SendDlgItemMessageW(page, 512, CB_GETCURSEL, 0, 0);
    return static_cast<LONG>(
        SendDlgItemMessageW(page, 512, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

void ChooseLevel(HWND page, LONG level) {
    SendDlgItemMessageW(page, 512, CB_SETCURSEL, static_cast<WPARAM>(level - 1), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(512, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, 512)));
}

bool HyperChecked(HWND page) { return SendDlgItemMessageW(page, 506, 0x8033, 0, 0) != 0; }

std::vector<std::string> g_requests;
WNDPROC g_staticProcedure = nullptr;

LRESULT RecordRequests(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kNodeProperties) {
        g_requests.push_back(std::to_string(wparam) + "/" + std::to_string(lparam));
        return 0;
    }
    return CallWindowProcW(g_staticProcedure, window, message, wparam, lparam);
}

// A connection whose notification window is a window of the test that records the requests.
class Notified {
public:
    Notified() : connection_(snapcore_test::OwnConnection(L"traffic-pages-host")) {
        window_ =
            CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        g_staticProcedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordRequests)));
        connection_->GetImpl()->SetNotifyWindow(window_);
        g_requests.clear();
    }
    ~Notified() {
        connection_->GetImpl()->SetNotifyWindow(nullptr);
        DestroyWindow(window_);
    }
    Notified(const Notified&) = delete;
    Notified& operator=(const Notified&) = delete;

    const Orvex::ConnectionHolder& connection() const { return connection_; }
    // The requests posted to the notification window since the last call: "kind/page".
    std::string Requests() {
        Pump();
        std::string all;
        for (const std::string& request : g_requests) all += (all.empty() ? "" : " ") + request;
        g_requests.clear();
        return all;
    }

private:
    Orvex::ConnectionHolder connection_;
    HWND window_ = nullptr;
};

// ScanScope by the table: 1 shows both directions, any other incoming only; stored 1 or 2.
TEST(MailTrafficPage, LoadAndStoreTable) {
    const struct {
        LONG scope;
        bool pop3, smtp, imap, trustedZone;
        int radio;
        LONG storedAfterBoth;
    } cases[] = {{1, true, false, true, true, 522, 1},
                 {2, false, true, false, false, 523, 1},
                 {7, true, true, true, true, 523, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope);
        S::MailTrafficMonitorSettings record;
        record.ScanScope.value = c.scope;
        record.EnablePop3.value = c.pop3;
        record.EnableSmtp.value = c.smtp;
        record.EnableImap.value = c.imap;
        record.UseTrustedZoneSettings.value = c.trustedZone;
        record.TimeLimit.value = 77;  // a field the page does not show, kept
        Orvex::CMailTrafficPage page({});
        page.SetAutoDelete(false);
        page.LoadFromSettings(record);
        ModelessSheet sheet({&page});
        const HWND hwnd = page.m_hWnd;
        EXPECT_EQ(IsDlgButtonChecked(hwnd, 515) == BST_CHECKED, c.pop3);
        EXPECT_EQ(IsDlgButtonChecked(hwnd, 517) == BST_CHECKED, c.smtp);
        EXPECT_EQ(IsDlgButtonChecked(hwnd, 518) == BST_CHECKED, c.imap);
        EXPECT_EQ(IsDlgButtonChecked(hwnd, c.radio), BST_CHECKED);
        EXPECT_EQ(HyperChecked(hwnd), c.trustedZone);
        EXPECT_FALSE(page.IsDirty());
        S::MailTrafficMonitorSettings stored;
        page.StoreToSettings(stored);
        EXPECT_EQ(stored.ScanScope.value, c.scope == 1 ? 1 : 2);
        EXPECT_EQ(stored.EnablePop3.value, c.pop3);
        EXPECT_EQ(stored.UseTrustedZoneSettings.value, c.trustedZone);
        EXPECT_EQ(stored.TimeLimit.value, 77u);
        DialogDriver(hwnd).Click(522);
        Pump();
        EXPECT_TRUE(page.IsDirty());
        page.StoreToSettings(stored);
        EXPECT_EQ(stored.ScanScope.value, c.storedAfterBoth);
    }
}

// The values read back after OK closed the sheet are what the person left on the page, not the
// loaded ones.
TEST(TrafficPages, ReadBackAfterTheSheetClosed) {
    {
        Orvex::CMailTrafficPage page({});
        page.SetAutoDelete(false);
        page.LoadFromSettings({});
        ModelessSheet sheet({&page});
        DialogDriver(page.m_hWnd).Click(517);
        Pump();
        SheetDriver(sheet.get()).Ok();
        Pump();
        S::MailTrafficMonitorSettings stored;
        page.StoreToSettings(stored);
        EXPECT_FALSE(stored.EnableSmtp.value);
        EXPECT_TRUE(stored.EnablePop3.value);
    }
    {
        Orvex::CWebTrafficPage page({});
        page.SetAutoDelete(false);
        page.LoadSettings({});
        ModelessSheet sheet({&page});
        DialogDriver(page.m_hWnd).Click(511);
        Pump();
        SheetDriver(sheet.get()).Ok();
        Pump();
        S::WebTrafficMonitorSettings stored;
        page.GetValues(stored);
        EXPECT_FALSE(stored.EnableFtp.value);
        EXPECT_TRUE(stored.EnableHttp.value);
    }
}

// Each lockable field disables its controls with the policy tooltip; the locked value shows and
// only the own value is written; a locked trusted zone disables 506 and its link.
TEST(MailTrafficPage, PolicyLocks) {
    const struct {
        const char* field;
        void (*lock)(S::MailTrafficMonitorSettings&);
        std::vector<int> controls;
    } cases[] = {
        {"EnablePop3", [](S::MailTrafficMonitorSettings& r) { r.EnablePop3.locked = true; }, {515}},
        {"EnableSmtp", [](S::MailTrafficMonitorSettings& r) { r.EnableSmtp.locked = true; }, {517}},
        {"EnableImap", [](S::MailTrafficMonitorSettings& r) { r.EnableImap.locked = true; }, {518}},
        {"ScanScope",
         [](S::MailTrafficMonitorSettings& r) { r.ScanScope.locked = true; },
         {522, 523}},
        {"InfectedFirstAction",
         [](S::MailTrafficMonitorSettings& r) { r.InfectedFirstAction.locked = true; },
         {512, 521}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        S::MailTrafficMonitorSettings record;
        c.lock(record);
        Orvex::CMailTrafficPage page({});
        page.SetAutoDelete(false);
        page.LoadFromSettings(record);
        ModelessSheet sheet({&page});
        Pump();
        for (const int id : {515, 517, 518, 522, 523, 512, 521, 506}) {
            const bool locked =
                std::find(c.controls.begin(), c.controls.end(), id) != c.controls.end();
            EXPECT_EQ(IsWindowEnabled(page.GetDlgItem(id)) == FALSE, locked) << id;
            EXPECT_EQ(page.tippedControls().count(id) == 1, locked) << id;
        }
    }
    S::MailTrafficMonitorSettings record;
    record.UseTrustedZoneSettings.locked = true;
    record.UseTrustedZoneSettings.value = true;
    record.UseTrustedZoneSettings.policyValue = false;
    record.ScanScope.locked = true;
    record.ScanScope.value = 1;
    record.ScanScope.policyValue = 2;
    Orvex::CMailTrafficPage page({});
    page.SetAutoDelete(false);
    page.LoadFromSettings(record);
    ModelessSheet sheet({&page});
    EXPECT_FALSE(IsWindowEnabled(page.GetDlgItem(506)));
    EXPECT_FALSE(HyperChecked(page.m_hWnd)) << "the policy's value shows";
    EXPECT_EQ(IsDlgButtonChecked(page.m_hWnd, 523), BST_CHECKED);
    S::MailTrafficMonitorSettings stored = record;
    page.StoreToSettings(stored);
    EXPECT_EQ(stored.ScanScope.policyValue, 2) << "the policy's value stays";
    EXPECT_TRUE(stored.ScanScope.locked);
}

// Unchecking the last checked protocol box leaves it checked and the page unchanged.
TEST(MailTrafficPage, LastProtocolStaysChecked) {
    S::MailTrafficMonitorSettings record;
    record.EnableSmtp.value = false;
    record.EnableImap.value = false;
    Orvex::CMailTrafficPage page({});
    page.SetAutoDelete(false);
    page.LoadFromSettings(record);
    ModelessSheet sheet({&page});
    DialogDriver driver(page.m_hWnd);
    driver.Click(515);
    Pump();
    EXPECT_TRUE(driver.Checked(515));
    EXPECT_FALSE(page.IsDirty());
    driver.Click(518);
    driver.Click(515);
    Pump();
    EXPECT_FALSE(driver.Checked(515));
    EXPECT_TRUE(driver.Checked(518));
    EXPECT_TRUE(page.IsDirty());
}

// "Другой" marks the page changed and keeps the record; a preset applies its fields.
TEST(MailTrafficPage, Levels) {
    S::MailTrafficMonitorSettings record;
    record.TimeLimit.value = 5;  // matches no preset
    Orvex::CMailTrafficPage page({});
    page.SetAutoDelete(false);
    page.LoadFromSettings(record);
    ModelessSheet sheet({&page});
    EXPECT_EQ(SelectedLevel(page.m_hWnd), 4);
    ChooseLevel(page.m_hWnd, 2);
    EXPECT_TRUE(page.IsDirty());
    EXPECT_EQ(page.level(), 2);
    EXPECT_EQ(S::ScanSettingsSecurityLevel(page.record()), 2);
    ChooseLevel(page.m_hWnd, 1);
    EXPECT_EQ(S::ScanSettingsSecurityLevel(page.record()), 1);
    const S::MailTrafficMonitorSettings before = page.record();
    ChooseLevel(page.m_hWnd, 4);
    EXPECT_EQ(page.level(), 4);
    EXPECT_TRUE(page.record() == before);
}

// "Настройка...": OK takes the sheet's record and selects its level; Cancel changes neither the
// record nor the level.
TEST(MailTrafficPage, SettingsSheetOkAndCancel) {
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        S::MailTrafficMonitorSettings record;  // level 2
        Orvex::CMailTrafficPage page({});
        page.SetAutoDelete(false);
        page.LoadFromSettings(record);
        ModelessSheet sheet({&page});
        ASSERT_EQ(SelectedLevel(page.m_hWnd), 2);
        UiScript script;
        script.WhenTitled(L"Параметры безопасности", [ok](DialogDriver& d) {
            SheetDriver inner(d.dialog());
            inner.PageDriver().Click(524);  // all objects: no preset has it
            if (ok) {
                inner.Ok();
            } else {
                inner.Cancel();
            }
        });
        DialogDriver(page.m_hWnd).Click(521);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        EXPECT_TRUE(script.done());
        EXPECT_EQ(page.IsDirty(), ok);
        EXPECT_EQ(SelectedLevel(page.m_hWnd), ok ? 4 : 2);
        EXPECT_EQ(page.record().ScanType.value, ok ? 1 : record.ScanType.value);
    }
}

// The trusted-zone link asks for the trusted zone (kind 8, page 0); "Настройки сети" for the
// application properties at their network page (kind 6, page 3), drawn blue and underlined with
// the hand cursor.
TEST(TrafficPages, Links) {
    Notified notified;
    Orvex::CMailTrafficPage mail(notified.connection());
    Orvex::CWebTrafficPage web(notified.connection());
    for (Orvex::CTrafficPageBase* page : {static_cast<Orvex::CTrafficPageBase*>(&mail),
                                          static_cast<Orvex::CTrafficPageBase*>(&web)}) {
        page->SetAutoDelete(false);
        ModelessSheet sheet({page});
        Pump();
        static_cast<void>(notified.Requests());
        SendMessageW(page->m_hWnd, kLinkClicked, 1, 0);
        EXPECT_EQ(notified.Requests(), "8/0");
        DialogDriver(page->m_hWnd).Click(560);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        EXPECT_EQ(notified.Requests(), "6/3");
        const HWND link = page->GetDlgItem(560);
        InvalidateRect(link, nullptr, TRUE);
        UpdateWindow(link);
        bool drawn = false;
        for (const auto& op : ui_host::WindowOps(link)) {
            if (op.kind != ui_host::OpKind::kText || op.text != L"Настройки сети") continue;
            drawn = true;
            EXPECT_TRUE(op.font.underline);
            EXPECT_EQ(op.text_color, RGB(0, 0, 255));
        }
        EXPECT_TRUE(drawn) << ui_host::DumpOps(ui_host::WindowOps(link));
        SetCursor(nullptr);
        SendMessageW(page->m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), HTCLIENT);
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    }
}

// One of HTTP and FTP stays on; the page's values over its copy of the record.
TEST(WebTrafficPage, ProtocolsLevelsAndValues) {
    S::WebTrafficMonitorSettings record;
    record.EnableFtp.value = false;
    record.EnableAntiPhishing.value = false;
    record.SizeLimit.value = 0x800000;
    Orvex::CWebTrafficPage page({});
    page.SetAutoDelete(false);
    page.LoadSettings(record);
    ModelessSheet sheet({&page});
    DialogDriver driver(page.m_hWnd);
    EXPECT_FALSE(driver.Checked(511));
    EXPECT_FALSE(driver.Checked(558));
    driver.Click(509);
    Pump();
    EXPECT_TRUE(driver.Checked(509)) << "unchecking HTTP while FTP is off re-checks it";
    EXPECT_FALSE(page.IsDirty());
    driver.Click(511);
    driver.Click(509);
    driver.Click(558);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_TRUE(page.IsDirty());
    const LONG shown = SelectedLevel(page.m_hWnd);
    EXPECT_EQ(shown, S::ScanSettingsSecurityLevel(record));
    ChooseLevel(page.m_hWnd, 3);
    EXPECT_EQ(S::ScanSettingsSecurityLevel(page.record()), 3);
    const S::WebTrafficMonitorSettings preset = page.record();
    ChooseLevel(page.m_hWnd, 4);
    EXPECT_TRUE(page.record() == preset) << "\"Другой\" keeps the settings";
    S::WebTrafficMonitorSettings values;
    page.GetValues(values);
    EXPECT_FALSE(values.EnableHttp.value);
    EXPECT_TRUE(values.EnableFtp.value);
    EXPECT_TRUE(values.EnableAntiPhishing.value);
    EXPECT_TRUE(values == [&] {
        S::WebTrafficMonitorSettings expected = preset;
        expected.EnableHttp.value = false;
        expected.EnableFtp.value = true;
        expected.EnableAntiPhishing.value = true;
        return expected;
    }());
}

// After the settings sheet the combo shows the level the edited record matches.
TEST(WebTrafficPage, SettingsSheet) {
    Orvex::CWebTrafficPage page({});
    page.SetAutoDelete(false);
    page.LoadSettings(S::WebTrafficMonitorSettings{});
    ModelessSheet sheet({&page});
    UiScript script;
    script.WhenTitled(L"Параметры безопасности", [](DialogDriver& d) {
        SheetDriver inner(d.dialog());
        inner.PageDriver().Click(524);
        inner.Ok();
    });
    DialogDriver(page.m_hWnd).Click(521);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_TRUE(page.IsDirty());
    EXPECT_EQ(page.record().ScanType.value, 1);
    EXPECT_EQ(SelectedLevel(page.m_hWnd), S::ScanSettingsSecurityLevel(page.record()));
}

}  // namespace

namespace {

// Catches a control, text, state or lock of the two pages changed unseen, and link 560 drawn in
// another colour than blue: their accessible trees (a locked level and trusted zone on the mail
// page) and the link's display list as golden dumps.
TEST(TrafficPages, GoldenDumps) {
    S::MailTrafficMonitorSettings mail;
    mail.ScanScope.value = 2;
    mail.InfectedFirstAction.locked = true;
    mail.UseTrustedZoneSettings.locked = true;
    mail.UseTrustedZoneSettings.policyValue = false;
    Orvex::CMailTrafficPage mailPage({});
    mailPage.SetAutoDelete(false);
    mailPage.LoadFromSettings(mail);
    S::WebTrafficMonitorSettings web;
    Orvex::CWebTrafficPage webPage({});
    webPage.SetAutoDelete(false);
    webPage.LoadSettings(web);
    ModelessSheet sheet({&mailPage, &webPage});
    const HWND mailWindow = mailPage.m_hWnd;
    ASSERT_NE(mailWindow, nullptr);
    std::string dump = Utf8(platform::ui_host::Describe(mailWindow));
    EXPECT_EQ(dump, snapcore_test::Golden("mail_traffic_page.tree", dump)) << dump;
    const HWND link = GetDlgItem(mailWindow, 560);
    InvalidateRect(link, nullptr, FALSE);
    UpdateWindow(link);
    const std::string ops = ui_host::DumpOps(ui_host::WindowOps(link));
    EXPECT_EQ(ops, snapcore_test::Golden("network_link.ops", ops)) << ops;
    PropSheet_SetCurSel(sheet.get(), nullptr, 1);
    Pump();
    ASSERT_NE(webPage.m_hWnd, nullptr);
    dump = Utf8(platform::ui_host::Describe(webPage.m_hWnd));
    EXPECT_EQ(dump, snapcore_test::Golden("web_traffic_page.tree", dump)) << dump;
}

}  // namespace
