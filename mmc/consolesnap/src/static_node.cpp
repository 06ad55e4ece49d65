#include "static_node.h"

#include "wait_dialog.h"

#include "basalt/util/uuid_text.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/task_info_ser.h"
#include "logging/log_manager.h"
#include "logging/logger.h"
#include "tool/system/ston.h"

#include "com/bstr.h"
#include "com/task_memory.h"
#include "controls/list_view.h"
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

// A text VARIANT; empty on lack of memory.
platform::unique_variant TextVariant(const std::wstring& text) {
    platform::unique_variant value;
    BSTR copy = SysAllocString(text.c_str());
    if (copy != nullptr) {
        value.get()->vt = VT_BSTR;
        value.get()->bstrVal = copy;
    }
    return value;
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
    if (quarantine != nullptr) static_cast<IUnknown*>(quarantine)->Release();
    if (backup != nullptr) static_cast<IUnknown*>(backup)->Release();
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
void CStaticNode::RefreshView(IConsole*, int) {}
void CStaticNode::SelectNode(IConsole*, int, bool) {}
void CStaticNode::ActivateNode(CSnapInObjectRootBase*, int) {}
void CStaticNode::ShowNodeProperties(CSnapInObjectRootBase*, int, LPARAM) {}
void CStaticNode::ConnectToComputer(CSnapInObjectRootBase*) {}
void CStaticNode::StartProduct(CSnapInObjectRootBase*) {}
void CStaticNode::StopProduct(CSnapInObjectRootBase*) {}
void CStaticNode::UpdateMenuState(UINT, LPWSTR, UINT*) {}

void CStaticNode::OpenTaskReport(IConsole* console) { m_children->logs->OpenTaskReport(console); }

CQuarantineNode* CStaticNode::GetQuarantineNode() const noexcept { return m_children->quarantine; }
CQuarantineNode* CStaticNode::GetBackupNode() const noexcept { return m_children->backup; }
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
            request = 27;
            break;
        case 24:
            request = 26;
            break;
        case 30:
            request = 32;
            break;
        case 31:
            request = 34;
            break;
        case 8:
            message = kPropertiesRequest;
            request = 8;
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
            request = 30;
            break;
        default:
            return 0;
    }
    PostMessageW(m_hiddenWindow, kPropertiesRequest, static_cast<WPARAM>(request), 0);
    return 0;
}

int CStaticNode::StartTask(int nodeKind) {
    if (nodeKind < 0 || nodeKind > 2) return 0;
    const int request = 26 + nodeKind;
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
