// The application-control task's page against the service stand-in: the values in force and the
// locks it shows, the accounts from the picker, what Apply sends, and what it refuses to.
#include "zed_izadoru_page.h"

#include "rtp_task_fixture.h"

#include "consolesnap_testing/settings_packing.h"
#include "datastruct/record_io.h"
#include "settings/application_control_settings_ser.h"
#include "ui_host/describe.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using Orvex::CZedIzadoruTaskPage;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using platform::ui_host::QuestionKind;
using snapcore_test::ModelessSheet;

void WriteControl(const S::ApplicationControlSettings& record,
                  basalt::Serialization::IContainer& container) {
    S::WriteRecord(record, container);
}
void ReadControl(S::ApplicationControlSettings& record,
                 const basalt::Serialization::IContainer& container) {
    S::ReadRecord(record, container);
}

std::wstring ModeText(HWND page) {
    const HWND list = GetDlgItem(page, CZedIzadoruTaskPage::kModeId);
    const auto selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (selected < 0) return L"";
    wchar_t text[256] = {};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text));
    return text;
}

void SelectMode(HWND page, const std::wstring& text) {
    const HWND list = GetDlgItem(page, CZedIzadoruTaskPage::kModeId);
    const auto index = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(text.c_str()));
    ASSERT_GE(index, 0);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(CZedIzadoruTaskPage::kModeId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

S::ApplicationControlRule Rule(const wchar_t* name) {
    S::ApplicationControlRule rule;
    rule.NameOfRule = name;
    return rule;
}

class ZedIzadoruPageTest : public snapcore_test::RtpTaskTest {
protected:
    ZedIzadoruPageTest() : RtpTaskTest(4103) {}

    void Store(const S::ApplicationControlSettings& record) {
        platform::unique_variant blob;
        ASSERT_TRUE(Orvex::detail::RecordToBytes(record, blob.put(), &WriteControl));
        StoreBlob(*blob.get());
        WaitUntilSent();
    }
    S::ApplicationControlSettings Stored() {
        const platform::unique_variant blob = ServiceBlob();
        S::ApplicationControlSettings record;
        EXPECT_TRUE(Orvex::detail::RecordFromBytes(*blob.get(), record, &ReadControl));
        return record;
    }
    // Apply of the page over the service's record with the other mode chosen, expected to fail:
    // Apply answers false and the service keeps its mode; check sees the script, which answered
    // one message box.
    void ExpectOtherModeNotSent(const std::function<void(const UiScript&)>& check) {
        const S::ApplicationControlSettings before = Stored();
        CZedIzadoruTaskPage page(Root().GetConnection(), TaskId());
        page.SetAutoDelete(false);
        page.SetSettings(before);
        ModelessSheet sheet({&page});
        ASSERT_NE(page.m_hWnd, nullptr);
        SelectMode(page.m_hWnd, before.EnforsmentMode.value.code == 2
                                    ? L"Применять правила для ограничения запуска"
                                    : L"Только записывать информацию в отчёт");
        {
            UiScript script;
            script.AnswerMessageBox(IDOK);
            EXPECT_FALSE(page.ApplySettings());
            check(script);
        }
        EXPECT_EQ(Stored().EnforsmentMode.value.code, before.EnforsmentMode.value.code);
    }
};

// A record whose trusted-program switch is locked: the page shows the policy's value, disabled
// with the lock's tooltip; accounts without a SID are skipped; "Только записывать информацию в
// отчёт" is sent as mode 2, the locked switch keeping its own value and the rules kept.
TEST_F(ZedIzadoruPageTest, ShowsLocksAndSendsTheMode) {
    S::ApplicationControlSettings record;
    record.EnforsmentMode.value = S::EnforcementModeTypeEnumeration{1};
    record.AllowTrustedApplication.value = false;
    record.AllowTrustedApplication.policyValue = true;
    record.AllowTrustedApplication.locked = true;
    record.AllowUserOrGroups.value = {L"S-1-5-32-544"};
    record.RuleCollection.value.push_back(
        boost::make_shared<S::ApplicationControlRule>(Rule(L"notepad")));
    Store(record);

    CZedIzadoruTaskPage page(Root().GetConnection(), TaskId());
    page.SetAutoDelete(false);
    page.SetSettings(Stored());
    ModelessSheet sheet({&page});
    const HWND hwnd = page.m_hWnd;
    ASSERT_NE(hwnd, nullptr);
    DialogDriver p(hwnd);
    EXPECT_EQ(ModeText(hwnd), L"Применять правила для ограничения запуска");
    EXPECT_EQ(IsDlgButtonChecked(hwnd, 628), BST_CHECKED) << "the policy's value";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, 628)));
    EXPECT_EQ(page.tippedControls().count(628), 1u);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, 627)));
    EXPECT_EQ(p.Text(496), L"S-1-5-32-544");
    EXPECT_FALSE(page.IsDirty());
    const std::string dump = snapcore_test::Utf8(platform::ui_host::Describe(hwnd));
    EXPECT_EQ(dump, snapcore_test::Golden("zed_izadoru_page.tree", dump)) << dump;

    UiScript script;
    script.Answer(QuestionKind::kObjectPicker, {IDCANCEL, L""})
        .Answer(QuestionKind::kObjectPicker,
                {IDOK, std::wstring(L"Everyone\0no-such-account-here", 29)});
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(629, BN_CLICKED), 0);
    EXPECT_EQ(p.Text(496), L"S-1-5-32-544") << "a cancel changes nothing";
    EXPECT_FALSE(page.IsDirty());
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(629, BN_CLICKED), 0);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(p.Text(496), L"Everyone") << "an account without a SID is skipped";
    SelectMode(hwnd, L"Только записывать информацию в отчёт");
    EXPECT_TRUE(page.IsDirty());
    SheetDriver(sheet.get()).Apply();
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    WaitUntilSent();

    const S::ApplicationControlSettings stored = Stored();
    EXPECT_EQ(stored.EnforsmentMode.value.code, 2);
    EXPECT_FALSE(stored.AllowTrustedApplication.value) << "a locked field keeps its own value";
    EXPECT_EQ(stored.AllowUserOrGroups.value, std::vector<std::wstring>{L"S-1-1-0"});
    ASSERT_EQ(stored.RuleCollection.value.size(), 1u);
    EXPECT_EQ(stored.RuleCollection.value[0]->NameOfRule, L"notepad");
}

// Nothing is sent while the five values in force are those kept (the page has no connection: a
// send would fail), a name typed into the accounts edit included; a mode other than 1 or 2
// leaves the list without a selection, and 0 is then a change to send.
TEST(ZedIzadoruPage, SendsOnlyAChangeOfTheFive) {
    S::ApplicationControlSettings record;
    record.AllowUserOrGroups.value = {L"S-1-1-0"};
    record.EnforsmentMode.value = S::EnforcementModeTypeEnumeration{2};
    CZedIzadoruTaskPage page({}, GUID_NULL);
    page.SetAutoDelete(false);
    page.SetSettings(record);
    {
        ModelessSheet sheet({&page});
        ASSERT_NE(page.m_hWnd, nullptr);
        SetDlgItemTextW(page.m_hWnd, 496, L"S-1-1-0; typed");
        EXPECT_TRUE(page.IsDirty());
        EXPECT_TRUE(page.ApplySettings()) << "a typed name is no account";
        EXPECT_EQ(page.GetEditedSettings().AllowUserOrGroups.value,
                  std::vector<std::wstring>{L"S-1-1-0"});
    }
    record.EnforsmentMode.value = S::EnforcementModeTypeEnumeration{7};
    CZedIzadoruTaskPage other({}, GUID_NULL);
    other.SetAutoDelete(false);
    other.SetSettings(record);
    ModelessSheet sheet({&other});
    ASSERT_NE(other.m_hWnd, nullptr);
    EXPECT_EQ(ModeText(other.m_hWnd), L"");
    EXPECT_EQ(other.GetEditedSettings().EnforsmentMode.value.code, 0);
    EXPECT_FALSE(other.ApplySettings()) << "0 is a change, with nothing to send it through";
}

class ZedIzadoruPageFailedSaveTest : public ZedIzadoruPageTest {
protected:
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-task-saves", "80070005"};
    }
};

// Catches a refused save that lets the sheet go: text 166 with the reason, Apply answers false,
// and the service keeps its mode.
TEST_F(ZedIzadoruPageFailedSaveTest, RefusedSaveIsShownAndKeepsTheSheet) {
    ExpectOtherModeNotSent(
        [](const UiScript& script) { snapcore_test::ExpectRefusedSaveShown(script, 1u); });
}

// Catches a record that did not pack sent anyway, or its failure not shown: text 245, Apply
// answers false, and the service keeps its mode.
TEST_F(ZedIzadoruPageTest, RecordThatDoesNotPackIsNotSent) {
    consolesnap::testing::FailTaskSettingsPacking(true);
    ExpectOtherModeNotSent([](const UiScript& script) {
        consolesnap::testing::FailTaskSettingsPacking(false);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.asked(), std::vector<std::wstring>{
                                      L"message box: Корвейн | Не удалось упаковать параметры."});
    });
    consolesnap::testing::FailTaskSettingsPacking(false);
}

}  // namespace
