#include "static_node.h"

#include "about_dialog.h"
#include "app_sheet_pages.h"
#include "choose_comp_page.h"
#include "error_page.h"
#include "exclusions_page.h"
#include "export_sheets.h"
#include "import_sheet.h"
#include "permission_dialog.h"
#include "select_comp_dialog.h"
#include "sheet_pages.h"
#include "stand_in_page.h"
#include "trust_proc_page.h"
#include "trusted_zone_pack.h"
#include "wait_dialog.h"

#include "basalt/util/uuid_text.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/record_io.h"
#include "datastruct/task_info_ser.h"
#include "logging/log_manager.h"
#include "logging/logger.h"
#include "settings/app_settings_ser.h"
#include "tool/system/authorization.h"
#include "tool/system/ston.h"
#include "tool/system/win32exception.h"

#include "com/bstr.h"
#include "com/ref_counted.h"
#include "com/safearray.h"
#include "com/task_memory.h"
#include "controls/list_view.h"
#include "controls/property_sheet.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/logon.h"
#include "kernel/process.h"
#include "kernel/sddl.h"
#include "kernel/system_info.h"
#include "kernel/thread.h"
#include "kernel/token.h"
#include "user/access_editor.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/resource_loaders.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Orvex {

using detail::AddPage;
using detail::TextVariant;

namespace {

constexpr GUID kRootNodeType = {
    0xD4A54F80, 0x276E, 0x4D54, {0xA2, 0x2D, 0x0A, 0xC5, 0x40, 0x2E, 0x96, 0x9D}};
// The predefined critical-areas scan.
constexpr GUID kCriticalScanTask = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x0D}};

constexpr UINT kBaseNameText = 356;
constexpr UINT kAccountText = 329;
constexpr UINT kColumnText = 138;
constexpr UINT kConnectingTitle = 139;
constexpr UINT kConnectingLocal = 140;
constexpr UINT kConnectingRemote = 447;
constexpr UINT kWithAccountText = 448;
constexpr UINT kReasonText = 423;
constexpr UINT kUnknownErrorText = 170;
constexpr UINT kFullStopText = 906;
constexpr UINT kServiceStoppedText = 446;
constexpr UINT kNoDataText = 231;
constexpr UINT kVersionWarningText = 690;
constexpr UINT kCaptionText = 141;
// The failure texts of the connect stages 0 to 6.
constexpr std::array<UINT, 7> kStageTexts = {330, 445, 156, 157, 158, 167, 578};

constexpr int kImageConnected = 14;
constexpr int kImageNotConnected = 15;
constexpr long kViewOptions = MMC_VIEW_OPTIONS_NOLISTVIEWS | MMC_VIEW_OPTIONS_CREATENEW;
constexpr const wchar_t* kMessageViewName = L"{80F94176-FCCC-11D2-B991-00C04F8ECD78}";
// The code part of the service's "not running" error of interface facility.
constexpr int kServiceNotRunningCode = 30;

// The hidden window's requests.
constexpr UINT kRefreshViewRequest = WM_APP + 12;
constexpr UINT kStartStatusTimer = WM_APP + 19;
constexpr UINT kStopStatusTimer = WM_APP + 20;
constexpr UINT kSelectRequest = WM_APP + 21;
constexpr UINT kPropertiesRequest = WM_APP + 23;
constexpr UINT kOpenJournalRequest = WM_APP + 28;
constexpr UINT kConnectToComputerRequest = WM_APP + 32;
constexpr UINT kStartProductRequest = WM_APP + 34;
constexpr UINT kStopProductRequest = WM_APP + 35;
constexpr int kStartServiceKind = 25;
constexpr int kStopServiceKind = 26;
// The code of a start refused because the service already runs.
constexpr int kServiceAlreadyRunningCode = 32;
constexpr UINT kStartFailedText = 454;
constexpr UINT kStopFailedText = 453;
constexpr UINT kStopQuestionText = 593;

// The scope images by index, as icon resources.
constexpr std::array<std::pair<long, int>, 22> kScopeImages = {{
    {1, 266},  {2, 267},  {3, 269},  {4, 268},  {5, 270},  {6, 271},  {7, 272},  {8, 273},
    {9, 262},  {10, 264}, {11, 265}, {12, 274}, {14, 213}, {15, 292}, {16, 263}, {17, 277},
    {18, 278}, {19, 341}, {20, 615}, {21, 616}, {22, 617}, {23, 625},
}};

void Log(const std::string& text) {
    if (logging::log_manager::enabled_.load() == 0) return;
    logging::logger gui = logging::log_manager::default_manager().get_logger("gui");
    if (gui.enabled(300)) gui.stream(300) << text;
}

// The text for the log: ASCII kept, anything else (line breaks too) as "?".
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    return out;
}

bool IsServiceNotRunning(HRESULT code) {
    return HRESULT_FACILITY(code) == FACILITY_ITF && HRESULT_CODE(code) == kServiceNotRunningCode;
}

}  // namespace

namespace detail {

std::optional<std::array<std::int16_t, 4>> ParseProductVersion(const std::wstring& text) {
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t c : text) {
        if (c == L'.') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) parts.push_back(part);
    if (parts.size() < 4) return std::nullopt;
    std::array<std::int16_t, 4> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        int value = 0;
        try {
            value = winapi::ston(parts[i], true);
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
        if (value < std::numeric_limits<std::int16_t>::min() ||
            value > std::numeric_limits<std::int16_t>::max()) {
            return std::nullopt;
        }
        numbers[i] = static_cast<std::int16_t>(value);
    }
    return numbers;
}

}  // namespace detail

const GUID* CStaticNode::m_NODETYPE = &kRootNodeType;
const OLECHAR* CStaticNode::m_SZNODETYPE = L"D4A54F80-276E-4D54-A22D-0AC5402E969D";
const OLECHAR* CStaticNode::m_SZDISPLAY_NAME = L"";
const CLSID* CStaticNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

RootChildren::RootChildren() {
    rtp.reset(new CRTPNode());
    nas.reset(new CNASTopNode());
    ods.reset(new CODSNode());
    updates.reset(new CUpdatesNode());
    logs.reset(new CLogNode());
    hostControl.reset(new CHostControlNode());
    CComObject<CQuarantineNode>* made = nullptr;
    if (SUCCEEDED(CComObject<CQuarantineNode>::CreateInstance(&made))) {
        made->AddRef();
        made->SetStorageType(1);
        quarantine = made;
    }
    made = nullptr;
    if (SUCCEEDED(CComObject<CQuarantineNode>::CreateInstance(&made))) {
        made->AddRef();
        made->SetStorageType(2);
        backup = made;
    }
    CComObject<CTaskPadListener>* madeListener = nullptr;
    if (SUCCEEDED(CComObject<CTaskPadListener>::CreateInstance(&madeListener))) {
        madeListener->AddRef();
        listener = madeListener;
    }
}

RootChildren::~RootChildren() {
    // A list control still held would keep its data source, the node, alive.
    for (CQuarantineNode* node : {quarantine, backup}) {
        if (node == nullptr) continue;
        node->ReleaseResultControl();
        static_cast<IUnknown*>(node)->Release();
    }
    if (listener != nullptr) static_cast<IVLTaskPad*>(listener)->Release();
    hostControl.reset();
    logs.reset();
    updates.reset();
    ods.reset();
    nas.reset();
    rtp.reset();
}

CStaticNode::CStaticNode(Util::ISetConnection* setter)
    : m_children(std::make_unique<RootChildren>()), m_setter(setter) {
    if (m_children->listener != nullptr) {
        m_children->listener->AddVisitor(static_cast<TaskpadSelectNodeVisitor*>(this));
    }
    m_baseName = LoadText(kBaseNameText);
    m_bstrDisplayName = m_baseName;
    SetImages(kImageConnected);
}

// The children go first (the storage nodes and the listener with their references), then the
// names, the connection and the control.
CStaticNode::~CStaticNode() { m_children.reset(); }

void CStaticNode::SetImages(int image) {
    m_scopeDataItem.nImage = image;
    m_scopeDataItem.nOpenImage = image;
}

void CStaticNode::ComposeDisplayName(bool withAccount) {
    std::wstring name = m_baseName;
    if (!m_local) {
        name += L" (" + m_computer;
        if (withAccount && m_useCredentials && !m_user.empty()) {
            name += LoadText(kAccountText) + m_user;
        }
        name += L")";
    }
    m_bstrDisplayName = name;
}

IConsoleNameSpace2* CStaticNode::NameSpace(IConsole* console,
                                           platform::com_ptr<IConsoleNameSpace2>& out) {
    out.reset();
    if (console != nullptr) {
        static_cast<void>(console->QueryInterface(IID_IConsoleNameSpace2, out.put_void()));
    }
    return out.get();
}

void CStaticNode::BindConnection(const ConnectionHolder& connection, bool local,
                                 const std::wstring& computer, bool useCredentials,
                                 const std::wstring& user, HWND hiddenWindow) {
    m_connection = connection;
    RootChildren& c = *m_children;
    c.ods->SetConnection(connection);
    c.rtp->SetConnection(connection);
    c.nas->SetConnection(connection);
    if (c.quarantine != nullptr) c.quarantine->SetConnection(connection);
    if (c.backup != nullptr) c.backup->SetConnection(connection);
    c.updates->SetConnection(connection);
    c.logs->SetConnection(connection);
    c.hostControl->SetConnection(connection);
    m_local = local;
    m_computer = computer;
    m_hiddenWindow = hiddenWindow;
    m_useCredentials = useCredentials;
    m_user = user;
    ComposeDisplayName(true);
}

void CStaticNode::AttachConsole(IConsole* console) {
    if (console == nullptr) return;
    m_console = console;
    platform::com_ptr<IImageList> images;
    if (SUCCEEDED(console->QueryScopeImageList(images.put()))) {
        static_cast<void>(OnAddImages(images.get()));
    }
    if (m_children->quarantine != nullptr) m_children->quarantine->SetConsole(console);
    if (m_children->backup != nullptr) m_children->backup->SetConsole(console);
    m_children->logs->SetConsole(console);
    UpdateRootItem(console);
}

HRESULT CStaticNode::OnAddImages(IImageList* images) {
    if (images == nullptr) return E_FAIL;
    for (const auto& [index, icon] : kScopeImages) {
        HICON handle = LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(icon));
        if (handle == nullptr) continue;
        images->ImageListSetIcon(reinterpret_cast<LONG_PTR*>(handle), index);
    }
    return S_OK;
}

void CStaticNode::UpdateRootItem(IConsole* console) {
    if (console == nullptr || m_scopeDataItem.ID == 0) return;
    console->SelectScopeItem(m_scopeDataItem.ID);
    platform::com_ptr<IConsoleNameSpace2> space;
    if (NameSpace(console, space) != nullptr) space->SetItem(&m_scopeDataItem);
}

HRESULT CStaticNode::OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) {
    if (!expanding) return S_OK;
    m_scopeDataItem.ID = item;
    if (console != nullptr) {
        platform::com_ptr<IHeaderCtrl> header;
        if (SUCCEEDED(console->QueryInterface(IID_IHeaderCtrl, header.put_void())) && header) {
            header->InsertColumn(0, LoadText(kColumnText).c_str(), LVCFMT_LEFT, 300);
        }
    }
    bool useCredentials = false;
    std::wstring user;
    ProtectedPassword password;
    if (m_connection && m_connection->GetImpl() != nullptr) {
        useCredentials = m_connection->UsesCredentials();
        const CConnectionCredentials credentials = m_connection->GetImpl()->GetCredentials();
        const platform::unique_bstr name(credentials.GetUserName());
        if (name.get() != nullptr) user = name.get();
        password = credentials.GetPassword();
    }
    BeginConnect(console, useCredentials, user, password);
    return S_OK;
}

void CStaticNode::BeginConnect(IConsole* console, bool useCredentials, const std::wstring& user,
                               const ProtectedPassword& password) {
    SetImages(kImageNotConnected);
    m_connected = false;
    m_childrenInPlace = false;
    m_children->state = RootState::Connecting;
    m_useCredentials = useCredentials;
    m_user = user;
    ComposeDisplayName(false);
    platform::com_ptr<IConsoleNameSpace2> space;
    DeleteChildren(NameSpace(console, space));
    if (m_connection) {
        m_connection->Connect(m_local, m_computer, useCredentials, user, password, m_hiddenWindow);
    }
    UpdateRootItem(console);
}

void CStaticNode::OnConnected(IConsole* console) {
    m_children->state = RootState::Connected;
    SetImages(kImageConnected);
    platform::com_ptr<IConsoleNameSpace2> space;
    m_childrenInPlace = InsertChildren(NameSpace(console, space));
    m_connected = true;
    ComposeDisplayName(true);
    CheckVersion();
    UpdateRootItem(console);
}

void CStaticNode::CheckVersion() {
    if (!m_connection || m_connection->GetImpl() == nullptr) return;
    product_info product;
    m_connection->GetImpl()->GetServiceStateCache().GetProductInfo(product);
    const std::wstring service(product.Version.begin(), product.Version.end());
    const std::wstring console = GetModuleVersionText(L"consolesnap.dll");
    if (service.empty() || console.empty()) return;
    const auto serviceNumbers = detail::ParseProductVersion(service);
    const auto consoleNumbers = detail::ParseProductVersion(console);
    bool differs = false;
    if (!serviceNumbers || !consoleNumbers) {
        // A version that does not read counts as another version.
        Log("the version " + Narrow(serviceNumbers ? console : service) + " does not parse");
        differs = true;
    } else {
        for (std::size_t i = 0; i < 3; ++i) {
            if ((*serviceNumbers)[i] != (*consoleNumbers)[i]) differs = true;
        }
    }
    if (!differs) return;
    MessageBoxW(GetActiveWindow(), LoadText(kVersionWarningText).c_str(),
                LoadText(kCaptionText).c_str(), MB_ICONWARNING);
}

void CStaticNode::OnConnectFailed(IConsole* console, int stage, HRESULT code) {
    m_failureStage = stage;
    m_failureCode = code;
    if (IsServiceNotRunning(code)) {
        ShowServiceStopped(console);
        return;
    }
    SetImages(kImageNotConnected);
    m_childrenInPlace = true;
    m_connected = false;
    m_children->state = RootState::ConnectFailed;
    platform::com_ptr<IConsoleNameSpace2> space;
    DeleteChildren(NameSpace(console, space));
    UpdateRootItem(console);
}

void CStaticNode::ShowServiceStopped(IConsole* console) {
    SetImages(kImageNotConnected);
    m_childrenInPlace = true;
    m_connected = false;
    m_children->state = RootState::ServiceStopped;
    platform::com_ptr<IConsoleNameSpace2> space;
    DeleteChildren(NameSpace(console, space));
    UpdateRootItem(console);
}

bool CStaticNode::InsertChildren(IConsoleNameSpace2* nameSpace) {
    if (nameSpace == nullptr) return false;
    CServiceStateCache* cache = nullptr;
    if (m_connection && m_connection->GetImpl() != nullptr) {
        cache = &m_connection->GetImpl()->GetServiceStateCache();
    }
    const auto has = [cache](std::initializer_list<int> ids) {
        if (cache == nullptr) return false;
        for (int id : ids) {
            if (cache->ProductHasComponent(id)) return true;
        }
        return false;
    };
    const auto insert = [&](CSnapInItem& child, int image, bool expand) {
        SCOPEDATAITEM* item = nullptr;
        if (FAILED(child.GetScopeData(&item)) || item == nullptr) return;
        item->nImage = image;
        item->nOpenImage = image;
        item->relativeID = m_scopeDataItem.ID;
        item->mask |= SDI_PARENT;
        item->ID = 0;
        if (SUCCEEDED(nameSpace->InsertItem(item)) && expand) nameSpace->Expand(item->ID);
    };
    RootChildren& c = *m_children;
    if (has({1, 3, 8, 9, 11})) {
        c.rtp->PrepareTaskNodes();
        insert(*c.rtp, 1, true);
    }
    if (has({13})) {
        c.hostControl->PrepareTaskNodes();
        insert(*c.hostControl, 1, true);
    }
    if (has({10, 12})) {
        c.nas->PrepareTaskNodes();
        insert(*c.nas, 1, true);
    }
    if (has({2})) {
        c.ods->PrepareTaskNodes();
        insert(*c.ods, 2, false);
    }
    if (has({5})) {
        if (c.quarantine != nullptr) insert(*c.quarantine, 3, false);
        if (c.backup != nullptr) insert(*c.backup, 4, false);
    }
    if (has({4})) {
        c.updates->PrepareTaskNodes();
        insert(*c.updates, 5, false);
    }
    insert(*c.logs, 22, true);
    return true;
}

bool CStaticNode::DeleteChildren(IConsoleNameSpace2* nameSpace) {
    if (nameSpace == nullptr) return false;
    if (m_scopeDataItem.ID == 0) return true;
    std::vector<HSCOPEITEM> children;
    HSCOPEITEM child = 0;
    MMC_COOKIE cookie = 0;
    if (SUCCEEDED(nameSpace->GetChildItem(m_scopeDataItem.ID, &child, &cookie))) {
        while (child != 0) {
            children.push_back(child);
            HSCOPEITEM next = 0;
            if (FAILED(nameSpace->GetNextItem(child, &next, &cookie))) break;
            child = next;
        }
    }
    for (HSCOPEITEM id : children) nameSpace->DeleteItem(id, TRUE);
    return true;
}

HRESULT CStaticNode::GetResultViewType(LPOLESTR* viewType, long* options) {
    if (viewType == nullptr || options == nullptr) return E_POINTER;
    m_messageViewShown = m_children->state == RootState::Connecting;
    const wchar_t* name = m_messageViewShown ? kMessageViewName : kDashboardViewName;
    const std::size_t bytes = (std::wcslen(name) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, name, bytes);
    *viewType = copy;
    *options = kViewOptions;
    return S_OK;
}

std::wstring CStaticNode::FailureText() const {
    std::wstring text;
    if (m_failureStage >= 0 && m_failureStage < static_cast<int>(kStageTexts.size())) {
        text = LoadText(kStageTexts[static_cast<std::size_t>(m_failureStage)]) + L" " +
               LoadText(kReasonText) + L" ";
    }
    const std::wstring error = GetErrorMessage(m_failureCode, nullptr, m_computer);
    if (!error.empty() && error.front() == L'0') {
        text += LoadText(kUnknownErrorText) + L" (" + error + L")";
    } else {
        text += error;
    }
    return text + LoadText(kFullStopText);
}

HRESULT CStaticNode::SetUpMessageView(IUnknown* control) {
    platform::com_ptr<IMessageView> view;
    if (FAILED(control->QueryInterface(IID_IMessageView, view.put_void())) || !view) {
        return E_FAIL;
    }
    m_resultControl = platform::com_ptr<IUnknown>(control);
    view->SetIcon(Icon_Information);
    view->SetTitleText(LoadText(kConnectingTitle).c_str());
    std::wstring body;
    if (m_local) {
        body = LoadText(kConnectingLocal);
    } else {
        body = LoadText(kConnectingRemote) + L" (" + m_computer;
        if (m_useCredentials && !m_user.empty()) {
            body += L" " + LoadText(kWithAccountText) + L" " + m_user;
        }
        body += L")";
    }
    view->SetBodyText(body.c_str());
    return S_OK;
}

HRESULT CStaticNode::ShowFailure(IUnknown* control, const std::wstring& text, long code) {
    platform::com_ptr<IDashboard> dashboard;
    if (FAILED(control->QueryInterface(IID_IDashboard, dashboard.put_void())) || !dashboard) {
        return E_FAIL;
    }
    m_resultControl = platform::com_ptr<IUnknown>(control);
    IUnknown* callback =
        m_children->listener != nullptr ? static_cast<IVLTaskPad*>(m_children->listener) : nullptr;
    dashboard->Init(callback);
    platform::unique_bstr message(SysAllocString(text.c_str()));
    dashboard->SetError(message.get(), code);
    return S_OK;
}

HRESULT CStaticNode::OnInitOcx(IUnknown* control) {
    if (control == nullptr) return E_INVALIDARG;
    switch (m_children->state) {
        case RootState::NotConnected:
            return E_INVALIDARG;
        case RootState::Connecting:
            return SetUpMessageView(control);
        case RootState::Connected:
            if (m_dashboardBusy != 0) return S_OK;
            return SetUpDashboard(control);
        case RootState::ConnectFailed:
            return ShowFailure(control, FailureText(), m_failureCode);
        case RootState::ServiceStopped:
            return ShowFailure(control, LoadText(kServiceStoppedText), kServiceNotRunningCode);
    }
    return E_INVALIDARG;
}

HRESULT CStaticNode::SetUpDashboard(IUnknown* control) {
    ++m_dashboardBusy;
    platform::com_ptr<IDashboard> dashboard;
    if (FAILED(control->QueryInterface(IID_IDashboard, dashboard.put_void())) || !dashboard) {
        --m_dashboardBusy;
        return E_FAIL;
    }
    m_resultControl = platform::com_ptr<IUnknown>(control);
    IUnknown* callback =
        m_children->listener != nullptr ? static_cast<IVLTaskPad*>(m_children->listener) : nullptr;
    dashboard->Init(callback);
    HRESULT hr = SendDashboardData(true);
    if (SUCCEEDED(hr)) {
        if (m_hiddenWindow != nullptr) SendMessageW(m_hiddenWindow, kStartStatusTimer, 0, 0);
        if (m_connection && m_connection->GetImpl() != nullptr) {
            std::vector<TaskListEntry> scans;
            m_connection->GetTaskListCache().GetTasksByTypeMask(0x2000, scans);
            if (!scans.empty()) {
                m_connection->GetTaskSettings(scans.front().Info.PersistentInfo.PersistentTaskId,
                                              8193, m_hiddenWindow);
            }
        }
        hr = S_OK;
    }
    --m_dashboardBusy;
    return hr;
}

HRESULT CStaticNode::SendDashboardData(bool wait) {
    platform::com_ptr<IDashboard> dashboard;
    if (!m_resultControl ||
        FAILED(m_resultControl->QueryInterface(IID_IDashboard, dashboard.put_void())) ||
        !dashboard) {
        return E_FAIL;
    }
    if (!m_connection || m_connection->GetImpl() == nullptr) return E_FAIL;
    CBLConnectorImpl& impl = *m_connection->GetImpl();
    CServiceStateCache& cache = impl.GetServiceStateCache();
    platform::unique_variant status;
    HRESULT statusResult = S_OK;
    cache.GetParamsB(status.get(), &statusResult);
    const auto failed = [&] { return status.get()->vt == VT_EMPTY || FAILED(statusResult); };
    if (failed() && wait) {
        CWaitDlg waitDialog(m_connection.Connector().get(), 24, 2, std::wstring());
        waitDialog.DoModal(GetActiveWindow());
        status = platform::unique_variant();
        cache.GetParamsB(status.get(), &statusResult);
    }
    if (failed()) {
        const HRESULT code = FAILED(statusResult) ? statusResult : E_FAIL;
        status = TextVariant(LoadText(kNoDataText) + L" (" +
                             GetErrorMessage(code, m_hiddenWindow, m_computer) + L")");
    }
    product_info product;
    cache.GetProductInfo(product);
    platform::unique_variant productInfo;
    ProductInfoSerializer::ToVariant(product, productInfo.get());
    CTaskListCache& tasks = impl.GetTaskListCache();
    const auto taskVariant = [&tasks](int type) {
        TaskListEntry entry;
        TaskInfo info;
        if (tasks.FindTaskByType(type, entry)) info = entry.Info;
        platform::unique_variant value;
        TaskInfoSerializer::ToVariant(info, value.get());
        return value;
    };
    platform::unique_variant onAccess = taskVariant(4097);
    platform::unique_variant scriptCheck = taskVariant(4098);
    platform::unique_variant netApp = taskVariant(513);
    TaskListEntry critical;
    long criticalState = 0;
    if (tasks.GetTask(kCriticalScanTask, GUID_NULL, critical)) criticalState = critical.GetState();
    platform::unique_variant unused;
    dashboard->SetData2(*status.get(), *productInfo.get(), *unused.get(), *onAccess.get(),
                        *scriptCheck.get(), *netApp.get(), criticalState);
    return S_OK;
}

void CStaticNode::RefreshDashboard(IConsole*) {
    if (!m_connected || !m_resultControl || m_messageViewShown) return;
    SendDashboardData(false);
}

HRESULT CStaticNode::OnShow(IConsole*, LPARAM arg) {
    if (arg != 0) return S_OK;
    if (m_hiddenWindow != nullptr) SendMessageW(m_hiddenWindow, kStopStatusTimer, 0, 0);
    m_resultControl.reset();
    return S_OK;
}

void CStaticNode::RefreshTaskGroups(IConsole* console, bool flag, int groupMask) {
    if (!m_connected) return;
    RootChildren& c = *m_children;
    if (groupMask == 0) {
        c.rtp->RefreshTaskNodes(console, flag);
        c.nas->RefreshTaskNodes(console, flag);
        c.ods->RefreshTaskNodes(console, flag);
        c.updates->RefreshTaskNodes(console);
        c.hostControl->RefreshTaskNodes(console, flag);
        return;
    }
    if (groupMask == 0x1000) {
        c.rtp->RefreshTaskNodes(console, flag);
        c.hostControl->RefreshTaskNodes(console, flag);
        return;
    }
    if ((groupMask & 0x200) != 0) c.nas->RefreshTaskNodes(console, flag);
    if ((groupMask & 0x2000) != 0) {
        c.ods->RefreshTaskNodes(console, flag);
        c.hostControl->RefreshTaskNodes(console, flag);
    }
    if ((groupMask & 0x4000) != 0) c.updates->RefreshTaskNodes(console);
}

// Later: the node requests and the root's commands.
// ---- Node requests.

bool CStaticNode::OnResultMenu(LPCONTEXTMENUCALLBACK callback, long* allowed, MMC_COOKIE cookie) {
    for (CQuarantineNode* node : {m_children->quarantine, m_children->backup}) {
        if (node != nullptr && node->m_bShown) return node->OnResultMenu(callback, allowed, cookie);
    }
    return false;
}

bool CStaticNode::OnResultMenuCommand(long id, MMC_COOKIE cookie) {
    for (CQuarantineNode* node : {m_children->quarantine, m_children->backup}) {
        if (node != nullptr && node->m_bShown) return node->OnResultMenuCommand(id, cookie);
    }
    return false;
}

IConsole* CStaticNode::ConsoleOf(CSnapInObjectRootBase* snapIn) const {
    return detail::CommandConsole(snapIn, m_console);
}

void CStaticNode::RefreshView(IConsole* console, int viewKind) {
    if (!m_connected) return;
    RootChildren& c = *m_children;
    switch (viewKind) {
        case 0:
            if (c.quarantine != nullptr) static_cast<void>(c.quarantine->OnRefresh(console));
            return;
        case 1:
            if (c.backup != nullptr) static_cast<void>(c.backup->OnRefresh(console));
            return;
        case 2:
        case 4:
            c.logs->RefreshView(console, viewKind);
            return;
        case 7:
            UpdateRootItem(console);
            return;
        case 8:
            c.updates->RefreshView(console);
            return;
        case 9:
            c.ods->RefreshView(console);
            return;
        case 10:
        case 11:
        case 13:
            c.rtp->RefreshView(console, viewKind);
            return;
        case 12:
        case 14:
            c.nas->RefreshView(console, viewKind);
            return;
        case 15:
        case 16:
            c.hostControl->RefreshView(console, viewKind);
            return;
        default:
            return;
    }
}

void CStaticNode::SelectScope(IConsole* console, HSCOPEITEM item) {
    if (console != nullptr) static_cast<void>(console->SelectScopeItem(item));
}

void CStaticNode::ExpandScope(IConsole* console, HSCOPEITEM item) {
    platform::com_ptr<IConsoleNameSpace2> space;
    if (NameSpace(console, space) != nullptr) static_cast<void>(space->Expand(item));
}

void CStaticNode::SelectNode(IConsole* console, int nodeKind, bool run) {
    RootChildren& c = *m_children;
    const NodeKind kind = static_cast<NodeKind>(nodeKind);
    switch (kind) {
        case NodeKind::OnAccessTask:
        case NodeKind::ScriptCheckingTask:
        case NodeKind::NubisTask:
            c.rtp->SelectNode(console, kind);
            return;
        case NodeKind::UpdatesGroup:
            SelectScope(console, c.updates->m_scopeDataItem.ID);
            return;
        case NodeKind::QuarantineNode:
            if (c.quarantine != nullptr) SelectScope(console, c.quarantine->m_scopeDataItem.ID);
            return;
        case NodeKind::BackupNode:
            if (c.backup != nullptr) SelectScope(console, c.backup->m_scopeDataItem.ID);
            return;
        case NodeKind::OnDemandScanGroup:
            SelectScope(console, c.ods->m_scopeDataItem.ID);
            return;
        case NodeKind::RealTimeProtectionGroup:
            SelectScope(console, c.rtp->m_scopeDataItem.ID);
            return;
        case NodeKind::NetworkStorageGroup:
            SelectScope(console, c.nas->m_scopeDataItem.ID);
            return;
        case NodeKind::Product:
            static_cast<void>(ShowAbout(console));
            return;
        case NodeKind::CriticalAreasScanTask:
            ExpandScope(console, c.ods->m_scopeDataItem.ID);
            if (!c.ods->SelectNode(console, kind, run)) {
                SelectScope(console, c.ods->m_scopeDataItem.ID);
            }
            return;
        case NodeKind::DatabaseUpdateTask:
        case NodeKind::ModuleUpdateTask:
            ExpandScope(console, c.updates->m_scopeDataItem.ID);
            if (!c.updates->SelectNode(console, kind, run)) {
                SelectScope(console, c.updates->m_scopeDataItem.ID);
            }
            return;
        case NodeKind::NetAppTask:
        case NodeKind::IsilonTask:
            c.nas->SelectNode(console, kind);
            return;
        case NodeKind::ApplicationControlTask:
            c.hostControl->SelectNode(console, kind);
            return;
        default:
            return;
    }
}

void CStaticNode::ActivateNode(CSnapInObjectRootBase* snapIn, int nodeKind) {
    IConsole* console = ConsoleOf(snapIn);
    RootChildren& c = *m_children;
    const NodeKind kind = static_cast<NodeKind>(nodeKind);
    switch (kind) {
        case NodeKind::OnAccessTask:
        case NodeKind::ScriptCheckingTask:
        case NodeKind::NubisTask:
            c.rtp->ActivateNode(console, kind);
            return;
        case NodeKind::QuarantineNode:
            if (c.quarantine != nullptr) c.quarantine->ActivateNode(console);
            return;
        case NodeKind::BackupNode:
            if (c.backup != nullptr) c.backup->ActivateNode(console);
            return;
        case NodeKind::Product:
            static_cast<void>(ShowAbout(console));
            return;
        case NodeKind::NetAppTask:
        case NodeKind::IsilonTask:
            c.nas->ActivateNode(console, kind);
            return;
        case NodeKind::ApplicationControlTask:
        case NodeKind::RuleGeneratorTask:
            c.hostControl->ActivateNode(console, kind);
            return;
        default:
            return;
    }
}

void CStaticNode::ShowNodeProperties(CSnapInObjectRootBase* snapIn, int nodeKind, LPARAM param) {
    IConsole* console = ConsoleOf(snapIn);
    RootChildren& c = *m_children;
    const NodeKind kind = static_cast<NodeKind>(nodeKind);
    switch (kind) {
        case NodeKind::OnAccessTask:
        case NodeKind::ScriptCheckingTask:
        case NodeKind::OnAccessSecondSheet:
        case NodeKind::NubisTask:
            if (param == 0) {
                c.rtp->ShowNodeProperties(console, kind);
            } else {
                c.nas->ShowNodeProperties(console, kind);
            }
            return;
        case NodeKind::UpdatesGroup:
            c.updates->ShowNodeProperties(console);
            return;
        case NodeKind::QuarantineNode:
            if (c.quarantine != nullptr) c.quarantine->ShowProperties(console);
            return;
        case NodeKind::BackupNode:
            if (c.backup != nullptr) c.backup->ShowProperties(console);
            return;
        case NodeKind::Product:
            static_cast<void>(ShowRootSheet(snapIn, static_cast<int>(param)));
            return;
        case NodeKind::TrustedZone:
            static_cast<void>(ShowTrustedZoneSheet(snapIn));
            return;
        case NodeKind::AccessRights:
            static_cast<void>(EditAccessRights(console));
            return;
        case NodeKind::NotificationSettings:
            static_cast<void>(ShowNotificationsSheet(snapIn));
            return;
        case NodeKind::SettingsExport:
            static_cast<void>(ShowExportWizard(console));
            return;
        case NodeKind::SettingsImport:
            static_cast<void>(ShowImportWizard(console));
            return;
        case NodeKind::OnDemandScanGroup:
            c.ods->ShowNodeProperties(console);
            return;
        case NodeKind::TieredStorage:
            static_cast<void>(ShowTieredStorageSheet(snapIn));
            return;
        case NodeKind::NetAppTask:
        case NodeKind::IsilonTask:
            c.nas->ShowNodeProperties(console, kind);
            return;
        case NodeKind::ApplicationControlTask:
        case NodeKind::RuleGeneratorTask:
            c.hostControl->ShowNodeProperties(console, kind);
            return;
        default:
            return;
    }
}

// ---- The root's own commands.

namespace {

constexpr int kProductInfoKind = 35;

}  // namespace

HRESULT CStaticNode::ShowAbout(IConsole*) {
    if (!m_connection || m_connection->GetImpl() == nullptr) return E_UNEXPECTED;
    {
        CWaitDlg waitDialog(m_connection.Connector().get(), kProductInfoKind, 1, std::wstring());
        waitDialog.DoModal(GetActiveWindow());
    }
    product_info product;
    m_connection->GetImpl()->GetServiceStateCache().GetProductInfo(product);
    CAboutProductDlg dialog(product);
    dialog.DoModal(GetActiveWindow());
    return S_OK;
}
namespace {

constexpr int kReadSecurityKind = 21;
constexpr int kWriteSecurityKind = 22;
constexpr UINT kLoadFailedText = 165;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kPackFailedText = 245;
constexpr UINT kSaveFailedText = 166;
constexpr UINT kLogonFailedText = 330;
constexpr UINT kObjectNameText = 356;

// Undoes ImpersonateSelf on every way out.
struct Impersonation {
    Impersonation(const Impersonation&) = delete;
    Impersonation& operator=(const Impersonation&) = delete;
    Impersonation() : active(ImpersonateSelf(SecurityImpersonation) != FALSE) {}
    ~Impersonation() {
        if (active) RevertToSelf();
    }
    bool active;
};

struct TokenHandle {
    TokenHandle() = default;
    TokenHandle(const TokenHandle&) = delete;
    TokenHandle& operator=(const TokenHandle&) = delete;
    ~TokenHandle() { Reset(nullptr); }
    void Reset(HANDLE next) {
        if (handle != nullptr) CloseHandle(handle);
        handle = next;
    }
    HANDLE handle = nullptr;
};

// The SDDL text of a byte array of 8-bit characters; none for any other value.
std::optional<std::string> SddlOfBytes(const VARIANT& value) {
    if (value.vt != (VT_ARRAY | VT_UI1) || value.parray == nullptr) return std::nullopt;
    SAFEARRAY* array = value.parray;
    if (SafeArrayGetDim(array) != 1) return std::nullopt;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper))) {
        return std::nullopt;
    }
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) return std::nullopt;
    std::string text(static_cast<const char*>(data),
                     static_cast<std::size_t>(upper >= lower ? upper - lower + 1 : 0));
    static_cast<void>(SafeArrayUnaccessData(array));
    // A NUL ends the text.
    if (const auto end = text.find('\0'); end != std::string::npos) text.resize(end);
    return text;
}

// The characters of the text as a byte array; E_OUTOFMEMORY when it cannot be made.
HRESULT PackBytes(const std::string& text, VARIANT* out) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(text.size()));
    if (array == nullptr) return E_OUTOFMEMORY;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        static_cast<void>(SafeArrayDestroy(array));
        return E_OUTOFMEMORY;
    }
    if (!text.empty()) std::memcpy(data, text.data(), text.size());
    static_cast<void>(SafeArrayUnaccessData(array));
    static_cast<void>(VariantClear(out));
    out->vt = VT_ARRAY | VT_UI1;
    out->parray = array;
    return S_OK;
}

}  // namespace

namespace detail {

LogonName SplitLogonName(const std::wstring& user) {
    LogonName name;
    if (const auto slash = user.find(L'\\'); slash != std::wstring::npos) {
        if (slash > 0) name.domain = user.substr(0, slash);
        if (slash + 1 < user.size()) name.user = user.substr(slash + 1);
        return name;
    }
    name.user = user;
    if (user.find(L'@') == std::wstring::npos) name.domain = L".";
    if (user.empty()) name.user.reset();
    return name;
}

bool LogonWithCredentials(const std::wstring& user, basalt::SecureBuffer& password, DWORD logonType,
                          DWORD provider, bool, HANDLE& token) {
    const wchar_t end = L'\0';
    password.Append(&end, sizeof end);
    const LogonName name = SplitLogonName(user);
    HANDLE made = nullptr;
    const BOOL ok = LogonUserW(
        name.user ? name.user->c_str() : nullptr, name.domain ? name.domain->c_str() : nullptr,
        reinterpret_cast<const wchar_t*>(password.Data()), logonType, provider, &made);
    if (!ok) return false;
    if (token != nullptr) CloseHandle(token);
    token = made;
    return true;
}

}  // namespace detail

void CStaticNode::ShowLoadError(UINT textId, HRESULT code) {
    if (code == S_OK) {
        MessageBoxW(GetActiveWindow(), LoadText(textId).c_str(), LoadText(kCaptionText).c_str(),
                    MB_ICONERROR);
        return;
    }
    ShowCommandError(textId, code);
}

HRESULT CStaticNode::EditAccessRights(IConsole*) {
    if (!m_connection || m_connection->GetImpl() == nullptr) return E_UNEXPECTED;
    CBLConnectorImpl& impl = *m_connection->GetImpl();
    CServiceStateCache& cache = impl.GetServiceStateCache();
    {
        CWaitDlg waitDialog(m_connection.Connector().get(), kReadSecurityKind, 1, std::wstring());
        waitDialog.DoModal(GetActiveWindow());
    }
    platform::unique_variant data;
    HRESULT readResult = E_FAIL;
    cache.GetParamsA(data.get(), &readResult);
    if (FAILED(readResult)) {
        ShowCommandError(kLoadFailedText, readResult);
        return E_FAIL;
    }
    const bool readOnly = readResult == S_FALSE;
    const std::optional<std::string> sddl = SddlOfBytes(*data.get());
    if (!sddl) {
        ShowLoadError(kUnpackFailedText, S_OK);
        return E_FAIL;
    }

    const Impersonation impersonation;
    platform::com_ptr<CPermissionDialog> editor = platform::MakeRefCounted<CPermissionDialog>();
    if (!editor) return E_OUTOFMEMORY;

    TokenHandle token;
    HANDLE opened = nullptr;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_IMPERSONATE, TRUE, &opened)) {
        token.Reset(opened);
    } else if (GetLastError() != ERROR_NO_TOKEN) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    if (m_connection->UsesCredentials()) {
        const CConnectionCredentials credentials = impl.GetCredentials();
        ClearPassword clear = credentials.GetPassword().Unprotect();
        HANDLE logged = token.handle;
        token.handle = nullptr;
        const bool ok = detail::LogonWithCredentials(credentials.UserName(), clear.Buffer(),
                                                     LOGON32_LOGON_NETWORK,
                                                     LOGON32_PROVIDER_DEFAULT, true, logged);
        const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        clear.Wipe();
        token.Reset(logged);
        if (!ok) {
            std::wstring text = LoadText(kLogonFailedText);
            if (error != ERROR_SUCCESS) {
                text += L" " + LoadText(kReasonText) + L" " + GetSystemErrorText(error) +
                        LoadText(kFullStopText);
            }
            MessageBoxW(GetActiveWindow(), text.c_str(), LoadText(kCaptionText).c_str(),
                        MB_ICONERROR);
            return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : SEC_E_LOGON_DENIED;
        }
    } else {
        HANDLE wide = nullptr;
        if (OpenThreadToken(
                GetCurrentThread(),
                TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE, TRUE,
                &wide) ||
            OpenProcessToken(
                GetCurrentProcess(),
                TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE,
                &wide)) {
            token.Reset(wide);
        } else {
            return HRESULT_FROM_WIN32(GetLastError());
        }
    }

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl->c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    std::optional<winapi::Authorization> authorization;
    try {
        authorization.emplace(descriptor, token.handle, ApplicationRightsMapping());
    } catch (const error::win32exception& e) {
        LocalFree(descriptor);
        return HRESULT_FROM_WIN32(e.code());
    }
    LocalFree(descriptor);

    HRESULT result = S_OK;
    for (;;) {
        if (!editor) editor = platform::MakeRefCounted<CPermissionDialog>();
        if (!editor) return E_OUTOFMEMORY;
        editor->Init(readOnly, &*authorization, impl.GetComputerName().c_str(),
                     LoadText(kObjectNameText).c_str(), token.handle);
        const BOOL shown = EditSecurity(GetActiveWindow(), editor.get());
        const bool unchanged = editor->IsUnchanged();
        editor.reset();
        if (!shown) {
            const DWORD error = GetLastError();
            result = error != 0 ? static_cast<HRESULT>(error) : E_FAIL;
            break;
        }
        if (unchanged || readOnly) break;
        LPSTR changed = nullptr;
        if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(
                authorization->Descriptor(), SDDL_REVISION_1,
                OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                    DACL_SECURITY_INFORMATION | SACL_SECURITY_INFORMATION,
                &changed, nullptr)) {
            result = HRESULT_FROM_WIN32(GetLastError());
            break;
        }
        const std::string changedText = changed;
        LocalFree(changed);
        platform::unique_variant packed;
        if (FAILED(PackBytes(changedText, packed.get()))) {
            ShowLoadError(kPackFailedText, S_OK);
            continue;
        }
        cache.SetParamsA(*packed.get(), E_FAIL);
        {
            CWaitDlg waitDialog(m_connection.Connector().get(), kWriteSecurityKind, 1,
                                std::wstring());
            waitDialog.DoModal(GetActiveWindow());
        }
        platform::unique_variant written;
        HRESULT writeResult = E_FAIL;
        cache.GetParamsA(written.get(), &writeResult);
        result = writeResult;
        if (SUCCEEDED(writeResult)) break;
        ShowCommandError(kSaveFailedText, writeResult);
    }
    return result;
}
void CStaticNode::ConnectToComputer(CSnapInObjectRootBase* snapIn) {
    if (!m_connection || m_connection->GetImpl() == nullptr) return;
    IConsole* console = ConsoleOf(snapIn);
    CBLConnectorImpl& impl = *m_connection->GetImpl();
    const bool useCredentials = impl.UsesCredentials();
    const std::wstring storedUser = impl.GetCredentials().UserName();
    const std::wstring computer = impl.GetComputerName();
    CSelectCompDlg dialog(m_connection, impl.IsLocal(), computer.c_str(), useCredentials,
                          storedUser.c_str());
    if (dialog.DoModal(GetActiveWindow()) != IDOK) return;
    // Only protected bytes leave the dialog.
    ProtectedPassword password = dialog.password();
    const std::wstring user = dialog.userName();
    const bool chosenCredentials = !dialog.local() && dialog.useCredentials();
    const bool local = dialog.local();
    const std::wstring chosenComputer = dialog.computer();
    impl.SetCredentials(user.c_str(), password);
    impl.SetUseCredentials(chosenCredentials);
    if (m_setter != nullptr) {
        static_cast<void>(
            m_setter->SetConnection(local, chosenComputer, chosenCredentials, user, password));
    }
    BeginConnect(console, chosenCredentials, user, password);
    if (m_connection) m_connection->QueueMarker(m_hiddenWindow);
}
void CStaticNode::ShowCommandError(UINT textId, HRESULT code) {
    const std::wstring text =
        LoadText(textId) + L" (" + GetErrorMessage(code, m_hiddenWindow, m_computer) + L")";
    MessageBoxW(GetActiveWindow(), text.c_str(), LoadText(kCaptionText).c_str(), MB_ICONERROR);
}

void CStaticNode::StartProduct(CSnapInObjectRootBase* snapIn) {
    if (!m_connection || m_connection->GetImpl() == nullptr) return;
    IConsole* console = ConsoleOf(snapIn);
    CBLConnectorImpl& impl = *m_connection->GetImpl();
    const CConnectionCredentials credentials = impl.GetCredentials();
    CWaitDlg waitDialog(m_connection.Connector().get(), kStartServiceKind, 2, std::wstring());
    waitDialog.SetConnectParameters(m_connection->UsesCredentials(), credentials.UserName(),
                                    credentials.GetPassword().Bytes());
    if (waitDialog.DoModal(GetActiveWindow()) == IDCANCEL) return;
    if (waitDialog.kind() != kStartServiceKind) {
        PostMessageW(m_hiddenWindow, WM_BL_CONNECT_DONE, 0, 0);
        return;
    }
    const HRESULT result = impl.GetProductCommandResult();
    if (SUCCEEDED(result) || (HRESULT_FACILITY(result) == FACILITY_ITF &&
                              HRESULT_CODE(result) == kServiceAlreadyRunningCode)) {
        BeginConnect(console, m_connection->UsesCredentials(), credentials.UserName(),
                     credentials.GetPassword());
        return;
    }
    ShowCommandError(kStartFailedText, result);
}

void CStaticNode::StopProduct(CSnapInObjectRootBase* snapIn) {
    if (!m_connection || m_connection->GetImpl() == nullptr) return;
    if (MessageBoxW(GetActiveWindow(), LoadText(kStopQuestionText).c_str(),
                    LoadText(kCaptionText).c_str(), MB_ICONWARNING | MB_YESNO) != IDYES) {
        return;
    }
    CWaitDlg waitDialog(m_connection.Connector().get(), kStopServiceKind, 2, std::wstring());
    waitDialog.DoModal(GetActiveWindow());
    const HRESULT result = m_connection->GetImpl()->GetProductCommandResult();
    if (FAILED(result)) {
        ShowCommandError(kStopFailedText, result);
        return;
    }
    ShowServiceStopped(ConsoleOf(snapIn));
}
// ---- Wizards and sheets.

namespace {

constexpr int kLoadSectionKind = 3;
constexpr int kRootSheetKind = 8;
constexpr int kNotificationsSheetKind = 5;
constexpr int kTrustedZoneSheetKind = 7;
constexpr int kTieredStorageSheetKind = 10;
constexpr UINT kNotificationsTitle = 467;
constexpr UINT kTrustedZoneTitle = 634;
constexpr UINT kTieredStorageTitle = 850;
// The type under which the root asks itself for the pages of one of its own sheets.
constexpr DATA_OBJECT_TYPES kOwnSheetPages = static_cast<DATA_OBJECT_TYPES>(0xFFFF);

// The section's record from the service's form; false, record unchanged, when it does not read.
template <class Record>
bool UnpackSection(const VARIANT& data, Record& record) {
    return detail::RecordFromBytes(
        data, record, [](Record& target, const basalt::Serialization::IContainer& container) {
            Settings::ReadRecord(target, container, Settings::SettingsForm::kService);
        });
}

}  // namespace

HRESULT CStaticNode::AddTrustedZonePages(LPPROPERTYSHEETCALLBACK callback, const VARIANT& data,
                                         int* clean, int* pages) {
    Settings::TrustedZoneSettings settings;
    if (!UnpackTrustedZoneSettings(data, settings)) return E_FAIL;
    auto* exclusions = new CExclusionsPage(m_connection, clean, pages);
    exclusions->SetSettings(settings);
    RETURN_IF_FAILED(AddPage(callback, exclusions));
    auto* processes = new TrustProcPropertyPage(m_connection, clean, pages);
    processes->LoadSettings(settings);
    return AddPage(callback, processes);
}

HRESULT CStaticNode::ShowExportWizard(IConsole*) {
    ExportSettingsPropSheet sheet(m_connection);
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
    return S_OK;
}

HRESULT CStaticNode::ShowImportWizard(IConsole*) {
    ImportSettingsPropSheet sheet(m_connection);
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
    return S_OK;
}

HRESULT CStaticNode::ShowRootSheet(CSnapInObjectRootBase* snapIn, int page) {
    return ShowSheet(snapIn, kRootSheetKind, page);
}

HRESULT CStaticNode::ShowNotificationsSheet(CSnapInObjectRootBase* snapIn) {
    return ShowSheet(snapIn, kNotificationsSheetKind, 0);
}

HRESULT CStaticNode::ShowTrustedZoneSheet(CSnapInObjectRootBase* snapIn) {
    return ShowSheet(snapIn, kTrustedZoneSheetKind, 0);
}

HRESULT CStaticNode::ShowTieredStorageSheet(CSnapInObjectRootBase* snapIn) {
    return ShowSheet(snapIn, kTieredStorageSheetKind, 0);
}

HRESULT CStaticNode::ShowSheet(CSnapInObjectRootBase* snapIn, int kind, int page) {
    IConsole* console = ConsoleOf(snapIn);
    if (console == nullptr) return E_FAIL;
    HWND mainWindow = nullptr;
    static_cast<void>(console->GetMainWindow(&mainWindow));
    platform::com_ptr<IPropertySheetProvider> provider;
    if (FAILED(console->QueryInterface(IID_IPropertySheetProvider, provider.put_void())) ||
        !provider) {
        return E_FAIL;
    }
    if (m_connection && m_connection->GetOpenSheetRegistry().ActivateIfOpen(kind, GUID_NULL)) {
        return S_OK;
    }
    // The data object of the root as the snap-in object or the component hands it out.
    platform::com_ptr<IDataObject> object;
    DATA_OBJECT_TYPES objectType = CCT_SCOPE;
    if (auto* data = dynamic_cast<SnapInConsoleBase*>(snapIn); data != nullptr) {
        static_cast<void>(data->QueryDataObject(0, CCT_SCOPE, object.put()));
    } else if (auto* component = dynamic_cast<ComponentConsoleBase*>(snapIn);
               component != nullptr) {
        objectType = CCT_RESULT;
        static_cast<void>(component->QueryDataObject(0, CCT_RESULT, object.put()));
    }
    if (!object) RETURN_IF_FAILED(GetDataObject(object.put(), objectType));
    const auto cookie = reinterpret_cast<MMC_COOKIE>(static_cast<CSnapInItem*>(this));
    // Note: the console knows the root's sheets by the root's cookie alone, so it is asked only
    // while none of the root's other sheets is open.
    const auto otherSheetOpen = [this] {
        if (!m_connection) return false;
        const OpenSheetRegistry& registry = m_connection->GetOpenSheetRegistry();
        return registry.IsOpen(kNotificationsSheetKind, GUID_NULL) ||
               registry.IsOpen(kTrustedZoneSheetKind, GUID_NULL) ||
               registry.IsOpen(kTieredStorageSheetKind, GUID_NULL);
    };
    if (kind == kRootSheetKind && !otherSheetOpen() &&
        provider->FindPropertySheet(cookie, nullptr, object.get()) == S_OK) {
        return S_OK;
    }
    std::wstring title;
    DWORD options = MMC_PSO_NO_PROPTITLE;
    switch (kind) {
        case kRootSheetKind:
            title = m_bstrDisplayName.data();
            options = 0;
            break;
        case kNotificationsSheetKind:
            title = LoadText(kNotificationsTitle);
            break;
        case kTrustedZoneSheetKind:
            title = LoadText(kTrustedZoneTitle);
            break;
        default:
            title = LoadText(kTieredStorageTitle);
            break;
    }
    RETURN_IF_FAILED(
        provider->CreatePropertySheet(title.c_str(), TRUE, cookie, object.get(), options));
    platform::com_ptr<IPropertySheetCallback> callback;
    static_cast<void>(provider->QueryInterface(IID_IPropertySheetCallback, callback.put_void()));
    if (callback) {
        static_cast<void>(kind == kRootSheetKind
                              ? CreatePages(callback.get(), 0, 0, CCT_SCOPE)
                              : CreatePages(callback.get(), 0, kind, kOwnSheetPages));
    }
    RETURN_IF_FAILED(provider->AddPrimaryPages(nullptr, FALSE, nullptr, TRUE));
    return provider->Show(reinterpret_cast<LONG_PTR>(mainWindow),
                          kind == kRootSheetKind ? page : 0);
}

HRESULT CStaticNode::CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR handle,
                                         IUnknown*, DATA_OBJECT_TYPES type) {
    return CreatePages(callback, handle, 0, type);
}

CacheDataState CStaticNode::LoadSection(int section, HRESULT* result, VARIANT* data) {
    {
        CWaitDlg waitDialog(m_connection.Connector().get(), kLoadSectionKind, 0, GUID_NULL, section,
                            std::wstring());
        waitDialog.DoModal(GetActiveWindow());
    }
    return m_connection->GetImpl()->GetServiceStateCache().GetAppSettings(section, result, data);
}

HRESULT CStaticNode::CreatePages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR handle, int selector,
                                 DATA_OBJECT_TYPES type) {
    if (callback == nullptr) return E_POINTER;
    if (type == CCT_SNAPIN_MANAGER) {
        return AddPage(callback, new CChooseCompPage(m_connection, handle, true, m_setter));
    }
    const bool own = type == kOwnSheetPages &&
                     (selector == kNotificationsSheetKind || selector == kTrustedZoneSheetKind ||
                      selector == kTieredStorageSheetKind);
    if (type != CCT_SCOPE && type != CCT_RESULT && !own) return E_UNEXPECTED;
    if (!own && !m_connected) return S_OK;
    if (!m_connection || m_connection->GetImpl() == nullptr) return E_UNEXPECTED;

    int section = 1;
    int* clean = &m_appSheetClean;
    int* pages = &m_appSheetPages;
    if (selector == kNotificationsSheetKind) {
        section = 7;
        clean = &m_notifySheetClean;
        pages = &m_notifySheetPages;
    } else if (selector == kTrustedZoneSheetKind || selector == kTieredStorageSheetKind) {
        section = selector == kTrustedZoneSheetKind ? 6 : 9;
        clean = &m_zoneSheetClean;
        pages = &m_zoneSheetPages;
    }
    *clean = 0;
    *pages = 0;
    HRESULT loadResult = S_OK;
    platform::unique_variant data;
    if (LoadSection(section, &loadResult, data.get()) == CacheDataState::LoadFailed) {
        const std::wstring error = GetErrorMessage(loadResult, m_hiddenWindow, m_computer);
        const std::wstring text = own ? LoadText(kLoadFailedText) + L" " + LoadText(kReasonText) +
                                            L" " + error + LoadText(kFullStopText)
                                      : LoadText(kLoadFailedText) + L" (" + error + L")";
        return AddPage(callback, new CErrorPage(m_connection, text.c_str()));
    }
    bool unpacked = false;
    switch (section) {
        case 1: {
            Settings::BLSettings settings;
            unpacked = UnpackSection(*data.get(), settings);
            break;
        }
        case 7: {
            Settings::NotificationSettings settings;
            unpacked = UnpackSection(*data.get(), settings);
            break;
        }
        case 6: {
            Settings::TrustedZoneSettings settings;
            unpacked = UnpackSection(*data.get(), settings);
            break;
        }
        default: {
            Settings::HSMSettings settings;
            unpacked = UnpackSection(*data.get(), settings);
            break;
        }
    }
    if (!unpacked) {
        return AddPage(callback, new CErrorPage(m_connection, LoadText(kUnpackFailedText).c_str()));
    }
    if (section == 6) return AddTrustedZonePages(callback, *data.get(), clean, pages);
    if (section == 1) return AddApplicationPages(callback, m_connection, *data.get(), clean, pages);
    if (section == 9)
        return AddTieredStoragePage(callback, m_connection, *data.get(), clean, pages);
    return AddNotificationPage(callback, m_connection, *data.get(), clean, pages);
}

// ---- Menu, toolbar and verbs.

namespace {

constexpr UINT kCmdConnect = 32779;
constexpr UINT kCmdStart = 32818;
constexpr UINT kCmdStop = 32819;
constexpr UINT kCmdTrustedZone = 32847;
constexpr UINT kCmdAccessRights = 32820;
constexpr UINT kCmdNotifications = 32830;
constexpr UINT kCmdTieredStorage = 32850;
constexpr UINT kCmdExport = 32837;
constexpr UINT kCmdImport = 32839;
constexpr UINT kCmdAbout = 32814;

// Passes the items on; the access-rights command's status text stays empty (its string id
// holds the path error).
class MenuStatusFilter final : public platform::RefCounted<IContextMenuCallback> {
public:
    explicit MenuStatusFilter(IContextMenuCallback* next) : next_(next) {}
    HRESULT AddItem(CONTEXTMENUITEM* item) noexcept override {
        if (item == nullptr) return next_->AddItem(item);
        CONTEXTMENUITEM copy = *item;
        wchar_t empty[1] = {};
        if (copy.lCommandID == static_cast<LONG>(kCmdAccessRights)) copy.strStatusBarText = empty;
        return next_->AddItem(&copy);
    }

private:
    IContextMenuCallback* next_;
};

}  // namespace

bool CStaticNode::IsCommandEnabled(UINT id) const noexcept {
    const RootState state = m_children->state;
    switch (id) {
        case kCmdConnect:
            return state != RootState::Connecting;
        case kCmdStart:
            return state == RootState::ServiceStopped;
        case kCmdStop:
        case kCmdTrustedZone:
        case kCmdAccessRights:
        case kCmdNotifications:
        case kCmdTieredStorage:
        case kCmdExport:
        case kCmdImport:
        case kCmdAbout:
            return state == RootState::Connected;
        default:
            return true;
    }
}

void CStaticNode::UpdateMenuState(UINT id, LPWSTR, UINT* flags) {
    if (flags != nullptr && !IsCommandEnabled(id)) *flags |= MF_GRAYED;
}

BOOL CStaticNode::UpdateToolbarButton(UINT id, BYTE state) {
    if (state != ENABLED) return FALSE;
    if (id == kCmdStart) return m_children->state == RootState::ServiceStopped;
    if (id == kCmdStop) return m_children->state == RootState::Connected;
    return FALSE;
}

HRESULT CStaticNode::AddMenuItems(LPCONTEXTMENUCALLBACK callback, long* allowed,
                                  DATA_OBJECT_TYPES type) {
    if (callback == nullptr)
        return CBaseNodeItem<CStaticNode>::AddMenuItems(callback, allowed, type);
    platform::com_ptr<MenuStatusFilter> filter =
        platform::MakeRefCounted<MenuStatusFilter>(callback);
    return CBaseNodeItem<CStaticNode>::AddMenuItems(filter.get(), allowed, type);
}

HRESULT CStaticNode::Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES) {
    IConsole* console = ConsoleOf(snapIn);
    switch (static_cast<UINT>(id)) {
        case kCmdConnect:
            ConnectToComputer(snapIn);
            break;
        case kCmdStart:
            StartProduct(snapIn);
            break;
        case kCmdStop:
            StopProduct(snapIn);
            break;
        case kCmdTrustedZone:
            static_cast<void>(ShowTrustedZoneSheet(snapIn));
            break;
        case kCmdAccessRights:
            static_cast<void>(EditAccessRights(console));
            break;
        case kCmdNotifications:
            static_cast<void>(ShowNotificationsSheet(snapIn));
            break;
        case kCmdTieredStorage:
            static_cast<void>(ShowTieredStorageSheet(snapIn));
            break;
        case kCmdExport:
            static_cast<void>(ShowExportWizard(console));
            break;
        case kCmdImport:
            static_cast<void>(ShowImportWizard(console));
            break;
        case kCmdAbout:
            static_cast<void>(ShowAbout(console));
            break;
        default:
            break;
    }
    return S_OK;
}

MMC_BUTTON_STATE CStaticNode::GetRefreshVerbState() {
    return m_children->state == RootState::Connected ? ENABLED : HIDDEN;
}

void CStaticNode::OpenTaskReport(IConsole* console) { m_children->logs->OpenTaskReport(console); }

CQuarantineNode* CStaticNode::GetQuarantineNode() const noexcept { return m_children->quarantine; }
CQuarantineNode* CStaticNode::GetBackupNode() const noexcept { return m_children->backup; }
CLogNode* CStaticNode::GetLogNode() const noexcept { return m_children->logs.get(); }
CTaskPadListener* CStaticNode::GetTaskPadListener() const noexcept { return m_children->listener; }
RootState CStaticNode::GetState() const noexcept { return m_children->state; }

// ---- Taskpad commands.

int CStaticNode::SelectNode(int nodeKind) {
    int request = -1;
    UINT message = kSelectRequest;
    switch (nodeKind) {
        case 0:
        case 2:
        case 4:
        case 5:
        case 6:
            request = nodeKind;
            break;
        case 3:
            request = static_cast<int>(NodeKind::DatabaseUpdateTask);
            break;
        case 24:
            request = static_cast<int>(NodeKind::CriticalAreasScanTask);
            break;
        case 30:
            request = static_cast<int>(NodeKind::NetAppTask);
            break;
        case 31:
            request = static_cast<int>(NodeKind::IsilonTask);
            break;
        case 8:
            message = kPropertiesRequest;
            request = static_cast<int>(NodeKind::TrustedZone);
            break;
        default:
            return 0;
    }
    PostMessageW(m_hiddenWindow, message, static_cast<WPARAM>(request), 0);
    return 0;
}

int CStaticNode::ShowProperties(int nodeKind) {
    int request = -1;
    switch (nodeKind) {
        case 6:
        case 20:
        case 21:
        case 22:
        case 23:
            request = nodeKind;
            break;
        case 25:
            request = static_cast<int>(NodeKind::TieredStorage);
            break;
        default:
            return 0;
    }
    PostMessageW(m_hiddenWindow, kPropertiesRequest, static_cast<WPARAM>(request), 0);
    return 0;
}

int CStaticNode::StartTask(int nodeKind) {
    if (nodeKind < 0 || nodeKind > 2) return 0;
    // Dashboard kinds 0, 1 and 2: the critical-areas scan and the two update tasks.
    const int request = static_cast<int>(NodeKind::CriticalAreasScanTask) + nodeKind;
    PostMessageW(m_hiddenWindow, kSelectRequest, static_cast<WPARAM>(request), 1);
    return 0;
}

int CStaticNode::ConnectToComputer() {
    PostMessageW(m_hiddenWindow, kConnectToComputerRequest, 0, 0);
    return 0;
}

int CStaticNode::StartProduct() {
    PostMessageW(m_hiddenWindow, kStartProductRequest, 0, 0);
    return 0;
}

int CStaticNode::StopProduct() {
    PostMessageW(m_hiddenWindow, kStopProductRequest, 0, 0);
    return 0;
}

int CStaticNode::Refresh() {
    PostMessageW(m_hiddenWindow, kRefreshViewRequest, 7, 0);
    return 0;
}

int CStaticNode::ShowHelp(int) {
    OnContextHelp();
    return 0;
}

int CStaticNode::OpenLog(int nodeKind) {
    TaskListEntry entry;
    int typeArgument = 0;
    int lookup = 0;
    switch (nodeKind) {
        case 0:
            lookup = 4097;
            break;
        case 2:
            lookup = 4098;
            break;
        case 30:
            lookup = 513;
            break;
        case 31:
            lookup = 514;
            break;
        case 3:
            typeArgument = 0x4001;
            break;
        default:
            return 0;
    }
    if (!m_connection || m_connection->GetImpl() == nullptr) return 0;
    CBLConnectorImpl& impl = *m_connection->GetImpl();
    if (lookup != 0) impl.GetTaskListCache().FindTaskByType(lookup, entry);
    platform::unique_variant taskId =
        TextVariant(UuidToWString(entry.Info.PersistentInfo.PersistentTaskId));
    platform::unique_variant runId =
        TextVariant(UuidToWString(entry.Info.RuntimeInfo.RuntimeTaskId));
    impl.GetServiceStateCache().SetTransferData(*taskId.get(), *runId.get(), typeArgument);
    PostMessageW(m_hiddenWindow, kOpenJournalRequest, 0, 0);
    return 0;
}

}  // namespace Orvex
