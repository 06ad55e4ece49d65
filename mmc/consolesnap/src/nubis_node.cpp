// The cloud reputation service node: its result view, commands, toolbar, columns and sheets.
#include "nubis_node.h"

#include "error_page.h"
#include "main_wnd.h"
#include "nubis_pages.h"
#include "oas_node.h"
#include "sheet_pages.h"
#include "stand_in_page.h"
#include "task_columns.h"
#include "task_node_support.h"

#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "settings/nubis_settings_blob.h"
#include "treepane/new_state_page.h"

#include "controls/property_sheet.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/window.h"

namespace Orvex {

namespace {

// Shows one task, the one of type kTaskType, as a console node and turns menu, toolbar, state-page
// and taskpad requests into actions on it. Fresh task entries pass through UpdateFromEntry into
// the column texts, and from there reach the tree item, the status bar and the state page. Task
// commands look the task up anew and are queued over the shared connection, while requests about
// nodes are posted to the hidden window. m_control holds the state page from OnInitOcx until the
// view is hidden; when it is null, no page is there to update.
constexpr GUID kNubisNodeType = {
    0x5874B856, 0x8EB7, 0x4C9C, {0xA1, 0x86, 0xAE, 0x25, 0x24, 0x65, 0xD2, 0xB8}};
// The state page's class id as the result view.
constexpr const wchar_t* kStatePageView = L"{8566C291-2A13-42d9-B725-F0160B654784}";

constexpr UINT kNameText = 876;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kScheduleSheetTitle = 263;
constexpr UINT kManagedByPolicyText = 820;

// The menu and the taskpad callbacks share these ids: Command passes its id on to
// QueueTaskCommand, and StartTask hands over the same 32773.
constexpr UINT kCmdStart = 32773;
constexpr UINT kCmdStop = 32774;
constexpr UINT kCmdStatus = 32778;
constexpr UINT kCmdPause = 32780;
constexpr UINT kCmdResume = 32781;
constexpr UINT kCmdSchedule = 32782;

// Kind 1 is the node's own sheet, which ends with the schedule pages; kind 3 holds the schedule
// pages alone. The kind is also half of the key under which an open sheet is found again.
constexpr int kOwnSheet = 1;
constexpr int kScheduleKind = 3;

constexpr UINT kRefreshViewRequest = WM_APP + 12;
constexpr UINT kSelectNodeRequest = WM_SNAPIN_SELECT_NODE;
constexpr UINT kActivateNodeRequest = WM_SNAPIN_ACTIVATE_NODE;
constexpr UINT kShowPropertiesRequest = WM_SNAPIN_NODE_PROPERTIES;
// Views and nodes are numbered separately: a refresh is requested with 13, a property sheet with
// 33, which is NodeKind::NubisTask.
constexpr WPARAM kOwnViewKind = 13;
constexpr WPARAM kOwnNodeKind = 33;

using detail::AddPage;
using detail::RunIdOf;

}  // namespace

const GUID* CNubisNode::m_NODETYPE = &kNubisNodeType;
// The text form of kNubisNodeType; the two must change together.
const OLECHAR* CNubisNode::m_SZNODETYPE = L"5874B856-8EB7-4c9c-A186-AE252465D2B8";
const OLECHAR* CNubisNode::m_SZDISPLAY_NAME = L"Nubis";
const CLSID* CNubisNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

CNubisNode::CNubisNode() : m_refreshWindow(std::make_unique<CRefreshStatWindow>(kTaskType, this)) {
    m_resultDataItem.nImage = 0;
    m_scopeDataItem.cChildren = 0;
    m_scopeDataItem.nImage = 10;
    m_scopeDataItem.nOpenImage = 10;
    m_nodeName = LoadText(kNameText);
    // m_nodeName stays the plain name, while m_bstrDisplayName may later gain a policy suffix.
    if (m_nodeName.empty()) m_nodeName = m_SZDISPLAY_NAME;
    m_bstrDisplayName = m_nodeName;
    m_listener = MakeOwnTaskPadListener(static_cast<TaskpadVisitorBase*>(this));
}

// Gives up the node's own reference to the listener, then destroys the refresh window, which was
// built with a pointer to this node, ahead of the remaining members.
CNubisNode::~CNubisNode() {
    if (m_listener != nullptr) static_cast<IVLTaskPad*>(m_listener)->Release();
    m_refreshWindow.reset();
}

// ---- Lookups.

CTaskListCache* CNubisNode::TaskList() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return &m_connection->GetImpl()->GetTaskListCache();
}

TaskListEntry CNubisNode::FindTask() const {
    return detail::FindTaskOfType(m_connection, kTaskType);
}

std::optional<Settings::PredefinedTasksSettings> CNubisNode::PredefinedSettings() const {
    return detail::PredefinedTasks(m_connection);
}

// Settings that cannot be obtained count as not locked.
bool CNubisNode::StartLockedByPolicy() const {
    const auto settings = PredefinedSettings();
    return settings && settings->NubisSeriveStartOptions.locked;
}

HWND CNubisNode::NotifyWindow() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return m_connection->GetImpl()->GetNotifyWindow();
}

bool CNubisNode::Post(UINT message, WPARAM wparam) const {
    return detail::PostToNotifyWindow(m_connection, message, wparam);
}

// Passing the notification window lets GetErrorMessage post to it what the error means, besides
// returning the text.
std::wstring CNubisNode::ErrorText(HRESULT hr) const {
    const std::wstring computer = m_connection ? m_connection->GetComputerName() : std::wstring();
    return GetErrorMessage(hr, NotifyWindow(), computer);
}

// Called before each use that needs the window, since hiding the view closes it through
// CloseRefreshWindow.
void CNubisNode::EnsureRefreshWindow() {
    detail::PrepareRefreshWindow(m_refreshWindow, kTaskType, this, m_connection);
}

// ---- The result view.

HRESULT CNubisNode::GetResultViewType(LPOLESTR* viewType, long* options) {
    return detail::ControlViewType(kStatePageView, viewType, options);
}

// Returns pointers into the node's own strings. They hold only until the next update replaces the
// texts, and the caller must not free them. Column 0 and unknown columns give the display name.
LPOLESTR CNubisNode::GetColumnText(int column) {
    switch (column) {
        case 1:
            return m_stateText.data();
        case 2:
            return m_timeText.data();
        case 3:
            return m_scheduleText.data();
        case 4:
            return m_nextStartText.data();
        default:
            return m_bstrDisplayName.data();
    }
}

HRESULT CNubisNode::OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) {
    if (!expanding) return S_OK;
    // This id is what SetItem and SelectScopeItem need later; RefreshScopeItem leaves the tree
    // item alone while it is 0.
    m_scopeDataItem.ID = item;
    if (console != nullptr) m_console = console;
    return S_OK;
}

void CNubisNode::CollectTaskData(bool fetch, VARIANT* taskInfo, VARIANT* settings,
                                 VARIANT* statistics, VARIANT* predefined) {
    if (fetch) EnsureRefreshWindow();
    const std::wstring computer = m_connection ? m_connection->GetComputerName() : std::wstring();
    // The two formatters differ in the window: the first passes the notification window, the
    // second passes null and only yields a text. The second refers to the local computer name, so
    // it must not be used after this call ends.
    detail::ReadTaskData(
        m_connection, kTaskType, fetch ? m_refreshWindow.get() : nullptr,
        [this](HRESULT hr) { return ErrorText(hr); },
        [&computer](HRESULT hr) { return GetErrorMessage(hr, nullptr, computer); }, taskInfo,
        settings, statistics, predefined);
}

// Reads the task's data and hands it to the state page. E_FAIL means that the control does not
// offer INewStatePage; S_OK means only that the page was found, since the results of Init and
// SetData are dropped.
HRESULT CNubisNode::SendTaskData(IUnknown* control, bool fetch, bool init) {
    platform::unique_variant taskInfo, settings, statistics, predefined;
    CollectTaskData(fetch, taskInfo.get(), settings.get(), statistics.get(), predefined.get());
    platform::com_ptr<INewStatePage> page;
    if (FAILED(control->QueryInterface(IID_INewStatePage, page.put_void())) || !page) {
        return E_FAIL;
    }
    // Init gives the page its task type and the listener for its callbacks, so it comes before the
    // first SetData and is left out on later refreshes.
    if (init) static_cast<void>(page->Init(kTaskType, static_cast<IVLTaskPad*>(m_listener)));
    // The page is given temporary BSTR copies, which are freed when this method returns.
    platform::unique_bstr schedule(SysAllocString(m_scheduleText.c_str()));
    platform::unique_bstr next(SysAllocString(m_nextStartText.c_str()));
    static_cast<void>(page->SetData(*taskInfo.get(), *settings.get(), *statistics.get(),
                                    *predefined.get(), schedule.get(), next.get()));
    return S_OK;
}

HRESULT CNubisNode::OnInitOcx(IUnknown* control) {
    if (control == nullptr) return E_INVALIDARG;
    if (!m_connection || m_connection->GetImpl() == nullptr) return E_UNEXPECTED;
    EnsureRefreshWindow();
    // Kept so that later refreshes reach the page without the console handing it over again.
    m_control = platform::com_ptr<IUnknown>(control);
    // Only the task's own state page is served.
    return SendTaskData(control, true, true);
}

HRESULT CNubisNode::OnShow(IConsole* console, LPARAM show) {
    if (show == 0) {
        // Once the window is closed and the control dropped, OnRefresh has no page to send to and
        // RefreshScopeItem may redraw the console view instead.
        detail::CloseRefreshWindow(m_refreshWindow);
        m_control = platform::com_ptr<IUnknown>();
        return S_OK;
    }
    if (console != nullptr) m_console = console;
    if (platform::com_ptr<IConsole2> console2;
        console != nullptr &&
        SUCCEEDED(console->QueryInterface(IID_IConsole2, console2.put_void())) && console2) {
        static_cast<void>(console2->SetStatusText(m_stateText.data()));
    }
    EnsureRefreshWindow();
    const TaskListEntry entry = FindTask();
    // The entry is looked up on each show, so watching starts from the task's present state and
    // not from the one at the last hide.
    detail::WatchTask(*m_refreshWindow, entry);
    return S_OK;
}

// With a console, the node is selected again, but only while its page is showing. Without one, the
// page is updated in place.
HRESULT CNubisNode::OnRefresh(IConsole* console) {
    if (console != nullptr) {
        if (m_control) static_cast<void>(console->SelectScopeItem(m_scopeDataItem.ID));
        return S_OK;
    }
    OnRefresh();
    return S_OK;
}

void CNubisNode::OnRefresh() {
    if (platform::com_ptr<INewStatePage> page;
        m_control && SUCCEEDED(m_control->QueryInterface(IID_INewStatePage, page.put_void())) &&
        page) {
        // No fetch and no Init: the page was initialised in OnInitOcx and only needs new data.
        static_cast<void>(SendTaskData(page.get(), false, false));
    }
}

// ---- Columns and the scope item.

void CNubisNode::UpdateStatusTexts(const TaskInfo& info) {
    if (m_refreshWindow) detail::FollowTaskState(*m_refreshWindow, info);
    const auto predefined = PredefinedSettings();
    detail::TaskColumns columns =
        detail::TaskColumnTexts(info, predefined ? &predefined->NubisSeriveStartOptions : nullptr);
    m_stateText = std::move(columns.state);
    m_timeText = std::move(columns.time);
    m_scheduleText = std::move(columns.schedule);
    m_nextStartText = std::move(columns.nextStart);
    // Comes last because SendTaskData passes the schedule and next-start texts on to the page,
    // which would otherwise show the previous ones.
    OnRefresh();
}

void CNubisNode::UpdateFromEntry(const TaskListEntry& entry) {
    UpdateStatusTexts(entry.Info);
    // Built from the plain name each time; appending to the displayed name would add the policy
    // suffix again on every update.
    std::wstring name = m_nodeName;
    if (StartLockedByPolicy()) name += L" " + LoadText(kManagedByPolicyText);
    m_bstrDisplayName = std::move(name);
}

// Updates the texts from the cached entry and touches the console only where something changed.
// The first check also covers the conditions under which TaskList returns null, so its result is
// used directly below.
void CNubisNode::RefreshScopeItem(IConsole* console, bool) {
    if (!m_connection || m_connection->GetImpl() == nullptr || console == nullptr) return;
    TaskListEntry entry;
    if (!TaskList()->FindTaskByType(kTaskType, entry)) return;
    platform::com_ptr<IConsoleNameSpace> space;
    if (FAILED(console->QueryInterface(IID_IConsoleNameSpace, space.put_void())) || !space) return;
    // The old texts are copied before UpdateFromEntry overwrites them, as the comparison below
    // needs both. The three less important columns are joined with line breaks and compared as one
    // string.
    const std::wstring name = m_bstrDisplayName;
    const std::wstring state = m_stateText;
    const std::wstring texts = m_timeText + L"\n" + m_scheduleText + L"\n" + m_nextStartText;
    UpdateFromEntry(entry);
    const bool stateChanged = state != m_stateText;
    if (name == m_bstrDisplayName && !stateChanged &&
        texts == m_timeText + L"\n" + m_scheduleText + L"\n" + m_nextStartText) {
        return;
    }
    // A new schedule text alone updates the tree item but not the view. A new state also redraws
    // the view, unless the state page is open, which UpdateFromEntry has already updated.
    if (m_scopeDataItem.ID != 0) static_cast<void>(space->SetItem(&m_scopeDataItem));
    if (stateChanged && !m_control) static_cast<void>(RefreshConsoleView(console));
}

// Uses the toolbar map remembered at the last selection, because no map is passed in here. The
// status bar is written only while the state page is showing.
void CNubisNode::RefreshToolbarAndStatus(IConsole* console) {
    UpdateToolbar(m_toolbars);
    if (!m_control || console == nullptr) return;
    platform::com_ptr<IConsole2> console2;
    if (SUCCEEDED(console->QueryInterface(IID_IConsole2, console2.put_void())) && console2) {
        static_cast<void>(console2->SetStatusText(m_stateText.data()));
    }
}

// ---- Menu, toolbar and commands.

void CNubisNode::UpdateMenuState(UINT id, LPWSTR, UINT* flags) {
    if (flags == nullptr) return;
    if (detail::StatePageMenuGrayed(id, FindTask().Info.RuntimeInfo.CurrentState,
                                    StartLockedByPolicy(), kCmdStatus)) {
        *flags |= MF_GRAYED;
    }
}

BOOL CNubisNode::UpdateToolbarButton(UINT id, BYTE state) {
    // The editor's save button has no editor here.
    return detail::StatePageButton(id, static_cast<MMC_BUTTON_STATE>(state), FindTask().GetState(),
                                   StartLockedByPolicy(), false)
               ? TRUE
               : FALSE;
}

HRESULT CNubisNode::ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                                     CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event, LPARAM arg,
                                     LPARAM param, CSnapInObjectRootBase* object,
                                     DATA_OBJECT_TYPES type) {
    const HRESULT hr = CBaseNodeItem<CNubisNode>::ControlbarNotify(controlbar, extend, toolbars,
                                                                   event, arg, param, object, type);
    // The base class handles the event first. The high word of arg is nonzero when the node is
    // being selected, so a deselection leaves the remembered map and the button states alone.
    if (event == MMCN_SELECT && SUCCEEDED(hr) && HIWORD(arg) != 0) {
        m_toolbars = toolbars;
        UpdateToolbar(toolbars);
    }
    return hr;
}

void CNubisNode::UpdateToolbar(CSnapInToolbarMap* toolbars) {
    detail::SetToolbarStates(toolbars, GetToolbarInfo(), [this](UINT id, MMC_BUTTON_STATE state) {
        return UpdateToolbarButton(id, static_cast<BYTE>(state)) != FALSE;
    });
}

// Prefers the console of the object the command came from, whether component data or component,
// and falls back to the one last stored in m_console.
HRESULT CNubisNode::Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES) {
    IConsole* console = m_console;
    if (auto* data = dynamic_cast<SnapInConsoleBase*>(snapIn); data != nullptr) {
        console = data->m_spConsole.get();
    } else if (auto* component = dynamic_cast<ComponentConsoleBase*>(snapIn);
               component != nullptr) {
        console = component->m_spConsole.get();
    }
    switch (static_cast<UINT>(id)) {
        case kCmdStatus:
            return E_NOTIMPL;
        case kCmdSchedule:
            return ShowScheduleSheet(console);
        default:
            // Every id without a case of its own goes to the queue. The result is dropped, so S_OK
            // does not tell whether the command was queued.
            static_cast<void>(detail::QueueTaskCommand(m_connection, FindTask(), id));
            return S_OK;
    }
}

// Like the three methods after it, returns S_OK once the request is handed over; it does not
// report whether the task changed state.
HRESULT CNubisNode::StartTask() {
    detail::QueueTaskCommand(m_connection, FindTask(), kCmdStart);
    return S_OK;
}

HRESULT CNubisNode::StopTask() {
    detail::QueueTaskCommand(m_connection, FindTask(), kCmdStop);
    return S_OK;
}

HRESULT CNubisNode::SuspendTask() {
    detail::QueueTaskCommand(m_connection, FindTask(), kCmdPause);
    return S_OK;
}

HRESULT CNubisNode::ResumeTask() {
    detail::QueueTaskCommand(m_connection, FindTask(), kCmdResume);
    return S_OK;
}

HRESULT CNubisNode::OpenTaskLog() {
    detail::HandOverTaskLog(m_connection, FindTask());
    return S_OK;
}

// ---- Sheets.

HRESULT CNubisNode::ShowScheduleSheet(IConsole* console) {
    return ShowSheet(console, kScheduleKind);
}

HRESULT CNubisNode::ShowPropertiesSheet(IConsole* console) { return ShowSheet(console, kOwnSheet); }

// Brings an already open sheet of the same kind and task to the front, or builds a new one. A null
// console means the stored one.
HRESULT CNubisNode::ShowSheet(IConsole* console, int sheetKind) {
    if (console == nullptr) console = m_console;
    // The own sheet's pages register under (1, task id), the schedule pages under (3, task id).
    const bool own = sheetKind == kOwnSheet;
    const GUID taskId = FindTask().Info.PersistentInfo.PersistentTaskId;
    if (m_connection &&
        m_connection->GetOpenSheetRegistry().ActivateIfOpen(
            own ? 1 : sheetKind, own || sheetKind == kScheduleKind ? taskId : GUID_NULL)) {
        return S_OK;
    }
    platform::com_ptr<IDataObject> object;
    RETURN_IF_FAILED(GetDataObject(object.put(), CCT_SCOPE));
    const std::wstring title =
        own ? std::wstring(m_bstrDisplayName) : LoadText(kScheduleSheetTitle);
    // MMC_PSO_NO_PROPTITLE keeps the console from adding its "Properties" wording to the schedule
    // sheet's title. The callback asks CreatePages for kind 0 with CCT_SCOPE for the own sheet, or
    // kind 3 with CCT_UNINITIALIZED for the schedule alone.
    return detail::OpenItemSheet(
        console, *this, object.get(), title, own ? 0 : MMC_PSO_NO_PROPTITLE,
        [this, own](LPPROPERTYSHEETCALLBACK callback) {
            static_cast<void>(own ? CreatePages(callback, 0, CCT_SCOPE)
                                  : CreatePages(callback, kScheduleKind, CCT_UNINITIALIZED));
        });
}

HRESULT CNubisNode::CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR,
                                        IUnknown* unknown, DATA_OBJECT_TYPES type) {
    // With CCT_UNINITIALIZED, unknown carries the sheet kind as a number, not an interface, so it
    // must not be dereferenced or released. Other types pass kind 0. S_OK is returned even when no
    // page could be made.
    const int pageKind = static_cast<int>(reinterpret_cast<INT_PTR>(unknown));
    static_cast<void>(CreatePages(callback, type == CCT_UNINITIALIZED ? pageKind : 0, type));
    return S_OK;
}

// Chooses the pages by type: scope and result items get two settings pages and the schedule pages,
// while CCT_UNINITIALIZED with kind 3 gets the schedule pages alone. Other combinations add
// nothing and still succeed.
HRESULT CNubisNode::CreatePages(LPPROPERTYSHEETCALLBACK callback, int pageKind,
                                DATA_OBJECT_TYPES type) {
    if (callback == nullptr) return E_POINTER;
    CTaskListCache* list = TaskList();
    if (list == nullptr) return E_UNEXPECTED;
    TaskListEntry entry = FindTask();
    const GUID taskId = entry.Info.PersistentInfo.PersistentTaskId;
    if (type == CCT_SCOPE || type == CCT_RESULT) {
        platform::unique_variant blob;
        std::wstring loadError;
        // Settings are loaded and unpacked before the first page is made, so a failure puts a
        // single error page in place of the whole set.
        if (!detail::LoadTaskSettings(m_connection, kTaskType, entry, blob.get(), &loadError)) {
            return AddPage(callback, new CErrorPage(m_connection, loadError.c_str()));
        }
        Settings::NubisServiceSettings record;
        if (!Settings::UnpackNubisServiceSettings(*blob.get(), record)) {
            return AddPage(callback,
                           new CErrorPage(m_connection, LoadText(kUnpackFailedText).c_str()));
        }
        // Both pages are filled from the same record, each before it is added. If adding one
        // fails, the method returns at once and pages added earlier stay.
        auto* general = new CNubisPropertiesPage(m_connection, taskId);
        general->LoadPage(record);
        RETURN_IF_FAILED(AddPage(callback, general));
        auto* connection = new CNubisConnectionPage(m_connection, taskId);
        connection->LoadPage(record);
        RETURN_IF_FAILED(AddPage(callback, connection));
        return AddSchedulePages(callback, entry, kOwnSheet);
    }
    if (type == CCT_UNINITIALIZED && pageKind == kScheduleKind) {
        return AddSchedulePages(callback, entry, kScheduleKind);
    }
    return S_OK;
}

HRESULT CNubisNode::AddSchedulePages(LPPROPERTYSHEETCALLBACK callback, const TaskListEntry& entry,
                                     int sheetKind) {
    // Each schedule page saves on its own.
    return detail::AddSchedulePages(callback, m_connection, entry, sheetKind, nullptr, nullptr);
}

// ---- Callbacks of the state page and the taskpad.

HRESULT CNubisNode::SelectNode(long nodeKind) noexcept {
    return Post(kSelectNodeRequest, static_cast<WPARAM>(nodeKind)) ? S_OK : E_FAIL;
}

HRESULT CNubisNode::ActivateNode(long nodeKind) noexcept {
    return Post(kActivateNodeRequest, static_cast<WPARAM>(nodeKind)) ? S_OK : E_FAIL;
}

HRESULT CNubisNode::ShowNodeProperties(long nodeKind) noexcept {
    return Post(kShowPropertiesRequest, static_cast<WPARAM>(nodeKind)) ? S_OK : E_FAIL;
}

// This and the following taskpad callbacks ignore their argument and return 0 whatever the
// outcome.
int CNubisNode::OpenLog(int) {
    static_cast<void>(OpenTaskLog());
    return 0;
}

int CNubisNode::ShowProperties(int) {
    // Goes through the hidden window with this node's own number instead of opening the sheet from
    // within the callback.
    Post(kShowPropertiesRequest, kOwnNodeKind);
    return 0;
}

int CNubisNode::Refresh() {
    Post(kRefreshViewRequest, kOwnViewKind);
    return 0;
}

int CNubisNode::ShowHelp(int) {
    static_cast<void>(OnContextHelp());
    return 0;
}

// The overload with an argument serves the taskpad and forwards to the one without, so both routes
// queue the same command.
int CNubisNode::StartTask(int) {
    static_cast<void>(StartTask());
    return 0;
}

int CNubisNode::StopTask(int) {
    static_cast<void>(StopTask());
    return 0;
}

int CNubisNode::SuspendTask(int) {
    static_cast<void>(SuspendTask());
    return 0;
}

int CNubisNode::ResumeTask(int) {
    static_cast<void>(ResumeTask());
    return 0;
}

}  // namespace Orvex
