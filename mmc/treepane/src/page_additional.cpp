// The performance and exclusions page.
#include "page_additional.h"

#include "list_dialogs.h"
#include "module.h"
#include "page_fields.h"

#include "controls/up_down.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <type_traits>
#include <vector>

namespace Orvex::TreePane {

namespace {

// Moves a scan record's exclusion lists, limits and cache switches between the record, the page's
// own fields and the dialog controls. Each setter notes the task type, sets the policy locks and
// then copies the values through Take, which refreshes the controls when the window exists;
// otherwise OnInit shows the kept fields once it is created. The getters run the other way through
// Give, which reads the controls first if there is a window. The task type decides which controls
// are visible, which notice text is used and whether the signature check depends on kSkimline, so
// it has to be set before anything is shown.
constexpr int kExcludeMasks = 235;
constexpr int kMasksText = 236;
constexpr int kMasksEdit = 237;
constexpr int kExcludeThreats = 238;
constexpr int kThreatsText = 239;
constexpr int kThreatsEdit = 278;
constexpr int kTimeLimit = 241;
constexpr int kTimeEdit = 244;
constexpr int kTimeSpin = 246;
constexpr int kSizeLimit = 242;
constexpr int kSizeEdit = 245;
constexpr int kSizeSpin = 247;
constexpr int kFastmark = 243;
constexpr int kSkimline = 249;
constexpr int kSignCheck = 304;
constexpr int kNoticeGroup = 282;
constexpr int kNoticeIcon = 275;
constexpr int kNotice = 283;
constexpr ULONG kMegabyte = 1048576;
constexpr std::size_t kMaxListText = 65000;
// The trusted zone's settings, as the node selector knows them.
constexpr long kTrustedZoneNode = 8;

// The edit's text, at most kMaxListText characters.
std::wstring ListText(HWND page, int id) {
    // The extra character holds the terminating null. The call returns the length copied without
    // it, so the resize trims the buffer to the real text, and an empty control gives an empty
    // string.
    std::wstring text(kMaxListText + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetDlgItemTextW(page, id, text.data(), static_cast<int>(text.size()))));
    return text;
}

void Check(HWND page, int id, bool checked) {
    ::CheckDlgButton(page, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool Checked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }

}  // namespace

// The page is a direct member of SheetPages, so its storage goes away with that struct and it must
// not delete itself.
CPageAdditional::CPageAdditional() : CSmartPropertyPage(IDD) { SetAutoDelete(false); }

int CPageAdditional::GetHelpTopic() {
    if (taskType_ == 4097) return 11096;
    if (taskType_ == 513) return 82098;
    return 11132;
}

void CPageAdditional::SetNodeSelector(INodeSelector* selector) {
    // Setting the pointer already held changes nothing; null clears it, after which OnLink ignores
    // clicks.
    if (selector != selector_.get()) selector_ = platform::com_ptr<INodeSelector>(selector);
}

template <class Record>
void CPageAdditional::Take(const Record& s, bool trustedZone) {
    using detail::Shown;
    excludeMasks_ = Shown(s.UseExcludeMasks);
    excludeThreats_ = Shown(s.UseExcludeThreats);
    timeLimit_ = Shown(s.UseTimeLimit);
    sizeLimit_ = Shown(s.UseSizeLimit);
    masks_ = JoinListItems(Shown(s.ExcludeMasks));
    threats_ = JoinListItems(Shown(s.ExcludeThreats));
    time_ = Shown(s.TimeLimit);
    // The record holds bytes and the page whole megabytes: 5242880 becomes 5.
    sizeMb_ = Shown(s.SizeLimit) / kMegabyte;
    // Decided at compile time: for a record type without UseFastmark the block drops out and the
    // three fields keep their earlier values. A type that has UseFastmark must have the other two
    // members as well.
    if constexpr (requires { s.UseFastmark; }) {
        fastmark_ = Shown(s.UseFastmark);
        skimline_ = Shown(s.UseSkimline);
        signCheck_ = Shown(s.UseMicrosoftSignChecking);
    }
    showNotice_ = trustedZone;
    // Without a window the fields are enough, since OnInit runs the same three steps later. Show
    // must come before ApplyRules, which reads the check boxes and not the fields.
    if (m_hWnd == nullptr) return;
    Show();
    ApplyRules();
    ShowNotice();
}

void CPageAdditional::SetOdsSettings(LONG, const Settings::OdsScanSettings& s, bool trustedZone,
                                     bool locked) {
    taskType_ = 8193;
    // A list's text and its edit button share the list's lock, and a limit's edit and spin share
    // the limit's lock, while the check box in front follows its own field.
    const std::pair<int, bool> locks[] = {
        {kExcludeMasks, s.UseExcludeMasks.locked},
        {kMasksText, s.ExcludeMasks.locked},
        {kMasksEdit, s.ExcludeMasks.locked},
        {kExcludeThreats, s.UseExcludeThreats.locked},
        {kThreatsText, s.ExcludeThreats.locked},
        {kThreatsEdit, s.ExcludeThreats.locked},
        {kTimeLimit, s.UseTimeLimit.locked},
        {kTimeEdit, s.TimeLimit.locked},
        {kTimeSpin, s.TimeLimit.locked},
        {kSizeLimit, s.UseSizeLimit.locked},
        {kSizeEdit, s.SizeLimit.locked},
        {kSizeSpin, s.SizeLimit.locked},
        {kFastmark, s.UseFastmark.locked},
        {kSkimline, s.UseSkimline.locked},
        {kSignCheck, s.UseMicrosoftSignChecking.locked},
    };
    for (const auto& [id, fieldLocked] : locks) SetPolicyLock(id, locked || fieldLocked);
    // The notice is locked by the fields only when all eleven are locked; a single open field
    // keeps it unlocked unless the whole page is locked.
    const bool allLocked = s.UseExcludeMasks.locked && s.ExcludeMasks.locked &&
                           s.UseExcludeThreats.locked && s.ExcludeThreats.locked &&
                           s.UseTimeLimit.locked && s.TimeLimit.locked && s.UseSizeLimit.locked &&
                           s.SizeLimit.locked && s.UseFastmark.locked && s.UseSkimline.locked &&
                           s.UseMicrosoftSignChecking.locked;
    SetPolicyLock(kNotice, locked || allLocked);
    Take(s, trustedZone);
}

void CPageAdditional::SetOasSettings(LONG, const Settings::OasScanSettings& s, bool trustedZone,
                                     bool locked) {
    taskType_ = 4097;
    // Here the page-wide flag alone decides; the locks of the single fields are not consulted,
    // unlike for on-demand settings.
    for (const int id : {kExcludeMasks, kMasksText, kMasksEdit, kExcludeThreats, kThreatsText,
                         kThreatsEdit, kTimeLimit, kTimeEdit, kTimeSpin, kSizeLimit, kSizeEdit,
                         kSizeSpin, kFastmark, kSkimline, kNotice}) {
        SetPolicyLock(id, locked);
    }
    SetPolicyLock(kSignCheck, true);
    Take(s, trustedZone);
}

void CPageAdditional::SetNetAppSettings(LONG, const Settings::NetAppScanSettings& s,
                                        bool trustedZone, bool locked) {
    taskType_ = 513;
    // kFastmark and kSkimline are left out because ShowNotice hides them for this task type.
    for (const int id :
         {kExcludeMasks, kMasksText, kMasksEdit, kExcludeThreats, kThreatsText, kThreatsEdit,
          kTimeLimit, kTimeEdit, kTimeSpin, kSizeLimit, kSizeEdit, kSizeSpin, kNotice}) {
        SetPolicyLock(id, locked);
    }
    SetPolicyLock(kSignCheck, true);
    Take(s, trustedZone);
}

template <class Record>
void CPageAdditional::Give(Record& s) {
    using detail::Store;
    // Brings in what the user changed since the last load; without a window the fields already
    // hold the current values.
    if (m_hWnd != nullptr) Read();
    Store(s.UseExcludeMasks, excludeMasks_);
    Store(s.UseExcludeThreats, excludeThreats_);
    Store(s.UseTimeLimit, timeLimit_);
    Store(s.UseSizeLimit, sizeLimit_);
    Store(s.ExcludeMasks, SplitListText(masks_));
    Store(s.ExcludeThreats, SplitListText(threats_));
    Store(s.TimeLimit, time_);
    // Back to bytes: the upper limit of 999 gives 1047527424, which still fits a 32-bit ULONG.
    Store(s.SizeLimit, sizeMb_ * kMegabyte);
    if constexpr (requires { s.UseFastmark; }) {
        Store(s.UseFastmark, fastmark_);
        Store(s.UseSkimline, skimline_);
        Store(s.UseMicrosoftSignChecking, signCheck_);
    }
}

void CPageAdditional::GetOdsSettings(Settings::OdsScanSettings& settings) { Give(settings); }
void CPageAdditional::GetOasSettings(Settings::OasScanSettings& settings) { Give(settings); }
void CPageAdditional::GetNetAppSettings(Settings::NetAppScanSettings& settings) { Give(settings); }

void CPageAdditional::Show() {
    // Setting the edits' text raises EN_CHANGE at once, which lands in OnLimitChange. The flag
    // keeps that from clamping, so a stored 0 is shown as 0.
    showing_ = true;
    Check(m_hWnd, kExcludeMasks, excludeMasks_);
    Check(m_hWnd, kExcludeThreats, excludeThreats_);
    Check(m_hWnd, kTimeLimit, timeLimit_);
    Check(m_hWnd, kSizeLimit, sizeLimit_);
    Check(m_hWnd, kFastmark, fastmark_);
    Check(m_hWnd, kSkimline, skimline_);
    Check(m_hWnd, kSignCheck, signCheck_);
    ::SetDlgItemTextW(m_hWnd, kMasksText, masks_.c_str());
    ::SetDlgItemTextW(m_hWnd, kThreatsText, threats_.c_str());
    ::SetDlgItemInt(m_hWnd, kTimeEdit, time_, FALSE);
    ::SetDlgItemInt(m_hWnd, kSizeEdit, sizeMb_, FALSE);
    showing_ = false;
}

void CPageAdditional::Read() {
    excludeMasks_ = Checked(m_hWnd, kExcludeMasks);
    excludeThreats_ = Checked(m_hWnd, kExcludeThreats);
    timeLimit_ = Checked(m_hWnd, kTimeLimit);
    sizeLimit_ = Checked(m_hWnd, kSizeLimit);
    fastmark_ = Checked(m_hWnd, kFastmark);
    skimline_ = Checked(m_hWnd, kSkimline);
    signCheck_ = Checked(m_hWnd, kSignCheck);
    masks_ = ListText(m_hWnd, kMasksText);
    threats_ = ListText(m_hWnd, kThreatsText);
    // Empty or non-numeric text reads as 0, because the success flag is not requested.
    time_ = ::GetDlgItemInt(m_hWnd, kTimeEdit, nullptr, FALSE);
    sizeMb_ = ::GetDlgItemInt(m_hWnd, kSizeEdit, nullptr, FALSE);
}

// Works from the check boxes' present state, as a click reaches it before Read has updated the
// fields.
void CPageAdditional::ApplyRules() {
    EnableControl(kMasksEdit, Checked(m_hWnd, kExcludeMasks));
    EnableControl(kThreatsEdit, Checked(m_hWnd, kExcludeThreats));
    const bool time = Checked(m_hWnd, kTimeLimit);
    EnableControl(kTimeEdit, time);
    EnableControl(kTimeSpin, time);
    const bool size = Checked(m_hWnd, kSizeLimit);
    EnableControl(kSizeEdit, size);
    EnableControl(kSizeSpin, size);
    if (taskType_ != 8193) return;
    const bool skimline = Checked(m_hWnd, kSkimline);
    EnableControl(kSignCheck, skimline);
    // Clearing kSkimline also clears the signature check, and ticking it again does not bring the
    // tick back. A record with the check on but UseSkimline off is therefore shown, and later
    // read, with the check off.
    if (!skimline) Check(m_hWnd, kSignCheck, false);
}

void CPageAdditional::ShowNotice() {
    const int show = showNotice_ ? SW_SHOW : SW_HIDE;
    for (const int id : {kNoticeGroup, kNoticeIcon, kNotice}) {
        if (const HWND control = GetDlgItem(id)) ::ShowWindow(control, show);
    }
    notice_.SetMarkedText(LoadText(taskType_ == 8193 ? 5104 : 5103));
    const bool netApp = taskType_ == 513;
    // Type 4097 shows the first two boxes, 513 none of them and 8193 all three.
    const std::pair<int, bool> shown[] = {
        {kFastmark, !netApp}, {kSkimline, !netApp}, {kSignCheck, taskType_ == 8193}};
    for (const auto& [id, visible] : shown) {
        if (const HWND control = GetDlgItem(id)) ::ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
    }
}

LRESULT CPageAdditional::OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    OnInitDialog(message, wparam, lparam, handled);
    for (const int spin : {kTimeSpin, kSizeSpin}) {
        ::SendDlgItemMessageW(m_hWnd, spin, UDM_SETRANGE32, 1, 999);
    }
    // Must precede ShowNotice, which sets its text through notice_.
    if (const HWND notice = GetDlgItem(kNotice)) notice_.SubclassWindow(notice);
    Show();
    ApplyRules();
    ::SendDlgItemMessageW(m_hWnd, kNoticeIcon, STM_SETICON,
                          reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_INFORMATION)), 0);
    ShowNotice();
    return TRUE;
}

LRESULT CPageAdditional::OnRuleBox(WORD, WORD, HWND, BOOL&) {
    ApplyRules();
    return 0;
}

LRESULT CPageAdditional::OnEditList(WORD, WORD id, HWND, BOOL&) {
    const bool objects = id == kMasksEdit;
    const int textId = objects ? kMasksText : kThreatsText;
    std::wstring& text = objects ? masks_ : threats_;
    // Refreshes the field from the control before the dialog gets its items. The reference means
    // this writes masks_ or threats_ directly; a cancelled dialog leaves the control's text alone.
    text = ListText(m_hWnd, textId);
    std::vector<std::wstring> items = SplitListText(text);
    INT_PTR result = IDCANCEL;
    if (objects) {
        ObjectExcludeDlg dialog(taskType_, &items);
        result = dialog.DoModal(m_hWnd);
    } else {
        ThreatExcludeDlg dialog(taskType_, &items);
        result = dialog.DoModal(m_hWnd);
    }
    if (result != IDOK) return 0;
    text = JoinListItems(items);
    ::SetDlgItemTextW(m_hWnd, textId, text.c_str());
    return 0;
}

LRESULT CPageAdditional::OnLimitChange(WORD, WORD id, HWND, BOOL&) {
    // The result is not kept here; time_ and sizeMb_ get their values from the controls in Read.
    if (!showing_) GetClampedInt(id, 1, 999);
    return 0;
}

LRESULT CPageAdditional::OnLink(UINT, WPARAM wparam, LPARAM, BOOL&) {
    if (wparam != 1 || !selector_) return 0;
    // A disabled window gets no mouse input, so the link cannot be clicked again until the call
    // returns.
    const HWND notice = GetDlgItem(kNotice);
    ::EnableWindow(notice, FALSE);
    (void)selector_->ShowNodeProperties(kTrustedZoneNode);
    ::EnableWindow(notice, TRUE);
    return 0;
}

}  // namespace Orvex::TreePane
