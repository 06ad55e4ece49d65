// The statistics page of the update tasks.
#include "upd_stat_page.h"

#include "oas_node.h"
#include "statistics_list.h"

#include "connector/connector.h"
#include "connector/task_list_cache.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "localizer/general_localizer.h"

#include "com/owners.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/timer.h"
#include "user/window.h"

#include <locale>

namespace Orvex {

namespace {

constexpr UINT kReceivedText = 249;
constexpr UINT kCriticalText = 566;
constexpr UINT kPlannedText = 567;
constexpr UINT kErrorsText = 569;
constexpr int kStatisticsSheet = 2;
constexpr int kModulesTask = 16386;

}  // namespace

// Builds the text from the last digit to the first, so groups are counted from the right. With a
// comma separator and groups of 3, 1234567 becomes 1,234,567.
std::wstring GroupedNumber(ULONGLONG value) {
    std::wstring digits = std::to_wstring(value);
    // A default-constructed locale is a copy of the global one, so the result follows whatever
    // locale is global at the call.
    const std::locale global;
    if (global == std::locale::classic()) return digits;
    const auto& punct = std::use_facet<std::numpunct<wchar_t>>(global);
    const std::string grouping = punct.grouping();
    if (grouping.empty() || grouping[0] <= 0) return digits;
    std::wstring out;
    std::size_t group = 0;
    int size = grouping[0];
    int inGroup = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (inGroup == size) {
            out.insert(out.begin(), punct.thousands_sep());
            inGroup = 0;
            // Moves on to the next group size if there is one; the last size repeats for the
            // remaining digits. With a comma and sizes 3 then 2, 12345678 becomes 1,23,45,678.
            if (group + 1 < grouping.size() && grouping[group + 1] > 0) size = grouping[++group];
        }
        out.insert(out.begin(), *it);
        ++inGroup;
    }
    return out;
}

CUpdStatPage::CUpdStatPage(const ConnectionHolder& connection, int taskType, const GUID& taskId)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, kStatisticsSheet, taskId),
      taskType_(taskType),
      taskId_(taskId) {}

CUpdStatPage::~CUpdStatPage() {
    // The list is made in OnInitDialog, so it is still null when the sheet closes without having
    // created this page's window.
    if (images_ != nullptr) ImageList_Destroy(images_);
}

bool CUpdStatPage::Modules() const noexcept { return taskType_ == kModulesTask; }

void CUpdStatPage::SetTaskName(const wchar_t* name) {
    if (name == nullptr) return;
    name_ = name;
    if (m_hWnd != nullptr) ::SetDlgItemTextW(m_hWnd, kNameId, name_.c_str());
}

// May be called before the window exists: the values are then only kept, and OnInitDialog shows
// them through ShowValues.
void CUpdStatPage::SetStatistics(const UpdateTaskState& record, HRESULT hr) {
    received_ = record.BytesReceived;
    hr_ = hr;
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    ShowValues();
}

void CUpdStatPage::SetModuleStatistics(const UpdateTaskStatistics& record, HRESULT hr) {
    received_ = record.State.BytesReceived;
    critical_ = CriticalUpdatesAvailable(record);
    planned_ = record.PlannedAvailable;
    errors_ = record.ApplyErrors;
    hr_ = hr;
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    ShowValues();
}

// The record type must match the task type, since the two blobs hold different records. Afterwards
// hr alone decides in ShowValues between the figures and the error row.
void CUpdStatPage::SetStatisticsBlob(const VARIANT& blob, HRESULT hr) {
    if (Modules()) {
        UpdateTaskStatistics record;
        static_cast<void>(FromVariant(blob, record));
        SetModuleStatistics(record, hr);
    } else {
        UpdateTaskState record;
        static_cast<void>(FromVariant(blob, record));
        SetStatistics(record, hr);
    }
}

LRESULT CUpdStatPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    // Must come before ShowValues, which hands the images to the error row when hr_ already holds
    // a failure.
    detail::MakeErrorImages(images_);
    BuildRows();
    ShowValues();
    ::SetDlgItemTextW(m_hWnd, kNameId, name_.c_str());
    BOOL timerHandled = TRUE;
    // Called directly with the page's own timer id, which OnTimer insists on, so that the first
    // request does not wait a whole period.
    OnTimer(WM_TIMER, kTimerId, 0, timerHandled);
    detail::StartRefreshTimer(m_hWnd, connection(), kTimerId, kPeriodLocal, kPeriodRemote);
    HideCancelButton();
    return TRUE;
}

// The row numbers here are the ones ShowValues writes to: row 0 for each task type, rows 1 to 3
// for the module task alone.
void CUpdStatPage::BuildRows() {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    detail::ResetStatisticsColumns(list, 200, 150);
    detail::InsertListRow(list, 0, LoadText(kReceivedText), -1);
    if (Modules()) {
        detail::InsertListRow(list, 1, LoadText(kCriticalText), -1);
        detail::InsertListRow(list, 2, LoadText(kPlannedText), -1);
        detail::InsertListRow(list, 3, LoadText(kErrorsText), -1);
    }
    rowsBuilt_ = true;
}

// rowsBuilt_ tells what the list holds: true for the value rows, false for the error row. A
// failure replaces the value rows once, and further failures leave the error row standing; the
// first success after that rebuilds the value rows before filling them.
void CUpdStatPage::ShowValues() {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    if (FAILED(hr_)) {
        if (!rowsBuilt_) return;
        rowsBuilt_ = false;
        const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0));
        detail::ShowErrorRow(list, images_, font, detail::NoDataText(connection(), hr_), 200);
        return;
    }
    if (!rowsBuilt_) BuildRows();
    const auto texts = detail::TaskTexts();
    detail::SetListText(
        list, 0,
        texts ? texts->ByteSizeText(static_cast<LONGLONG>(received_)) : std::to_wstring(received_));
    if (Modules()) {
        detail::SetListText(list, 1, GroupedNumber(critical_));
        detail::SetListText(list, 2, GroupedNumber(planned_));
        detail::SetListText(list, 3, GroupedNumber(errors_));
    }
}

// Only asks for fresh figures; they are picked up from the cache later, in OnStatisticsReady.
LRESULT CUpdStatPage::OnTimer(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    if (wparam != kTimerId) {
        // Another timer's tick is left unhandled so that the chained base map can still see it.
        handled = FALSE;
        return 0;
    }
    try {
        if (!connection() || connection()->GetImpl() == nullptr) return 0;
        TaskListEntry entry;
        if (connection()->GetTaskListCache().GetTask(taskId_, GUID_NULL, entry)) {
            connection()->GetTaskStatistics(entry.Info.RuntimeInfo.RuntimeTaskId, taskId_,
                                            taskType_, m_hWnd);
        }
    } catch (...) {
        // The next tick asks again.
    }
    return 0;
}

LRESULT CUpdStatPage::OnStatisticsReady(UINT, WPARAM, LPARAM, BOOL&) {
    try {
        if (!connection() || connection()->GetImpl() == nullptr) return 0;
        auto& cache = connection()->GetTaskListCache();
        TaskListEntry entry;
        if (!cache.GetTask(taskId_, GUID_NULL, entry)) return 0;
        platform::unique_variant blob;
        HRESULT hr = S_OK;
        // A false return leaves the page as it was. A true return with a failed hr goes on to
        // SetStatisticsBlob and ends as the error row.
        if (!cache.GetTaskStatistics(taskId_, entry.Info.RuntimeInfo.RuntimeTaskId, blob.get(),
                                     &hr)) {
            return 0;
        }
        SetStatisticsBlob(*blob.get(), hr);
    } catch (...) {
        // The page keeps what it showed.
    }
    return 0;
}

}  // namespace Orvex
