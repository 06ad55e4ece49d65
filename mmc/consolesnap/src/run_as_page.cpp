// The run-as page.
#include "run_as_page.h"

#include "app_page_values.h"
#include "pending_settings.h"
#include "wait_dialog.h"

#include "basalt/crypt/service_password.h"
#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/task_runas_info_ser.h"
#include "hyper/object_picker.h"

#include "com/owners.h"
#include "kernel/compare_string.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/window.h"

#include <algorithm>

namespace Orvex {

namespace {

// The message map in the header repeats these ids as bare numbers (404, 405, 335, 336, 337, 208),
// so a change here has to be made there too or the handlers stop firing.
constexpr int kSystemRadio = 404;
constexpr int kAccountRadio = 405;
constexpr int kLoginEdit = 335;
constexpr int kBrowseButton = 208;
constexpr int kPasswordEdit = 336;
constexpr int kConfirmationEdit = 337;

constexpr UINT kSaveFailedText = 166;
constexpr UINT kPackFailedText = 245;
constexpr UINT kPasswordsDifferText = 319;
constexpr UINT kNoUserText = 351;

constexpr int kWaitSaveRunAs = 12;
constexpr int kIntegrityCheckTask = 8195;
constexpr GUID kQuarantineScanTask = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 4}};
// Shown in both password edits when a login is on record. It is display text only: while the
// password stays unedited, CollectRecord returns the stored encrypted bytes instead.
constexpr wchar_t kPlaceholder[] = L"------------";

// Overwrites the characters before clearing, because clear() only sets the length to zero and
// leaves the old text in the buffer.
void WipeText(std::wstring& text) noexcept {
    std::fill(text.begin(), text.end(), L'\0');
    text.clear();
}

}  // namespace

CRunAsPage::CRunAsPage(const ConnectionHolder& connection, const GUID& taskId, int taskType)
    : CSmartPropertyPage(243, connection, nullptr, nullptr, 4, taskId),
      taskId_(taskId),
      taskType_(taskType) {}

CRunAsPage::~CRunAsPage() {
    Wipe();
    std::fill(storedPassword_.begin(), storedPassword_.end(), 0);
}

void CRunAsPage::Wipe() noexcept {
    WipeText(password_);
    WipeText(confirmation_);
}

void CRunAsPage::LoadRunAs(const Settings::TaskRunAsInfo& record, bool locked) {
    if (taskId_ == kQuarantineScanTask || taskType_ == kIntegrityCheckTask) locked = true;
    for (const int id : {kSystemRadio, kAccountRadio, kPasswordEdit, kLoginEdit, kBrowseButton,
                         kConfirmationEdit}) {
        SetPolicyLock(id, locked);
    }
    mode_ = record.Enable ? 1 : 0;
    login_ = record.ImpersonationLogin;
    if (!login_.empty()) {
        password_ = kPlaceholder;
        confirmation_ = kPlaceholder;
    }
    // The encrypted bytes are kept as they came, so a save without a new password can write them
    // back unchanged.
    storedPassword_ = record.ImpersonationPassword;
    // Before the dialog exists the members are enough: OnInitDialog copies them to the controls
    // later.
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    const bool wasInitialised = initialised_;
    // Filling the edits raises EN_CHANGE. With the flag down, those handlers neither mark the page
    // dirty nor clear the password fields, and ModeRule does not move the focus.
    initialised_ = false;
    ToControls();
    ModeRule();
    // OnPasswordChanged sets this flag even while initialised_ is false, so it is reset after the
    // controls have been filled. Otherwise the dashes would count as a typed password.
    passwordEdited_ = false;
    initialised_ = wasInitialised;
}

void CRunAsPage::ToControls() {
    ::CheckDlgButton(m_hWnd, kSystemRadio, mode_ == 0 ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kAccountRadio, mode_ == 1 ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemTextW(m_hWnd, kLoginEdit, login_.c_str());
    ::SetDlgItemTextW(m_hWnd, kPasswordEdit, password_.c_str());
    ::SetDlgItemTextW(m_hWnd, kConfirmationEdit, confirmation_.c_str());
}

// Reads the dialog back into the members, at most kMaxText characters per edit. The old password
// copies are wiped before the new ones replace them.
void CRunAsPage::FromControls() {
    mode_ = ::IsDlgButtonChecked(m_hWnd, kAccountRadio) == BST_CHECKED ? 1 : 0;
    login_ = ControlText(m_hWnd, kLoginEdit, kMaxText);
    Wipe();
    password_ = ControlText(m_hWnd, kPasswordEdit, kMaxText);
    confirmation_ = ControlText(m_hWnd, kConfirmationEdit, kMaxText);
}

LRESULT CRunAsPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    ToControls();
    passwordEdited_ = false;
    // Runs before initialised_ is set, so opening the page in account mode does not pull the focus
    // to the login edit.
    ModeRule();
    initialised_ = true;
    return 0;
}

// Rereads the controls first, so mode_ already reflects the radio button just clicked when the
// four account controls are enabled or disabled.
void CRunAsPage::ModeRule() {
    FromControls();
    const bool account = mode_ == 1;
    for (const int id : {kLoginEdit, kBrowseButton, kPasswordEdit, kConfirmationEdit}) {
        EnableControl(id, account);
    }
    if (account && initialised_) ::SetFocus(GetDlgItem(kLoginEdit));
}

LRESULT CRunAsPage::OnModeClicked(WORD, WORD, HWND, BOOL&) {
    if (initialised_) SetDirty(true);
    ModeRule();
    return 0;
}

// A password belongs to one login, so changing the login empties both fields. Emptying the
// password edit also raises EN_CHANGE, which sets passwordEdited_; the stored password of the
// previous login is then no longer reused when the two fields match.
LRESULT CRunAsPage::OnLoginChanged(WORD, WORD, HWND, BOOL&) {
    if (!initialised_) return 0;
    SetDirty(true);
    ::SetDlgItemTextW(m_hWnd, kPasswordEdit, L"");
    ::SetDlgItemTextW(m_hWnd, kConfirmationEdit, L"");
    return 0;
}

// Only the first edit clears the confirmation. With dashes in both fields, the first typed
// character empties the confirmation, and later characters leave it alone, so the user can fill
// the two fields in either order afterwards.
LRESULT CRunAsPage::OnPasswordChanged(WORD, WORD, HWND, BOOL&) {
    const bool first = !passwordEdited_;
    passwordEdited_ = true;
    if (first && initialised_) {
        SetDirty(true);
        ::SetDlgItemTextW(m_hWnd, kConfirmationEdit, L"");
    }
    return 0;
}

LRESULT CRunAsPage::OnConfirmationChanged(WORD, WORD, HWND, BOOL&) {
    if (initialised_) SetDirty(true);
    return 0;
}

LRESULT CRunAsPage::OnBrowse(WORD, WORD, HWND, BOOL&) {
    // No connection counts as local. The picker then gets a null computer name; otherwise it gets
    // the name of the connected computer.
    const bool local = !connection() || connection()->IsLocal();
    const std::wstring computer = local ? std::wstring() : connection()->GetComputerName();
    ObjectPicker picker(local ? nullptr : computer.c_str());
    std::wstring account;
    if (picker.SelectAccount(m_hWnd, account) != S_OK) return 0;
    SetDirty(true);
    ::SetDlgItemTextW(m_hWnd, kLoginEdit, account.c_str());
    return 0;
}

// Refuses to leave the page while account mode lacks a login or the two passwords differ. System
// mode is not checked, since its account fields are disabled.
bool CRunAsPage::OnKillActive() {
    if (m_hWnd == nullptr) return true;
    FromControls();
    if (mode_ != 1) return true;
    // Only this copy is trimmed, to make a login of nothing but spaces count as missing. login_
    // keeps its trailing spaces and is stored with them.
    std::wstring trimmed = login_;
    while (!trimmed.empty() && trimmed.back() == L' ') trimmed.pop_back();
    if (trimmed.empty()) {
        ::SetFocus(GetDlgItem(kLoginEdit));
        detail::ShowPageError(m_hWnd, LoadText(kNoUserText));
        return false;
    }
    if (::CompareStringW(LOCALE_USER_DEFAULT, 0, password_.c_str(),
                         static_cast<int>(password_.size()), confirmation_.c_str(),
                         static_cast<int>(confirmation_.size())) != CSTR_EQUAL) {
        ::SetFocus(GetDlgItem(kPasswordEdit));
        detail::ShowPageError(m_hWnd, LoadText(kPasswordsDifferText));
        return false;
    }
    return true;
}

// Without a window the members loaded by LoadRunAs are used as they are. The login is recorded in
// system mode too, so switching modes does not lose it.
bool CRunAsPage::CollectRecord(Settings::TaskRunAsInfo& record) {
    if (m_hWnd != nullptr) FromControls();
    record.Enable = mode_ == 1;
    record.ImpersonationLogin = login_;
    // An untouched password, or a pair that does not match, keeps the stored bytes. Changing only
    // the mode, for example, saves the same encrypted password again.
    if (!passwordEdited_ || password_ != confirmation_) {
        record.ImpersonationPassword = storedPassword_;
        return true;
    }
    // The key stays empty without a connection, and an empty key ends in a refusal below.
    std::vector<uint8_t> key;
    if (connection() && connection()->GetImpl() != nullptr) {
        connection()->GetImpl()->GetServiceStateCache().GetServicePublicKey(key);
    }
    std::vector<BYTE> field;
    bool encrypted = false;
    // An exception from the encryption is turned into the same refusal as a false result, so it
    // does not escape into the property sheet.
    try {
        encrypted = !key.empty() && basalt::EncryptServicePassword(password_, key, field);
    } catch (const std::exception&) {
        encrypted = false;
    }
    // A password that cannot be encrypted is not stored as an empty one: the caller refuses.
    if (!encrypted) return false;
    record.ImpersonationPassword = std::move(field);
    return true;
}

bool CRunAsPage::StorePageData() {
    Settings::TaskRunAsInfo record;
    platform::unique_variant blob;
    if (!CollectRecord(record) || !Settings::TaskRunAsInfoToVariant(record, blob.put())) {
        detail::ShowPageError(m_hWnd, LoadText(kPackFailedText));
        return false;
    }
    // The connection test comes first and short-circuits, so a lost connection shows the same save
    // error as a rejected update.
    if (!connection() || !connection()->GetTaskListCache().SetTaskScheduleOrRunAs(
                             taskId_, GUID_NULL, S_OK, *blob.get(), false)) {
        detail::ShowPageError(m_hWnd, LoadText(kSaveFailedText));
        return false;
    }
    return true;
}

bool CRunAsPage::ApplySettings() {
    return detail::SendScheduleOrRunAs(*this, kWaitSaveRunAs, taskType_, taskId_, false);
}

}  // namespace Orvex
