// The scan-objects pages of the three task kinds in the embedded sheet: their controls, locks,
// values both ways, the mask list, the area rules, the compound objects' modes and captions, and
// the messages they send the control and the sheet.
#include "general_pages.h"

#include "golden.h"
#include "module.h"
#include "ods_property_sheet.h"
#include "sheet_fixture.h"

#include "ui_host/display_list.h"

#include "testing/ui/dialog_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Orvex::TreePane;
using namespace sheet_fixture;
using Orvex::Settings::NetAppScanSettings;
using Orvex::Settings::OasScanSettings;
using Orvex::Settings::OdsScanSettings;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;
using Strings = std::vector<std::wstring>;

class GeneralPageTest : public SheetTest {
protected:
    // The kind's sheet on its general page with the area loaded.
    template <class Record>
    CODSPropertySheet& Open(LONG type, LONG areaType, const Record& s, bool locked = false) {
        CODSPropertySheet& sheet = Make(type);
        Load(areaType, s, locked);
        sheet.ShowAreaPages();
        Pump();
        Click(222);
        return sheet;
    }
    void Load(LONG areaType, const OdsScanSettings& s, bool locked = false) {
        sheet_->LoadOdsArea(areaType, s, false, locked);
        Pump();
    }
    void Load(LONG areaType, const OasScanSettings& s, bool locked = false) {
        sheet_->LoadOasArea(areaType, s, false, locked);
        Pump();
    }
    void Load(LONG areaType, const NetAppScanSettings& s, bool locked = false) {
        sheet_->LoadNetAppArea(areaType, s, false, locked);
        Pump();
    }
    // A link check box's caption (its window text after the state digit).
    std::wstring Caption(int id) const {
        const std::wstring text = ItemText(id);
        return text.empty() ? text : text.substr(1);
    }
    static std::wstring Plain(UINT id) {
        std::wstring text = LoadText(id);
        for (const wchar_t* mark :
             {L"<h=1>", L"<h=2>", L"<h=3>", L"<h=4>", L"<h=5>", L"<h=6>", L"</h>"}) {
            if (const auto at = text.find(mark); at != std::wstring::npos) {
                text.erase(at, std::wcslen(mark));
            }
        }
        return text;
    }
    int Heard(UINT message) const {
        int count = 0;
        for (const auto& [m, w] : heard_) count += m == message ? 1 : 0;
        return count;
    }
};

// Which controls each kind's page has.
TEST_F(GeneralPageTest, ControlsPerKind) {
    const struct {
        LONG type;
        bool objects;  // 226
        bool sectors;  // 232, 233, 281
        int help;
    } cases[] = {{8193, true, true, 11127}, {4097, false, true, 11092}, {513, false, false, 82096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Make(c.type);
        sheet_->ShowAreaPages();
        Pump();
        Click(222);
        EXPECT_EQ(GetDlgItem(Page(), 226) != nullptr, c.objects);
        for (const int id : {232, 233, 281}) {
            EXPECT_EQ(GetDlgItem(Page(), id) != nullptr, c.sectors) << id;
        }
        for (const int id :
             {227, 228, 229, 256, 230, 231, 234, 235, 236, 237, 238, 239, 253, 266}) {
            EXPECT_NE(GetDlgItem(Page(), id), nullptr) << id;
        }
        const auto style = GetWindowLongPtrW(GetDlgItem(Page(), 234), GWL_STYLE) & 0xF;
        EXPECT_EQ(style == BS_OWNERDRAW, c.sectors) << "link boxes on the linked pages only";
        const auto page = reinterpret_cast<CSmartPropertyPage*>(
            c.type == 8193   ? static_cast<CSmartPropertyPage*>(&sheet_->pages().odsGeneral)
            : c.type == 4097 ? static_cast<CSmartPropertyPage*>(&sheet_->pages().oasGeneral)
                             : static_cast<CSmartPropertyPage*>(&sheet_->pages().netAppGeneral));
        EXPECT_EQ(page->GetHelpTopic(), c.help);
    }
}

// On demand each control locks with its own field; the lock flag locks the rest, on the NetApp
// page every control but the two buttons.
TEST_F(GeneralPageTest, Locks) {
    OdsScanSettings s;
    s.ScanType.locked = true;
    s.ScanType.policyValue = 3;
    Open(8193, 3, s);
    EXPECT_TRUE(Checked(228)) << "the policy value";
    for (const int id : {227, 228, 229, 256}) EXPECT_FALSE(Enabled(id)) << id;
    for (const int id : {226, 232, 233, 234, 281}) EXPECT_TRUE(Enabled(id)) << id;
    Open(513, 5, NetAppScanSettings{}, true);
    for (const int id : {227, 228, 229, 256, 230, 231, 234, 235, 236, 237, 238, 239}) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    EXPECT_TRUE(Enabled(253));
    EXPECT_TRUE(Enabled(266));
    Open(4097, 3, OasScanSettings{}, true);
    for (const int id : {227, 230, 232, 233, 239, 281}) EXPECT_FALSE(Enabled(id)) << id;
}

// The masks type with no masks shows the warning and reads back no masks; another type clears
// the field; 231 only for the masks type; masks split at ",", ";" and blanks.
TEST_F(GeneralPageTest, MaskList) {
    OasScanSettings s;
    s.ScanType = 4;
    CODSPropertySheet& sheet = Open(4097, 3, s);
    EXPECT_EQ(ItemText(230), L"Внимание! Список расширений пуст.");
    EXPECT_TRUE(Enabled(231));
    OasScanSettings back;
    sheet.GetOasSettings(back);
    EXPECT_EQ(back.ScanType, 4);
    EXPECT_TRUE(back.ScanExtensionMasks.empty());
    Tick(227);
    EXPECT_EQ(ItemText(230), L"");
    EXPECT_FALSE(Enabled(231));
    Tick(256);
    EXPECT_EQ(ItemText(230), LoadText(5208));
    SetDlgItemTextW(Page(), 230, L"*.a, *.b;;*.c");
    OasScanSettings none;
    sheet.GetOasSettings(none);
    EXPECT_TRUE(none.ScanExtensionMasks.empty()) << "no list yet: the warning is not a list";
    s.ScanExtensionMasks = {L"*.x"};
    Load(3, s);
    SetDlgItemTextW(Page(), 230, L"*.a, *.b;;*.c");
    sheet.GetOasSettings(back);
    EXPECT_EQ(back.ScanExtensionMasks, (Strings{L"*.a", L"*.b", L"*.c"}));
}

// "Изменить..." runs the mask dialog on the list; OK shows the joined list, Cancel keeps it.
TEST_F(GeneralPageTest, EditMasks) {
    OdsScanSettings s;
    s.ScanType.value = 4;
    CODSPropertySheet& sheet = Open(8193, 3, s);
    for (const int end : {IDCANCEL, IDOK}) {
        UiScript script;
        script.WhenDialog(123, [](DialogDriver& d) {
            SetDlgItemTextW(d.dialog(), 1049, L"tmp");
            d.Click(208);
        });
        script.WhenDialog(123, [end](DialogDriver& d) { d.Click(end); });
        Click(231);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(ItemText(230), end == IDOK ? L"*.tmp" : LoadText(5208));
    }
    OdsScanSettings back;
    sheet.GetOdsSettings(back);
    EXPECT_EQ(back.ScanExtensionMasks.value, Strings{L"*.tmp"});
}

// A folder: the boot-sector box cleared and disabled, the loaded value read back; on demand,
// right after "Сохранить как шаблон..." the cleared box once. Files keep 226 set and disabled.
TEST_F(GeneralPageTest, AreaRules) {
    OdsScanSettings s;
    s.ScanSectors.value = true;
    s.ScanObjects.value = false;
    CODSPropertySheet& sheet = Open(8193, 2, s);
    EXPECT_FALSE(Checked(232));
    EXPECT_FALSE(Enabled(232));
    OdsScanSettings back;
    sheet.GetOdsSettings(back);
    EXPECT_TRUE(back.ScanSectors.value);
    Click(253);
    EXPECT_EQ(Heard(WM_SHEET_SAVE_TEMPLATE), 1);
    sheet.GetOdsSettings(back);
    EXPECT_FALSE(back.ScanSectors.value) << "the box, for the template";
    sheet.GetOdsSettings(back);
    EXPECT_TRUE(back.ScanSectors.value) << "once";
    Load(1, s);
    EXPECT_TRUE(Checked(226));
    EXPECT_FALSE(Enabled(226));
    EXPECT_FALSE(sheet.pages().odsGeneral.IsPolicyLocked(226));
    sheet.GetOdsSettings(back);
    EXPECT_FALSE(back.ScanObjects.value) << "the loaded value";
    Load(3, s);
    EXPECT_TRUE(Enabled(232));
}

// Archives force SFX archives on, with their mode; clearing gives the box back, state kept.
TEST_F(GeneralPageTest, ArchivesForceSfx) {
    OasScanSettings s;
    s.ScanOnlyNewAndChangedFiles = false;
    s.ScanArchived = false;
    s.ScanSfxArchived = false;
    s.ScanArchivedMode = 2;
    s.ScanSfxArchivedMode = 1;
    CODSPropertySheet& sheet = Open(4097, 3, s);
    EXPECT_TRUE(Enabled(235));
    Tick(234);
    EXPECT_FALSE(Enabled(235));
    EXPECT_EQ(Caption(235), Plain(5087)) << "the archives' mode";
    OasScanSettings back;
    sheet.GetOasSettings(back);
    EXPECT_TRUE(back.ScanArchived);
    EXPECT_TRUE(back.ScanSfxArchived);
    EXPECT_EQ(back.ScanSfxArchivedMode, 2);
    Tick(234);
    EXPECT_TRUE(Enabled(235));
    sheet.GetOasSettings(back);
    EXPECT_TRUE(back.ScanSfxArchived) << "keeps its state";
}

// "Проверка только новых и измененных файлов" turns the six captions plain and back, modes
// kept; a link click toggles its box's mode (the archives' link the SFX mode too).
TEST_F(GeneralPageTest, CaptionsAndLinks) {
    OdsScanSettings s;
    s.ScanArchived.value = true;
    s.ScanOnlyNewAndChangedFiles.value = false;
    s.ScanOleMode.value = 2;
    CODSPropertySheet& sheet = Open(8193, 3, s);
    const UINT all[] = {5084, 5086, 5091, 5094, 5097, 5101};
    const UINT plain[] = {5088, 5089, 5090, 5093, 5096, 5099};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Caption(234 + i), Plain(all[i])) << i;
    Tick(281);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Caption(234 + i), Plain(plain[i])) << i;
    Tick(281);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Caption(234 + i), Plain(all[i])) << i;
    SendMessageW(Page(), Orvex::WM_HYPER_CHECK_LINK, 1, 0);
    EXPECT_EQ(Caption(234), Plain(5085));
    EXPECT_EQ(Caption(235), Plain(5087));
    SendMessageW(Page(), Orvex::WM_HYPER_CHECK_LINK, 6, 0);
    EXPECT_EQ(Caption(239), Plain(5100));
    OdsScanSettings back;
    sheet.GetOdsSettings(back);
    EXPECT_EQ(back.ScanArchivedMode.value, 2);
    EXPECT_EQ(back.ScanSfxArchivedMode.value, 2);
    EXPECT_EQ(back.ScanOleMode.value, 1);
    EXPECT_EQ(back.ScanMailBasesMode.value, 1);
}

// On demand, 226 and 232 send the page's settings to the control; 226 switches the type
// controls; 266 asks the sheet for the level page.
TEST_F(GeneralPageTest, MessagesToControlAndSheet) {
    OdsScanSettings s;
    s.ScanType.value = 4;
    s.ScanExtensionMasks.value = {L"*.a"};
    Open(8193, 3, s);
    Tick(226);
    EXPECT_EQ(Heard(WM_SHEET_ODS_SETTINGS), 1);
    for (const int id : {227, 228, 229, 256, 230, 231}) EXPECT_FALSE(Enabled(id)) << id;
    Tick(226);
    for (const int id : {227, 228, 229, 256, 230, 231}) EXPECT_TRUE(Enabled(id)) << id;
    Tick(232);
    EXPECT_EQ(Heard(WM_SHEET_ODS_SETTINGS), 3);
    Click(266);
    EXPECT_EQ(sheet_->viewMode(), 1) << "WM_APP+5 shows the level page";
}

// What a person and a screen reader get of an on-access folder area's general page: its
// accessible tree, and the archives box with its link drawn.
TEST_F(GeneralPageTest, OnAccessPageGolden) {
    OasScanSettings s;
    s.ScanOnlyNewAndChangedFiles = false;
    s.ScanArchived = true;
    s.ScanArchivedMode = 1;
    s.ScanType = 4;
    s.ScanExtensionMasks = {L"*.exe", L"*.dll"};
    Open(4097, 2, s);
    const std::string tree = pane_test::TreeOf(Page());
    EXPECT_EQ(tree, pane_test::Golden("oas_general_page.tree", tree));
    const HWND box = GetDlgItem(Page(), 234);
    ui_host::ClearWindowOps(box);
    InvalidateRect(box, nullptr, TRUE);
    UpdateWindow(box);
    Pump();
    const std::string ops = ui_host::DumpOps(ui_host::WindowOps(box));
    EXPECT_EQ(ops, pane_test::Golden("oas_general_archives.ops", ops));
}

}  // namespace
