// The statistics page of the scan tasks.
#include "ods_stat_page.h"

#include "statistics_list.h"

#include "connector/connector.h"
#include "connector/task_list_cache.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"

#include "com/owners.h"
#include "controls/header.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/resource_loaders.h"
#include "user/timer.h"
#include "user/window.h"

#include <algorithm>

namespace Orvex {

namespace {

// Shows one task's counters in a list and keeps them fresh by polling. OnTimer looks the task up
// and asks for its statistics, naming this window; the reply message leads OnStatisticsReady to
// read the record from the task list cache, and Update stores and paints it. Values pass through
// counters_ and hr_, which may be set before the window exists, since OnInitDialog fills the list
// from them. listInitialised_ tells which of two layouts the list holds, counter rows or a single
// error row, and both filling and drawing depend on it.
constexpr int kStatisticsSheet = 2;
constexpr std::size_t kHighlighted = 3;
constexpr COLORREF kRed = RGB(255, 0, 0);

constexpr int kNetAppTask = 513;
constexpr int kOasTask = 4097;
constexpr int kNubisTask = 4102;
constexpr int kAppControlTask = 4103;
constexpr int kScanTask = 8193;
constexpr int kPredefinedScanTask = 8194;
constexpr int kIntegrityCheckTask = 8195;

// String ids of the row labels, indexed like counters_. The ids are not one unbroken run: row 7
// takes 202 and row 8 takes 204, so a label cannot be computed from its row number.
constexpr std::array<UINT, CODSStatPage::kRows> kRowTexts = {
    195, 196, 197, 198, 199, 200, 201, 202, 204, 205, 206, 207, 208, 209, 211, 212};
// The rows in the order their values are written.
constexpr std::array<std::size_t, CODSStatPage::kRows> kFillOrder = {0,  1, 2,  15, 11, 7,  9,  3,
                                                                     12, 5, 10, 4,  6,  13, 14, 8};

// Tasks of these types are looked up by type alone, without the page's taskId_; FindTask looks up
// the on-demand types by that id instead.
bool ByType(int type) {
    return type == kNetAppTask || type == kOasTask || type == kNubisTask || type == kAppControlTask;
}

}  // namespace

CODSStatPage::CODSStatPage(const ConnectionHolder& connection, int taskType, const GUID& taskId)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, kStatisticsSheet, taskId),
      taskType_(taskType),
      taskId_(taskId) {}

CODSStatPage::~CODSStatPage() {
    // Both handles are null until OnInitDialog has run, so a page that was never opened has
    // nothing to free here.
    if (boldFont_ != nullptr) DeleteObject(boldFont_);
    if (images_ != nullptr) ImageList_Destroy(images_);
}

void CODSStatPage::SetTaskName(const wchar_t* name) {
    if (name == nullptr) return;
    name_ = name;
    // Without a window the name is just stored, and OnInitDialog writes it later.
    if (m_hWnd != nullptr) ::SetDlgItemTextW(m_hWnd, kNameId, name_.c_str());
}

void CODSStatPage::SetCounters(const ScanCounters& scan, HRESULT hr) {
    std::array<ULONG, kRows> counters{};
    for (std::size_t row = 0; row < kRows; ++row) {
        // Row n takes the counter whose key stands at place n of the display order, so counters_
        // is indexed by list row and not by counter key.
        counters[row] = ScanCounterByKey(scan, kScanCounterDisplayOrder[row]);
    }
    Update(counters, hr);
}

void CODSStatPage::SetNubisStatistics(const NubisTaskStatistics& record, HRESULT hr) {
    // The initialiser leaves the rows not set below at zero: 4 untrusted verdicts and 120 requests
    // give 4 in rows 0 and 1, 120 in row 15 and zero in the other thirteen.
    std::array<ULONG, kRows> counters{};
    counters[0] = record.UntrustedVerdicts;
    counters[1] = record.UntrustedVerdicts;
    counters[15] = record.FileRequestsSent;
    Update(counters, hr);
}

void CODSStatPage::Update(const std::array<ULONG, kRows>& counters, HRESULT hr) {
    // Copied before counters_ is overwritten, because RedrawChangedRows compares the two sets.
    const std::array<ULONG, kRows> old = counters_;
    counters_ = counters;
    hr_ = hr;
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    FillValues();
    RedrawChangedRows(old);
}

LRESULT CODSStatPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    // Fonts and images must be made before FillValues: if hr_ already holds a failure, the error
    // row needs normalFont_ and images_ at once.
    detail::MakeListFonts(list, normalFont_, boldFont_);
    detail::MakeErrorImages(images_);
    InitList();
    FillValues();
    ::SetDlgItemTextW(m_hWnd, kNameId, name_.c_str());
    detail::StartRefreshTimer(m_hWnd, connection(), kTimerId, kPeriodLocal, kPeriodRemote);
    BOOL timerHandled = TRUE;
    // Calling the handler directly sends the first request now; otherwise the page would wait a
    // whole period, 1000 or 3000 ms, before asking.
    OnTimer(WM_TIMER, kTimerId, 0, timerHandled);
    HideCancelButton();
    return TRUE;
}

void CODSStatPage::InitList() {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    detail::ResetStatisticsColumns(list, 280, 70);
    for (std::size_t row = 0; row < kRows; ++row) {
        // Rows go in by index, so list item n stands for counters_[n]. FillValues and OnCustomDraw
        // rely on this, and the list must therefore not be sorted.
        detail::InsertListRow(list, static_cast<int>(row), LoadText(kRowTexts[row]), -1);
    }
    listInitialised_ = true;
}

void CODSStatPage::FillValues() {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    if (!FAILED(hr_)) {
        // An error row has replaced the counter rows, so the first good result after a failure
        // builds columns and labels again before values are written.
        if (!listInitialised_) InitList();
        ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        // The integrity check gets values in rows 0 and 1 alone, written in plain order; the other
        // types go through kFillOrder, which names each of the sixteen rows once.
        const std::size_t shown = taskType_ == kIntegrityCheckTask ? 2 : kRows;
        for (std::size_t i = 0; i < shown; ++i) {
            const std::size_t row = taskType_ == kIntegrityCheckTask ? i : kFillOrder[i];
            detail::SetListValue(list, row, counters_[row]);
        }
        ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(list, nullptr, TRUE);
        return;
    }
    // Repeated failures build the error row once. Its text stays that of the first failure until
    // good values return.
    if (!listInitialised_) return;
    listInitialised_ = false;
    detail::ShowErrorRow(list, images_, normalFont_, detail::NoDataText(connection(), hr_), 280);
}

void CODSStatPage::RedrawChangedRows(const std::array<ULONG, kRows>& old) {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    bool redrawn = false;
    for (std::size_t row = 0; row < kHighlighted; ++row) {
        // Colour and weight depend on whether a counter is zero, not on its size. A change from 0
        // to 3 redraws the row; from 3 to 5 both sides are nonzero and it is skipped.
        if ((old[row] == 0) == (counters_[row] == 0)) continue;
        ::SendMessageW(list, LVM_REDRAWITEMS, row, row);
        redrawn = true;
    }
    if (redrawn) ::UpdateWindow(list);
}

bool CODSStatPage::FindTask(GUID& taskId, GUID& runtimeId) const {
    taskId = GUID_NULL;
    runtimeId = GUID_NULL;
    // This check also protects OnTimer, which uses the connection without testing it once FindTask
    // has returned true.
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    auto& cache = connection()->GetTaskListCache();
    TaskListEntry entry;
    bool found = false;
    if (ByType(taskType_)) {
        found = cache.FindTaskByType(taskType_, entry);
    } else if (taskType_ == kScanTask || taskType_ == kPredefinedScanTask ||
               taskType_ == kIntegrityCheckTask) {
        found = cache.GetTask(taskId_, GUID_NULL, entry);
    } else {
        // Any other type is asked for with nil ids.
        return true;
    }
    if (!found) return false;
    // Both ids come from the entry found, so a request carries the current run's id even though
    // the page stores just the task's own.
    taskId = entry.Info.PersistentInfo.PersistentTaskId;
    runtimeId = entry.Info.RuntimeInfo.RuntimeTaskId;
    return true;
}

LRESULT CODSStatPage::OnTimer(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    if (wparam != kTimerId) {
        // Leaves another timer's message unhandled, so the message map passes it on to the base
        // page.
        handled = FALSE;
        return 0;
    }
    try {
        GUID taskId = GUID_NULL;
        GUID runtimeId = GUID_NULL;
        if (FindTask(taskId, runtimeId)) {
            connection()->GetTaskStatistics(runtimeId, taskId, taskType_, m_hWnd);
        }
    } catch (...) {
        // The next tick asks again.
    }
    return 0;
}

LRESULT CODSStatPage::OnStatisticsReady(UINT, WPARAM, LPARAM, BOOL&) {
    try {
        if (!connection() || connection()->GetImpl() == nullptr) return 0;
        auto& cache = connection()->GetTaskListCache();
        TaskListEntry entry;
        GUID taskId = GUID_NULL;
        GUID runtimeId = GUID_NULL;
        if (ByType(taskType_) && taskType_ != kAppControlTask) {
            if (!cache.FindTaskByType(taskType_, entry)) return 0;
            taskId = entry.Info.PersistentInfo.PersistentTaskId;
            runtimeId = entry.Info.RuntimeInfo.RuntimeTaskId;
        } else if (taskType_ == kScanTask || taskType_ == kPredefinedScanTask) {
            if (!cache.GetTask(taskId_, GUID_NULL, entry)) return 0;
            // runtimeId stays nil for these types; the entry found above just confirms that the
            // task is still listed.
            taskId = taskId_;
        } else {
            // The replies of the other types are not read: the page keeps its creator's values.
            return 0;
        }
        platform::unique_variant blob;
        HRESULT hr = S_OK;
        // Two outcomes are kept apart: false leaves the page as it is, while true with a failing
        // hr goes on to Update and brings up the error row.
        if (!cache.GetTaskStatistics(taskId, runtimeId, blob.get(), &hr)) return 0;
        switch (taskType_) {
            case kNetAppTask: {
                NetAppTaskStatistics record;
                static_cast<void>(FromVariant(*blob.get(), record));
                SetStatistics(record, hr);
                break;
            }
            case kOasTask: {
                OasTaskStatistics record;
                static_cast<void>(FromVariant(*blob.get(), record));
                SetStatistics(record, hr);
                break;
            }
            case kNubisTask: {
                NubisTaskStatistics record;
                static_cast<void>(FromVariant(*blob.get(), record));
                SetNubisStatistics(record, hr);
                break;
            }
            default: {
                // An unreadable blob gives zeros.
                OdsTaskStatistics record;
                static_cast<void>(FromVariant(*blob.get(), record));
                SetStatistics(record, hr);
                break;
            }
        }
    } catch (...) {
        // The page keeps what it showed.
    }
    return 0;
}

LRESULT CODSStatPage::OnCustomDraw(int, LPNMHDR header, BOOL&) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    const auto row = static_cast<std::size_t>(draw->nmcd.dwItemSpec);
    // The listInitialised_ test keeps the error row, which is also row 0, from turning red because
    // of an old nonzero counter.
    const bool highlighted = listInitialised_ && row < kHighlighted && counters_[row] != 0;
    return detail::DrawStatisticsRow(*draw, highlighted ? kRed : 0, normalFont_, boldFont_);
}

}  // namespace Orvex
