// One connection of the console to the protection service of one computer: CBLConnector owns
// the command queue and the worker thread that executes the queued commands; CBLConnectorImpl
// is the COM object that talks to the service and holds the caches every node reads.
#pragma once

#include "blgate/interfaces.h"
#include "blgate/qb_storage.h"
#include "connector/bl_command.h"
#include "connector/credentials.h"
#include "connector/scoped_lock.h"
#include "connector/service_state_cache.h"
#include "connector/task_list_cache.h"

#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/variant.h"
#include "kernel/types.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace Orvex {

namespace detail {
struct ConnectorWorkerState;
}

class CBLConnectorImpl final : public platform::RefCounted<BLGate::IEventSink> {
public:
    // Local, no computer name, no credentials, connect result S_OK, no service objects.
    CBLConnectorImpl() = default;

    // The service's events; accepted.
    HRESULT OnEvent(LONG eventType, VARIANT serializedEvent) noexcept override;

    CTaskListCache& GetTaskListCache() noexcept { return taskListCache_; }
    // The result of the last Connect; its stage in *stage when not null.
    HRESULT GetConnectResult(int* stage);
    void SetNotifyWindow(HWND window) noexcept { notifyWindow_.store(window); }
    HWND GetNotifyWindow() const noexcept { return notifyWindow_.load(); }
    bool IsLocal();
    std::wstring GetComputerName();
    bool UsesCredentials();

    // Executes one command on the worker thread; codes without an operation do nothing.
    void Execute(BLCommand& command);

    // The service objects the operations call; null until a connection is made.
    void SetService(BLGate::IController* controller, BLGate::IEventListener* listener);
    platform::com_ptr<BLGate::IController> GetController();

    CServiceStateCache& GetServiceStateCache() noexcept { return serviceStateCache_; }
    // The result of the last StartProduct or StopProduct; E_FAIL before the first call.
    HRESULT GetProductCommandResult();

    // The account the proxy blankets of the storage, report and extended controller objects
    // are set with; none until set.
    void SetCredentials(const wchar_t* user, const ProtectedPassword& password);
    CConnectionCredentials GetCredentials();

private:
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

    CTaskListCache taskListCache_;
    CServiceStateCache serviceStateCache_;
    std::atomic<HWND> notifyWindow_{nullptr};
    CriticalSection serviceLock_;  // the two service pointers and every call into them
    platform::com_ptr<BLGate::IController> controller_;
    platform::com_ptr<BLGate::IEventListener> listener_;
    CriticalSection stateLock_;  // the next five members
    bool local_ = true;
    std::wstring computerName_;
    bool usesCredentials_ = false;
    int connectStage_ = 0;
    HRESULT connectResult_ = S_OK;
    HRESULT productCommandResult_ = E_FAIL;
    CConnectionCredentials credentials_;  // under stateLock_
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

    // The implementation object; null when it could not be created.
    CBLConnectorImpl* GetImpl() const noexcept;
    // The implementation's task list cache. Note: the implementation must exist.
    CTaskListCache& GetTaskListCache();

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
    // outcome in the storage slot and posts WM_BL_COMMAND_DONE.
    void UploadFileToQuarantine(HWND window, const wchar_t* localPath, const wchar_t* s2,
                                IDispatch* progress);
    void RestoreStorageObjectToFile(HWND window, int kind, const wchar_t* target,
                                    const wchar_t* suffix, IDispatch* progress);
    void SavePackedStorageObject(HWND window, const wchar_t* target, IDispatch* progress);
    // Codes 53 and 54.
    void GetKeyedData(int key, HWND window);
    void GetKeyedDataStub(int key, int unused, HWND window);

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
};

}  // namespace Orvex
