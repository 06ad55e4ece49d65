// The detailed pages of the embedded settings sheet in a real parent window: the performance
// and exclusions page and the tiered-storage page, their values both ways, their rules, locks,
// clamps, hidden boxes and links.
#include "golden.h"
#include "module.h"
#include "ods_property_sheet.h"
#include "sheet_fixture.h"

#include "com/ref_counted.h"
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

// What the pages asked of the node.
class RecordingSelector final : public platform::RefCounted<Orvex::INodeSelector> {
public:
    HRESULT SelectNode(long) noexcept override { return S_OK; }
    HRESULT ActivateNode(long) noexcept override { return S_OK; }
    HRESULT ShowNodeProperties(long kind) noexcept override {
        shown.push_back(kind);
        return S_OK;
    }
    std::vector<long> shown;
};

constexpr int kAdditional = 2;
constexpr int kHsm = 3;

// Catches a size limit shown or stored in the wrong unit.
TEST_F(SheetTest, AdditionalSizeLimitInMegabytes) {
    const struct {
        ULONG stored;
        const wchar_t* shown;
        ULONG readBack;
    } cases[] = {{8388608, L"8", 8388608}, {1572864, L"1", 1048576}, {1048575, L"0", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        OdsScanSettings s;
        s.UseSizeLimit.value = true;
        s.SizeLimit.value = c.stored;
        CODSPropertySheet& sheet = Make(8193);
        sheet.LoadOdsArea(3, s, false, false);
        sheet.ShowAreaPages();
        Pump();
        Click(222);
        Choose(kAdditional);
        EXPECT_EQ(ItemText(245), c.shown) << "the loaded value as it is";
        OdsScanSettings back = s;
        sheet.GetOdsSettings(back);
        EXPECT_EQ(back.SizeLimit.value, c.readBack);
    }
}

// Typed limits clamped to 1..999, also the days of the tiered-storage page.
TEST_F(SheetTest, LimitsClampedWhenTyped) {
    const struct {
        int page;
        int check;  // 0: none to set
        int edit;
        std::wstring typed;
        std::wstring shown;
    } cases[] = {
        {kAdditional, 241, 244, L"1234", L"999"},
        {kAdditional, 241, 244, L"0", L"1"},
        {kAdditional, 241, 244, L"", L"1"},
        {kAdditional, 242, 245, L"77", L"77"},
        {kHsm, 0, 342, L"0", L"1"},
        {kHsm, 0, 342, L"5000", L"999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        OdsScanSettings s;
        s.ScanHSMOptions.value.ActionType = Orvex::Settings::kHsmScanWholeFile;
        CODSPropertySheet& sheet = Make(8193);
        sheet.LoadOdsArea(3, s, false, false);
        sheet.ShowAreaPages();
        Pump();
        Click(222);
        Choose(c.page);
        if (c.check != 0) Tick(c.check);
        TypeInto(c.edit, c.typed);
        EXPECT_EQ(ItemText(c.edit), c.shown);
    }
}

// The five enable rules; on demand, Skimline off clears and disables the signature box, and on
// again enables it left clear.
TEST_F(SheetTest, AdditionalRules) {
    OdsScanSettings s;
    s.UseMicrosoftSignChecking.value = true;
    s.UseSkimline.value = true;
    s.UseTimeLimit.value = false;
    Details(8193, kAdditional);
    EXPECT_FALSE(Enabled(237));
    EXPECT_FALSE(Enabled(278));
    EXPECT_FALSE(Enabled(244));
    EXPECT_FALSE(Enabled(246));
    Tick(235);
    Tick(238);
    Tick(241);
    EXPECT_TRUE(Enabled(237));
    EXPECT_TRUE(Enabled(278));
    EXPECT_TRUE(Enabled(244));
    EXPECT_TRUE(Enabled(246));
    sheet_->LoadOdsArea(3, s, false, false);
    Pump();
    EXPECT_TRUE(Checked(304));
    Tick(249);
    EXPECT_FALSE(Checked(304));
    EXPECT_FALSE(Enabled(304));
    Tick(249);
    EXPECT_TRUE(Enabled(304));
    EXPECT_FALSE(Checked(304));
}

// Which boxes each kind shows, and that a read back leaves the hidden ones' fields as loaded.
TEST_F(SheetTest, AdditionalBoxesPerKind) {
    {
        OasScanSettings s;
        s.UseMicrosoftSignChecking = true;
        CODSPropertySheet& sheet = Details(4097, kAdditional);
        sheet.LoadOasArea(3, s, false, false);
        Pump();
        EXPECT_TRUE(Visible(243));
        EXPECT_TRUE(Visible(249));
        EXPECT_FALSE(Visible(304));
        OasScanSettings back;
        sheet.GetOasSettings(back);
        EXPECT_TRUE(back.UseMicrosoftSignChecking) << "the loaded value written back";
        EXPECT_EQ(sheet.pages().additional.GetHelpTopic(), 11096);
    }
    {
        NetAppScanSettings s;
        s.ExcludeMasks = {L"a.txt", L"b.txt"};
        s.UseExcludeMasks = true;
        CODSPropertySheet& sheet = Details(513, kAdditional);
        sheet.LoadNetAppArea(5, s, false, false);
        Pump();
        for (const int id : {243, 249, 304}) EXPECT_FALSE(Visible(id)) << id;
        EXPECT_EQ(ItemText(236), L"a.txt; b.txt");
        NetAppScanSettings back;
        sheet.GetNetAppSettings(back);
        EXPECT_EQ(back.ExcludeMasks, s.ExcludeMasks);
        EXPECT_EQ(sheet.pages().additional.GetHelpTopic(), 82098);
    }
}

// The notice: hidden without the trusted zone; shown with text 5104 (on demand) or 5103, its
// link opening the trusted zone's properties (8) through the node selector.
TEST_F(SheetTest, AdditionalTrustedZoneNotice) {
    const struct {
        LONG type;
        UINT text;
    } cases[] = {{8193, 5104}, {4097, 5103}, {513, 5103}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto selector = platform::MakeRefCounted<RecordingSelector>();
        CODSPropertySheet& sheet = Make(c.type);
        sheet.SetCallbacks(selector.get(), nullptr);
        const auto load = [&](bool trustedZone) {
            if (c.type == 8193) sheet.LoadOdsArea(3, OdsScanSettings{}, trustedZone, false);
            if (c.type == 4097) sheet.LoadOasArea(3, OasScanSettings{}, trustedZone, false);
            if (c.type == 513) sheet.LoadNetAppArea(3, NetAppScanSettings{}, trustedZone, false);
            Pump();
        };
        load(false);
        sheet.ShowAreaPages();
        Pump();
        Click(222);
        Choose(kAdditional);
        for (const int id : {282, 275, 283}) EXPECT_FALSE(Visible(id)) << id;
        load(true);
        for (const int id : {282, 275, 283}) EXPECT_TRUE(Visible(id)) << id;
        std::wstring plain = LoadText(c.text);
        for (const wchar_t* mark : {L"<h=1>", L"</h>"}) plain.erase(plain.find(mark), wcslen(mark));
        EXPECT_EQ(ItemText(283), plain);
        SendMessageW(Page(), Orvex::WM_HYPER_EDIT_LINK, 2, 0);
        SendMessageW(Page(), Orvex::WM_HYPER_EDIT_LINK, 1, 0);
        EXPECT_EQ(selector->shown, std::vector<long>{8});
        EXPECT_TRUE(Enabled(283)) << "enabled again after the call";
    }
}

// On demand each control follows its own field's lock; on access 304 is always locked and the
// lock flag locks the rest.
TEST_F(SheetTest, AdditionalLocks) {
    OdsScanSettings s;
    s.ExcludeThreats.locked = true;
    CODSPropertySheet& sheet = Details(8193, kAdditional);
    sheet.LoadOdsArea(3, s, false, false);
    Pump();
    Tick(235);
    Tick(238);
    EXPECT_FALSE(Enabled(239));
    EXPECT_FALSE(Enabled(278)) << "its own field is locked";
    EXPECT_TRUE(Enabled(236));
    EXPECT_TRUE(Enabled(237));
    EXPECT_TRUE(sheet.pages().additional.IsPolicyLocked(278));
    EXPECT_FALSE(sheet.pages().additional.IsPolicyLocked(283));
    sheet.LoadOasArea(3, OasScanSettings{}, false, false);
    EXPECT_TRUE(sheet.pages().additional.IsPolicyLocked(304));
    EXPECT_FALSE(sheet.pages().additional.IsPolicyLocked(241));
    sheet.LoadOasArea(3, OasScanSettings{}, false, true);
    EXPECT_TRUE(sheet.pages().additional.IsPolicyLocked(241));
    EXPECT_TRUE(sheet.pages().additional.IsPolicyLocked(283));
}

// "Изменить..." opens the exclusion dialog on the shown text; OK writes the joined list, Cancel
// keeps it.
TEST_F(SheetTest, AdditionalEditsExclusions) {
    OdsScanSettings s;
    s.UseExcludeThreats.value = true;
    s.ExcludeThreats.value = {L"a", L"b"};
    CODSPropertySheet& sheet = Make(8193);
    sheet.LoadOdsArea(3, s, false, false);
    sheet.ShowAreaPages();
    Pump();
    Click(222);
    Choose(kAdditional);
    for (const int end : {IDCANCEL, IDOK}) {
        UiScript script;
        script.WhenDialog(158, [&](DialogDriver& d) {
            SetDlgItemTextW(d.dialog(), 1049, L"Virus:c");
            d.Click(208);
        });
        script.WhenDialog(158, [end](DialogDriver& d) { d.Click(end); });
        Click(278);
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(ItemText(239), L"a; b; Virus:c");
    OdsScanSettings back = s;
    sheet.GetOdsSettings(back);
    EXPECT_EQ(back.ExcludeThreats.value, (std::vector<std::wstring>{L"a", L"b", L"Virus:c"}));
}

// The tiered-storage page: its index table both ways and the rules per chosen button.
TEST_F(SheetTest, HsmActionTypes) {
    const struct {
        LONG action;
        int radio;
    } cases[] = {{3, 392}, {2, 393}, {1, 394}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        OdsScanSettings s;
        s.ScanHSMOptions.value = {c.action, true, true, 40};
        CODSPropertySheet& sheet = Make(8193);
        sheet.LoadOdsArea(3, s, false, false);
        sheet.ShowAreaPages();
        Pump();
        Click(222);
        Choose(kHsm);
        EXPECT_TRUE(Checked(c.radio));
        const bool whole = c.action == 1;
        for (const int id : {396, 403, 342, 397}) EXPECT_EQ(Enabled(id), whole) << id;
        OdsScanSettings back;
        sheet.GetOdsSettings(back);
        EXPECT_EQ(back.ScanHSMOptions.value, s.ScanHSMOptions.value);
    }
    Tick(394);
    EXPECT_TRUE(Enabled(396));
    EXPECT_TRUE(Enabled(403));
    Tick(396);
    EXPECT_FALSE(Enabled(342)) << "only while 396 is set";
    Tick(393);
    EXPECT_FALSE(Enabled(396));
    OdsScanSettings back;
    sheet_->GetOdsSettings(back);
    EXPECT_EQ(back.ScanHSMOptions.value.ActionType, 2);
}

// Without tiered storage in the application (setting 1) every control is locked; another value
// unlocks the ones not locked otherwise. The link calls the tiered-storage properties (30).
TEST_F(SheetTest, HsmAvailabilityAndLink) {
    auto selector = platform::MakeRefCounted<RecordingSelector>();
    OdsScanSettings s;
    s.ScanHSMOptions.value.ActionType = 1;
    s.ScanHSMOptions.value.ScanRecentlyTouched = true;
    CODSPropertySheet& sheet = Make(8193);
    sheet.SetCallbacks(selector.get(), nullptr);
    sheet.LoadOdsArea(3, s, false, false);
    sheet.ShowAreaPages();
    Pump();
    Click(222);
    Choose(kHsm);
    sheet.SetAppTieredStorage(Orvex::Settings::Lockable<LONG>(1));
    for (const int id : {392, 393, 394, 396, 403, 342, 397}) EXPECT_FALSE(Enabled(id)) << id;
    Orvex::Settings::Lockable<LONG> policyOff(1, 2);
    policyOff.locked = true;
    sheet.SetAppTieredStorage(policyOff);
    for (const int id : {392, 393, 394, 396, 403, 342, 397}) EXPECT_TRUE(Enabled(id)) << id;
    SendMessageW(Page(), Orvex::WM_HYPER_EDIT_LINK, 1, 0);
    EXPECT_EQ(selector->shown, std::vector<long>{30});
    EXPECT_EQ(sheet.pages().hsm.GetHelpTopic(), 28123);
}

// The on-demand performance page with exclusions, limits and the trusted-zone notice, as its
// accessible tree.
TEST_F(SheetTest, AdditionalPageGolden) {
    OdsScanSettings s;
    s.UseExcludeMasks.value = true;
    s.ExcludeMasks.value = {L"*.log", L"pagefile.sys"};
    s.UseTimeLimit.value = true;
    s.TimeLimit.value = 120;
    s.UseSizeLimit.value = true;
    s.SizeLimit.value = 8388608;
    CODSPropertySheet& sheet = Make(8193);
    sheet.LoadOdsArea(3, s, true, false);
    sheet.ShowAreaPages();
    Pump();
    Click(222);
    Choose(kAdditional);
    const std::string tree = pane_test::TreeOf(Page());
    EXPECT_EQ(tree, pane_test::Golden("ods_additional_page.tree", tree));
}

}  // namespace
