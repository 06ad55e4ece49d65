// The cloud reputation node's general and connection pages and the apply sequence they share.
#include "nubis_pages.h"

#include "pending_settings.h"
#include "proxy_account.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "settings/nubis_settings_blob.h"

#include "user/controls.h"
#include "user/input.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/window.h"

#include <algorithm>

namespace Orvex {

namespace {

// Also shown by the connection page when an edited password cannot be encrypted, not just when the
// packed blob fails.
constexpr UINT kPackFailedText = 245;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kNoProxyAddressText = 831;
constexpr UINT kFirstAuthText = 815;  // 815 to 818: list entries 0 to 3

// Picks the policy's value while the field is locked and the local one otherwise. The result
// refers into the record, so the record must outlive its use.
template <class T>
const T& InForce(const Settings::Lockable<T>& field) {
    return field.locked ? field.policyValue : field.value;
}

// A missing control reads as empty text. The buffer has one character more than the reported
// length because GetWindowTextW also writes the terminator: "abc" needs four, and the resize to
// the copied length brings it back to three.
std::wstring ControlText(HWND dialog, int id) {
    const HWND control = ::GetDlgItem(dialog, id);
    if (control == nullptr) return std::wstring();
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    const int length = ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(length, 0)));
    return text;
}

// The edit's unsigned number; false (a beep and the focus on it) when it holds none.
bool ReadNumber(HWND dialog, int id, ULONG& value) {
    BOOL translated = FALSE;
    // The unsigned read fails on an empty edit, on a leading minus and on a number too large for
    // 32 bits. The caller's value is then left untouched.
    const UINT number = ::GetDlgItemInt(dialog, id, &translated, FALSE);
    if (translated == FALSE) {
        ::MessageBeep(MB_OK);
        ::SetFocus(::GetDlgItem(dialog, id));
        return false;
    }
    value = number;
    return true;
}

// Limits a text to 2000 characters by dropping its tail: 2005 characters lose the last five, and a
// shorter text stays as it is.
void Cut(std::wstring& text) {
    if (text.size() > CNubisConnectionPage::kMaxTextLength) {
        text.resize(CNubisConnectionPage::kMaxTextLength);
    }
}

}  // namespace

// ---- The apply sequence.

CNubisSettingsPage::CNubisSettingsPage(WORD dialogId, const ConnectionHolder& connection,
                                       const GUID& taskId)
    : CSmartPropertyPage(dialogId, connection, nullptr, nullptr, 1, taskId), taskId_(taskId) {}

// Reads the whole settings record from the task list cache, lets the page overwrite its own fields
// and puts the record back as a pending change. Each failure returns before SetTaskSettings, so
// the cache keeps what it had.
bool CNubisSettingsPage::StorePageData() {
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    CTaskListCache& list = connection()->GetTaskListCache();
    TaskListEntry entry;
    static_cast<void>(list.FindTaskByType(kTaskType, entry));
    // The run id is half of the key: the settings are read and stored back under the same pair of
    // task id and run id.
    const GUID runId = entry.Info.RuntimeInfo.RuntimeTaskId;
    platform::unique_variant cached;
    HRESULT hr = S_OK;
    // The record is read afresh on each store, not kept from loading. Both pages share one blob,
    // so a copy kept by one page would undo what the other has stored since. The call's results
    // are dropped because the unpacking below decides whether the data is usable.
    static_cast<void>(list.GetTaskSettings(taskId_, runId, &hr, cached.get()));
    Settings::NubisServiceSettings record;
    // Without the cached settings the defaults would be sent: nothing is stored then.
    if (!Settings::UnpackNubisServiceSettings(*cached.get(), record)) {
        detail::ShowPageError(m_hWnd, LoadText(kUnpackFailedText));
        return false;
    }
    // Fields the page does not write keep their cached values. The page has already told the user
    // why when this fails, so no message is added here.
    if (!WriteToRecord(record)) return false;
    platform::unique_variant blob;
    if (!Settings::PackNubisServiceSettings(record, blob.put())) {
        detail::ShowPageError(m_hWnd, LoadText(kPackFailedText));
        return false;
    }
    list.SetTaskSettings(taskId_, runId, Modified, S_OK, blob.get());
    return true;
}

bool CNubisSettingsPage::ApplySettings() {
    return detail::SendPendingSettings(*this, m_hWnd, kTaskType, taskId_);
}

// ---- "Общие".

CNubisPropertiesPage::CNubisPropertiesPage(const ConnectionHolder& connection, const GUID& taskId)
    : CNubisSettingsPage(kDialogId, connection, taskId) {}

int CNubisPropertiesPage::ActionIndexOf(LONG actionType) noexcept {
    // The two mappings do not round-trip for each type: a stored 4 selects index 1 and is written
    // back as 2, and a stored 3 selects index 0 and is written back as 1.
    return actionType == 2 || actionType == 4 ? 1 : 0;
}

LONG CNubisPropertiesPage::ActionTypeOf(int index) noexcept { return index == 1 ? 2 : 1; }

// Fills the members first and the controls second, so it works before the dialog exists too:
// OnInitDialog then shows the values kept here.
void CNubisPropertiesPage::LoadPage(const Settings::NubisServiceSettings& record) {
    // The position in this table gives the control: SendTimeOut is 496 + 0 and StartPingDelay is
    // 496 + 5 = 501. WriteToRecord has the same table, and both must keep the same order or values
    // would land in the wrong fields.
    const Settings::Lockable<ULONG>* numbers[kNumberCount] = {
        &record.SendTimeOut,     &record.WaitTimeOut,          &record.MaxBatchSizeTcp,
        &record.MaxBatchSizeUdp, &record.ConnectionTimeOutTcp, &record.StartPingDelay};
    // Both radio buttons belong to one setting, so its single flag locks the pair.
    SetPolicyLock(kDeleteId, record.ActionOnDetect.locked);
    SetPolicyLock(kReportId, record.ActionOnDetect.locked);
    SetPolicyLock(kConsentId, record.ConfirmTermsAndConditions.locked);
    for (int i = 0; i < kNumberCount; ++i) {
        SetPolicyLock(kFirstNumberId + i, numbers[i]->locked);
        numbers_[i] = InForce(*numbers[i]);
    }
    SetPolicyLock(kUseProxyId, record.UseNubisProxy.locked);
    consent_ = InForce(record.ConfirmTermsAndConditions) ? 1 : 0;
    action_ = ActionIndexOf(InForce(record.ActionOnDetect).code);
    useProxy_ = InForce(record.UseNubisProxy) ? 1 : 0;
    proxyServer_ = InForce(record.NubisProxyServer);
    proxyPort_ = InForce(record.NubisProxyPort);
    if (m_hWnd == nullptr) return;
    // Edits report EN_CHANGE while their text is being set, which leads to OnModified and
    // SetDirty. The guard must therefore be in place before the values are pushed.
    ModifiedStateGuard keep(*this);
    PushValues();
}

void CNubisPropertiesPage::PushValues() {
    ::CheckDlgButton(m_hWnd, kConsentId, consent_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    ::CheckRadioButton(m_hWnd, kDeleteId, kReportId, action_ == 1 ? kReportId : kDeleteId);
    for (int i = 0; i < kNumberCount; ++i) {
        ::SetDlgItemInt(m_hWnd, kFirstNumberId + i, numbers_[i], FALSE);
    }
    ::CheckDlgButton(m_hWnd, kUseProxyId, useProxy_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemTextW(m_hWnd, kProxyServerId, proxyServer_.c_str());
    ::SetDlgItemInt(m_hWnd, kProxyPortId, proxyPort_, FALSE);
}

LRESULT CNubisPropertiesPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                           BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    // The edits' change notifications while filling do not count as a change.
    ModifiedStateGuard keep(*this);
    PushValues();
    return TRUE;
}

// Takes the values from the controls when the window exists and otherwise from the members
// LoadPage filled, so a page that was never opened can still be stored.
bool CNubisPropertiesPage::WriteToRecord(Settings::NubisServiceSettings& record) {
    if (m_hWnd != nullptr) {
        consent_ = ::IsDlgButtonChecked(m_hWnd, kConsentId) == BST_CHECKED ? 1 : 0;
        action_ = ::IsDlgButtonChecked(m_hWnd, kReportId) == BST_CHECKED ? 1 : 0;
        // The numbers are gathered in a local array and copied once all six have been read. A bad
        // fourth edit thus leaves numbers_ wholly as it was, not half replaced.
        ULONG numbers[kNumberCount] = {};
        for (int i = 0; i < kNumberCount; ++i) {
            if (!ReadNumber(m_hWnd, kFirstNumberId + i, numbers[i])) return false;
        }
        std::copy(std::begin(numbers), std::end(numbers), std::begin(numbers_));
        useProxy_ = ::IsDlgButtonChecked(m_hWnd, kUseProxyId) == BST_CHECKED ? 1 : 0;
    }
    record.ConfirmTermsAndConditions.value = consent_ != 0;
    record.ActionOnDetect.value = Settings::ActionTypeEnumeration{ActionTypeOf(action_)};
    Settings::Lockable<ULONG>* numbers[kNumberCount] = {
        &record.SendTimeOut,     &record.WaitTimeOut,          &record.MaxBatchSizeTcp,
        &record.MaxBatchSizeUdp, &record.ConnectionTimeOutTcp, &record.StartPingDelay};
    for (int i = 0; i < kNumberCount; ++i) numbers[i]->value = numbers_[i];
    record.UseNubisProxy.value = useProxy_ != 0;
    return true;
}

LRESULT CNubisPropertiesPage::OnModified(WORD code, WORD id, HWND control, BOOL& handled) {
    // The range entries of the message map pass on every notification code, so the code is checked
    // here: edits 496 to 501 count on EN_CHANGE, the buttons on BN_CLICKED. A focus change in edit
    // 498, for example, is left unhandled and goes on to the base class's map.
    const bool number = id >= kFirstNumberId && id < kFirstNumberId + kNumberCount;
    if (number ? code != EN_CHANGE : code != BN_CLICKED) {
        handled = FALSE;
        return 0;
    }
    if (control != nullptr) SetDirty(true);
    return 0;
}

LRESULT CNubisPropertiesPage::OnRestoreDefaults(WORD, WORD, HWND, BOOL&) {
    LoadPage(Settings::NubisServiceSettings());
    // LoadPage keeps the modified state as it was, so the change has to be marked afterwards.
    // Nothing is stored until the page is applied.
    SetDirty(true);
    return 0;
}

// ---- "Настройки соединения".

CNubisConnectionPage::CNubisConnectionPage(const ConnectionHolder& connection, const GUID& taskId)
    : CNubisSettingsPage(kDialogId, connection, taskId) {}

CNubisConnectionPage::~CNubisConnectionPage() {
    std::fill(storedPassword_.begin(), storedPassword_.end(), 0);
}

int CNubisConnectionPage::AuthItemOf(LONG authType) noexcept {
    return detail::ProxyAuthItemOf(authType);
}

LONG CNubisConnectionPage::AuthTypeOf(int item) noexcept {
    // The mapping is its own inverse.
    return AuthItemOf(item);
}

void CNubisConnectionPage::LoadPage(const Settings::NubisServiceSettings& record) {
    const bool locked = record.ConnectionOptions.locked;
    // These are the controls whose constants the header names. A control added for another
    // connection option must be listed here as well, or the policy lock does not reach it.
    for (int id : {598, 599, 600, 601, 330, 331, 561, 335, 336, 208, 332}) {
        SetPolicyLock(id, locked);
    }
    const Settings::NubisConnectionOptions& options = InForce(record.ConnectionOptions);
    // The mode is used as an offset from control 598, so a value outside 0 to 2 falls back to 0. A
    // 3 would otherwise point at 601, the browser-settings box.
    mode_ = options.ProxyUsage >= 0 && options.ProxyUsage <= 2 ? options.ProxyUsage : 0;
    useBrowserSettings_ = options.UseIESettings ? 1 : 0;
    address_ = options.DefaultProxy.ProxyServer;
    port_ = options.DefaultProxy.ProxyPort;
    bypassLocal_ = options.BypassLocalAddresses ? 1 : 0;
    authItem_ = AuthItemOf(options.DefaultProxy.ProxyAuth.AuthType);
    user_ = options.DefaultProxy.ProxyAuth.AuthUser;
    passwordText_ = user_.empty() ? std::wstring() : std::wstring(20, L'-');
    // The encrypted bytes are kept apart from the dashes in the edit. An untouched password is
    // later written back from here, never from the control.
    storedPassword_ = options.DefaultProxy.ProxyAuth.AuthPassword;
    passwordEdited_ = false;
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushValues();
}

void CNubisConnectionPage::PushValues() {
    // ModifiedStateGuard covers the modified state alone. Without this flag, setting the password
    // edit would make OnEdited mark the password as edited, and the next store would encrypt the
    // twenty dashes in place of the real password.
    filling_ = true;
    ::CheckRadioButton(m_hWnd, kNoProxyId, kGivenProxyId, kNoProxyId + mode_);
    ::CheckDlgButton(m_hWnd, kBrowserSettingsId,
                     useBrowserSettings_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemTextW(m_hWnd, kAddressId, address_.c_str());
    ::SetDlgItemInt(m_hWnd, kPortId, port_, FALSE);
    ::CheckDlgButton(m_hWnd, kBypassLocalId, bypassLocal_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemTextW(m_hWnd, kUserId, user_.c_str());
    ::SetDlgItemTextW(m_hWnd, kPasswordId, passwordText_.c_str());
    const HWND list = ::GetDlgItem(m_hWnd, kAuthListId);
    const int count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
    // The entry is found by the number stored with it, not by its position in the list. When none
    // matches, the selection stays unchanged.
    for (int i = 0; i < count; ++i) {
        if (::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == authItem_) {
            ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        }
    }
    filling_ = false;
}

LRESULT CNubisConnectionPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                           BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    const HWND list = ::GetDlgItem(m_hWnd, kAuthListId);
    for (int item = 0; item < 4; ++item) {
        const std::wstring text = LoadText(kFirstAuthText + static_cast<UINT>(item));
        const LRESULT index =
            ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // A negative index means the string was not added, so there is no entry to attach the
        // number to.
        if (index >= 0) {
            ::SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(index),
                           static_cast<LPARAM>(item));
        }
    }
    {
        ModifiedStateGuard keep(*this);
        PushValues();
    }
    // Set last, so that edit notifications raised while the dialog is being built are ignored by
    // OnEdited.
    initialised_ = true;
    return TRUE;
}

// When none of the three buttons is checked, mode_ keeps its previous value.
void CNubisConnectionPage::ReadMode() {
    for (int i = 0; i < 3; ++i) {
        if (::IsDlgButtonChecked(m_hWnd, kNoProxyId + i) == BST_CHECKED) mode_ = i;
    }
}

bool CNubisConnectionPage::OnKillActive() {
    // The choice just made counts, not the one of the last store.
    if (m_hWnd != nullptr) {
        ReadMode();
        address_ = ControlText(m_hWnd, kAddressId);
    }
    if (mode_ != 2 || !address_.empty()) return true;
    detail::ShowPageError(m_hWnd, LoadText(kNoProxyAddressText));
    ::SetFocus(::GetDlgItem(m_hWnd, kAddressId));
    return false;
}

// Gathers the controls into the members, settles the password and only then touches the record. A
// bad port or a failed encryption therefore returns with the record unchanged, though some members
// already hold the new input.
bool CNubisConnectionPage::WriteToRecord(Settings::NubisServiceSettings& record) {
    if (m_hWnd != nullptr) {
        ReadMode();
        useBrowserSettings_ = ::IsDlgButtonChecked(m_hWnd, kBrowserSettingsId) == BST_CHECKED;
        address_ = ControlText(m_hWnd, kAddressId);
        ULONG port = 0;
        if (!ReadNumber(m_hWnd, kPortId, port)) return false;
        port_ = port;
        bypassLocal_ = ::IsDlgButtonChecked(m_hWnd, kBypassLocalId) == BST_CHECKED;
        user_ = ControlText(m_hWnd, kUserId);
        const HWND list = ::GetDlgItem(m_hWnd, kAuthListId);
        const LRESULT selected = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL returns a negative value when nothing is selected, which is stored as entry
        // 0.
        authItem_ = selected >= 0 ? static_cast<int>(::SendMessageW(
                                        list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0))
                                  : 0;
    }
    Cut(address_);
    Cut(user_);
    // Starts from the stored encrypted bytes, which go back unchanged unless the user typed in the
    // password edit.
    std::vector<unsigned char> password = storedPassword_;
    if (passwordEdited_) {
        // Nothing is stored when the password cannot be encrypted: the old one would be sent.
        if (m_hWnd == nullptr || !connection() || connection()->GetImpl() == nullptr ||
            !detail::EncryptEditText(connection(), ::GetDlgItem(m_hWnd, kPasswordId),
                                     kMaxTextLength, password)) {
            // storedPassword_ and passwordEdited_ are left alone on this path, so the next attempt
            // encrypts the typed password again.
            std::fill(password.begin(), password.end(), 0);
            detail::ShowPageError(m_hWnd, LoadText(kPackFailedText));
            return false;
        }
        // The new bytes become the stored ones and the flag is cleared, so a later store without
        // further typing reuses them instead of encrypting again.
        storedPassword_ = password;
        passwordEdited_ = false;
    }
    // Writes go to the local value; the policy's value and the lock flag are not touched.
    Settings::NubisConnectionOptions& options = record.ConnectionOptions.value;
    options.ProxyUsage = mode_;
    options.UseIESettings = useBrowserSettings_ != 0;
    options.DefaultProxy.ProxyServer = address_;
    options.DefaultProxy.ProxyPort = port_;
    options.BypassLocalAddresses = bypassLocal_ != 0;
    options.DefaultProxy.ProxyAuth.AuthType = AuthTypeOf(authItem_);
    options.DefaultProxy.ProxyAuth.AuthUser = user_;
    options.DefaultProxy.ProxyAuth.AuthPassword = std::move(password);
    return true;
}

LRESULT CNubisConnectionPage::OnChooseUser(WORD, WORD, HWND, BOOL&) {
    if (detail::PickAccountInto(connection(), m_hWnd, kUserId)) SetDirty(true);
    return 0;
}

LRESULT CNubisConnectionPage::OnClicked(WORD code, WORD id, HWND control, BOOL& handled) {
    // Both button clicks and a new choice in the authentication list arrive here. Other codes from
    // the range 598 to 601 are left to the base class's map.
    if (code != BN_CLICKED && code != CBN_SELCHANGE) {
        handled = FALSE;
        return 0;
    }
    // The three modes are one choice, though the browser-settings box splits them into groups.
    if (code == BN_CLICKED && id >= kNoProxyId && id <= kGivenProxyId &&
        ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED) {
        ::CheckRadioButton(m_hWnd, kNoProxyId, kGivenProxyId, id);
    }
    if (control != nullptr) SetDirty(true);
    return 0;
}

LRESULT CNubisConnectionPage::OnEdited(WORD, WORD id, HWND, BOOL&) {
    // Text set by the program is not a user's edit: notifications before the end of OnInitDialog
    // and during PushValues change neither the modified state nor the password flag.
    if (!initialised_ || filling_) return 0;
    SetDirty(true);
    if (id == kPasswordId) passwordEdited_ = true;
    // The returned number is not kept, since WriteToRecord reads the port from the control again.
    if (id == kPortId) static_cast<void>(GetClampedInt(kPortId, 1, 65535));
    return 0;
}

}  // namespace Orvex
