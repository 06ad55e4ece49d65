// The update task item: its texts, its data on the road to the state page, its commands, menus,
// toolbar and sheets.
#include "updater_task_item.h"

#include "error_page.h"
#include "main_wnd.h"
#include "oas_node.h"
#include "run_as_page.h"
#include "sheet_pages.h"
#include "task_columns.h"
#include "task_node_support.h"
#include "upd_connection_page.h"
#include "upd_settings_pages.h"
#include "upd_stat_page.h"
#include "wait_dialog.h"

#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_statistics_ser.h"
#include "localizer/general_localizer.h"
#include "localizer/task_settings_readers.h"
#include "settings/predefined_tasks_settings.h"
#include "settings/task_settings_ser.h"
#include "settings/update_settings_ser.h"
#include "treepane/scope_editor.h"
#include "treepane/upd_state_page.h"

#include "com/bstr.h"
#include "controls/property_sheet.h"
#include "user/message.h"
#include "user/window.h"

#include <cstdio>

namespace Orvex {

namespace {

// {72695C11-D53A-4800-AC4D-915F6786DD85}
constexpr GUID kUpdaterItemNodeType = {
    0x72695C11, 0xD53A, 0x4800, {0xAC, 0x4D, 0x91, 0x5F, 0x67, 0x86, 0xDD, 0x85}};

constexpr UINT kStatusSheetTitle = 176;
constexpr UINT kNoDataText = 231;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kScheduleSheetTitle = 263;
constexpr UINT kRunAsSheetTitle = 417;
constexpr UINT kReasonText = 423;
constexpr UINT kFullStopText = 906;

constexpr UINT kUpdateMenu = 235;
constexpr UINT kRollbackMenu = 361;

constexpr UINT kCmdStart = 32773;
constexpr UINT kCmdStop = 32774;
constexpr UINT kCmdStatistics = 32778;
constexpr UINT kCmdPause = 32780;
constexpr UINT kCmdResume = 32781;
constexpr UINT kCmdSchedule = 32782;
constexpr UINT kCmdDelete = 32790;
constexpr UINT kCmdRunAs = 32816;
constexpr UINT kCmdOpenLog = 32843;

// The wait dialog's kinds.
constexpr int kWaitLoadSettings = 0;
constexpr int kWaitRunAs = 11;
constexpr int kWaitStatistics = 27;
constexpr int kWaitReportSettings = 37;

constexpr UINT kRefreshViewRequest = WM_APP + 12;
constexpr WPARAM kUpdatesGroupKind = 3;
constexpr WPARAM kRefreshTaskKind = 8;

constexpr HRESULT kInterfaceCode9 = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 9);

using detail::AddPage;
using detail::RunIdOf;
using detail::TextVariant;

// Gives an empty pointer for a null control or one that lacks the interface, so callers test the
// result before using it.
platform::com_ptr<IUpdStatePage> StatePageOf(IUnknown* control) {
    platform::com_ptr<IUpdStatePage> page;
    if (control != nullptr) {
        static_cast<void>(control->QueryInterface(IID_IUpdStatePage, page.put_void()));
    }
    return page;
}

template <class T>
const T& Effective(const Settings::Lockable<T>& value) {
    // A locked setting takes the policy's value, whatever its own value says.
    return value.locked ? value.policyValue : value.value;
}

}  // namespace

const GUID* CUpdaterTaskItem::m_NODETYPE = &kUpdaterItemNodeType;
// The same GUID as kUpdaterItemNodeType, as text without braces; the two must be changed together.
const OLECHAR* CUpdaterTaskItem::m_SZNODETYPE = L"72695C11-D53A-4800-AC4D-915F6786DD85";
const OLECHAR* CUpdaterTaskItem::m_SZDISPLAY_NAME = L"Updater Node item";
const CLSID* CUpdaterTaskItem::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

int CUpdaterTaskItem::ImageOfType(LONG type) noexcept {
    switch (type) {
        case kModulesTask:
            return 17;
        case kCopyTask:
            return 18;
        case kRollbackTask:
            return 19;
        default:
            return 16;
    }
}

// Sets up a placeholder with the database task's type and image, until Init puts in the real
// task's.
CUpdaterTaskItem::CUpdaterTaskItem()
    : m_refreshWindow(std::make_unique<CRefreshStatWindow>(kBasesTask, this)) {
    m_bstrDisplayName = m_SZDISPLAY_NAME;
    m_scopeDataItem.nImage = 16;
    m_scopeDataItem.nOpenImage = 16;
    m_scopeDataItem.cChildren = 0;
    m_resultDataItem.nImage = 16;
    m_listener = MakeOwnTaskPadListener(static_cast<TaskpadVisitorBase*>(this));
}

CUpdaterTaskItem::~CUpdaterTaskItem() {
    // Gives up the reference to the listener made in the constructor.
    if (m_listener != nullptr) static_cast<IVLTaskPad*>(m_listener)->Release();
    DestroyRefreshWindow();
}

void CUpdaterTaskItem::DestroyRefreshWindow() { detail::CloseRefreshWindow(m_refreshWindow); }

// The window is made anew because it takes the task type at construction. The connection has to be
// stored first: the new window receives it, and UpdateFromTaskInfo at the end uses both the window
// and the connection.
void CUpdaterTaskItem::Init(ConnectionHolder connection, const TaskInfo& task) {
    m_connection = std::move(connection);
    m_refreshWindow =
        std::make_unique<CRefreshStatWindow>(static_cast<int>(task.PersistentInfo.Type), this);
    m_refreshWindow->SetConnection(m_connection);
    m_bstrDisplayName = task.PersistentInfo.Name;
    const int image = ImageOfType(static_cast<LONG>(task.PersistentInfo.Type));
    m_scopeDataItem.nImage = image;
    m_scopeDataItem.nOpenImage = image;
    m_resultDataItem.nImage = image;
    // UpdateFromTaskInfo fills entries 1 to 4 and leaves this one alone, so the category text is
    // set here.
    m_columns[0] = detail::CategoryText(static_cast<LONG>(task.PersistentInfo.Category));
    UpdateFromTaskInfo(task);
}

void CUpdaterTaskItem::SetConnection(ConnectionHolder connection) {
    m_connection = std::move(connection);
    // The window may be gone after the node was hidden; EnsureRefreshWindow passes the stored
    // connection when it prepares the window again.
    if (m_refreshWindow) m_refreshWindow->SetConnection(m_connection);
}

// ---- Lookups.

CTaskListCache* CUpdaterTaskItem::TaskList() const {
    // Null without a connection or its implementation; callers have to test for it or rely on an
    // earlier successful FindCachedEntry.
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return &m_connection->GetImpl()->GetTaskListCache();
}

HWND CUpdaterTaskItem::NotifyWindow() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return m_connection->GetImpl()->GetNotifyWindow();
}

// Looks up by both the task id and the run id taken from m_task, so the result depends on how
// recent m_task is.
bool CUpdaterTaskItem::FindCachedEntry(TaskListEntry& entry) const {
    CTaskListCache* list = TaskList();
    return list != nullptr && list->GetTask(TaskId(), RunIdOf(m_task), entry);
}

std::wstring CUpdaterTaskItem::ErrorText(HRESULT hr) const {
    return GetErrorMessage(hr, nullptr, m_connection ? m_connection->GetComputerName() : L"");
}

void CUpdaterTaskItem::EnsureRefreshWindow() {
    detail::PrepareRefreshWindow(m_refreshWindow, static_cast<int>(TaskType()), this, m_connection);
}

// ---- The texts.

void CUpdaterTaskItem::UpdateFromEntry(const TaskListEntry& entry) {
    m_bstrDisplayName = TaskListEntry::GetName(entry);
    UpdateFromTaskInfo(entry.Info);
}

// Turns one task record into the column texts, the progress and the refresh timer's state, then
// pushes everything to the state page. The record is stored first because the cache lookups made
// on the way to the page take their run id from m_task.
void CUpdaterTaskItem::UpdateFromTaskInfo(const TaskInfo& task) {
    m_task = task;
    // A null runtime id means that no run is going on; state, percent and start time then come
    // from the last run's history.
    const bool idle = task.RuntimeInfo.RuntimeTaskId == GUID_NULL;
    if (m_refreshWindow) {
        // The timer runs in state 3 alone; each other state stops it, so repeated updates with the
        // same record change nothing here.
        if (task.RuntimeInfo.CurrentState == 3) {
            m_refreshWindow->StartTimer();
        } else {
            m_refreshWindow->StopTimer();
        }
        m_refreshWindow->SetTask(RunIdOf(task), task.PersistentInfo.PersistentTaskId);
    }
    // An idle task whose last run ended in state 5 at 40 percent starts with kind 5 and percent
    // 40. Both are passed by address to TaskStatusText, and what they hold after that call is what
    // the item keeps.
    LONG kind = idle ? task.HistoricalInfo.LastFinalState : task.RuntimeInfo.CurrentState;
    unsigned char percent = static_cast<unsigned char>(
        idle ? task.HistoricalInfo.LastCompletePercent : task.RuntimeInfo.CompletePercent);
    const auto texts = detail::TaskTexts();
    m_columns[1] = texts ? texts->TaskStatusText(task, &kind, &percent) : std::wstring();
    m_progress = percent;
    m_stateKind = kind;
    // The timer was stopped above for these states, so one more request is needed to bring in the
    // run's closing figures. It is skipped while the window has no handle.
    if ((kind == 12 || kind == 11 || kind == 5) && m_refreshWindow &&
        m_refreshWindow->m_hWnd != nullptr) {
        m_refreshWindow->RequestStatistics();
    }
    ShowStatusProgress(kind);

    // The start time is left blank for the listed states unless there is some progress: kind 5 at
    // 0 percent shows nothing, kind 5 at 100 percent shows the time, and kind 3 shows it even at
    // 0.
    const bool showTime = (kind != 0 && kind != 2 && kind != 5 && kind != 12 && kind != 13) ||
                          (m_progress >= 1 && m_progress <= 100);
    m_columns[2] =
        showTime ? FormatDateTime(
                       idle ? task.HistoricalInfo.LastStartTime : task.RuntimeInfo.StartTime, false)
                 : std::wstring();

    const Settings::TaskSchedule& schedule = task.ActualSchedule;
    m_columns[3] = texts ? texts->ScheduleText(schedule) : std::wstring();
    bool forbidden = false;
    // Without predefined settings scheduling counts as allowed; otherwise the value in force
    // decides, so a policy lock overrides the local choice.
    if (const auto predefined = detail::PredefinedTasks(m_connection); predefined) {
        forbidden = !Effective(predefined->EnableUpdateTasksScheduling);
    }
    // Group tasks are exempt from the ban on scheduling, so their next start is still worked out.
    if (Category() == 3) forbidden = false;
    m_columns[4] = detail::NextStartText(schedule, forbidden, m_calculator);
    // Has to stay last: the push reads the schedule and next start texts from m_columns, which are
    // complete only now.
    OnRefresh();
}

void CUpdaterTaskItem::ShowStatusProgress(LONG state) {
    if (!m_control || !m_console) return;
    // MMC splits status text at the bar and reads a percent sign with a number as progress. State
    // 3 with m_progress 42 sends "|%42"; states outside the list send the bare bar, without
    // progress.
    wchar_t text[20] = L"|";
    if (state == 3 || state == 4 || state == 6 || state == 7 || state == 8 || state == 10) {
        std::swprintf(text, 20, L"|%%%d", m_progress);
    }
    static_cast<void>(m_console->SetStatusText(text));
}

// Column 0 is the name and columns 1 to 5 are shifted down by one, so column 2 is m_columns[1],
// the status. An index outside that range gets an empty string instead of null. The pointers refer
// to the item's own strings and do not outlast a change to them.
LPOLESTR CUpdaterTaskItem::GetColumnText(int column) {
    if (column >= 1 && column <= 5) return m_columns[column - 1].data();
    if (column == 0) return m_bstrDisplayName.data();
    static wchar_t empty[1] = L"";
    return empty;
}

// ---- The state page.

HRESULT CUpdaterTaskItem::GetResultViewType(LPOLESTR* viewType, long* options) {
    return detail::ControlViewType(kUpdStatePageViewName, viewType, options);
}

// Fills the values for the state page's SetData. With load set it first runs wait dialogs for the
// settings and the run-as data; without it, it only reads the cache. Where settings or statistics
// cannot be had, a text explaining why takes the place of the record. Without a task list the
// variants are left as they came.
void CUpdaterTaskItem::CollectTaskData(bool load, VARIANT* state, VARIANT* settings,
                                       VARIANT* statistics, VARIANT* runAs) {
    CTaskListCache* list = TaskList();
    if (list == nullptr) return;
    const GUID taskId = TaskId();
    const GUID runId = RunIdOf(m_task);
    TaskListEntry entry;
    static_cast<void>(list->GetTask(taskId, runId, entry));
    static_cast<void>(TaskInfoSerializer::ToVariant(entry.Info, state));
    CBLConnector* connector = m_connection.Connector().get();
    const int type = static_cast<int>(TaskType());
    if (load) {
        // A task without a persistent id is known only by its run, so the run id and another
        // dialog kind are used for it.
        CWaitDlg wait(connector, taskId == GUID_NULL ? kWaitReportSettings : kWaitLoadSettings,
                      type, taskId == GUID_NULL ? runId : taskId, 0, std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    HRESULT hr = S_OK;
    if (list->GetTaskSettings(taskId, runId, &hr, settings) == LoadFailed) {
        // The old content must be cleared before the new VARIANT is copied over it, or whatever it
        // owned would leak; release() then hands the text to the caller's variant.
        static_cast<void>(VariantClear(settings));
        *settings = TextVariant(detail::LoadFailedText(ErrorText(hr))).release();
    }
    if (load) {
        EnsureRefreshWindow();
        // No wait dialog follows this request, unlike the settings and run-as loads, so the read
        // below takes what the cache holds at that moment.
        m_refreshWindow->RequestStatistics();
    }
    // For a rollback task the statistics variant stays as the caller passed it.
    if (TaskType() != kRollbackTask) {
        hr = S_OK;
        static_cast<void>(list->GetTaskStatistics(taskId, runId, statistics, &hr));
        // A task that never ran has no statistics yet; only the interface's code 9 still counts.
        if (FAILED(hr) && runId == GUID_NULL && hr != kInterfaceCode9) hr = S_OK;
        if (FAILED(hr)) {
            static_cast<void>(VariantClear(statistics));
            *statistics = TextVariant(LoadText(kNoDataText) + L" " + LoadText(kReasonText) + L" " +
                                      ErrorText(hr) + LoadText(kFullStopText))
                              .release();
        }
    }
    if (load) {
        CWaitDlg wait(connector, kWaitRunAs, type, taskId, 0, std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    hr = S_OK;
    static_cast<void>(list->GetTaskScheduleOrRunAs(taskId, runId, &hr, runAs, false));
}

// Connects a newly created state page: the page gets the task type and the listener through Init
// first, then its data through SetData. The full load may hold the call in wait dialogs.
HRESULT CUpdaterTaskItem::OnInitOcx(IUnknown* control) {
    if (control == nullptr) return E_INVALIDARG;
    EnsureRefreshWindow();
    // From here on PushData can reach the page when the task changes.
    m_control = platform::com_ptr<IUnknown>(control);
    TaskListEntry entry;
    if (!FindCachedEntry(entry)) return E_FAIL;
    platform::com_ptr<IUpdStatePage> page = StatePageOf(control);
    if (!page) return E_FAIL;
    static_cast<void>(page->Init(static_cast<int>(TaskType()), nullptr, m_listener));
    platform::unique_variant state, settings, statistics, runAs, none;
    CollectTaskData(true, state.get(), settings.get(), statistics.get(), runAs.get());
    platform::unique_bstr schedule(SysAllocString(m_columns[3].c_str()));
    platform::unique_bstr next(SysAllocString(m_columns[4].c_str()));
    static_cast<void>(page->SetData(*state.get(), *settings.get(), *statistics.get(), *runAs.get(),
                                    *none.get(), schedule.get(), next.get(), 0));
    return S_OK;
}

// Called on each task update, so it collects without loading: no wait dialog may appear here. It
// does nothing while no state page is attached.
void CUpdaterTaskItem::PushData() {
    if (!m_control || !m_connection || m_connection->GetImpl() == nullptr) return;
    platform::com_ptr<IUpdStatePage> page = StatePageOf(m_control.get());
    if (!page) return;
    platform::unique_variant state, settings, statistics, runAs, none;
    CollectTaskData(false, state.get(), settings.get(), statistics.get(), runAs.get());
    platform::unique_bstr schedule(SysAllocString(m_columns[3].c_str()));
    platform::unique_bstr next(SysAllocString(m_columns[4].c_str()));
    static_cast<void>(page->SetData(*state.get(), *settings.get(), *statistics.get(), *runAs.get(),
                                    *none.get(), schedule.get(), next.get(), 0));
}

// With a console the node is selected again, provided its page is attached; without one the
// current data is pushed to the page.
HRESULT CUpdaterTaskItem::OnRefresh(IConsole* console) {
    if (console != nullptr) {
        if (m_control) static_cast<void>(console->SelectScopeItem(m_scopeDataItem.ID));
        return S_OK;
    }
    OnRefresh();
    return S_OK;
}

void CUpdaterTaskItem::OnRefresh() { PushData(); }

HRESULT CUpdaterTaskItem::OnShow(IConsole* console, LPARAM show) {
    if (show == 0) {
        // Hiding drops both the refresh window and the control; PushData finds no control
        // afterwards and returns at once.
        DestroyRefreshWindow();
        m_control.reset();
        return S_OK;
    }
    if (console != nullptr) {
        platform::com_ptr<IConsole2> console2;
        if (SUCCEEDED(console->QueryInterface(IID_IConsole2, console2.put_void()))) {
            // Kept for later calls that arrive without a console, such as ShowSheet and
            // OnDblClick.
            m_console = std::move(console2);
            static_cast<void>(m_console->SetStatusText(m_columns[1].data()));
        }
    }
    ShowStatusProgress(m_stateKind);
    // The window was closed when the node was last hidden, so it must be prepared again before
    // WatchTask dereferences it.
    EnsureRefreshWindow();
    TaskListEntry entry;
    if (FindCachedEntry(entry)) detail::WatchTask(*m_refreshWindow, entry);
    return S_OK;
}

HRESULT CUpdaterTaskItem::OnDblClick(IConsole* console) {
    // S_FALSE leaves the double click to MMC's default action. A rollback task, or one without a
    // persistent id, selects its own scope node instead.
    if (TaskType() != kRollbackTask && TaskId() != GUID_NULL) return S_FALSE;
    if (console == nullptr) console = m_console.get();
    if (console == nullptr) return S_FALSE;
    return console->SelectScopeItem(m_scopeDataItem.ID);
}

int CUpdaterTaskItem::GetHelpTopic() {
    switch (TaskType()) {
        case kBasesTask:
            return 11151;
        case kModulesTask:
            return 11152;
        case kCopyTask:
            return 11153;
        default:
            return 11154;
    }
}

// ---- Menus and toolbar.

HRESULT CUpdaterTaskItem::AddMenuItems(LPCONTEXTMENUCALLBACK callback, long* insertionAllowed,
                                       DATA_OBJECT_TYPES) {
    if (callback == nullptr || insertionAllowed == nullptr) return E_INVALIDARG;
    return platform::atl::AddSnapInMenuItems(
        GetResourceInstance(), TaskType() == kRollbackTask ? kRollbackMenu : kUpdateMenu, callback,
        insertionAllowed,
        [](void* item, UINT id, LPWSTR text, UINT* flags) {
            // The pointer went into the void* as a CSnapInItem, so it must come out as one before
            // the cast down; casting straight to the derived class could give a wrong address.
            static_cast<CUpdaterTaskItem*>(static_cast<CSnapInItem*>(item))
                ->UpdateMenuState(id, text, flags);
        },
        static_cast<CSnapInItem*>(this));
}

void CUpdaterTaskItem::UpdateMenuState(UINT id, LPWSTR, UINT* flags) {
    if (flags == nullptr) return;
    TaskListEntry entry;
    if (!FindCachedEntry(entry)) return;
    // The menu is judged by the cached state at the moment it opens, not by the last update the
    // item received.
    m_task = entry.Info;
    const LONG state = m_task.RuntimeInfo.CurrentState;
    bool grayed = false;
    if (Category() == 3) {
        // Group tasks cannot be started, stopped, paused, resumed or deleted from here in any
        // state; statistics are grayed as well in states 0, 5, 11 and 12.
        grayed = id == kCmdStart || id == kCmdStop || id == kCmdPause || id == kCmdResume ||
                 id == kCmdDelete ||
                 (id == kCmdStatistics && (state == 0 || state == 5 || state == 11 || state == 12));
    } else {
        switch (state) {
            case 0:
            case 5:
            case 11:
            case 12:
                grayed = id == kCmdStop || id == kCmdStatistics;
                break;
            case 2:
            case 4:
            case 9:
                grayed = id == kCmdStart || id == kCmdStop;
                break;
            case 3:
                grayed = id == kCmdStart;
                break;
            default:
                break;
        }
    }
    // This rule and the next can only add graying to what the state decided, so their order does
    // not matter.
    if (TaskType() == kRollbackTask &&
        (id == kCmdStatistics || id == kCmdSchedule || id == kCmdRunAs)) {
        grayed = true;
    }
    if (TaskId() == GUID_NULL && (id == kCmdSchedule || id == kCmdRunAs)) grayed = true;
    // The flag is added to those already present, so that the callback's other flags survive.
    if (grayed) *flags |= MF_GRAYED;
}

// Handles the start and stop buttons only. It reads the state from m_task without a cache lookup,
// and its state lists are separate from those in UpdateMenuState, so a change to one does not
// reach the other.
bool CUpdaterTaskItem::IsToolbarButtonEnabled(UINT id) const {
    if ((id != kCmdStart && id != kCmdStop) || Category() == 3) return false;
    switch (m_task.RuntimeInfo.CurrentState) {
        case 0:
        case 5:
        case 11:
        case 12:
            return id == kCmdStart;
        case 3:
            return id == kCmdStop;
        case 2:
        case 4:
        case 6:
        case 8:
        case 9:
            return false;
        default:
            return true;
    }
}

HRESULT CUpdaterTaskItem::ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                                           CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event,
                                           LPARAM arg, LPARAM param, CSnapInObjectRootBase* object,
                                           DATA_OBJECT_TYPES type) {
    const HRESULT hr = CBaseNodeItem<CUpdaterTaskItem>::ControlbarNotify(
        controlbar, extend, toolbars, event, arg, param, object, type);
    if (event == MMCN_SELECT && SUCCEEDED(hr)) {
        // For MMCN_SELECT the high word of arg tells whether the node is being selected. On
        // deselection the pointer is dropped, so later state updates leave the toolbars alone.
        m_toolbars = HIWORD(arg) != 0 ? toolbars : nullptr;
        UpdateToolbarStates();
    }
    return hr;
}

void CUpdaterTaskItem::UpdateToolbarStates() {
    if (m_toolbars == nullptr) return;
    detail::SetToolbarStates(m_toolbars, GetToolbarInfo(), [this](UINT id, MMC_BUTTON_STATE state) {
        // The callback is asked about a button and one of its states. States other than ENABLED
        // get false, so a button is either enabled or has none of them set.
        return state == ENABLED && IsToolbarButtonEnabled(id);
    });
}

// ---- Commands.

HRESULT CUpdaterTaskItem::Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES) {
    IConsole* console = detail::CommandConsole(snapIn, m_console.get());
    switch (static_cast<UINT>(id)) {
        case kCmdStart:
            return StartTask();
        case kCmdStop:
            return StopTask();
        case kCmdOpenLog:
            return OpenTaskLog(false);
        case kCmdStatistics:
            return ShowSheet(console, kStatisticsSheet);
        case kCmdSchedule:
            return ShowSheet(console, kScheduleSheet);
        case kCmdRunAs:
            return ShowSheet(console, kRunAsSheet);
        default:
            return S_OK;
    }
}

HRESULT CUpdaterTaskItem::StartTask() {
    if (m_connection) m_connection->StartTask(TaskId());
    return S_OK;
}

// A start names the task, but a stop must name the run. The runtime id is therefore taken from a
// fresh cache entry, and a task that is not in the cache gives E_FAIL.
HRESULT CUpdaterTaskItem::StopTask() {
    TaskListEntry entry;
    if (!FindCachedEntry(entry)) return E_FAIL;
    if (m_connection) m_connection->StopTask(entry.Info.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

HRESULT CUpdaterTaskItem::OpenTaskLog(bool lastRunWhenIdle) {
    // The menu command passes false and so hands over the current runtime id, which is null while
    // the task is idle; OpenLog passes true and hands over the result of RunIdOf.
    detail::HandOverTaskLog(m_connection, TaskId(),
                            lastRunWhenIdle ? RunIdOf(m_task) : m_task.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

// ShowProperties and Refresh post only a message and a kind number, so the task's id is left in
// the transfer data beforehand. Storing must come before posting.
void CUpdaterTaskItem::StoreRequest() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return;
    platform::unique_variant id = TextVariant(UuidToWString(TaskId()));
    platform::unique_variant none;
    m_connection->GetImpl()->GetServiceStateCache().SetTransferData(*id.get(), *none.get(), S_OK);
}

int CUpdaterTaskItem::OpenLog(int) {
    static_cast<void>(OpenTaskLog(true));
    return 0;
}

int CUpdaterTaskItem::ShowProperties(int) {
    StoreRequest();
    static_cast<void>(
        detail::PostToNotifyWindow(m_connection, WM_SNAPIN_NODE_PROPERTIES, kUpdatesGroupKind));
    return 0;
}

int CUpdaterTaskItem::Refresh() {
    StoreRequest();
    static_cast<void>(
        detail::PostToNotifyWindow(m_connection, kRefreshViewRequest, kRefreshTaskKind));
    return 0;
}

int CUpdaterTaskItem::ShowHelp(int) {
    static_cast<void>(OnContextHelp());
    return 0;
}

int CUpdaterTaskItem::StartTask(int) {
    // The call without an argument picks the HRESULT overload, so this does not call itself.
    static_cast<void>(StartTask());
    return 0;
}

int CUpdaterTaskItem::StopTask(int) {
    static_cast<void>(StopTask());
    return 0;
}

// ---- Sheets.

HRESULT CUpdaterTaskItem::ShowSheet(IConsole* console, int sheetKind) {
    if (console == nullptr) console = m_console.get();
    if (console == nullptr) return E_FAIL;
    // A sheet of the same kind already open for this task is brought forward instead of a second
    // one being made.
    if (m_connection && m_connection->GetOpenSheetRegistry().ActivateIfOpen(sheetKind, TaskId())) {
        return S_OK;
    }
    std::wstring title = m_bstrDisplayName;
    DWORD options = 0;
    if (sheetKind != kFullSheet) {
        title = LoadText(sheetKind == kStatisticsSheet ? kStatusSheetTitle
                         : sheetKind == kScheduleSheet ? kScheduleSheetTitle
                                                       : kRunAsSheetTitle);
        // The small sheets go without an Apply button, and MMC does not add its own word for
        // properties to their title.
        options = MMC_PSO_NOAPPLYNOW | MMC_PSO_NO_PROPTITLE;
    }
    platform::com_ptr<IDataObject> object;
    RETURN_IF_FAILED(GetDataObject(object.put(), CCT_SCOPE));
    return detail::OpenItemSheet(
        console, *this, object.get(), title, options, [&](LPPROPERTYSHEETCALLBACK callback) {
            // The full sheet goes through the usual scope type. A small one passes 0xFFFF as the
            // type and its sheet number in the place of the IUnknown pointer, the pair
            // CreatePropertyPages decodes.
            static_cast<void>(
                sheetKind == kFullSheet
                    ? CreatePropertyPages(callback, 0, nullptr, CCT_SCOPE)
                    : CreatePropertyPages(
                          callback, 0, reinterpret_cast<IUnknown*>(static_cast<INT_PTR>(sheetKind)),
                          static_cast<DATA_OBJECT_TYPES>(0xFFFF)));
        });
}

HRESULT CUpdaterTaskItem::CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR,
                                              IUnknown* unknown, DATA_OBJECT_TYPES type) {
    if (callback == nullptr) return E_POINTER;
    TaskListEntry entry;
    // The helpers below rely on this check: a found entry implies that the connection and its task
    // list exist, and they use both without testing again.
    if (!FindCachedEntry(entry)) return E_FAIL;
    const bool readOnly = Category() == 3;
    if (type == CCT_SCOPE || type == CCT_RESULT) return AddFullSheet(callback, readOnly);
    if (static_cast<int>(type) != 0xFFFF) return S_OK;
    // With type 0xFFFF the pointer is really a small number and must never be dereferenced or
    // reference counted.
    switch (static_cast<int>(reinterpret_cast<INT_PTR>(unknown))) {
        case kStatisticsSheet:
            return AddStatisticsPage(callback, entry);
        case kScheduleSheet:
            // The pages receive the addresses of these members, so the counters start from zero
            // for a new sheet and the item has to outlive its pages.
            m_cleanPages = 0;
            m_pages = 0;
            return detail::AddSchedulePages(callback, m_connection, entry, kScheduleSheet,
                                            &m_cleanPages, &m_pages);
        case kRunAsSheet:
            return AddRunAsPage(callback, readOnly);
        default:
            return S_OK;
    }
}

// Adds the general, connection, schedule and run-as pages in that order; a rollback task skips the
// first two. If the settings cannot be loaded or read, the sheet consists of a single error page.
HRESULT CUpdaterTaskItem::AddFullSheet(LPPROPERTYSHEETCALLBACK callback, bool readOnly) {
    // Reports success even though loading failed, so that the sheet still opens and shows the
    // reason.
    const auto errorPage = [&](const std::wstring& text) {
        static_cast<void>(AddPage(callback, new CErrorPage(m_connection, text.c_str())));
        return S_OK;
    };
    CTaskListCache* list = TaskList();
    if (TaskType() != kRollbackTask) {
        // The cached settings are put back to Requested without a record before the dialog runs,
        // so that an older answer is not taken for the new one.
        list->SetTaskSettings(TaskId(), GUID_NULL, Requested, S_OK, nullptr);
        {
            CWaitDlg wait(m_connection.Connector().get(), kWaitLoadSettings,
                          static_cast<int>(TaskType()), TaskId(), 0, std::wstring());
            wait.DoModal(GetActiveWindow());
        }
        platform::unique_variant blob;
        HRESULT hr = S_OK;
        if (list->GetTaskSettings(TaskId(), GUID_NULL, &hr, blob.get()) == LoadFailed) {
            return errorPage(detail::LoadFailedText(ErrorText(hr)));
        }
        UpdTaskSettings record;
        // The type has to be set before Read, which reads the bytes as the record of that type.
        record.type = TaskType();
        if (!record.Read(*blob.get())) return errorPage(LoadText(kUnpackFailedText));
        const bool group = Category() == 3;
        // The settings pages count separately from the schedule pages, which use m_cleanPages and
        // m_pages: these two pages send one common record.
        m_settingsCleanPages = 0;
        m_settingsPages = 0;
        CUpdSettingsPage* general = nullptr;
        if (TaskType() == kModulesTask) {
            general = new CUpdModulesGeneralPage(m_connection, &m_settingsCleanPages,
                                                 &m_settingsPages, TaskId());
        } else if (TaskType() == kCopyTask) {
            general = new CUpdRetranslationPage(m_connection, &m_settingsCleanPages,
                                                &m_settingsPages, TaskId());
        } else {
            general = new CUpdBasesGeneralPage(m_connection, &m_settingsCleanPages,
                                               &m_settingsPages, TaskId());
        }
        auto* connectionPage = new CUpdConnectionPage(m_connection, &m_settingsCleanPages,
                                                      &m_settingsPages, TaskType(), TaskId());
        // The connection page is cast so that both list elements have the same type. Each page is
        // loaded before it is added, so its values are in place before its window is created.
        for (CUpdSettingsPage* page : {general, static_cast<CUpdSettingsPage*>(connectionPage)}) {
            page->LoadFromSettings(record, group);
            RETURN_IF_FAILED(AddPage(callback, page));
        }
    }
    TaskListEntry entry;
    // Looked up again because the wait dialog ran its own message loop in between and the cache
    // may have changed.
    if (!FindCachedEntry(entry)) return E_FAIL;
    m_cleanPages = 0;
    m_pages = 0;
    RETURN_IF_FAILED(detail::AddSchedulePages(callback, m_connection, entry, kFullSheet,
                                              &m_cleanPages, &m_pages));
    return AddRunAsPage(callback, readOnly);
}

HRESULT CUpdaterTaskItem::AddStatisticsPage(LPPROPERTYSHEETCALLBACK callback,
                                            const TaskListEntry& entry) {
    {
        CWaitDlg wait(m_connection.Connector().get(), kWaitStatistics, static_cast<int>(TaskType()),
                      GUID_NULL, 0, std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    auto* page = new CUpdStatPage(m_connection, static_cast<int>(TaskType()), TaskId());
    // The name and figures are set while the page has no window; it keeps them and shows them in
    // OnInitDialog.
    page->SetTaskName(entry.Info.PersistentInfo.Name.c_str());
    platform::unique_variant blob;
    HRESULT hr = S_OK;
    static_cast<void>(TaskList()->GetTaskStatistics(TaskId(), GUID_NULL, blob.get(), &hr));
    // A failed hr does not lead to an error page here: the statistics page shows it as its error
    // row and can recover on a later timer reply.
    page->SetStatisticsBlob(*blob.get(), hr);
    return AddPage(callback, page);
}

// Waits for the run-as data, then adds exactly one page: the run-as page, or an error page when
// the data is absent, failed or does not read. Pages added earlier to the full sheet are not
// affected.
HRESULT CUpdaterTaskItem::AddRunAsPage(LPPROPERTYSHEETCALLBACK callback, bool readOnly) {
    {
        CWaitDlg wait(m_connection.Connector().get(), kWaitRunAs, static_cast<int>(TaskType()),
                      TaskId(), 0, std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    platform::unique_variant blob;
    HRESULT hr = S_OK;
    // Either sign is enough for the error page: no answer in the cache, or an answer that carries
    // a failure.
    if (!TaskList()->GetTaskScheduleOrRunAs(TaskId(), GUID_NULL, &hr, blob.get(), false) ||
        FAILED(hr)) {
        return AddPage(callback,
                       new CErrorPage(m_connection, detail::LoadFailedText(ErrorText(hr)).c_str()));
    }
    Settings::TaskRunAsInfo record;
    if (!Settings::TaskRunAsInfoFromVariant(*blob.get(), record)) {
        return AddPage(callback, new CErrorPage(m_connection, LoadText(kUnpackFailedText).c_str()));
    }
    auto* page = new CRunAsPage(m_connection, TaskId(), static_cast<int>(TaskType()));
    page->LoadRunAs(record, readOnly);
    return AddPage(callback, page);
}

}  // namespace Orvex
