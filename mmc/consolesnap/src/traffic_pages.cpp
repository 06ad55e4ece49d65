// The mail and web traffic pages.
#include "traffic_pages.h"

#include "help_link.h"
#include "mail_settings_sheet.h"
#include "main_wnd.h"
#include "traffic_actions.h"
#include "traffic_controls.h"
#include "web_settings_sheet.h"

#include "consolesnap/module.h"
#include "settings/scan_security_level.h"

#include "user/controls.h"
#include "user/cursor.h"
#include "user/message.h"
#include "user/window.h"

namespace Orvex {

namespace TC = TrafficControls;

using TrafficControls::Check;
using TrafficControls::Checked;

namespace {

// Runs the two traffic property pages over a shared base. Loading copies the record into the page
// and its main values into separate members, which are pushed to the controls once the window
// exists. A chosen level or the settings sheet changes the page's record at once, while the check
// boxes are read back only when the page is left or its values are requested. Storing starts from
// the whole record and lays the simple values over it. The links do not open anything themselves
// but post a message to the snap-in's notify window.
constexpr UINT kTrustedZoneCaption = 654;
// The text identifier is this number plus the level minus 1, so level 3 uses 696. The four strings
// must stay consecutive.
constexpr UINT kFirstLevelText = 694;  // 694 to 697: levels 1 to 4
constexpr WPARAM kTrustedZoneKind = 8;
constexpr WPARAM kApplicationKind = 6;
constexpr LPARAM kNetworkPage = 3;

// At least one of the boxes stays checked: a click that leaves none checked is undone. True
// when the click stands.
template <std::size_t N>
bool KeepOneChecked(HWND dialog, int clicked, const int (&ids)[N]) {
    // The click has already changed the box when this runs. With POP3 and SMTP checked, clearing
    // SMTP still finds POP3 and stands; clearing POP3 next finds nothing and is put back.
    for (const int id : ids) {
        if (Checked(dialog, id)) return true;
    }
    // Setting the check by code sends no BN_CLICKED, so the handler is not entered again.
    Check(dialog, clicked, true);
    return false;
}

}  // namespace

CTrafficPageBase::CTrafficPageBase(WORD dialogId, const ConnectionHolder& connection)
    : CSmartPropertyPage(dialogId, connection, nullptr, nullptr, 0, GUID_NULL) {}

CTrafficPageBase::~CTrafficPageBase() {
    // The link only borrows the font through WM_SETFONT; the page owns it and has to delete it.
    if (networkFont_ != nullptr) DeleteObject(networkFont_);
}

// Needs the dialog's controls to exist, so it runs from OnInitDialog. The box is subclassed first
// because the trusted zone state is sent to its window, and the combo is filled before a level can
// be selected in it.
void CTrafficPageBase::InitShared() {
    trustedZoneBox_.SubclassWindow(::GetDlgItem(m_hWnd, kTrustedZoneId));
    trustedZoneBox_.SetText(LoadText(kTrustedZoneCaption));
    PushTrustedZone();
    // Each item carries its level as data, so later lookups depend neither on the item order nor
    // on the translated text.
    for (LONG level = 1; level <= 4; ++level) {
        TC::ComboAdd(m_hWnd, kLevelId, LoadText(kFirstLevelText + static_cast<UINT>(level) - 1),
                     level);
    }
    SelectLevel();
    // A system cursor is shared and must not be destroyed, which is why the destructor leaves it
    // alone.
    handCursor_ = LoadCursorW(nullptr, IDC_HAND);
    FitControlToText(kNetworkLinkId);
    const HWND link = ::GetDlgItem(m_hWnd, kNetworkLinkId);
    if (link != nullptr) {
        // The new font is made while the link still has its old one; only then is the earlier font
        // deleted and the new one remembered for the destructor.
        const HFONT font = detail::MakeLinkFont(link);
        if (networkFont_ != nullptr) DeleteObject(networkFont_);
        networkFont_ = font;
        ::SendMessageW(link, WM_SETFONT, reinterpret_cast<WPARAM>(networkFont_), TRUE);
    }
}

// Changing the selection by code sends no CBN_SELCHANGE, so this cannot start OnLevelChanged and
// overwrite the record. A level that is not in the list leaves the selection alone.
void CTrafficPageBase::SelectLevel() { TC::ComboSelectData(m_hWnd, kLevelId, level_); }

void CTrafficPageBase::PushTrustedZone() {
    ::SendMessageW(trustedZoneBox_.m_hWnd, WM_HYPER_CHECK_SET, trustedZone_ ? 1 : 0, 0);
    // The policy lock reaches the page as trustedZoneEnabled_ and is passed both to the wrapper
    // and to the dialog control, so that the two agree.
    trustedZoneBox_.Enable(trustedZoneEnabled_);
    EnableControl(kTrustedZoneId, trustedZoneEnabled_);
}

void CTrafficPageBase::Post(WPARAM kind, LPARAM page) {
    // Without a connection or its implementation there is no window to notify, and the link does
    // nothing. Posting returns at once, so the page does not wait for the other window to open.
    if (!connection() || connection()->GetImpl() == nullptr) return;
    ::PostMessageW(connection()->GetImpl()->GetNotifyWindow(), WM_SNAPIN_NODE_PROPERTIES, kind,
                   page);
}

LRESULT CTrafficPageBase::OnDrawItem(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    // For WM_DRAWITEM wparam is the control's identifier. Clearing handled passes other controls
    // on along the message map chain.
    if (wparam != static_cast<WPARAM>(kTrustedZoneId)) {
        handled = FALSE;
        return 0;
    }
    return trustedZoneBox_.DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
}

LRESULT CTrafficPageBase::OnSetCursor(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    // Here wparam is a window handle, not an identifier, so it is compared with the link's handle.
    if (reinterpret_cast<HWND>(wparam) != ::GetDlgItem(m_hWnd, kNetworkLinkId)) {
        handled = FALSE;
        return 0;
    }
    SetCursor(handCursor_);
    // TRUE ends the cursor processing; otherwise the default handling could set the arrow again.
    return TRUE;
}

LRESULT CTrafficPageBase::OnCtlColorStatic(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    if (reinterpret_cast<HWND>(lparam) != ::GetDlgItem(m_hWnd, kNetworkLinkId)) {
        handled = FALSE;
        return 0;
    }
    // The result is the background brush the system paints the link with, so it has to be returned
    // to the caller.
    return detail::ColorHelpLink(reinterpret_cast<HDC>(wparam));
}

LRESULT CTrafficPageBase::OnTrustedZoneLink(UINT, WPARAM wparam, LPARAM, BOOL&) {
    // Only the value 1 opens the trusted zone; other notifications from the box are ignored.
    if (wparam == 1) Post(kTrustedZoneKind, 0);
    return 0;
}

LRESULT CTrafficPageBase::OnTrustedZoneClicked(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    // Flips only the box itself; trustedZone_ catches up when ReadControls asks the box for its
    // state.
    trustedZoneBox_.Toggle();
    return 0;
}

LRESULT CTrafficPageBase::OnNetworkLink(WORD, WORD, HWND, BOOL&) {
    // The application properties at their network settings page.
    Post(kApplicationKind, kNetworkPage);
    return 0;
}

LRESULT CTrafficPageBase::OnLevelChanged(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    // The present level is the fallback, so a combo without a selection changes nothing.
    level_ = TC::ComboSelectedData(m_hWnd, kLevelId, level_);
    // The custom level has no preset to apply, so choosing it leaves the detailed settings in the
    // record as they are.
    if (level_ != Settings::kSecurityLevelCustom) ApplyLevel(level_);
    return 0;
}

LRESULT CTrafficPageBase::OnSetup(WORD, WORD, HWND, BOOL&) {
    // A cancelled sheet leaves the record, the level and the dirty flag untouched.
    if (!RunSettingsSheet()) return 0;
    SetDirty(true);
    // The level is worked out again from the edited record, so details that now match another
    // level move the combo to it.
    level_ = RecordLevel();
    SelectLevel();
    return 0;
}

// The mail page.

CMailTrafficPage::CMailTrafficPage(const ConnectionHolder& connection)
    : CTrafficPageBase(kDialogId, connection) {}

// Can be called before or after the window is created. One lock on the scan scope covers both
// radio buttons, and the lock of the first infected action stands for the level combo and the
// setup button together.
void CMailTrafficPage::LoadFromSettings(const Settings::MailTrafficMonitorSettings& settings) {
    SetPolicyLock(kPop3Id, settings.EnablePop3.locked);
    SetPolicyLock(kSmtpId, settings.EnableSmtp.locked);
    SetPolicyLock(kImapId, settings.EnableImap.locked);
    SetPolicyLock(kBothWaysId, settings.ScanScope.locked);
    SetPolicyLock(kIncomingId, settings.ScanScope.locked);
    SetPolicyLock(kLevelId, settings.InfectedFirstAction.locked);
    SetPolicyLock(kSetupId, settings.InfectedFirstAction.locked);
    trustedZoneEnabled_ = !settings.UseTrustedZoneSettings.locked;
    // The controls show effective values, while the record copied below keeps each setting whole,
    // with its lock.
    pop3_ = settings.EnablePop3.Effective();
    smtp_ = settings.EnableSmtp.Effective();
    imap_ = settings.EnableImap.Effective();
    scope_ = TrafficActions::MailScopeChoice(settings.ScanScope.Effective());
    level_ = Settings::ScanSettingsSecurityLevel(settings);
    trustedZone_ = settings.UseTrustedZoneSettings.Effective();
    settings_ = settings;
    // Before the window exists the members are enough, as OnInitDialog pushes them later.
    if (m_hWnd == nullptr) return;
    // Must come before the pushes and live until the end of the function, so that filling the
    // controls happens under the guard.
    ModifiedStateGuard keep(*this);
    PushValues();
    SelectLevel();
}

void CMailTrafficPage::ReadControls() {
    pop3_ = Checked(m_hWnd, kPop3Id);
    smtp_ = Checked(m_hWnd, kSmtpId);
    imap_ = Checked(m_hWnd, kImapId);
    // Scope 1 is the incoming only button and 0 is both ways; PushValues uses the same mapping in
    // reverse.
    scope_ = Checked(m_hWnd, kIncomingId) ? 1 : 0;
    // The box is asked with its own message because it keeps its check state itself.
    trustedZone_ = ::SendMessageW(trustedZoneBox_.m_hWnd, WM_HYPER_CHECK_GET, 0, 0) != 0;
}

void CMailTrafficPage::StoreToSettings(Settings::MailTrafficMonitorSettings& settings) {
    // Once the window is gone the members still hold what OnKillActive read last, so values can be
    // fetched after the sheet has closed.
    if (m_hWnd != nullptr) ReadControls();
    // The full copy must come first: it brings in the level and sheet changes and would otherwise
    // overwrite the fields set below. Those lines change only the value part, so the locks stay
    // those of the record.
    settings = settings_;
    settings.EnablePop3.value = pop3_;
    settings.EnableSmtp.value = smtp_;
    settings.EnableImap.value = imap_;
    settings.ScanScope.value = TrafficActions::MailScanScope(scope_);
    settings.UseTrustedZoneSettings.value = trustedZone_;
}

// The radio call clears every button from 522 to 523 before checking one, so those two identifiers
// must enclose just this group.
void CMailTrafficPage::PushValues() {
    Check(m_hWnd, kPop3Id, pop3_);
    Check(m_hWnd, kSmtpId, smtp_);
    Check(m_hWnd, kImapId, imap_);
    ::CheckRadioButton(m_hWnd, kBothWaysId, kIncomingId, scope_ == 1 ? kIncomingId : kBothWaysId);
    PushTrustedZone();
}

LRESULT CMailTrafficPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    // InitShared has to precede PushValues, which sends the trusted zone state to the box
    // subclassed there.
    InitShared();
    PushValues();
    return TRUE;
}

LRESULT CMailTrafficPage::OnProtocolClicked(WORD, WORD id, HWND, BOOL&) {
    static constexpr int kProtocols[] = {kPop3Id, kSmtpId, kImapId};
    // A click that was undone changes nothing, so it does not mark the page as modified.
    if (KeepOneChecked(m_hWnd, id, kProtocols)) SetDirty(true);
    return 0;
}

LRESULT CMailTrafficPage::OnModified(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    return 0;
}

void CMailTrafficPage::ApplyLevel(LONG level) {
    // Changes only the page's record; the caller's settings follow when StoreToSettings is called.
    Settings::ApplyScanSettingsSecurityLevel(settings_, level);
}

bool CMailTrafficPage::RunSettingsSheet() {
    CMailSettingsSheet sheet(connection(), settings_);
    if (sheet.DoModal(m_hWnd) != IDOK) return false;
    // The sheet gets the current record at its start, and its result replaces that record only
    // after OK.
    settings_ = sheet.GetSettings();
    return true;
}

LONG CMailTrafficPage::RecordLevel() const {
    return Settings::ScanSettingsSecurityLevel(settings_);
}

// The web page.

CWebTrafficPage::CWebTrafficPage(const ConnectionHolder& connection)
    : CTrafficPageBase(kDialogId, connection) {}

// Follows the mail page's loading, but one infected action lock governs both the level combo and
// the setup button, and anti-phishing has a lock of its own.
void CWebTrafficPage::LoadSettings(const Settings::WebTrafficMonitorSettings& settings) {
    SetPolicyLock(kHttpId, settings.EnableHttp.locked);
    SetPolicyLock(kFtpId, settings.EnableFtp.locked);
    SetPolicyLock(kLevelId, settings.InfectedAction.locked);
    SetPolicyLock(kSetupId, settings.InfectedAction.locked);
    SetPolicyLock(kAntiPhishingId, settings.EnableAntiPhishing.locked);
    trustedZoneEnabled_ = !settings.UseTrustedZoneSettings.locked;
    http_ = settings.EnableHttp.Effective();
    ftp_ = settings.EnableFtp.Effective();
    antiPhishing_ = settings.EnableAntiPhishing.Effective();
    trustedZone_ = settings.UseTrustedZoneSettings.Effective();
    level_ = Settings::ScanSettingsSecurityLevel(settings);
    settings_ = settings;
    // Without a window only the members and the record are set, and the controls receive them in
    // OnInitDialog.
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushValues();
    SelectLevel();
}

void CWebTrafficPage::ReadControls() {
    http_ = Checked(m_hWnd, kHttpId);
    ftp_ = Checked(m_hWnd, kFtpId);
    antiPhishing_ = Checked(m_hWnd, kAntiPhishingId);
    trustedZone_ = ::SendMessageW(trustedZoneBox_.m_hWnd, WM_HYPER_CHECK_GET, 0, 0) != 0;
}

void CWebTrafficPage::GetValues(Settings::WebTrafficMonitorSettings& settings) {
    if (m_hWnd != nullptr) ReadControls();
    // Starts from the record so that details edited in the sheet survive; the four values from the
    // controls are then laid over it.
    settings = settings_;
    settings.EnableHttp.value = http_;
    settings.EnableFtp.value = ftp_;
    settings.EnableAntiPhishing.value = antiPhishing_;
    settings.UseTrustedZoneSettings.value = trustedZone_;
}

void CWebTrafficPage::PushValues() {
    Check(m_hWnd, kHttpId, http_);
    Check(m_hWnd, kFtpId, ftp_);
    Check(m_hWnd, kAntiPhishingId, antiPhishing_);
    // Sends to the subclassed box, so this may run only after InitShared.
    PushTrustedZone();
}

LRESULT CWebTrafficPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    InitShared();
    PushValues();
    return TRUE;
}

LRESULT CWebTrafficPage::OnProtocolClicked(WORD, WORD id, HWND, BOOL&) {
    // Anti-phishing is not in the group: it can be cleared freely, and it does not count as the
    // one box that must stay checked.
    static constexpr int kProtocols[] = {kHttpId, kFtpId};
    if (KeepOneChecked(m_hWnd, id, kProtocols)) SetDirty(true);
    return 0;
}

LRESULT CWebTrafficPage::OnModified(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    return 0;
}

void CWebTrafficPage::ApplyLevel(LONG level) {
    Settings::ApplyScanSettingsSecurityLevel(settings_, level);
}

bool CWebTrafficPage::RunSettingsSheet() {
    CWebSettingsSheet sheet(connection(), settings_);
    if (sheet.DoModal(m_hWnd) != IDOK) return false;
    // Takes over the edited record as a whole; OnSetup then derives the level from it through
    // RecordLevel.
    settings_ = sheet.GetSettings();
    return true;
}

LONG CWebTrafficPage::RecordLevel() const { return Settings::ScanSettingsSecurityLevel(settings_); }

}  // namespace Orvex
