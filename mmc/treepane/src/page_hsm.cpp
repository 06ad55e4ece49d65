// The tiered-storage page.
#include "page_hsm.h"

#include "module.h"

#include "controls/up_down.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/resource_loaders.h"
#include "user/window.h"

namespace Orvex::TreePane {

namespace {

// Edits how offline files are scanned through three radio buttons, two check boxes and a day
// count. SetSettings fills the members from the effective options, and Show carries them to the
// controls, at once if the window exists and otherwise from OnInit. GetSettings takes the reverse
// path through Read. ApplyRules then enables the controls that matter for the chosen radio button,
// while LockAll combines the policy lock with whether tiered storage is in use.
constexpr int kFirstRadio = 392;  // 392 do not scan, 393 resident portion, 394 entire file
constexpr int kTouched = 396;
constexpr int kDays = 342;
constexpr int kDaysSpin = 397;
constexpr int kNoRecall = 403;
constexpr int kIcon = 275;
constexpr int kLink = 283;
// The icon and the link are left out, so LockAll does not touch them and the link stays usable on
// a locked page.
constexpr int kControls[] = {392, 393, 394, kTouched, kNoRecall, kDays, kDaysSpin};
// The application's tiered-storage settings, as the node selector knows them.
constexpr long kTieredStorageNode = 30;

}  // namespace

CODSPageHSM::CODSPageHSM() : CSmartPropertyPage(IDD) { SetAutoDelete(false); }

void CODSPageHSM::SetNodeSelector(INodeSelector* selector) {
    if (selector != selector_.get()) selector_ = platform::com_ptr<INodeSelector>(selector);
}

// Works the lock out anew from both flags, so SetSettings and SetAvailable can be called in either
// order.
void CODSPageHSM::LockAll() {
    const bool all = locked_ || !inUse_;
    for (const int id : kControls) SetPolicyLock(id, all);
}

void CODSPageHSM::SetSettings(const Settings::OdsScanSettings& settings, bool locked) {
    locked_ = locked || settings.ScanHSMOptions.locked;
    LockAll();
    const Settings::HSMOptions& options = settings.ScanHSMOptions.Effective();
    // An action equal to none of the three constants leaves index_ at its former value.
    if (options.ActionType == Settings::kHsmScanWholeFile) index_ = 2;
    if (options.ActionType == Settings::kHsmScanResidentPart) index_ = 1;
    if (options.ActionType == Settings::kHsmDoNotScan) index_ = 0;
    touched_ = options.ScanRecentlyTouched;
    noRecall_ = options.ScanNoRecall;
    days_ = options.TouchedInDays;
    if (m_hWnd == nullptr) return;
    Show();
    ApplyRules();
}

void CODSPageHSM::GetSettings(Settings::OdsScanSettings& settings) {
    if (m_hWnd != nullptr) Read();
    // Indexed by index_, so the order must match the radio buttons: 394 is index 2 and gives
    // kHsmScanWholeFile.
    static constexpr LONG kActions[] = {Settings::kHsmDoNotScan, Settings::kHsmScanResidentPart,
                                        Settings::kHsmScanWholeFile};
    Settings::HSMOptions& options = settings.ScanHSMOptions.value;
    options.ActionType = kActions[index_];
    options.ScanRecentlyTouched = touched_;
    options.TouchedInDays = days_;
    options.ScanNoRecall = noRecall_;
}

void CODSPageHSM::SetAvailable(bool inUse) {
    inUse_ = inUse;
    LockAll();
    if (!locked_ && inUse_ && m_hWnd != nullptr) ApplyRules();
}

void CODSPageHSM::Show() {
    // Setting the day count raises EN_CHANGE before the call returns; the flag makes OnDaysChange
    // ignore it.
    showing_ = true;
    ::CheckRadioButton(m_hWnd, kFirstRadio, kFirstRadio + 2, kFirstRadio + index_);
    ::CheckDlgButton(m_hWnd, kTouched, touched_ ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kNoRecall, noRecall_ ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemInt(m_hWnd, kDays, days_, FALSE);
    showing_ = false;
}

void CODSPageHSM::Read() {
    for (int i = 0; i < 3; ++i) {
        if (::IsDlgButtonChecked(m_hWnd, kFirstRadio + i) == BST_CHECKED) index_ = i;
    }
    touched_ = ::IsDlgButtonChecked(m_hWnd, kTouched) == BST_CHECKED;
    noRecall_ = ::IsDlgButtonChecked(m_hWnd, kNoRecall) == BST_CHECKED;
    days_ = ::GetDlgItemInt(m_hWnd, kDays, nullptr, FALSE);
}

void CODSPageHSM::ApplyRules() {
    // The buttons are asked because a click has not reached index_ yet; index_ serves when none is
    // checked. With 394 and 396 checked all four controls are enabled, with 393 none.
    int chosen = index_;
    for (int i = 0; i < 3; ++i) {
        if (::IsDlgButtonChecked(m_hWnd, kFirstRadio + i) == BST_CHECKED) chosen = i;
    }
    const bool whole = chosen == 2;
    EnableControl(kTouched, whole);
    EnableControl(kNoRecall, whole);
    const bool days = whole && ::IsDlgButtonChecked(m_hWnd, kTouched) == BST_CHECKED;
    EnableControl(kDays, days);
    EnableControl(kDaysSpin, days);
}

LRESULT CODSPageHSM::OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    OnInitDialog(message, wparam, lparam, handled);
    Show();
    ::SendDlgItemMessageW(m_hWnd, kIcon, STM_SETICON,
                          reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_INFORMATION)), 0);
    ::SendDlgItemMessageW(m_hWnd, kDaysSpin, UDM_SETRANGE32, 1, 999);
    // Must follow Show, since the rules are read from the controls' state.
    ApplyRules();
    if (const HWND link = GetDlgItem(kLink); link != nullptr && link_.SubclassWindow(link)) {
        link_.SetMarkedText(LoadText(5209));
    }
    return TRUE;
}

LRESULT CODSPageHSM::OnRuleClick(WORD, WORD, HWND, BOOL&) {
    ApplyRules();
    return 0;
}

LRESULT CODSPageHSM::OnDaysChange(WORD, WORD, HWND, BOOL&) {
    if (!showing_) GetClampedInt(kDays, 1, 999);
    return 0;
}

LRESULT CODSPageHSM::OnLink(UINT, WPARAM wparam, LPARAM, BOOL&) {
    if (wparam != 1 || !selector_) return 0;
    // The link is disabled during the call, so it cannot be clicked again until the call returns.
    const HWND link = GetDlgItem(kLink);
    ::EnableWindow(link, FALSE);
    (void)selector_->ShowNodeProperties(kTieredStorageNode);
    ::EnableWindow(link, TRUE);
    return 0;
}

}  // namespace Orvex::TreePane
