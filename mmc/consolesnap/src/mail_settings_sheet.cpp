// The mail traffic security settings sheet and its three pages.
#include "mail_settings_sheet.h"

#include "extensions_dialog.h"
#include "traffic_controls.h"
#include "trusted_zone_texts.h"

#include "consolesnap/module.h"

#include "controls/up_down.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/window.h"

namespace Orvex {

namespace TA = TrafficActions;

using TrafficControls::Check;
using TrafficControls::Checked;
using TrafficControls::CheckedIndex;
using TrafficControls::CheckIndex;

namespace {

// Edits a mail traffic record through three pages that work on the sheet's own copy. The
// constructor creates and loads the pages before they have windows, so a load fills members and
// WM_INITDIALOG later pushes them into the controls. Storing runs the other way: a page that has a
// window pulls its controls into the members first, then writes the members to the record. The
// sheet stores its pages when its window is destroyed, while the page windows still exist. Locks
// are set per control during the load.
constexpr UINT kSheetTitleText = 698;

// The order matters: a button's position here is the choice number exchanged through CheckIndex
// and CheckedIndex, so 206 stands for choice 2 although its number is out of sequence.
constexpr int kInfectedIds[] = {533, 534, 538, 539};
constexpr int kSuspiciousIds[] = {535, 536, 206, 540};

void SetNumber(HWND dialog, int id, int value) {
    ::SetDlgItemTextW(dialog, id, std::to_wstring(value).c_str());
}

}  // namespace

// "Общие".

CTrafficProtCommon::CTrafficProtCommon(WORD dialogId, const ConnectionHolder& connection,
                                       bool hasPlainMail)
    : CSmartPropertyPage(dialogId, connection, nullptr, nullptr, 0, GUID_NULL),
      hasPlainMail_(hasPlainMail) {}

// Sets the locks first, then takes the effective values into the members, and touches the controls
// only if the window exists. plainMail is null for a page without that box, and plainMail_ then
// keeps its default.
void CTrafficProtCommon::Load(const Settings::TrafficMonitorBaseSettings& base,
                              const Settings::Lockable<bool>& archived,
                              const Settings::Lockable<bool>* plainMail) {
    // The four type buttons, 524 to 527, show one setting and so share its lock.
    for (int id = kFirstTypeId; id < kFirstTypeId + 4; ++id)
        SetPolicyLock(id, base.ScanType.locked);
    SetPolicyLock(kMasksId, base.ScanExtensionMasks.locked);
    SetPolicyLock(kChangeId, base.ScanExtensionMasks.locked);
    SetPolicyLock(kArchivesId, archived.locked);
    SetPolicyLock(kSfxId, base.ScanSfxArchived.locked);
    SetPolicyLock(kPackedId, base.ScanPacked.locked);
    SetPolicyLock(kOleId, base.ScanOle.locked);
    if (plainMail != nullptr) SetPolicyLock(kPlainMailId, plainMail->locked);
    choice_ = TA::ScanTypeChoice(base.ScanType.Effective());
    maskText_ = JoinStrings(base.ScanExtensionMasks.Effective());
    archives_ = archived.Effective();
    sfx_ = base.ScanSfxArchived.Effective();
    packed_ = base.ScanPacked.Effective();
    ole_ = base.ScanOle.Effective();
    if (plainMail != nullptr) plainMail_ = plainMail->Effective();
    // Without a window the members are enough: OnInitDialog pushes them once the page is first
    // shown.
    if (m_hWnd == nullptr) return;
    // Constructed before the push and alive to the end of the method, because setting an edit's
    // text raises EN_CHANGE just as typing does.
    ModifiedStateGuard keep(*this);
    PushValues();
}

void CTrafficProtCommon::Store(Settings::TrafficMonitorBaseSettings& base,
                               Settings::Lockable<bool>& archived,
                               Settings::Lockable<bool>* plainMail) {
    // A page the user never opened has no controls to read, so the values from Load are written
    // back.
    if (m_hWnd != nullptr) PullValues();
    // The choice counts from 0 and ScanType from 1: the button 527 gives choice 3, stored as 4.
    base.ScanType.value = choice_ + 1;
    base.ScanExtensionMasks.value = SplitMasks(maskText_);
    archived.value = archives_;
    base.ScanSfxArchived.value = sfx_;
    base.ScanPacked.value = packed_;
    base.ScanOle.value = ole_;
    if (plainMail != nullptr) plainMail->value = plainMail_;
}

void CTrafficProtCommon::PushValues() {
    ::CheckRadioButton(m_hWnd, kFirstTypeId, kFirstTypeId + 3, kFirstTypeId + choice_);
    ::SetDlgItemTextW(m_hWnd, kMasksId, maskText_.c_str());
    Check(m_hWnd, kArchivesId, archives_);
    Check(m_hWnd, kSfxId, sfx_);
    Check(m_hWnd, kPackedId, packed_);
    Check(m_hWnd, kOleId, ole_);
    if (hasPlainMail_) Check(m_hWnd, kPlainMailId, plainMail_);
    // Only the fourth type, choice 3, works with the mask list, so the button that edits the list
    // follows it.
    EnableControl(kChangeId, choice_ == 3);
}

void CTrafficProtCommon::PullValues() {
    // If none of the four buttons is checked, choice_ keeps its earlier value.
    for (int i = 0; i < 4; ++i) {
        if (Checked(m_hWnd, kFirstTypeId + i)) choice_ = i;
    }
    const int length = ::GetWindowTextLengthW(::GetDlgItem(m_hWnd, kMasksId));
    // Room for the terminator is added for the call, then the string is cut to the count really
    // copied: "*.exe" needs 6 places and ends with a length of 5. A missing or empty edit gives an
    // empty text.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(::GetDlgItemTextW(m_hWnd, kMasksId, text.data(), length + 1)));
    maskText_ = std::move(text);
    archives_ = Checked(m_hWnd, kArchivesId);
    sfx_ = Checked(m_hWnd, kSfxId);
    packed_ = Checked(m_hWnd, kPackedId);
    ole_ = Checked(m_hWnd, kOleId);
    if (hasPlainMail_) plainMail_ = Checked(m_hWnd, kPlainMailId);
}

LRESULT CTrafficProtCommon::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                         BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    PushValues();
    return TRUE;
}

// The range entry in the message map passes on every notification code of the four buttons, so the
// click is picked out here. The clicked id decides, and choice_ stays as it was until the next
// pull.
LRESULT CTrafficProtCommon::OnTypeClicked(WORD code, WORD id, HWND, BOOL&) {
    if (code == BN_CLICKED) EnableControl(kChangeId, id == kFirstTypeId + 3);
    return 0;
}

LRESULT CTrafficProtCommon::OnChange(WORD, WORD, HWND, BOOL&) {
    // Pulled first so that the dialog starts from masks just typed, and so that the push below
    // does not put old values back into the other controls.
    PullValues();
    CExtensionsDlg dialog(SplitMasks(maskText_));
    if (dialog.DoModal(m_hWnd) != IDOK) return 0;
    std::vector<std::wstring> masks;
    dialog.GetMasks(masks);
    maskText_ = JoinStrings(masks);
    PushValues();
    return 0;
}

// "Действия".

CMailProtActions::CMailProtActions(const ConnectionHolder& connection)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, 0, GUID_NULL) {}

void CMailProtActions::LoadFromSettings(const Settings::MailTrafficMonitorSettings& settings) {
    // One choice stands for a pair of actions, so a lock on either action locks the whole group of
    // buttons.
    const bool infectedLocked =
        settings.InfectedFirstAction.locked || settings.InfectedSecondAction.locked;
    const bool suspiciousLocked =
        settings.SuspiciousFirstAction.locked || settings.SuspiciousSecondAction.locked;
    for (const int id : kInfectedIds) SetPolicyLock(id, infectedLocked);
    for (const int id : kSuspiciousIds) SetPolicyLock(id, suspiciousLocked);
    SetPolicyLock(kAdvancedId, settings.UseAdvancedActions.locked);
    // The first action alone determines the infected choice, while the suspicious choice needs
    // both actions.
    infected_ = TA::MailInfectedChoice(settings.InfectedFirstAction.Effective().ActionType);
    suspicious_ = TA::MailSuspiciousChoice(settings.SuspiciousFirstAction.Effective().ActionType,
                                           settings.SuspiciousSecondAction.Effective().ActionType);
    advanced_ = settings.UseAdvancedActions.Effective();
    list_ = settings.AdvancedActions.Effective();
    listLocked_ = settings.AdvancedActions.locked;
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushValues();
    // Must follow the push, since the rule reads the check box and not advanced_.
    ApplyEnablingRule();
}

void CMailProtActions::StoreToSettings(Settings::MailTrafficMonitorSettings& settings) {
    if (m_hWnd != nullptr) PullValues();
    // Each choice is expanded into its first and second action, so the two fields of a pair are
    // always written together.
    const TA::MailPair infected = TA::MailInfectedActions(infected_);
    const TA::MailPair suspicious = TA::MailSuspiciousActions(suspicious_);
    settings.InfectedFirstAction.value.ActionType = infected.first;
    settings.InfectedSecondAction.value.ActionType = infected.second;
    settings.SuspiciousFirstAction.value.ActionType = suspicious.first;
    settings.SuspiciousSecondAction.value.ActionType = suspicious.second;
    settings.UseAdvancedActions.value = advanced_;
    // list_ holds the effective list; while it is locked, the record's own list is left as it was.
    if (!listLocked_) settings.AdvancedActions.value = list_;
}

void CMailProtActions::PushValues() {
    CheckIndex(m_hWnd, kInfectedIds, infected_);
    CheckIndex(m_hWnd, kSuspiciousIds, suspicious_);
    Check(m_hWnd, kAdvancedId, advanced_);
}

// The current choice is passed along as the fallback for a group with no button checked.
void CMailProtActions::PullValues() {
    infected_ = CheckedIndex(m_hWnd, kInfectedIds, infected_);
    suspicious_ = CheckedIndex(m_hWnd, kSuspiciousIds, suspicious_);
    advanced_ = Checked(m_hWnd, kAdvancedId);
}

// Reads the box itself because a click does not update advanced_. When it is checked, the eight
// action buttons are disabled and the setup button is enabled; when it is cleared, the reverse.
void CMailProtActions::ApplyEnablingRule() {
    const bool advanced = Checked(m_hWnd, kAdvancedId);
    for (const int id : kInfectedIds) EnableControl(id, !advanced);
    for (const int id : kSuspiciousIds) EnableControl(id, !advanced);
    EnableControl(kSetupId, advanced);
}

LRESULT CMailProtActions::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    PushValues();
    ApplyEnablingRule();
    return TRUE;
}

LRESULT CMailProtActions::OnAdvancedClicked(WORD, WORD, HWND, BOOL&) {
    ApplyEnablingRule();
    return 0;
}

LRESULT CMailProtActions::OnSetup(WORD, WORD, HWND, BOOL&) {
    // The nested sheet gets the current list, and list_ is replaced only on OK. No control on this
    // page shows the list, so PullValues leaves it alone.
    CMailAdvancedBehaviourSheet sheet(connection(), list_);
    if (sheet.DoModal(::GetActiveWindow()) == IDOK) list_ = sheet.GetList();
    return 0;
}

// "Дополнительно".

CMailProtAux::CMailProtAux(const ConnectionHolder& connection)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, 0, GUID_NULL) {}

void CMailProtAux::LoadFromSettings(const Settings::MailTrafficMonitorSettings& settings) {
    SetPolicyLock(kUseTimeId, settings.UseTimeLimit.locked);
    SetPolicyLock(kTimeId, settings.TimeLimit.locked);
    SetPolicyLock(kUseSizeId, settings.UseSizeLimit.locked);
    SetPolicyLock(kSizeId, settings.SizeLimit.locked);
    useTime_ = settings.UseTimeLimit.Effective();
    time_ = static_cast<int>(settings.TimeLimit.Effective());
    useSize_ = settings.UseSizeLimit.Effective();
    // The page holds the size in megabytes and the record in bytes; StoreToSettings converts back.
    size_ = TA::ShownMegabytes(settings.SizeLimit.Effective());
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushValues();
    ApplyEnablingRule();
}

void CMailProtAux::StoreToSettings(Settings::MailTrafficMonitorSettings& settings) {
    if (m_hWnd != nullptr) PullValues();
    settings.UseTimeLimit.value = useTime_;
    settings.TimeLimit.value = static_cast<ULONG>(time_);
    settings.UseSizeLimit.value = useSize_;
    settings.SizeLimit.value = TA::BytesOfMegabytes(static_cast<ULONG>(size_));
}

void CMailProtAux::PushValues() {
    // Setting an edit's text calls OnNumberChanged before SetNumber returns; the flag keeps that
    // handler from clamping while the values are being written.
    pushing_ = true;
    Check(m_hWnd, kUseTimeId, useTime_);
    SetNumber(m_hWnd, kTimeId, time_);
    Check(m_hWnd, kUseSizeId, useSize_);
    SetNumber(m_hWnd, kSizeId, size_);
    pushing_ = false;
}

void CMailProtAux::PullValues() {
    useTime_ = Checked(m_hWnd, kUseTimeId);
    // Both numbers are limited to 1 to 999 even when their check box is cleared, so the stored
    // limits stay in range.
    time_ = GetClampedInt(kTimeId, 1, 999);
    useSize_ = Checked(m_hWnd, kUseSizeId);
    size_ = GetClampedInt(kSizeId, 1, 999);
}

void CMailProtAux::ApplyEnablingRule() {
    const bool time = Checked(m_hWnd, kUseTimeId);
    const bool size = Checked(m_hWnd, kUseSizeId);
    EnableControl(kTimeId, time);
    EnableControl(kTimeSpinId, time);
    EnableControl(kSizeId, size);
    EnableControl(kSizeSpinId, size);
}

// Gives both spin controls the range 1 to 999. PullValues and OnNumberChanged clamp to the same
// bounds, so the three places must change together.
LRESULT CMailProtAux::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    ::SendDlgItemMessageW(m_hWnd, kTimeSpinId, UDM_SETRANGE32, 1, 999);
    ::SendDlgItemMessageW(m_hWnd, kSizeSpinId, UDM_SETRANGE32, 1, 999);
    PushValues();
    ApplyEnablingRule();
    return TRUE;
}

LRESULT CMailProtAux::OnRuleClicked(WORD, WORD, HWND, BOOL&) {
    ApplyEnablingRule();
    return 0;
}

LRESULT CMailProtAux::OnNumberChanged(WORD, WORD id, HWND, BOOL&) {
    // The returned number is dropped, as time_ and size_ are taken from the edits only in
    // PullValues.
    if (!pushing_) static_cast<void>(GetClampedInt(id, 1, 999));
    return 0;
}

// The sheet.

CMailSettingsSheet::CMailSettingsSheet(const ConnectionHolder& connection,
                                       const Settings::MailTrafficMonitorSettings& settings)
    : settings_(settings), title_(LoadText(kSheetTitleText)) {
    // The header keeps only the pointer, so the text has to live in a member as long as the sheet.
    m_psh.pszCaption = title_.c_str();
    // There is no Apply button, which fits pages whose ApplySettings does nothing: changes are
    // collected once, when the sheet closes.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    m_psh.dwFlags &= ~PSH_HASHELP;
    // The page owner is the first base class, so the pages are built before the sheet part and
    // outlive it on destruction.
    auto& [common, actions, aux] = owned;
    common = std::make_unique<CMailProtCommon>(connection);
    actions = std::make_unique<CMailProtActions>(connection);
    aux = std::make_unique<CMailProtAux>(connection);
    // The unique_ptrs own the pages; a page deleting itself with its window would be freed twice.
    common->SetAutoDelete(false);
    actions->SetAutoDelete(false);
    aux->SetAutoDelete(false);
    AddPage(common->Create());
    AddPage(actions->Create());
    AddPage(aux->Create());
    // Loaded from the copy, not from the caller's record, which is never changed here.
    common->LoadFromSettings(settings_);
    actions->LoadFromSettings(settings_);
    aux->LoadFromSettings(settings_);
}

CMailSettingsSheet::~CMailSettingsSheet() = default;

void CMailSettingsSheet::StorePages() {
    auto& [common, actions, aux] = owned;
    common->StoreToSettings(settings_);
    actions->StoreToSettings(settings_);
    aux->StoreToSettings(settings_);
}

// WM_DESTROY reaches the sheet before its child windows are destroyed, so the pages can still read
// their controls. It also comes after Cancel, which is why the copy counts only after OK. handled
// is cleared so that the normal processing goes on.
LRESULT CMailSettingsSheet::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    StorePages();
    handled = FALSE;
    return 0;
}

}  // namespace Orvex
