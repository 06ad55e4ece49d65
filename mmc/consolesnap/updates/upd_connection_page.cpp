// The update tasks' connection page.
#include "upd_connection_page.h"

#include "pending_settings.h"
#include "proxy_account.h"
#include "trusted_zone_texts.h"

#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"

#include "controls/common_controls.h"
#include "controls/up_down.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/message.h"
#include "user/window.h"

#include <algorithm>

namespace Orvex {

namespace {

// Holds the proxy and FTP connection settings of an update task as plain members and moves them
// between the settings record and the dialog controls. LoadFromSettings fills the members from the
// record, PushValues copies them to the controls, ReadControls copies them back and
// StoreToSettings writes them to the record. The members also serve while the page has no window:
// loading then skips the controls, and storing writes back what was loaded. Two flags,
// initialized_ and filling_, keep changes made by the code from counting as the user's edits.
constexpr UINT kPackFailedText = 245;
constexpr UINT kNoProxyAddressText = 831;
constexpr UINT kNoProxyPortText = 836;
constexpr UINT kFirstAuthText = 815;  // 815 to 818: list entries 0 to 3

void Cut(std::wstring& text) {
    if (text.size() > CUpdConnectionPage::kMaxTextLength) {
        text.resize(CUpdConnectionPage::kMaxTextLength);
    }
}

// Takes an entry number of the authentication list, 0 to 3. Entries 2 and 3 require a user name
// when the page is left and enable the account fields; 0 and 1 do neither.
bool NeedsAccount(int authItem) { return authItem == 2 || authItem == 3; }

}  // namespace

CUpdConnectionPage::CUpdConnectionPage(const ConnectionHolder& connection, int* cleanPages,
                                       int* pages, LONG taskType, const GUID& taskId)
    : CUpdSettingsPage(kDialogId, connection, cleanPages, pages, taskType, taskId) {}

CUpdConnectionPage::~CUpdConnectionPage() {
    std::fill(storedPassword_.begin(), storedPassword_.end(), 0);
}

bool CUpdConnectionPage::Checked(int id) const {
    return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
}

// The locks and members are set before the window check, so a page that has not been created yet
// still takes the record; OnInitDialog pushes the members once the controls exist.
void CUpdConnectionPage::LoadFromSettings(const UpdTaskSettings& record, bool group) {
    const Settings::Lockable<Settings::ProxySettings>& field = record.Common().ConnectionOptions;
    const bool locked = field.locked || group;
    for (int id : {kFtpPassiveId, kTimeoutId, kTimeoutSpinId, kProxyForMakerId, kProxyForCustomId,
                   kAutoProxyId, kGivenProxyId, kAddressId, kPortId, kBypassLocalId, kUserId,
                   kChooseUserId, kPasswordId, kAuthListId}) {
        SetPolicyLock(id, locked);
    }
    // Values are read through Effective(), while StoreToSettings writes to the field's own value.
    const Settings::ProxySettings& options = field.Effective();
    ftpPassive_ = options.UseFtpPassiveMode;
    timeout_ = options.FtpConnectionTimeout;
    proxyForMaker_ = options.UseProxyForVLServers;
    proxyForCustom_ = options.UseProxyForCustomSources;
    givenProxy_ = options.ProxyUsage == 2;
    address_ = options.ProxyServer;
    port_ = options.ProxyPort;
    portText_ = std::to_wstring(port_);
    bypassLocal_ = options.ProxyBypassLocalAddresses;
    authItem_ = detail::ProxyAuthItemOf(options.ProxyAuthType);
    user_ = options.ProxyAuthUser;
    // The dashes only show that a user is set. They are never stored, because the edit is
    // encrypted only after passwordEdited_ has been set by a change the user made.
    passwordText_ = user_.empty() ? std::wstring() : std::wstring(20, L'-');
    // The fill has to come before the assignment, which replaces the old contents and may shrink
    // or free their buffer.
    std::fill(storedPassword_.begin(), storedPassword_.end(), 0);
    storedPassword_ = options.ProxyAuthPassword;
    preferredCountry_ = options.PreferredCountry;
    passwordEdited_ = false;
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushValues();
    ApplyRules();
}

// Setting an edit's text raises EN_CHANGE just as typing does. With filling_ set, OnEdited returns
// at once; without it the placeholder would be taken for a typed password.
void CUpdConnectionPage::PushValues() {
    filling_ = true;
    ::CheckDlgButton(m_hWnd, kFtpPassiveId, ftpPassive_ ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemInt(m_hWnd, kTimeoutId, timeout_, FALSE);
    ::CheckDlgButton(m_hWnd, kProxyForMakerId, proxyForMaker_ ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kProxyForCustomId, proxyForCustom_ ? BST_CHECKED : BST_UNCHECKED);
    ::CheckRadioButton(m_hWnd, kAutoProxyId, kGivenProxyId,
                       givenProxy_ ? kGivenProxyId : kAutoProxyId);
    ::SetDlgItemTextW(m_hWnd, kAddressId, address_.c_str());
    ::SetDlgItemTextW(m_hWnd, kPortId, portText_.c_str());
    ::CheckDlgButton(m_hWnd, kBypassLocalId, bypassLocal_ ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemTextW(m_hWnd, kUserId, user_.c_str());
    ::SetDlgItemTextW(m_hWnd, kPasswordId, passwordText_.c_str());
    const HWND list = GetDlgItem(kAuthListId);
    const int count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // The entry is found by its item data, not by its position, so the selection stays right
        // even if the list orders its texts differently from their numbers. When nothing matches,
        // the selection is left as it is.
        if (::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == authItem_) {
            ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        }
    }
    filling_ = false;
}

void CUpdConnectionPage::ReadControls() {
    if (m_hWnd == nullptr) return;
    ftpPassive_ = Checked(kFtpPassiveId);
    BOOL translated = FALSE;
    const UINT timeout = ::GetDlgItemInt(m_hWnd, kTimeoutId, &translated, FALSE);
    // An edit that is empty or not a number leaves the earlier time-out in place. Otherwise the
    // number is forced into 1 to 999: 0 becomes 1 and 5000 becomes 999.
    if (translated != FALSE) timeout_ = std::clamp<ULONG>(timeout, 1, 999);
    proxyForMaker_ = Checked(kProxyForMakerId);
    proxyForCustom_ = Checked(kProxyForCustomId);
    givenProxy_ = Checked(kGivenProxyId);
    address_ = ItemText(m_hWnd, kAddressId);
    // The port is kept twice: portText_ is what the edit shows, port_ the last usable number. If
    // 80 was loaded and the edit is cleared, portText_ is empty while port_ stays 80, so only the
    // text can reveal a missing port.
    portText_ = ItemText(m_hWnd, kPortId);
    const UINT port = ::GetDlgItemInt(m_hWnd, kPortId, &translated, FALSE);
    if (translated != FALSE) port_ = std::clamp<ULONG>(port, 1, 65535);
    bypassLocal_ = Checked(kBypassLocalId);
    user_ = ItemText(m_hWnd, kUserId);
    const HWND list = GetDlgItem(kAuthListId);
    const LRESULT selected = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives a negative result when nothing is selected; authItem_ then keeps its
    // value.
    if (selected >= 0) {
        authItem_ = static_cast<int>(
            ::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
    }
}

// The check boxes are asked directly but the account rule uses authItem_, so ReadControls must run
// first after a new list choice. With both proxy boxes clear everything here is disabled; with one
// set and the automatic proxy chosen, the radio buttons and the list are enabled but the address
// and port are not.
void CUpdConnectionPage::ApplyRules() {
    const bool inUse = Checked(kProxyForMakerId) || Checked(kProxyForCustomId);
    for (int id : {kAutoProxyId, kGivenProxyId, kBypassLocalId, kAuthListId}) {
        EnableControl(id, inUse);
    }
    const bool given = inUse && Checked(kGivenProxyId);
    EnableControl(kAddressId, given);
    EnableControl(kPortId, given);
    const bool account = inUse && NeedsAccount(authItem_);
    for (int id : {kChooseUserId, kUserId, kPasswordId}) EnableControl(id, account);
}

LRESULT CUpdConnectionPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                         BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ::SendMessageW(GetDlgItem(kTimeoutSpinId), UDM_SETRANGE32, 1, 999);
    const HWND list = GetDlgItem(kAuthListId);
    for (int item = 0; item < 4; ++item) {
        const std::wstring text = LoadText(kFirstAuthText + static_cast<UINT>(item));
        const LRESULT index =
            ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // A text that could not be added has no index, so its item data is skipped. The number
        // stored with each entry is what authItem_ holds.
        if (index >= 0) {
            ::SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(index),
                           static_cast<LPARAM>(item));
        }
    }
    passwordEdited_ = false;
    {
        ModifiedStateGuard keep(*this);
        PushValues();
    }
    ApplyRules();
    // Set last, so that notifications raised while the controls are being prepared neither mark
    // the page as changed nor read half-filled controls.
    initialized_ = true;
    return TRUE;
}

bool CUpdConnectionPage::OnKillActive() {
    ReadControls();
    const std::wstring trimmed = TrimSpaces(address_);
    if (trimmed != address_ && m_hWnd != nullptr) {
        // The trimmed address is written back under filling_, so that tidying the spaces is not
        // taken for an edit.
        filling_ = true;
        ::SetDlgItemTextW(m_hWnd, kAddressId, trimmed.c_str());
        filling_ = false;
    }
    address_ = trimmed;
    if (givenProxy_) {
        if (address_.empty()) {
            detail::ShowPageError(m_hWnd, LoadText(kNoProxyAddressText));
            ::SetFocus(GetDlgItem(kAddressId));
            return false;
        }
        // Tests the text, since port_ still holds the previous number when the edit is empty.
        if (portText_.empty()) {
            detail::ShowPageError(m_hWnd, LoadText(kNoProxyPortText));
            ::SetFocus(GetDlgItem(kPortId));
            return false;
        }
    }
    if (!NeedsAccount(authItem_)) return true;
    // Cutting comes before trimming, so that a space left at the end by the cut is removed too.
    Cut(user_);
    user_ = TrimSpaces(user_);
    if (!CheckUserNameGiven(user_.c_str(), m_hWnd)) {
        ::SetFocus(GetDlgItem(kUserId));
        return false;
    }
    if (m_hWnd != nullptr && ItemText(m_hWnd, kUserId) != user_) {
        ::SetDlgItemTextW(m_hWnd, kUserId, user_.c_str());
    }
    return true;
}

bool CUpdConnectionPage::StoreToSettings(UpdTaskSettings& record) {
    ReadControls();
    // ReadControls has just replaced both texts with the contents of the edits, so the length
    // limit has to be applied again here.
    Cut(address_);
    Cut(user_);
    // Works on a copy, so a failed encryption leaves both storedPassword_ and the record as they
    // were. An untouched password goes back with the same encrypted bytes that were loaded.
    std::vector<unsigned char> password = storedPassword_;
    if (passwordEdited_) {
        // Nothing is stored when the password cannot be encrypted: the old one would be sent.
        if (m_hWnd == nullptr || !detail::EncryptEditText(connection(), GetDlgItem(kPasswordId),
                                                          kMaxTextLength, password)) {
            std::fill(password.begin(), password.end(), 0);
            detail::ShowPageError(m_hWnd, LoadText(kPackFailedText));
            return false;
        }
        std::fill(storedPassword_.begin(), storedPassword_.end(), 0);
        storedPassword_ = password;
        // From here storedPassword_ matches the edit, so another store reuses these bytes until
        // the password is changed again.
        passwordEdited_ = false;
    }
    Settings::ProxySettings& options = record.Common().ConnectionOptions.value;
    options.UseFtpPassiveMode = ftpPassive_;
    options.FtpConnectionTimeout = timeout_;
    options.UseProxyForVLServers = proxyForMaker_;
    options.UseProxyForCustomSources = proxyForCustom_;
    options.ProxyUsage = givenProxy_ ? 2 : 1;
    options.ProxyServer = address_;
    options.ProxyPort = port_;
    options.ProxyBypassLocalAddresses = bypassLocal_;
    options.ProxyAuthType = detail::ProxyAuthItemOf(authItem_);
    options.ProxyAuthUser = user_;
    std::fill(options.ProxyAuthPassword.begin(), options.ProxyAuthPassword.end(), 0);
    options.ProxyAuthPassword = std::move(password);
    // No control on this page shows this value; it is carried from load to store unchanged.
    options.PreferredCountry = preferredCountry_;
    return true;
}

LRESULT CUpdConnectionPage::OnChooseUser(WORD, WORD, HWND, BOOL&) {
    if (detail::PickAccountInto(connection(), m_hWnd, kUserId)) SetDirty(true);
    return 0;
}

LRESULT CUpdConnectionPage::OnClicked(WORD, WORD, HWND control, BOOL&) {
    if (!initialized_ || filling_) return 0;
    // A notification from a real control carries its window handle. One sent without a handle
    // still refreshes the members and the enabled states but does not mark the page as changed.
    if (control != nullptr) SetDirty(true);
    ReadControls();
    // Runs after ReadControls because the account fields depend on the list entry just read into
    // authItem_.
    ApplyRules();
    return 0;
}

LRESULT CUpdConnectionPage::OnEdited(WORD, WORD id, HWND, BOOL&) {
    if (!initialized_ || filling_) return 0;
    SetDirty(true);
    if (id == kPasswordId) passwordEdited_ = true;
    // An empty port stays empty, so that leaving the page can ask for one.
    if (id == kPortId && !ItemText(m_hWnd, kPortId).empty()) {
        // The result is dropped, as the call is made for its effect on the edit. The flag keeps an
        // EN_CHANGE raised by a corrected text from entering this handler again.
        filling_ = true;
        static_cast<void>(GetClampedInt(kPortId, 1, 65535));
        filling_ = false;
    }
    return 0;
}

}  // namespace Orvex
