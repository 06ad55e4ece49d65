// A rule-generator task node: its result view, commands, toolbar, columns and sheet.
#include "gen_rules_node.h"

#include "error_page.h"
#include "main_wnd.h"
#include "rule_gen_page.h"
#include "sheet_pages.h"
#include "task_columns.h"
#include "task_node_support.h"

#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/record_io.h"
#include "settings/application_control_settings_ser.h"
#include "treepane/new_state_page.h"

#include "user/menu.h"
#include "user/message.h"
#include "user/window.h"

namespace Orvex {

namespace {

namespace S = Settings;

// {E38F1E2F-22D9-4BD0-A6FA-16CE79EBDCDA}
constexpr GUID kGenRulesNodeType = {
    0xE38F1E2F, 0x22D9, 0x4BD0, {0xA6, 0xFA, 0x16, 0xCE, 0x79, 0xEB, 0xDC, 0xDA}};
constexpr const wchar_t* kStatePageView = L"{8566C291-2A13-42d9-B725-F0160B654784}";

constexpr UINT kUnpackFailedText = 246;
constexpr UINT kForbiddenText = 656;

constexpr UINT kCmdStart = 32773;
constexpr UINT kCmdStop = 32774;
constexpr UINT kCmdOpenLog = 32843;
constexpr UINT kCmdStartOrResume = 32845;

// Passed both to the open-sheet check in ShowProperties and to AddSchedulePages, so the two must
// keep using the same value for an open sheet to be found again.
constexpr int kOwnSheet = 1;
// Private window message in the WM_APP range: 0x8000 + 12 gives 0x800C. The window that receives
// it must use the same number.
constexpr UINT kRefreshViewRequest = WM_APP + 12;
constexpr WPARAM kOwnViewKind = 16;
constexpr WPARAM kOwnNodeKind = 36;

// Plain function with a fixed signature, so that CreatePages can pass its address to
// RecordFromBytes as the reader for this record type.
void ReadRuleGen(S::RuleGeneratorSettings& record,
                 const basalt::Serialization::IContainer& container) {
    S::ReadRecord(record, container);
}

}  // namespace

const GUID* CGenRulesTaskNode::m_NODETYPE = &kGenRulesNodeType;
const OLECHAR* CGenRulesTaskNode::m_SZNODETYPE = L"E38F1E2F-22D9-4bd0-A6FA-16CE79EBDCDA";
const OLECHAR* CGenRulesTaskNode::m_SZDISPLAY_NAME = L"Generate ZedIzadoru rules task";
const CLSID* CGenRulesTaskNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

// The refresh window is given a raw pointer to this node, so it must not outlive the node. The
// scope item declares zero children, so MMC shows no expander for it.
CGenRulesTaskNode::CGenRulesTaskNode()
    : m_refreshWindow(std::make_unique<CRefreshStatWindow>(kTaskType, this)) {
    m_bstrDisplayName = m_SZDISPLAY_NAME;
    m_scopeDataItem.cChildren = 0;
    m_scopeDataItem.nImage = 23;
    m_scopeDataItem.nOpenImage = 23;
    m_resultDataItem.nImage = 0;
    CComObject<CTaskPadListener>* listener = nullptr;
    if (SUCCEEDED(CComObject<CTaskPadListener>::CreateInstance(&listener))) {
        // CreateInstance hands back an ATL object with a reference count of zero. This AddRef
        // takes the node's own reference, which the destructor releases. If creation fails, no
        // listener is stored, which is why the destructor tests for null.
        listener->AddRef();
        listener->AddVisitor(static_cast<TaskpadVisitorBase*>(this));
        m_listener = listener;
    }
}

CGenRulesTaskNode::~CGenRulesTaskNode() {
    if (m_listener != nullptr) static_cast<IVLTaskPad*>(m_listener)->Release();
    // Destroyed explicitly here, while the other members still exist, because the window holds a
    // pointer back to this node.
    m_refreshWindow.reset();
}

// The connection must be set before ApplyTaskInfo runs, since that call reaches
// SchedulingForbidden, which reads the predefined-task settings through m_connection.
void CGenRulesTaskNode::Init(ConnectionHolder connection, const TaskInfo& info, HWND) {
    SetConnection(std::move(connection));
    m_bstrDisplayName = info.PersistentInfo.Name;
    m_description = info.PersistentInfo.Description;
    m_categoryText = detail::CategoryText(info);
    ApplyTaskInfo(info);
}

// Looks the task up in the connection's task list cache by the persistent and runtime ids held in
// m_info. The lookup result is ignored, and without a connection a default entry comes back, so
// callers that need a real task must test HasInfo.
TaskListEntry CGenRulesTaskNode::FindTask() const {
    TaskListEntry entry;
    if (m_connection && m_connection->GetImpl() != nullptr) {
        static_cast<void>(m_connection->GetImpl()->GetTaskListCache().GetTask(
            m_info.PersistentInfo.PersistentTaskId, m_info.RuntimeInfo.RuntimeTaskId, entry));
    }
    return entry;
}

// Applies to tasks of category 1 alone; other categories return false before any settings are
// read. Missing settings also count as not forbidden. For example, category 1 with an effective
// value of false returns true, and the next-start column then shows the forbidden text.
bool CGenRulesTaskNode::SchedulingForbidden() const {
    if (static_cast<int>(m_info.PersistentInfo.Category) != 1) return false;
    const auto settings = detail::PredefinedTasks(m_connection);
    return settings && !settings->EnableRuleGeneratorTasksScheduling.Effective();
}

// Joins the displayed texts with line breaks into one string, so a change in any of these six
// texts gives a different key. The category text is not part of it.
std::wstring CGenRulesTaskNode::ChangeKey() const {
    return std::wstring(m_bstrDisplayName) + L"\n" + m_description + L"\n" + m_statusText + L"\n" +
           m_timeText + L"\n" + m_scheduleText + L"\n" + m_nextStartText;
}

bool CGenRulesTaskNode::Post(UINT message, WPARAM wparam) const {
    return detail::PostToNotifyWindow(m_connection, message, wparam);
}

// The task id is stored in the service state cache before the message is posted, because the
// message itself carries just a number. Reversing the two steps would let the receiver run before
// the id is there. Without a connection nothing is stored or posted.
void CGenRulesTaskNode::PostWithTaskId(UINT message, WPARAM wparam) const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return;
    platform::unique_variant id = detail::TextVariant(UuidToWString(TaskId()));
    platform::unique_variant empty;
    m_connection->GetImpl()->GetServiceStateCache().SetTransferData(*id.get(), *empty.get(), S_OK);
    Post(message, wparam);
}

void CGenRulesTaskNode::EnsureRefreshWindow() {
    detail::PrepareRefreshWindow(m_refreshWindow, kTaskType, this, m_connection);
}

// ---- The texts.

void CGenRulesTaskNode::ApplyTaskInfo(const TaskInfo& info) {
    m_info = info;
    // The window lives as long as the node.
    detail::FollowSeenRun(*m_refreshWindow, info, m_wasActive);
    detail::TaskColumns columns = detail::TaskColumnTexts(info, nullptr);
    m_statusText = std::move(columns.state);
    m_timeText = std::move(columns.time);
    m_scheduleText = std::move(columns.schedule);
    // The forbidden text replaces the computed next start, so the column does not promise a start
    // that the settings rule out.
    m_nextStartText = SchedulingForbidden() ? LoadText(kForbiddenText) : columns.nextStart;
    OnRefresh(nullptr);
}

// Name and description are copied even when the task info is unchanged. ApplyTaskInfo already ends
// with a refresh, so the refresh flag matters just for equal info, and the view is never refreshed
// twice in one call.
void CGenRulesTaskNode::UpdateFromEntry(const TaskListEntry& entry, bool refresh) {
    m_bstrDisplayName = TaskListEntry::GetName(entry);
    m_description = entry.Info.PersistentInfo.Description;
    if (!(entry.Info == m_info)) {
        ApplyTaskInfo(entry.Info);
    } else if (refresh) {
        OnRefresh(nullptr);
    }
}

// Toolbar buttons are updated even with no state page open; the console status text is set only
// while m_control is held and a console is given.
void CGenRulesTaskNode::UpdateDescriptionBar(IConsole* console) {
    UpdateToolbar(m_toolbars);
    if (!m_control || console == nullptr) return;
    platform::com_ptr<IConsole2> console2;
    if (SUCCEEDED(console->QueryInterface(IID_IConsole2, console2.put_void())) && console2) {
        static_cast<void>(console2->SetStatusText(m_statusText.data()));
    }
}

// The returned pointers refer to the node's own strings, so they stay valid only until the next
// update changes those strings. Columns outside 0 to 5 get an empty text, not a null pointer.
LPOLESTR CGenRulesTaskNode::GetColumnText(int column) {
    switch (column) {
        case 0:
            return m_bstrDisplayName.data();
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
            return m_emptyText.data();
    }
}

// ---- The result view.

HRESULT CGenRulesTaskNode::GetResultViewType(LPOLESTR* viewType, long* options) {
    return detail::ControlViewType(kStatePageView, viewType, options);
}

// Pushes the current info and texts to the state page. With fetch set, the refresh window is
// prepared and passed along; without it, null is passed instead. The init flag is true just for
// the first call, from OnInitOcx.
HRESULT CGenRulesTaskNode::SendTaskData(IUnknown* control, bool fetch, bool init) {
    if (fetch) EnsureRefreshWindow();
    return detail::SendToNewStatePage(
        control, m_connection, kTaskType, fetch ? m_refreshWindow.get() : nullptr,
        static_cast<IVLTaskPad*>(m_listener), init, m_info, m_scheduleText, m_nextStartText, true);
}

HRESULT CGenRulesTaskNode::OnInitOcx(IUnknown* control) {
    if (control == nullptr) return E_INVALIDARG;
    if (!m_connection || m_connection->GetImpl() == nullptr) return E_UNEXPECTED;
    // Stored before the data is sent. From here until OnShow is called with zero, the refresh
    // methods have a control to send to.
    m_control = platform::com_ptr<IUnknown>(control);
    return SendTaskData(control, true, true);
}

HRESULT CGenRulesTaskNode::OnShow(IConsole* console, LPARAM show) {
    // Hiding closes the refresh window and drops the control, which turns later refreshes into
    // no-ops until OnInitOcx supplies a control again.
    if (show == 0) {
        detail::CloseRefreshWindow(m_refreshWindow);
        m_control = platform::com_ptr<IUnknown>();
        return S_OK;
    }
    // Remembered so that ShowProperties can fall back on it when it is called with a null console.
    if (console != nullptr) m_console = console;
    UpdateDescriptionBar(console);
    EnsureRefreshWindow();
    const TaskListEntry entry = FindTask();
    if (entry.HasInfo) detail::WatchTask(*m_refreshWindow, entry);
    return S_OK;
}

// Has two modes. With a console, it reselects the scope item so that MMC shows the node anew; with
// null, it sends data to the existing control, with the refresh window attached. Both do nothing
// when no control is held, and the result is S_OK either way.
HRESULT CGenRulesTaskNode::OnRefresh(IConsole* console) {
    if (console != nullptr) {
        if (m_control) static_cast<void>(console->SelectScopeItem(m_scopeDataItem.ID));
        return S_OK;
    }
    if (m_control) static_cast<void>(SendTaskData(m_control.get(), true, false));
    return S_OK;
}

// Lighter than OnRefresh(nullptr): it resends what the node already holds, without preparing or
// passing the refresh window.
void CGenRulesTaskNode::OnRefresh() {
    if (m_control) static_cast<void>(SendTaskData(m_control.get(), false, false));
}

// A null task id hides the Properties verb, as there is no task whose sheet could be opened.
MMC_BUTTON_STATE CGenRulesTaskNode::GetPropertiesVerbState() {
    return TaskId() == GUID_NULL ? HIDDEN : ENABLED;
}

// ---- Menu, toolbar and commands.

void CGenRulesTaskNode::UpdateMenuState(UINT id, LPWSTR, UINT* flags) {
    if (flags != nullptr &&
        detail::StartStopGrayed(id, m_info.RuntimeInfo.CurrentState, IsGroupTask())) {
        *flags |= MF_GRAYED;
    }
}

// Answers for the ENABLED state alone; a query about another button state gets FALSE.
BOOL CGenRulesTaskNode::UpdateToolbarButton(UINT id, BYTE state) {
    return state == ENABLED && detail::StartStopButtonEnabled(id, m_info.RuntimeInfo.CurrentState,
                                                              IsGroupTask(), kCmdStartOrResume)
               ? TRUE
               : FALSE;
}

HRESULT CGenRulesTaskNode::ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                                            CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event,
                                            LPARAM arg, LPARAM param, CSnapInObjectRootBase* object,
                                            DATA_OBJECT_TYPES type) {
    const HRESULT hr = CBaseNodeItem<CGenRulesTaskNode>::ControlbarNotify(
        controlbar, extend, toolbars, event, arg, param, object, type);
    // For MMCN_SELECT the high word of arg tells selection from deselection. The toolbar map is
    // kept on selection so that UpdateDescriptionBar can update the buttons later, when the task
    // state changes.
    if (event == MMCN_SELECT && SUCCEEDED(hr) && HIWORD(arg) != 0) {
        m_toolbars = toolbars;
        UpdateToolbar(toolbars);
    }
    return hr;
}

void CGenRulesTaskNode::UpdateToolbar(CSnapInToolbarMap* toolbars) {
    detail::SetToolbarStates(toolbars, GetToolbarInfo(), [this](UINT id, MMC_BUTTON_STATE state) {
        return UpdateToolbarButton(id, static_cast<BYTE>(state)) != FALSE;
    });
}

HRESULT CGenRulesTaskNode::Command(long id, CSnapInObjectRootBase*, DATA_OBJECT_TYPES) {
    RunCommand(static_cast<UINT>(id));
    return S_OK;
}

// Shared by the menu and toolbar commands and by the taskpad callbacks StartTask and StopTask.
// Unknown ids are ignored.
void CGenRulesTaskNode::RunCommand(UINT id) {
    if (id == kCmdStart || id == kCmdStartOrResume) {
        if (m_connection) m_connection->StartTask(TaskId());
    } else if (id == kCmdStop) {
        // Stopping needs the id of the current run, so it is read from the cache at this moment
        // and not from m_info, which may hold an earlier run.
        if (m_connection) m_connection->StopTask(FindTask().Info.RuntimeInfo.RuntimeTaskId);
    } else if (id == kCmdOpenLog) {
        TaskListEntry entry;
        entry.Info = m_info;
        detail::HandOverTaskLog(m_connection, entry);
    }
}

// ---- The sheet.

HRESULT CGenRulesTaskNode::ShowProperties(IConsole* console) {
    if (console == nullptr) console = m_console;
    // A sheet already open for this task is brought up again, so a second one is not created for
    // the same task.
    if (m_connection && m_connection->GetOpenSheetRegistry().ActivateIfOpen(kOwnSheet, TaskId())) {
        return S_OK;
    }
    platform::com_ptr<IDataObject> object;
    RETURN_IF_FAILED(GetDataObject(object.put(), CCT_SCOPE));
    return detail::OpenItemSheet(
        console, *this, object.get(), std::wstring(m_bstrDisplayName), 0,
        [this](LPPROPERTYSHEETCALLBACK callback) { static_cast<void>(CreatePages(callback)); });
}

HRESULT CGenRulesTaskNode::CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR,
                                               IUnknown*, DATA_OBJECT_TYPES type) {
    // The task check comes first: a task missing from the cache gives E_FAIL whatever the type,
    // while a known task with a type other than scope or result gives S_OK and no pages.
    if (!FindTask().HasInfo) return E_FAIL;
    if (type != CCT_SCOPE && type != CCT_RESULT) return S_OK;
    return CreatePages(callback);
}

// Builds the pages in stages: find the task, load its settings blob, unpack it into a record, then
// add the general page and the schedule pages. If loading or unpacking fails, a single error page
// is added instead, so the user sees a reason and the call can still succeed.
HRESULT CGenRulesTaskNode::CreatePages(LPPROPERTYSHEETCALLBACK callback) {
    if (callback == nullptr) return E_POINTER;
    TaskListEntry entry = FindTask();
    if (!entry.HasInfo) return E_FAIL;
    platform::unique_variant blob;
    std::wstring loadError;
    if (!detail::LoadTaskSettings(m_connection, kTaskType, entry, blob.get(), &loadError)) {
        return detail::AddPage(callback, new CErrorPage(m_connection, loadError.c_str()));
    }
    S::RuleGeneratorSettings record;
    if (!detail::RecordFromBytes(*blob.get(), record, &ReadRuleGen)) {
        return detail::AddPage(callback,
                               new CErrorPage(m_connection, LoadText(kUnpackFailedText).c_str()));
    }
    auto* general = new CRuleGenPropertiesPage(m_connection, TaskId());
    // The settings are filled in before the page is handed to the sheet.
    general->LoadSettings(record);
    RETURN_IF_FAILED(detail::AddPage(callback, general));
    // Both counters are reset for each new sheet, before AddSchedulePages receives their
    // addresses; otherwise counts from an earlier sheet would carry over.
    m_cleanPages = 0;
    m_pages = 0;
    return detail::AddSchedulePages(callback, m_connection, entry, kOwnSheet, &m_cleanPages,
                                    &m_pages);
}

// ---- Callbacks of the state page and the taskpad.

HRESULT CGenRulesTaskNode::SelectNode(long nodeKind) noexcept {
    // Posted, not sent, so the callback returns without waiting for the selection. S_OK is
    // returned even if posting fails.
    Post(WM_SNAPIN_SELECT_NODE, static_cast<WPARAM>(nodeKind));
    return S_OK;
}

HRESULT CGenRulesTaskNode::ActivateNode(long nodeKind) noexcept {
    Post(WM_SNAPIN_ACTIVATE_NODE, static_cast<WPARAM>(nodeKind));
    return S_OK;
}

HRESULT CGenRulesTaskNode::ShowNodeProperties(long nodeKind) noexcept {
    Post(WM_SNAPIN_NODE_PROPERTIES, static_cast<WPARAM>(nodeKind));
    return S_OK;
}

int CGenRulesTaskNode::OpenLog(int) {
    detail::HandOverTaskLog(m_connection, FindTask());
    return 0;
}

// Does not open the sheet itself: it stores the task id and posts a request with this node's kind,
// so the work happens outside the taskpad's call.
int CGenRulesTaskNode::ShowProperties(int) {
    PostWithTaskId(WM_SNAPIN_NODE_PROPERTIES, kOwnNodeKind);
    return 0;
}

// Goes through the notify window as well, with the view kind in place of the node kind, and does
// not touch the control directly.
int CGenRulesTaskNode::Refresh() {
    PostWithTaskId(kRefreshViewRequest, kOwnViewKind);
    return 0;
}

int CGenRulesTaskNode::ShowHelp(int) {
    static_cast<void>(OnContextHelp());
    return 0;
}

int CGenRulesTaskNode::StartTask(int) {
    RunCommand(kCmdStart);
    return 0;
}

int CGenRulesTaskNode::StopTask(int) {
    RunCommand(kCmdStop);
    return 0;
}

}  // namespace Orvex
