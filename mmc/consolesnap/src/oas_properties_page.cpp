// The on-access properties page: mode, heuristics, trusted zone and cloud switches stored as a
// pending change of the task's cached settings and sent by the wait dialog on apply.
#include "oas_properties_page.h"

#include "main_wnd.h"
#include "pending_settings.h"
#include "wait_dialog.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "settings/oas_settings_blob.h"

#include "controls/trackbar.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/window.h"

namespace Orvex {

namespace {

// The same number as COASNode::kTaskType. FindTask looks the cache entry up by it, so the two must
// change together.
constexpr int kTaskType = 4097;
constexpr UINT kCaptionText = 141;
constexpr UINT kSaveFailedText = 166;
constexpr UINT kPackFailedText = 245;
constexpr UINT kTrustedZoneCaption = 654;
constexpr UINT kOpenTrustedZoneRequest = WM_SNAPIN_NODE_PROPERTIES;
constexpr WPARAM kTrustedZoneKind = 8;
constexpr int kSaveSettingsWait = 1;

// Indexed by the radio button's offset from kModeFirstId, and not in ascending order: button 203
// is index 1 and stores 3, button 204 is index 2 and stores 2. Reordering the buttons means
// reordering this table.
constexpr LONG kModeValues[] = {1, 3, 2, 4};

// Picks what the page shows: value 3 with policyValue 1 gives 1 when locked and 3 when not. The
// reference points into the field and is valid only as long as the record.
template <class T>
const T& InForce(const Settings::Lockable<T>& field) {
    return field.locked ? field.policyValue : field.value;
}

}  // namespace

COASPropertiesPage::COASPropertiesPage(const ConnectionHolder& connection, const GUID& taskId)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, 1, taskId), taskId_(taskId) {}

// A value outside the table, such as 7, falls through to index 0, so there is always one button to
// check.
int COASPropertiesPage::ModeIndexOf(LONG scanByAccessType) noexcept {
    for (int i = 0; i < 4; ++i) {
        if (kModeValues[i] == scanByAccessType) return i;
    }
    return 0;
}

// Indexes -1 and 4 fail the range test and give 1, the value of the first mode.
LONG COASPropertiesPage::ScanByAccessTypeOf(int modeIndex) noexcept {
    return modeIndex >= 0 && modeIndex < 4 ? kModeValues[modeIndex] : kModeValues[0];
}

// Works with or without a window. The members are filled first; without a window it stops there,
// and OnInitDialog pushes them into the controls later.
void COASPropertiesPage::LoadSettings(const Settings::OasSettings& record) {
    // One field stands behind all four radio buttons, so they take the same lock.
    for (int id = kModeFirstId; id < kModeFirstId + 4; ++id) {
        SetPolicyLock(id, record.ScanByAccessType.locked);
    }
    SetPolicyLock(kHeuristicId, record.UseHeuristicAnalyzer.locked);
    SetPolicyLock(kLevelId, record.HeuristicAnalyzerLevel.locked);
    SetPolicyLock(kNubisId, record.UseNubis.locked);
    // The lock of this box is kept as a flag and applied by Enable in PushValues, unlike the other
    // controls, which go through SetPolicyLock.
    trustedZoneEnabled_ = !record.UseTrustedZoneSettings.locked;
    mode_ = ModeIndexOf(InForce(record.ScanByAccessType));
    trustedZone_ = InForce(record.UseTrustedZoneSettings) ? 1 : 0;
    heuristic_ = InForce(record.UseHeuristicAnalyzer) ? 1 : 0;
    nubis_ = InForce(record.UseNubis) ? 1 : 0;
    level_ = static_cast<int>(InForce(record.HeuristicAnalyzerLevel));
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushValues();
    ApplyHeuristicRule();
}

void COASPropertiesPage::PushValues() {
    ::CheckRadioButton(m_hWnd, kModeFirstId, kModeFirstId + 3, kModeFirstId + mode_);
    trustedZoneBox_.SetCheck(trustedZone_ != 0);
    trustedZoneBox_.Enable(trustedZoneEnabled_);
    ::CheckDlgButton(m_hWnd, kHeuristicId, heuristic_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kNubisId, nubis_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    // Levels other than 1 and 3 land on the middle stop: a stored 0 or 5 is shown as 2. level_
    // itself keeps the loaded number until GetValues reads the slider.
    const int position = level_ == 1 || level_ == 3 ? level_ : 2;
    ::SendDlgItemMessageW(m_hWnd, kLevelId, TBM_SETPOS, TRUE, position);
}

// Reads the check box, not heuristic_, so it follows a click at once; after a load it must
// therefore run behind PushValues.
void COASPropertiesPage::ApplyHeuristicRule() {
    EnableControl(kLevelId, ::IsDlgButtonChecked(m_hWnd, kHeuristicId) == BST_CHECKED);
}

LRESULT COASPropertiesPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                         BOOL& handled) {
    // The base initialises first. The box must then be subclassed and the slider limited to 1 to 3
    // before PushValues writes to them.
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    trustedZoneBox_.SubclassWindow(::GetDlgItem(m_hWnd, kTrustedZoneId));
    trustedZoneBox_.SetText(LoadText(kTrustedZoneCaption));
    ::SendDlgItemMessageW(m_hWnd, kLevelId, TBM_SETRANGE, TRUE, MAKELPARAM(1, 3));
    PushValues();
    ApplyHeuristicRule();
    return TRUE;
}

// Without a window the control reads are skipped and the members go into the record as they are.
// Fields of the record not named here pass through unchanged.
void COASPropertiesPage::GetValues(Settings::OasSettings& record) {
    if (m_hWnd != nullptr) {
        for (int i = 0; i < 4; ++i) {
            if (::IsDlgButtonChecked(m_hWnd, kModeFirstId + i) == BST_CHECKED) mode_ = i;
        }
        trustedZone_ = trustedZoneBox_.IsChecked() ? 1 : 0;
        heuristic_ = ::IsDlgButtonChecked(m_hWnd, kHeuristicId) == BST_CHECKED ? 1 : 0;
        nubis_ = ::IsDlgButtonChecked(m_hWnd, kNubisId) == BST_CHECKED ? 1 : 0;
        const LRESULT position = ::SendDlgItemMessageW(m_hWnd, kLevelId, TBM_GETPOS, 0, 0);
        // A position outside 1 to 3, such as the 0 returned when the control is missing, leaves
        // level_ as it was.
        if (position >= 1 && position <= 3) level_ = static_cast<int>(position);
    }
    record.ScanByAccessType.value = ScanByAccessTypeOf(mode_);
    record.UseTrustedZoneSettings.value = trustedZone_ != 0;
    record.UseHeuristicAnalyzer.value = heuristic_ != 0;
    record.UseNubis.value = nubis_ != 0;
    record.HeuristicAnalyzerLevel.value = level_;
}

bool COASPropertiesPage::FindTask(TaskListEntry& entry) const {
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    return connection()->GetTaskListCache().FindTaskByType(kTaskType, entry);
}

// Reads the cached settings, changes the five values of this page and writes the whole record
// back, so what the page does not show survives. Nothing is sent here: the record is marked
// Modified, and ApplySettings does the sending.
bool COASPropertiesPage::StorePageData() {
    TaskListEntry entry;
    FindTask(entry);
    const std::wstring caption = LoadText(kCaptionText);
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    CTaskListCache& list = connection()->GetTaskListCache();
    platform::unique_variant cached;
    HRESULT hr = S_OK;
    static_cast<void>(
        list.GetTaskSettings(taskId_, entry.Info.RuntimeInfo.RuntimeTaskId, &hr, cached.get()));
    Settings::OasSettings record;
    // Without the cached settings the areas would be sent empty: nothing is stored then.
    if (!Settings::VariantToOasSettings(*cached.get(), record)) {
        const std::wstring text = LoadText(246);
        MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        return false;
    }
    GetValues(record);
    platform::unique_variant blob;
    // Packs into a separate variant, so a failure leaves the cached settings untouched.
    if (!detail::PackTaskSettings(
            [&](VARIANT* out) { return Settings::OasSettingsToVariant(record, out); },
            blob.put())) {
        const std::wstring text = LoadText(kPackFailedText);
        MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        return false;
    }
    list.SetTaskSettings(taskId_, entry.Info.RuntimeInfo.RuntimeTaskId, Modified, S_OK, blob.get());
    return true;
}

bool COASPropertiesPage::ApplySettings() {
    TaskListEntry entry;
    FindTask(entry);
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    {
        // The dialog is modal and is destroyed at the end of this block, before the outcome is
        // read from the cache.
        CWaitDlg wait(connection().Connector().get(), kSaveSettingsWait,
                      static_cast<int>(entry.Info.PersistentInfo.Type), taskId_, 0, std::wstring());
        wait.DoModal(m_hWnd);
    }
    HRESULT hr = S_OK;
    // Only the state and its error code are wanted, hence the null output. Any state other than
    // SaveFailed counts as success.
    if (connection()->GetTaskListCache().GetTaskSettings(
            taskId_, entry.Info.RuntimeInfo.RuntimeTaskId, &hr, nullptr) == SaveFailed) {
        const std::wstring text =
            LoadText(kSaveFailedText) + L" (" +
            GetErrorMessage(hr, connection()->GetImpl()->GetNotifyWindow(), std::wstring()) + L")";
        const std::wstring caption = LoadText(kCaptionText);
        MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

LRESULT COASPropertiesPage::OnModified(WORD code, WORD, HWND control, BOOL&) {
    // BN_CLICKED is 0, the same code a menu command carries; the window handle tells a real click
    // from it.
    if (code == BN_CLICKED && control != nullptr) SetDirty(true);
    return 0;
}

LRESULT COASPropertiesPage::OnTrustedZoneClicked(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    // Windows keeps no check state for an owner-drawn button, so the click has to flip it here;
    // GetValues later asks the box.
    trustedZoneBox_.Toggle();
    return 0;
}

LRESULT COASPropertiesPage::OnHeuristicClicked(WORD, WORD, HWND control, BOOL&) {
    if (control != nullptr) SetDirty(true);
    ApplyHeuristicRule();
    return 0;
}

LRESULT COASPropertiesPage::OnLevelScrolled(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    // The message carries the scrolled control in lparam. With handled cleared, the message map
    // goes on to the base page.
    if (reinterpret_cast<HWND>(lparam) != ::GetDlgItem(m_hWnd, kLevelId)) {
        handled = FALSE;
        return 0;
    }
    SetDirty(true);
    return 0;
}

LRESULT COASPropertiesPage::OnDrawItem(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    if (wparam != static_cast<WPARAM>(kTrustedZoneId)) {
        handled = FALSE;
        return 0;
    }
    return trustedZoneBox_.DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
}

LRESULT COASPropertiesPage::OnTrustedZoneLink(UINT, WPARAM wparam, LPARAM, BOOL&) {
    if (wparam == 1 && connection() && connection()->GetImpl() != nullptr) {
        // Posted rather than sent, so the handler returns without waiting for the other node's
        // properties to open.
        PostMessageW(connection()->GetImpl()->GetNotifyWindow(), kOpenTrustedZoneRequest,
                     kTrustedZoneKind, 0);
    }
    return 0;
}

}  // namespace Orvex
