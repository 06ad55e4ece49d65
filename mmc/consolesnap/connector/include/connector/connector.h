// One connection of the console to the protection service of one computer: CBLConnector owns
// the command queue and the worker thread that executes the queued commands; CBLConnectorImpl
// is the COM object that talks to the service and holds the caches every node reads.
#pragma once

#include "blgate/interfaces.h"
#include "blgate/qb_storage.h"
#include "connector/bl_command.h"
#include "connector/credentials.h"
#include "connector/open_sheet_registry.h"
#include "connector/scoped_lock.h"
#include "connector/service_state_cache.h"
#include "connector/task_list_cache.h"
#include "events/event.h"
#include "events/event_visitor.h"
#include "events/service_events.h"
#include "events/task_events.h"

#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/variant.h"
#include "kernel/types.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Orvex {

namespace detail {
struct ConnectorWorkerState;
struct ConnectorSeams;
}  // namespace detail

// The drives of the managed computer (this one, or another through WMI with the account) packed
// for the scan-scope editor; false when they cannot be listed. A failed connect to another
// computer is logged to "gui" at level 200.
bool ReadManagedDrives(bool local, const std::wstring& computer, const std::wstring& user,
                       const ProtectedPassword& password, bool onAccessTask, VARIANT* out);

class CBLConnectorImpl final : public platform::RefCounted<BLGate::IEventSink>,
                               public Events::EventVisitorBase,
                               public Events::EventVisitor<Events::TaskStateEvent>,
                               public Events::EventVisitor<Events::TaskStorageOperationEvent>,
                               public Events::EventVisitor<Events::AppSettingsChangedEvent>,
                               public Events::EventVisitor<Events::StewardPolicyActivatedEvent>,
                               public Events::EventVisitor<Events::StewardPolicyDeactivatedEvent>,
                               public Events::EventVisitor<Events::AppAlertStateChangedEvent> {
public:
    // Local, no computer name, no credentials, connect result S_OK, no service objects.
    CBLConnectorImpl() = default;
    // Drops the reactions not run yet and waits for the one running.
    ~CBLConnectorImpl() override;
    CBLConnectorImpl(const CBLConnectorImpl&) = delete;
    CBLConnectorImpl& operator=(const CBLConnectorImpl&) = delete;

    // The service's events: decoded on the calling thread and reacted to, in their order, on
    // the connector's reaction thread (in the multithreaded apartment), so the caller never waits
    // for the service lock (the service may deliver while it serves a call made under it). Note:
    // the reactions run after OnEvent has returned. S_OK whatever the bytes.
    HRESULT OnEvent(LONG eventType, VARIANT serializedEvent) noexcept override;
    // The three notifications: each posts WM_BL_REFRESH_VIEW (wparam 5, lparam 0) to the
    // notification window.
    virtual void NotifyRefreshView1();
    virtual void NotifyRefreshView2();
    virtual void NotifyRefreshView3();
    // Waits until every event accepted so far has been reacted to.
    void WaitForReactions();

    // The reactions; each runs the operations it needs on the calling thread.
    void Visit(Events::TaskStateEvent& event) override;
    void Visit(Events::TaskStorageOperationEvent& event) override;
    void Visit(Events::AppSettingsChangedEvent& event) override;
    void Visit(Events::StewardPolicyActivatedEvent& event) override;
    void Visit(Events::StewardPolicyDeactivatedEvent& event) override;
    void Visit(Events::AppAlertStateChangedEvent& event) override;

    CTaskListCache& GetTaskListCache() noexcept { return taskListCache_; }
    // The result of the last Connect; its stage in *stage when not null.
    HRESULT GetConnectResult(int* stage);
    void SetNotifyWindow(HWND window) noexcept { notifyWindow_.store(window); }
    HWND GetNotifyWindow() const noexcept { return notifyWindow_.load(); }
    bool IsLocal();
    std::wstring GetComputerName();
    bool UsesCredentials();
    // Stores the flag that the next connect uses explicit credentials.
    void SetUseCredentials(bool usesCredentials);

    // Executes one command on the worker thread; codes without an operation do nothing.
    void Execute(BLCommand& command);

    // Command 1: binds the connector to the service of this computer (local, or a name of this
    // computer) or of another one through the remote connector program, registers the sink,
    // reads the first state and subscribes; the outcome is in GetConnectResult. Refuses to
    // connect when an account's password could not be protected. Always true.
    bool Connect(bool local, const std::wstring& computer, bool usesCredentials,
                 const std::wstring& user, const ProtectedPassword& password,
                 bool passwordFailed = false);
    // Removes the sink's registration at the service and drops the service objects.
    void ReleaseService() noexcept;
    // A copy of the account of the last Connect.
    CConnectionCredentials GetCredentials();

    // The service objects the operations call; null until a connection is made.
    void SetService(BLGate::IController* controller, BLGate::IEventListener* listener);
    platform::com_ptr<BLGate::IController> GetController();

    CServiceStateCache& GetServiceStateCache() noexcept { return serviceStateCache_; }
    // The result of the last StartProduct or StopProduct; E_FAIL before the first call and while
    // one runs.
    HRESULT GetProductCommandResult();

    // The account the proxy blankets of the storage, report and extended controller objects
    // are set with (Connect sets it); none until set.
    void SetCredentials(const wchar_t* user, const ProtectedPassword& password);
    // Reads the drives of the managed computer (local flag, computer, user, protected password,
    // the flag of task type 4097) into a VARIANT; false when it cannot. ReadManagedDrives unless
    // replaced; without one the settings read of the scan task types stores no drive list.
    using DriveListReader = std::function<bool(bool, const std::wstring&, const std::wstring&,
                                               const ProtectedPassword&, bool, VARIANT*)>;
    void SetDriveListReader(DriveListReader reader);
    // The settings read of code 6, run at once. From an event reaction the policy value goes to
    // its own slot, not to the request slot a new task's settings wait in.
    void GetTaskSettingsNow(const std::wstring& taskId, int taskType, bool fromReaction);

private:
    // The task, storage, report and transfer commands; false for a code they do not serve.
    bool ExecuteServiceCommand(BLCommand& command);
    template <class Call>
    HRESULT Locked(Call&& call);
    void PostCommandFailed(HRESULT hr, LPARAM operation);
    void StartTaskCommand(const BLCommand& command);
    void SetTaskSettingsCommand(const BLCommand& command);
    void GetScheduleOrRunAsCommand(const BLCommand& command);
    void SetScheduleOrRunAsCommand(const BLCommand& command);
    void CreateTaskCommand(const BLCommand& command);
    void UpdateTaskInfoCommand(const BLCommand& command);
    void DeleteTaskCommand(const BLCommand& command);
    void TaskStatisticsCommand(const BLCommand& command);
    void RefreshAllRuntimeCommand(const BLCommand& command);
    void TaskRuntimeCommand(const BLCommand& command);
    void GetTaskInfoOperation(BLGate::IController* controller, BSTR taskId);
    void EnumTasksCommand(const BLCommand& command);
    void StorageCommand(const BLCommand& command);
    void ReportCommand(const BLCommand& command);
    void LoadReportCommand(const BLCommand& command);
    void TransferCommand(const BLCommand& command);
    void TemporaryScanCommand(const BLCommand& command);
    void ProductInfoCommand();
    void SettingsFromReportCommand(const BLCommand& command);
    HRESULT ObtainStorage(BLGate::IController* controller, int kind, const std::wstring& text,
                          enhanced_com_ptr_t<BLGate::IQBStorage>& storage);
    HRESULT ObtainReportManager(BLGate::IController* controller,
                                enhanced_com_ptr_t<BLGate::IReportManager>& manager);

    // Stores hr as the connect result and throws std::logic_error with text.
    [[noreturn]] void Fail(HRESULT hr, const char* text);
    void SetStage(int stage);
    void SetResult(HRESULT hr);
    friend struct detail::ConnectorSeams;
    void CreateLocalService(platform::com_ptr<BLGate::IController>& controller,
                            platform::com_ptr<BLGate::IEventListener>& listener,
                            const CConnectionCredentials* credentials);
    void CreateRemoteService(const std::wstring& computer,
                             platform::com_ptr<BLGate::IController>& controller,
                             platform::com_ptr<BLGate::IEventListener>& listener,
                             const CConnectionCredentials* credentials);
    void ReadServiceInformation();
    void ControlTask(const BLCommand& command);
    void ControllerValueCommand(const BLCommand& command);
    void ProductCommand(const BLCommand& command);
    void KeyedDataCommand(const BLCommand& command);
    void AppSettingsCommand(const BLCommand& command);
    // Codes 32, 33 and 45: a local file sent into the quarantine, a stored object restored into
    // a local file, a packed object saved, each by an object server.
    void UploadFileCommand(const BLCommand& command);
    void RestoreToFileCommand(const BLCommand& command);
    void SavePackedCommand(const BLCommand& command);

    void ReactionLoop();
    void ReadAppSettingsSection(int section);

    CTaskListCache taskListCache_;
    CServiceStateCache serviceStateCache_;
    std::atomic<HWND> notifyWindow_{nullptr};
    CriticalSection serviceLock_;  // the two service pointers and every call into them
    platform::com_ptr<BLGate::IController> controller_;
    platform::com_ptr<BLGate::IEventListener> listener_;
    LONG sinkCookie_ = 0;        // the sink's registration at listener_; 0 for none
    CriticalSection stateLock_;  // the next five members and those marked
    bool local_ = true;
    std::wstring computerName_;
    bool usesCredentials_ = false;
    int connectStage_ = 0;
    HRESULT connectResult_ = S_OK;
    HRESULT productCommandResult_ = E_FAIL;
    CConnectionCredentials credentials_;                    // under stateLock_
    DriveListReader driveListReader_ = &ReadManagedDrives;  // under stateLock_

    std::mutex reactionLock_;  // the next four members
    std::condition_variable reactionChanged_;
    std::deque<boost::shared_ptr<Events::Event>> reactions_;
    std::size_t reactionsUnfinished_ = 0;  // queued plus the one running
    bool reactionsStopping_ = false;
    std::thread reactionThread_;  // started by the first event
};

class CBLConnector {
public:
    // Creates the implementation object and starts the idle worker; connects nothing.
    CBLConnector();
    // Closes the queue (queued commands dropped unexecuted), stops the worker and waits for it
    // a bounded time. A command still running keeps what it uses alive until it ends.
    ~CBLConnector();
    CBLConnector(const CBLConnector&) = delete;
    CBLConnector& operator=(const CBLConnector&) = delete;

    bool IsLocal();
    // Empty for the local computer.
    std::wstring GetComputerName();
    bool UsesCredentials();

    // Stores value under key (replacing an older one) and takes it over: value is left cleared.
    void SetStoredValue(int key, VARIANT value);
    // A copy of the value under key into *out; false, *out untouched, when the key was never set.
    bool GetStoredValue(int key, VARIANT* out) const;

    // The folder the file dialogs of this connection start in when no last folder is kept;
    // empty at first. UI thread only.
    const std::wstring& GetDefaultFolder() const noexcept { return defaultFolder_; }
    void SetDefaultFolder(const std::wstring& folder) { defaultFolder_ = folder; }
    // The folder last chosen in the local file and folder dialogs; empty for none. UI thread.
    const std::wstring& GetLastFolder() const noexcept { return lastFolder_; }
    void SetLastFolder(const std::wstring& folder) { lastFolder_ = folder; }
    // The scan-scope editor's display mode on this connection: 1 tree view, 2 edit view (at
    // first). UI thread only.
    ULONG DisplayMode() const noexcept { return displayMode_; }
    void SetDisplayMode(ULONG mode) noexcept { displayMode_ = mode; }
    // The stored sorting of a storage list: 1 quarantine, 2 backup; empty at first and for any
    // other list. UI thread only.
    std::wstring GetListSorting(int list) const;
    void SetListSorting(int list, const std::wstring& sorting);

    // The implementation object; null when it could not be created.
    CBLConnectorImpl* GetImpl() const noexcept;
    // The implementation's task list cache. Note: the implementation must exist.
    CTaskListCache& GetTaskListCache();
    // The property pages open on this connection; the destructor closes their sheets.
    OpenSheetRegistry& GetOpenSheetRegistry() noexcept { return openSheets_; }

    // Codes 3, 4 and 5; a failure posts WM_BL_COMMAND_FAILED to the notification window.
    void StopTask(const GUID& id);
    void SuspendTask(const GUID& id);
    void ResumeTask(const GUID& id);
    // Codes 17, 18 and 19: an application-settings section read, sent from the cache, or its
    // statistics read.
    void GetAppSettings(HWND window, int section);
    void SetAppSettings(HWND window, int section);
    void GetAppStatistics(HWND window, int section);
    // Codes 34 and 43: a task type's settings templates, sent from or read into the cache.
    void SetTypedData(HWND window, int taskType);
    void GetTypedData(HWND window, int taskType);
    // Code 44: removes the template the key names (an empty key does nothing).
    void DeleteObjects(HWND window, int taskType, const wchar_t* key);
    // Codes 35 to 38; code 38 is not queued twice.
    void GetParamsA(HWND window);
    void SetParamsA(HWND window);
    void GetNewTaskDefaults(HWND window);
    void GetParamsB(HWND window);
    // Codes 40 and 41.
    void StartProduct(HWND window);
    void StopProduct(HWND window);
    // Code 32: the local file sent into the quarantine by the file server; s2 is carried but
    // not used. Code 33: the object the kind's slot requests restored by the file server in
    // the slot's mode (0 into the folder target under the object's name, 1 and 2 onto target
    // after deleting it, 3 onto target + suffix). Code 45: the quarantine slot's packed object
    // saved to target by the packed server. Each reports to progress (may be null), stores its
    // outcome in the storage slot and posts WM_BL_OBJECTS_RESTORED.
    void UploadFileToQuarantine(HWND window, const wchar_t* localPath, const wchar_t* s2,
                                IDispatch* progress);
    void RestoreStorageObjectToFile(HWND window, int kind, const wchar_t* target,
                                    const wchar_t* suffix, IDispatch* progress);
    void SavePackedStorageObject(HWND window, const wchar_t* target, IDispatch* progress);
    // Codes 53 and 54.
    void GetKeyedData(int key, HWND window);
    void GetKeyedDataStub(int key, int unused, HWND window);

    // Code 2: a new run of the task, started; a failure posts WM_BL_COMMAND_FAILED (0).
    void StartTask(const GUID& id);
    // Codes 6 and 7: the task's settings read into its entry, or its pending settings sent.
    void GetTaskSettings(const GUID& id, int taskType, HWND window);
    void SetTaskSettings(const GUID& id, int taskType, HWND window);
    // Codes 8 and 9: the task's schedule or run-as account read into, or sent from, its entry;
    // the run-as account of a task named by a second id (not nil) is read from that one.
    void GetTaskSchedule(const GUID& id, HWND window);
    void GetTaskRunAs(const GUID& id, HWND window, const GUID& secondId);
    void SetTaskSchedule(const GUID& id, HWND window);
    void SetTaskRunAs(const GUID& id, HWND window);
    // Code 11: a new task with the settings the request slot holds when the worker gets to it.
    void CreateTask(int taskType, const wchar_t* name, const wchar_t* description, HWND window);
    // Code 12: the task's name and description.
    void UpdateTaskInfo(const GUID& id, const wchar_t* name, const wchar_t* description,
                        HWND window);
    // Code 13: stops the run, then deletes the task.
    void DeleteTask(const GUID& id, const GUID& runtimeId, HWND window);
    // Code 14: the statistics of a run into the task's entry.
    void GetTaskStatistics(const GUID& runtimeId, const GUID& id, int unused, HWND window);
    // Codes 15 and 16: the runtime records of the tasks of a group (0 all), or of one task.
    void RefreshAllTasksRuntimeInfo(HWND window, int category);
    void GetTaskRuntimeInfo(HWND window, const GUID& id);
    // Codes 27 and 28: one task's descriptor, or the task list of a group, into the task list.
    void GetTaskInfo(const GUID& id, HWND window);
    void EnumTasks(int category, HWND window);
    // Codes 20 to 23, 31 and 42: the storage of a kind (1 quarantine, else backup) and the
    // operations on its slot's request.
    void OpenStorage(HWND window, int kind, const wchar_t* text);
    void GetStorageData(HWND window, int kind);
    void DeleteStorageObjects(HWND window, int kind);
    void RestoreStorageObjects(HWND window, int kind, const wchar_t* text, int flags);
    void AddToQuarantine(HWND window, const wchar_t* path);
    void ClearStorage(HWND window, int kind);
    // Codes 24 to 26, 29 and 30: the reports of a kind (0 and 2 one slot, 1 another). Code 26
    // sets event (when not null) once done, whatever happened.
    // Code 24 opens the report of a kind with the query text; kind 1 is the run of runId.
    void LoadObjectData(HWND window, int kind, const wchar_t* text, const GUID& runId);
    void GetReportData(HWND window, int kind);
    void GetReportRecords(HWND window, HANDLE event, int kind, int firstRow, int rowCount);
    void DeleteReportRecords(HWND window, int kind);
    void ClearReports(HWND window, int kind, const wchar_t* text);
    // Codes 49 and 50: settings export and import through the transfer slots.
    void ExportSettings(HWND window);
    void ImportSettings(HWND window);
    // Code 51: a temporary scan task with the request slot's settings, started.
    void RunTemporaryScanTask(HWND window, int taskType, const wchar_t* text);
    // Code 52: the product information, stored when it reads back.
    void GetProductInfo(HWND window);
    // Code 55: the settings a task run was made with, into the run's entry.
    void GetTaskSettingsFromReport(const GUID& runId, HWND window);
    // Code 1: connects to the service of the computer (Connect of the implementation); the
    // password is kept in its protected form only. Replies WM_BL_CONNECT_DONE.
    void Connect(bool local, const std::wstring& computer, bool usesCredentials,
                 const std::wstring& user, const ProtectedPassword& password, HWND window);

    // Code 10: posts WM_BL_QUEUE_MARKER to window once everything queued before it ran.
    void QueueMarker(HWND window);

    // The milliseconds the destructor waits for the worker.
    static constexpr DWORD kStopWaitMilliseconds = 5000;

    // Internal: the queue and what the worker shares with the connector.
    detail::ConnectorWorkerState& WorkerState() noexcept { return *state_; }

private:
    void Push(const BLCommand& command, bool skipSameCode);

    std::shared_ptr<detail::ConnectorWorkerState> state_;
    platform::unique_handle thread_;
    std::map<int, platform::unique_variant> storedValues_;
    std::wstring defaultFolder_;
    std::wstring lastFolder_;
    ULONG displayMode_ = 2;
    std::wstring quarantineSorting_;
    std::wstring backupSorting_;
    OpenSheetRegistry openSheets_;
};

}  // namespace Orvex
