// The traffic statistics pages and their unpackers.
#include "traffic_statistics.h"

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
#include <string>

namespace Orvex {

namespace {

// Shows a traffic task's counters in a list and keeps them current. Each timer tick looks up the
// task and requests its statistics; the ready message then takes the reply from the task cache,
// unpacks it into counters in key order and passes them to SetCounters, which maps them to rows.
// The mail and web classes supply only the row table, the task type and the unpacker. rowsBuilt_
// tells whether the list holds counter rows or the single error line, and both the painting and
// the switch between the two depend on it.
constexpr UINT kNameColumnText = 189;
constexpr UINT kValueColumnText = 190;
constexpr UINT kNoDataText = 231;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kAmber = RGB(195, 151, 5);

// Writes exactly 12 values, so out needs room for them. The order here fixes the positions the row
// tables use: ObjectsScanned is 0 and ThreatsDetected is 11, so the row {699, 11} shows
// ThreatsDetected.
void AddScanCounters(const TrafficScanCounters& s, ULONG* out) {
    const ULONG scan[] = {s.ObjectsScanned,     s.ObjectsNotScanned, s.InfectedDetected,
                          s.SuspiciousDetected, s.Disinfected,       s.NotDisinfected,
                          s.Quarantined,        s.NotQuarantined,    s.PasswordProtected,
                          s.Corrupted,          s.ProcessingErrors,  s.ThreatsDetected};
    std::copy(std::begin(scan), std::end(scan), out);
}

template <std::size_t N>
std::vector<ULONG> AsVector(const std::array<ULONG, N>& counters) {
    return {counters.begin(), counters.end()};
}

// The order is the display order, and each position from 0 to 18 appears once. The first three
// rows, the highlighted ones, are ThreatsDetected, InfectedDetected and SuspiciousDetected.
const std::vector<TrafficStatisticsRow>& MailRows() {
    static const std::vector<TrafficStatisticsRow> rows = {
        {699, 11}, {701, 2},  {702, 3},  {704, 5},  {705, 7},  {706, 13}, {707, 1},
        {708, 15}, {709, 10}, {710, 4},  {711, 6},  {712, 14}, {713, 12}, {714, 8},
        {715, 9},  {716, 0},  {756, 17}, {757, 16}, {758, 18}};
    return rows;
}

// Positions 4 and 5, Disinfected and NotDisinfected, have no row here, so 17 counters fill 15
// rows. Row 3 takes position 12, PhishingDetected, which HighlightOf paints amber.
const std::vector<TrafficStatisticsRow>& WebRows() {
    static const std::vector<TrafficStatisticsRow> rows = {
        {699, 11}, {701, 2}, {702, 3}, {700, 12}, {703, 14}, {705, 7},  {707, 1}, {709, 10},
        {711, 6},  {714, 8}, {715, 9}, {716, 0},  {721, 13}, {754, 15}, {755, 16}};
    return rows;
}

}  // namespace

std::array<ULONG, 19> MailTrafficCounters(const MailTrafficTaskStatistics& r) noexcept {
    std::array<ULONG, 19> counters{};
    AddScanCounters(r.Scan, counters.data());
    const ULONG own[] = {r.Deleted,         r.NotDeleted,      r.BackedUp,       r.NotBackedUp,
                         r.ScannedOverSmtp, r.ScannedOverPop3, r.ScannedOverImap};
    // The 7 values land at positions 12 to 18 and fill the array exactly. Another field needs a
    // larger array here, in the declarations and in the unpackers, or the copy runs past the end.
    std::copy(std::begin(own), std::end(own), counters.begin() + 12);
    return counters;
}

std::array<ULONG, 17> WebTrafficCounters(const WebTrafficTaskStatistics& r) noexcept {
    std::array<ULONG, 17> counters{};
    AddScanCounters(r.Scan, counters.data());
    const ULONG own[] = {r.PhishingDetected, r.ResourcesChecked, r.DownloadsBlocked,
                         r.ScannedOverHttp, r.ScannedOverFtp};
    // The 5 values take positions 12 to 16, so position 12 means PhishingDetected here but Deleted
    // in the mail counters.
    std::copy(std::begin(own), std::end(own), counters.begin() + 12);
    return counters;
}

bool UnpackMailTrafficCounters(const VARIANT& reply, std::array<ULONG, 19>& out) noexcept {
    MailTrafficTaskStatistics record;
    if (!FromVariant(reply, record)) return false;
    out = MailTrafficCounters(record);
    return true;
}

bool UnpackWebTrafficCounters(const VARIANT& reply, std::array<ULONG, 17>& out) noexcept {
    WebTrafficTaskStatistics record;
    if (!FromVariant(reply, record)) return false;
    out = WebTrafficCounters(record);
    return true;
}

// shown_ takes its size from the member rows_, not from the moved-from parameter. This relies on
// rows_ being declared before shown_ in the class.
CTrafficStatisticsPage::CTrafficStatisticsPage(const ConnectionHolder& connection, int taskType,
                                               UINT nameText,
                                               std::vector<TrafficStatisticsRow> rows,
                                               std::size_t highlighted)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, 0, GUID_NULL),
      taskType_(taskType),
      nameText_(nameText),
      rows_(std::move(rows)),
      highlighted_(highlighted),
      shown_(rows_.size(), 0) {}

CTrafficStatisticsPage::~CTrafficStatisticsPage() {
    if (boldFont_ != nullptr) DeleteObject(boldFont_);
    if (images_ != nullptr) ImageList_Destroy(images_);
}

// For web counters with PhishingDetected at 5, row 3 gives amber; a nonzero row 0 gives red. The
// mail page highlights only rows 0 to 2, so it never reaches the amber case.
COLORREF CTrafficStatisticsPage::HighlightOf(std::size_t row) const noexcept {
    if (row >= highlighted_ || row >= shown_.size() || shown_[row] == 0) return 0;
    return row == 3 ? kAmber : kRed;
}

void CTrafficStatisticsPage::SetCounters(const std::vector<ULONG>& counters, HRESULT state) {
    // The old values are kept to find the rows whose highlight changes.
    const std::vector<ULONG> before = shown_;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        const auto index = static_cast<std::size_t>(rows_[row].counter);
        // A position beyond the vector reads as 0, so the empty vector passed by Reset and by the
        // failure paths clears every row.
        shown_[row] = index < counters.size() ? counters[index] : 0;
    }
    state_ = state;
    // Values set before the window exists are only stored; OnInitDialog shows them later.
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    ShowValues();
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    bool redrawn = false;
    for (std::size_t row = 0; row < highlighted_ && row < rows_.size(); ++row) {
        // Only a change between zero and nonzero alters the colour: 0 to 4 redraws the row here,
        // while 4 to 9 does not.
        if ((before[row] == 0) == (shown_[row] == 0)) continue;
        ::SendMessageW(list, LVM_REDRAWITEMS, row, row);
        redrawn = true;
    }
    if (redrawn) ::UpdateWindow(list);
}

LRESULT CTrafficStatisticsPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                             BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    detail::MakeListFonts(list, normalFont_, boldFont_);
    detail::MakeErrorImages(images_);
    ::SetDlgItemTextW(m_hWnd, kNameId, LoadText(nameText_).c_str());
    // The rows come before ShowValues because its failure branch returns at once when rowsBuilt_
    // is false. A failure stored before the dialog opened would otherwise show no error line.
    BuildRows();
    ShowValues();
    detail::StartRefreshTimer(m_hWnd, connection(), kTimerId, kPeriodLocal, kPeriodRemote);
    HideCancelButton();
    return TRUE;
}

// Runs at start and again when statistics return after an error line, so it first clears what the
// list held.
void CTrafficStatisticsPage::BuildRows() {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    ::SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    detail::SetListStyleBit(list, LVS_NOCOLUMNHEADER, false);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    const LRESULT columns = header != nullptr ? ::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) : 0;
    // An existing first column is retitled and resized in place; only the later columns are
    // removed and added again.
    if (columns > 0) {
        const std::wstring title = LoadText(kNameColumnText);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<LPWSTR>(title.c_str());
        column.cx = 200;
        ::SendMessageW(list, LVM_SETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    } else {
        detail::InsertListColumn(list, 0, kNameColumnText, 200);
    }
    // The higher index goes first. Deleting column 1 first would move column 2 into its place, and
    // the second call would then miss it.
    if (columns > 2) ::SendMessageW(list, LVM_DELETECOLUMN, 2, 0);
    if (columns > 1) ::SendMessageW(list, LVM_DELETECOLUMN, 1, 0);
    detail::InsertListColumn(list, 1, kValueColumnText, 150);
    // Each row is inserted at its table position, so the list's item index is also the index into
    // shown_ for values and colours.
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        detail::InsertListRow(list, static_cast<int>(row), LoadText(rows_[row].text), -1);
    }
    rowsBuilt_ = true;
}

void CTrafficStatisticsPage::ShowValues() {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    if (!FAILED(state_)) {
        // Rows are missing here after an error line, so the first good reply rebuilds them.
        if (!rowsBuilt_) BuildRows();
        ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            // Painting is off during the loop so that the list repaints once, through the
            // InvalidateRect that follows, not once per value.
            detail::SetListValue(list, row, shown_[row]);
        }
        ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(list, nullptr, TRUE);
        return;
    }
    // The error line, once per failure.
    if (!rowsBuilt_) return;
    // Clearing the flag makes later failures return above, stops highlight colours on the error
    // line and makes the next success rebuild the rows. The first failure's text therefore stays
    // until then.
    rowsBuilt_ = false;
    const std::wstring computer = connection() && connection()->GetImpl() != nullptr
                                      ? connection()->GetComputerName()
                                      : std::wstring();
    const std::wstring text =
        LoadText(kNoDataText) + L" (" + GetErrorMessage(state_, nullptr, computer) + L")";
    detail::ShowErrorRow(list, images_, normalFont_, text, 200);
}

// Writes the ids only on success. Both handlers call it afresh, so no task id is held between
// messages.
bool CTrafficStatisticsPage::FindTask(GUID& taskId, GUID& runtimeId) const {
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    TaskListEntry entry;
    if (!connection()->GetTaskListCache().FindTaskByType(taskType_, entry)) return false;
    taskId = entry.Info.PersistentInfo.PersistentTaskId;
    runtimeId = entry.Info.RuntimeInfo.RuntimeTaskId;
    return true;
}

LRESULT CTrafficStatisticsPage::OnTimer(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    if (wparam != kTimerId) {
        // Marking the message unhandled lets the message map pass other timers on to the base
        // class.
        handled = FALSE;
        return 0;
    }
    GUID taskId = GUID_NULL;
    GUID runtimeId = GUID_NULL;
    try {
        if (FindTask(taskId, runtimeId)) {
            // This call takes the runtime id first, while the cache's GetTaskStatistics takes the
            // task id first. Both are GUIDs, so the compiler would not notice a swap.
            connection()->GetTaskStatistics(runtimeId, taskId, taskType_, m_hWnd);
        }
    } catch (...) {
        // The next tick asks again.
    }
    return 0;
}

LRESULT CTrafficStatisticsPage::OnStatisticsReady(UINT, WPARAM, LPARAM, BOOL&) {
    try {
        GUID taskId = GUID_NULL;
        GUID runtimeId = GUID_NULL;
        if (!FindTask(taskId, runtimeId)) return 0;
        platform::unique_variant reply;
        HRESULT hr = S_OK;
        // The ready message's own parameters are ignored; the reply comes from the cache. When the
        // cache has none, the page keeps what it shows.
        if (!connection()->GetTaskListCache().GetTaskStatistics(taskId, runtimeId, reply.get(),
                                                                &hr)) {
            return 0;
        }
        std::vector<ULONG> counters;
        if (FAILED(hr)) {
            SetCounters({}, hr);
        } else if (!Unpack(*reply.get(), counters)) {
            // A reply that does not read is a failure, not zero counters.
            SetCounters({}, E_FAIL);
        } else {
            SetCounters(counters, S_OK);
        }
    } catch (...) {
        // The page keeps what it showed.
    }
    return 0;
}

LRESULT CTrafficStatisticsPage::OnCustomDraw(int, LPNMHDR header, BOOL&) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    // While the error line is shown, item 0 is not the first counter, so no highlight is looked
    // up. HighlightOf also returns 0 for an index out of range.
    const COLORREF colour =
        rowsBuilt_ ? HighlightOf(static_cast<std::size_t>(draw->nmcd.dwItemSpec)) : 0;
    return detail::DrawStatisticsRow(*draw, colour, normalFont_, boldFont_);
}

CMailStatisticsPage::CMailStatisticsPage(const ConnectionHolder& connection)
    : CTrafficStatisticsPage(connection, 0x1005, 750, MailRows(), 3) {}

void CMailStatisticsPage::SetStatistics(const MailTrafficTaskStatistics& statistics,
                                        HRESULT state) {
    SetCounters(AsVector(MailTrafficCounters(statistics)), state);
}

bool CMailStatisticsPage::Unpack(const VARIANT& reply, std::vector<ULONG>& counters) const {
    std::array<ULONG, 19> values{};
    if (!UnpackMailTrafficCounters(reply, values)) return false;
    counters = AsVector(values);
    return true;
}

// The count of 4 brings row 3 under the highlight, the row that gets amber.
CWebTrafficStatPage::CWebTrafficStatPage(const ConnectionHolder& connection)
    : CTrafficStatisticsPage(connection, 0x1004, 692, WebRows(), 4) {}

void CWebTrafficStatPage::SetStatistics(const WebTrafficTaskStatistics& statistics, HRESULT state) {
    SetCounters(AsVector(WebTrafficCounters(statistics)), state);
}

// The vector lets the base class handle 17 or 19 counters alike. It is assigned only after the
// reply was read.
bool CWebTrafficStatPage::Unpack(const VARIANT& reply, std::vector<ULONG>& counters) const {
    std::array<ULONG, 17> values{};
    if (!UnpackWebTrafficCounters(reply, values)) return false;
    counters = AsVector(values);
    return true;
}

}  // namespace Orvex
