// The mail and web traffic nodes and pages against the service's own traffic tasks, through the
// console host: the group with the two nodes shown, their names, columns, menus and toolbars
// from the service's tasks, and the pages opened by the module's test export on the records the
// service holds.
#include "rtp_task_fixture.h"
#include "traffic_nodes.h"

#include "consolesnap_testing/traffic_pages.h"
#include "ui_host/describe.h"

#include "user/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" HRESULT ConsoleSnapRunTrafficPage(BOOL mail, HWND owner, BSTR* record) noexcept;
extern "C" void ConsoleSnapShowTrafficNodes(BOOL shown) noexcept;

namespace {

using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Pump;
using snapcore_test::Utf8;

bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

class TrafficTasksTest : public snapcore_test::RtpTaskTest {
protected:
    TrafficTasksTest() : RtpTaskTest(0x1005) {}
    std::vector<std::string> DaemonArguments() const override { return {"--seed-traffic-tasks"}; }
    void TearDown() override {
        ConsoleSnapShowTrafficNodes(FALSE);
        RtpTaskTest::TearDown();
    }

    std::string Menu() {
        std::vector<platform::mmc::MenuEntry> entries;
        EXPECT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
        std::string out;
        for (const auto& entry : entries) {
            out += "  " + std::to_string(entry.command_id) + " " + Utf8(entry.name) +
                   ((entry.flags & MF_GRAYED) != 0 ? " grayed" : "") + "\n";
        }
        return out;
    }
    // The page run by the module's export with a script step on its sheet; the record read back.
    std::string RunPage(bool mail, std::function<void(HWND)> check) {
        UiScript script;
        script.WhenSheet([&](SheetDriver& s) {
            check(s.Page());
            s.Ok();
        });
        BSTR record = nullptr;
        EXPECT_EQ(ConsoleSnapRunTrafficPage(mail ? TRUE : FALSE, nullptr, &record), S_OK);
        EXPECT_TRUE(script.done());
        const std::wstring xml = record != nullptr ? std::wstring(record) : std::wstring();
        SysFreeString(record);
        return Utf8(xml);
    }
};

// Catches the nodes shown without the service's task names, states or images, a menu item
// greyed or a web toolbar button enabled, toolbar 294 missing from the mail node, and the
// properties verb opening anything but the mail node's error page.
TEST_F(TrafficTasksTest, NodesShowTheServicesTasks) {
    ConsoleSnapShowTrafficNodes(TRUE);
    Pump();
    Orvex::CMailTrafficNode* mail = Group().MailTrafficNode();
    Orvex::CWebTrafficNode* web = Group().WebTrafficNode();
    ASSERT_NE(mail, nullptr);
    ASSERT_NE(web, nullptr);
    // Their images as the console holds them: 21 for mail, 20 for web.
    IConsole* console = static_cast<Orvex::SnapInConsoleBase*>(snapin_)->m_spConsole.get();
    platform::com_ptr<IConsoleNameSpace2> space;
    ASSERT_EQ(console->QueryInterface(IID_IConsoleNameSpace2, space.put_void()), S_OK);
    for (const auto& [item, image] :
         {std::pair{mail->m_scopeDataItem.ID, 21}, std::pair{web->m_scopeDataItem.ID, 20}}) {
        SCOPEDATAITEM data{};
        data.mask = SDI_IMAGE | SDI_OPENIMAGE;
        data.ID = item;
        ASSERT_EQ(space->GetItem(&data), S_OK);
        EXPECT_EQ(data.nImage, image);
        EXPECT_EQ(data.nOpenImage, image);
    }
    ASSERT_EQ(view_->Select(Group().m_scopeDataItem.ID), S_OK);
    Pump();
    std::string dump = Utf8(view_->DumpScopeTree()) + Utf8(view_->DumpResultPane());
    // The running mail task's start time is now's.
    const std::string started = Utf8(mail->GetColumnText(2));
    ASSERT_FALSE(started.empty());
    dump.replace(dump.find(started), started.size(), "<start time>");
    ASSERT_EQ(view_->Select(mail->m_scopeDataItem.ID), S_OK);
    Pump();
    dump += "mail:\n" + Utf8(view_->DumpResultPane()) + "status " + Utf8(view_->StatusText()) +
            "\nmenu\n" + Menu() + Utf8(view_->DumpControlbar());
    ASSERT_EQ(view_->Select(web->m_scopeDataItem.ID), S_OK);
    Pump();
    dump += "web:\n" + Utf8(view_->DumpResultPane()) + "menu\n" + Menu() +
            Utf8(view_->DumpControlbar());
    EXPECT_EQ(dump, snapcore_test::Golden("traffic_tasks.txt", dump));
    // The web node's default verb asks for a sheet without pages: the console shows none.
    EXPECT_TRUE(view_->VerbState(MMC_VERB_PROPERTIES, ENABLED));
    EXPECT_EQ(view_->DefaultVerb(), MMC_VERB_PROPERTIES);
    EXPECT_EQ(view_->InvokeVerb(MMC_VERB_PROPERTIES), S_FALSE);
    Pump();
    EXPECT_TRUE(snapcore_test::VisibleSheets().empty());
    // The mail node's opens its one error page.
    ASSERT_EQ(view_->Select(mail->m_scopeDataItem.ID), S_OK);
    Pump();
    EXPECT_EQ(view_->InvokeVerb(MMC_VERB_PROPERTIES), S_OK);
    Pump();
    const std::vector<HWND> sheets = snapcore_test::VisibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    const std::string page = Utf8(platform::ui_host::Describe(sheets[0]));
    EXPECT_NE(page.find("Не удалось загрузить параметры. (неизвестная ошибка"), std::string::npos)
        << page;
}

// Catches a page opened on the record's defaults instead of the service's settings: incoming
// messages only, no IMAP, the masks, the trusted zone locked off; web without anti-phishing. What
// the page does not edit comes back as the service holds it.
TEST_F(TrafficTasksTest, PagesOpenOnTheServicesRecords) {
    const std::string mail = RunPage(true, [](HWND page) {
        EXPECT_TRUE(Checked(page, 523)) << "incoming messages only";
        EXPECT_FALSE(Checked(page, 522));
        EXPECT_FALSE(Checked(page, 518)) << "IMAP";
        EXPECT_TRUE(Checked(page, 515));
        EXPECT_FALSE(Enabled(page, 506)) << "the trusted zone locked";
        EXPECT_EQ(SendDlgItemMessageW(page, 506, WM_APP + 51, 0, 0), 0);
    });
    for (const char* expected :
         {"<ScanScope><element>2</element>", "<EnableImap><element>no</element>",
          "<ScanExtensionMasks><element><element>*.exe</element><element>*.doc</element>"}) {
        EXPECT_NE(mail.find(expected), std::string::npos) << expected << "\n" << mail;
    }
    const std::string web = RunPage(false, [](HWND page) {
        EXPECT_FALSE(Checked(page, 558)) << "anti-phishing";
        EXPECT_TRUE(Checked(page, 509));
        EXPECT_TRUE(Checked(page, 511));
    });
    for (const char* expected :
         {"<EnableAntiPhishing><element>no</element>", "<SizeLimit><element>16777216</element>",
          "<TimeLimit><element>120</element>"}) {
        EXPECT_NE(web.find(expected), std::string::npos) << expected << "\n" << web;
    }
}

}  // namespace
