// What the real-time task nodes share: the task's entry and section 8 from the connection's
// caches, requests to the notification window, the task commands' states by the task's state,
// the toolbar states, the journal hand-over, the node's sheets and their schedule pages.
#pragma once

#include "base_node_item.h"
#include "refresh_stat_window.h"

#include "atl/snapin.h"
#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "datastruct/task_schedule_calculator.h"
#include "settings/predefined_tasks_settings.h"
#include "treepane/scope_editor.h"

#include "controls/property_sheet.h"
#include "mmc/mmc.h"
#include "user/focus.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Orvex::detail {

// What a task node and its entry share: the task id, or for a task without one its run's id.
struct TaskKey {
    bool byRun = false;
    GUID id{};
    bool operator==(const TaskKey& other) const { return byRun == other.byRun && id == other.id; }
};
struct TaskKeyHash {
    std::size_t operator()(const TaskKey& key) const noexcept;
};
TaskKey TaskKeyOf(const TaskInfo& task);

// The connection's entry of the task type; an empty entry without one.
TaskListEntry FindTaskOfType(const ConnectionHolder& connection, int taskType);
// Section 8 of the service-state cache, when it reads.
std::optional<Settings::PredefinedTasksSettings> PredefinedTasks(
    const ConnectionHolder& connection);
// Posts to the connection's notification window; false without one.
bool PostToNotifyWindow(const ConnectionHolder& connection, UINT message, WPARAM wparam);
// The refresh window made when missing, created hidden, on the connection.
void PrepareRefreshWindow(std::unique_ptr<CRefreshStatWindow>& window, int taskType,
                          Util::IRefreshSink* sink, const ConnectionHolder& connection);
// The window set to the entry's task (its run), its statistics asked for, its timer running while
// the task runs.
void WatchTask(CRefreshStatWindow& window, const TaskListEntry& entry);
// The window's timer stopped and the window destroyed, when there is one.
void CloseRefreshWindow(const std::unique_ptr<CRefreshStatWindow>& window);

// Whether a menu command (start 32773, stop 32774, pause 32780, resume 32781, and the
// statistics command when given) is greyed in a runtime state; other ids never are.
bool TaskCommandGrayed(UINT id, LONG state, UINT statisticsId);
// Whether a toolbar button (start or resume 32845, stop 32774, pause 32780) is enabled in a
// state; other ids never are.
bool TaskButtonEnabled(UINT id, LONG state);
// The rules of the scope-editor task nodes: the task commands (menu) and buttons greyed or off
// while startLocked says the policy locks the task's start; the save-task command greyed and its
// button (saveButtonId) hidden without an editor; the rest by the state (statisticsId greyed as
// TaskCommandGrayed says).
bool EditorTaskCommandGrayed(UINT id, const std::function<bool()>& startLocked, bool editorShown,
                             LONG state, UINT saveCommandId, UINT statisticsId);
bool EditorTaskButtonState(UINT id, MMC_BUTTON_STATE buttonState,
                           const std::function<bool()>& startLocked, bool editorShown, LONG state,
                           UINT saveButtonId);
// Menu 206 of a task node with a state page: the task commands greyed while the policy locks
// the task's start, else by the current state (with the statistics command when given).
bool StatePageMenuGrayed(UINT id, LONG currentState, bool startLocked, UINT statisticsId);
// Toolbar 290 of such a node: the task buttons only for "enabled", none under a policy lock;
// the save button 32826 enabled while a state page that saves is shown, hidden otherwise.
bool StatePageButton(UINT id, MMC_BUTTON_STATE buttonState, LONG state, bool startLocked,
                     bool saving);
// Start 32773 and stop 32774 of a state-page node without pause: both greyed for a group task,
// else by the current state; other ids never are.
bool StartStopGrayed(UINT id, LONG state, bool groupTask);
// Its start button (startId) and stop button 32774: none for a group task, else by the current
// state (stop only while running, start only while idle or busy, both otherwise).
bool StartStopButtonEnabled(UINT id, LONG state, bool groupTask, UINT startId);
// The task commands of such a node queued for the entry: start, stop, pause, resume, start or
// resume (32845) and the journal (32843). False for any other id.
bool QueueTaskCommand(const ConnectionHolder& connection, const TaskListEntry& entry, UINT id);

// Every button of the node's toolbars takes the five states that stateOf gives it.
void SetToolbarStates(CSnapInToolbarMap* toolbars, const CSnapInToolbarInfo* table,
                      const std::function<bool(UINT, MMC_BUTTON_STATE)>& stateOf);

// The task's and the run's ids as texts in the transfer slot, then the journal asked for.
void HandOverTaskLog(const ConnectionHolder& connection, const TaskListEntry& entry);
void HandOverTaskLog(const ConnectionHolder& connection, const GUID& taskId, const GUID& runId);

// The task id of a group's request in the transfer slot: false with *error E_UNEXPECTED without a
// connection, E_INVALIDARG when the slot holds no text; *named false for a text that is no GUID.
bool TransferredTaskId(const ConnectionHolder& connection, GUID& id, bool* named, HRESULT* error);

// Text 133 system, 145 user, 134 group, else 146: the category column of a task node.
std::wstring CategoryText(LONG category);

// A sheet of the item over the console's main window: title, options, then the pages that
// addPages gives it. E_FAIL without a console or its sheet provider.
HRESULT OpenItemSheet(IConsole* console, CSnapInItem& item, IDataObject* object,
                      const std::wstring& title, DWORD options,
                      const std::function<void(LPPROPERTYSHEETCALLBACK)>& addPages);

// True when a sheet of the item is open (it is brought to the top); false without one or
// without the console's sheet provider.
bool FindItemSheet(IConsole* console, CSnapInItem& item, IDataObject* object);

// An export or import wizard of the connection's settings with its pages, modal over the active
// window.
template <class Wizard>
void RunSettingsWizard(const ConnectionHolder& connection) {
    Wizard wizard(connection);
    wizard.AddPages();
    wizard.DoModal(GetActiveWindow());
}

// The task's schedule loaded through the wait dialog, then the schedule pages (stand-ins of the
// scan nodes' pages) with the counters given, or the error page of a schedule that could not be
// loaded (text 165 with the reason, after text 423 or in parentheses) or read (text 246).
HRESULT AddSchedulePages(LPPROPERTYSHEETCALLBACK callback, const ConnectionHolder& connection,
                         const TaskListEntry& entry, int sheetKind, int* cleanPages, int* pages,
                         bool reasonInParentheses = false);

// The result view of a control class id (a copy the console frees), with no list views and a
// new control each time; E_INVALIDARG for a null out pointer.
HRESULT ControlViewType(const wchar_t* classId, LPOLESTR* viewType, long* options);

// The task's settings asked for anew through the wait dialog; entry is read again. True with the
// blob; false when the service could not deliver them, with *loadError the text of the error page.
bool LoadTaskSettings(const ConnectionHolder& connection, int taskType, TaskListEntry& entry,
                      VARIANT* blob, std::wstring* loadError);

// A settings template of the task type stored at the service through the wait dialog; what the
// service answered.
HRESULT SaveTemplate(const ConnectionHolder& connection, int taskType, const VARIANT& value);

// Text 165, " ", text 423, " ", the reason, text 906.
std::wstring LoadFailedText(const std::wstring& reason);

// The next-start column: text 656 when forbidden; for frequencies 4, 5 and 100 the texts 253, 255
// and 655 while the schedule is on (else empty); else the next run by the calculator ("%c",
// empty when there is none).
std::wstring NextStartText(const Settings::TaskSchedule& schedule, bool forbidden,
                           TaskScheduleCalculator& calculator);

// What a task node hands its state page from the caches: the TaskInfo of the task type's entry,
// its settings or the load failure's text, its statistics or text 231 with the reason (a failure
// counts for a run id or for code 9 of the interface facility), and section 8; the two functions
// word the failures. With a refresh window the settings are first loaded anew through the wait
// dialog and the window asks for the statistics. With task, that task's entry in place of the
// task type's first. Without fullStops the two failure texts end without text 906.
void ReadTaskData(const ConnectionHolder& connection, int taskType, CRefreshStatWindow* fetchWith,
                  const std::function<std::wstring(HRESULT)>& settingsError,
                  const std::function<std::wstring(HRESULT)>& statisticsError, VARIANT* taskInfo,
                  VARIANT* settings, VARIANT* statistics, VARIANT* predefined,
                  const TaskInfo* task = nullptr, bool fullStops = true);

// The task's data (ReadTaskData of the task, its failures worded without a window) into a state
// page control, with the schedule and next-start texts; Init with the listener first when init.
// E_FAIL for a control that is no state page.
HRESULT SendToNewStatePage(IUnknown* control, const ConnectionHolder& connection, int taskType,
                           CRefreshStatWindow* fetchWith, IUnknown* listener, bool init,
                           const TaskInfo& task, const std::wstring& schedule,
                           const std::wstring& nextStart, bool fullStops);

// What a task node hands its editor or state page: the task's descriptor, settings, statistics
// and section 8 (as ReadTaskData gives them), and its schedule and next-start texts.
struct TaskPageData {
    platform::unique_variant taskInfo;
    platform::unique_variant settings;
    platform::unique_variant statistics;
    platform::unique_variant predefined;
    std::wstring schedule;
    std::wstring nextStart;
};

// The scope editor set up for the task: the connection's computer, account and password, the
// node's callbacks, the cached templates of the task type, the drives and the pending policy.
// E_INVALIDARG, the editor untouched, when the password cannot be wrapped; S_OK also for a
// control that is no editor.
HRESULT InitScopeEditor(const ConnectionHolder& connection, IUnknown* control, int taskType,
                        long displayMode, const VARIANT& drives, ITemplatesProvider* templates,
                        INodeSelector* selector, const TaskPageData& data);

// The data into the control's state page, when it has one (no run-as data); false without.
bool SendToStatePage(IUnknown* control, const TaskPageData& data, long settingsChanged);

}  // namespace Orvex::detail
