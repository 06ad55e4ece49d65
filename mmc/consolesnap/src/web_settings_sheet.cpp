// The web traffic security settings sheet and its three pages.
#include "web_settings_sheet.h"

#include "traffic_controls.h"

#include "consolesnap/module.h"

#include "controls/up_down.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <cwchar>
#include <optional>

namespace Orvex {

namespace TA = TrafficActions;

using TrafficControls::Check;
using TrafficControls::Checked;
using TrafficControls::CheckedIndex;
using TrafficControls::CheckIndex;

namespace {

// Carries the web traffic record into the controls of a property sheet and back. The sheet works
// on its own copy: its constructor creates three pages and loads them before their windows exist,
// so the two pages implemented here first keep the values in members, and OnInitDialog pushes them
// into the controls. When the sheet's window is destroyed, StorePages has the pages write into the
// copy, from the controls if a page has a window and otherwise from its members. The enabling
// rules read the check boxes themselves, so they have to run after PushValues.
constexpr UINT kSheetTitleText = 698;

// A button's position in its array is the choice number kept in infected_ or suspicious_ and
// passed to the TA conversions, so reordering the ids would change which action a button stands
// for.
constexpr int kInfectedIds[] = {533, 534};
constexpr int kSuspiciousIds[] = {535, 536, 206};

// The edit's text as a whole number; none for any other text.
std::optional<int> EditNumber(HWND dialog, int id) {
    wchar_t text[32] = {};
    ::GetDlgItemTextW(dialog, id, text, 32);
    // An empty edit counts as no number, not as 0; the loop alone would let it through as 0.
    if (text[0] == L'\0') return std::nullopt;
    long value = 0;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        // The limit is tested before the multiplication, which keeps the result inside a 32-bit
        // long: at 100,000,000 one more digit still passes and gives at most 1,000,000,009, while
        // the digit after that is refused. Signs and spaces are refused too.
        if (*c < L'0' || *c > L'9' || value > 100'000'000) return std::nullopt;
        value = value * 10 + (*c - L'0');
    }
    return static_cast<int>(value);
}

}  // namespace

// "Действия".

CWebProtActions::CWebProtActions(const ConnectionHolder& connection)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, 0, GUID_NULL) {}

// Shows the effective values, with the locks set first. It can be called with or without a window:
// without one it stops after filling the members, and OnInitDialog does the rest.
void CWebProtActions::LoadSettings(const Settings::WebTrafficMonitorSettings& settings) {
    for (const int id : kInfectedIds) SetPolicyLock(id, settings.InfectedAction.locked);
    for (const int id : kSuspiciousIds) SetPolicyLock(id, settings.SuspiciousAction.locked);
    SetPolicyLock(kAdvancedId, settings.UseAdvancedActions.locked);
    infected_ = TA::WebInfectedChoice(settings.InfectedAction.Effective().ActionType);
    suspicious_ = TA::WebSuspiciousChoice(settings.SuspiciousAction.Effective().ActionType);
    advanced_ = settings.UseAdvancedActions.Effective();
    list_ = settings.AdvancedActions.Effective();
    listLocked_ = settings.AdvancedActions.locked;
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushValues();
    ApplyEnablingRule();
}

// Writes only the value parts of the settings and leaves their locked marks alone. A page whose
// tab was never opened has no window, so the members filled by LoadSettings are written back.
void CWebProtActions::GetValues(Settings::WebTrafficMonitorSettings& settings) {
    if (m_hWnd != nullptr) {
        infected_ = CheckedIndex(m_hWnd, kInfectedIds, infected_);
        suspicious_ = CheckedIndex(m_hWnd, kSuspiciousIds, suspicious_);
        advanced_ = Checked(m_hWnd, kAdvancedId);
    }
    settings.InfectedAction.value.ActionType = TA::WebInfectedAction(infected_);
    settings.SuspiciousAction.value.ActionType = TA::WebSuspiciousAction(suspicious_);
    settings.UseAdvancedActions.value = advanced_;
    // A locked list is left out, so the value stored in the record stays as it was even if OnSetup
    // has changed list_.
    if (!listLocked_) settings.AdvancedActions.value = list_;
}

void CWebProtActions::PushValues() {
    CheckIndex(m_hWnd, kInfectedIds, infected_);
    CheckIndex(m_hWnd, kSuspiciousIds, suspicious_);
    Check(m_hWnd, kAdvancedId, advanced_);
}

// The single-action buttons and the setup button exclude each other: with the advanced box checked
// only the setup button is enabled, otherwise only the five radio buttons. The box is read
// directly because advanced_ is not updated on a click, only in LoadSettings and GetValues.
void CWebProtActions::ApplyEnablingRule() {
    const bool advanced = Checked(m_hWnd, kAdvancedId);
    for (const int id : kInfectedIds) EnableControl(id, !advanced);
    for (const int id : kSuspiciousIds) EnableControl(id, !advanced);
    EnableControl(kSetupId, advanced);
}

LRESULT CWebProtActions::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    // The base handler is called by hand, because a message handled here does not go on to the
    // chained map of the base class.
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    PushValues();
    ApplyEnablingRule();
    // TRUE leaves it to the system to set the default keyboard focus.
    return TRUE;
}

LRESULT CWebProtActions::OnAdvancedClicked(WORD, WORD, HWND, BOOL&) {
    ApplyEnablingRule();
    return 0;
}

LRESULT CWebProtActions::OnSetup(WORD, WORD, HWND, BOOL&) {
    // The nested sheet is given list_ and its result is taken over only on OK, so Cancel leaves
    // list_ unchanged. The record itself sees the new list only when GetValues runs.
    CAdvancedBehaviourSheet sheet(connection(), list_);
    if (sheet.DoModal(::GetActiveWindow()) == IDOK) list_ = sheet.GetList();
    return 0;
}

// "Дополнительно".

CWebProtAux::CWebProtAux(const ConnectionHolder& connection)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, 0, GUID_NULL) {}

// Each spin button gets the same lock as its edit, since it is a second way to change the same
// number.
void CWebProtAux::LoadSettings(const Settings::WebTrafficMonitorSettings& settings) {
    SetPolicyLock(kUseTimeId, settings.UseTimeLimit.locked);
    SetPolicyLock(kTimeId, settings.TimeLimit.locked);
    SetPolicyLock(kTimeSpinId, settings.TimeLimit.locked);
    SetPolicyLock(kUseSizeId, settings.UseSizeLimit.locked);
    SetPolicyLock(kSizeId, settings.SizeLimit.locked);
    SetPolicyLock(kSizeSpinId, settings.SizeLimit.locked);
    SetPolicyLock(kDeferredId, settings.EnableFinalByteScanningMode.locked);
    SetPolicyLock(kThresholdId, settings.FinalByteScanningModeSizeThreshold.locked);
    SetPolicyLock(kThresholdSpinId, settings.FinalByteScanningModeSizeThreshold.locked);
    useTime_ = settings.UseTimeLimit.Effective();
    time_ = static_cast<int>(settings.TimeLimit.Effective());
    useSize_ = settings.UseSizeLimit.Effective();
    // The record holds this limit in bytes while the page works in megabytes; GetValues converts
    // it back with BytesOfMegabytes.
    size_ = TA::ShownMegabytes(settings.SizeLimit.Effective());
    deferred_ = settings.EnableFinalByteScanningMode.Effective();
    threshold_ = static_cast<int>(settings.FinalByteScanningModeSizeThreshold.Effective());
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushValues();
    ApplyEnablingRule();
}

void CWebProtAux::GetValues(Settings::WebTrafficMonitorSettings& settings) {
    // The fields in their order; a number edit without a valid number stops the exchange, and
    // the later members keep their values.
    if (m_hWnd != nullptr)
        [&] {
            useTime_ = Checked(m_hWnd, kUseTimeId);
            const auto time = EditNumber(m_hWnd, kTimeId);
            // This return leaves only the lambda, so the assignments below it still run with
            // whatever the members hold. With time "30" and an empty size, time_ becomes 30 and
            // useSize_ follows its box, but size_, deferred_ and threshold_ keep their earlier
            // values, even if the deferred box was clicked.
            if (!time) return;
            time_ = *time;
            useSize_ = Checked(m_hWnd, kUseSizeId);
            const auto size = EditNumber(m_hWnd, kSizeId);
            if (!size) return;
            size_ = *size;
            deferred_ = Checked(m_hWnd, kDeferredId);
            const auto threshold = EditNumber(m_hWnd, kThresholdId);
            if (!threshold) return;
            threshold_ = *threshold;
        }();
    settings.UseTimeLimit.value = useTime_;
    settings.TimeLimit.value = static_cast<ULONG>(time_);
    settings.UseSizeLimit.value = useSize_;
    settings.SizeLimit.value = TA::BytesOfMegabytes(static_cast<ULONG>(size_));
    settings.EnableFinalByteScanningMode.value = deferred_;
    settings.FinalByteScanningModeSizeThreshold.value = static_cast<ULONG>(threshold_);
}

void CWebProtAux::PushValues() {
    // Setting an edit's text sends EN_CHANGE before the call returns, so the flag has to cover all
    // three texts; it makes OnNumberChanged ignore these changes, which do not come from the user.
    pushing_ = true;
    Check(m_hWnd, kUseTimeId, useTime_);
    ::SetDlgItemTextW(m_hWnd, kTimeId, std::to_wstring(time_).c_str());
    Check(m_hWnd, kUseSizeId, useSize_);
    ::SetDlgItemTextW(m_hWnd, kSizeId, std::to_wstring(size_).c_str());
    Check(m_hWnd, kDeferredId, deferred_);
    ::SetDlgItemTextW(m_hWnd, kThresholdId, std::to_wstring(threshold_).c_str());
    pushing_ = false;
}

// Each limit's edit and spin button follow their own check box, independently of the other two.
// The boxes are read directly, as the members may be older than the last click.
void CWebProtAux::ApplyEnablingRule() {
    const bool time = Checked(m_hWnd, kUseTimeId);
    const bool size = Checked(m_hWnd, kUseSizeId);
    const bool deferred = Checked(m_hWnd, kDeferredId);
    EnableControl(kTimeId, time);
    EnableControl(kTimeSpinId, time);
    EnableControl(kSizeId, size);
    EnableControl(kSizeSpinId, size);
    EnableControl(kThresholdId, deferred);
    EnableControl(kThresholdSpinId, deferred);
}

LRESULT CWebProtAux::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    ::SendDlgItemMessageW(m_hWnd, kInfoIconId, STM_SETICON,
                          reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_INFORMATION)), 0);
    ::SendDlgItemMessageW(m_hWnd, kTimeSpinId, UDM_SETRANGE32, 1, 999);
    ::SendDlgItemMessageW(m_hWnd, kSizeSpinId, UDM_SETRANGE32, 1, 999);
    ::SendDlgItemMessageW(m_hWnd, kThresholdSpinId, UDM_SETRANGE32, 1, 999999);
    PushValues();
    ApplyEnablingRule();
    return TRUE;
}

LRESULT CWebProtAux::OnRuleClicked(WORD, WORD, HWND, BOOL&) {
    ApplyEnablingRule();
    return 0;
}

LRESULT CWebProtAux::OnNumberChanged(WORD, WORD id, HWND, BOOL&) {
    // The number returned is dropped, since the members are read from the edits only in GetValues.
    // The bounds are 1 to 999 for time and size and 1 to 999999 for the threshold, the same as the
    // spin ranges set in OnInitDialog.
    if (!pushing_) static_cast<void>(GetClampedInt(id, 1, MaximumOf(id)));
    return 0;
}

// The sheet.

CWebSettingsSheet::CWebSettingsSheet(const ConnectionHolder& connection,
                                     const Settings::WebTrafficMonitorSettings& settings)
    : settings_(settings), title_(LoadText(kSheetTitleText)) {
    // The header keeps only a pointer to the text, so title_ must live as long as the sheet and
    // must not be changed after this.
    m_psh.pszCaption = title_.c_str();
    // Without an Apply button, edits reach the caller only through the copy once the sheet has
    // closed.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    m_psh.dwFlags &= ~PSH_HASHELP;
    auto& [common, actions, aux] = owned;
    common = std::make_unique<CWebProtCommon>(connection);
    actions = std::make_unique<CWebProtActions>(connection);
    aux = std::make_unique<CWebProtAux>(connection);
    // The pages belong to the unique pointers in owned; a page that also deleted itself with its
    // window would be freed twice, and StorePages could not rely on it.
    common->SetAutoDelete(false);
    actions->SetAutoDelete(false);
    aux->SetAutoDelete(false);
    // The order of these calls is the order of the tabs.
    AddPage(common->Create());
    AddPage(actions->Create());
    AddPage(aux->Create());
    // The pages are loaded from the member copy, the same record that StorePages later writes to.
    common->LoadSettings(settings_);
    actions->LoadSettings(settings_);
    aux->LoadSettings(settings_);
}

CWebSettingsSheet::~CWebSettingsSheet() = default;

void CWebSettingsSheet::StorePages() {
    auto& [common, actions, aux] = owned;
    common->GetValues(settings_);
    actions->GetValues(settings_);
    aux->GetValues(settings_);
}

LRESULT CWebSettingsSheet::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // WM_DESTROY reaches the sheet before its child windows are destroyed, so the controls of
    // opened pages can still be read. This happens on Cancel as well as on OK, so the caller has
    // to check the sheet's result before using GetSettings.
    StorePages();
    // Marks the message as not handled, so that the sheet's normal destroy processing still takes
    // place.
    handled = FALSE;
    return 0;
}

}  // namespace Orvex
