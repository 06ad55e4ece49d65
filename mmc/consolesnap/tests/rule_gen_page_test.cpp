// The rule-generator task's page against the service stand-in: what it shows of a record (the
// values in force, the locks), the folder list, the account picker, and what Apply sends.
#include "rule_gen_page.h"

#include "rtp_task_fixture.h"

#include "datastruct/record_io.h"
#include "settings/application_control_settings_ser.h"
#include "ui_host/describe.h"

#include "controls/list_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using Orvex::CRuleGenPropertiesPage;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using platform::ui_host::QuestionKind;
using snapcore_test::ModelessSheet;
using snapcore_test::Pump;

void WriteRuleGen(const S::RuleGeneratorSettings& record,
                  basalt::Serialization::IContainer& container) {
    S::WriteRecord(record, container);
}
void ReadRuleGen(S::RuleGeneratorSettings& record,
                 const basalt::Serialization::IContainer& container) {
    S::ReadRecord(record, container);
}

std::vector<std::wstring> Rows(HWND page) {
    const HWND list = GetDlgItem(page, CRuleGenPropertiesPage::kFoldersId);
    std::vector<std::wstring> rows;
    const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        wchar_t text[1024] = {};
        LVITEMW item{};
        item.pszText = text;
        item.cchTextMax = 1024;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
        rows.emplace_back(text);
    }
    return rows;
}

void SelectRow(HWND page, int row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    SendMessageW(GetDlgItem(page, CRuleGenPropertiesPage::kFoldersId), LVM_SETITEMSTATE,
                 static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

class RuleGenPageTest : public snapcore_test::RtpTaskTest {
protected:
    RuleGenPageTest() : RtpTaskTest(8196) {}

    void Store(const S::RuleGeneratorSettings& record) {
        platform::unique_variant blob;
        ASSERT_TRUE(Orvex::detail::RecordToBytes(record, blob.put(), &WriteRuleGen));
        StoreBlob(*blob.get());
        WaitUntilSent();
    }
    S::RuleGeneratorSettings Stored() {
        const platform::unique_variant blob = ServiceBlob();
        S::RuleGeneratorSettings record;
        EXPECT_TRUE(Orvex::detail::RecordFromBytes(*blob.get(), record, &ReadRuleGen));
        return record;
    }
};

// A record with a locked prefix and its own folder, certificate fallback to the file path: the
// page shows the policy's prefix disabled with the lock's tooltip; an exact duplicate folder is
// refused and another case added; removal takes the selected rows; the picker's account is the
// one rules are made for; keys 8 and 9 go apart; Apply sends own values, the locked prefix
// keeping its own.
TEST_F(RuleGenPageTest, ShowsEditsAndSendsOwnValues) {
    S::RuleGeneratorSettings record;
    record.RuleNamePrefix.value = L"own";
    record.RuleNamePrefix.policyValue = L"policy";
    record.RuleNamePrefix.locked = true;
    record.PathesToScan.value = {L"C:\\Data", L"D:\\Old"};
    record.SecondaryCondition.value = S::RuleTypeEnumeration{3};
    record.PrimaryCondition.value = S::RuleTypeEnumeration{2};
    Store(record);

    CRuleGenPropertiesPage page(Root().GetConnection(), TaskId());
    page.SetAutoDelete(false);
    page.LoadSettings(Stored());
    ModelessSheet sheet({&page});
    const HWND hwnd = page.m_hWnd;
    ASSERT_NE(hwnd, nullptr);
    DialogDriver p(hwnd);
    EXPECT_EQ(p.Text(496), L"policy");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, 496)));
    EXPECT_EQ(page.tippedControls().count(496), 1u);
    EXPECT_EQ(IsDlgButtonChecked(hwnd, 638), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageW(hwnd, 639, CB_GETCURSEL, 0, 0), 1) << "the file path";
    EXPECT_EQ(Rows(hwnd), (std::vector<std::wstring>{L"C:\\Data", L"D:\\Old"}));
    EXPECT_FALSE(page.IsDirty());
    const std::string dump = snapcore_test::Utf8(platform::ui_host::Describe(hwnd));
    EXPECT_EQ(dump, snapcore_test::Golden("rule_gen_page.tree", dump)) << dump;

    UiScript script;
    script.Answer(QuestionKind::kBrowseFolder, {TRUE, L"C:\\Data"})
        .Answer(QuestionKind::kBrowseFolder, {TRUE, L"c:\\data"})
        .Answer(QuestionKind::kObjectPicker, {IDOK, L"Everyone"});
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(634, BN_CLICKED), 0);
    EXPECT_FALSE(page.IsDirty()) << "a duplicate changes nothing";
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(636, BN_CLICKED), 0);
    EXPECT_FALSE(page.IsDirty()) << "nothing selected, nothing removed";
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(634, BN_CLICKED), 0);
    EXPECT_EQ(Rows(hwnd), (std::vector<std::wstring>{L"C:\\Data", L"D:\\Old", L"c:\\data"}));
    EXPECT_TRUE(page.IsDirty());
    SelectRow(hwnd, 1);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(636, BN_CLICKED), 0);
    EXPECT_EQ(Rows(hwnd), (std::vector<std::wstring>{L"C:\\Data", L"c:\\data"}));
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(641, BN_CLICKED), 0);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(p.Text(640), L"Everyone");
    CheckDlgButton(hwnd, 642, BST_UNCHECKED);
    CheckDlgButton(hwnd, 643, BST_CHECKED);
    SendDlgItemMessageW(hwnd, 639, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SheetDriver(sheet.get()).Apply();
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    WaitUntilSent();

    const S::RuleGeneratorSettings stored = Stored();
    EXPECT_EQ(stored.RuleNamePrefix.value, L"own") << "a locked field keeps its own value";
    EXPECT_EQ(stored.PathesToScan.value, (std::vector<std::wstring>{L"C:\\Data", L"c:\\data"}));
    EXPECT_EQ(stored.PrimaryCondition.value.code, 2);
    EXPECT_EQ(stored.SecondaryCondition.value.code, 2) << "no selection: the hash";
    EXPECT_EQ(stored.UserOrGroup.value, L"S-1-1-0");
    EXPECT_FALSE(stored.AddResultToZedIzadoruRules.value);
    EXPECT_TRUE(stored.AddResultToZedIzadoruRules2.value);
}

// Apply sends nothing while the own values are those loaded, a locked field's policy value on
// the page included (the page has no connection: a send would fail); a primary condition outside
// the two radios keeps the page's certificate, which is then a change to send.
TEST(RuleGenPage, SendsOnlyAChange) {
    S::RuleGeneratorSettings record;
    record.RulesForBinary.value = false;
    record.RulesForBinary.policyValue = true;
    record.RulesForBinary.locked = true;
    CRuleGenPropertiesPage page({}, GUID_NULL);
    page.SetAutoDelete(false);
    page.LoadSettings(record);
    EXPECT_TRUE(page.ApplySettings()) << "nothing to send";
    S::RuleGeneratorSettings written;
    page.StoreToRecord(written);
    EXPECT_FALSE(written.RulesForBinary.value);
    EXPECT_FALSE(written.RulesForBinary.locked);

    record.PrimaryCondition.value = S::RuleTypeEnumeration{3};
    page.LoadSettings(record);
    S::RuleGeneratorSettings certificate;
    page.StoreToRecord(certificate);
    EXPECT_EQ(certificate.PrimaryCondition.value.code, 1);
    EXPECT_FALSE(page.ApplySettings()) << "a change, and nothing to send it through";
}

// Catches edits that take more than 100 typed characters, and a longer prefix or export file
// (set by a program) kept beyond 2000 when the page is left.
TEST(RuleGenPage, TextsAreLimitedAndCut) {
    CRuleGenPropertiesPage page({}, GUID_NULL);
    page.SetAutoDelete(false);
    page.LoadSettings(S::RuleGeneratorSettings{});
    ModelessSheet sheet({&page});
    const HWND hwnd = page.m_hWnd;
    ASSERT_NE(hwnd, nullptr);
    for (const int id : {496, 644}) {
        EXPECT_EQ(SendDlgItemMessageW(hwnd, id, EM_GETLIMITTEXT, 0, 0), 100) << id;
        SetDlgItemTextW(hwnd, id, std::wstring(2100, L'a').c_str());
    }
    EXPECT_TRUE(page.OnKillActive());
    S::RuleGeneratorSettings written;
    page.StoreToRecord(written);
    EXPECT_EQ(written.RuleNamePrefix.value.size(), 2000u);
    EXPECT_EQ(written.ExportGeneratedRulesToFile.value.size(), 2000u);
}

class RuleGenFailedSaveTest : public RuleGenPageTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-scan-saves", "80070005"};
    }
};

// Catches a refused save that lets the sheet go or takes the edited record as loaded: text 166
// with the reason, Apply answers false, and the service keeps its record.
TEST_F(RuleGenFailedSaveTest, RefusedSaveIsShownAndKeepsTheSheet) {
    const S::RuleGeneratorSettings before = Stored();
    CRuleGenPropertiesPage page(Root().GetConnection(), TaskId());
    page.SetAutoDelete(false);
    page.LoadSettings(before);
    ModelessSheet sheet({&page});
    ASSERT_NE(page.m_hWnd, nullptr);
    SetDlgItemTextW(page.m_hWnd, 496, L"refused");
    UiScript script;
    script.AnswerMessageBox(IDOK);
    EXPECT_FALSE(page.ApplySettings());
    snapcore_test::ExpectRefusedSaveShown(script, 1u);
    EXPECT_EQ(Stored(), before);
}

}  // namespace
