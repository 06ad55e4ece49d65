// The Isilon task page: the record edited in the page's copy, compared with the received one and
// sent through the wait dialog on apply.
#include "isilon_page.h"

#include "isilon_node.h"
#include "isilon_settings_sheet.h"
#include "page_fields.h"
#include "wait_dialog.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "settings/scan_security_level.h"

#include "controls/trackbar.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/window.h"

namespace Orvex {

namespace {

constexpr UINT kCaptionText = 141;
constexpr UINT kSaveFailedText = 166;
constexpr UINT kPackFailedText = 245;
constexpr UINT kSheetCaptionText = 883;
constexpr UINT kOtherLevelText = 899;
constexpr int kSaveSettingsWait = 1;
constexpr int kSettingsItem = 1;

// The combo's texts of levels 1 to 4, and the description and details of levels 1 to 3.
constexpr UINT kLevelNames[] = {694, 695, 696, 697};
// Indexed by level minus one: level 2 takes row 1, texts 902 and 903. Level 4 has a name in the
// combo but no row here, so ShowLevel must test the range first.
constexpr UINT kLevelTexts[][2] = {{900, 901}, {902, 903}, {904, 905}};

// A locked field shows the policy's value, an unlocked one the task's own.
template <class T>
const T& Shown(const Settings::Lockable<T>& field) {
    return field.locked ? field.policyValue : field.value;
}

// Levels 1 and 3 keep their position and anything else goes to the middle: 0 or 7 gives 2.
// EditedRecord falls back on 2 in the same way, so the slider and the saved level agree.
int TrackbarPosition(int level) { return level == 1 || level == 3 ? level : 2; }

}  // namespace

CIsilonTaskPage::CIsilonTaskPage(const ConnectionHolder& connection, const GUID& taskId)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, kSettingsItem, taskId),
      taskId_(taskId) {}

void CIsilonTaskPage::SetSettings(const Settings::ICAPScannerSettings& record) {
    // Kept whole as the baseline: EditedRecord starts from it and ApplySettings compares with it.
    // The members below are the working copy.
    received_ = record;
    port_ = Shown(record.ServerPort);
    service_ = Shown(record.RespModeUri);
    heuristic_ = Shown(record.UseHeuristicAnalyzer) ? 1 : 0;
    level_ = static_cast<int>(Shown(record.HeuristicAnalyzerLevel));
    const auto& areas = Shown(record.ScanScope);
    // Only the first area is edited on this page. With an empty list or a null first entry, scan_
    // keeps the value it had.
    if (!areas.empty() && areas.front()) scan_ = areas.front()->ScanSettings;
    securityLevel_ = Settings::ScanSettingsSecurityLevel(scan_);
}

void CIsilonTaskPage::PushValues() {
    // Setting an edit's text raises a change notification, which OnTextChanged would take for
    // typing. The old flag is put back instead of false, because OnInitDialog calls this while it
    // is still filling other controls.
    const bool filling = filling_;
    filling_ = true;
    ::SetDlgItemInt(m_hWnd, kPortId, port_, FALSE);
    ::SetDlgItemTextW(m_hWnd, kServiceId, service_.c_str());
    ::CheckDlgButton(m_hWnd, kHeuristicId, heuristic_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    filling_ = filling;
}

bool CIsilonTaskPage::PullValues() {
    // The port is read first. If it is no number, the focus goes to its field and the service name
    // and the checkbox are not read at all.
    if (!detail::ReadDialogNumber(m_hWnd, kPortId, port_)) {
        ::MessageBeep(0xFFFFFFFF);
        ::SetFocus(::GetDlgItem(m_hWnd, kPortId));
        port_ = 0;
        return false;
    }
    service_ = detail::DialogItemText(m_hWnd, kServiceId);
    heuristic_ = ::IsDlgButtonChecked(m_hWnd, kHeuristicId) == BST_CHECKED ? 1 : 0;
    return true;
}

void CIsilonTaskPage::ApplyHeuristicRule() {
    EnableControl(kLevelId, ::IsDlgButtonChecked(m_hWnd, kHeuristicId) == BST_CHECKED);
}

void CIsilonTaskPage::ShowLevel() {
    std::wstring text = LoadText(kOtherLevelText);
    std::wstring details;
    // Level 4, or CB_ERR when nothing is selected, falls outside the range and shows the general
    // text with empty details.
    if (securityLevel_ >= 1 && securityLevel_ <= 3) {
        text = LoadText(kLevelTexts[securityLevel_ - 1][0]);
        details = LoadText(kLevelTexts[securityLevel_ - 1][1]);
    }
    ::SetDlgItemTextW(m_hWnd, kLevelTextId, text.c_str());
    ::SetDlgItemTextW(m_hWnd, kLevelDetailsId, details.c_str());
}

void CIsilonTaskPage::SelectLevel() {
    // The combo sorts its items: they are found by their data, never by position.
    const HWND combo = ::GetDlgItem(m_hWnd, kSecurityLevelId);
    const LRESULT count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
    // If no item carries the level, CB_ERR goes to CB_SETCURSEL, which clears the selection.
    LRESULT selected = CB_ERR;
    for (LRESULT i = 0; i < count; ++i) {
        if (::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == securityLevel_) {
            selected = i;
        }
    }
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void CIsilonTaskPage::ShowError(const std::wstring& text) const {
    const std::wstring caption = LoadText(kCaptionText);
    MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

LRESULT CIsilonTaskPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    // Stays true until the end of the method, so the messages caused by filling the controls do
    // not mark the page as changed.
    filling_ = true;
    PushValues();
    ::SendDlgItemMessageW(m_hWnd, kServiceId, EM_LIMITTEXT, kServiceTypingLimit, 0);
    ::SendDlgItemMessageW(m_hWnd, kLevelId, TBM_SETRANGE, TRUE, MAKELPARAM(1, 3));
    ::SendDlgItemMessageW(m_hWnd, kLevelId, TBM_SETPOS, TRUE, TrackbarPosition(level_));
    const HWND combo = ::GetDlgItem(m_hWnd, kSecurityLevelId);
    for (LONG level = 1; level <= 4; ++level) {
        const std::wstring name = LoadText(kLevelNames[level - 1]);
        const LRESULT index =
            ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // The index is the place where the sorted combo put the text, not level minus one, so the
        // level is attached to exactly that item. A negative index means the text was not added.
        if (index >= 0) {
            ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index),
                           static_cast<LPARAM>(level));
        }
    }
    SelectLevel();
    ShowLevel();
    SetPolicyLock(kPortId, received_.ServerPort.locked);
    SetPolicyLock(kServiceId, received_.RespModeUri.locked);
    SetPolicyLock(kHeuristicId, received_.UseHeuristicAnalyzer.locked);
    SetPolicyLock(kLevelId, received_.HeuristicAnalyzerLevel.locked);
    SetPolicyLock(kSecurityLevelId, received_.ScanScope.locked);
    // After the locks, which enable every unlocked control: the trackbar follows 564.
    ApplyHeuristicRule();
    filling_ = false;
    return TRUE;
}

bool CIsilonTaskPage::OnKillActive() {
    // A page that was never shown has no controls to read; its members still hold what SetSettings
    // gave them.
    if (m_hWnd == nullptr) return true;
    // A port without a number keeps the page: nothing after it was read.
    if (!PullValues()) return false;
    const LRESULT position = ::SendDlgItemMessageW(m_hWnd, kLevelId, TBM_GETPOS, 0, 0);
    // The controls are read here and not in ApplySettings: a property sheet sends the kill-active
    // notification to the active page before it applies. A position outside 1 to 3 leaves the
    // level as it was.
    if (position >= 1 && position <= 3) level_ = static_cast<int>(position);
    const HWND combo = ::GetDlgItem(m_hWnd, kSecurityLevelId);
    const LRESULT selected = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    securityLevel_ = selected == CB_ERR
                         ? CB_ERR
                         : static_cast<LONG>(::SendMessageW(combo, CB_GETITEMDATA,
                                                            static_cast<WPARAM>(selected), 0));
    if (service_.size() > kMaxTextLength) service_.resize(kMaxTextLength);
    return true;
}

Settings::ICAPScannerSettings CIsilonTaskPage::EditedRecord() const {
    // Starting from the received record carries along each field without a control. Only the value
    // members are written below; the locks and policy values stay as received.
    Settings::ICAPScannerSettings record = received_;
    record.UseHeuristicAnalyzer.value = heuristic_ != 0;
    record.HeuristicAnalyzerLevel.value = level_ >= 1 && level_ <= 3 ? level_ : 2;
    // UseNubis: the dialog has no control for it; it passes through as received.
    record.ServerPort.value = port_;
    record.RespModeUri.value =
        service_.size() > kMaxTextLength ? service_.substr(0, kMaxTextLength) : service_;
    auto& areas = record.ScanScope.value;
    // Without a first area there is nowhere to put scan_, and the list goes back as it came.
    // Further areas pass through unchanged.
    if (!areas.empty() && areas.front()) {
        // The area is copied: the received record keeps its own.
        auto area = boost::make_shared<Settings::ICAPScannerSettings::ScanArea>(*areas.front());
        area->ScanSettings = scan_;
        areas.front() = area;
    }
    return record;
}

bool CIsilonTaskPage::ApplySettings() {
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    const Settings::ICAPScannerSettings record = EditedRecord();
    // Nothing was changed, so this counts as success without a call to the service or a wait
    // dialog.
    if (record == received_) return true;
    platform::unique_variant blob;
    if (!WriteICAPScannerSettingsToVariant(record, blob.put())) {
        ShowError(LoadText(kPackFailedText));
        return false;
    }
    CTaskListCache& list = connection()->GetTaskListCache();
    // The new settings are placed in the cache as Modified before the wait dialog runs. Its
    // outcome is read back from the same entry afterwards, where SaveFailed is the one state
    // treated as an error.
    list.SetTaskSettings(taskId_, GUID_NULL, Modified, S_OK, blob.get());
    {
        CWaitDlg wait(connection().Connector().get(), kSaveSettingsWait, CIsilonTaskNode::kTaskType,
                      taskId_, 0, std::wstring());
        wait.DoModal(m_hWnd);
    }
    HRESULT hr = S_OK;
    if (list.GetTaskSettings(taskId_, GUID_NULL, &hr, nullptr) != SaveFailed) {
        // The saved record becomes the new baseline, so another apply without edits ends at the
        // comparison above. After a failure the old baseline stays, and the next apply sends the
        // changes again.
        received_ = record;
        return true;
    }
    ShowError(LoadText(kSaveFailedText) + L" (" +
              GetErrorMessage(hr, connection()->GetImpl()->GetNotifyWindow(), std::wstring()) +
              L")");
    return false;
}

LRESULT CIsilonTaskPage::OnTextChanged(WORD, WORD, HWND, BOOL&) {
    if (filling_) return 0;
    ::EnableWindow(::GetDlgItem(::GetParent(m_hWnd), IDOK), TRUE);
    SetDirty(true);
    return 0;
}

LRESULT CIsilonTaskPage::OnHeuristicClicked(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    // The new state is taken over only while the checkbox is enabled, so one disabled by the
    // policy keeps its value.
    if (::IsWindowEnabled(::GetDlgItem(m_hWnd, kHeuristicId)) != FALSE) {
        heuristic_ = ::IsDlgButtonChecked(m_hWnd, kHeuristicId) == BST_CHECKED ? 1 : 0;
        ApplyHeuristicRule();
    }
    return 0;
}

LRESULT CIsilonTaskPage::OnSecurityLevelChanged(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    const HWND combo = ::GetDlgItem(m_hWnd, kSecurityLevelId);
    const LRESULT selected = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR) return 0;
    securityLevel_ =
        static_cast<LONG>(::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
    // Choosing level 1, 2 or 3 overwrites the working scan settings with those of the level. Level
    // 4 has no settings of its own: scan_ stays and only the description changes.
    if (securityLevel_ >= 1 && securityLevel_ <= 3) {
        Settings::ApplyScanSettingsSecurityLevel(scan_, securityLevel_);
    }
    ShowLevel();
    return 0;
}

LRESULT CIsilonTaskPage::OnScanSettings(WORD, WORD, HWND, BOOL&) {
    CIsilonProtSettingsSheet sheet(connection(), LoadText(kSheetCaptionText));
    sheet.SetData(scan_, received_.ScanScope.locked);
    // Closing the sheet in another way than OK discards its edits and leaves the page unmarked.
    if (sheet.DoModal(m_hWnd) != IDOK) return 0;
    // Into a copy of the working settings: what the sheet leaves (a locked list) stays.
    Settings::IcapScanSettings edited = scan_;
    sheet.GetData(edited);
    if (edited == scan_) return 0;
    scan_ = edited;
    // The level is worked out again from the edited settings. Selecting it in the combo by message
    // raises no CBN_SELCHANGE, so OnSecurityLevelChanged does not run and overwrite the edits just
    // taken over.
    securityLevel_ = Settings::ScanSettingsSecurityLevel(scan_);
    SetDirty(true);
    SelectLevel();
    ShowLevel();
    return 0;
}

LRESULT CIsilonTaskPage::OnScroll(UINT, WPARAM, LPARAM, BOOL&) {
    // The position itself is not read here; OnKillActive fetches it from the trackbar.
    SetDirty(true);
    return 0;
}

}  // namespace Orvex
