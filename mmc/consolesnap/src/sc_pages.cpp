// The script-checking settings page, stored as a pending change of the task's cached settings,
// and the statistics page that asks for fresh counters on a timer.
#include "sc_pages.h"

#include "main_wnd.h"
#include "pending_settings.h"
#include "statistics_list.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "settings/script_checker_settings_blob.h"

#include "controls/trackbar.h"
#include "user/message.h"
#include "user/resource_loaders.h"
#include "user/timer.h"
#include "user/window.h"

#include <string>

namespace Orvex {

namespace {

constexpr UINT kPackFailedText = 245;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kTrustedZoneCaption = 654;
constexpr UINT kTaskNameText = 110;
constexpr UINT kNameColumnText = 189;
constexpr UINT kValueColumnText = 190;
constexpr UINT kFirstRowText = 191;  // 191 to 194: rows 0 to 3
constexpr UINT kNoDataText = 231;
constexpr WPARAM kTrustedZoneKind = 8;
// OnTimer compares against this id and leaves any other timer to the base page, so another timer
// on the dialog needs a different number.
constexpr UINT_PTR kRefreshTimer = 1;

// Picks the value that applies now. With locked set, policyValue true and value false, the result
// is true; once unlocked, the same field gives false. The reference points into the field, so the
// record must outlive its use.
template <class T>
const T& InForce(const Settings::Lockable<T>& field) {
    return field.locked ? field.policyValue : field.value;
}

// The list view copies the caption during the insert, so a temporary string may be passed. The
// const_cast only satisfies the structure's type, as the control reads the text and does not write
// it.
void InsertColumn(HWND list, int index, const std::wstring& text, int width) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = width;
    column.pszText = const_cast<LPWSTR>(text.c_str());
    column.iSubItem = index;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&column));
}

}  // namespace

// ---- "Общие".

CSCActionsPage::CSCActionsPage(const ConnectionHolder& connection)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, 0, GUID_NULL) {}

// Works before and after the dialog exists. The fields are filled either way; without a window the
// controls are left to OnInitDialog, which pushes the same fields later.
void CSCActionsPage::LoadSettings(const Settings::SCSettings& record) {
    SetPolicyLock(kAllowId, record.SuspiciousScriptAction.locked);
    SetPolicyLock(kBlockId, record.SuspiciousScriptAction.locked);
    SetPolicyLock(kHeuristicId, record.UseHeuristicAnalyzer.locked);
    SetPolicyLock(kLevelId, record.HeuristicAnalyzerLevel.locked);
    trustedZoneEnabled_ = !record.UseTrustedZoneSettings.locked;
    // Anything other than the block action becomes index 0, which GetValues writes back as allow.
    action_ = InForce(record.SuspiciousScriptAction) == Settings::kScriptActionBlock ? 1 : 0;
    trustedZone_ = InForce(record.UseTrustedZoneSettings) ? 1 : 0;
    heuristic_ = InForce(record.UseHeuristicAnalyzer) ? 1 : 0;
    level_ = static_cast<int>(InForce(record.HeuristicAnalyzerLevel));
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushValues();
}

// One way only, from fields to controls. OnInitDialog and LoadSettings share it, so a new setting
// needs its control filled here and read back in GetValues.
void CSCActionsPage::PushValues() {
    ::CheckRadioButton(m_hWnd, kAllowId, kBlockId, action_ == 1 ? kBlockId : kAllowId);
    trustedZoneBox_.SetCheck(trustedZone_ != 0);
    trustedZoneBox_.Enable(trustedZoneEnabled_);
    ::CheckDlgButton(m_hWnd, kHeuristicId, heuristic_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    // The slider has three positions, and a level outside them is shown in the middle: 3 stays 3,
    // while 0 or 7 shows as 2. level_ itself keeps the odd number until GetValues reads the
    // slider.
    const int position = level_ == 1 || level_ == 3 ? level_ : 2;
    ::SendDlgItemMessageW(m_hWnd, kLevelId, TBM_SETPOS, TRUE, position);
    EnableControl(kLevelId, heuristic_ != 0);
}

// The box has to be attached to its control, and the slider given its range of 1 to 3, before
// PushValues sets their states.
LRESULT CSCActionsPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    trustedZoneBox_.SubclassWindow(::GetDlgItem(m_hWnd, kTrustedZoneId));
    trustedZoneBox_.SetText(LoadText(kTrustedZoneCaption));
    ::SendDlgItemMessageW(m_hWnd, kLevelId, TBM_SETRANGE, TRUE, MAKELPARAM(1, 3));
    PushValues();
    return TRUE;
}

// For a page that was never opened there are no controls to read, so the fields from the last
// LoadSettings, or their initial values, are written out.
void CSCActionsPage::GetValues(Settings::SCSettings& record) {
    if (m_hWnd != nullptr) {
        action_ = ::IsDlgButtonChecked(m_hWnd, kBlockId) == BST_CHECKED ? 1 : 0;
        trustedZone_ = trustedZoneBox_.IsChecked() ? 1 : 0;
        heuristic_ = ::IsDlgButtonChecked(m_hWnd, kHeuristicId) == BST_CHECKED ? 1 : 0;
        const LRESULT position = ::SendDlgItemMessageW(m_hWnd, kLevelId, TBM_GETPOS, 0, 0);
        // A position outside 1 to 3 is ignored and the earlier level kept. That covers the 0 that
        // SendDlgItemMessageW returns when the control does not exist.
        if (position >= 1 && position <= 3) level_ = static_cast<int>(position);
    }
    record.SuspiciousScriptAction.value =
        action_ == 1 ? Settings::kScriptActionBlock : Settings::kScriptActionAllow;
    record.UseTrustedZoneSettings.value = trustedZone_ != 0;
    record.UseHeuristicAnalyzer.value = heuristic_ != 0;
    record.HeuristicAnalyzerLevel.value = level_;
}

// Read, change, write: the cached record is the base, so whatever the page does not edit survives.
// A false return leaves the cache as it was, because SetTaskSettings is the last step.
bool CSCActionsPage::StorePageData() {
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    CTaskListCache& list = connection()->GetTaskListCache();
    TaskListEntry entry;
    static_cast<void>(list.FindTaskByType(kTaskType, entry));
    const GUID taskId = entry.Info.PersistentInfo.PersistentTaskId;
    const GUID runId = entry.Info.RuntimeInfo.RuntimeTaskId;
    platform::unique_variant cached;
    HRESULT hr = S_OK;
    static_cast<void>(list.GetTaskSettings(taskId, runId, &hr, cached.get()));
    Settings::SCSettings record;
    // Without the cached settings the defaults would be sent: nothing is stored then.
    if (!Settings::VariantToScSettings(*cached.get(), record)) {
        detail::ShowPageError(m_hWnd, LoadText(kUnpackFailedText));
        return false;
    }
    GetValues(record);
    platform::unique_variant blob;
    if (!Settings::ScSettingsToVariant(record, blob.put())) {
        detail::ShowPageError(m_hWnd, LoadText(kPackFailedText));
        return false;
    }
    // The Modified mark goes in with the blob, under the same pair of ids the settings were read
    // by. ApplySettings sends the change afterwards, so this method has to run first.
    list.SetTaskSettings(taskId, runId, Modified, S_OK, blob.get());
    return true;
}

bool CSCActionsPage::ApplySettings() {
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    TaskListEntry entry;
    static_cast<void>(connection()->GetTaskListCache().FindTaskByType(kTaskType, entry));
    return detail::SendPendingSettings(*this, m_hWnd, kTaskType,
                                       entry.Info.PersistentInfo.PersistentTaskId);
}

// A WM_COMMAND sent by a control carries its window handle; one without a handle does not mark the
// page as changed. The new choice is not read here but in GetValues.
LRESULT CSCActionsPage::OnModified(WORD, WORD, HWND control, BOOL&) {
    if (control != nullptr) SetDirty(true);
    return 0;
}

// The box is drawn by its owner, through OnDrawItem, so Windows does not flip its check on a click
// and Toggle has to do it.
LRESULT CSCActionsPage::OnTrustedZoneClicked(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    trustedZoneBox_.Toggle();
    return 0;
}

// The level matters only while the analyzer is on, so the slider follows the check box at once.
// This happens even when the message has no control handle and the page is not marked.
LRESULT CSCActionsPage::OnHeuristicClicked(WORD, WORD, HWND control, BOOL&) {
    if (control != nullptr) SetDirty(true);
    EnableControl(kLevelId, ::IsDlgButtonChecked(m_hWnd, kHeuristicId) == BST_CHECKED);
    return 0;
}

// WM_HSCROLL carries the trackbar's handle in lparam. Messages from any other source are passed on
// to the base page by clearing handled.
LRESULT CSCActionsPage::OnLevelScrolled(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    if (reinterpret_cast<HWND>(lparam) != ::GetDlgItem(m_hWnd, kLevelId)) {
        handled = FALSE;
        return 0;
    }
    SetDirty(true);
    return 0;
}

LRESULT CSCActionsPage::OnDrawItem(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    if (wparam != static_cast<WPARAM>(kTrustedZoneId)) {
        handled = FALSE;
        return 0;
    }
    return trustedZoneBox_.DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
}

// The request is posted, not sent, so this handler returns before the notify window acts on it.
// The node kind travels in wparam.
LRESULT CSCActionsPage::OnTrustedZoneLink(UINT, WPARAM wparam, LPARAM, BOOL&) {
    if (wparam == 1 && connection() && connection()->GetImpl() != nullptr) {
        PostMessageW(connection()->GetImpl()->GetNotifyWindow(), WM_SNAPIN_NODE_PROPERTIES,
                     kTrustedZoneKind, 0);
    }
    return 0;
}

// ---- "Статистика".

CSCStatPage::CSCStatPage(const ConnectionHolder& connection, const GUID& taskId)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, 2, taskId), taskId_(taskId) {}

// normalFont_ is not deleted because it belongs to the list control, which handed it out through
// WM_GETFONT. Only the objects created by this page are released.
CSCStatPage::~CSCStatPage() {
    if (images_ != nullptr) ImageList_Destroy(images_);
    if (boldFont_ != nullptr) DeleteObject(boldFont_);
}

// Without a connection the longer period of 3000 ms is used.
UINT CSCStatPage::TimerPeriod() const {
    return connection() && connection()->IsLocal() ? 1000 : 3000;
}

LRESULT CSCStatPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    normalFont_ = reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0));
    LOGFONTW font{};
    // If the font cannot be read, boldFont_ stays null and OnNotify draws alarms in the normal
    // font, still in red.
    if (normalFont_ != nullptr && GetObjectW(normalFont_, sizeof font, &font) != 0) {
        font.lfWeight = FW_SEMIBOLD;
        boldFont_ = CreateFontIndirectW(&font);
    }
    if (images_ == nullptr) {
        images_ = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 0);
        // LoadIconW returns a shared icon that must not be destroyed, and the image list keeps its
        // own copy of the picture.
        if (HICON icon = LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(108)); icon != nullptr) {
            ImageList_AddIcon(images_, icon);
        }
    }
    ::SetDlgItemTextW(m_hWnd, kNameId, LoadText(kTaskNameText).c_str());
    // The table comes first even when an error is already stored: ShowValues turns to the error
    // row only if listBuilt_ is true.
    BuildList();
    ShowValues();
    ::SetTimer(m_hWnd, kRefreshTimer, TimerPeriod(), nullptr);
    HideCancelButton();
    return TRUE;
}

// Also the way back from the error row: it drops the icon list, shows the header again and
// rebuilds both columns. Columns are deleted from the highest index down, since each deletion
// shifts those after it; deleting a missing one merely fails.
void CSCStatPage::BuildList() {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    ::SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    ::SetWindowLongPtrW(list, GWL_STYLE,
                        ::GetWindowLongPtrW(list, GWL_STYLE) & ~LVS_NOCOLUMNHEADER);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    ::SendMessageW(list, LVM_DELETECOLUMN, 2, 0);
    ::SendMessageW(list, LVM_DELETECOLUMN, 1, 0);
    ::SendMessageW(list, LVM_DELETECOLUMN, 0, 0);
    InsertColumn(list, 0, LoadText(kNameColumnText), 200);
    InsertColumn(list, 1, LoadText(kValueColumnText), 150);
    for (int row = 0; row < 4; ++row) {
        detail::InsertListRow(list, row, LoadText(kFirstRowText + static_cast<UINT>(row)), -1);
    }
    listBuilt_ = true;
}

// listBuilt_ tells which of two layouts the list has: the four-row table or the single error row.
// The layout is switched only when hr_ changes between success and failure.
void CSCStatPage::ShowValues() {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    if (FAILED(hr_)) {
        // The error row is already there, so repeated failures on later timer ticks do not rebuild
        // it and its text stays as first shown.
        if (!listBuilt_) return;
        listBuilt_ = false;
        const HWND notify = connection() && connection()->GetImpl() != nullptr
                                ? connection()->GetImpl()->GetNotifyWindow()
                                : nullptr;
        const std::wstring text =
            LoadText(kNoDataText) + L" (" + GetErrorMessage(hr_, notify, std::wstring()) + L")";
        ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        ::SendMessageW(list, LVM_DELETECOLUMN, 1, 0);
        ::SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_));
        ::SetWindowLongPtrW(list, GWL_STYLE,
                            ::GetWindowLongPtrW(list, GWL_STYLE) | LVS_NOCOLUMNHEADER);
        detail::InsertListRow(list, 0, text, 0);
        // The column fits the text plus 40 pixels but is never under 200: a text of 300 gives 340,
        // one of 120 gives 200.
        const int width = static_cast<int>(
            ::SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
        ::SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, width + 40 > 200 ? width + 40 : 200);
        return;
    }
    if (!listBuilt_) BuildList();
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    // Redrawing is off around the loop, so four changed values cause one repaint and not four.
    for (int row = 0; row < 4; ++row) detail::SetListValue(list, row, counters_[row]);
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

// May be called before the dialog exists; the counters and result are then kept for OnInitDialog
// to show.
void CSCStatPage::SetStatistics(const ScTaskStatistics& statistics, HRESULT hr) {
    const ULONG old[3] = {counters_[0], counters_[1], counters_[2]};
    counters_[0] = statistics.ScriptsBlocked;
    counters_[1] = statistics.DangerousDetected;
    counters_[2] = statistics.SuspiciousDetected;
    counters_[3] = statistics.ScriptsProcessed;
    hr_ = hr;
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    ShowValues();
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    bool redrawn = false;
    for (int row = 0; row < 3; ++row) {
        // Colour and font depend only on zero or non-zero, so the whole row is repainted just when
        // that changes: 0 to 3 repaints, 3 to 5 does not. Row 3 is left out because it has no
        // alarm look.
        if ((old[row] == 0) != (counters_[row] == 0)) {
            ::SendMessageW(list, LVM_REDRAWITEMS, static_cast<WPARAM>(row), row);
            redrawn = true;
        }
    }
    if (redrawn) ::UpdateWindow(list);
}

// Only asks for counters, giving this window as the one to answer; OnStatistics later takes the
// result from the cache. The runtime id is looked up on each tick, while taskId_ is fixed at
// construction.
LRESULT CSCStatPage::OnTimer(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    if (wparam != kRefreshTimer) {
        handled = FALSE;
        return 0;
    }
    if (!connection() || connection()->GetImpl() == nullptr) return 0;
    TaskListEntry entry;
    static_cast<void>(
        connection()->GetTaskListCache().FindTaskByType(CSCActionsPage::kTaskType, entry));
    connection()->GetTaskStatistics(entry.Info.RuntimeInfo.RuntimeTaskId, taskId_,
                                    CSCActionsPage::kTaskType, m_hWnd);
    return 0;
}

LRESULT CSCStatPage::OnStatistics(UINT, WPARAM, LPARAM, BOOL&) {
    if (!connection() || connection()->GetImpl() == nullptr) return 0;
    CTaskListCache& list = connection()->GetTaskListCache();
    TaskListEntry entry;
    static_cast<void>(list.FindTaskByType(CSCActionsPage::kTaskType, entry));
    platform::unique_variant blob;
    HRESULT hr = S_OK;
    static_cast<void>(
        list.GetTaskStatistics(taskId_, entry.Info.RuntimeInfo.RuntimeTaskId, blob.get(), &hr));
    ScTaskStatistics statistics;
    static_cast<void>(VariantToScStatistics(*blob.get(), statistics));
    // The result code goes along with the counters, so a failed request reaches ShowValues and
    // brings up the error row.
    SetStatistics(statistics, hr);
    return 0;
}

LRESULT CSCStatPage::OnNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header == nullptr || header->idFrom != static_cast<UINT_PTR>(kListId) ||
        header->code != static_cast<UINT>(NM_CUSTOMDRAW)) {
        handled = FALSE;
        return 0;
    }
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lparam);
    const DWORD stage = draw->nmcd.dwDrawStage;
    // The list asks in steps: whole control, then item, then subitem. This one return value
    // requests the next step in both cases, as the item and subitem flags share the same number.
    if (stage == CDDS_PREPAINT || stage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
    const auto row = static_cast<std::size_t>(draw->nmcd.dwItemSpec);
    // Without the listBuilt_ test the error row, which is also row 0, would turn red whenever
    // counters_[0] is non-zero.
    const bool alarm = listBuilt_ && row < 3 && counters_[row] != 0;
    if (alarm) draw->clrText = RGB(255, 0, 0);
    // The normal font is selected explicitly too, since the device context would otherwise keep
    // the bold one from an earlier row. CDRF_NEWFONT tells the list that the font was changed.
    HFONT font = alarm && boldFont_ != nullptr ? boldFont_ : normalFont_;
    if (font != nullptr) SelectObject(draw->nmcd.hdc, font);
    return CDRF_NEWFONT;
}

}  // namespace Orvex
