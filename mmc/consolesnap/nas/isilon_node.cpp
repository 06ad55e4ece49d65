// The Isilon task node: its state page, commands, toolbar, columns and sheet.
#include "isilon_node.h"

#include "error_page.h"
#include "export_sheets.h"
#include "import_sheets.h"
#include "isilon_page.h"
#include "main_wnd.h"
#include "sheet_pages.h"
#include "snapin_component.h"
#include "task_columns.h"
#include "task_node_support.h"

#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/record_io.h"
#include "localizer/task_settings_readers.h"
#include "settings/task_settings_ser.h"
#include "treepane/new_state_page.h"

#include "user/menu.h"
#include "user/message.h"
#include "user/window.h"

namespace Orvex {

namespace {

// {512FD5E2-CB6E-4aca-B653-93B9229C2F53}
constexpr GUID kIsilonNodeType = {
    0x512FD5E2, 0xCB6E, 0x4ACA, {0xB6, 0x53, 0x93, 0xB9, 0x22, 0x9C, 0x2F, 0x53}};
// The class id, as text, of the control that draws the result pane; GetResultViewType hands it to
// the console as the view type.
constexpr const wchar_t* kStatePageView = L"{8566C291-2A13-42d9-B725-F0160B654784}";

constexpr UINT kUnpackFailedText = 246;
constexpr UINT kManagedByPolicyText = 820;
constexpr UINT kByPolicyText = 819;

constexpr UINT kCmdStart = 32773;
constexpr UINT kCmdStop = 32774;
constexpr UINT kCmdExport = 32837;
constexpr UINT kCmdImport = 32839;
constexpr UINT kCmdOpenLog = 32843;

// ShowProperties looks for an open sheet under this number and the task id, and CreatePages gives
// the same number to the schedule pages. The two uses have to stay equal.
constexpr int kOwnSheet = 1;
constexpr UINT kRefreshViewRequest = WM_APP + 12;
constexpr WPARAM kOwnViewKind = 14;
constexpr WPARAM kOwnNodeKind = 34;
// The values the taskpad passes to ShowProperties(int): 22 runs the export and 23 the import,
// while other values ask for the task's own sheet.
constexpr int kExportKind = 22;
constexpr int kImportKind = 23;
constexpr int kNodeImage = 23;

}  // namespace

bool ReadICAPScannerSettingsFromVariant(const VARIANT& blob,
                                        Settings::ICAPScannerSettings& record) {
    return ReadICAPScannerSettings(blob, record);
}

// The callback serializes the record into the container that RecordToBytes supplies, in the
// service form. CIsilonTaskPage::ApplySettings treats false as a packing failure and sends
// nothing.
bool WriteICAPScannerSettingsToVariant(const Settings::ICAPScannerSettings& record, VARIANT* out) {
    return detail::RecordToBytes(
        record, out,
        [](const Settings::ICAPScannerSettings& r, basalt::Serialization::IContainer& container) {
            Settings::WriteRecord(r, container, Settings::SettingsForm::kService);
        });
}

// The same identifier is kept twice, here as a GUID and below as text, so a change to one needs
// the same change to the other.
const GUID* CIsilonTaskNode::m_NODETYPE = &kIsilonNodeType;
const OLECHAR* CIsilonTaskNode::m_SZNODETYPE = L"512FD5E2-CB6E-4aca-B653-93B9229C2F53";
const OLECHAR* CIsilonTaskNode::m_SZDISPLAY_NAME = L"Isilon task";
const CLSID* CIsilonTaskNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

CIsilonTaskNode::CIsilonTaskNode()
    : m_refreshWindow(std::make_unique<CRefreshStatWindow>(kTaskType, this)) {
    m_bstrDisplayName = m_SZDISPLAY_NAME;
    m_scopeDataItem.cChildren = 0;
    m_scopeDataItem.nImage = kNodeImage;
    m_scopeDataItem.nOpenImage = kNodeImage;
    m_resultDataItem.nImage = 0;
    CComObject<CTaskPadListener>* listener = nullptr;
    // CreateInstance yields an object with a reference count of zero, so the AddRef below takes
    // the node's own reference, which the destructor releases. If creation fails, m_listener stays
    // null and the node works on without taskpad callbacks.
    if (SUCCEEDED(CComObject<CTaskPadListener>::CreateInstance(&listener))) {
        listener->AddRef();
        listener->AddVisitor(static_cast<TaskpadVisitorBase*>(this));
        m_listener = listener;
    }
}

CIsilonTaskNode::~CIsilonTaskNode() {
    if (m_listener != nullptr) static_cast<IVLTaskPad*>(m_listener)->Release();
    // The window was given this node as its sink, so it goes first, while the node's other members
    // are still alive.
    m_refreshWindow.reset();
}

void CIsilonTaskNode::Init(ConnectionHolder connection, const TaskInfo& task, HWND notifyWindow) {
    m_notifyWindow = notifyWindow;
    // The window takes its copy before the move in the next line empties the parameter. The
    // connection must also be in place before ApplyTaskInfo, which reads the policy through it for
    // the name and the schedule texts.
    if (m_refreshWindow) m_refreshWindow->SetConnection(connection);
    SetConnection(std::move(connection));
    m_description = task.PersistentInfo.Description;
    m_categoryText = detail::TaskCategoryText(static_cast<LONG>(task.PersistentInfo.Category));
    ApplyTaskInfo(task);
}

void CIsilonTaskNode::SetConnection(ConnectionHolder connection) {
    m_connection = std::move(connection);
    // Stays set until OnInitOcx hands the new connection to a control.
    m_connectionChanged = true;
}

// Looks the task up in the connection's cache by its persistent id and the run id last seen. The
// result of GetTask is dropped, so a caller that needs a found task tests HasInfo, as OnShow and
// CreatePages do.
TaskListEntry CIsilonTaskNode::FindTask() const {
    TaskListEntry entry;
    if (m_connection && m_connection->GetImpl() != nullptr) {
        static_cast<void>(m_connection->GetImpl()->GetTaskListCache().GetTask(
            TaskId(), m_task.RuntimeInfo.RuntimeTaskId, entry));
    }
    return entry;
}

// Without predefined tasks the start counts as not locked, and the name gets no suffix.
bool CIsilonTaskNode::StartLocked() const {
    const auto predefined = detail::PredefinedTasks(m_connection);
    return predefined && predefined->ICAPSCannerStartOptions.locked;
}

// Takes the plain name and never m_bstrDisplayName, which may already carry the suffix; otherwise
// each update would append it once more.
std::wstring CIsilonTaskNode::NameOf(const std::wstring& name) const {
    return StartLocked() ? name + L" " + LoadText(kManagedByPolicyText) : name;
}

bool CIsilonTaskNode::Post(UINT message, WPARAM wparam) const {
    return detail::PostToNotifyWindow(m_connection, message, wparam);
}

void CIsilonTaskNode::PostWithTaskId(UINT message, WPARAM wparam) const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return;
    // The id goes into the transfer slot before the message is posted, so that whoever handles the
    // message finds it there. Without a connection neither step happens.
    platform::unique_variant id = detail::TextVariant(UuidToWString(TaskId()));
    platform::unique_variant empty;
    m_connection->GetImpl()->GetServiceStateCache().SetTransferData(*id.get(), *empty.get(), S_OK);
    Post(message, wparam);
}

void CIsilonTaskNode::EnsureRefreshWindow() {
    detail::PrepareRefreshWindow(m_refreshWindow, kTaskType, this, m_connection);
}

// ---- The texts.

void CIsilonTaskNode::ApplyTaskInfo(const TaskInfo& task) {
    // Stored first, because IsGroupTask below and the OnRefresh at the end work from m_task and
    // not from the parameter.
    m_task = task;
    m_bstrDisplayName = NameOf(task.PersistentInfo.Name);
    // The window lives as long as the node.
    detail::FollowSeenRun(*m_refreshWindow, task, m_wasActive);
    // A group task's start is the administration's: the policy may set its schedule but
    // never forbids it.
    const auto predefined = detail::PredefinedTasks(m_connection);
    // Points into predefined, which therefore has to live until the last use of policy in this
    // method.
    const Settings::Lockable<Settings::TaskStartOptions>* policy =
        predefined ? &predefined->ICAPSCannerStartOptions : nullptr;
    // For a group task (category 3) a policy mode of 1 leads to a null pointer, and the columns
    // are built as if there were no policy; mode 2 or 3 keeps it. Tasks of other categories keep
    // the policy whatever its mode.
    if (policy != nullptr && IsGroupTask() && policy->policyValue.Mode != 2 &&
        policy->policyValue.Mode != 3) {
        policy = nullptr;
    }
    detail::TaskColumns columns = detail::TaskColumnTexts(task, policy);
    // A schedule the policy sets is marked so even without a next start.
    const bool byPolicy = policy != nullptr && policy->locked &&
                          (policy->policyValue.Mode == 2 || policy->policyValue.Mode == 3);
    // A next start that was worked out is never replaced; only an empty one gets the policy text.
    if (byPolicy && columns.nextStart.empty()) columns.nextStart = L" " + LoadText(kByPolicyText);
    m_statusText = std::move(columns.state);
    m_startText = std::move(columns.time);
    m_scheduleText = std::move(columns.schedule);
    m_nextStartText = std::move(columns.nextStart);
    // A null console selects the branch that sends the new texts to the control. When no control
    // is held, nothing is sent.
    static_cast<void>(OnRefresh(nullptr));
}

void CIsilonTaskNode::UpdateFromEntry(const TaskListEntry& entry, bool refresh) {
    m_description = entry.Info.PersistentInfo.Description;
    // ApplyTaskInfo ends with a refresh of its own, so a changed task reaches the state page even
    // when the refresh argument is false.
    if (!(entry.Info == m_task)) {
        ApplyTaskInfo(entry.Info);
        return;
    }
    // The name is built again even for an unchanged task, since its suffix depends on the policy
    // and not on the task's data.
    m_bstrDisplayName = NameOf(TaskListEntry::GetName(entry));
    if (refresh) static_cast<void>(OnRefresh(nullptr));
}

void CIsilonTaskNode::UpdateDescriptionBar(IConsole* console) {
    UpdateToolbarButtons();
    // The control is held from OnInitOcx until OnShow is told to hide, so the description bar is
    // written only in that time. The toolbar is brought up to date either way.
    if (console == nullptr || !m_control) return;
    platform::com_ptr<IResultData> result;
    if (FAILED(console->QueryInterface(IID_IResultData, result.put_void())) || !result) return;
    static_cast<void>(result->SetDescBarText(m_statusText.data()));
}

// The pointers lead into the node's own strings: they hold until the text is next assigned, and
// the caller must not free them. An unknown column gives an empty text, not null.
LPOLESTR CIsilonTaskNode::GetColumnText(int column) {
    switch (column) {
        case 0:
            return m_bstrDisplayName.data();
        case 1:
            return m_categoryText.data();
        case 2:
            return m_statusText.data();
        case 3:
            return m_startText.data();
        case 4:
            return m_scheduleText.data();
        case 5:
            return m_nextStartText.data();
        default:
            return m_emptyText.data();
    }
}

// ---- The result view.

HRESULT CIsilonTaskNode::GetResultViewType(LPOLESTR* viewType, long* options) {
    return detail::ControlViewType(kStatePageView, viewType, options);
}

HRESULT CIsilonTaskNode::SendTaskData(IUnknown* control, bool fetch, bool init) {
    // OnInitOcx passes true for fetch, which prepares the refresh window and hands it to the page.
    // OnRefresh passes false: the page then gets a null window and just the task data and texts
    // already held here.
    if (fetch) EnsureRefreshWindow();
    return detail::SendToNewStatePage(
        control, m_connection, kTaskType, fetch ? m_refreshWindow.get() : nullptr,
        static_cast<IVLTaskPad*>(m_listener), init, m_task, m_scheduleText, m_nextStartText, false);
}

HRESULT CIsilonTaskNode::OnInitOcx(IUnknown* control) {
    if (control == nullptr) return E_INVALIDARG;
    if (!m_connection || m_connection->GetImpl() == nullptr) return E_UNEXPECTED;
    // From here on OnRefresh and UpdateDescriptionBar have a page to work on; while m_control is
    // empty they leave the view alone.
    m_control = platform::com_ptr<IUnknown>(control);
    m_connectionChanged = false;
    return SendTaskData(control, true, true);
}

HRESULT CIsilonTaskNode::OnShow(IConsole* console, LPARAM show) {
    if (show == 0) {
        detail::CloseRefreshWindow(m_refreshWindow);
        // Dropping the control makes later refreshes do nothing for the hidden page. Statistics
        // that still arrive end at the first test in OnRefresh().
        m_control = platform::com_ptr<IUnknown>();
        return S_OK;
    }
    // Kept as a plain pointer without a reference; ShowProperties falls back on it when it is
    // called with a null console.
    if (console != nullptr) m_console = console;
    if (console != nullptr) {
        platform::com_ptr<IResultData> result;
        if (SUCCEEDED(console->QueryInterface(IID_IResultData, result.put_void())) && result) {
            static_cast<void>(result->SetDescBarText(m_statusText.data()));
        }
    }
    // Hiding the node closed the window, so it is prepared again before WatchTask uses it.
    EnsureRefreshWindow();
    const TaskListEntry entry = FindTask();
    if (entry.HasInfo) detail::WatchTask(*m_refreshWindow, entry);
    return S_OK;
}

HRESULT CIsilonTaskNode::OnRefresh(IConsole* console) {
    // With a console this is a refresh by the user: the node is selected again so that the console
    // rebuilds the view. With null it is an update from inside the node, which sends the data to
    // the control that is already there.
    if (console != nullptr) {
        if (m_control) static_cast<void>(console->SelectScopeItem(m_scopeDataItem.ID));
        return S_OK;
    }
    if (m_control) static_cast<void>(SendTaskData(m_control.get(), false, false));
    return S_OK;
}

// Runs when the refresh window reports new statistics. It asks the held control for the state page
// interface and stops quietly when the page is gone or does not offer it.
void CIsilonTaskNode::OnRefresh() {
    platform::com_ptr<INewStatePage> page;
    if (!m_control || FAILED(m_control->QueryInterface(IID_INewStatePage, page.put_void())) ||
        !page) {
        return;
    }
    // Only the statistics, their failure ending with the full stop.
    platform::unique_variant taskInfo, settings, statistics, predefined;
    const auto reason = [](HRESULT hr) { return GetErrorMessage(hr, nullptr, std::wstring()); };
    detail::ReadTaskData(m_connection, kTaskType, nullptr, reason, reason, taskInfo.get(),
                         settings.get(), statistics.get(), predefined.get(), &m_task, true);
    static_cast<void>(page->SetStatistics(*statistics.get()));
}

MMC_BUTTON_STATE CIsilonTaskNode::GetPropertiesVerbState() {
    // A node with no task id has nothing that ShowProperties could look up, so the verb is hidden.
    return TaskId() == GUID_NULL ? HIDDEN : ENABLED;
}

// ---- Menu, toolbar and commands.

void CIsilonTaskNode::UpdateMenuState(UINT id, LPWSTR, UINT* flags) {
    // Only the grayed bit is added; the other flags stay as the menu passed them.
    if (flags != nullptr &&
        detail::StartStopGrayed(id, m_task.RuntimeInfo.CurrentState, IsGroupTask())) {
        *flags |= MF_GRAYED;
    }
}

bool CIsilonTaskNode::IsToolbarButtonEnabled(UINT id) const {
    return detail::StartStopButtonEnabled(id, m_task.RuntimeInfo.CurrentState, IsGroupTask(),
                                          kCmdStart);
}

// Answers TRUE for the ENABLED state alone. A question about another state, such as HIDDEN, gets
// FALSE whatever the task is doing.
BOOL CIsilonTaskNode::UpdateToolbarButton(UINT id, BYTE state) {
    return state == ENABLED && IsToolbarButtonEnabled(id) ? TRUE : FALSE;
}

HRESULT CIsilonTaskNode::ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                                          CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event,
                                          LPARAM arg, LPARAM param, CSnapInObjectRootBase* object,
                                          DATA_OBJECT_TYPES type) {
    const HRESULT hr = CBaseNodeItem<CIsilonTaskNode>::ControlbarNotify(
        controlbar, extend, toolbars, event, arg, param, object, type);
    // For MMCN_SELECT the high word of arg is nonzero when the item is selected and zero when it
    // is deselected. The map is remembered on selection, so that UpdateToolbarButtons can set the
    // states later without such an event.
    if (event == MMCN_SELECT && SUCCEEDED(hr) && HIWORD(arg) != 0) {
        m_toolbars = toolbars;
        UpdateToolbar(toolbars);
    }
    return hr;
}

void CIsilonTaskNode::UpdateToolbar(CSnapInToolbarMap* toolbars) {
    detail::SetToolbarStates(toolbars, GetToolbarInfo(), [this](UINT id, MMC_BUTTON_STATE state) {
        return UpdateToolbarButton(id, static_cast<BYTE>(state)) != FALSE;
    });
}

void CIsilonTaskNode::UpdateToolbarButtons() {
    // The map of the component is used when the cast succeeds. A null or different component falls
    // back on the map of the last selection.
    if (auto* component = dynamic_cast<ComponentConsoleBase*>(m_pComponent); component != nullptr) {
        UpdateToolbar(&component->m_toolbarMap);
    } else {
        UpdateToolbar(m_toolbars);
    }
}

HRESULT CIsilonTaskNode::Command(long id, CSnapInObjectRootBase*, DATA_OBJECT_TYPES) {
    switch (static_cast<UINT>(id)) {
        case kCmdStart:
            return StartTask();
        case kCmdStop:
            return StopTask();
        case kCmdOpenLog:
            return OpenTaskLog();
        case kCmdExport:
            return ExportSettings();
        case kCmdImport:
            return ImportSettings();
        default:
            return S_OK;
    }
}

HRESULT CIsilonTaskNode::StartTask() {
    if (m_connection) m_connection->StartTask(TaskId());
    // S_OK says that the request was passed on or that there was no connection, not that the task
    // runs. Its progress comes back through UpdateFromEntry or ApplyTaskInfo.
    return S_OK;
}

HRESULT CIsilonTaskNode::StopTask() {
    // A start takes the task's persistent id, but a stop takes the id of a run, which is read from
    // the cache at this moment instead of from the copy in m_task.
    if (m_connection) m_connection->StopTask(FindTask().Info.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

HRESULT CIsilonTaskNode::OpenTaskLog() {
    // The current run only: no fall-back to the last one.
    detail::HandOverTaskLog(m_connection, TaskId(), m_task.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

HRESULT CIsilonTaskNode::ExportSettings() {
    ICAPExportPropertySheet sheet(m_connection);
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
    return S_OK;
}

HRESULT CIsilonTaskNode::ImportSettings() {
    ICAPImportPropertySheet sheet(m_connection);
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
    return S_OK;
}

// ---- The sheet.

HRESULT CIsilonTaskNode::ShowProperties(IConsole* console) {
    if (console == nullptr) console = m_console;
    if (console == nullptr) return E_FAIL;
    // A second request for the same task brings the open sheet forward, so two sheets do not edit
    // one task at once.
    if (m_connection && m_connection->GetOpenSheetRegistry().ActivateIfOpen(kOwnSheet, TaskId())) {
        return S_OK;
    }
    platform::com_ptr<IDataObject> object;
    RETURN_IF_FAILED(GetDataObject(object.put(), CCT_SCOPE));
    // The lambda adds the pages when OpenItemSheet calls it. Its result is dropped, so the return
    // value here is that of OpenItemSheet alone.
    return detail::OpenItemSheet(
        console, *this, object.get(), std::wstring(m_bstrDisplayName), 0,
        [this](LPPROPERTYSHEETCALLBACK callback) { static_cast<void>(CreatePages(callback)); });
}

HRESULT CIsilonTaskNode::CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR, IUnknown*,
                                             DATA_OBJECT_TYPES type) {
    // For other item types no page is added, and this still counts as success.
    if (type != CCT_SCOPE && type != CCT_RESULT) return S_OK;
    return CreatePages(callback);
}

HRESULT CIsilonTaskNode::CreatePages(LPPROPERTYSHEETCALLBACK callback) {
    if (callback == nullptr) return E_POINTER;
    TaskListEntry entry = FindTask();
    if (!entry.HasInfo) return E_FAIL;
    platform::unique_variant blob;
    std::wstring loadError;
    if (!detail::LoadTaskSettings(m_connection, kTaskType, entry, blob.get(), &loadError)) {
        // A load failure is shown as the sheet's single page with the reason in it. The method
        // returns here, so the schedule pages are left out as well; a blob that cannot be read
        // ends the same way.
        return detail::AddPage(callback, new CErrorPage(m_connection, loadError.c_str()));
    }
    Settings::ICAPScannerSettings record;
    if (!ReadICAPScannerSettingsFromVariant(*blob.get(), record)) {
        return detail::AddPage(callback,
                               new CErrorPage(m_connection, LoadText(kUnpackFailedText).c_str()));
    }
    auto* page = new CIsilonTaskPage(m_connection, TaskId());
    // The record goes in before the dialog exists: OnInitDialog fills the controls from the
    // members that SetSettings sets.
    page->SetSettings(record);
    RETURN_IF_FAILED(detail::AddPage(callback, page));
    // The schedule pages receive the addresses of these two members. They start from zero for each
    // sheet, so counts of an earlier sheet do not carry over, and the node has to outlive the
    // pages.
    m_cleanPages = 0;
    m_pages = 0;
    return detail::AddSchedulePages(callback, m_connection, entry, kOwnSheet, &m_cleanPages,
                                    &m_pages, true);
}

// ---- Callbacks of the state page and the taskpad.

HRESULT CIsilonTaskNode::SelectNode(long nodeKind) noexcept {
    // The result of Post is ignored here and in the next two methods, so the state page gets S_OK
    // even if no message could be posted.
    Post(WM_SNAPIN_SELECT_NODE, static_cast<WPARAM>(nodeKind));
    return S_OK;
}

HRESULT CIsilonTaskNode::ActivateNode(long nodeKind) noexcept {
    Post(WM_SNAPIN_ACTIVATE_NODE, static_cast<WPARAM>(nodeKind));
    return S_OK;
}

HRESULT CIsilonTaskNode::ShowNodeProperties(long nodeKind) noexcept {
    Post(WM_SNAPIN_NODE_PROPERTIES, static_cast<WPARAM>(nodeKind));
    return S_OK;
}

int CIsilonTaskNode::OpenLog(int) {
    // The run is chosen by RunIdOf, whereas the menu command in OpenTaskLog passes the current run
    // id as it stands.
    detail::HandOverTaskLog(m_connection, TaskId(), detail::RunIdOf(m_task));
    return 0;
}

int CIsilonTaskNode::ShowProperties(int nodeKind) {
    if (nodeKind == kExportKind) {
        static_cast<void>(ExportSettings());
    } else if (nodeKind == kImportKind) {
        static_cast<void>(ImportSettings());
    } else {
        // The kind posted is the node's own and not the one received; the task id in the transfer
        // slot tells the receiver which task is meant.
        PostWithTaskId(WM_SNAPIN_NODE_PROPERTIES, kOwnNodeKind);
    }
    return 0;
}

int CIsilonTaskNode::Refresh() {
    PostWithTaskId(kRefreshViewRequest, kOwnViewKind);
    return 0;
}

int CIsilonTaskNode::ShowHelp(int) {
    // GetHelpTopic reads this flag: topic 92043 while it is false, 92042 otherwise. It is set back
    // right after the call, so help opened from the node itself keeps its own topic.
    m_helpFromNode = false;
    static_cast<void>(OnContextHelp());
    m_helpFromNode = true;
    return 0;
}

int CIsilonTaskNode::StartTask(int) {
    static_cast<void>(StartTask());
    return 0;
}

int CIsilonTaskNode::StopTask(int) {
    static_cast<void>(StopTask());
    return 0;
}

}  // namespace Orvex
