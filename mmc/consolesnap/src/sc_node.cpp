// The script-checking node: its views, commands, toolbar, columns and sheets.
#include "sc_node.h"

#include "error_page.h"
#include "export_sheets.h"
#include "import_sheets.h"
#include "main_wnd.h"
#include "oas_node.h"
#include "sc_pages.h"
#include "sheet_pages.h"
#include "stand_in_page.h"
#include "task_columns.h"
#include "task_node_support.h"
#include "wait_dialog.h"

#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/task_schedule_ser.h"
#include "datastruct/task_statistics_ser.h"
#include "settings/script_checker_settings_blob.h"
#include "treepane/state_page.h"

#include "controls/property_sheet.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/window.h"

namespace Orvex {

namespace {

// {EC7AB97A-A0C6-4e7f-9528-AFCE2C24D26D}
constexpr GUID kScNodeType = {
    0xEC7AB97A, 0xA0C6, 0x4E7F, {0x95, 0x28, 0xAF, 0xCE, 0x2C, 0x24, 0xD2, 0x6D}};
constexpr const wchar_t* kStatePageView = L"{712DB892-1CBA-43DC-9D77-114986D631C5}";

constexpr UINT kNameText = 110;
constexpr UINT kDescriptionText = 172;
constexpr UINT kStatusSheetTitle = 176;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kScheduleSheetTitle = 263;
constexpr UINT kManagedByPolicyText = 820;

constexpr UINT kCmdStart = 32773;
constexpr UINT kCmdStop = 32774;
constexpr UINT kCmdStatistics = 32778;
constexpr UINT kCmdPause = 32780;
constexpr UINT kCmdResume = 32781;
constexpr UINT kCmdSchedule = 32782;
constexpr UINT kCmdSaveTask = 32826;
constexpr UINT kCmdExport = 32837;
constexpr UINT kCmdImport = 32839;
constexpr UINT kCmdOpenLog = 32843;
constexpr UINT kCmdStartOrResume = 32845;

constexpr int kWaitStatistics = 27;

// ShowSheet and CreatePages share these kinds, and CreatePropertyPages reads the same numbers from
// its IUnknown argument. Kinds 2 and 3 are also keys in the open-sheet registry, so they must stay
// in step with the pages that register there.
constexpr int kOwnSheet = 1;
constexpr int kStatisticsKind = 2;
constexpr int kScheduleKind = 3;

constexpr UINT kRefreshViewRequest = WM_APP + 12;
constexpr UINT kShowPropertiesRequest = WM_SNAPIN_NODE_PROPERTIES;
// The same number as the script-checking refresh kind listed at CRTPNode::RefreshChild.
constexpr WPARAM kOwnViewKind = 11;

using detail::AddPage;
using detail::RunIdOf;
using detail::TextVariant;

}  // namespace

// The binary and the text form must name the same GUID, since MMC can ask a data object for the
// node type in either format.
const GUID* CSCNode::m_NODETYPE = &kScNodeType;
const OLECHAR* CSCNode::m_SZNODETYPE = L"EC7AB97A-A0C6-4e7f-9528-AFCE2C24D26D";
const OLECHAR* CSCNode::m_SZDISPLAY_NAME = L"SC";
const CLSID* CSCNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

// The refresh window and the listener are both given this node's address, so neither may call back
// once the node is gone. The display name is replaced only when text 110 loads; UpdateFromEntry
// later takes the name from the task list.
CSCNode::CSCNode() : m_refreshWindow(std::make_unique<CRefreshStatWindow>(kTaskType, this)) {
    m_resultDataItem.nImage = 0;
    m_scopeDataItem.cChildren = 0;
    m_scopeDataItem.nImage = 11;
    m_scopeDataItem.nOpenImage = 11;
    if (std::wstring name = LoadText(kNameText); !name.empty()) m_bstrDisplayName = name;
    m_listener = MakeOwnTaskPadListener(static_cast<TaskpadVisitorBase*>(this));
}

// Releases the node's reference to the listener, then destroys the refresh window explicitly,
// while the members it could reach through the node still exist.
CSCNode::~CSCNode() {
    if (m_listener != nullptr) static_cast<IVLTaskPad*>(m_listener)->Release();
    m_refreshWindow.reset();
}

// Null while there is no connection or no implementation behind it. The cache belongs to the
// connection's implementation, so callers use the pointer at once and do not store it.
CTaskListCache* CSCNode::TaskList() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return &m_connection->GetImpl()->GetTaskListCache();
}

// Looks the task up again on each call and returns the entry by value. Two calls in a row may
// therefore see different states; code that needs consistent ids and state should keep one entry,
// as CreatePages does.
TaskListEntry CSCNode::FindTask() const { return detail::FindTaskOfType(m_connection, kTaskType); }

std::optional<Settings::PredefinedTasksSettings> CSCNode::PredefinedSettings() const {
    return detail::PredefinedTasks(m_connection);
}

// Settings that cannot be had count as not locked, so the commands then depend on the task's state
// alone.
bool CSCNode::StartLockedByPolicy() const {
    const auto settings = PredefinedSettings();
    return settings && settings->SCTaskStartOptions.locked;
}

bool CSCNode::Post(UINT message, WPARAM wparam) const {
    return detail::PostToNotifyWindow(m_connection, message, wparam);
}

std::wstring CSCNode::ErrorText(HRESULT hr) const {
    HWND window = m_connection && m_connection->GetImpl() != nullptr
                      ? m_connection->GetImpl()->GetNotifyWindow()
                      : nullptr;
    return GetErrorMessage(hr, window, std::wstring());
}

// OnShow dereferences m_refreshWindow straight after this call, so a window has to be in place
// when it returns, even after an earlier hide closed it.
void CSCNode::EnsureRefreshWindow() {
    detail::PrepareRefreshWindow(m_refreshWindow, kTaskType, this, m_connection);
}

// ---- Views.

HRESULT CSCNode::GetResultViewType(LPOLESTR* viewType, long* options) {
    // A view request ends the pending state, so the OnInitOcx that follows sends task data instead
    // of filling the message view.
    m_pendingView = false;
    return detail::ControlViewType(kStatePageView, viewType, options);
}

// The pointers lead into member strings and hold only until UpdateTexts or UpdateFromEntry
// replaces them. Column 0 and unknown columns give the display name.
LPOLESTR CSCNode::GetColumnText(int column) {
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

// Called with the freshly created pane control. In the pending state it fills a message view with
// the node's name and description; otherwise it does the first full load of the state page, with
// both fetch and init set.
HRESULT CSCNode::OnInitOcx(IUnknown* control) {
    if (control == nullptr) return E_INVALIDARG;
    if (m_refreshWindow) m_refreshWindow->SetConnection(m_connection);
    // Kept so that later refreshes can reach the control; OnShow drops it when the view is hidden.
    m_control = platform::com_ptr<IUnknown>(control);
    if (m_pendingView) {
        platform::com_ptr<IMessageView> view;
        if (SUCCEEDED(control->QueryInterface(IID_IMessageView, view.put_void())) && view) {
            static_cast<void>(view->SetIcon(Icon_Information));
            const std::wstring title = LoadText(kNameText);
            const std::wstring body = LoadText(kDescriptionText);
            static_cast<void>(view->SetTitleText(title.c_str()));
            static_cast<void>(view->SetBodyText(body.c_str()));
        }
        return S_OK;
    }
    return SendTaskData(control, true, true);
}

// Gathers the task's data and pushes it to the state page. With init the page first gets the
// listener through which its links call back, which is needed once per control. With fetch the
// refresh window is prepared and passed to the reader; without it the reader gets null. E_FAIL
// means the control has no IStatePage; a failure inside SetData is not reported.
HRESULT CSCNode::SendTaskData(IUnknown* control, bool fetch, bool init) {
    platform::com_ptr<IStatePage> page;
    if (FAILED(control->QueryInterface(IID_IStatePage, page.put_void())) || !page) return E_FAIL;
    if (init) static_cast<void>(page->Init(static_cast<IVLTaskPad*>(m_listener)));
    if (fetch) EnsureRefreshWindow();
    const auto errorText = [](HRESULT hr) { return GetErrorMessage(hr, nullptr, std::wstring()); };
    platform::unique_variant taskInfo, settings, statistics, runAs, predefined;
    detail::ReadTaskData(m_connection, kTaskType, fetch ? m_refreshWindow.get() : nullptr,
                         errorText, errorText, taskInfo.get(), settings.get(), statistics.get(),
                         predefined.get());
    // The BSTRs and variants are owned by this function and freed on return, so they only have to
    // last through SetData.
    platform::unique_bstr schedule(SysAllocString(m_scheduleText.c_str()));
    platform::unique_bstr next(SysAllocString(m_nextStartText.c_str()));
    static_cast<void>(page->SetData(*taskInfo.get(), *settings.get(), *statistics.get(),
                                    *runAs.get(), *predefined.get(), schedule.get(), next.get()));
    return S_OK;
}

// Hiding closes the refresh window and drops the control, which makes later OnRefresh calls do
// nothing until a new control arrives. Showing remembers the console, writes the state to the
// description bar and starts watching the task.
HRESULT CSCNode::OnShow(IConsole* console, LPARAM show) {
    if (show == 0) {
        detail::CloseRefreshWindow(m_refreshWindow);
        m_control = platform::com_ptr<IUnknown>();
        return S_OK;
    }
    if (console != nullptr) m_console = console;
    if (platform::com_ptr<IResultData> result;
        console != nullptr &&
        SUCCEEDED(console->QueryInterface(IID_IResultData, result.put_void())) && result) {
        static_cast<void>(result->SetDescBarText(m_stateText.data()));
    }
    // Must come before WatchTask, because a previous hide may have closed the window that is
    // dereferenced there.
    EnsureRefreshWindow();
    const TaskListEntry entry = FindTask();
    detail::WatchTask(*m_refreshWindow, entry);
    return S_OK;
}

// With a console the node is selected again, so the refresh goes through MMC's own view handling.
// Without one, only the data in the existing control is renewed.
HRESULT CSCNode::OnRefresh(IConsole* console) {
    if (console != nullptr) {
        static_cast<void>(console->SelectScopeItem(m_scopeDataItem.ID));
        return S_OK;
    }
    OnRefresh();
    return S_OK;
}

// Passes neither fetch nor init: the control already has its listener, and the refresh window is
// left out of the read.
void CSCNode::OnRefresh() {
    // Before the first view request the pane is the message view, which has no data to refresh.
    if (m_control && !m_pendingView) static_cast<void>(SendTaskData(m_control.get(), false, false));
}

// ---- Columns and the scope item.

void CSCNode::UpdateTexts(const TaskInfo& info) {
    // The window may be closed while the node is not shown, yet the column texts still have to
    // follow the task.
    if (m_refreshWindow) detail::FollowTaskState(*m_refreshWindow, info);
    const auto predefined = PredefinedSettings();
    detail::TaskColumns columns =
        detail::TaskColumnTexts(info, predefined ? &predefined->SCTaskStartOptions : nullptr);
    m_stateText = std::move(columns.state);
    m_timeText = std::move(columns.time);
    m_scheduleText = std::move(columns.schedule);
    m_nextStartText = std::move(columns.nextStart);
    // Has to follow the assignments above, since SendTaskData reads the schedule and next start
    // texts from the members.
    OnRefresh();
}

// Builds the name from scratch on each call, so the policy suffix is not appended twice. An
// unnamed task takes text 110, and a start locked by policy adds a space and text 820.
void CSCNode::UpdateFromEntry(const TaskListEntry& entry) {
    std::wstring name = TaskListEntry::GetName(entry);
    if (name.empty()) name = LoadText(kNameText);
    if (StartLockedByPolicy()) name += L" " + LoadText(kManagedByPolicyText);
    m_bstrDisplayName = std::move(name);
    UpdateTexts(entry.Info);
}

// Copies the old texts, updates from the task list, and touches the console only when something
// differs. A caller that runs UpdateFromEntry beforehand makes old and new equal, and the scope
// item then keeps its outdated text.
void CSCNode::UpdateScopeItem(IConsole* console) {
    // Checks the same conditions under which TaskList() returns null, which is why its result is
    // dereferenced below without a test.
    if (!m_connection || m_connection->GetImpl() == nullptr || console == nullptr) return;
    TaskListEntry entry;
    if (!TaskList()->FindTaskByType(kTaskType, entry)) return;
    const std::wstring name = m_bstrDisplayName;
    const std::wstring state = m_stateText;
    // The line breaks keep the column boundaries in the comparison. Without them "1" and "23"
    // would equal "12" and "3", and a change could go unnoticed.
    const std::wstring texts = m_timeText + L"\n" + m_scheduleText + L"\n" + m_nextStartText;
    UpdateFromEntry(entry);
    const bool stateChanged = state != m_stateText;
    if (name == m_bstrDisplayName && !stateChanged &&
        texts == m_timeText + L"\n" + m_scheduleText + L"\n" + m_nextStartText) {
        return;
    }
    platform::com_ptr<IConsoleNameSpace> space;
    // An ID of 0 means the node has not been inserted into the scope tree, so there is no item to
    // set.
    if (SUCCEEDED(console->QueryInterface(IID_IConsoleNameSpace, space.put_void())) && space &&
        m_scopeDataItem.ID != 0) {
        static_cast<void>(space->SetItem(&m_scopeDataItem));
    }
    // A live control has already received the new data through UpdateTexts. Only a selected node
    // without a control needs its view rebuilt, and only for a changed state.
    if (stateChanged && m_bSelected && !m_control) static_cast<void>(RefreshConsoleView(console));
}

// The toolbar follows the task's state even when no control exists; the description bar is written
// only while this node's control is in the pane.
void CSCNode::ShowDescriptionText(IConsole* console) {
    UpdateToolbar(m_toolbars);
    if (!m_control || console == nullptr) return;
    platform::com_ptr<IResultData> result;
    if (SUCCEEDED(console->QueryInterface(IID_IResultData, result.put_void())) && result) {
        static_cast<void>(result->SetDescBarText(m_stateText.data()));
    }
}

// ---- Menu, toolbar and commands.

void CSCNode::UpdateMenuState(UINT id, LPWSTR, UINT* flags) {
    if (flags == nullptr) return;
    const bool taskCommand =
        id == kCmdStart || id == kCmdStop || id == kCmdPause || id == kCmdResume;
    // Other commands keep the flags they came with. For the four task commands the gray flag is
    // added to the existing flags, not set in their place.
    if (!taskCommand) return;
    if (StartLockedByPolicy() ||
        detail::TaskCommandGrayed(id, FindTask().Info.RuntimeInfo.CurrentState, 0)) {
        *flags |= MF_GRAYED;
    }
}

// Answers whether the button is in the asked state. The save button is permanently hidden, so it
// gives true for HIDDEN and false for ENABLED. The others give true only for ENABLED, when policy
// does not lock the start and the task's state allows the command.
bool CSCNode::GetButtonState(UINT id, MMC_BUTTON_STATE state) {
    if (id == kCmdSaveTask) return state == HIDDEN;
    if (state != ENABLED || StartLockedByPolicy()) return false;
    return detail::TaskButtonEnabled(id, FindTask().GetState());
}

HRESULT CSCNode::ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                                  CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event, LPARAM arg,
                                  LPARAM param, CSnapInObjectRootBase* object,
                                  DATA_OBJECT_TYPES type) {
    const HRESULT hr = CBaseNodeItem<CSCNode>::ControlbarNotify(controlbar, extend, toolbars, event,
                                                                arg, param, object, type);
    // A nonzero high word of arg means the node is being selected, not deselected. The base class
    // runs first, so the toolbars are updated only after it has succeeded, and the map is
    // remembered for ShowDescriptionText.
    if (event == MMCN_SELECT && SUCCEEDED(hr) && HIWORD(arg) != 0) {
        m_toolbars = toolbars;
        UpdateToolbar(toolbars);
    }
    return hr;
}

void CSCNode::UpdateToolbar(CSnapInToolbarMap* toolbars) {
    detail::SetToolbarStates(toolbars, GetToolbarInfo(), [this](UINT id, MMC_BUTTON_STATE state) {
        return GetButtonState(id, state);
    });
}

// Sheets should open on the console the command came from, so it is taken from the component data
// or the component behind snapIn. If snapIn is null or of neither kind, the console last
// remembered by the node serves instead.
HRESULT CSCNode::Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES) {
    IConsole* console = m_console;
    if (auto* data = dynamic_cast<SnapInConsoleBase*>(snapIn); data != nullptr) {
        console = data->m_spConsole.get();
    } else if (auto* component = dynamic_cast<ComponentConsoleBase*>(snapIn);
               component != nullptr) {
        console = component->m_spConsole.get();
    }
    switch (static_cast<UINT>(id)) {
        case kCmdStart:
            return StartTask();
        case kCmdStop:
            return StopTask();
        case kCmdStatistics:
            return ShowStatisticsSheet(console);
        case kCmdPause:
            return SuspendTask();
        case kCmdResume:
            return ResumeTask();
        case kCmdSchedule:
            return ShowScheduleSheet(console);
        case kCmdExport:
            return ExportSettings();
        case kCmdImport:
            return ImportSettings();
        case kCmdOpenLog:
            return OpenLog();
        case kCmdStartOrResume:
            // One command for two actions: a task in state 7 is resumed, and in other states it is
            // started.
            return FindTask().GetState() == 7 ? ResumeTask() : StartTask();
        default:
            // Zero equals S_OK, so an unknown command id is ignored without an error.
            return 0;
    }
}

// Starting uses the persistent id, which names the task itself. Stop, suspend and resume use the
// runtime id, which names one run of it. None of the four reports the outcome: they return S_OK
// with or without a connection.
HRESULT CSCNode::StartTask() {
    if (m_connection) m_connection->StartTask(FindTask().Info.PersistentInfo.PersistentTaskId);
    return S_OK;
}

HRESULT CSCNode::StopTask() {
    if (m_connection) m_connection->StopTask(FindTask().Info.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

HRESULT CSCNode::SuspendTask() {
    if (m_connection) m_connection->SuspendTask(FindTask().Info.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

HRESULT CSCNode::ResumeTask() {
    if (m_connection) m_connection->ResumeTask(FindTask().Info.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

HRESULT CSCNode::OpenLog() {
    detail::HandOverTaskLog(m_connection, FindTask());
    return S_OK;
}

// The sheet is modal, so this returns only after the user closes it. The pages have to be added
// before DoModal.
HRESULT CSCNode::ExportSettings() {
    SCExportPropertySheet sheet(m_connection);
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
    return S_OK;
}

HRESULT CSCNode::ImportSettings() {
    SCImportPropertySheet sheet(m_connection);
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
    return S_OK;
}

// ---- Sheets.

HRESULT CSCNode::ShowStatisticsSheet(IConsole* console) {
    return ShowSheet(console, kStatisticsKind);
}

HRESULT CSCNode::ShowScheduleSheet(IConsole* console) { return ShowSheet(console, kScheduleKind); }

HRESULT CSCNode::ShowPropertiesSheet(IConsole* console) { return ShowSheet(console, kOwnSheet); }

// Shared by the three sheets. Statistics and schedule first try to bring an already open sheet for
// this task to the front and stop there if one is found; the node's own property sheet skips that
// check here.
HRESULT CSCNode::ShowSheet(IConsole* console, int sheetKind) {
    if (console == nullptr) console = m_console;
    const GUID taskId = FindTask().Info.PersistentInfo.PersistentTaskId;
    // The statistics page registers under (2, task id), the schedule pages under (3, task id).
    if (sheetKind != kOwnSheet && m_connection &&
        m_connection->GetOpenSheetRegistry().ActivateIfOpen(
            sheetKind,
            sheetKind == kStatisticsKind || sheetKind == kScheduleKind ? taskId : GUID_NULL)) {
        return S_OK;
    }
    platform::com_ptr<IDataObject> object;
    RETURN_IF_FAILED(GetDataObject(object.put(), CCT_SCOPE));
    std::wstring title = m_bstrDisplayName;
    DWORD options = 0;
    // MMC_PSO_NO_PROPTITLE keeps MMC from adding its "Properties" wording to the loaded title.
    // Statistics are read-only, so that sheet also goes without an Apply button.
    if (sheetKind == kStatisticsKind) {
        title = LoadText(kStatusSheetTitle);
        options = MMC_PSO_NO_PROPTITLE | MMC_PSO_NOAPPLYNOW;
    } else if (sheetKind == kScheduleKind) {
        title = LoadText(kScheduleSheetTitle);
        options = MMC_PSO_NO_PROPTITLE;
    }
    return detail::OpenItemSheet(
        console, *this, object.get(), title, options,
        [this, sheetKind](LPPROPERTYSHEETCALLBACK callback) {
            // The own sheet asks for pages as an ordinary scope item. The other kinds use
            // CCT_UNINITIALIZED, the one type for which CreatePages looks at the page kind.
            static_cast<void>(sheetKind == kOwnSheet
                                  ? CreatePages(callback, 0, CCT_SCOPE)
                                  : CreatePages(callback, sheetKind, CCT_UNINITIALIZED));
        });
}

HRESULT CSCNode::CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR, IUnknown* unknown,
                                     DATA_OBJECT_TYPES type) {
    // The pointer argument is read as a plain number and not as an object. It counts only with
    // CCT_UNINITIALIZED: a value of 3 then gives the schedule pages, while for other types the
    // kind is forced to 0.
    const int pageKind = static_cast<int>(reinterpret_cast<INT_PTR>(unknown));
    static_cast<void>(CreatePages(callback, type == CCT_UNINITIALIZED ? pageKind : 0, type));
    return S_OK;
}

// Chooses pages by type first. Scope and result items get the settings page followed by the
// schedule pages; CCT_UNINITIALIZED gets the pages of pageKind; other types and kinds get none and
// still succeed. One entry is read at the start, so the pages work from the same ids.
HRESULT CSCNode::CreatePages(LPPROPERTYSHEETCALLBACK callback, int pageKind,
                             DATA_OBJECT_TYPES type) {
    if (callback == nullptr) return E_POINTER;
    CTaskListCache* list = TaskList();
    if (list == nullptr) return E_UNEXPECTED;
    TaskListEntry entry = FindTask();
    const GUID taskId = entry.Info.PersistentInfo.PersistentTaskId;
    if (type == CCT_SCOPE || type == CCT_RESULT) {
        platform::unique_variant blob;
        std::wstring loadError;
        // If the settings cannot be loaded or unpacked, a single error page takes the place of the
        // whole set, and the schedule pages are left out too.
        if (!detail::LoadTaskSettings(m_connection, kTaskType, entry, blob.get(), &loadError)) {
            return AddPage(callback, new CErrorPage(m_connection, loadError.c_str()));
        }
        Settings::SCSettings record;
        if (!Settings::VariantToScSettings(*blob.get(), record)) {
            return AddPage(callback,
                           new CErrorPage(m_connection, LoadText(kUnpackFailedText).c_str()));
        }
        auto* page = new CSCActionsPage(m_connection);
        // The page is filled before it is handed to the sheet, and a failed AddPage ends the set
        // before the schedule pages.
        page->LoadSettings(record);
        RETURN_IF_FAILED(AddPage(callback, page));
        return AddSchedulePages(callback, entry, kOwnSheet);
    }
    if (type != CCT_UNINITIALIZED) return S_OK;
    if (pageKind == kStatisticsKind) {
        {
            // The wait dialog is modal and lives in its own block, so it has finished and been
            // destroyed before the statistics are read from the cache below.
            CWaitDlg wait(m_connection.Connector().get(), kWaitStatistics, kTaskType,
                          entry.Info.RuntimeInfo.RuntimeTaskId, 0, std::wstring());
            wait.DoModal(GetActiveWindow());
        }
        platform::unique_variant blob;
        HRESULT hr = S_OK;
        static_cast<void>(
            list->GetTaskStatistics(taskId, entry.Info.RuntimeInfo.RuntimeTaskId, blob.get(), &hr));
        ScTaskStatistics statistics;
        static_cast<void>(VariantToScStatistics(*blob.get(), statistics));
        auto* page = new CSCStatPage(m_connection, taskId);
        // The results of the read and the unpacking are dropped, but hr goes to the page with the
        // record, so a failed read still opens the sheet and the page learns the error code.
        page->SetStatistics(statistics, hr);
        return AddPage(callback, page);
    }
    if (pageKind == kScheduleKind) return AddSchedulePages(callback, entry, kScheduleKind);
    return S_OK;
}

HRESULT CSCNode::AddSchedulePages(LPPROPERTYSHEETCALLBACK callback, const TaskListEntry& entry,
                                  int sheetKind) {
    // The sheet kind is passed on so the helper can tell pages added behind the settings page (1)
    // from those of a separate schedule sheet (3).
    return detail::AddSchedulePages(callback, m_connection, entry, sheetKind, &m_cleanPages,
                                    &m_pages);
}

// ---- The state page's links.

int CSCNode::OpenLog(int nodeKind) {
    // Kind 2 is script checking, so links meant for another node's log do nothing here.
    if (nodeKind == 2) static_cast<void>(OpenLog());
    return 0;
}

// Kinds 2 and 8 are posted to the notify window with the kind as wParam, so the property sheet is
// not opened from within the page's call. Kinds 22 and 23 run the modal export and import sheets
// directly, and the call returns when they close.
int CSCNode::ShowProperties(int nodeKind) {
    switch (nodeKind) {
        case 2:
        case 8:
            Post(kShowPropertiesRequest, static_cast<WPARAM>(nodeKind));
            return 0;
        case 22:
            static_cast<void>(ExportSettings());
            return 0;
        case 23:
            static_cast<void>(ImportSettings());
            return 0;
        default:
            return 0;
    }
}

// Sent as a message because a refresh may replace the very control whose link is calling.
int CSCNode::Refresh() {
    Post(kRefreshViewRequest, kOwnViewKind);
    return 0;
}

// The flag is down only while OnContextHelp runs and is raised again afterwards, so help asked for
// outside the page keeps its usual path. The argument is ignored.
int CSCNode::ShowHelp(int) {
    m_consoleHelp = false;
    static_cast<void>(OnContextHelp());
    m_consoleHelp = true;
    return 0;
}

// This and the three overloads below serve the state page's links. They ignore the argument, since
// the node has just one task, and forward to the overloads without parameters that the menu
// commands use.
int CSCNode::StartTask(int) {
    static_cast<void>(StartTask());
    return 0;
}

int CSCNode::StopTask(int) {
    static_cast<void>(StopTask());
    return 0;
}

int CSCNode::SuspendTask(int) {
    static_cast<void>(SuspendTask());
    return 0;
}

int CSCNode::ResumeTask(int) {
    static_cast<void>(ResumeTask());
    return 0;
}

}  // namespace Orvex
