// The general page of the application's sheet.
#include "general_page.h"

#include "app_page_values.h"
#include "app_settings_protocol.h"
#include "help_link.h"

#include "controls/up_down.h"
#include "user/controls.h"

#include <algorithm>

namespace Orvex {

namespace {

// Carries the scalability and self-recovery options between the Common section and the dialog,
// with plain members in between. Loading fills the members and the locks, and FillControls shows
// them once the window exists; storing goes the other way through ReadControls. StorePageData
// merges the values into the cached section and ApplySettings sends that section, so the store has
// to come first. The change handlers keep the counts within their ranges and mark the page dirty,
// but not before OnInitDialog has finished.
constexpr int kAuto = 507;
constexpr int kManual = 508;
constexpr int kProcessCount = 214;
constexpr int kProcessCountSpin = 215;
constexpr int kRtpCount = 221;
constexpr int kRtpCountSpin = 238;
constexpr int kLowPriorityCount = 222;
constexpr int kLowPriorityCountSpin = 241;
constexpr int kSelfRecovery = 218;
constexpr int kAttempts = 239;
constexpr int kAttemptsSpin = 240;

}  // namespace

COrvexSnapInPage::COrvexSnapInPage(const ConnectionHolder& connection, int* cleanPages, int* pages)
    : CSmartPropertyPage(104, connection, cleanPages, pages, 8, GUID_NULL) {}

void COrvexSnapInPage::LoadFromSettings(const Settings::BLSettings& settings) {
    // Kept so that StoreToSettings can test the locks as they were when the values were shown. The
    // record it is given comes fresh from the cache and may carry other locks.
    shown_ = settings;
    SetPolicyLock(kAuto, settings.UseAutoScalability.locked);
    SetPolicyLock(kManual, settings.UseAutoScalability.locked);
    SetPolicyLock(kProcessCount, settings.ScalabilityProcessCount.locked);
    SetPolicyLock(kProcessCountSpin, settings.ScalabilityProcessCount.locked);
    SetPolicyLock(kRtpCount, settings.ScalabilityProcessCountUsedByRtp.locked);
    SetPolicyLock(kRtpCountSpin, settings.ScalabilityProcessCountUsedByRtp.locked);
    SetPolicyLock(kSelfRecovery, settings.UseSelfRecovery.locked);
    SetPolicyLock(kAttempts, settings.SelfRecoveryAttempts.locked);
    SetPolicyLock(kAttemptsSpin, settings.SelfRecoveryAttempts.locked);
    SetPolicyLock(kLowPriorityCount, settings.ScalabilityLowPriorityProcessCount.locked);
    SetPolicyLock(kLowPriorityCountSpin, settings.ScalabilityLowPriorityProcessCount.locked);
    autoScalability_ = ShownValue(settings.UseAutoScalability);
    processCount_ = ShownValue(settings.ScalabilityProcessCount);
    rtpProcessCount_ = ShownValue(settings.ScalabilityProcessCountUsedByRtp);
    lowPriorityCount_ = ShownValue(settings.ScalabilityLowPriorityProcessCount);
    selfRecovery_ = ShownValue(settings.UseSelfRecovery);
    recoveryAttempts_ = ShownValue(settings.SelfRecoveryAttempts);
    // Before the window exists the members are enough; OnInitDialog fills the controls from them.
    if (m_hWnd == nullptr) return;
    // On a reload initialized_ may already be set, so the EN_CHANGE raised by filling the edits
    // can reach SetDirty; the guard spans the fill for that reason.
    ModifiedStateGuard guard(*this);
    FillControls();
    UpdateEnabledState();
}

void COrvexSnapInPage::StoreToSettings(Settings::BLSettings& settings) {
    // A page that was never opened has no controls to read, so the values it was loaded with are
    // written.
    if (m_hWnd != nullptr) ReadControls();
    WriteOwnValue(settings.UseAutoScalability, shown_.UseAutoScalability.locked, autoScalability_);
    WriteOwnValue(settings.ScalabilityProcessCount, shown_.ScalabilityProcessCount.locked,
                  processCount_);
    WriteOwnValue(settings.ScalabilityProcessCountUsedByRtp,
                  shown_.ScalabilityProcessCountUsedByRtp.locked, rtpProcessCount_);
    WriteOwnValue(settings.ScalabilityLowPriorityProcessCount,
                  shown_.ScalabilityLowPriorityProcessCount.locked, lowPriorityCount_);
    WriteOwnValue(settings.UseSelfRecovery, shown_.UseSelfRecovery.locked, selfRecovery_);
    WriteOwnValue(settings.SelfRecoveryAttempts, shown_.SelfRecoveryAttempts.locked,
                  recoveryAttempts_);
}

bool COrvexSnapInPage::StorePageData() {
    return StoreAppSection(
        m_hWnd, connection(), kCommonSection,
        std::function<void(Settings::BLSettings&)>(
            [this](Settings::BLSettings& settings) { StoreToSettings(settings); }));
}

bool COrvexSnapInPage::ApplySettings() {
    return SendAppSection(m_hWnd, connection(), kCommonSection);
}

LRESULT COrvexSnapInPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    // The upper bounds 8, 8, 4 and 10 are repeated as clamps in ReadControls and the change
    // handlers; change them together.
    SendDlgItemMessage(kProcessCountSpin, UDM_SETRANGE32, 1, 8);
    // Only a starting range: OnProcessCountChange narrows it to the current process count.
    SendDlgItemMessage(kRtpCountSpin, UDM_SETRANGE32, 1, 8);
    SendDlgItemMessage(kLowPriorityCountSpin, UDM_SETRANGE32, 1, 4);
    SendDlgItemMessage(kAttemptsSpin, UDM_SETRANGE32, 1, 10);
    {
        ModifiedStateGuard guard(*this);
        FillControls();
    }
    UpdateEnabledState();
    // Set last, so that change notifications raised while the controls are being filled stop in
    // Modified.
    initialized_ = true;
    return TRUE;
}

void COrvexSnapInPage::FillControls() {
    CheckRadioButton(kAuto, kManual, autoScalability_ ? kAuto : kManual);
    detail::WriteEditInt(m_hWnd, kProcessCount, processCount_);
    detail::WriteEditInt(m_hWnd, kRtpCount, rtpProcessCount_);
    detail::WriteEditInt(m_hWnd, kLowPriorityCount, lowPriorityCount_);
    CheckDlgButton(kSelfRecovery, selfRecovery_ ? BST_CHECKED : BST_UNCHECKED);
    detail::WriteEditInt(m_hWnd, kAttempts, recoveryAttempts_);
}

void COrvexSnapInPage::ReadControls() {
    autoScalability_ = IsDlgButtonChecked(kAuto) == BST_CHECKED;
    processCount_ = GetClampedInt(kProcessCount, 1, 8);
    // The upper bound is the process count read on the line before, so the order matters. With 3
    // in the process edit and 5 in this one, the range is 1 to 3 and the value becomes 3.
    rtpProcessCount_ = GetClampedInt(kRtpCount, 1, processCount_);
    lowPriorityCount_ = GetClampedInt(kLowPriorityCount, 1, 4);
    selfRecovery_ = IsDlgButtonChecked(kSelfRecovery) == BST_CHECKED;
    recoveryAttempts_ = GetClampedInt(kAttempts, 1, 10);
}

void COrvexSnapInPage::UpdateEnabledState() {
    const bool recovery = IsDlgButtonChecked(kSelfRecovery) == BST_CHECKED;
    EnableControl(kAttempts, recovery);
    EnableControl(kAttemptsSpin, recovery);
    // Derived from the automatic button alone, so the six count controls also count as manual when
    // neither radio button is checked.
    const bool manual = IsDlgButtonChecked(kAuto) != BST_CHECKED;
    for (int id : {kProcessCount, kProcessCountSpin, kRtpCount, kRtpCountSpin, kLowPriorityCount,
                   kLowPriorityCountSpin}) {
        EnableControl(id, manual);
    }
}

void COrvexSnapInPage::Modified() {
    if (initialized_) SetDirty(true);
}

LRESULT COrvexSnapInPage::OnProcessCountChange(WORD, WORD, HWND, BOOL&) {
    const int count = GetClampedInt(kProcessCount, 1, 8);
    // Keeps the second count from exceeding the first. When the process count goes from 4 to 3
    // while this edit shows 4, the test 4 > 3 holds and 3 is written; the spin range below then
    // stops the arrows at 3.
    if (EditNumberAtLeastOne(m_hWnd, kRtpCount) > count) {
        detail::WriteEditInt(m_hWnd, kRtpCount, count);
    }
    SendDlgItemMessage(kRtpCountSpin, UDM_SETRANGE32, 1, count);
    Modified();
    return 0;
}

LRESULT COrvexSnapInPage::OnRtpCountChange(WORD, WORD, HWND, BOOL&) {
    // The limit comes from the edit, because processCount_ is refreshed only by loading and by
    // ReadControls. An empty process edit counts as 1, so the upper bound does not fall below the
    // lower one.
    GetClampedInt(kRtpCount, 1, EditNumberAtLeastOne(m_hWnd, kProcessCount));
    Modified();
    return 0;
}

LRESULT COrvexSnapInPage::OnLowPriorityCountChange(WORD, WORD, HWND, BOOL&) {
    GetClampedInt(kLowPriorityCount, 1, 4);
    Modified();
    return 0;
}

LRESULT COrvexSnapInPage::OnAttemptsChange(WORD, WORD, HWND, BOOL&) {
    GetClampedInt(kAttempts, 1, 10);
    Modified();
    return 0;
}

LRESULT COrvexSnapInPage::OnButtonClicked(WORD, WORD, HWND, BOOL&) {
    // One handler serves both radio buttons and the recovery box, since UpdateEnabledState works
    // out both groups of controls afresh.
    UpdateEnabledState();
    Modified();
    return 0;
}

}  // namespace Orvex
