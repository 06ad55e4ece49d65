// The NetApp task page: its values stored as a pending change of the task's cached settings and
// sent by the wait dialog on apply.
#include "netapp_page.h"

#include "main_wnd.h"
#include "netapp_node.h"
#include "page_fields.h"
#include "wait_dialog.h"

#include "basalt/crypt/service_password.h"
#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "hyper/object_picker.h"

#include "controls/trackbar.h"
#include "kernel/compare_string.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/window.h"

#include <cstring>
#include <cwchar>
#include <string_view>

namespace Orvex {

namespace {

constexpr int kTaskType = 513;
constexpr UINT kCaptionText = 141;
constexpr UINT kSaveFailedText = 166;
constexpr UINT kPackFailedText = 245;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kPasswordsDifferText = 319;
constexpr UINT kTrustedZoneCaption = 654;
constexpr WPARAM kTrustedZoneKind = 8;
constexpr int kSaveSettingsWait = 1;
constexpr int kSettingsItem = 1;
// What the password edits show for a stored password.
constexpr std::wstring_view kPlaceholder = L"------------";

// Picks what the page displays: the policy's value while the field is locked, the task's own
// otherwise. With locked set, value 1 and policyValue 3, the result is 3. It returns a reference
// into the field, so the record must outlive its use.
template <class T>
const T& Shown(const Settings::Lockable<T>& field) {
    return field.locked ? field.policyValue : field.value;
}

// Views the buffer's bytes as UTF-16 units without copying them, so 24 bytes give 12 characters.
// The view has no terminator, so callers must pass its length along, and it must not be used after
// the buffer is resized, swapped or cleared.
std::wstring_view Units(const basalt::SecureBuffer& buffer) {
    return std::wstring_view(reinterpret_cast<const wchar_t*>(buffer.Data()),
                             buffer.Size() / sizeof(wchar_t));
}

// The edit's text into a wiped buffer, without terminator.
void ReadSecret(HWND page, int id, basalt::SecureBuffer& out) {
    const HWND edit = ::GetDlgItem(page, id);
    const int length = edit != nullptr ? ::GetWindowTextLengthW(edit) : 0;
    // One unit more than the text length, because GetWindowTextW writes a terminator. For a text
    // of 5 characters the buffer has 12 bytes and is cut to 10 below. A missing control gives an
    // empty result.
    basalt::SecureBuffer text((static_cast<std::size_t>(length) + 1) * sizeof(wchar_t));
    const int read =
        edit != nullptr
            ? ::GetWindowTextW(edit, reinterpret_cast<wchar_t*>(text.Data()), length + 1)
            : 0;
    text.Resize(static_cast<std::size_t>(read > 0 ? read : 0) * sizeof(wchar_t));
    out.Swap(text);
}

// Counterpart of ReadSecret: the stored value carries no terminator, so it is copied into a buffer
// one wchar_t longer. The code relies on that last unit being zero in a new buffer. An empty value
// skips the copy.
void WriteSecret(HWND page, int id, const basalt::SecureBuffer& value) {
    basalt::SecureBuffer text(value.Size() + sizeof(wchar_t));
    if (value.Size() != 0) std::memcpy(text.Data(), value.Data(), value.Size());
    ::SetDlgItemTextW(page, id, reinterpret_cast<const wchar_t*>(text.Data()));
}

}  // namespace

CNetAppPropertiesPage::CNetAppPropertiesPage(const ConnectionHolder& connection, const GUID* taskId)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, kSettingsItem,
                         taskId != nullptr ? *taskId : GUID_NULL) {}

// Loads the record into the members and, if the dialog already exists, into its controls. It may
// run before the window is created; the values then wait in the members until OnInitDialog pushes
// them.
void CNetAppPropertiesPage::SetSettings(const Settings::NetAppMonitorSettings& record) {
    SetPolicyLock(kHeuristicId, record.UseHeuristicAnalyzer.locked);
    SetPolicyLock(kLevelId, record.HeuristicAnalyzerLevel.locked);
    SetPolicyLock(kCheckPeriodId, record.CheckFilerStatusPeriod.locked);
    SetPolicyLock(kReconnectId, record.AttemptFilerReconnectThreshold.locked);
    SetPolicyLock(kClearCacheId, record.ClearFilerCacheWhenAvBasesUpdated.locked);
    // Login, password, confirmation and the browse button all edit the one account field, so they
    // share its lock.
    for (int id : {kPasswordId, kLoginId, kBrowseId, kConfirmationId}) {
        SetPolicyLock(id, record.NetAppConnectAsInfo.locked);
    }
    SetPolicyLock(kNubisId, record.UseNubis.locked);
    const Settings::NetAppConnectAsInfo& account = Shown(record.NetAppConnectAsInfo);
    login_ = account.NetAppImpersonationLogin;
    // The edits get a placeholder because only the encrypted password is at hand. That encrypted
    // form is kept in storedPassword_, and GetSettings writes it back when the user enters no new
    // password.
    if (!login_.empty()) {
        password_.Assign(kPlaceholder.data(), kPlaceholder.size() * sizeof(wchar_t));
        confirmation_ = password_;
    }
    storedPassword_ = account.NetAppImpersonationPassword;
    // The trusted zone box is enabled through its own wrapper, so the state is remembered here for
    // OnInitDialog in case the box does not exist yet.
    trustedZoneEnabled_ = !record.UseTrustedZoneSettings.locked;
    if (m_hWnd != nullptr) trustedZoneBox_.Enable(trustedZoneEnabled_);
    trustedZone_ = Shown(record.UseTrustedZoneSettings) ? 1 : 0;
    heuristic_ = Shown(record.UseHeuristicAnalyzer) ? 1 : 0;
    level_ = static_cast<int>(Shown(record.HeuristicAnalyzerLevel));
    checkPeriod_ = Shown(record.CheckFilerStatusPeriod);
    reconnect_ = Shown(record.AttemptFilerReconnectThreshold);
    clearCache_ = Shown(record.ClearFilerCacheWhenAvBasesUpdated) ? 1 : 0;
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushValues();
    ApplyHeuristicRule();
    // The password edits now hold what the code put there, not user input, so the record of
    // earlier typing is dropped.
    passwordChanged_ = false;
    passwordTouched_ = false;
}

// Copies the members into the controls. Writing an edit's text raises change notifications just as
// typing does, so initialized_ is cleared meanwhile. Otherwise OnLoginChanged would empty the
// password edits and OnPasswordChanged would take the placeholder for a new password.
void CNetAppPropertiesPage::PushValues() {
    const bool initialized = initialized_;
    initialized_ = false;
    trustedZoneBox_.SetCheck(trustedZone_ != 0);
    ::CheckDlgButton(m_hWnd, kHeuristicId, heuristic_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemInt(m_hWnd, kCheckPeriodId, checkPeriod_, FALSE);
    ::SetDlgItemInt(m_hWnd, kReconnectId, reconnect_, FALSE);
    ::CheckDlgButton(m_hWnd, kClearCacheId, clearCache_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemTextW(m_hWnd, kLoginId, login_.c_str());
    WriteSecret(m_hWnd, kPasswordId, password_);
    WriteSecret(m_hWnd, kConfirmationId, confirmation_);
    // The slider knows positions 1 to 3; any other level, such as 0 or 7, is shown as the middle
    // one, 2.
    const int position = level_ == 1 || level_ == 3 ? level_ : 2;
    ::SendDlgItemMessageW(m_hWnd, kLevelId, TBM_SETPOS, TRUE, position);
    // The previous value is restored rather than true, since during OnInitDialog the flag has to
    // stay false until that method finishes.
    initialized_ = initialized;
}

// Reads the controls back into the members, except the level slider, which GetSettings reads
// itself. On a number that does not read it beeps, focuses that edit, zeroes the member and
// returns false; the fields after it keep their former values.
bool CNetAppPropertiesPage::PullValues() {
    trustedZone_ = trustedZoneBox_.IsChecked() ? 1 : 0;
    heuristic_ = ::IsDlgButtonChecked(m_hWnd, kHeuristicId) == BST_CHECKED ? 1 : 0;
    for (auto [id, value] : {std::pair<int, ULONG*>{kCheckPeriodId, &checkPeriod_},
                             std::pair<int, ULONG*>{kReconnectId, &reconnect_}}) {
        if (!detail::ReadDialogNumber(m_hWnd, id, *value)) {
            ::MessageBeep(0xFFFFFFFF);
            ::SetFocus(::GetDlgItem(m_hWnd, id));
            *value = 0;
            return false;
        }
    }
    clearCache_ = ::IsDlgButtonChecked(m_hWnd, kClearCacheId) == BST_CHECKED ? 1 : 0;
    login_ = detail::DialogItemText(m_hWnd, kLoginId);
    ReadSecret(m_hWnd, kPasswordId, password_);
    ReadSecret(m_hWnd, kConfirmationId, confirmation_);
    return true;
}

// The level can be set only while the heuristic box is checked. The rule reads the control, not
// heuristic_, so it must run after PushValues has set the box.
void CNetAppPropertiesPage::ApplyHeuristicRule() {
    EnableControl(kLevelId, ::IsDlgButtonChecked(m_hWnd, kHeuristicId) == BST_CHECKED);
}

void CNetAppPropertiesPage::CutTexts() {
    if (login_.size() > kMaxTextLength) login_.resize(kMaxTextLength);
    // The password buffers are measured in bytes, the login in characters, so the same limit is
    // converted here.
    constexpr std::size_t bytes = kMaxTextLength * sizeof(wchar_t);
    if (password_.Size() > bytes) password_.Resize(bytes);
    if (confirmation_.Size() > bytes) confirmation_.Resize(bytes);
}

// Two empty passwords are settled before the comparison. The explicit lengths are needed because
// the views are not terminated, and flags of 0 keep the comparison case-sensitive. An untouched
// page passes, as both edits hold the same placeholder.
bool CNetAppPropertiesPage::PasswordsMatch() const {
    const std::wstring_view password = Units(password_);
    const std::wstring_view confirmation = Units(confirmation_);
    if (password.empty() && confirmation.empty()) return true;
    return ::CompareStringW(LOCALE_USER_DEFAULT, 0, password.data(),
                            static_cast<int>(password.size()), confirmation.data(),
                            static_cast<int>(confirmation.size())) == CSTR_EQUAL;
}

void CNetAppPropertiesPage::ShowError(UINT textId) const {
    const std::wstring text = LoadText(textId);
    const std::wstring caption = LoadText(kCaptionText);
    MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

LRESULT CNetAppPropertiesPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                            BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    trustedZoneBox_.SubclassWindow(::GetDlgItem(m_hWnd, kTrustedZoneId));
    trustedZoneBox_.SetText(LoadText(kTrustedZoneCaption));
    trustedZoneBox_.Enable(trustedZoneEnabled_);
    ::SendDlgItemMessageW(m_hWnd, kLevelId, TBM_SETRANGE, TRUE, MAKELPARAM(1, 3));
    // The box must be subclassed and the slider's range set by now, because PushValues writes to
    // both.
    PushValues();
    ApplyHeuristicRule();
    passwordChanged_ = false;
    passwordTouched_ = false;
    // Set last: from here on, change notifications count as the user's edits.
    initialized_ = true;
    return TRUE;
}

// Returning false keeps the user on this page, either for a number that does not read, which
// PullValues has already signalled, or for passwords that differ.
bool CNetAppPropertiesPage::OnKillActive() {
    if (m_hWnd != nullptr && !PullValues()) return false;
    CutTexts();
    if (PasswordsMatch()) return true;
    ShowError(kPasswordsDifferText);
    ::SetFocus(::GetDlgItem(m_hWnd, kPasswordId));
    return false;
}

// Encrypts the entered password with the service's public key taken from the connection's state
// cache. Without a connection, without a key, or when encryption fails or throws, it returns false
// and leaves the field as it was.
bool CNetAppPropertiesPage::EncryptPassword(std::vector<unsigned char>& field) const {
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    std::vector<uint8_t> key;
    connection()->GetImpl()->GetServiceStateCache().GetServicePublicKey(key);
    if (key.empty()) return false;
    std::vector<BYTE> encrypted;
    try {
        if (!basalt::EncryptServicePassword(Units(password_), key, encrypted)) return false;
    } catch (const std::exception&) {
        return false;
    }
    field.assign(encrypted.begin(), encrypted.end());
    return true;
}

// Writes the page's values into the value part of each field it edits; locks, policy values and
// fields not shown here, such as the scan scope, stay as the caller loaded them. False means a
// number did not read or the new password could not be encrypted.
bool CNetAppPropertiesPage::GetSettings(Settings::NetAppMonitorSettings& record) {
    if (m_hWnd != nullptr) {
        if (!PullValues()) return false;
        const LRESULT position = ::SendDlgItemMessageW(m_hWnd, kLevelId, TBM_GETPOS, 0, 0);
        if (position >= 1 && position <= 3) level_ = static_cast<int>(position);
    }
    record.UseTrustedZoneSettings.value = trustedZone_ != 0;
    record.UseHeuristicAnalyzer.value = heuristic_ != 0;
    record.HeuristicAnalyzerLevel.value = level_ >= 1 && level_ <= 3 ? level_ : 2;
    record.CheckFilerStatusPeriod.value = checkPeriod_;
    record.AttemptFilerReconnectThreshold.value = reconnect_;
    record.ClearFilerCacheWhenAvBasesUpdated.value = clearCache_ != 0;
    CutTexts();
    Settings::NetAppConnectAsInfo& account = record.NetAppConnectAsInfo.value;
    // An empty login turns impersonation off; there is no separate switch on the page.
    account.EnableNetAppImpersonation = !login_.empty();
    account.NetAppImpersonationLogin = login_;
    if (passwordChanged_ && PasswordsMatch()) {
        if (!EncryptPassword(account.NetAppImpersonationPassword)) return false;
        // The clear text is not kept once it is encrypted.
        password_.Clear();
        confirmation_.Clear();
    } else {
        // Reached when the password was not edited or the two entries differ. The stored encrypted
        // bytes go back unchanged, so the placeholder is never encrypted as if it were a password.
        account.NetAppImpersonationPassword = storedPassword_;
    }
    return true;
}

// Merges the page into the cached settings and puts the result back in the cache marked Modified.
// Nothing is sent here; ApplySettings does that, so this has to come first.
bool CNetAppPropertiesPage::StorePageData() {
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    CTaskListCache& list = connection()->GetTaskListCache();
    TaskListEntry entry;
    static_cast<void>(list.FindTaskByType(kTaskType, entry));
    const GUID taskId = entry.Info.PersistentInfo.PersistentTaskId;
    const GUID runId = entry.Info.RuntimeInfo.RuntimeTaskId;
    platform::unique_variant cached;
    HRESULT hr = S_OK;
    static_cast<void>(list.GetTaskSettings(taskId, runId, &hr, cached.get()));
    Settings::NetAppMonitorSettings record;
    // Without the cached settings the scan scope would be sent empty: nothing is stored then.
    if (!ReadNetAppMonitorSettingsFromVariant(*cached.get(), record)) {
        ShowError(kUnpackFailedText);
        return false;
    }
    // GetSettings reads the controls too, but its failure brings up the packing error. Reading
    // them first lets a bad number end quietly, since PullValues has already beeped and moved the
    // focus.
    const bool numbersRead = m_hWnd == nullptr || PullValues();
    if (!numbersRead) return false;
    if (!GetSettings(record)) {
        ShowError(kPackFailedText);
        return false;
    }
    platform::unique_variant blob;
    if (!WriteNetAppMonitorSettingsToVariant(record, blob.put())) {
        ShowError(kPackFailedText);
        return false;
    }
    list.SetTaskSettings(taskId, runId, Modified, S_OK, blob.get());
    return true;
}

// Runs the wait dialog modally to send the pending change, then learns the outcome from the state
// the cache holds for the task. Only SaveFailed counts as failure; the code from the cache then
// becomes part of the message.
bool CNetAppPropertiesPage::ApplySettings() {
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    CTaskListCache& list = connection()->GetTaskListCache();
    TaskListEntry entry;
    static_cast<void>(list.FindTaskByType(kTaskType, entry));
    const GUID taskId = entry.Info.PersistentInfo.PersistentTaskId;
    {
        CWaitDlg wait(connection().Connector().get(), kSaveSettingsWait,
                      static_cast<int>(entry.Info.PersistentInfo.Type), taskId, 0, std::wstring());
        wait.DoModal(m_hWnd);
    }
    HRESULT hr = S_OK;
    // No VARIANT is passed, because only the state and the error code are wanted here.
    if (list.GetTaskSettings(taskId, entry.Info.RuntimeInfo.RuntimeTaskId, &hr, nullptr) !=
        SaveFailed) {
        return true;
    }
    const std::wstring text =
        LoadText(kSaveFailedText) + L" (" +
        GetErrorMessage(hr, connection()->GetImpl()->GetNotifyWindow(), std::wstring()) + L")";
    const std::wstring caption = LoadText(kCaptionText);
    MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    return false;
}

LRESULT CNetAppPropertiesPage::OnDrawItem(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    if (wparam != static_cast<WPARAM>(kTrustedZoneId)) {
        // Clearing handled lets the message map go on looking for a handler for other owner-drawn
        // controls.
        handled = FALSE;
        return 0;
    }
    return trustedZoneBox_.DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
}

LRESULT CNetAppPropertiesPage::OnTrustedZoneClicked(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    // The box is drawn by the page, so its check mark is switched in code; PullValues later asks
    // the same object for it.
    trustedZoneBox_.Toggle();
    return 0;
}

LRESULT CNetAppPropertiesPage::OnHeuristicClicked(WORD, WORD, HWND control, BOOL&) {
    // A call without a control handle only reapplies the rule and does not mark the page as
    // changed.
    if (control != nullptr) SetDirty(true);
    ApplyHeuristicRule();
    return 0;
}

LRESULT CNetAppPropertiesPage::OnControlChanged(WORD, WORD, HWND, BOOL&) {
    if (initialized_) SetDirty(true);
    return 0;
}

// The password shown belonged to the previous account, so both password edits are emptied as soon
// as the login changes.
LRESULT CNetAppPropertiesPage::OnLoginChanged(WORD, WORD, HWND, BOOL&) {
    if (!initialized_) return 0;
    SetDirty(true);
    ::SetDlgItemTextW(m_hWnd, kPasswordId, L"");
    ::SetDlgItemTextW(m_hWnd, kConfirmationId, L"");
    return 0;
}

LRESULT CNetAppPropertiesPage::OnPasswordChanged(WORD, WORD, HWND, BOOL&) {
    if (!initialized_) return 0;
    if (!passwordTouched_) {
        // Set before the confirmation is emptied, so that a notification raised by that write
        // cannot enter this branch again. Only the first edit clears the confirmation; later ones
        // must leave what the user types there.
        passwordTouched_ = true;
        SetDirty(true);
        ::SetDlgItemTextW(m_hWnd, kConfirmationId, L"");
    }
    passwordChanged_ = true;
    return 0;
}

LRESULT CNetAppPropertiesPage::OnBrowseAccount(WORD, WORD, HWND, BOOL&) {
    const std::wstring computer = connection() ? connection()->GetComputerName() : std::wstring();
    ObjectPicker picker(computer.empty() ? nullptr : computer.c_str());
    std::wstring name;
    const HRESULT hr = picker.SelectAccount(m_hWnd, name);
    // S_FALSE passes SUCCEEDED, so it is excluded separately; the login then stays as it is.
    if (SUCCEEDED(hr) && hr != S_FALSE) {
        SetDirty(true);
        ::SetDlgItemTextW(m_hWnd, kLoginId, name.c_str());
    }
    return 0;
}

LRESULT CNetAppPropertiesPage::OnTrackbarScroll(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    // Scroll messages carry the handle of their control in lparam; those from anything but the
    // level slider are passed on.
    if (reinterpret_cast<HWND>(lparam) != ::GetDlgItem(m_hWnd, kLevelId)) {
        handled = FALSE;
        return 0;
    }
    SetDirty(true);
    return 0;
}

LRESULT CNetAppPropertiesPage::OnTrustedZoneLink(UINT, WPARAM wparam, LPARAM, BOOL&) {
    if (wparam == 1 && connection() && connection()->GetImpl() != nullptr) {
        // The request is posted to the connection's notification window, so this handler returns
        // without waiting for the properties to open.
        PostMessageW(connection()->GetImpl()->GetNotifyWindow(), WM_SNAPIN_NODE_PROPERTIES,
                     kTrustedZoneKind, 0);
    }
    return 0;
}

}  // namespace Orvex
