/*
 * Shows either the task reports or the audit journal as a list control in the result pane, and
 * serves that control as its row source. Opening the view runs a query made from the filter and
 * sorting behind a wait dialog, and the outcome comes back through a numbered slot of the
 * connection's service state cache. The order matters: the view type is settled first, then the
 * control is initialised, then the show notification counts the rows; hiding the view empties the
 * slots and saves the control's state for the next opening. The control calls back for rows,
 * deletion, sorting and filters, and changes there lead to a posted refresh that opens the view
 * again.
 */
#include "report_node.h"

#include "list_node_support.h"
#include "query_dialog.h"
#include "task_node_support.h"
#include "wait_dialog.h"

#include "basalt/opl/variant_rows.h"
#include "basalt/util/uuid_wrapper.h"
#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/task_info_ser.h"

#include "com/bstr_text.h"
#include "kernel/owners.h"
#include "kernel/sync.h"
#include "kernel/text_conversion.h"
#include "user/message_box.h"
#include "user/window.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <string_view>
#include <vector>

namespace Orvex {

namespace {

constexpr UINT kTaskReportsName = 117;
constexpr UINT kAuditName = 325;
constexpr UINT kCaptionText = 141;
constexpr UINT kLoadFailedText = 165;
constexpr UINT kLoadingText = 230;
constexpr UINT kDataFailedText = 231;
constexpr UINT kCreateFailedText = 267;
constexpr UINT kDeleteFailedText = 327;
constexpr UINT kClearTaskReportsText = 333;
constexpr UINT kReasonText = 423;
constexpr UINT kDeleteQuestionText = 466;
constexpr UINT kSaveAuditText = 570;
constexpr UINT kNoTaskReportText = 835;
constexpr UINT kPeriodText = 906;

// Sent by PostRefresh to the connection's notification window, so the number has to agree with
// what that window handles.
constexpr UINT kRefreshViewRequest = WM_APP + 12;

// Commands.
constexpr UINT kCmdFilter = 32797;
constexpr UINT kCmdClear = 32811;
constexpr UINT kCmdClearFilter = 32831;
constexpr UINT kCmdFilterButton = 32842;
constexpr UINT kCmdExport = 32844;

constexpr UINT kTaskReportsMenu = 244;
constexpr UINT kAuditMenu = 250;

// Wait dialog kinds.
constexpr int kWaitLoad = 13;
constexpr int kWaitRows = 14;
constexpr int kWaitDelete = 16;
constexpr int kWaitClear = 17;

// Report slots and their operations.
constexpr int kRunSlot = 1;
constexpr int kOpenedOperation = 1;
constexpr int kRowsOperation = 3;
constexpr int kDeleteOperation = 4;

// Class id of MMC's own message view, which takes the place of the list control when loading
// failed.
constexpr const wchar_t* kMessageViewName = L"{80F94176-FCCC-11D2-B991-00C04F8ECD78}";

// The same id is spelled out as text in m_SZNODETYPE and again in FillData; all three have to
// change together.
constexpr GUID kTaskReportsNodeType = {
    0x8C21C4A4, 0xDA35, 0x4A4B, {0xB0, 0x8B, 0x8B, 0xEA, 0xED, 0x3E, 0xFF, 0xCC}};
constexpr GUID kAuditNodeType = {
    0xCE8D0225, 0xA6E2, 0x4F90, {0xBF, 0x29, 0xD3, 0xC3, 0xCE, 0x5B, 0x76, 0x6B}};

// ReportSorting returns this text without checking it, so its key has to stay in the column table
// of the same kind.
const wchar_t* DefaultSorting(int kind) {
    return kind == CReportNode::kTaskReports ? L"completion_time,d" : L"evttime,d";
}

// The column keys of a kind's list: the columns of its records' table.
constexpr std::array<std::wstring_view, 11> kTaskColumns = {
    L"rtid", L"ptid",  L"status",   L"start_time",  L"completion_time", L"name",
    L"type", L"state", L"category", L"run_as_user", L"severity"};
constexpr std::array<std::wstring_view, 18> kAuditColumns = {L"severity",
                                                             L"username",
                                                             L"host",
                                                             L"block_till",
                                                             L"evttime",
                                                             L"evttype",
                                                             L"srctype",
                                                             L"section",
                                                             L"reason",
                                                             L"task_name",
                                                             L"objname",
                                                             L"task_state",
                                                             L"task_state_prev",
                                                             L"errcode",
                                                             L"storage_operation",
                                                             L"kbid",
                                                             L"btrace",
                                                             L"wstring"};

// The match is exact and case-sensitive: "name" is a task report key, "Name" is not. A kind other
// than the task reports is looked up in the audit table.
bool IsColumnKey(int kind, std::wstring_view key) {
    const auto has = [key](const auto& columns) {
        return std::find(columns.begin(), columns.end(), key) != columns.end();
    };
    return kind == CReportNode::kTaskReports ? has(kTaskColumns) : has(kAuditColumns);
}

// Allocates by length, so the text is not cut at an embedded null character, and empty text gives
// an empty BSTR rather than a null one. If the allocation fails the holder contains null.
platform::unique_bstr Bstr(const std::wstring& text) {
    return platform::unique_bstr(SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size())));
}

}  // namespace

// Splits at the first comma and accepts the text when the left part is a column key of this kind
// and the right part is exactly "a" or "d". For task reports "name,a" comes back unchanged, while
// "evttime,d" (an audit column) and "name,a,x" (whose direction reads "a,x") both become
// "completion_time,d". The result is thus a sorting the kind's table knows, whatever the control
// or a caller supplied.
std::wstring ReportSorting(int kind, const std::wstring& sorting) {
    const std::size_t comma = sorting.find(L',');
    if (comma != std::wstring::npos) {
        const std::wstring_view key = std::wstring_view(sorting).substr(0, comma);
        const std::wstring_view direction = std::wstring_view(sorting).substr(comma + 1);
        if ((direction == L"a" || direction == L"d") && IsColumnKey(kind, key)) return sorting;
    }
    return DefaultSorting(kind);
}

// These statics describe the task reports alone. One class serves two node types, so FillData
// picks the values by m_kind instead of relying on them.
const GUID* CReportNode::m_NODETYPE = &kTaskReportsNodeType;
const OLECHAR* CReportNode::m_SZNODETYPE = L"8C21C4A4-DA35-4a4b-B08B-8BEAED3EFFCC";
const OLECHAR* CReportNode::m_SZDISPLAY_NAME = L"Rep";
const CLSID* CReportNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

CReportNode::CReportNode() { SetReportKind(kTaskReports); }

// Drops the control without calling Deinit, so filters, sorting and columns are not saved here;
// that happens when OnShow hides the view.
CReportNode::~CReportNode() { ReleaseControl(); }

// Any value other than kAudit becomes kTaskReports, so m_kind has two possible values and the
// two-way tests on it elsewhere cover both.
void CReportNode::SetReportKind(int kind) {
    m_kind = kind == kAudit ? kAudit : kTaskReports;
    SetNameText(m_kind == kTaskReports ? kTaskReportsName : kAuditName);
    // Keeps the audit node from having an empty name when the string resource yields no text.
    if (m_kind == kAudit && LoadText(kAuditName).empty()) m_bstrDisplayName = L"Audit";
}

// Returns null while there is no connection or the connection has no implementation, so callers
// test it first. A non-null result also tells them that m_connection can be used for the connector
// calls that follow. The cache belongs to the connection and is not owned here.
CServiceStateCache* CReportNode::Cache() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return &m_connection->GetImpl()->GetServiceStateCache();
}

// The refresh is posted because it is mostly asked for inside a call from the list control.
// Reopening the view releases that control, so the call has to return before the refresh is
// carried out.
void CReportNode::PostRefresh() const {
    detail::PostToNotifyWindow(m_connection, kRefreshViewRequest, ListType());
}

std::wstring CReportNode::ErrorText(HRESULT hr) const {
    HWND window = m_connection && m_connection->GetImpl() != nullptr
                      ? m_connection->GetImpl()->GetNotifyWindow()
                      : nullptr;
    return GetErrorMessage(hr, window, std::wstring());
}

void CReportNode::ShowError(const std::wstring& text) const {
    detail::ShowNodeError(m_console, text);
}

// Callbacks from the list control have no console at hand and pass null, which selects the one
// OnShow stored.
void CReportNode::UpdateStatusBar(IConsole* console, const std::wstring& message) const {
    detail::ShowRowCount(console != nullptr ? console : m_console, message, m_shownCount);
}

// Afterwards the commands that need m_list return E_FAIL, and the menu and toolbar treat the empty
// m_control as no open view.
void CReportNode::ReleaseControl() noexcept {
    m_list.reset();
    m_control.reset();
}

// Moves a request left in the cache into the pending fields, where OnInitOcx picks it up once the
// list exists. A task or run that is not a string leaves the earlier pending text in place, while
// the type is overwritten regardless. The type travels in an HRESULT parameter but is used as a
// plain number.
void CReportNode::TakeReportRequest() {
    CServiceStateCache* cache = Cache();
    if (cache == nullptr) return;
    platform::unique_variant task;
    platform::unique_variant run;
    HRESULT type = 0;
    cache->GetTransferData(task.put(), run.put(), &type);
    if (task->vt == VT_BSTR) m_pendingTask.assign(platform::BstrView(task->bstrVal));
    if (run->vt == VT_BSTR) m_pendingRun.assign(platform::BstrView(run->bstrVal));
    m_pendingType = static_cast<long>(type);
}

// With no filter and no sorting set, a task reports node yields "(){completion_time,d}".
std::wstring CReportNode::QueryText() const {
    return L"(" + m_filter + L"){" + ReportSorting(m_kind, m_sorting) + L"}";
}

// ---- The view.

HRESULT CReportNode::GetResultViewType(LPOLESTR* viewType, long* options) {
    if (viewType == nullptr || options == nullptr) return E_INVALIDARG;
    // A failed row request has already put its error into m_lastResult. This one opening skips the
    // query, which might succeed and hide that error, and shows the message view. Dropping the
    // flag lets the opening after it load again.
    if (m_keepState) {
        m_keepState = false;
    } else if (CServiceStateCache* cache = Cache()) {
        // Written back so that OnInitOcx gives the control the same sorting the query used,
        // including a default that replaced an unknown one.
        m_sorting = ReportSorting(m_kind, m_sorting);
        {
            CWaitDlg wait(m_connection.Connector().get(), kWaitLoad, m_kind, GUID_NULL, 0,
                          QueryText());
            wait.DoModal(GetActiveWindow());
        }
        // Dropped before the slot is read, so nothing of the previous view remains if the new load
        // brought no data.
        m_report.reset();
        m_listData.reset();
        // Starts as a failure, so a slot that supplies no result counts as a failed load.
        int result = E_FAIL;
        cache->GetReportSlot(m_kind, nullptr, &result, m_listData.put(), m_report.put());
        m_lastResult = static_cast<HRESULT>(result);
    } else {
        m_lastResult = E_UNEXPECTED;
    }
    // Records which control the console is about to create. OnInitOcx, OnShow and the menu and
    // toolbar states rely on it to tell the message view from the list.
    m_loadFailed = FAILED(m_lastResult);
    return detail::ControlViewType(m_loadFailed ? kMessageViewName : kQBList2ViewName, viewType,
                                   options);
}

HRESULT CReportNode::OnInitOcx(IUnknown* control) {
    if (control == nullptr) return E_INVALIDARG;
    // Held for the message view as well, so a set m_control does not prove there is a list; m_list
    // does.
    m_control = platform::com_ptr<IUnknown>(control);
    if (m_loadFailed) {
        detail::ShowOpenFailure(control, kCreateFailedText, ErrorText(m_lastResult));
        return S_OK;
    }
    platform::com_ptr<IQBList2> list;
    if (FAILED(control->QueryInterface(IID_IQBList2, list.put_void())) || !list) return E_FAIL;
    m_list = list;
    platform::unique_variant columns;
    if (m_connection) {
        // The column layout is optional: a failed read is ignored and Init receives the variant as
        // it is. OnShow stores the layout under the same list type when the view closes.
        static_cast<void>(m_connection.Connector()->GetStoredValue(ListType(), columns.put()));
    }
    const platform::unique_bstr sorting = Bstr(m_sorting);
    // Hands the node to the control as its row source, so callbacks such as GetRows may arrive
    // from here on. The saved filters are those that Deinit returned when the view was last
    // hidden.
    static_cast<void>(list->Init(ListType(), static_cast<IQBDataRetriever*>(this),
                                 *m_savedFilters.get(), sorting.get(), *columns.get()));
    // The audit list is given just a row count, 0 unless the data is a VT_I4, and GetRowsByRange
    // can then serve its rows by position. The task reports list gets the loaded ids themselves
    // through SetNewData.
    if (m_kind == kAudit) {
        static_cast<void>(
            list->SetNewCount(m_listData->vt == VT_I4 ? static_cast<long>(m_listData->lVal) : 0));
        return S_OK;
    }
    static_cast<void>(list->SetNewData(*m_listData.get()));
    // Comes after SetNewData, so the list already has its data when it is asked to open a
    // particular report.
    if (HasPendingRequest()) {
        const platform::unique_bstr task = Bstr(m_pendingTask);
        const platform::unique_bstr run = Bstr(m_pendingRun);
        if (FAILED(list->OpenLatestTaskReport2(task.get(), run.get(), m_pendingType))) {
            MessageBoxW(GetActiveWindow(), LoadText(kNoTaskReportText).c_str(),
                        LoadText(kCaptionText).c_str(), MB_OK | MB_ICONINFORMATION);
        }
        // Cleared whether or not the report opened, so that a later opening of the view does not
        // repeat the request.
        m_pendingTask.clear();
        m_pendingRun.clear();
        m_pendingType = 0;
    }
    return S_OK;
}

HRESULT CReportNode::OnShow(IConsole* console, LPARAM show) {
    if (show != 0) {
        if (console == nullptr || m_loadFailed) return S_OK;
        if (m_kind == kAudit) {
            m_shownCount = m_listData->vt == VT_I4 ? static_cast<long>(m_listData->lVal) : 0;
        } else {
            // The loaded data is a set of row ids here, and their number is the row count. A
            // variant that does not convert counts as 0 rows.
            std::vector<long long> ids;
            m_shownCount = basalt::opl::VariantToRowIds(*m_listData.get(), ids)
                               ? static_cast<long>(ids.size())
                               : 0;
        }
        // Kept for later calls that bring no console, such as the status bar updates of
        // GetRowsByRange.
        m_console = console;
        UpdateStatusBar(console, std::wstring());
        return S_OK;
    }
    if (!m_loadFailed) {
        if (CServiceStateCache* cache = Cache()) {
            const platform::unique_variant empty;
            // Empties the node's own slot and that of a run opened from the list, so the cache
            // holds no report data for a view that is gone. The node's own m_report is released
            // right after.
            for (const int slot : {m_kind, kRunSlot}) {
                cache->SetReportObject(slot, nullptr);
                cache->SetReportSlot(slot, kRowsOperation, S_OK, *empty.get());
            }
        }
        m_report.reset();
        if (m_list) {
            m_savedFilters.reset();
            m_savedColumns.reset();
            platform::unique_bstr sorting;
            if (SUCCEEDED(
                    m_list->Deinit(m_savedFilters.put(), sorting.put(), m_savedColumns.put()))) {
                // Taken over only if Deinit succeeded; otherwise the previous sorting stays in
                // force for the next query.
                m_sorting.assign(platform::BstrView(sorting.get()));
            }
            if (m_connection) {
                platform::unique_variant kept;
                // release() gives up ownership to the call below, so a separate copy is handed
                // over and m_savedColumns stays with the node.
                static_cast<void>(VariantCopy(kept.get(), m_savedColumns.get()));
                m_connection.Connector()->SetStoredValue(ListType(), kept.release());
            }
        }
    }
    // Has to follow Deinit, which still needs the live list pointer.
    ReleaseControl();
    return S_OK;
}

// Selecting the node's own scope item makes the console ask for the result view again, and
// GetResultViewType then queries with the current filter and sorting. With a null console nothing
// happens and the result is still S_OK.
HRESULT CReportNode::OnRefresh(IConsole* console) {
    if (console != nullptr) static_cast<void>(console->SelectScopeItem(m_scopeDataItem.ID));
    return S_OK;
}

HRESULT CReportNode::FillData(CLIPFORMAT cf, LPSTREAM stream) {
    if (stream == nullptr) return E_POINTER;
    const bool tasks = m_kind == kTaskReports;
    if (cf == m_CCF_NODETYPE) {
        return platform::atl::WriteSnapInBytes(
            stream, tasks ? &kTaskReportsNodeType : &kAuditNodeType, sizeof(GUID));
    }
    if (cf == m_CCF_SZNODETYPE) {
        return platform::atl::WriteSnapInText(stream,
                                              tasks ? L"8C21C4A4-DA35-4a4b-B08B-8BEAED3EFFCC"
                                                    : L"CE8D0225-A6E2-4f90-BF29-D3C3CE5B766B");
    }
    if (cf == m_CCF_DISPLAY_NAME) {
        // The literals keep the name non-empty when the display name has no text.
        const wchar_t* name = !m_bstrDisplayName.empty() ? m_bstrDisplayName.c_str()
                              : tasks                    ? L"Rep"
                                                         : L"Audit";
        return platform::atl::WriteSnapInText(stream, name);
    }
    if (cf == m_CCF_SNAPIN_CLASSID) {
        return platform::atl::WriteSnapInBytes(stream, m_SNAPIN_CLASSID, sizeof(CLSID));
    }
    return DV_E_CLIPFORMAT;
}

// ---- Menus, toolbar and commands.

HRESULT CReportNode::AddMenuItems(LPCONTEXTMENUCALLBACK callback, long* allowed,
                                  DATA_OBJECT_TYPES) {
    if (callback == nullptr || allowed == nullptr) return E_INVALIDARG;
    return platform::atl::AddSnapInMenuItems(
        AtlResourceInstance(), m_kind == kTaskReports ? kTaskReportsMenu : kAuditMenu, callback,
        allowed,
        [](void* item, UINT id, LPWSTR text, UINT* flags) {
            // The void pointer has to be cast back to CSnapInItem*, the type passed below, before
            // going on to CReportNode. The class has several bases, so a direct cast to
            // CReportNode* could give a wrong address.
            static_cast<CReportNode*>(static_cast<CSnapInItem*>(item))
                ->UpdateMenuState(id, text, flags);
        },
        static_cast<CSnapInItem*>(this));
}

// Only adds the grayed bit and never clears it, so flags that arrive grayed stay that way.
void CReportNode::UpdateMenuState(UINT id, LPWSTR, UINT* flags) {
    if (flags == nullptr) return;
    // A message view counts as no view, because m_control is set for it too.
    const bool noView = m_loadFailed || !m_control;
    if ((id == kCmdFilter || id == kCmdClear || id == kCmdExport) && noView) *flags |= MF_GRAYED;
    if (id == kCmdClearFilter && (noView || m_filter.empty())) *flags |= MF_GRAYED;
}

// Answers one state per call: ENABLED follows the presence of a list view, CHECKED follows the
// filter, so the button looks pressed while a filter is set. Other states and other buttons yield
// FALSE.
BOOL CReportNode::UpdateToolbarButton(UINT id, BYTE state) {
    if (id != kCmdFilterButton) return FALSE;
    if (state == ENABLED) return !m_loadFailed && m_control ? TRUE : FALSE;
    if (state == CHECKED) return m_filter.empty() ? FALSE : TRUE;
    return FALSE;
}

HRESULT CReportNode::ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                                      CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event,
                                      LPARAM arg, LPARAM param, CSnapInObjectRootBase* object,
                                      DATA_OBJECT_TYPES type) {
    const HRESULT hr = CBaseNodeItem<CReportNode>::ControlbarNotify(
        controlbar, extend, toolbars, event, arg, param, object, type);
    // HIWORD(arg) of MMCN_SELECT is nonzero on selection and 0 on deselection. The states are set
    // after the base class has handled the event, and not when it failed.
    if (event == MMCN_SELECT && SUCCEEDED(hr) && HIWORD(arg) != 0) {
        detail::SetToolbarStates(
            toolbars, GetToolbarInfo(), [this](UINT id, MMC_BUTTON_STATE state) {
                return UpdateToolbarButton(id, static_cast<BYTE>(state)) != FALSE;
            });
    }
    return hr;
}

HRESULT CReportNode::Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES) {
    IConsole* console = detail::CommandConsole(snapIn, m_console);
    switch (static_cast<UINT>(id)) {
        case kCmdFilter:
            return ShowFilterDialog(console);
        case kCmdClearFilter:
            return ClearFilter(console);
        case kCmdFilterButton:
            // One button works as a switch: without a filter it opens the dialog, with one it
            // removes the filter. This agrees with the CHECKED state in UpdateToolbarButton.
            return m_filter.empty() ? ShowFilterDialog(console) : ClearFilter(console);
        case kCmdClear:
            return ClearReports(console);
        case kCmdExport:
            // The outcome is dropped for the menu command, whereas ClearReports calls ExportReport
            // itself and depends on it.
            static_cast<void>(ExportReport());
            return S_OK;
        default:
            return S_OK;
    }
}

HRESULT CReportNode::ShowFilterDialog(IConsole* console) {
    if (!m_list) return E_FAIL;
    int result = 0;
    platform::unique_bstr expression;
    // Only a result of 1 takes over the expression; after any other ending the filter and the view
    // stay as they were.
    if (SUCCEEDED(m_list->ShowFilterDialog(&result, m_savedFilters.get(), expression.put())) &&
        result == 1) {
        m_filter.assign(platform::BstrView(expression.get()));
        // The control's call has returned by now, so the refresh can run directly and need not be
        // posted.
        static_cast<void>(OnRefresh(console));
    }
    return S_OK;
}

HRESULT CReportNode::ClearFilter(IConsole* console) {
    if (!m_list) return E_FAIL;
    static_cast<void>(m_list->ClearFilter());
    // Without a filter the query would not change, so the reload is skipped. The text is cleared
    // before the refresh because QueryText reads it.
    if (!m_filter.empty()) {
        m_filter.clear();
        static_cast<void>(OnRefresh(console));
    }
    return S_OK;
}

HRESULT CReportNode::ExportReport() {
    if (!m_list) return E_FAIL;
    return m_list->ExportReport();
}

HRESULT CReportNode::ClearReports(IConsole* console) {
    HWND owner = nullptr;
    // The message boxes below accept a null owner, so a missing console or a failed call does not
    // stop the command.
    if (console == nullptr || FAILED(console->GetMainWindow(&owner))) owner = nullptr;
    const std::wstring caption = LoadText(kCaptionText);
    if (m_kind == kTaskReports) {
        if (MessageBoxW(owner, LoadText(kClearTaskReportsText).c_str(), caption.c_str(),
                        MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return S_OK;
        }
        if (!m_list) return E_FAIL;
        platform::unique_variant ids;
        if (FAILED(m_list->GetAllIDs(ids.put()))) return E_FAIL;
        // The user has just agreed to delete all reports, so the question in DeleteReports is
        // switched off for this one call and the earlier setting put back. ProcessItems is
        // noexcept, so the restoring line is reached even if the deletion fails.
        const bool confirm = m_confirmDelete;
        m_confirmDelete = false;
        const HRESULT hr = ProcessItems(0, *ids.get());
        m_confirmDelete = confirm;
        return hr;
    }
    const int answer = MessageBoxW(owner, LoadText(kSaveAuditText).c_str(), caption.c_str(),
                                   MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return S_OK;
    // Only a journal that was saved is cleared after "Да".
    if (answer == IDYES && ExportReport() != S_OK) return S_OK;
    CServiceStateCache* cache = Cache();
    if (cache == nullptr) return E_UNEXPECTED;
    {
        CWaitDlg wait(m_connection.Connector().get(), kWaitClear, kAudit, GUID_NULL, 0,
                      std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    int result = E_FAIL;
    // The wait dialog leaves the outcome in the audit slot; only the result is wanted, so the data
    // pointers are null.
    cache->GetReportSlot(kAudit, nullptr, &result, nullptr, nullptr);
    if (FAILED(static_cast<HRESULT>(result))) {
        ShowError(LoadText(kDeleteFailedText) + L" (" + ErrorText(static_cast<HRESULT>(result)) +
                  L")");
    } else if (m_control) {
        // Without an open view there is nothing to reload, and the next opening runs its own
        // query.
        static_cast<void>(OnRefresh(console));
    }
    return S_OK;
}

// ---- The row data source.

HRESULT CReportNode::GetRows(VARIANT varIDs, VARIANT* pvarRows) noexcept {
    if (pvarRows == nullptr) return E_INVALIDARG;
    // An exception leaving a noexcept method would end the process, so failures such as running
    // out of memory become an HRESULT here and in the other callbacks.
    try {
        CServiceStateCache* cache = Cache();
        if (cache == nullptr) return E_UNEXPECTED;
        // The slot works in both directions: the wanted ids go in before the wait dialog runs, and
        // the rows are read from the same slot afterwards.
        cache->SetReportSlot(m_kind, kRowsOperation, S_OK, varIDs);
        {
            CWaitDlg wait(m_connection.Connector().get(), kWaitRows, m_kind, GUID_NULL, 0,
                          std::wstring());
            wait.DoModal(GetActiveWindow());
        }
        int result = E_FAIL;
        platform::unique_variant data;
        cache->GetReportSlot(m_kind, nullptr, &result, data.put(), nullptr);
        const HRESULT hr = static_cast<HRESULT>(result);
        if (SUCCEEDED(hr)) return VariantCopy(pvarRows, data.get());
        // The control gets the failure code as the return value, and the posted refresh reopens
        // the view as a message with the same error.
        m_keepState = true;
        m_lastResult = hr;
        PostRefresh();
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CReportNode::GetRowsByRange(long nFirst, long nCount, VARIANT* pvarRows) noexcept {
    if (pvarRows == nullptr) return E_INVALIDARG;
    try {
        CServiceStateCache* cache = Cache();
        if (cache == nullptr) return E_UNEXPECTED;
        // On a task reports node a range concerns the records of the run opened by OpenTaskReport,
        // not the node's own list of reports.
        const int slot = m_kind == kAudit ? kAudit : kRunSlot;
        {
            const platform::unique_variant empty;
            // Has to be stored before the request is sent; later it could overwrite a result that
            // had already arrived.
            cache->SetReportSlot(slot, kRowsOperation, E_FAIL, *empty.get());
        }
        UpdateStatusBar(nullptr, LoadText(kLoadingText));
        // Manual-reset and unsignalled, and created before the request, so a command that finishes
        // before the wait begins is still noticed.
        platform::unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!event) return E_FAIL;
        m_connection.Connector()->GetReportRecords(nullptr, event.get(), slot, nFirst, nCount);
        // The connector sets the event once the command ran, and also when it drops the
        // command because the connection closed; the slot then still holds E_FAIL.
        if (WaitForSingleObject(event.get(), INFINITE) != WAIT_OBJECT_0) return E_FAIL;
        UpdateStatusBar(nullptr, std::wstring());
        int result = E_FAIL;
        platform::unique_variant data;
        // The rows are read once: they leave the slot.
        cache->TakeReportSlot(slot, &result, data.put());
        const HRESULT hr = static_cast<HRESULT>(result);
        if (SUCCEEDED(hr)) {
            // The assignment below overwrites the variant bit by bit, so its old content is freed
            // first; the caller therefore has to pass an initialised one. release() then moves the
            // rows to the caller without copying them.
            static_cast<void>(VariantClear(pvarRows));
            *pvarRows = data.release();
            return S_OK;
        }
        // A failed audit read replaces the whole view with the error. On a task reports node only
        // the opened run is affected, so the list stays and a message box reports the error.
        if (m_kind == kAudit) {
            m_keepState = true;
            m_lastResult = hr;
            PostRefresh();
        } else {
            MessageBoxW(GetActiveWindow(),
                        (LoadText(kDataFailedText) + L" (" + ErrorText(hr) + L")").c_str(),
                        LoadText(kCaptionText).c_str(), MB_OK | MB_ICONERROR);
        }
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CReportNode::SetSorting(BSTR strSorting) noexcept {
    try {
        // Stored unchecked; GetResultViewType and QueryText pass it through ReportSorting, so an
        // unknown column turns into the default there.
        m_sorting.assign(platform::BstrView(strSorting));
        PostRefresh();
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CReportNode::SetFilter(BSTR strFilter) noexcept {
    try {
        m_filter.assign(platform::BstrView(strFilter));
        // The filter takes effect when the posted refresh reopens the view; rows shown until then
        // belong to the old query.
        PostRefresh();
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CReportNode::ProcessItems(long nOperation, VARIANT varIDs) noexcept {
    try {
        // Operation 0 is deletion; other numbers are accepted without doing anything.
        return nOperation == 0 ? DeleteReports(varIDs) : S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CReportNode::DeleteReports(const VARIANT& ids) {
    if (m_confirmDelete) {
        const std::wstring question = LoadText(kDeleteQuestionText);
        CQueryDialog dialog(question.c_str(), true);
        if (dialog.DoModal(GetActiveWindow()) != IDYES) return S_OK;
        // Read only after "Yes", so ticking the box and then declining changes nothing. The choice
        // is held in this node object.
        m_confirmDelete = !dialog.doNotAskAgain;
    }
    CServiceStateCache* cache = Cache();
    if (cache == nullptr) return E_UNEXPECTED;
    // The ids to delete travel in the slot, so they have to be there before the wait dialog starts
    // the work.
    cache->SetReportSlot(m_kind, kDeleteOperation, S_OK, ids);
    {
        CWaitDlg wait(m_connection.Connector().get(), kWaitDelete, m_kind, GUID_NULL, 0,
                      std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    int result = E_FAIL;
    cache->GetReportSlot(m_kind, nullptr, &result, nullptr, nullptr);
    if (FAILED(static_cast<HRESULT>(result))) {
        ShowError(LoadText(kDeleteFailedText) + L" (" + ErrorText(static_cast<HRESULT>(result)) +
                  L")");
    }
    // Reloads after a failure as well, so the list shows what is still stored. The user has
    // already seen the error, so the return value stays S_OK.
    PostRefresh();
    return S_OK;
}

HRESULT CReportNode::OpenTaskReport(BSTR strRunId, BSTR strQuery, long* pnCount,
                                    VARIANT* pvarStatistics, VARIANT* pvarSettings) noexcept {
    if (pnCount == nullptr) return E_INVALIDARG;
    try {
        // The run id is checked before anything changes.
        GUID run = GUID_NULL;
        // Has its own handler so that a malformed id is answered with E_INVALIDARG; the outer one
        // would turn it into E_FAIL.
        try {
            basalt::util::UuidFromStringW(std::wstring(platform::BstrView(strRunId)), run);
        } catch (const std::exception&) {
            return E_INVALIDARG;
        }
        CServiceStateCache* cache = Cache();
        if (cache == nullptr) return E_UNEXPECTED;
        {
            const platform::unique_variant empty;
            // Replaces what an earlier run left in the slot before the new one is loaded.
            cache->SetReportSlot(kRunSlot, kOpenedOperation, S_OK, *empty.get());
        }
        {
            CWaitDlg wait(m_connection.Connector().get(), kWaitLoad, kRunSlot, run, 0,
                          std::wstring(platform::BstrView(strQuery)));
            wait.DoModal(GetActiveWindow());
        }
        int result = E_FAIL;
        platform::unique_variant count;
        cache->GetReportSlot(kRunSlot, nullptr, &result, count.put(), nullptr);
        const HRESULT hr = static_cast<HRESULT>(result);
        if (FAILED(hr)) {
            const std::wstring text = LoadText(kCreateFailedText) + L" " + LoadText(kReasonText) +
                                      L" " + ErrorText(hr) + LoadText(kPeriodText);
            MessageBoxW(GetActiveWindow(), text.c_str(), LoadText(kCaptionText).c_str(),
                        MB_OK | MB_ICONERROR);
            return hr;
        }
        *pnCount = count->vt == VT_I4 ? count->lVal : 0;
        // Statistics and settings have results of their own, and a failure in either does not fail
        // the call. Its variant then carries a readable error text as a VT_BSTR in place of the
        // data, which the caller has to free. A null out pointer means the caller does not want
        // that part.
        const auto deliver = [&](VARIANT* out, HRESULT blobResult, platform::unique_variant& blob,
                                 UINT failedText) {
            if (out == nullptr) return;
            if (SUCCEEDED(blobResult)) {
                static_cast<void>(VariantCopy(out, blob.get()));
                return;
            }
            const std::wstring text = LoadText(failedText) + L" " + LoadText(kReasonText) + L" " +
                                      GetErrorMessage(blobResult, nullptr, std::wstring()) +
                                      LoadText(kPeriodText);
            VariantInit(out);
            out->vt = VT_BSTR;
            out->bstrVal = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
        };
        platform::unique_variant statistics;
        HRESULT statisticsResult = E_FAIL;
        // Supplies the statistics. The result starts as E_FAIL, so if it is left untouched the
        // error text is delivered.
        cache->GetParamsA(statistics.put(), &statisticsResult);
        deliver(pvarStatistics, statisticsResult, statistics, kDataFailedText);
        platform::unique_variant settings;
        HRESULT settingsResult = E_FAIL;
        cache->GetPendingTaskSettings(settings.put(), &settingsResult);
        deliver(pvarSettings, settingsResult, settings, kLoadFailedText);
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CReportNode::GetProductInfo(BSTR* pstrInfo) noexcept {
    return detail::ProductVersionText(Cache(), pstrInfo);
}

HRESULT CReportNode::GetTaskInfo(BSTR strTaskGuid, VARIANT* pvarInfo) noexcept {
    if (pvarInfo == nullptr) return E_INVALIDARG;
    try {
        GUID id = GUID_NULL;
        // A malformed id throws and ends as E_FAIL in the handler below, unlike in OpenTaskReport.
        basalt::util::UuidFromStringW(std::wstring(platform::BstrView(strTaskGuid)), id);
        if (!m_connection || m_connection->GetImpl() == nullptr) return E_FAIL;
        TaskListEntry entry;
        // The task comes from the connection's task list cache, so one not listed there gives
        // E_FAIL.
        if (!m_connection->GetImpl()->GetTaskListCache().GetTask(id, GUID_NULL, entry)) {
            return E_FAIL;
        }
        platform::unique_variant info;
        if (!TaskInfoSerializer::ToVariant(entry.Info, info.put())) return E_FAIL;
        // VariantInit frees nothing, so the caller must pass a variant that owns no data;
        // ownership of the new content then passes to the caller.
        VariantInit(pvarInfo);
        *pvarInfo = info.release();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace Orvex
