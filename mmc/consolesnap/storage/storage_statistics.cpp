// The storages' statistics pages, and the storage node's two sheets.
#include "storage_statistics.h"

#include "oas_node.h"
#include "quarantine_node.h"
#include "sheet_pages.h"
#include "statistics_list.h"
#include "task_node_support.h"
#include "wait_dialog.h"

#include "connector/connector.h"
#include "consolesnap/module.h"

#include "com/owners.h"
#include "controls/list_view.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/timer.h"
#include "user/window.h"

#include <array>
#include <span>

namespace Orvex {

namespace {

constexpr int kWaitStatistics = 28;
constexpr UINT kQuarantineSheetTitle = 220;
constexpr UINT kBackupSheetTitle = 221;

// A row of the list: its name and the counter it shows, by key; sizes in bytes as byte sizes.
struct Row {
    UINT text;
    int key;
};
// The order here is the order on screen. BuildRows inserts the names and ShowValues fills the
// values by walking the same table, so row 1 of the quarantine list is key 2, the size, while in
// the backup list the size is row 0.
constexpr std::array<Row, 5> kQuarantineRows = {{{214, 4}, {215, 2}, {216, 5}, {217, 6}, {219, 1}}};
constexpr std::array<Row, 2> kBackupRows = {{{222, 2}, {223, 1}}};

// A key without a case of its own falls to Counter3. The keys in the two tables above all have a
// case, so a new row with a mistyped key would show Counter3 instead of failing.
ULONG CounterByKey(const StorageStatistics& counters, int key) {
    switch (key) {
        case 1:
            return counters.ObjectCount;
        case 2:
            return counters.StorageSize;
        case 4:
            return counters.SuspiciousObjects;
        case 5:
            return counters.FalseAlarms;
        case 6:
            return counters.Disinfected;
        default:
            return counters.Counter3;
    }
}

}  // namespace

CStorageStatPage::CStorageStatPage(int storageType, const ConnectionHolder& connection)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, 0, GUID_NULL),
      storageType_(storageType) {}

// images_ starts null and the page can be destroyed before its window was made, so the list is
// freed only when there is one.
CStorageStatPage::~CStorageStatPage() {
    if (images_ != nullptr) ImageList_Destroy(images_);
}

// The values are stored before the window check: AddStatisticsPage calls this while the page has
// no window yet, and OnInitDialog then shows what was stored. With a window the list is redrawn at
// once.
void CStorageStatPage::SetCounters(const StorageStatistics& counters, HRESULT hr) {
    counters_ = counters;
    hr_ = hr;
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    ShowValues();
}

// Picks the record type by storage type and keeps its Storage part. With a failed hr the blob is
// not touched and default counters go along with the failure, which ShowValues checks first.
void CStorageStatPage::SetStatisticsBlob(const VARIANT& blob, HRESULT hr) {
    StorageStatistics counters;
    if (SUCCEEDED(hr)) {
        bool read = false;
        if (storageType_ == 1) {
            QuarantineStatistics record;
            read = FromVariant(blob, record);
            counters = record.Storage;
        } else {
            BackupStatistics record;
            read = FromVariant(blob, record);
            counters = record.Storage;
        }
        // Counters that do not read are not shown as zeros.
        if (!read) hr = E_FAIL;
    }
    SetCounters(counters, hr);
}

// The images are made before the first ShowValues because the error row uses them.
LRESULT CStorageStatPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    detail::MakeErrorImages(images_);
    // No task name here: the list moves up into the place of the name's label and edit.
    const HWND label = ::GetDlgItem(m_hWnd, kNameLabel);
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    RECT top{};
    RECT area{};
    // GetWindowRect gives screen coordinates and SetWindowPos takes the parent's client
    // coordinates, hence the mapping; a RECT is mapped as two points. The bottom edge stays: with
    // the label at 10 and the list from 60 to 200, the list ends up at 10 with height 190.
    if (label != nullptr && list != nullptr && ::GetWindowRect(label, &top) &&
        ::GetWindowRect(list, &area)) {
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&top), 2);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
        ::SetWindowPos(list, nullptr, area.left, top.top, area.right - area.left,
                       area.bottom - top.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::ShowWindow(label, SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, kNameId), SW_HIDE);
    // Must come before ShowValues. It sets rowsShown_, and with a failed hr_ ShowValues returns
    // early while that is false, so the error row would not appear.
    BuildRows();
    ShowValues();
    detail::StartRefreshTimer(m_hWnd, connection(), kTimerId, kPeriodLocal, kPeriodRemote);
    HideCancelButton();
    return TRUE;
}

// Inserts the names only; the values are ShowValues' work. Resetting the columns first lets it
// also replace an error row when counters come back.
void CStorageStatPage::BuildRows() {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    detail::ResetStatisticsColumns(list, 200, 150);
    const std::span<const Row> rows = storageType_ == 1 ? std::span<const Row>(kQuarantineRows)
                                                        : std::span<const Row>(kBackupRows);
    int index = 0;
    for (const Row& row : rows) detail::InsertListRow(list, index++, LoadText(row.text), -1);
    rowsShown_ = true;
}

// The list is in one of two states, kept in rowsShown_: counter rows or one error row. The rows
// are rebuilt only on a change of state, so a normal refresh just rewrites the texts of the value
// column.
void CStorageStatPage::ShowValues() {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    if (FAILED(hr_)) {
        // A further failure leaves the error row as it is.
        if (!rowsShown_) return;
        rowsShown_ = false;
        const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0));
        detail::ShowErrorRow(list, images_, font, detail::NoDataText(connection(), hr_), 200);
        return;
    }
    if (!rowsShown_) BuildRows();
    // Made on first need and kept for later refreshes. If there is none, the size is shown as a
    // plain number by the other branch below.
    if (!texts_) texts_ = detail::TaskTexts();
    const std::span<const Row> rows = storageType_ == 1 ? std::span<const Row>(kQuarantineRows)
                                                        : std::span<const Row>(kBackupRows);
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    std::size_t index = 0;
    for (const Row& row : rows) {
        const ULONG value = CounterByKey(counters_, row.key);
        if (row.key == 2 && texts_) {
            detail::SetListText(list, index++, texts_->ByteSizeText(static_cast<LONGLONG>(value)));
        } else {
            detail::SetListValue(list, index++, value);
        }
    }
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

// Asks for fresh counters and shows nothing itself. The reply arrives as WM_APP + 8, and
// OnStatisticsReady takes the data from the cache. Clearing handled passes foreign timers on to
// the base page's map.
LRESULT CStorageStatPage::OnTimer(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    if (wparam != kTimerId) {
        handled = FALSE;
        return 0;
    }
    // Called from the window procedure, which an exception must not leave.
    try {
        if (connection() && connection()->GetImpl() != nullptr) {
            connection()->GetAppStatistics(m_hWnd, Section());
        }
    } catch (...) {
        // The next tick asks again.
    }
    return 0;
}

// The message's parameters are not used: the blob and its result are read from the state cache
// under the same section that OnTimer asked for.
LRESULT CStorageStatPage::OnStatisticsReady(UINT, WPARAM, LPARAM, BOOL&) {
    try {
        if (!connection() || connection()->GetImpl() == nullptr) return 0;
        platform::unique_variant blob;
        HRESULT hr = S_OK;
        connection()->GetImpl()->GetServiceStateCache().GetAppStatistics(Section(), blob.get(),
                                                                         &hr);
        SetStatisticsBlob(*blob.get(), hr);
    } catch (...) {
        // The page keeps what it showed.
    }
    return 0;
}

// ---- The storage node's sheets.

HRESULT CQuarantineNode::ShowStatistics(CSnapInObjectRootBase* snapIn) {
    return ShowSheet(detail::CommandConsole(snapIn, m_console), true);
}

void CQuarantineNode::ShowProperties(IConsole* console) {
    static_cast<void>(ShowSheet(console, false));
}

HRESULT CQuarantineNode::ShowSheet(IConsole* console, bool statistics) {
    // The caller may have no console to give; the node's own one is the fallback, and without
    // either there is nowhere to open a sheet.
    if (console == nullptr) console = m_console;
    if (console == nullptr) return E_FAIL;
    platform::com_ptr<IDataObject> object;
    if (FAILED(GetDataObject(object.put(), CCT_SCOPE)) || !object) return E_FAIL;
    // Both sheets go by the node as their cookie: while either is open, neither opens anew.
    if (detail::FindItemSheet(console, *this, object.get())) return S_OK;
    const std::wstring title =
        statistics ? LoadText(m_storageType == 1 ? kQuarantineSheetTitle : kBackupSheetTitle)
                   : std::wstring(m_bstrDisplayName);
    // The statistics sheet changes nothing, so it has no Apply button, and MMC adds no
    // "Properties" to its title. The other sheet passes just the node's name and keeps both.
    const DWORD options = statistics ? MMC_PSO_NOAPPLYNOW | MMC_PSO_NO_PROPTITLE : 0;
    return detail::OpenItemSheet(
        console, *this, object.get(), title, options,
        [this, statistics](LPPROPERTYSHEETCALLBACK callback) {
            // The data object type is what tells the two sheets apart when the pages are created.
            static_cast<void>(CreatePropertyPages(callback, 0, nullptr,
                                                  statistics ? CCT_UNINITIALIZED : CCT_SCOPE));
        });
}

// Without a cache no page is added and the result is still S_OK. With one, the page is added even
// if the statistics failed, since it can show the error itself.
HRESULT CQuarantineNode::AddStatisticsPage(LPPROPERTYSHEETCALLBACK callback) {
    CServiceStateCache* cache = Cache();
    if (cache == nullptr) return S_OK;
    // Has to match CStorageStatPage::Section, or the page's later refreshes would read another
    // entry than this first one.
    const int section = m_storageType == 1 ? 2 : 3;
    {
        // The modal wait comes before the cache is read; its own result is not used, as hr from
        // the cache decides what the page shows.
        CWaitDlg wait(m_connection.Connector().get(), kWaitStatistics, 0, GUID_NULL, section,
                      std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    platform::unique_variant blob;
    HRESULT hr = S_OK;
    cache->GetAppStatistics(section, blob.get(), &hr);
    CStorageStatPage* page = nullptr;
    if (m_storageType == 1) {
        page = new CQuarStatPage(m_connection);
    } else {
        page = new CBackupStatPage(m_connection);
    }
    page->SetStatisticsBlob(*blob.get(), hr);
    static_cast<void>(detail::AddPage(callback, page));
    return S_OK;
}

}  // namespace Orvex
