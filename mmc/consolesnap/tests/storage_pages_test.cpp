// The storage settings pages in a sheet: the size limit and the free-space threshold clamped
// and kept apart as they are typed, the dependent controls, policy locks and the folder checks.
#include "storage_pages.h"

#include "snapcore_test_support.h"

#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Orvex::CStorageSettingsPage;
using snapcore_test::Pump;
using snapcore_test::Utf8;

// Reads at most 63 characters, so a longer control text would be cut; a control that gives no text
// yields an empty string because the buffer starts zeroed.
std::string Text(HWND page, int id) {
    wchar_t text[64] = {};
    GetDlgItemTextW(page, id, text, 64);
    return Utf8(text);
}

// Holds one page and its sheet at a time; each call of Open replaces both, and page_ is a plain
// pointer that the fixture itself never deletes.
class StoragePagesTest : public ::testing::Test {
protected:
    // A quarantine page of the settings in a sheet; the page's window.
    HWND Open(const Orvex::Settings::QuarantineSettings& settings) {
        page_ = new Orvex::CQuarPropertyPage(Orvex::ConnectionHolder{});
        // The settings go in before the sheet exists, so the page's window is made with them
        // already there.
        page_->SetSettings(settings);
        sheet_ = std::make_unique<snapcore_test::ModelessSheet>(
            std::vector<Orvex::CSmartPropertyPage*>{page_});
        return PropSheet_GetCurrentPageHwnd(sheet_->get());
    }

    Orvex::CQuarPropertyPage* page_ = nullptr;
    std::unique_ptr<snapcore_test::ModelessSheet> sheet_;
};

TEST_F(StoragePagesTest, LimitAndThresholdAsTyped) {
    struct Case {
        int edit;
        const wchar_t* typed;
        const char* limit;
        const char* threshold;
    };
    // Size limit rows start from limit 200 and threshold 7: typing 5 gives limit 5 and pulls the
    // threshold down to 4, one below it. Threshold rows start from limit 100 and threshold 50:
    // typing 100 or 10000 ends at 99, again one below the limit.
    const Case cases[] = {
        {CStorageSettingsPage::kSizeLimit, L"5", "5", "4"},
        {CStorageSettingsPage::kSizeLimit, L"0", "1", "7"},
        {CStorageSettingsPage::kSizeLimit, L"10000", "9999", "7"},
        {CStorageSettingsPage::kThreshold, L"0", "100", "1"},
        {CStorageSettingsPage::kThreshold, L"100", "100", "99"},
        {CStorageSettingsPage::kThreshold, L"10000", "100", "99"},
    };
    for (const Case& c : cases) {
        Orvex::Settings::QuarantineSettings settings;
        settings.CheckSizeLimit.value = true;
        settings.SizeLimit.value = c.edit == CStorageSettingsPage::kSizeLimit ? 7 : 100;
        settings.FreeSpaceThreshold.value = c.edit == CStorageSettingsPage::kSizeLimit ? 7 : 50;
        // Replaces the 7 set above, so the limit starts clear of the threshold of 7 and every
        // typed value is a real change.
        if (c.edit == CStorageSettingsPage::kSizeLimit) settings.SizeLimit.value = 200;
        const HWND page = Open(settings);
        ASSERT_NE(page, nullptr);
        // Filling the controls from the settings must not count as an edit; only the typing below
        // may make the page dirty.
        EXPECT_FALSE(page_->IsDirty());
        SetDlgItemTextW(page, c.edit, c.typed);
        Pump();
        EXPECT_EQ(Text(page, CStorageSettingsPage::kSizeLimit), c.limit) << Utf8(c.typed);
        EXPECT_EQ(Text(page, CStorageSettingsPage::kThreshold), c.threshold) << Utf8(c.typed);
        EXPECT_TRUE(page_->IsDirty());
        // The old sheet goes before the next Open, which would otherwise build a second sheet
        // while this one still stood.
        sheet_.reset();
    }
}

TEST_F(StoragePagesTest, DependentControlsAndLocks) {
    Orvex::Settings::QuarantineSettings settings;
    settings.CheckSizeLimit.value = true;
    settings.CheckFreeSpaceThreshold.value = true;
    settings.RestorePath.locked = true;
    settings.RestorePath.policyValue = L"D:\\Restored\\";
    const HWND page = Open(settings);
    ASSERT_NE(page, nullptr);
    const auto enabled = [&](int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; };
    EXPECT_TRUE(enabled(CStorageSettingsPage::kThreshold));
    EXPECT_FALSE(enabled(CStorageSettingsPage::kRestoreFolder));
    EXPECT_EQ(Text(page, CStorageSettingsPage::kRestoreFolder), "D:\\Restored\\");
    // BM_CLICK toggles the box as a user would, here from checked to unchecked; the threshold then
    // greys out although its own box stays checked.
    SendMessageW(GetDlgItem(page, CStorageSettingsPage::kSizeLimitBox), BM_CLICK, 0, 0);
    Pump();
    EXPECT_FALSE(enabled(CStorageSettingsPage::kThreshold)) << "the threshold box is checked";
    EXPECT_FALSE(enabled(CStorageSettingsPage::kThresholdBox));
    EXPECT_FALSE(enabled(CStorageSettingsPage::kSizeLimit));
    SendMessageW(GetDlgItem(page, CStorageSettingsPage::kSizeLimitBox), BM_CLICK, 0, 0);
    Pump();
    EXPECT_TRUE(enabled(CStorageSettingsPage::kThreshold));
    // Switching the dependent controls back on must not also unlock a field that the policy holds.
    EXPECT_FALSE(enabled(CStorageSettingsPage::kRestoreFolder)) << "locked by the policy";
}

TEST_F(StoragePagesTest, FolderChecksOnLeaving) {
    const HWND page = Open(Orvex::Settings::QuarantineSettings{});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, CStorageSettingsPage::kQuarantineFolder),
              "%ZELKTarvoAPPDATA%\\Quarantine\\");
    // OnKillActive is called directly, so the page stays current and the same window serves every
    // check.
    EXPECT_TRUE(page_->OnKillActive()) << "an environment variable passes its own options";
    SetDlgItemTextW(page, CStorageSettingsPage::kQuarantineFolder, L"C:\\Data\\Q");
    EXPECT_TRUE(page_->OnKillActive());
    EXPECT_EQ(Text(page, CStorageSettingsPage::kQuarantineFolder), "C:\\Data\\Q\\")
        << "the normalised folder is written back";
    SetDlgItemTextW(page, CStorageSettingsPage::kQuarantineFolder, L"C:\\Da*ta\\");
    {
        platform::testing::ui::UiScript script;
        // The answer is set up before the call because a message box is modal and OnKillActive
        // could not return until it was answered.
        script.AnswerMessageBox(IDOK);
        EXPECT_FALSE(page_->OnKillActive());
        EXPECT_EQ(script.asked().size(), 1u);
    }
    // After the refusal the focus must be on the rejected folder, ready for correction.
    EXPECT_EQ(GetFocus(), GetDlgItem(page, CStorageSettingsPage::kQuarantineFolder));
}

}  // namespace
