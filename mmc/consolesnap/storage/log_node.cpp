/*
 * Puts two report nodes, the task reports and the audit journal, under one scope node and passes
 * the connection, the console, refreshes and result menus on to them. The constructor creates both
 * children and holds a reference on each until the destructor; a child that could not be created
 * stays null, so its users check first. The children enter the console tree in OnExpand, with the
 * images that OnAddImages registers under the same indexes. The settings sheet works apart from
 * them: it waits for the settings, reads them from the connection's cache and adds either two
 * pages or one error page.
 */
#include "log_node.h"

#include "app_settings_protocol.h"
#include "error_page.h"
#include "export_sheets.h"
#include "import_sheets.h"
#include "report_pages.h"
#include "sheet_pages.h"
#include "task_node_support.h"
#include "wait_dialog.h"

#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"

#include "user/window.h"

namespace Orvex {

namespace {

constexpr UINT kJournalsName = 814;
constexpr UINT kLoadFailedText = 165;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kReasonText = 423;
constexpr UINT kPeriodText = 906;

constexpr UINT kGroupMenu = 285;
constexpr UINT kCmdExportSettings = 32837;
constexpr UINT kCmdImportSettings = 32839;

constexpr int kWaitLoadSettings = 3;
constexpr int kReportingSection = 4;

// Images of the children: the task reports and the audit journal.
constexpr int kTaskReportsImage = 6;
constexpr int kAuditImage = 7;

constexpr GUID kLogNodeType = {
    0xA3AC654C, 0xE425, 0x4422, {0x88, 0x83, 0x1E, 0x98, 0x9C, 0x53, 0xB1, 0x1B}};

// CreateInstance hands back an object whose reference count is still zero, so the AddRef makes the
// caller its owner; ReleaseReportNode is the counterpart. Null means that the creation failed.
CReportNode* MakeReportNode(int kind) {
    CComObject<CReportNode>* node = nullptr;
    if (FAILED(CComObject<CReportNode>::CreateInstance(&node)) || node == nullptr) return nullptr;
    static_cast<IQBDataRetriever*>(node)->AddRef();
    node->SetReportKind(kind);
    return node;
}

// A list control still held would keep its data source, the node, alive.
void ReleaseReportNode(CReportNode*& node) {
    if (node == nullptr) return;
    node->ReleaseControl();
    static_cast<IQBDataRetriever*>(node)->Release();
    node = nullptr;
}

}  // namespace

const GUID* CLogNode::m_NODETYPE = &kLogNodeType;
// The text form of kLogNodeType. Both have to name the same GUID, because FillData serves one or
// the other depending on the clipboard format.
const OLECHAR* CLogNode::m_SZNODETYPE = L"A3AC654C-E425-4422-8883-1E989C53B11B";
const OLECHAR* CLogNode::m_SZDISPLAY_NAME = L"Logs";
const CLSID* CLogNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

CLogNode::CLogNode() {
    m_taskReports = MakeReportNode(CReportNode::kTaskReports);
    m_audit = MakeReportNode(CReportNode::kAudit);
    SetNameText(kJournalsName);
    // Announces two children before they are inserted, so that the console can offer to expand the
    // node.
    m_scopeDataItem.cChildren = 2;
    m_scopeDataItem.nImage = 0;
    m_scopeDataItem.nOpenImage = 0;
    m_resultDataItem.nImage = 0;
}

CLogNode::~CLogNode() {
    ReleaseReportNode(m_taskReports);
    ReleaseReportNode(m_audit);
}

void CLogNode::SetConnection(ConnectionHolder connection) {
    m_connection = connection;
    for (CReportNode* child : {m_taskReports, m_audit}) {
        if (child != nullptr) child->SetConnection(connection);
    }
}

void CLogNode::SetConsole(IConsole* console) noexcept {
    m_console = console;
    for (CReportNode* child : {m_taskReports, m_audit}) {
        if (child != nullptr) child->SetConsole(console);
    }
}

void CLogNode::RefreshTaskReports(IConsole* console) {
    if (m_taskReports != nullptr) static_cast<void>(m_taskReports->OnRefresh(console));
}

void CLogNode::RefreshAudit(IConsole* console) {
    if (m_audit != nullptr) static_cast<void>(m_audit->OnRefresh(console));
}

void CLogNode::RefreshView(IConsole* console, int kind) {
    if (kind == 2) RefreshTaskReports(console);
    if (kind == 4) RefreshAudit(console);
}

void CLogNode::OpenTaskReport(IConsole* console) {
    // Expanding makes the console call OnExpand, which inserts the children. Without a scope item
    // handle there is nothing to expand, and the report request is still passed on below.
    if (!m_expanded && console != nullptr && m_scopeDataItem.ID != 0) {
        platform::com_ptr<IConsoleNameSpace2> space;
        if (SUCCEEDED(console->QueryInterface(IID_IConsoleNameSpace2, space.put_void())) && space) {
            static_cast<void>(space->Expand(m_scopeDataItem.ID));
        }
    }
    if (m_taskReports == nullptr) return;
    // The request has to be with the child before the refresh, which works from what the child
    // holds by then.
    m_taskReports->TakeReportRequest();
    RefreshTaskReports(console);
}

HRESULT CLogNode::GetResultViewType(LPOLESTR* viewType, long* options) {
    if (viewType != nullptr) *viewType = nullptr;
    if (options != nullptr) *options = MMC_VIEW_OPTIONS_NONE;
    // S_FALSE with a null view type leaves the console on its standard list view.
    return S_FALSE;
}

HRESULT CLogNode::OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) {
    if (!expanding) return S_OK;
    // The handle is stored on a repeated expansion too, since OpenTaskReport passes it to Expand.
    m_scopeDataItem.ID = item;
    // Inserting again would show the children twice. The flag is set only at the end, so an
    // expansion that failed for want of the namespace interface can be tried again.
    if (m_expanded) return S_OK;
    platform::com_ptr<IConsoleNameSpace> space;
    if (console == nullptr ||
        FAILED(console->QueryInterface(IID_IConsoleNameSpace, space.put_void())) || !space) {
        return E_FAIL;
    }
    const auto insert = [&](CReportNode* child, int image) {
        if (child == nullptr) return;
        SCOPEDATAITEM* data = nullptr;
        if (FAILED(child->GetScopeData(&data)) || data == nullptr) return;
        data->nImage = image;
        data->nOpenImage = image;
        // SDI_PARENT makes relativeID mean the parent item, here the node being expanded.
        // InsertItem writes the new item's handle into ID, which is why the field is zeroed and
        // not filled in.
        data->relativeID = item;
        data->mask |= SDI_PARENT;
        data->cChildren = 0;
        data->ID = 0;
        static_cast<void>(space->InsertItem(data));
    };
    insert(m_audit, kAuditImage);
    insert(m_taskReports, kTaskReportsImage);
    m_expanded = true;
    return S_OK;
}

HRESULT CLogNode::OnAddImages(IImageList* images) {
    if (images == nullptr) return E_FAIL;
    const struct {
        WORD icon;
        long index;
    } icons[] = {{271, kTaskReportsImage}, {272, kAuditImage}};
    for (const auto& entry : icons) {
        HICON icon = LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(entry.icon));
        // An icon that does not load is skipped, and the other one is still registered.
        if (icon == nullptr) continue;
        static_cast<void>(images->ImageListSetIcon(reinterpret_cast<LONG_PTR*>(icon), entry.index));
    }
    return S_OK;
}

// Answers the console's questions about the node's identity, one clipboard format at a time. A
// format that is not listed gives DV_E_CLIPFORMAT.
HRESULT CLogNode::FillData(CLIPFORMAT cf, LPSTREAM stream) {
    if (stream == nullptr) return E_POINTER;
    if (cf == m_CCF_NODETYPE) {
        return platform::atl::WriteSnapInBytes(stream, &kLogNodeType, sizeof(GUID));
    }
    if (cf == m_CCF_SZNODETYPE) return platform::atl::WriteSnapInText(stream, m_SZNODETYPE);
    if (cf == m_CCF_DISPLAY_NAME) {
        return platform::atl::WriteSnapInText(
            stream, m_bstrDisplayName.empty() ? L"Logs" : m_bstrDisplayName.c_str());
    }
    if (cf == m_CCF_SNAPIN_CLASSID) {
        return platform::atl::WriteSnapInBytes(stream, m_SNAPIN_CLASSID, sizeof(CLSID));
    }
    return DV_E_CLIPFORMAT;
}

HRESULT CLogNode::AddMenuItems(LPCONTEXTMENUCALLBACK callback, long* allowed, DATA_OBJECT_TYPES) {
    if (callback == nullptr || allowed == nullptr) return E_INVALIDARG;
    return platform::atl::AddSnapInMenuItems(AtlResourceInstance(), kGroupMenu, callback, allowed,
                                             nullptr, nullptr);
}

HRESULT CLogNode::Command(long id, CSnapInObjectRootBase*, DATA_OBJECT_TYPES) {
    if (id == kCmdExportSettings) {
        detail::RunSettingsWizard<ReportExportPropertySheet>(m_connection);
    } else if (id == kCmdImportSettings) {
        detail::RunSettingsWizard<ReportImportPropertySheet>(m_connection);
    }
    return S_OK;
}

bool CLogNode::OnResultMenu(LPCONTEXTMENUCALLBACK callback, long* allowed, MMC_COOKIE cookie) {
    // The cookie is offered to the task reports first; the audit journal is asked only if they did
    // not handle it. OnResultMenuCommand keeps the same order.
    return (m_taskReports != nullptr && m_taskReports->OnResultMenu(callback, allowed, cookie)) ||
           (m_audit != nullptr && m_audit->OnResultMenu(callback, allowed, cookie));
}

bool CLogNode::OnResultMenuCommand(long id, MMC_COOKIE cookie) {
    return (m_taskReports != nullptr && m_taskReports->OnResultMenuCommand(id, cookie)) ||
           (m_audit != nullptr && m_audit->OnResultMenuCommand(id, cookie));
}

HRESULT CLogNode::CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR, IUnknown*,
                                      DATA_OBJECT_TYPES type) {
    // Other kinds of data object get no pages, and neither does a node without a live connection;
    // both count as success.
    if (type != CCT_SCOPE && type != CCT_RESULT) return S_OK;
    if (callback == nullptr) return E_POINTER;
    if (!m_connection || m_connection->GetImpl() == nullptr) return S_OK;
    CServiceStateCache& cache = m_connection->GetImpl()->GetServiceStateCache();
    {
        // The dialog is modal, so the cache is read only after it has closed.
        CWaitDlg wait(m_connection.Connector().get(), kWaitLoadSettings, 0, GUID_NULL,
                      kReportingSection, std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    HRESULT hr = S_OK;
    platform::unique_variant blob;
    // Only LoadFailed leads to the page with the load error. With another state the blob goes on
    // to UnpackAppSection, which decides whether it can be used.
    if (cache.GetAppSettings(kReportingSection, &hr, blob.get()) == CacheDataState::LoadFailed) {
        HWND window = m_connection->GetImpl()->GetNotifyWindow();
        const std::wstring text = LoadText(kLoadFailedText) + L" " + LoadText(kReasonText) + L" " +
                                  GetErrorMessage(hr, window, std::wstring()) +
                                  LoadText(kPeriodText);
        static_cast<void>(detail::AddPage(callback, new CErrorPage(m_connection, text.c_str())));
        return S_OK;
    }
    Settings::ReportingSettings settings;
    if (!UnpackAppSection(*blob.get(), settings)) {
        static_cast<void>(detail::AddPage(
            callback, new CErrorPage(m_connection, LoadText(kUnpackFailedText).c_str())));
        return S_OK;
    }
    // Both pages get the addresses of these two members, so the counts start from zero for each
    // new sheet, and the node has to outlive the pages' use of them.
    m_cleanPages = 0;
    m_pages = 0;
    auto* general = new CReportPropertyPage(m_connection, &m_cleanPages, &m_pages);
    static_cast<void>(detail::AddPage(callback, general));
    general->SetSettings(settings);
    auto* additional = new CReportAdditionalPage(m_connection, &m_cleanPages, &m_pages);
    static_cast<void>(detail::AddPage(callback, additional));
    additional->SetSettings(settings);
    return S_OK;
}

}  // namespace Orvex
