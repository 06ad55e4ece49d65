// The connector object and its worker thread.
#include "connector/connector.h"

#include "worker_state.h"

#include "basalt/util/uuid_text.h"
#include "connector/messages.h"

#include "com/com_error.h"
#include "com/objbase.h"
#include "crt/beginthread.h"
#include "kernel/sync.h"
#include "user/message.h"

#include <new>
#include <utility>

namespace Orvex {

namespace detail {

// Turns calls on CBLConnector into BLCommand records that a single worker thread takes from a
// queue and runs through CBLConnectorImpl::Execute, so the caller does not wait for the service.
// When a command has run, RunCommand posts its reply message to the window named in it, and the
// data itself is fetched from the implementation's caches. Connector and thread share
// ConnectorWorkerState through a shared_ptr, so neither depends on the other's lifetime. The
// constructor starts the thread; the destructor closes the queue, sets the stop event and waits no
// longer than the adjustable time held here.
std::atomic<DWORD>& StopWaitMilliseconds() noexcept {
    static std::atomic<DWORD> milliseconds{CBLConnector::kStopWaitMilliseconds};
    return milliseconds;
}

}  // namespace detail

namespace {

using detail::ConnectorWorkerState;

// A zero timeout makes this a test and not a wait. The stop event is created with manual reset, so
// testing it does not clear it for the next test.
bool IsSignalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Executes one command; a failure that escapes it is turned into the reply's wparam so that
// whoever waits for the reply still hears of the command.
void RunCommand(ConnectorWorkerState& state, BLCommand& command) noexcept {
    // Stays S_OK unless an exception escapes. An HRESULT returned by the service does not show up
    // here: handlers put it into the caches or the connect result, so a reply with wparam 0 means
    // the command ran, not that the service agreed.
    HRESULT failure = S_OK;
    try {
        std::shared_ptr<detail::CommandHook> hook;
        {
            // The hook is copied under the lock and called after it is left. The shared_ptr keeps
            // it alive even if another one is installed during the call.
            std::scoped_lock lock(state.hookLock);
            hook = state.hook;
        }
        // A hook takes the place of Execute. With neither a hook nor an implementation nothing
        // runs, yet the waiter is released and the reply posted.
        if (hook) {
            (*hook)(command, state.impl.get());
        } else if (state.impl) {
            state.impl->Execute(command);
        }
    } catch (const _com_error& error) {
        // A _com_error may carry a success code such as S_FALSE. It is replaced by E_FAIL so that
        // the reply cannot look like a command that ran through.
        failure = FAILED(error.Error()) ? error.Error() : E_FAIL;
    } catch (const std::bad_alloc&) {
        failure = E_OUTOFMEMORY;
    } catch (...) {
        failure = E_FAIL;
    }
    // Placed after the handlers so that a command that threw releases its waiter too.
    command.ReleaseWaiter();
    if (command.replyWindow != nullptr) {
        // The cast through ULONG stops sign extension on 64-bit builds: E_FAIL arrives as
        // 0x80004005 and not as 0xFFFFFFFF80004005.
        PostMessageW(command.replyWindow, command.replyMessage,
                     static_cast<WPARAM>(static_cast<ULONG>(failure)), 0);
    }
}

// The argument is a heap copy of the shared_ptr, which this thread owns and frees at once after
// moving its content out. From then on the state lives at least as long as the loop, even when the
// connector has stopped waiting and is gone.
unsigned WorkerMain(void* argument) noexcept {
    std::shared_ptr<ConnectorWorkerState> state;
    {
        std::unique_ptr<std::shared_ptr<ConnectorWorkerState>> owned(
            static_cast<std::shared_ptr<ConnectorWorkerState>*>(argument));
        state = std::move(*owned);
    }
    // The multithreaded apartment lets the service's calls to the sink come in without a message
    // loop on this thread. The outcome is remembered because CoUninitialize may only balance a
    // call that succeeded, which includes S_FALSE.
    const bool initialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    while (!IsSignalled(state->stopEvent.get())) {
        BLCommand command;
        if (!state->queue.Pop(command)) continue;
        // The stop may be signalled between the loop's test and the moment Pop hands over a
        // command. Such a command is not run and gets no reply message, but its waiter is released
        // so that nobody keeps waiting for it.
        if (IsSignalled(state->stopEvent.get())) {
            command.ReleaseWaiter();
            break;
        }
        RunCommand(*state, command);
        state->queue.Done();
    }
    // The service lets go of the sink, and so of the implementation, when the connector closes.
    if (state->impl) state->impl->ReleaseService();
    // This may be the last reference to the implementation and the COM pointers in it, so it has
    // to go before CoUninitialize.
    state.reset();
    if (initialized) CoUninitialize();
    return 0;
}

}  // namespace

// Neither a failed allocation of the implementation nor a failed thread start is thrown to the
// caller. Without a thread the queue is not served, so no reply messages arrive.
CBLConnector::CBLConnector() : state_(std::make_shared<ConnectorWorkerState>()) {
    try {
        state_->impl = platform::MakeRefCounted<CBLConnectorImpl>();
    } catch (const std::bad_alloc&) {
        // Without the implementation the worker executes nothing.
    }
    state_->stopEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    auto argument = std::make_unique<std::shared_ptr<ConnectorWorkerState>>(state_);
    const std::uintptr_t thread =
        _beginthreadex(nullptr, 0, &WorkerMain, argument.get(), 0, nullptr);
    if (thread != 0) {
        // Ownership passes only after the thread is known to have started. If _beginthreadex
        // returned 0, the unique_ptr frees the argument itself.
        static_cast<void>(argument.release());  // the worker owns it now
        thread_.reset(reinterpret_cast<HANDLE>(thread));
    }
}

// Commands still waiting in the queue are not run once the event is set. When the wait times out,
// the worker may still be inside a service call; it goes on with its own reference to the state
// and ends at the next test of the event.
CBLConnector::~CBLConnector() {
    state_->queue.Close();
    SetEvent(state_->stopEvent.get());
    if (thread_) WaitForSingleObject(thread_.get(), detail::StopWaitMilliseconds().load());
}

// Without an implementation the connector describes itself as local, with no computer name and no
// credentials, which is what a local connection without an account looks like.
bool CBLConnector::IsLocal() { return !state_->impl || state_->impl->IsLocal(); }

std::wstring CBLConnector::GetComputerName() {
    return state_->impl ? state_->impl->GetComputerName() : std::wstring();
}

bool CBLConnector::UsesCredentials() { return state_->impl && state_->impl->UsesCredentials(); }

// The stored values and the list sortings are plain members with no lock, so their getters and
// setters must not run on several threads at once.
void CBLConnector::SetStoredValue(int key, VARIANT value) {
    storedValues_.insert_or_assign(key, platform::unique_variant(std::move(value)));
}

// Lists 1 and 2 have a sorting. For another number this returns an empty string, and
// SetListSorting ignores the call.
std::wstring CBLConnector::GetListSorting(int list) const {
    if (list == 1) return quarantineSorting_;
    if (list == 2) return backupSorting_;
    return std::wstring();
}

void CBLConnector::SetListSorting(int list, const std::wstring& sorting) {
    if (list == 1) quarantineSorting_ = sorting;
    if (list == 2) backupSorting_ = sorting;
}

// The value is copied into a temporary first, so a missing key or a failed copy leaves out
// unchanged. On success the old content of out is cleared, so the caller must pass an initialised
// VARIANT.
bool CBLConnector::GetStoredValue(int key, VARIANT* out) const {
    const auto found = storedValues_.find(key);
    if (found == storedValues_.end() || out == nullptr) return false;
    VARIANT copy;
    VariantInit(&copy);
    if (FAILED(VariantCopy(&copy, found->second.get()))) return false;
    static_cast<void>(VariantClear(out));
    *out = copy;
    return true;
}

CBLConnectorImpl* CBLConnector::GetImpl() const noexcept { return state_->impl.get(); }

// Needs an implementation. GetImpl returns null when its allocation failed and can be used to test
// for that.
CTaskListCache& CBLConnector::GetTaskListCache() { return state_->impl->GetTaskListCache(); }

// Packs the parameters the way case 1 in Execute unpacks them. The password travels as its
// protected bytes, and p3 carries Failed separately because the object rebuilt from the bytes is
// not asked for it. WM_BL_CONNECT_DONE also arrives after a failed connect, so the window has to
// read GetConnectResult.
void CBLConnector::Connect(bool local, const std::wstring& computer, bool usesCredentials,
                           const std::wstring& user, const ProtectedPassword& password,
                           HWND window) {
    BLCommand command;
    command.code = 1;
    command.replyWindow = window;
    command.replyMessage = WM_BL_CONNECT_DONE;
    command.p1 = local ? 1 : 0;
    command.p2 = usesCredentials ? 1 : 0;
    command.p3 = password.Failed() ? 1 : 0;
    command.s1 = computer;
    command.s2 = user;
    command.bytes = password.Bytes();
    Push(command, false);
}

// The command does no work. Its reply tells the window that the worker has reached this place in
// the queue.
void CBLConnector::QueueMarker(HWND window) {
    BLCommand command;
    command.code = 10;
    command.replyWindow = window;
    command.replyMessage = WM_BL_QUEUE_MARKER;
    Push(command, false);
}

namespace {

// The meaning of p1 depends on the code: it carries a section, a task type, a storage kind, a
// category or a key.
BLCommand Request(int code, HWND window, UINT message, int p1 = 0) {
    BLCommand command;
    command.code = code;
    command.replyWindow = window;
    command.replyMessage = message;
    command.p1 = p1;
    return command;
}

// There is no reply window, so RunCommand posts nothing for these requests. When the service
// refuses a stop, suspend or resume, ControlTask posts WM_BL_COMMAND_FAILED to the notify window
// instead.
BLCommand TaskRequest(int code, const GUID& id) {
    BLCommand command = Request(code, nullptr, 0);
    command.s1 = UuidToWString(id);
    return command;
}

}  // namespace

void CBLConnector::StopTask(const GUID& id) { Push(TaskRequest(3, id), false); }
void CBLConnector::SuspendTask(const GUID& id) { Push(TaskRequest(4, id), false); }
void CBLConnector::ResumeTask(const GUID& id) { Push(TaskRequest(5, id), false); }

void CBLConnector::GetAppSettings(HWND window, int section) {
    Push(Request(17, window, WM_BL_COMMAND_DONE, section), false);
}

void CBLConnector::SetAppSettings(HWND window, int section) {
    Push(Request(18, window, WM_BL_COMMAND_DONE, section), false);
}

void CBLConnector::GetAppStatistics(HWND window, int section) {
    Push(Request(19, window, WM_BL_STATISTICS_READY, section), false);
}

void CBLConnector::SetTypedData(HWND window, int taskType) {
    Push(Request(34, window, WM_BL_COMMAND_DONE, taskType), false);
}

void CBLConnector::GetTypedData(HWND window, int taskType) {
    Push(Request(43, window, WM_BL_COMMAND_DONE, taskType), false);
}

void CBLConnector::DeleteObjects(HWND window, int taskType, const wchar_t* key) {
    BLCommand command = Request(44, window, WM_BL_COMMAND_DONE, taskType);
    // A null key leaves s1 empty, and ControllerValueCommand then returns before it calls the
    // service. The window still gets its WM_BL_COMMAND_DONE.
    if (key != nullptr) command.s1 = key;
    Push(command, false);
}

void CBLConnector::GetParamsA(HWND window) { Push(Request(35, window, WM_BL_COMMAND_DONE), false); }
void CBLConnector::SetParamsA(HWND window) { Push(Request(36, window, WM_BL_COMMAND_DONE), false); }
void CBLConnector::GetNewTaskDefaults(HWND window) {
    Push(Request(37, window, WM_BL_COMMAND_DONE), false);
}
void CBLConnector::GetParamsB(HWND window) {
    Push(Request(38, window, WM_BL_PARAMS_B_READY), true);
}
void CBLConnector::StartProduct(HWND window) {
    Push(Request(40, window, WM_BL_COMMAND_DONE), false);
}
void CBLConnector::StopProduct(HWND window) {
    Push(Request(41, window, WM_BL_COMMAND_DONE), false);
}

void CBLConnector::GetKeyedData(int key, HWND window) {
    Push(Request(53, window, WM_BL_KEYED_DATA_READY, key), false);
}

// Does not reach the service: KeyedDataCommand answers code 54 by caching an empty value with
// E_NOTIMPL under the key. The second argument is not used.
void CBLConnector::GetKeyedDataStub(int key, int, HWND window) {
    Push(Request(54, window, WM_BL_KEYED_DATA_STUB_DONE, key), false);
}

namespace {

// Constructing a std::wstring from a null pointer is undefined, so null is mapped to an empty
// string here. The receiver therefore cannot tell null from empty text.
std::wstring TextOrEmpty(const wchar_t* text) { return text != nullptr ? text : L""; }

BLCommand TaskRequest(int code, const GUID& id, HWND window, UINT message, int p1 = 0) {
    BLCommand command = Request(code, window, message, p1);
    command.s1 = UuidToWString(id);
    return command;
}

BLCommand TextRequest(int code, HWND window, UINT message, int p1, const wchar_t* text) {
    BLCommand command = Request(code, window, message, p1);
    command.s1 = TextOrEmpty(text);
    return command;
}

}  // namespace

void CBLConnector::StartTask(const GUID& id) { Push(TaskRequest(2, id), false); }

void CBLConnector::GetTaskSettings(const GUID& id, int taskType, HWND window) {
    Push(TaskRequest(6, id, window, WM_BL_COMMAND_DONE, taskType), false);
}

void CBLConnector::SetTaskSettings(const GUID& id, int taskType, HWND window) {
    Push(TaskRequest(7, id, window, WM_BL_COMMAND_DONE, taskType), false);
}

void CBLConnector::GetTaskSchedule(const GUID& id, HWND window) {
    Push(TaskRequest(8, id, window, WM_BL_COMMAND_DONE, 0), false);
}

// Shares code 8 with GetTaskSchedule, and p1 tells them apart: 0 for the schedule, 1 for this
// request. Codes and p1 values are used the same way by the two setters with code 9. A null
// secondId leaves s2 empty.
void CBLConnector::GetTaskRunAs(const GUID& id, HWND window, const GUID& secondId) {
    BLCommand command = TaskRequest(8, id, window, WM_BL_COMMAND_DONE, 1);
    if (secondId != GUID_NULL) command.s2 = UuidToWString(secondId);
    Push(command, false);
}

void CBLConnector::SetTaskSchedule(const GUID& id, HWND window) {
    Push(TaskRequest(9, id, window, WM_BL_COMMAND_DONE, 0), false);
}

void CBLConnector::SetTaskRunAs(const GUID& id, HWND window) {
    Push(TaskRequest(9, id, window, WM_BL_COMMAND_DONE, 1), false);
}

void CBLConnector::CreateTask(int taskType, const wchar_t* name, const wchar_t* description,
                              HWND window) {
    BLCommand command = TextRequest(11, window, WM_BL_TASK_CREATED, taskType, name);
    command.s2 = TextOrEmpty(description);
    Push(command, false);
}

// The id takes s1 here, so name and description move to s2 and s3, whereas CreateTask has no id
// and puts them in s1 and s2.
void CBLConnector::UpdateTaskInfo(const GUID& id, const wchar_t* name, const wchar_t* description,
                                  HWND window) {
    BLCommand command = TaskRequest(12, id, window, WM_BL_TASK_INFO_CHANGED);
    command.s2 = TextOrEmpty(name);
    command.s3 = TextOrEmpty(description);
    Push(command, false);
}

void CBLConnector::DeleteTask(const GUID& id, const GUID& runtimeId, HWND window) {
    BLCommand command = TaskRequest(13, id, window, WM_BL_TASK_DELETED);
    command.s2 = UuidToWString(runtimeId);
    Push(command, false);
}

// The runtime id goes first here, into s1, and the task id into s2. DeleteTask has them the other
// way round, and as both are GUIDs the compiler will not notice a swap.
void CBLConnector::GetTaskStatistics(const GUID& runtimeId, const GUID& id, int, HWND window) {
    BLCommand command = TaskRequest(14, runtimeId, window, WM_BL_STATISTICS_READY);
    command.s2 = UuidToWString(id);
    Push(command, false);
}

void CBLConnector::RefreshAllTasksRuntimeInfo(HWND window, int category) {
    // The command's own reply is message 0; what it learned goes out as WM_BL_TASKS_CHANGED.
    Push(Request(15, window, 0, category), false);
}

void CBLConnector::GetTaskRuntimeInfo(HWND window, const GUID& id) {
    Push(TaskRequest(16, id, window, WM_BL_TASKS_CHANGED), false);
}

void CBLConnector::GetTaskInfo(const GUID& id, HWND window) {
    Push(TaskRequest(27, id, window, WM_BL_TASK_INFO_CHANGED), false);
}

void CBLConnector::EnumTasks(int category, HWND window) {
    Push(Request(28, window, WM_BL_TASKS_CHANGED, category), false);
}

void CBLConnector::OpenStorage(HWND window, int kind, const wchar_t* text) {
    Push(TextRequest(20, window, WM_BL_COMMAND_DONE, kind, text), false);
}

void CBLConnector::GetStorageData(HWND window, int kind) {
    Push(Request(21, window, WM_BL_COMMAND_DONE, kind), false);
}

void CBLConnector::DeleteStorageObjects(HWND window, int kind) {
    Push(Request(22, window, WM_BL_OBJECTS_DELETED, kind), false);
}

// Packs two numbers into p1, flags in the upper 16 bits and kind in the lower 16. Kind 3 with
// flags 1 gives 0x00010003. Higher bits of either are lost, and flags from 0x8000 up make p1
// negative, so it should be taken apart as unsigned.
void CBLConnector::RestoreStorageObjects(HWND window, int kind, const wchar_t* text, int flags) {
    const auto packed =
        (static_cast<unsigned>(flags) << 16) | (static_cast<unsigned>(kind) & 0xFFFF);
    Push(TextRequest(23, window, WM_BL_OBJECTS_RESTORED, static_cast<int>(packed), text), false);
}

void CBLConnector::AddToQuarantine(HWND window, const wchar_t* path) {
    Push(TextRequest(31, window, WM_BL_COMMAND_DONE, 0, path), false);
}

void CBLConnector::ClearStorage(HWND window, int kind) {
    Push(Request(42, window, WM_BL_COMMAND_DONE, kind), false);
}

void CBLConnector::LoadObjectData(HWND window, int kind, const wchar_t* text, const GUID& runId) {
    BLCommand command = TextRequest(24, window, WM_BL_COMMAND_DONE, kind, text);
    if (runId != GUID_NULL) command.s2 = UuidToWString(runId);
    Push(command, false);
}

void CBLConnector::GetReportData(HWND window, int kind) {
    Push(Request(25, window, WM_BL_COMMAND_DONE, kind), false);
}

// The event travels as the command's waiter and is released after the command has run or when the
// worker drops it on stopping. A request for 50 rows from row 100 has p2 100 and p3 50.
void CBLConnector::GetReportRecords(HWND window, HANDLE event, int kind, int firstRow,
                                    int rowCount) {
    BLCommand command = Request(26, window, WM_BL_COMMAND_DONE, kind);
    command.p2 = firstRow;
    command.p3 = rowCount;
    command.waiter = event;
    Push(command, false);
}

void CBLConnector::DeleteReportRecords(HWND window, int kind) {
    Push(Request(29, window, WM_BL_OBJECTS_DELETED, kind), false);
}

void CBLConnector::ClearReports(HWND window, int kind, const wchar_t* text) {
    Push(TextRequest(30, window, WM_BL_COMMAND_DONE, kind, text), false);
}

void CBLConnector::ExportSettings(HWND window) {
    Push(Request(49, window, WM_BL_COMMAND_DONE), false);
}

void CBLConnector::ImportSettings(HWND window) {
    Push(Request(50, window, WM_BL_COMMAND_DONE), false);
}

void CBLConnector::RunTemporaryScanTask(HWND window, int taskType, const wchar_t* text) {
    Push(TextRequest(51, window, WM_BL_COMMAND_DONE, taskType, text), false);
}

void CBLConnector::GetProductInfo(HWND window) {
    Push(Request(52, window, WM_BL_COMMAND_DONE), false);
}

void CBLConnector::GetTaskSettingsFromReport(const GUID& runId, HWND window) {
    Push(TaskRequest(55, runId, window, WM_BL_COMMAND_DONE), false);
}

void CBLConnector::Push(const BLCommand& command, bool skipSameCode) {
    state_->queue.Push(command, skipSameCode);
}

}  // namespace Orvex
