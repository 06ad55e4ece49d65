// The additional page of the application's sheet.
#include "additional_page.h"

#include "app_page_values.h"
#include "app_settings_protocol.h"
#include "help_link.h"

#include "controls/up_down.h"
#include "user/controls.h"

namespace Orvex {

namespace {

// Keeps three check boxes and three day counts in step between a settings record, the page's
// fields and its controls. LoadFromSettings copies the record into the fields and, once the window
// exists, on into the controls; OnInitDialog does that second half when the load came first.
// ReadControls goes the other way, and StoreToSettings then hands each field to WriteOwnValue with
// the lock flag remembered from the last load. The handlers of the two linked thresholds act only
// after initialized_ is set, so the first filling does not count as an edit.
constexpr int kTrayIcon = 1114;
constexpr int kDontStartTasks = 220;
constexpr int kStopScans = 219;
constexpr int kWarning = 461;
constexpr int kCritical = 462;
constexpr int kAreas = 463;
constexpr int kMaxDays = 365;

}  // namespace

COrvexSnapInAdditionalPage::COrvexSnapInAdditionalPage(const ConnectionHolder& connection,
                                                       int* cleanPages, int* pages)
    : CSmartPropertyPage(211, connection, cleanPages, pages, 8, GUID_NULL) {}

void COrvexSnapInAdditionalPage::LoadFromSettings(const Settings::BLSettings& settings) {
    // StoreToSettings takes its lock flags from this copy, not from the record it is given.
    shown_ = settings;
    SetPolicyLock(kStopScans, settings.StopScansIfNoSupply.locked);
    SetPolicyLock(kDontStartTasks, settings.DontStartTasksIfNoSupply.locked);
    SetPolicyLock(kWarning, settings.BasesOutdateThresholdWarning.locked);
    SetPolicyLock(kCritical, settings.BasesOutdateThresholdCritical.locked);
    SetPolicyLock(kAreas, settings.CriticalAreasScanOutdateThreshold.locked);
    SetPolicyLock(kTrayIcon, settings.AutoStartTrayIconApplication.locked);
    trayIcon_ = ShownValue(settings.AutoStartTrayIconApplication);
    dontStartTasks_ = ShownValue(settings.DontStartTasksIfNoSupply);
    stopScans_ = ShownValue(settings.StopScansIfNoSupply);
    warningDays_ = ShownValue(settings.BasesOutdateThresholdWarning);
    criticalDays_ = ShownValue(settings.BasesOutdateThresholdCritical);
    areasDays_ = ShownValue(settings.CriticalAreasScanOutdateThreshold);
    // Without a window the fields are enough: OnInitDialog fills the controls from them later.
    if (m_hWnd == nullptr) return;
    // On a reload initialized_ is already set, so writing the edits can run the change handlers,
    // which call SetDirty; the guard has to span the filling.
    ModifiedStateGuard guard(*this);
    FillControls();
    UpdateEnabledState();
}

void COrvexSnapInAdditionalPage::StoreToSettings(Settings::BLSettings& settings) {
    // With no window the fields still hold the loaded values, and they are written as they are.
    if (m_hWnd != nullptr) ReadControls();
    WriteOwnValue(settings.AutoStartTrayIconApplication, shown_.AutoStartTrayIconApplication.locked,
                  trayIcon_);
    WriteOwnValue(settings.DontStartTasksIfNoSupply, shown_.DontStartTasksIfNoSupply.locked,
                  dontStartTasks_);
    WriteOwnValue(settings.StopScansIfNoSupply, shown_.StopScansIfNoSupply.locked, stopScans_);
    WriteOwnValue(settings.BasesOutdateThresholdWarning, shown_.BasesOutdateThresholdWarning.locked,
                  warningDays_);
    WriteOwnValue(settings.BasesOutdateThresholdCritical,
                  shown_.BasesOutdateThresholdCritical.locked, criticalDays_);
    WriteOwnValue(settings.CriticalAreasScanOutdateThreshold,
                  shown_.CriticalAreasScanOutdateThreshold.locked, areasDays_);
}

bool COrvexSnapInAdditionalPage::OnKillActive() {
    ReadControls();
    return true;
}

bool COrvexSnapInAdditionalPage::StorePageData() {
    return StoreAppSection(
        m_hWnd, connection(), kCommonSection,
        std::function<void(Settings::BLSettings&)>(
            [this](Settings::BLSettings& settings) { StoreToSettings(settings); }));
}

bool COrvexSnapInAdditionalPage::ApplySettings() {
    return SendAppSection(m_hWnd, connection(), kCommonSection);
}

LRESULT COrvexSnapInAdditionalPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                                 BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    for (int spin : {465, 466, 467}) SendDlgItemMessage(spin, UDM_SETRANGE32, 1, kMaxDays);
    {
        ModifiedStateGuard guard(*this);
        FillControls();
    }
    UpdateEnabledState();
    // Set last: the change notifications raised while filling must not mark the page dirty or
    // compare half-filled thresholds.
    initialized_ = true;
    return TRUE;
}

void COrvexSnapInAdditionalPage::FillControls() {
    CheckDlgButton(kTrayIcon, trayIcon_ ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kDontStartTasks, dontStartTasks_ ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kStopScans, stopScans_ ? BST_CHECKED : BST_UNCHECKED);
    // The critical threshold first: the warning one is kept at or below it.
    detail::WriteEditInt(m_hWnd, kCritical, criticalDays_);
    detail::WriteEditInt(m_hWnd, kWarning, warningDays_);
    detail::WriteEditInt(m_hWnd, kAreas, areasDays_);
}

void COrvexSnapInAdditionalPage::ReadControls() {
    trayIcon_ = IsDlgButtonChecked(kTrayIcon) == BST_CHECKED;
    dontStartTasks_ = IsDlgButtonChecked(kDontStartTasks) == BST_CHECKED;
    stopScans_ = IsDlgButtonChecked(kStopScans) == BST_CHECKED;
    // Read before the warning threshold, whose upper bound it is: with 10 here, a warning of 20 is
    // read against the range 1 to 10.
    criticalDays_ = GetClampedInt(kCritical, 1, kMaxDays);
    warningDays_ = GetClampedInt(kWarning, 1, criticalDays_);
    areasDays_ = GetClampedInt(kAreas, 1, kMaxDays);
}

void COrvexSnapInAdditionalPage::UpdateEnabledState() {
    // Disabling does not clear the box, so ReadControls still takes its check mark into
    // stopScans_.
    EnableControl(kStopScans, IsDlgButtonChecked(kDontStartTasks) == BST_CHECKED);
}

// Before the initialisation the thresholds are only being filled: nothing is checked then.
LRESULT COrvexSnapInAdditionalPage::OnWarningChange(WORD, WORD, HWND, BOOL&) {
    if (!initialized_) return 0;
    SetDirty(true);
    GetClampedInt(kWarning, 1, EditNumberAtLeastOne(m_hWnd, kCritical));
    return 0;
}

LRESULT COrvexSnapInAdditionalPage::OnCriticalChange(WORD, WORD, HWND, BOOL&) {
    if (!initialized_) return 0;
    SetDirty(true);
    const int critical = GetClampedInt(kCritical, 1, kMaxDays);
    // Lowering the critical threshold pulls the warning one down: with a warning of 14, a critical
    // value of 10 rewrites it to 10. The change this raises in the warning edit leaves the
    // critical one alone, so the two handlers do not loop.
    if (EditNumberAtLeastOne(m_hWnd, kWarning) > critical) {
        detail::WriteEditInt(m_hWnd, kWarning, critical);
    }
    return 0;
}

LRESULT COrvexSnapInAdditionalPage::OnAreasChange(WORD, WORD, HWND, BOOL&) {
    // This threshold depends on no other edit, so its range check need not wait for the
    // initialisation; only the dirty mark does.
    GetClampedInt(kAreas, 1, kMaxDays);
    if (initialized_) SetDirty(true);
    return 0;
}

LRESULT COrvexSnapInAdditionalPage::OnButtonClicked(WORD, WORD id, HWND, BOOL&) {
    if (id == kDontStartTasks) UpdateEnabledState();
    if (initialized_) SetDirty(true);
    return 0;
}

}  // namespace Orvex
