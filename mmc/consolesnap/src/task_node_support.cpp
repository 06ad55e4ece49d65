// The helpers of the real-time task nodes.
#include "task_node_support.h"

#include "base_node_item.h"
#include "error_page.h"
#include "main_wnd.h"
#include "schedule_pages.h"
#include "sheet_pages.h"
#include "stand_in_page.h"
#include "task_columns.h"
#include "wait_dialog.h"

#include "basalt/util/uuid_text.h"
#include "basalt/util/uuid_wrapper.h"
#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "datastruct/variant_helpers.h"
#include "treepane/new_state_page.h"

#include "com/bstr.h"
#include "com/task_memory.h"
#include "user/message.h"
#include "user/window.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace Orvex::detail {

// Connects the task nodes to the connection's caches, the console and the page controls. Lookups
// and commands go through ConnectionHolder, and most start by checking that it holds an
// implementation. Where data must be loaded or saved, a CWaitDlg runs modally and the outcome is
// read from the cache afterwards, so that order has to be kept. Pure functions of command id and
// task state decide which menu items are grayed and which buttons are enabled. ReadTaskData
// gathers a task's data as variants, which SendToNewStatePage hands to a control together with the
// schedule texts.
std::size_t TaskKeyHash::operator()(const TaskKey& key) const noexcept {
    std::uint64_t halves[2];
    // A GUID has 16 bytes, exactly two 64-bit halves; copying them avoids reading the GUID through
    // a pointer of another type.
    std::memcpy(halves, &key.id, sizeof halves);
    // The flag flips the lowest bit, so the same GUID used once as a task id and once as a run id
    // gives two different hashes.
    return std::hash<std::uint64_t>()(halves[0] * 31 + halves[1]) ^ (key.byRun ? 1 : 0);
}

// A task with an id keeps the same key from run to run. One without an id is keyed by its current
// run, so its key changes with each run. With both ids null the result is {true, GUID_NULL}, which
// such tasks share.
TaskKey TaskKeyOf(const TaskInfo& task) {
    const GUID& id = task.PersistentInfo.PersistentTaskId;
    if (id != GUID_NULL) return {false, id};
    return {true, task.RuntimeInfo.RuntimeTaskId};
}

namespace {

constexpr UINT kLoadFailedText = 165;
constexpr UINT kNoDataText = 231;
// Equals 0x80040009. ReadTaskData reports this code even for a task that never ran.
constexpr HRESULT kInterfaceCode9 = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 9);
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kReasonText = 423;
constexpr UINT kFullStopText = 906;
// These numbers select the kind of wait when passed to CWaitDlg.
constexpr int kWaitLoadSettings = 0;
constexpr int kWaitLoadSchedule = 9;
constexpr int kWaitSettingsOfRun = 37;

constexpr UINT kCmdStart = 32773;
constexpr UINT kCmdStop = 32774;
constexpr UINT kCmdPause = 32780;
constexpr UINT kCmdResume = 32781;
// One toolbar button for two commands: QueueTaskCommand turns it into resume in state 7 and into
// start in any other state.
constexpr UINT kCmdStartOrResume = 32845;
constexpr UINT kCmdSaveSettings = 32826;
constexpr UINT kCmdOpenLog = 32843;

}  // namespace

// Without a connection, or when no task of the type is found, the entry comes back as constructed.
// The lookup's result is dropped, so a caller has to judge by the entry's content.
TaskListEntry FindTaskOfType(const ConnectionHolder& connection, int taskType) {
    TaskListEntry entry;
    if (connection && connection->GetImpl() != nullptr) {
        static_cast<void>(connection->GetTaskListCache().FindTaskByType(taskType, entry));
    }
    return entry;
}

// An empty result covers both a missing connection and section 8 data that cannot be read; the two
// cannot be told apart by the caller.
std::optional<Settings::PredefinedTasksSettings> PredefinedTasks(
    const ConnectionHolder& connection) {
    if (!connection || connection->GetImpl() == nullptr) return std::nullopt;
    platform::unique_variant data;
    connection->GetImpl()->GetServiceStateCache().GetAppSettingsData(8, data.get());
    Settings::PredefinedTasksSettings settings;
    if (!Settings::ReadPredefinedTasksSettingsFromVariant(*data.get(), settings)) {
        return std::nullopt;
    }
    return settings;
}

// True means only that the message was queued. PostMessageW does not wait, so the receiver may
// handle it after the caller has gone on.
bool PostToNotifyWindow(const ConnectionHolder& connection, UINT message, WPARAM wparam) {
    if (!connection || connection->GetImpl() == nullptr) return false;
    HWND window = connection->GetImpl()->GetNotifyWindow();
    return window != nullptr && PostMessageW(window, message, wparam, 0) != FALSE;
}

// taskType and sink count only when the object is first created; a later call with other values
// keeps the old ones. The hidden window is created again if its handle is null, and the connection
// is renewed at each call.
void PrepareRefreshWindow(std::unique_ptr<CRefreshStatWindow>& window, int taskType,
                          Util::IRefreshSink* sink, const ConnectionHolder& connection) {
    if (!window) window = std::make_unique<CRefreshStatWindow>(taskType, sink);
    if (window->m_hWnd == nullptr) window->CreateHidden();
    window->SetConnection(connection);
}

// Requests statistics once whatever the state, so a finished task shows its figures too. It starts
// the timer for state 3 but, unlike FollowTaskState, does not stop one that is already running.
void WatchTask(CRefreshStatWindow& window, const TaskListEntry& entry) {
    window.SetTask(RunIdOf(entry.Info), entry.Info.PersistentInfo.PersistentTaskId);
    window.RequestStatistics();
    if (entry.GetState() == 3) window.StartTimer();
}

void CloseRefreshWindow(const std::unique_ptr<CRefreshStatWindow>& window) {
    if (!window || window->m_hWnd == nullptr) return;
    // The timer is stopped while the window still exists. The object itself stays with its owner,
    // and PrepareRefreshWindow can be called on it again.
    window->StopTimer();
    window->DestroyWindow();
}

// True means grayed. In state 3 stop and pause remain usable, in state 7 stop and resume, and in
// 0, 5, 11 and 12 start alone of the four. States not listed gray nothing, and neither does an id
// outside the four task commands, apart from statisticsId.
bool TaskCommandGrayed(UINT id, LONG state, UINT statisticsId) {
    const bool taskCommand =
        id == kCmdStart || id == kCmdStop || id == kCmdPause || id == kCmdResume;
    switch (state) {
        case 0:
        case 5:
        case 11:
        case 12:
            // A statisticsId of 0 says that the node has no such command; the test keeps an id of
            // 0 from matching it.
            return id == kCmdStop || id == kCmdPause || id == kCmdResume ||
                   (statisticsId != 0 && id == statisticsId);
        case 2:
        case 4:
        case 6:
        case 8:
        case 9:
            return taskCommand;
        case 3:
            return id == kCmdStart || id == kCmdResume;
        case 7:
            return id == kCmdStart || id == kCmdPause;
        default:
            return false;
    }
}

// The sense is the reverse of TaskCommandGrayed: true means enabled. In state 3 stop and pause are
// enabled, in state 7 stop and the combined start or resume button. Unlisted states enable all
// three, and any other id is never enabled here.
bool TaskButtonEnabled(UINT id, LONG state) {
    if (id != kCmdStartOrResume && id != kCmdStop && id != kCmdPause) return false;
    switch (state) {
        case 0:
        case 5:
        case 11:
        case 12:
            return id == kCmdStartOrResume;
        case 2:
        case 4:
        case 6:
        case 8:
        case 9:
            return false;
        case 3:
            return id != kCmdStartOrResume;
        case 7:
            return id != kCmdPause;
        default:
            return true;
    }
}

bool EditorTaskCommandGrayed(UINT id, const std::function<bool()>& startLocked, bool editorShown,
                             LONG state, UINT saveCommandId, UINT statisticsId) {
    const bool taskCommand =
        id == kCmdStart || id == kCmdStop || id == kCmdPause || id == kCmdResume;
    // The lock is asked for only when the id is one of the four task commands, so startLocked is
    // not called for other menu items. A lock grays all four, whatever the state.
    if (taskCommand && startLocked()) return true;
    if (id == saveCommandId && !editorShown) return true;
    return TaskCommandGrayed(id, state, statisticsId);
}

// Answers whether the button should have the one state asked about, so SetToolbarStates calls such
// a function once per state. The task buttons can only become enabled or not; true is never given
// for CHECKED, HIDDEN or the others.
bool EditorTaskButtonState(UINT id, MMC_BUTTON_STATE buttonState,
                           const std::function<bool()>& startLocked, bool editorShown, LONG state,
                           UINT saveButtonId) {
    if (id == kCmdStop || id == kCmdPause || id == kCmdStartOrResume) {
        if (buttonState != ENABLED || startLocked()) return false;
        return TaskButtonEnabled(id, state);
    }
    if (id == saveButtonId) {
        // Exactly one of the two answers is true: with the editor shown the save button is enabled
        // and not hidden, without it the button is hidden and not enabled.
        if (buttonState == ENABLED) return editorShown;
        if (buttonState == HIDDEN) return !editorShown;
    }
    return false;
}

bool StatePageMenuGrayed(UINT id, LONG currentState, bool startLocked, UINT statisticsId) {
    // A state page is always shown and saves through no menu command of its own.
    return EditorTaskCommandGrayed(
        id, [startLocked] { return startLocked; }, true, currentState, 0, statisticsId);
}

// saving takes the place of editorShown, so the save button is enabled while it is true and hidden
// while it is false.
bool StatePageButton(UINT id, MMC_BUTTON_STATE buttonState, LONG state, bool startLocked,
                     bool saving) {
    return EditorTaskButtonState(
        id, buttonState, [startLocked] { return startLocked; }, saving, state, kCmdSaveSettings);
}

// Covers only start and stop; other ids are never grayed here. A group task has both grayed before
// the state is looked at. In state 3 start is grayed, in 0, 5, 11 and 12 stop, and in 2, 4 and 9
// both.
bool StartStopGrayed(UINT id, LONG state, bool groupTask) {
    if (id != kCmdStart && id != kCmdStop) return false;
    if (groupTask) return true;
    switch (state) {
        case 0:
        case 5:
        case 11:
        case 12:
            return id == kCmdStop;
        case 2:
        case 4:
        case 9:
            return true;
        case 3:
            return id == kCmdStart;
        default:
            return false;
    }
}

// The start button's id comes from the caller because toolbars differ in it, while stop is fixed.
// Ids other than these two, and both buttons of a group task, give false whatever the state.
bool StartStopButtonEnabled(UINT id, LONG state, bool groupTask, UINT startId) {
    if (groupTask || (id != startId && id != kCmdStop)) return false;
    switch (state) {
        case 3:
            return id == kCmdStop;
        case 0:
        case 2:
        case 4:
        case 5:
        case 9:
        case 11:
        case 12:
            return id == startId;
        default:
            return true;
    }
}

// True says that the id is a command known here, not that it succeeded: without a connection
// nothing is sent and the answer is still true. False leaves the id for the caller to handle.
bool QueueTaskCommand(const ConnectionHolder& connection, const TaskListEntry& entry, UINT id) {
    const GUID& run = entry.Info.RuntimeInfo.RuntimeTaskId;
    switch (id) {
        case kCmdStartOrResume:
            // Calls itself once with a plain command. In state 7 that is kCmdResume and the run id
            // is used; in state 5, for example, it is kCmdStart with the task id.
            return QueueTaskCommand(connection, entry,
                                    entry.GetState() == 7 ? kCmdResume : kCmdStart);
        case kCmdStart:
            // Start is addressed by the persistent id since there is no run yet. Stop, pause and
            // resume need the id of the current run.
            if (connection) connection->StartTask(entry.Info.PersistentInfo.PersistentTaskId);
            return true;
        case kCmdStop:
            if (connection) connection->StopTask(run);
            return true;
        case kCmdPause:
            if (connection) connection->SuspendTask(run);
            return true;
        case kCmdResume:
            if (connection) connection->ResumeTask(run);
            return true;
        case kCmdOpenLog:
            HandOverTaskLog(connection, entry);
            return true;
        default:
            return false;
    }
}

void SetToolbarStates(CSnapInToolbarMap* toolbars, const CSnapInToolbarInfo* table,
                      const std::function<bool(UINT, MMC_BUTTON_STATE)>& stateOf) {
    if (toolbars == nullptr) return;
    // The table has no length: an entry with toolbar id 0 ends it, and a table without that entry
    // would be read past its end.
    for (; table != nullptr && table->m_idToolbar != 0; ++table) {
        const auto it = toolbars->find(table->m_idToolbar);
        // A toolbar of the table that is missing from the map, or that has no IToolbar, is passed
        // over and the rest are still updated.
        if (it == toolbars->end()) continue;
        platform::com_ptr<IToolbar> toolbar = it->second.try_query<IToolbar>();
        if (!toolbar) continue;
        for (WORD id :
             platform::atl::SnapInToolbarButtons(GetResourceInstance(), table->m_idToolbar)) {
            // An id of 0 is a separator, which has no state to set.
            if (id == 0) continue;
            // All five states are written, false ones too, so that a state set earlier does not
            // remain. stateOf is therefore called five times for each button and should be cheap.
            for (MMC_BUTTON_STATE state :
                 {ENABLED, CHECKED, HIDDEN, INDETERMINATE, BUTTONPRESSED}) {
                toolbar->SetButtonState(id, state, stateOf(id, state) ? TRUE : FALSE);
            }
        }
    }
}

void HandOverTaskLog(const ConnectionHolder& connection, const TaskListEntry& entry) {
    HandOverTaskLog(connection, entry.Info.PersistentInfo.PersistentTaskId,
                    entry.Info.RuntimeInfo.RuntimeTaskId);
}

// The ids are stored as text in the cache's transfer data, and TransferredTaskId reads the first
// of them back.
void HandOverTaskLog(const ConnectionHolder& connection, const GUID& taskId, const GUID& runId) {
    if (!connection || connection->GetImpl() == nullptr) return;
    platform::unique_variant task = TextVariant(UuidToWString(taskId));
    platform::unique_variant run = TextVariant(UuidToWString(runId));
    // Stored before the message is posted, because the message carries no ids and its receiver
    // could otherwise find old data.
    connection->GetImpl()->GetServiceStateCache().SetTransferData(*task.get(), *run.get(), S_OK);
    PostToNotifyWindow(connection, WM_SNAPIN_OPEN_JOURNAL, 0);
}

// Two answers are given: the return value tells whether a text was handed over, *named whether it
// was a valid id. Use id only when *named is true. *error is written only when false is returned,
// and neither pointer may be null.
bool TransferredTaskId(const ConnectionHolder& connection, GUID& id, bool* named, HRESULT* error) {
    *named = false;
    if (!connection || connection->GetImpl() == nullptr) {
        *error = E_UNEXPECTED;
        return false;
    }
    platform::unique_variant first, second;
    HRESULT hr = S_OK;
    connection->GetImpl()->GetServiceStateCache().GetTransferData(first.get(), second.get(), &hr);
    // Only the first value, the task id, is looked at. A null BSTR counts as an empty string in
    // COM, but here it is refused like a value of another type.
    if (first->vt != VT_BSTR || first->bstrVal == nullptr) {
        *error = E_INVALIDARG;
        return false;
    }
    try {
        basalt::util::UuidFromStringW(std::wstring(first->bstrVal), id);
        *named = true;
    } catch (const std::exception&) {
        // A text that is no task id names no task (not even one without an id).
    }
    return true;
}

std::wstring CategoryText(LONG category) {
    switch (category) {
        case 1:
            return LoadText(133);
        case 2:
            return LoadText(145);
        case 3:
            return LoadText(134);
        default:
            return LoadText(146);
    }
}

// The steps follow MMC's order: create the sheet, add pages through the callback, call
// AddPrimaryPages, then show. A failure on the way returns at once and no sheet is shown.
HRESULT OpenItemSheet(IConsole* console, CSnapInItem& item, IDataObject* object,
                      const std::wstring& title, DWORD options,
                      const std::function<void(LPPROPERTYSHEETCALLBACK)>& addPages) {
    if (console == nullptr) return E_FAIL;
    HWND mainWindow = nullptr;
    static_cast<void>(console->GetMainWindow(&mainWindow));
    platform::com_ptr<IPropertySheetProvider> provider;
    if (FAILED(console->QueryInterface(IID_IPropertySheetProvider, provider.put_void())) ||
        !provider) {
        return E_FAIL;
    }
    // The item's address identifies the sheet, and FindItemSheet looks for the same address. The
    // item must therefore stay in place for as long as its sheet can be open.
    const auto cookie = reinterpret_cast<MMC_COOKIE>(&item);
    RETURN_IF_FAILED(provider->CreatePropertySheet(title.c_str(), TRUE, cookie, object, options));
    platform::com_ptr<IPropertySheetCallback> callback;
    // The console is asked for the callback first and the provider only if the console has none.
    if (FAILED(console->QueryInterface(IID_IPropertySheetCallback, callback.put_void())) ||
        !callback) {
        static_cast<void>(
            provider->QueryInterface(IID_IPropertySheetCallback, callback.put_void()));
    }
    if (!callback) return E_FAIL;
    addPages(callback.get());
    // No component is passed, so the pages in the sheet are those that addPages has supplied.
    RETURN_IF_FAILED(provider->AddPrimaryPages(nullptr, FALSE, nullptr, FALSE));
    return provider->Show(reinterpret_cast<LONG_PTR>(mainWindow), 0);
}

bool FindItemSheet(IConsole* console, CSnapInItem& item, IDataObject* object) {
    platform::com_ptr<IPropertySheetProvider> provider;
    if (console == nullptr ||
        FAILED(console->QueryInterface(IID_IPropertySheetProvider, provider.put_void())) ||
        !provider) {
        return false;
    }
    // FindPropertySheet answers S_FALSE when there is no such sheet. That is a success code, so
    // SUCCEEDED would take it for a sheet found.
    return provider->FindPropertySheet(reinterpret_cast<MMC_COOKIE>(&item), nullptr, object) ==
           S_OK;
}

HRESULT ControlViewType(const wchar_t* classId, LPOLESTR* viewType, long* options) {
    if (viewType == nullptr || options == nullptr) return E_INVALIDARG;
    // The terminating null is included: a class id of 38 characters needs 39 * 2 = 78 bytes.
    // classId must not be null.
    const std::size_t bytes = (std::wcslen(classId) + 1) * sizeof(wchar_t);
    // MMC frees the string with CoTaskMemFree, so it has to come from the COM allocator. The
    // output parameters are written only once this has succeeded.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, classId, bytes);
    *viewType = copy;
    *options = MMC_VIEW_OPTIONS_NOLISTVIEWS | MMC_VIEW_OPTIONS_CREATENEW;
    return S_OK;
}

// The value goes into the cache first, the wait dialog runs, and the code then stored with the
// typed data becomes the result. The value read back is dropped.
HRESULT SaveTemplate(const ConnectionHolder& connection, int taskType, const VARIANT& value) {
    constexpr int kWaitSaveTypedData = 20;
    if (!connection || connection->GetImpl() == nullptr) return E_UNEXPECTED;
    CServiceStateCache& cache = connection->GetImpl()->GetServiceStateCache();
    cache.SetTypedData(taskType, value, S_OK);
    {
        CWaitDlg wait(connection.Connector().get(), kWaitSaveTypedData, taskType, GUID_NULL, 0,
                      std::wstring());
        // The active window is the dialog's owner, so it is disabled until the wait is over.
        wait.DoModal(GetActiveWindow());
    }
    platform::unique_variant stored;
    HRESULT hr = S_OK;
    cache.GetTypedData(taskType, stored.get(), &hr);
    return hr;
}

// True means that the settings are not in the state LoadFailed. entry is replaced by a fresh copy,
// so references into the old one must not be kept. loadError may be null and is written only when
// loading failed, not when there is no connection.
bool LoadTaskSettings(const ConnectionHolder& connection, int taskType, TaskListEntry& entry,
                      VARIANT* blob, std::wstring* loadError) {
    if (!connection || connection->GetImpl() == nullptr) return false;
    const GUID taskId = entry.Info.PersistentInfo.PersistentTaskId;
    // Marks the settings as requested before the dialog is shown, so that the state read
    // afterwards is not one left from an earlier load.
    connection->GetTaskListCache().SetTaskSettings(taskId, GUID_NULL, Requested, S_OK, nullptr);
    {
        CWaitDlg wait(connection.Connector().get(), kWaitLoadSettings, taskType, taskId, 0,
                      std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    // The same task read again: a type may have several.
    if (TaskListEntry again; connection->GetTaskListCache().GetTask(
            taskId, entry.Info.RuntimeInfo.RuntimeTaskId, again)) {
        entry = std::move(again);
    } else {
        // Reached when the task is no longer in the list under its id and run; any task of the
        // type is then taken instead.
        entry = FindTaskOfType(connection, taskType);
    }
    HRESULT hr = S_OK;
    if (entry.GetSettingsState(&hr, blob) != LoadFailed) return true;
    if (loadError != nullptr) {
        *loadError = LoadFailedText(GetErrorMessage(hr, connection->GetImpl()->GetNotifyWindow(),
                                                    connection->GetComputerName()));
    }
    return false;
}

std::wstring LoadFailedText(const std::wstring& reason) {
    // The parts are separated by spaces except the last, text 906, which follows the reason
    // directly.
    return LoadText(kLoadFailedText) + L" " + LoadText(kReasonText) + L" " + reason +
           LoadText(kFullStopText);
}

// A success code tells that a page was added, not that it shows a schedule: when the schedule
// cannot be loaded or unpacked, a CErrorPage takes the place of both pages and its result is
// returned.
HRESULT AddSchedulePages(LPPROPERTYSHEETCALLBACK callback, const ConnectionHolder& connection,
                         const TaskListEntry& entry, int sheetKind, int* cleanPages, int* pages,
                         bool reasonInParentheses) {
    if (!connection || connection->GetImpl() == nullptr) return E_UNEXPECTED;
    const GUID taskId = entry.Info.PersistentInfo.PersistentTaskId;
    {
        CWaitDlg wait(connection.Connector().get(), kWaitLoadSchedule,
                      static_cast<int>(entry.Info.PersistentInfo.Type), taskId, 0, std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    HRESULT hr = S_OK;
    platform::unique_variant blob;
    // Both a false result and a failure code lead to the error page, since the call can return
    // true and still report a failed load in hr.
    if (!connection->GetTaskListCache().GetTaskScheduleOrRunAs(taskId, GUID_NULL, &hr, blob.get(),
                                                               true) ||
        FAILED(hr)) {
        const std::wstring reason = GetErrorMessage(hr, connection->GetImpl()->GetNotifyWindow(),
                                                    connection->GetComputerName());
        const std::wstring text = reasonInParentheses
                                      ? LoadText(kLoadFailedText) + L" (" + reason + L")"
                                      : LoadFailedText(reason);
        return AddPage(callback, new CErrorPage(connection, text.c_str()));
    }
    Settings::TaskSchedule schedule;
    if (!Settings::ParseTaskSchedule(*blob.get(), schedule)) {
        return AddPage(callback, new CErrorPage(connection, LoadText(kUnpackFailedText).c_str()));
    }
    // The counters are cleared before the pages are built, because both pages receive the same two
    // pointers. They may be null; otherwise they have to outlive the pages. On the error paths
    // above they are left as they were.
    if (cleanPages != nullptr) *cleanPages = 0;
    if (pages != nullptr) *pages = 0;
    const int taskType = static_cast<int>(entry.Info.PersistentInfo.Type);
    // Category 3, a group task, gets its schedule for reading only, on both pages.
    const bool readOnly = static_cast<int>(entry.Info.PersistentInfo.Category) == 3;
    auto* schedulePage = new CSchedulePage(
        connection, taskType, taskId, entry.Info.PersistentInfo.Name, cleanPages, pages, sheetKind);
    schedulePage->LoadSchedule(schedule, readOnly);
    // If the first page cannot be added, the second is not created.
    RETURN_IF_FAILED(AddPage(callback, schedulePage));
    auto* additionalPage =
        new CSchAdditionalPage(connection, taskType, taskId, cleanPages, pages, sheetKind);
    additionalPage->LoadSchedule(schedule, readOnly);
    return AddPage(callback, additionalPage);
}

// Fills the four variants for a page control. settings and statistics hold either the data or,
// after a failure, a text that explains it, so a receiver has to look at the type. A null task
// means the first one found of taskType, and a null fetchWith means that the cache is read as it
// stands, without a wait dialog.
void ReadTaskData(const ConnectionHolder& connection, int taskType, CRefreshStatWindow* fetchWith,
                  const std::function<std::wstring(HRESULT)>& settingsError,
                  const std::function<std::wstring(HRESULT)>& statisticsError, VARIANT* taskInfo,
                  VARIANT* settings, VARIANT* statistics, VARIANT* predefined, const TaskInfo* task,
                  bool fullStops) {
    // A task without an id is known by its run; a task with one by its id, as it always was.
    const auto byRunOnly = [](const TaskInfo& info) {
        // GUID_NULL is the run key of a task with an id, so that its settings and statistics are
        // looked up by the id alone.
        return IsEqualGUID(info.PersistentInfo.PersistentTaskId, GUID_NULL) ? RunIdOf(info)
                                                                            : GUID_NULL;
    };
    const auto find = [&] {
        if (task == nullptr) return FindTaskOfType(connection, taskType);
        TaskListEntry found;
        if (connection && connection->GetImpl() != nullptr) {
            // A task with an id is looked up with its current run, which may be GUID_NULL; one
            // without an id can fall back on its last run.
            const GUID run = IsEqualGUID(task->PersistentInfo.PersistentTaskId, GUID_NULL)
                                 ? RunIdOf(*task)
                                 : task->RuntimeInfo.RuntimeTaskId;
            static_cast<void>(connection->GetImpl()->GetTaskListCache().GetTask(
                task->PersistentInfo.PersistentTaskId, run, found));
        }
        return found;
    };
    TaskListEntry entry = find();
    const bool connected = connection && connection->GetImpl() != nullptr;
    if (connected && fetchWith != nullptr) {
        // A task without an id is known by its run: its settings come from the run's report.
        const GUID& id = entry.Info.PersistentInfo.PersistentTaskId;
        // Needs a known run: if both ids are null, the ordinary settings wait is used with a null
        // id.
        const bool byRun =
            IsEqualGUID(id, GUID_NULL) && !IsEqualGUID(RunIdOf(entry.Info), GUID_NULL);
        CWaitDlg wait(connection.Connector().get(), byRun ? kWaitSettingsOfRun : kWaitLoadSettings,
                      taskType, byRun ? RunIdOf(entry.Info) : id, 0, std::wstring());
        wait.DoModal(GetActiveWindow());
        fetchWith->RequestStatistics();
        // Read again because the list may have changed during the modal dialog. The reference id
        // above points into entry and must not be used to mean the old task after this.
        entry = find();
    }
    // Done before the connection check, so the caller gets task information even without a
    // connection, from an entry as constructed. The other three variants are then left untouched.
    static_cast<void>(TaskInfoSerializer::ToVariant(entry.Info, taskInfo));
    if (!connected) return;
    CBLConnectorImpl& impl = *connection->GetImpl();
    const GUID taskId = entry.Info.PersistentInfo.PersistentTaskId;
    // The run names the entry of a task without an id.
    const GUID runKey = byRunOnly(entry.Info);
    HRESULT settingsResult = S_OK;
    if (impl.GetTaskListCache().GetTaskSettings(taskId, runKey, &settingsResult, settings) ==
        LoadFailed) {
        // The variant may hold data already and is assigned over as a plain structure below, so it
        // is cleared first. release() then passes the new text to the caller, who has to clear it.
        static_cast<void>(VariantClear(settings));
        const std::wstring reason = settingsError(settingsResult);
        *settings = TextVariant(fullStops ? LoadFailedText(reason)
                                          : LoadText(kLoadFailedText) + L" " +
                                                LoadText(kReasonText) + L" " + reason)
                        .release();
    }
    HRESULT statisticsResult = S_OK;
    static_cast<void>(
        impl.GetTaskListCache().GetTaskStatistics(taskId, runKey, statistics, &statisticsResult));
    const bool neverRan = RunIdOf(entry.Info) == GUID_NULL;
    // A task that never ran normally has no statistics, so its failure gives no text. With no run,
    // E_FAIL is passed over but 0x80040009 is reported; with a run, both are reported.
    if (FAILED(statisticsResult) && !(neverRan && statisticsResult != kInterfaceCode9)) {
        static_cast<void>(VariantClear(statistics));
        *statistics = TextVariant(LoadText(kNoDataText) + L" " + LoadText(kReasonText) + L" " +
                                  statisticsError(statisticsResult) +
                                  (fullStops ? LoadText(kFullStopText) : std::wstring()))
                          .release();
    }
    impl.GetServiceStateCache().GetAppSettingsData(8, predefined);
}

// S_OK means that the control has the INewStatePage interface. The results of Init and SetData are
// not passed on.
HRESULT SendToNewStatePage(IUnknown* control, const ConnectionHolder& connection, int taskType,
                           CRefreshStatWindow* fetchWith, IUnknown* listener, bool init,
                           const TaskInfo& task, const std::wstring& schedule,
                           const std::wstring& nextStart, bool fullStops) {
    platform::com_ptr<INewStatePage> page;
    // Checked before the data is read, so that a control of another kind does not cost the user a
    // modal wait.
    if (control == nullptr || FAILED(control->QueryInterface(IID_INewStatePage, page.put_void())) ||
        !page) {
        return E_FAIL;
    }
    platform::unique_variant taskInfo, settings, statistics, predefined;
    const auto reason = [](HRESULT hr) { return GetErrorMessage(hr, nullptr, std::wstring()); };
    ReadTaskData(connection, taskType, fetchWith, reason, reason, taskInfo.get(), settings.get(),
                 statistics.get(), predefined.get(), &task, fullStops);
    // Init precedes the first SetData and is left out on later refreshes, for which the caller
    // passes init as false.
    if (init) static_cast<void>(page->Init(taskType, listener));
    // The strings are in-parameters: the control copies what it wants to keep, and they are freed
    // when the function ends.
    platform::unique_bstr scheduleText(SysAllocString(schedule.c_str()));
    platform::unique_bstr nextText(SysAllocString(nextStart.c_str()));
    static_cast<void>(page->SetData(*taskInfo.get(), *settings.get(), *statistics.get(),
                                    *predefined.get(), scheduleText.get(), nextText.get()));
    return S_OK;
}

// Collects the stored template, the credentials and the pending settings from the connection and
// passes them to the editor in one Init call. data must have been filled before, since its
// variants are passed on as they are. A control without IZELKTree is left alone and gives S_OK.
HRESULT InitScopeEditor(const ConnectionHolder& connection, IUnknown* control, int taskType,
                        long displayMode, const VARIANT& drives, ITemplatesProvider* templates,
                        INodeSelector* selector, const TaskPageData& data) {
    if (control == nullptr || !connection || connection->GetImpl() == nullptr) return E_UNEXPECTED;
    CBLConnectorImpl& impl = *connection->GetImpl();
    platform::unique_variant stored, password, policy;
    HRESULT ignored = S_OK;
    impl.GetServiceStateCache().GetTypedData(taskType, stored.get(), &ignored);
    const CConnectionCredentials credentials = impl.GetCredentials();
    const ProtectedPassword secret = credentials.GetPassword();
    // The password travels as a variant of bytes. If it cannot be obtained or converted, the
    // editor is not initialised at all.
    if (secret.Failed() || !BinaryToVariant(secret.Bytes(), password.put())) return E_INVALIDARG;
    impl.GetServiceStateCache().GetPendingTaskSettings(policy.get(), &ignored);
    platform::com_ptr<IZELKTree> editor;
    if (FAILED(control->QueryInterface(IID_IZELKTree, editor.put_void())) || !editor) return S_OK;
    platform::unique_bstr server(SysAllocString(connection->GetComputerName().c_str()));
    platform::unique_bstr user(SysAllocString(credentials.UserName().c_str()));
    static_cast<void>(editor->Init(connection->IsLocal() ? 1 : 0, *data.taskInfo.get(),
                                   *data.settings.get(), displayMode, server.get(), templates,
                                   *stored.get(), drives, user.get(), *password.get(), selector,
                                   *policy.get()));
    return S_OK;
}

// Takes data that is already collected and does no reading or waiting itself. True means that the
// control has the IUpdStatePage interface, whatever SetData returned.
bool SendToStatePage(IUnknown* control, const TaskPageData& data, long settingsChanged) {
    platform::com_ptr<IUpdStatePage> page;
    if (control == nullptr || FAILED(control->QueryInterface(IID_IUpdStatePage, page.put_void())) ||
        !page) {
        return false;
    }
    // Stays empty: it only fills the run-as place in the parameters of SetData.
    platform::unique_variant runAs;
    platform::unique_bstr schedule(SysAllocString(data.schedule.c_str()));
    platform::unique_bstr next(SysAllocString(data.nextStart.c_str()));
    static_cast<void>(page->SetData(*data.taskInfo.get(), *data.settings.get(),
                                    *data.statistics.get(), *runAs.get(), *data.predefined.get(),
                                    schedule.get(), next.get(), settingsChanged));
    return true;
}

// Follows the same rules as the next start column in TaskColumnTexts, but without the policy note,
// so a change to one usually concerns the other. forbidden outranks the schedule. A disabled event
// schedule gives an empty text, as does a next run of 0.
std::wstring NextStartText(const Settings::TaskSchedule& schedule, bool forbidden,
                           TaskScheduleCalculator& calculator) {
    if (forbidden) return LoadText(656);
    switch (schedule.Frequency) {
        case Settings::TaskSchedule::kAtApplicationStart:
            return schedule.Enable ? LoadText(253) : std::wstring();
        case Settings::TaskSchedule::kAfterBasesUpdate:
            return schedule.Enable ? LoadText(255) : std::wstring();
        case Settings::TaskSchedule::kByAdministrationServer:
            return schedule.Enable ? LoadText(655) : std::wstring();
        default: {
            const __time64_t next =
                calculator.NextRunTime(Settings::TaskScheduleToLocalTime(schedule), 0);
            return next != 0 ? FormatDateTime(next, false) : std::wstring();
        }
    }
}

}  // namespace Orvex::detail
