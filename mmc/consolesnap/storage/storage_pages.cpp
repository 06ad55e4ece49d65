/*
 * Drives one settings dialog for two kinds of storage, chosen by a storage type of 1 or 2, each
 * with a store folder, a restore folder, a size limit and a free space threshold. Values travel
 * from a settings record into members, from there into the controls, and back through the members
 * into a record of the same type. The control text is the working copy while the page is open, so
 * members are refreshed from it before they are checked or stored. The page's own writes to the
 * edits run under a shared flag, which tells its change handler to ignore them.
 */
#include "storage_pages.h"

#include "app_settings_protocol.h"
#include "path_helpers.h"
#include "path_validator.h"

#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"

#include "controls/up_down.h"
#include "user/controls.h"
#include "user/resource_loaders.h"

#include <algorithm>
#include <cwchar>
#include <functional>

namespace Orvex {

namespace {

constexpr std::size_t kMaxText = 2000;
// One range serves the spin controls, the clamp while typing and the final read, so the three have
// to stay in step.
constexpr int kMin = 1;
constexpr int kMax = 9999;
constexpr UINT kStoreFolderTitle = 430;
constexpr UINT kRestoreFolderTitle = 348;

// The edit's decimal number, its text read as at most 9 characters.
int EditNumber(HWND page, int id) {
    // Nine digits plus the terminator keep the result at or below 999999999, which fits an int.
    // Empty or non-numeric text gives 0, which is below kMin, so callers have to handle it.
    wchar_t text[10] = {};
    GetDlgItemTextW(page, id, text, 10);
    return static_cast<int>(std::wcstol(text, nullptr, 10));
}

}  // namespace

CStorageSettingsPage::CStorageSettingsPage(int storageType, const ConnectionHolder& connection)
    : CSmartPropertyPage(static_cast<WORD>(storageType == 1 ? 218 : 220), connection, nullptr,
                         nullptr, 0, GUID_NULL),
      storageType_(storageType) {}

CQuarPropertyPage::CQuarPropertyPage(const ConnectionHolder& connection)
    : CStorageSettingsPage(1, connection) {}

CBackupPage::CBackupPage(const ConnectionHolder& connection)
    : CStorageSettingsPage(2, connection) {}

// Works for both record types because they share these field names. Each lock covers every control
// that can change the value, so an edit is locked together with its spin or browse button. Before
// the window exists only the members and locks are set, and OnInitDialog shows them later.
template <class Record>
void CStorageSettingsPage::TakeSettings(const Record& settings) {
    storeFolder_ = settings.StorePath.Effective();
    checkSizeLimit_ = settings.CheckSizeLimit.Effective();
    sizeLimit_ = settings.SizeLimit.Effective();
    checkThreshold_ = settings.CheckFreeSpaceThreshold.Effective();
    threshold_ = settings.FreeSpaceThreshold.Effective();
    restoreFolder_ = settings.RestorePath.Effective();
    SetPolicyLock(StoreFolderId(), settings.StorePath.locked);
    SetPolicyLock(kStoreBrowse, settings.StorePath.locked);
    SetPolicyLock(kSizeLimitBox, settings.CheckSizeLimit.locked);
    SetPolicyLock(kSizeLimit, settings.SizeLimit.locked);
    SetPolicyLock(kSizeLimitSpin, settings.SizeLimit.locked);
    SetPolicyLock(kThresholdBox, settings.CheckFreeSpaceThreshold.locked);
    SetPolicyLock(kThreshold, settings.FreeSpaceThreshold.locked);
    SetPolicyLock(kThresholdSpin, settings.FreeSpaceThreshold.locked);
    SetPolicyLock(kRestoreFolder, settings.RestorePath.locked);
    SetPolicyLock(kRestoreBrowse, settings.RestorePath.locked);
    if (IsWindow()) {
        ModifiedStateGuard guard(*this);
        ShowValues();
        UpdateDependents();
    }
}

// The template's body is visible only here, so each record type used by other sources needs its
// instantiation.
template void CStorageSettingsPage::TakeSettings(const Settings::QuarantineSettings&);
template void CStorageSettingsPage::TakeSettings(const Settings::BackupSettings&);

LRESULT CStorageSettingsPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                           BOOL& handled) {
    ModifiedStateGuard guard(*this);
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    for (int spin : {kSizeLimitSpin, kThresholdSpin}) {
        SendDlgItemMessage(spin, UDM_SETRANGE32, kMin, kMax);
    }
    SendDlgItemMessage(kWarningIcon, STM_SETICON,
                       reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_WARNING)));
    ShowValues();
    UpdateDependents();
    SetDirty(false);
    return TRUE;
}

// Setting an edit's text sends EN_CHANGE before the call returns, so the flag has to stay up
// across all the writes. Otherwise OnEditChange would mark the page dirty and compare a new limit
// with an old threshold.
void CStorageSettingsPage::ShowValues() {
    settingText_ = true;
    SetDlgItemText(StoreFolderId(), storeFolder_.c_str());
    SetDlgItemText(kRestoreFolder, restoreFolder_.c_str());
    SetDlgItemInt(kSizeLimit, sizeLimit_, FALSE);
    SetDlgItemInt(kThreshold, threshold_, FALSE);
    CheckDlgButton(kSizeLimitBox, checkSizeLimit_ ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kThresholdBox, checkThreshold_ ? BST_CHECKED : BST_UNCHECKED);
    settingText_ = false;
}

void CStorageSettingsPage::UpdateDependents() {
    const bool limit = IsDlgButtonChecked(kSizeLimitBox) == BST_CHECKED;
    // The threshold box itself depends on the limit box. With the limit off, all five controls are
    // disabled even if the threshold box is ticked; with it on, the threshold's edit and spin then
    // follow their own box.
    for (int id : {kSizeLimit, kSizeLimitSpin, kThresholdBox, kThreshold, kThresholdSpin}) {
        EnableControl(id, limit);
    }
    if (!limit) return;
    const bool threshold = IsDlgButtonChecked(kThresholdBox) == BST_CHECKED;
    EnableControl(kThreshold, threshold);
    EnableControl(kThresholdSpin, threshold);
}

LRESULT CStorageSettingsPage::OnBox(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    UpdateDependents();
    return 0;
}

LRESULT CStorageSettingsPage::OnBrowse(WORD, WORD id, HWND, BOOL&) {
    const bool store = id == kStoreBrowse;
    // An empty name stands for the local computer and is also used when there is no connection.
    const std::wstring computer =
        connection() && !connection()->IsLocal() ? connection()->GetComputerName() : L"";
    const std::wstring folder = BrowseForFolder(
        m_hWnd, LoadText(store ? kStoreFolderTitle : kRestoreFolderTitle), computer, true, L"");
    // An empty result leaves the edit and the dirty state as they were.
    if (folder.empty()) return 0;
    SetDlgItemText(store ? StoreFolderId() : kRestoreFolder, folder.c_str());
    SetDirty(true);
    return 0;
}

LRESULT CStorageSettingsPage::OnEditChange(WORD, WORD id, HWND, BOOL& handled) {
    if (id == StoreFolderId() || id == kRestoreFolder) {
        if (!settingText_) SetDirty(true);
        return 0;
    }
    if (id != kSizeLimit && id != kThreshold) {
        handled = FALSE;
        return 0;
    }
    // Text this page writes itself does not run the rule again.
    if (settingText_) return 0;
    SetDirty(true);
    // Raised before the clamp because correcting the number may rewrite the edit and re-enter this
    // handler.
    settingText_ = true;
    GetClampedInt(id, kMin, kMax);
    const int limit = EditNumber(m_hWnd, kSizeLimit);
    const int threshold = EditNumber(m_hWnd, kThreshold);
    // With a limit of 1 no threshold of 1 to 9999 lies below it: the threshold stays.
    if (limit >= 2 && threshold >= limit) SetDlgItemInt(kThreshold, limit - 1, TRUE);
    settingText_ = false;
    return 0;
}

void CStorageSettingsPage::ReadControls() {
    const auto text = [this](int id) {
        // The extra character makes room for the terminator, and resizing to the count actually
        // copied drops it again.
        std::wstring value(static_cast<std::size_t>(::GetWindowTextLengthW(GetDlgItem(id))) + 1,
                           L'\0');
        value.resize(static_cast<std::size_t>(
            GetDlgItemTextW(m_hWnd, id, value.data(), static_cast<int>(value.size()))));
        if (value.size() > kMaxText) value.resize(kMaxText);
        return value;
    };
    storeFolder_ = text(StoreFolderId());
    restoreFolder_ = text(kRestoreFolder);
    checkSizeLimit_ = IsDlgButtonChecked(kSizeLimitBox) == BST_CHECKED;
    checkThreshold_ = IsDlgButtonChecked(kThresholdBox) == BST_CHECKED;
    // An empty edit reads as 0 and is stored as 1; 12000 is stored as 9999.
    sizeLimit_ = static_cast<ULONG>(std::max(kMin, std::min(kMax, EditNumber(m_hWnd, kSizeLimit))));
    threshold_ = static_cast<ULONG>(std::max(kMin, std::min(kMax, EditNumber(m_hWnd, kThreshold))));
}

// Validates the normalized form, with options derived from that same form. On failure the focus
// goes to the edit, and both the caller's string and the shown text stay unchanged so the user can
// correct them.
bool CStorageSettingsPage::CheckFolder(int id, std::wstring& folder) {
    const std::wstring normalized = NormalizeFolderPath(folder);
    VLSTD::StringValidators::PathValidator<wchar_t> validator(
        static_cast<unsigned>(PathCheckOptions(normalized)), 0);
    if (!validator.Validate(normalized)) {
        ShowPathError(m_hWnd, validator.errorCode());
        ::SetFocus(GetDlgItem(id));
        return false;
    }
    // The normalized path goes back into the edit as well, since StorePageData reads the controls
    // again and would otherwise pick up the raw text. The flag keeps this rewrite from counting as
    // a user's change.
    if (normalized != folder) {
        folder = normalized;
        settingText_ = true;
        SetDlgItemText(id, folder.c_str());
        settingText_ = false;
    }
    return true;
}

// The store folder is checked first, and a failure there skips the restore folder, so one error is
// shown at a time.
bool CStorageSettingsPage::OnKillActive() {
    ReadControls();
    return CheckFolder(StoreFolderId(), storeFolder_) &&
           CheckFolder(kRestoreFolder, restoreFolder_);
}

// Fills in only the values and leaves each field's lock flag alone. The folders are cut again
// because CheckFolder may have replaced them after ReadControls applied the limit.
template <class Record>
void CStorageSettingsPage::WriteInto(Record& record) const {
    record.StorePath.value = storeFolder_.substr(0, kMaxText);
    record.CheckSizeLimit.value = checkSizeLimit_;
    record.SizeLimit.value = sizeLimit_;
    record.CheckFreeSpaceThreshold.value = checkThreshold_;
    record.FreeSpaceThreshold.value = threshold_;
    record.RestorePath.value = restoreFolder_.substr(0, kMaxText);
}

bool CStorageSettingsPage::StorePageData() {
    ReadControls();
    const int section = storageType_ == 1 ? 2 : 3;
    if (storageType_ == 1) {
        return StoreAppSection(m_hWnd, connection(), section,
                               std::function<void(Settings::QuarantineSettings&)>(
                                   [this](Settings::QuarantineSettings& r) { WriteInto(r); }));
    }
    return StoreAppSection(m_hWnd, connection(), section,
                           std::function<void(Settings::BackupSettings&)>(
                               [this](Settings::BackupSettings& r) { WriteInto(r); }));
}

bool CStorageSettingsPage::ApplySettings() {
    // The section has to match the one StorePageData wrote: 2 for storage type 1, otherwise 3.
    return SendAppSection(m_hWnd, connection(), storageType_ == 1 ? 2 : 3);
}

}  // namespace Orvex
