// The Isilon task's scan settings sheet and its three pages.
#include "isilon_settings_sheet.h"

#include "extensions_dialog.h"
#include "threat_exclude_dialog.h"
#include "traffic_controls.h"
#include "trusted_zone_texts.h"

#include "consolesnap/module.h"

#include "controls/up_down.h"
#include "user/controls.h"
#include "user/dialog.h"

namespace Orvex {

namespace TC = TrafficControls;
namespace S = Settings;

namespace {

// Spreads one IcapScanSettings record over three pages that keep their own copies, and gathers it
// back into a record afterwards. SetData fills the members whether or not a page has a window;
// OnInitDialog later pushes them into the controls, and OnKillActive and GetData pull the controls
// back while the window exists. A page that was not opened therefore answers from its members. The
// sheet owns the pages and forwards both calls to them in turn. Values that the controls cannot
// show exactly, such as an unlisted action or a size with a part of a megabyte, are remembered as
// given and written back if the choice is unchanged.
constexpr UINT kNoMasksText = 882;
constexpr UINT kAdvancedCaptionText = 724;
constexpr WORD kThreatsDialog = 158;

// The position in this array is the choice kept in infected_. It must match the results of
// RadioChoice and the rows of kInfectedPairs, so the three change together; the same holds for the
// suspicious group.
constexpr int kInfectedIds[] = {533, 534, 538};
constexpr int kSuspiciousIds[] = {535, 536, 206};
// Position plus one is the stored ScanType, so 606 stands for 1 and 609 for 4. Several places test
// index 3, the type that uses the masks.
constexpr int kTypeIds[] = {606, 607, 608, 609};
// The same order as flags_, the values array in SetData and the assignments in GetData: archives,
// self-extracting archives, mail bases, packed, plain mail, OLE. A different order in one of them
// would store a flag under another check box.
constexpr int kCompoundIds[] = {528, 529, 612, 531, 613, 532};

// The radio of a first action (the first radio for anything else), and the pair each radio
// stores.
int RadioChoice(LONG action) {
    switch (action) {
        case S::kActionRecommended:
            return 1;
        case S::kActionSkip:
        case S::kActionSkipToo:
            return 2;
        default:
            return 0;
    }
}
// Rows follow the radio order; the first column is the first action's type, the second column the
// second action's. The third infected radio, for example, stores 4 and 4.
constexpr LONG kInfectedPairs[][2] = {{1, 4}, {3, 3}, {4, 4}};
constexpr LONG kSuspiciousPairs[][2] = {{5, 4}, {3, 3}, {4, 4}};

std::wstring Cut(std::wstring text, std::size_t length) {
    if (text.size() > length) text.resize(length);
    return text;
}

// Reads a number without a sign. An empty field, or text that is not a number or does not fit,
// clears ok, and the caller's earlier value is returned instead of 0.
ULONG ReadUnsigned(HWND page, int id, ULONG fallback) {
    BOOL ok = FALSE;
    const UINT value = ::GetDlgItemInt(page, id, &ok, FALSE);
    return ok != FALSE ? static_cast<ULONG>(value) : fallback;
}

}  // namespace

// ---- General.

CIsilonProtGeneralPage::CIsilonProtGeneralPage(const ConnectionHolder& connection)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, 0, GUID_NULL) {}

// Can be called before the page has a window: the members are filled first, and the controls are
// touched only if they exist.
void CIsilonProtGeneralPage::SetData(const S::IcapScanSettings& record, bool locked) {
    locked_ = locked;
    for (const int id : kTypeIds) SetPolicyLock(id, locked);
    SetPolicyLock(kMasksId, locked);
    SetPolicyLock(kEditMasksId, locked);
    for (const int id : kCompoundIds) SetPolicyLock(id, locked);
    maskText_ = JoinStrings(record.ScanExtensionMasks);
    // Taken before the placeholder can enter maskText_. From then on this flag, not the text,
    // tells whether there are real masks.
    masksPresent_ = !maskText_.empty();
    // A type outside 1 to 4 leaves the index as it was, which keeps it valid for kTypeIds.
    // ScanType 4 gives index 3 and radio 609.
    if (record.ScanType >= 1 && record.ScanType <= 4)
        index_ = static_cast<int>(record.ScanType - 1);
    if (!masksPresent_ && index_ == 3) maskText_ = LoadText(kNoMasksText);
    const bool values[] = {record.ScanArchived, record.ScanSfxArchived, record.ScanMailBases,
                           record.ScanPacked,   record.ScanPlainMail,   record.ScanOle};
    std::copy(std::begin(values), std::end(values), flags_);
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushValues();
    // The rule only asks whether the masks type is chosen, so the first radio can stand for the
    // other three types.
    ApplyTypeRule(kTypeIds[index_ == 3 ? 3 : 0]);
}

void CIsilonProtGeneralPage::PushValues() {
    TC::CheckIndex(m_hWnd, kTypeIds, index_);
    ::SetDlgItemTextW(m_hWnd, kMasksId, maskText_.c_str());
    for (std::size_t i = 0; i < std::size(kCompoundIds); ++i) {
        TC::Check(m_hWnd, kCompoundIds[i], flags_[i]);
    }
}

void CIsilonProtGeneralPage::PullValues() {
    index_ = TC::CheckedIndex(m_hWnd, kTypeIds, index_);
    for (std::size_t i = 0; i < std::size(kCompoundIds); ++i) {
        flags_[i] = TC::Checked(m_hWnd, kCompoundIds[i]);
    }
}

// Takes the radio's identifier rather than index_, because index_ is not updated on a click, only
// by PullValues. Real masks stay in the text under every type; without them the text is the
// placeholder for the masks type and empty for the others.
void CIsilonProtGeneralPage::ApplyTypeRule(int id) {
    EnableControl(kEditMasksId, id == kTypeIds[3] && !locked_);
    if (!masksPresent_) maskText_ = id == kTypeIds[3] ? LoadText(kNoMasksText) : std::wstring();
    ::SetDlgItemTextW(m_hWnd, kMasksId, maskText_.c_str());
}

LRESULT CIsilonProtGeneralPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                             BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    PushValues();
    ApplyTypeRule(kTypeIds[index_ == 3 ? 3 : 0]);
    return TRUE;
}

LRESULT CIsilonProtGeneralPage::OnTypeClicked(WORD, WORD id, HWND, BOOL&) {
    ApplyTypeRule(id);
    return 0;
}

LRESULT CIsilonProtGeneralPage::OnEditMasks(WORD, WORD, HWND, BOOL&) {
    // With no masks maskText_ may hold the placeholder, which SplitMasks would turn into entries,
    // so the dialog starts from an empty list.
    CExtensionsDlg dialog(masksPresent_ ? SplitMasks(maskText_) : std::vector<std::wstring>());
    if (dialog.DoModal(m_hWnd) != IDOK) return 0;
    std::vector<std::wstring> masks;
    dialog.GetMasks(masks);
    maskText_ = JoinStrings(masks);
    // Set from the dialog's result before the placeholder is put in. An emptied list thus counts
    // as no masks, and GetData stores an empty list.
    masksPresent_ = !maskText_.empty();
    if (!masksPresent_) maskText_ = LoadText(kNoMasksText);
    ::SetDlgItemTextW(m_hWnd, kMasksId, maskText_.c_str());
    return 0;
}

bool CIsilonProtGeneralPage::OnKillActive() {
    if (m_hWnd != nullptr) PullValues();
    return true;
}

void CIsilonProtGeneralPage::GetData(S::IcapScanSettings& record) {
    // Refreshes the members if the window is still there; otherwise they hold what OnKillActive
    // pulled last or what SetData gave.
    if (m_hWnd != nullptr) PullValues();
    record.ScanType = index_ + 1;
    record.ScanArchived = flags_[0];
    record.ScanSfxArchived = flags_[1];
    record.ScanMailBases = flags_[2];
    record.ScanPacked = flags_[3];
    record.ScanPlainMail = flags_[4];
    record.ScanOle = flags_[5];
    // Cleared first, so that removing the last mask also removes the masks the caller's record
    // came with.
    record.ScanExtensionMasks.clear();
    // The placeholder of an empty list is never read as a mask.
    if (masksPresent_ && !maskText_.empty()) record.ScanExtensionMasks = SplitMasks(maskText_);
}

// ---- Actions.

CIsilonProtActionsPage::CIsilonProtActionsPage(const ConnectionHolder& connection)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, 0, GUID_NULL) {}

void CIsilonProtActionsPage::SetData(const S::IcapScanSettings& record, bool locked) {
    locked_ = locked;
    for (const int id : kInfectedIds) SetPolicyLock(id, locked);
    for (const int id : kSuspiciousIds) SetPolicyLock(id, locked);
    SetPolicyLock(kUseAdvancedId, locked);
    useAdvanced_ = record.UseAdvancedActions;
    // RadioChoice folds every unlisted action into the first radio, so the choice alone cannot
    // restore the record. The original actions are kept in given_ for that.
    infected_ = RadioChoice(record.InfectedFirstAction.ActionType);
    suspicious_ = RadioChoice(record.SuspiciousFirstAction.ActionType);
    // The choice as first shown, which GetData compares with the final one to decide whether the
    // group was changed.
    givenInfected_ = infected_;
    givenSuspicious_ = suspicious_;
    given_[0] = record.InfectedFirstAction;
    given_[1] = record.InfectedSecondAction;
    given_[2] = record.SuspiciousFirstAction;
    given_[3] = record.SuspiciousSecondAction;
    list_ = record.AdvancedActions;
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushValues();
    ApplyCheckRule();
}

void CIsilonProtActionsPage::PushValues() {
    TC::CheckIndex(m_hWnd, kInfectedIds, infected_);
    TC::CheckIndex(m_hWnd, kSuspiciousIds, suspicious_);
    TC::Check(m_hWnd, kUseAdvancedId, useAdvanced_);
}

void CIsilonProtActionsPage::PullValues() {
    infected_ = TC::CheckedIndex(m_hWnd, kInfectedIds, infected_);
    suspicious_ = TC::CheckedIndex(m_hWnd, kSuspiciousIds, suspicious_);
    // Without the check box in the dialog, useAdvanced_ keeps the value from the record rather
    // than being read from a missing control.
    if (::GetDlgItem(m_hWnd, kUseAdvancedId) != nullptr) {
        useAdvanced_ = TC::Checked(m_hWnd, kUseAdvancedId);
    }
}

// The simple radios and the actions by threat type exclude each other: the check box enables one
// side and disables the other. It is read from the control, so a click takes effect before any
// PullValues, but the controls must have been pushed first.
void CIsilonProtActionsPage::ApplyCheckRule() {
    if (::GetDlgItem(m_hWnd, kUseAdvancedId) == nullptr) return;
    const bool on = TC::Checked(m_hWnd, kUseAdvancedId);
    for (const int id : kInfectedIds) EnableControl(id, !on);
    for (const int id : kSuspiciousIds) EnableControl(id, !on);
    EnableControl(kAdvancedId, on);
    // Turning the option on with an empty list gives the advanced sheet something to show and
    // GetData something to store. A list that has entries is not replaced.
    if (on && list_.empty()) IsilonActions::FillDefaultActions(list_);
}

LRESULT CIsilonProtActionsPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                             BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    PushValues();
    ApplyCheckRule();
    return TRUE;
}

LRESULT CIsilonProtActionsPage::OnUseAdvancedActions(WORD, WORD, HWND, BOOL&) {
    ApplyCheckRule();
    return 0;
}

LRESULT CIsilonProtActionsPage::OnAdvancedSettings(WORD, WORD, HWND, BOOL&) {
    CIsilonAdvancedBehaviourSheet sheet(connection(), LoadText(kAdvancedCaptionText));
    sheet.SetData(list_, locked_);
    // The nested sheet's changes reach list_ only on OK, and the caller's record only through
    // GetData.
    if (sheet.DoModal(m_hWnd) == IDOK) sheet.GetData(list_);
    return 0;
}

bool CIsilonProtActionsPage::OnKillActive() {
    if (m_hWnd != nullptr) PullValues();
    return true;
}

void CIsilonProtActionsPage::GetData(S::IcapScanSettings& record) {
    if (m_hWnd != nullptr) PullValues();
    record.UseAdvancedActions = useAdvanced_;
    // Compares choices, not clicks: moving to another radio and back restores the given actions in
    // full. If the given action showed radio 0 and the user picks radio 1, types 3 and 3 are
    // written, and the other fields of the record's actions stay as they are.
    if (infected_ == givenInfected_) {
        record.InfectedFirstAction = given_[0];
        record.InfectedSecondAction = given_[1];
    } else {
        record.InfectedFirstAction.ActionType = kInfectedPairs[infected_][0];
        record.InfectedSecondAction.ActionType = kInfectedPairs[infected_][1];
    }
    if (suspicious_ == givenSuspicious_) {
        record.SuspiciousFirstAction = given_[2];
        record.SuspiciousSecondAction = given_[3];
    } else {
        record.SuspiciousFirstAction.ActionType = kSuspiciousPairs[suspicious_][0];
        record.SuspiciousSecondAction.ActionType = kSuspiciousPairs[suspicious_][1];
    }
    if (!locked_) record.AdvancedActions = list_;
}

// ---- Performance.

CIsilonProtPerformancePage::CIsilonProtPerformancePage(const ConnectionHolder& connection)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, 0, GUID_NULL) {}

void CIsilonProtPerformancePage::SetData(const S::IcapScanSettings& record, bool locked) {
    locked_ = locked;
    for (const int id :
         {kUseMasksId, kMasksId, kEditMasksId, kThreatsId, kUseThreatsId, kEditThreatsId,
          kUseTimeId, kTimeId, kTimeSpinId, kUseSizeId, kSizeId, kSizeSpinId}) {
        SetPolicyLock(id, locked);
    }
    useMasks_ = record.UseExcludeMasks;
    useThreats_ = record.UseExcludeThreats;
    useTime_ = record.UseTimeLimit;
    useSize_ = record.UseSizeLimit;
    time_ = record.TimeLimit;
    // Bytes to whole megabytes, rounded down: 5767168 bytes, which is 5.5 MB, is shown as 5.
    size_ = record.SizeLimit >> 20;
    // Both the bytes and the shown number are kept for GetData. If 5 is still there, 5767168 goes
    // back; if it was changed to 6, the result is 6 << 20, or 6291456.
    givenSizeBytes_ = record.SizeLimit;
    givenSize_ = size_;
    maskText_ = JoinStrings(record.ExcludeMasks);
    threatText_ = JoinStrings(record.ExcludeThreats);
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushValues();
    ApplyRules();
}

void CIsilonProtPerformancePage::PushValues() {
    // Setting the number fields raises EN_CHANGE at once, during this call. The flag keeps
    // OnNumberChanged from applying the 1 to 999 range to values that come from the record, such
    // as a 0 for a size below one megabyte.
    pushing_ = true;
    TC::Check(m_hWnd, kUseMasksId, useMasks_);
    TC::Check(m_hWnd, kUseThreatsId, useThreats_);
    TC::Check(m_hWnd, kUseTimeId, useTime_);
    TC::Check(m_hWnd, kUseSizeId, useSize_);
    ::SetDlgItemInt(m_hWnd, kTimeId, time_, FALSE);
    ::SetDlgItemInt(m_hWnd, kSizeId, size_, FALSE);
    ::SetDlgItemTextW(m_hWnd, kMasksId, maskText_.c_str());
    ::SetDlgItemTextW(m_hWnd, kThreatsId, threatText_.c_str());
    pushing_ = false;
}

void CIsilonProtPerformancePage::PullValues() {
    useMasks_ = TC::Checked(m_hWnd, kUseMasksId);
    useThreats_ = TC::Checked(m_hWnd, kUseThreatsId);
    useTime_ = TC::Checked(m_hWnd, kUseTimeId);
    useSize_ = TC::Checked(m_hWnd, kUseSizeId);
    // An empty or unreadable field keeps the last number. The two list texts are not pulled here;
    // their members change only in SetData and the two edit handlers.
    time_ = ReadUnsigned(m_hWnd, kTimeId, time_);
    size_ = ReadUnsigned(m_hWnd, kSizeId, size_);
}

// Reads the check boxes themselves, so it is right straight after a click, while the members still
// hold the earlier state.
void CIsilonProtPerformancePage::ApplyRules() {
    EnableControl(kEditMasksId, TC::Checked(m_hWnd, kUseMasksId));
    EnableControl(kEditThreatsId, TC::Checked(m_hWnd, kUseThreatsId));
    const bool time = TC::Checked(m_hWnd, kUseTimeId);
    EnableControl(kTimeId, time);
    EnableControl(kTimeSpinId, time);
    const bool size = TC::Checked(m_hWnd, kUseSizeId);
    EnableControl(kSizeId, size);
    EnableControl(kSizeSpinId, size);
}

LRESULT CIsilonProtPerformancePage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                                 BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    ::SendDlgItemMessageW(m_hWnd, kTimeSpinId, UDM_SETRANGE32, 1, 999);
    ::SendDlgItemMessageW(m_hWnd, kSizeSpinId, UDM_SETRANGE32, 1, 999);
    PushValues();
    // Must follow PushValues, since the rules are taken from the check boxes that it sets.
    ApplyRules();
    return TRUE;
}

LRESULT CIsilonProtPerformancePage::OnRuleClicked(WORD, WORD, HWND, BOOL&) {
    ApplyRules();
    return 0;
}

LRESULT CIsilonProtPerformancePage::OnNumberChanged(WORD, WORD id, HWND, BOOL&) {
    // The result is not needed here, as PullValues reads the number later.
    if (!pushing_) static_cast<void>(GetClampedInt(id, 1, 999));
    return 0;
}

LRESULT CIsilonProtPerformancePage::OnEditExcludeMasks(WORD, WORD, HWND, BOOL&) {
    wchar_t text[kMaxTextLength + 1] = {};
    ::GetDlgItemTextW(m_hWnd, kMasksId, text, static_cast<int>(kMaxTextLength + 1));
    // Starts from the field's text, up to kMaxTextLength characters, rather than from the member.
    // Cancel then leaves both the field and this copy as they are.
    maskText_ = text;
    CExtensionsDlg dialog(SplitMasks(maskText_));
    if (dialog.DoModal(m_hWnd) != IDOK) return 0;
    std::vector<std::wstring> masks;
    dialog.GetMasks(masks);
    maskText_ = JoinStrings(masks);
    ::SetDlgItemTextW(m_hWnd, kMasksId, maskText_.c_str());
    return 0;
}

LRESULT CIsilonProtPerformancePage::OnEditExcludeThreats(WORD, WORD, HWND, BOOL&) {
    wchar_t text[kMaxTextLength + 1] = {};
    ::GetDlgItemTextW(m_hWnd, kThreatsId, text, static_cast<int>(kMaxTextLength + 1));
    threatText_ = text;
    std::vector<std::wstring> names = SplitMasks(threatText_);
    // The dialog works on names itself: the same vector is read after OK, with no getter as in the
    // masks dialog.
    ThreatExcludeDlg dialog(connection(), names, kThreatsDialog);
    if (dialog.DoModal(m_hWnd) != IDOK) return 0;
    threatText_ = JoinStrings(names);
    ::SetDlgItemTextW(m_hWnd, kThreatsId, threatText_.c_str());
    return 0;
}

bool CIsilonProtPerformancePage::OnKillActive() {
    if (m_hWnd != nullptr) PullValues();
    return true;
}

void CIsilonProtPerformancePage::GetData(S::IcapScanSettings& record) {
    if (m_hWnd != nullptr) PullValues();
    record.UseExcludeMasks = useMasks_;
    record.UseExcludeThreats = useThreats_;
    record.UseTimeLimit = useTime_;
    record.TimeLimit = time_;
    // Whole megabytes only when the size was edited: an untouched one keeps its bytes.
    record.SizeLimit = size_ == givenSize_ ? givenSizeBytes_ : size_ << 20;
    record.UseSizeLimit = useSize_;
    // The limit counts characters of the joined text, not entries, and is applied before
    // splitting.
    record.ExcludeMasks = SplitMasks(Cut(maskText_, kMaxTextLength));
    record.ExcludeThreats = SplitMasks(Cut(threatText_, kMaxTextLength));
}

// ---- The sheet.

CIsilonProtSettingsSheet::CIsilonProtSettingsSheet(const ConnectionHolder& connection,
                                                   const std::wstring& caption)
    : caption_(caption) {
    // The header holds only a pointer, so the text lives in caption_ and must stay unchanged as
    // long as the sheet uses it.
    m_psh.pszCaption = caption_.c_str();
    // Without an Apply button there is one moment to read the result: after DoModal returns IDOK.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    // The pages live in the base class listed first, which is constructed before the property
    // sheet base and destroyed after it, so they outlast the sheet that refers to them.
    auto& [general, actions, performance] = owned;
    general = std::make_unique<CIsilonProtGeneralPage>(connection);
    actions = std::make_unique<CIsilonProtActionsPage>(connection);
    performance = std::make_unique<CIsilonProtPerformancePage>(connection);
    // The unique_ptr owns the page. A page that deleted itself with its window would be freed
    // twice, and GetData could not read it after the sheet has closed.
    general->SetAutoDelete(false);
    actions->SetAutoDelete(false);
    performance->SetAutoDelete(false);
    // The order of these calls is the order of the tabs.
    AddPage(general->Create());
    AddPage(actions->Create());
    AddPage(performance->Create());
}

CIsilonProtSettingsSheet::~CIsilonProtSettingsSheet() = default;

void CIsilonProtSettingsSheet::SetData(const S::IcapScanSettings& record, bool locked) {
    general().SetData(record, locked);
    actions().SetData(record, locked);
    performance().SetData(record, locked);
}

// Each page writes only its own fields, and a locked Actions page skips the list, so the caller
// should pass a record that already holds the current settings rather than an empty one.
void CIsilonProtSettingsSheet::GetData(S::IcapScanSettings& record) {
    general().GetData(record);
    actions().GetData(record);
    performance().GetData(record);
}

}  // namespace Orvex
