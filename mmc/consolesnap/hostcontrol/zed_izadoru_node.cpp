// The application-control task node: its result view, the save of the edited settings, its
// commands, toolbar, columns and sheet.
#include "zed_izadoru_node.h"

#include "error_page.h"
#include "main_wnd.h"
#include "sheet_pages.h"
#include "task_columns.h"
#include "task_node_support.h"
#include "wait_dialog.h"
#include "zed_izadoru_page.h"

#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/record_io.h"
#include "settings/application_control_settings_ser.h"

#include "user/menu.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/window.h"

namespace Orvex {

namespace {

namespace S = Settings;

// {B8806E0B-2C0F-45d5-B828-86F56800E17E}
constexpr GUID kZedIzadoruNodeType = {
    0xB8806E0B, 0x2C0F, 0x45D5, {0xB8, 0x28, 0x86, 0xF5, 0x68, 0x00, 0xE1, 0x7E}};
// The state page's class id as the result view.
constexpr const wchar_t* kStatePageView = L"{8566C291-2A13-42d9-B725-F0160B654784}";

constexpr UINT kNameText = 886;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kManagedByPolicyText = 820;
constexpr UINT kCaptionText = 141;
constexpr UINT kSaveFailedText = 166;
constexpr UINT kAskSaveText = 171;

constexpr UINT kCmdStart = 32773;
constexpr UINT kCmdStop = 32774;
constexpr UINT kCmdPause = 32780;
constexpr UINT kCmdResume = 32781;
constexpr UINT kCmdSaveTask = 32827;
constexpr UINT kCmdStartOrResume = 32845;

constexpr int kOwnSheet = 1;
constexpr int kWaitSaveSettings = 1;

// WM_APP starts the range Windows leaves to applications, so this value cannot collide with a
// system message. Refresh posts it with kOwnViewKind as the WPARAM.
constexpr UINT kRefreshViewRequest = WM_APP + 12;
constexpr WPARAM kOwnViewKind = 15;
constexpr WPARAM kOwnNodeKind = 35;

void ReadControl(S::ApplicationControlSettings& record,
                 const basalt::Serialization::IContainer& container) {
    S::ReadRecord(record, container);
}

// False means the blob did not unpack into a record. The callers treat that differently:
// unreadable edits stop a save with E_FAIL, an unreadable cached copy counts as different from the
// edits, and the sheet shows an error page instead of its own pages.
bool ReadSettings(const VARIANT& blob, S::ApplicationControlSettings& record) {
    return detail::RecordFromBytes(blob, record, &ReadControl);
}

// The result is empty both for a null control and for one without INewStatePage, so callers test
// the pointer and need no HRESULT.
platform::com_ptr<INewStatePage> StatePageOf(IUnknown* control) {
    platform::com_ptr<INewStatePage> page;
    if (control != nullptr && FAILED(control->QueryInterface(IID_INewStatePage, page.put_void()))) {
        page = platform::com_ptr<INewStatePage>();
    }
    return page;
}

}  // namespace

const GUID* CZedIzadoruTaskNode::m_NODETYPE = &kZedIzadoruNodeType;
const OLECHAR* CZedIzadoruTaskNode::m_SZNODETYPE = L"B8806E0B-2C0F-45d5-B828-86F56800E17E";
const OLECHAR* CZedIzadoruTaskNode::m_SZDISPLAY_NAME = L"Rodizoridor Azadivu";
const CLSID* CZedIzadoruTaskNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

// The display name falls back to m_SZDISPLAY_NAME when the resource text is empty, while
// m_nodeName stays empty in that case. When the listener cannot be created, m_listener stays null
// and the node works on without taskpad callbacks.
CZedIzadoruTaskNode::CZedIzadoruTaskNode()
    : m_refreshWindow(std::make_unique<CRefreshStatWindow>(kTaskType, this)) {
    m_resultDataItem.nImage = 10;
    // Zero children lets MMC draw the item without an expand sign.
    m_scopeDataItem.cChildren = 0;
    m_scopeDataItem.nImage = 10;
    m_scopeDataItem.nOpenImage = 10;
    m_nodeName = LoadText(kNameText);
    m_bstrDisplayName = m_nodeName.empty() ? std::wstring(m_SZDISPLAY_NAME) : m_nodeName;
    CComObject<CTaskPadListener>* listener = nullptr;
    if (SUCCEEDED(CComObject<CTaskPadListener>::CreateInstance(&listener))) {
        // CreateInstance hands out an object with a reference count of zero. This AddRef is the
        // node's own reference, and the destructor releases it.
        listener->AddRef();
        listener->AddVisitor(static_cast<TaskpadVisitorBase*>(this));
        m_listener = listener;
    }
}

CZedIzadoruTaskNode::~CZedIzadoruTaskNode() {
    if (m_listener != nullptr) static_cast<IVLTaskPad*>(m_listener)->Release();
    m_refreshWindow.reset();
}

// The flag stays up until OnInitOcx succeeds in taking a control for the new connection. Until
// then SaveControlSettings returns S_OK before it even looks at the page.
void CZedIzadoruTaskNode::SetConnection(ConnectionHolder connection) {
    m_connection = std::move(connection);
    m_connectionChanged = true;
}

// ---- Lookups.

CTaskListCache* CZedIzadoruTaskNode::TaskList() const {
    // A holder can be set and still have no implementation behind it, so both are tested before
    // the cache is reached. Callers must expect null.
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return &m_connection->GetImpl()->GetTaskListCache();
}

// Nothing is kept between calls: each command, menu or toolbar update looks the entry up again by
// task type, so it works with the state known at that moment.
TaskListEntry CZedIzadoruTaskNode::FindTask() const {
    return detail::FindTaskOfType(m_connection, kTaskType);
}

// Without predefined settings the start counts as unlocked. The answer feeds the menu, the toolbar
// and the suffix of the display name, so the three agree.
bool CZedIzadoruTaskNode::StartLockedByPolicy() const {
    const auto settings = detail::PredefinedTasks(m_connection);
    return settings && settings->ApplicationControlStartOptions.locked;
}

HWND CZedIzadoruTaskNode::NotifyWindow() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return m_connection->GetImpl()->GetNotifyWindow();
}

bool CZedIzadoruTaskNode::Post(UINT message, WPARAM wparam) const {
    return detail::PostToNotifyWindow(m_connection, message, wparam);
}

std::wstring CZedIzadoruTaskNode::ErrorText(HRESULT hr) const {
    return GetErrorMessage(hr, NotifyWindow(), std::wstring());
}

void CZedIzadoruTaskNode::EnsureRefreshWindow() {
    detail::PrepareRefreshWindow(m_refreshWindow, kTaskType, this, m_connection);
}

// ---- The result view.

HRESULT CZedIzadoruTaskNode::GetResultViewType(LPOLESTR* viewType, long* options) {
    return detail::ControlViewType(kStatePageView, viewType, options);
}

// The pointers lead into the node's own strings and hold only until UpdateTaskTexts or SetTask
// replaces them. Column 0 and any number outside 1 to 5 give the display name; column 2, for
// example, gives m_statusText.
LPOLESTR CZedIzadoruTaskNode::GetColumnText(int column) {
    switch (column) {
        case 1:
            return m_categoryText.data();
        case 2:
            return m_statusText.data();
        case 3:
            return m_timeText.data();
        case 4:
            return m_scheduleText.data();
        case 5:
            return m_nextStartText.data();
        default:
            return m_bstrDisplayName.data();
    }
}

// The item id arrives only here, and a collapse leaves it alone. OnRefresh needs it to select the
// node and RefreshState to rewrite the item, which is why RefreshState tests it for zero first.
HRESULT CZedIzadoruTaskNode::OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) {
    if (!expanding) return S_OK;
    m_scopeDataItem.ID = item;
    if (console != nullptr) m_console = console;
    return S_OK;
}

// With fetch the refresh window is handed to ReadTaskData; the sink callback OnRefresh() passes
// false, so null goes there instead. Only a control without INewStatePage makes this fail: the
// results of Init and SetData are dropped.
HRESULT CZedIzadoruTaskNode::SendTaskData(IUnknown* control, bool fetch, bool init) {
    platform::com_ptr<INewStatePage> page = StatePageOf(control);
    if (!page) return E_FAIL;
    if (fetch) EnsureRefreshWindow();
    platform::unique_variant taskInfo, settings, statistics, predefined;
    detail::ReadTaskData(
        m_connection, kTaskType, fetch ? m_refreshWindow.get() : nullptr,
        [this](HRESULT hr) { return ErrorText(hr); },
        [](HRESULT hr) { return GetErrorMessage(hr, nullptr, std::wstring()); }, taskInfo.get(),
        settings.get(), statistics.get(), predefined.get());
    // Init comes before SetData so that the page has its listener when the first data arrives.
    // Only OnInitOcx asks for it, once for each control it is given.
    if (init) static_cast<void>(page->Init(kTaskType, static_cast<IVLTaskPad*>(m_listener)));
    // An input BSTR stays the caller's under COM rules, so these owners free both strings after
    // SetData returns.
    platform::unique_bstr schedule(SysAllocString(m_scheduleText.c_str()));
    platform::unique_bstr next(SysAllocString(m_nextStartText.c_str()));
    static_cast<void>(page->SetData(*taskInfo.get(), *settings.get(), *statistics.get(),
                                    *predefined.get(), schedule.get(), next.get()));
    return S_OK;
}

// Takes over a newly created page control. Both early returns leave m_control and
// m_connectionChanged as they were, so edits for a former connection stay unsaved.
HRESULT CZedIzadoruTaskNode::OnInitOcx(IUnknown* control) {
    if (control == nullptr) return E_INVALIDARG;
    if (!m_connection || m_connection->GetImpl() == nullptr) return E_UNEXPECTED;
    EnsureRefreshWindow();
    m_control = platform::com_ptr<IUnknown>(control);
    // Cleared only now, because from here on the page is filled from the current connection and
    // its edits belong there.
    m_connectionChanged = false;
    return SendTaskData(control, true, true);
}

// A zero show means the view is being left, and the edits are offered for saving. Otherwise the
// view is appearing: the status bar gets the task's state and the refresh window starts to follow
// the task.
HRESULT CZedIzadoruTaskNode::OnShow(IConsole* console, LPARAM show) {
    if (show == 0) {
        detail::CloseRefreshWindow(m_refreshWindow);
        // The control leaves the member before the save, which can open a question and a wait
        // dialog, and both pump messages. A refresh arriving meanwhile finds m_control empty and
        // cannot overwrite the edits still being read from the page.
        platform::com_ptr<IUnknown> control = std::move(m_control);
        if (platform::com_ptr<INewStatePage> page = StatePageOf(control.get()); page) {
            // The result is dropped because leaving the view cannot be stopped here; after a "No"
            // the edits are lost with the page.
            static_cast<void>(SaveControlSettings(page.get(), true));
        }
        return S_OK;
    }
    if (console != nullptr) m_console = console;
    if (platform::com_ptr<IConsole2> console2;
        console != nullptr &&
        SUCCEEDED(console->QueryInterface(IID_IConsole2, console2.put_void())) && console2) {
        static_cast<void>(console2->SetStatusText(m_statusText.data()));
    }
    EnsureRefreshWindow();
    // The window is dereferenced here, so EnsureRefreshWindow has to come first.
    detail::WatchTask(*m_refreshWindow, FindTask());
    return S_OK;
}

// With a console, MMC is asked to select this node's scope item, and only while the state page is
// shown. Without one, the data is fetched and sent to the existing page in place, with no second
// Init.
HRESULT CZedIzadoruTaskNode::OnRefresh(IConsole* console) {
    if (console != nullptr) {
        if (m_control) static_cast<void>(console->SelectScopeItem(m_scopeDataItem.ID));
        return S_OK;
    }
    if (m_control) static_cast<void>(SendTaskData(m_control.get(), true, false));
    return S_OK;
}

void CZedIzadoruTaskNode::OnRefresh() {
    if (m_control) static_cast<void>(SendTaskData(m_control.get(), false, false));
}

// ---- Saving the state page's settings.

HRESULT CZedIzadoruTaskNode::SaveControlSettings(INewStatePage* page, bool ask) {
    if (m_connectionChanged) return S_OK;
    if (page == nullptr) return E_INVALIDARG;
    platform::unique_variant edited;
    // The call's result is dropped because the type of the variant decides: a BSTR in place of a
    // record ends the save with S_OK.
    static_cast<void>(page->GetSettings(edited.put()));
    if (edited->vt == VT_BSTR) return S_OK;
    S::ApplicationControlSettings record;
    if (!ReadSettings(*edited.get(), record)) return E_FAIL;
    CTaskListCache* list = TaskList();
    if (list == nullptr) return E_FAIL;
    const GUID taskId = FindTask().Info.PersistentInfo.PersistentTaskId;
    platform::unique_variant cachedBlob;
    HRESULT cachedResult = S_OK;
    static_cast<void>(list->GetTaskSettings(taskId, GUID_NULL, &cachedResult, cachedBlob.get()));
    // The comparison is between unpacked records, not raw blobs, so a different packing of equal
    // settings does not raise the question. If the cached blob does not read, the edits go on to
    // be saved.
    if (S::ApplicationControlSettings cached;
        ReadSettings(*cachedBlob.get(), cached) && cached == record) {
        return S_OK;
    }
    const std::wstring caption = LoadText(kCaptionText);
    if (ask && MessageBoxW(GetActiveWindow(), LoadText(kAskSaveText).c_str(), caption.c_str(),
                           MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return E_ABORT;
    }
    // The order matters: the edits enter the cache marked Modified, the modal dialog holds the
    // code here, and only after it closes is the save state read.
    list->SetTaskSettings(taskId, GUID_NULL, Modified, S_OK, edited.get());
    {
        CWaitDlg wait(m_connection.Connector().get(), kWaitSaveSettings, kTaskType, taskId, 0,
                      std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    HRESULT result = S_OK;
    // The null blob pointer asks for the state and result alone. Only SaveFailed counts as
    // failure; any other state returns S_OK.
    if (list->GetTaskSettings(taskId, GUID_NULL, &result, nullptr) != SaveFailed) return S_OK;
    MessageBoxW(GetActiveWindow(),
                (LoadText(kSaveFailedText) + L" (" + ErrorText(result) + L")").c_str(),
                caption.c_str(), MB_OK | MB_ICONERROR);
    // The failure reaches the caller, not only the user.
    return FAILED(result) ? result : E_FAIL;
}

// ---- Columns and the scope item.

void CZedIzadoruTaskNode::UpdateTaskTexts(const TaskInfo& info) {
    if (m_refreshWindow) detail::FollowTaskState(*m_refreshWindow, info);
    const auto predefined = detail::PredefinedTasks(m_connection);
    detail::TaskColumns columns = detail::TaskColumnTexts(
        info, predefined ? &predefined->ApplicationControlStartOptions : nullptr);
    m_categoryText = detail::CategoryText(info);
    m_statusText = std::move(columns.state);
    m_timeText = std::move(columns.time);
    m_scheduleText = std::move(columns.schedule);
    m_nextStartText = std::move(columns.nextStart);
    // Comes last because SendTaskData passes m_scheduleText and m_nextStartText to the page, which
    // would otherwise get the previous texts.
    OnRefresh();
}

void CZedIzadoruTaskNode::SetTask(const TaskListEntry& entry) {
    UpdateTaskTexts(entry.Info);
    // The name is built anew from the entry each time, so the policy suffix cannot pile up over
    // repeated calls and disappears once the lock is gone.
    std::wstring name =
        entry.Info.PersistentInfo.Name.empty() ? m_nodeName : entry.Info.PersistentInfo.Name;
    if (StartLockedByPolicy()) name += L" " + LoadText(kManagedByPolicyText);
    m_bstrDisplayName = std::move(name);
}

void CZedIzadoruTaskNode::RefreshState(IConsole* console, bool) {
    if (!m_connection || m_connection->GetImpl() == nullptr || console == nullptr) return;
    const TaskListEntry entry = FindTask();
    platform::com_ptr<IConsoleNameSpace> space;
    if (FAILED(console->QueryInterface(IID_IConsoleNameSpace, space.put_void())) || !space) return;
    // These have to be copies, since SetTask overwrites the members. Both arrays must keep the
    // same order, and index 1 must stay the status text, which is tested on its own below.
    const std::wstring before[] = {m_bstrDisplayName, m_statusText, m_timeText, m_scheduleText,
                                   m_nextStartText};
    SetTask(entry);
    const std::wstring after[] = {m_bstrDisplayName, m_statusText, m_timeText, m_scheduleText,
                                  m_nextStartText};
    if (std::equal(std::begin(before), std::end(before), std::begin(after))) return;
    if (m_scopeDataItem.ID != 0) static_cast<void>(space->SetItem(&m_scopeDataItem));
    // The view is redrawn only when the status changed and no state page is shown. With a page,
    // UpdateTaskTexts has already sent it the new data.
    if (before[1] != m_statusText && !m_control) static_cast<void>(RefreshConsoleView(console));
}

void CZedIzadoruTaskNode::UpdateDescriptionBar(IConsole* console) {
    UpdateToolbar(m_toolbars);
    if (!m_control || console == nullptr) return;
    platform::com_ptr<IConsole2> console2;
    if (SUCCEEDED(console->QueryInterface(IID_IConsole2, console2.put_void())) && console2) {
        static_cast<void>(console2->SetStatusText(m_statusText.data()));
    }
}

// ---- Menu, toolbar and commands.

void CZedIzadoruTaskNode::UpdateMenuState(UINT id, LPWSTR, UINT* flags) {
    if (flags == nullptr) return;
    // Grayed is only ever added, never removed, so the flags must arrive fresh. The save command
    // needs a state page to read from, whatever the task's state.
    if ((id == kCmdSaveTask && !m_control) ||
        detail::StatePageMenuGrayed(id, FindTask().Info.RuntimeInfo.CurrentState,
                                    StartLockedByPolicy(), 0)) {
        *flags |= MF_GRAYED;
    }
}

// Answers whether the button has the one state asked about; UpdateToolbar supplies this as the
// test for SetToolbarStates.
BOOL CZedIzadoruTaskNode::UpdateToolbarButton(UINT id, BYTE state) {
    return detail::StatePageButton(id, static_cast<MMC_BUTTON_STATE>(state), FindTask().GetState(),
                                   StartLockedByPolicy(), static_cast<bool>(m_control))
               ? TRUE
               : FALSE;
}

HRESULT CZedIzadoruTaskNode::ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                                              CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event,
                                              LPARAM arg, LPARAM param,
                                              CSnapInObjectRootBase* object,
                                              DATA_OBJECT_TYPES type) {
    const HRESULT hr = CBaseNodeItem<CZedIzadoruTaskNode>::ControlbarNotify(
        controlbar, extend, toolbars, event, arg, param, object, type);
    // The high word of arg is nonzero when the item is being selected and zero when it is
    // deselected. The base class handles the event first; the map is then kept so that
    // UpdateDescriptionBar can update the buttons later without a new selection.
    if (event == MMCN_SELECT && SUCCEEDED(hr) && HIWORD(arg) != 0) {
        m_toolbars = toolbars;
        UpdateToolbar(toolbars);
    }
    return hr;
}

void CZedIzadoruTaskNode::UpdateToolbar(CSnapInToolbarMap* toolbars) {
    detail::SetToolbarStates(toolbars, GetToolbarInfo(), [this](UINT id, MMC_BUTTON_STATE state) {
        return UpdateToolbarButton(id, static_cast<BYTE>(state)) != FALSE;
    });
}

HRESULT CZedIzadoruTaskNode::Command(long id, CSnapInObjectRootBase*, DATA_OBJECT_TYPES) {
    return RunCommand(static_cast<UINT>(id));
}

HRESULT CZedIzadoruTaskNode::RunCommand(UINT id) {
    const TaskListEntry entry = FindTask();
    // kCmdStartOrResume counts as a start unless the task's state is 7. In state 7 it is queued
    // like any other command and the page's edits are left alone.
    const bool starts = id == kCmdStart || (id == kCmdStartOrResume && entry.GetState() != 7);
    // The edits on the state page go first; a declined save still starts the task.
    if (starts && m_control) {
        if (platform::com_ptr<INewStatePage> page = StatePageOf(m_control.get()); page) {
            static_cast<void>(SaveControlSettings(page.get(), true));
        }
    }
    // The task is looked up again instead of using entry, since the question and the wait dialog
    // may have taken long enough for its state to change.
    static_cast<void>(detail::QueueTaskCommand(m_connection, FindTask(), id));
    return S_OK;
}

// ---- The sheet.

HRESULT CZedIzadoruTaskNode::ShowProperties(IConsole* console) {
    if (console == nullptr) console = m_console;
    const GUID taskId = FindTask().Info.PersistentInfo.PersistentTaskId;
    // Keeps one sheet per task: a sheet already open for this task id is brought forward and no
    // second one is made.
    if (m_connection && m_connection->GetOpenSheetRegistry().ActivateIfOpen(kOwnSheet, taskId)) {
        return S_OK;
    }
    platform::com_ptr<IDataObject> object;
    RETURN_IF_FAILED(GetDataObject(object.put(), CCT_SCOPE));
    return detail::OpenItemSheet(
        console, *this, object.get(), std::wstring(m_bstrDisplayName), 0,
        [this](LPPROPERTYSHEETCALLBACK callback) { static_cast<void>(CreatePages(callback)); });
}

HRESULT CZedIzadoruTaskNode::CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR,
                                                 IUnknown*, DATA_OBJECT_TYPES type) {
    if (type == CCT_SCOPE || type == CCT_RESULT) static_cast<void>(CreatePages(callback));
    return S_OK;
}

// Failures to load or unpack the settings become a page with the error text, so the user still
// gets a sheet that says what went wrong. Only a null callback or a missing task list returns an
// error before any page is added.
HRESULT CZedIzadoruTaskNode::CreatePages(LPPROPERTYSHEETCALLBACK callback) {
    if (callback == nullptr) return E_POINTER;
    if (TaskList() == nullptr) return E_UNEXPECTED;
    TaskListEntry entry = FindTask();
    // Both counters start from zero for every sheet, because AddSchedulePages receives their
    // addresses below.
    m_cleanPages = 0;
    m_pages = 0;
    platform::unique_variant blob;
    std::wstring loadError;
    if (!detail::LoadTaskSettings(m_connection, kTaskType, entry, blob.get(), &loadError)) {
        return detail::AddPage(callback, new CErrorPage(m_connection, loadError.c_str()));
    }
    S::ApplicationControlSettings record;
    if (!ReadSettings(*blob.get(), record)) {
        return detail::AddPage(callback,
                               new CErrorPage(m_connection, LoadText(kUnpackFailedText).c_str()));
    }
    auto* general =
        new CZedIzadoruTaskPage(m_connection, entry.Info.PersistentInfo.PersistentTaskId);
    // The record goes in before the page is added, since OnInitDialog fills the controls from it.
    general->SetSettings(record);
    RETURN_IF_FAILED(detail::AddPage(callback, general));
    return detail::AddSchedulePages(callback, m_connection, entry, kOwnSheet, &m_cleanPages,
                                    &m_pages);
}

// ---- Callbacks of the state page and the taskpad.

HRESULT CZedIzadoruTaskNode::SelectNode(long nodeKind) noexcept {
    return Post(WM_SNAPIN_SELECT_NODE, static_cast<WPARAM>(nodeKind)) ? S_OK : E_FAIL;
}

HRESULT CZedIzadoruTaskNode::ActivateNode(long nodeKind) noexcept {
    return Post(WM_SNAPIN_ACTIVATE_NODE, static_cast<WPARAM>(nodeKind)) ? S_OK : E_FAIL;
}

HRESULT CZedIzadoruTaskNode::ShowNodeProperties(long nodeKind) noexcept {
    return Post(WM_SNAPIN_NODE_PROPERTIES, static_cast<WPARAM>(nodeKind)) ? S_OK : E_FAIL;
}

int CZedIzadoruTaskNode::OpenLog(int) {
    detail::HandOverTaskLog(m_connection, FindTask());
    return 0;
}

// Goes through the same message as ShowNodeProperties rather than calling the IConsole overload,
// so the taskpad's call returns before a sheet opens.
int CZedIzadoruTaskNode::ShowProperties(int) {
    Post(WM_SNAPIN_NODE_PROPERTIES, kOwnNodeKind);
    return 0;
}

int CZedIzadoruTaskNode::Refresh() {
    Post(kRefreshViewRequest, kOwnViewKind);
    return 0;
}

int CZedIzadoruTaskNode::ShowHelp(int) {
    static_cast<void>(OnContextHelp());
    return 0;
}

// Using RunCommand gives the taskpad the same save question as the menu and toolbar.
int CZedIzadoruTaskNode::StartTask(int) {
    static_cast<void>(RunCommand(kCmdStart));
    return 0;
}

int CZedIzadoruTaskNode::StopTask(int) {
    static_cast<void>(RunCommand(kCmdStop));
    return 0;
}

int CZedIzadoruTaskNode::SuspendTask(int) {
    static_cast<void>(RunCommand(kCmdPause));
    return 0;
}

// Resuming is not a start in RunCommand's terms, so unsaved edits stay on the page and no question
// appears.
int CZedIzadoruTaskNode::ResumeTask(int) {
    static_cast<void>(RunCommand(kCmdResume));
    return 0;
}

}  // namespace Orvex
