// The worker's task, storage, report and settings-transfer operations. Calls into the
// controller, its extension, the report manager and reports are made under the service lock;
// storage calls without it. Nothing is stored or posted while the lock is held.
#include "command_support.h"

#include "basalt/util/uuid_text.h"
#include "basalt/util/uuid_wrapper.h"
#include "connector/connector.h"
#include "connector/messages.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"
#include "logging/log_manager.h"

#include "com/com_error.h"
#include "com/objbase.h"
#include "kernel/text_conversion.h"
#include "user/message.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace Orvex {

using detail::Bstr;

namespace {

// Runs numbered commands against the service's COM controller. ExecuteServiceCommand picks a
// handler by code; the handler turns the command's strings into BSTRs, makes its controller calls
// through Locked, and then puts the outcome in taskListCache_ or serviceStateCache_, or posts a
// window message. Input that a command does not carry, such as settings to save or a delete
// request, is read from those same caches, so it has to be there before the command runs. Storage
// and report objects opened by one command stay in cache slots for later ones.
constexpr int kTaskTypeUpdate = 513;
constexpr int kTaskTypeScan = 4097;
constexpr int kTaskTypeCustomScan = 8193;
constexpr int kStateStarting = 2;
constexpr int kLevelWarning = 300;
constexpr int kLevelError = 200;
constexpr int kScheduleAndRunAsSection = 8;

// The operations WM_BL_COMMAND_FAILED names.
constexpr LPARAM kFailedStart = 0;
constexpr LPARAM kFailedCreate = 4;
constexpr LPARAM kFailedDelete = 5;

// Storage slot operations.
constexpr int kStorageNotObtained = 1;
constexpr int kStorageOpened = 2;
constexpr int kStorageDataRead = 3;
constexpr int kStorageDeleted = 4;
constexpr int kStorageRestored = 5;
constexpr int kStorageAdded = 6;

// Report slot operations.
constexpr int kReportManagerAsked = 0;
constexpr int kReportOpened = 1;
constexpr int kReportFirstRead = 2;
constexpr int kReportDataRead = 3;
constexpr int kReportDeleted = 4;

// While enabled_ is zero this returns before the log manager or its "gui" logger is touched.
void Log(int level, const std::string& text) {
    if (logging::log_manager::enabled_.load() == 0) return;
    logging::log_manager::default_manager().get_logger("gui").log(level, text);
}

// Text that cannot be converted becomes an empty string, so the log line is still written, just
// without that part.
std::string Narrow(const std::wstring& text) { return platform::WideToUtf8(text).value_or(""); }

// The id starts zeroed, so text that the parser rejects without writing anything gives GUID_NULL.
// No error reaches the caller.
GUID ParseId(const std::wstring& text) {
    GUID id{};
    basalt::util::UuidFromStringW(text, id);
    return id;
}

// A null BSTR counts as an empty string, but std::wstring must not be built from a null pointer,
// hence the check. Taking the length from SysStringLen keeps characters that follow an embedded
// null.
std::wstring TextOf(BSTR text) {
    return text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// The kinds as LoadReportCommand opens them: 0 is an event report, 1 the report of a task run, 2 a
// detect report. Both report handlers drop other values before they touch a slot.
bool IsReportKind(int kind) { return kind >= 0 && kind <= 2; }

}  // namespace

// The lock is released when the call returns or throws. It covers one lambda: a handler with two
// Locked calls lets another thread's service call in between them, so steps that must not be
// separated belong in the same lambda, as in DeleteTaskCommand.
template <class Call>
HRESULT CBLConnectorImpl::Locked(Call&& call) {
    ScopedLock lock(serviceLock_);
    return call();
}

void CBLConnectorImpl::PostCommandFailed(HRESULT hr, LPARAM operation) {
    // The cast through ULONG matters where WPARAM has 64 bits: a failing HRESULT is negative and
    // would be sign-extended. E_FAIL arrives as 0x80004005, not as 0xFFFFFFFF80004005.
    PostMessageW(GetNotifyWindow(), WM_BL_COMMAND_FAILED,
                 static_cast<WPARAM>(static_cast<ULONG>(hr)), operation);
}

// Takes stateLock_ and not serviceLock_, so new credentials can be set without waiting for a
// service call in progress.
void CBLConnectorImpl::SetCredentials(const wchar_t* user, const ProtectedPassword& password) {
    ScopedLock lock(stateLock_);
    credentials_.Set(user, password);
}

// GetTaskSettingsNow copies the reader under this same lock and calls its copy, so replacing the
// reader here does not disturb a call already running.
void CBLConnectorImpl::SetDriveListReader(DriveListReader reader) {
    ScopedLock lock(stateLock_);
    driveListReader_ = std::move(reader);
}

// True means that the code is handled here, whatever the outcome of the work; failures travel
// through the caches and messages instead. False means only that the code is not one of these.
bool CBLConnectorImpl::ExecuteServiceCommand(BLCommand& command) {
    switch (command.code) {
        case 2:
            StartTaskCommand(command);
            return true;
        case 6:
            // Passing false marks a read asked for by command, which overwrites the cached
            // settings; a reaction's read goes through RefreshTaskSettings instead.
            GetTaskSettingsNow(command.s1, command.p1, false);
            return true;
        case 7:
            SetTaskSettingsCommand(command);
            return true;
        case 8:
            GetScheduleOrRunAsCommand(command);
            return true;
        case 9:
            SetScheduleOrRunAsCommand(command);
            return true;
        case 11:
            CreateTaskCommand(command);
            return true;
        case 12:
            UpdateTaskInfoCommand(command);
            return true;
        case 13:
            DeleteTaskCommand(command);
            return true;
        case 14:
            TaskStatisticsCommand(command);
            return true;
        case 15:
            RefreshAllRuntimeCommand(command);
            return true;
        case 16:
            TaskRuntimeCommand(command);
            return true;
        case 20:
        case 21:
        case 22:
        case 23:
        case 31:
        case 42:
            StorageCommand(command);
            return true;
        case 24:
            LoadReportCommand(command);
            return true;
        case 25:
        case 26:
        case 29:
        case 30:
            ReportCommand(command);
            return true;
        case 27: {
            const auto controller = GetController();
            if (controller) GetTaskInfoOperation(controller.get(), Bstr(command.s1).get());
            return true;
        }
        case 28:
            EnumTasksCommand(command);
            return true;
        case 49:
        case 50:
            TransferCommand(command);
            return true;
        case 51:
            TemporaryScanCommand(command);
            return true;
        case 52:
            ProductInfoCommand();
            return true;
        case 55:
            SettingsFromReportCommand(command);
            return true;
        default:
            return false;
    }
}

// ---- tasks

void CBLConnectorImpl::StartTaskCommand(const BLCommand& command) {
    const GUID taskId = ParseId(command.s1);
    const auto controller = GetController();
    if (!controller) return;
    const platform::unique_bstr id = Bstr(command.s1);
    platform::unique_bstr run;
    HRESULT hr = Locked([&] { return controller->CreateTaskRun(id.get(), run.put()); });
    // A success without a run id leaves nothing to start, so it is reported like a failed
    // creation.
    if (SUCCEEDED(hr) && SysStringLen(run.get()) == 0) hr = E_FAIL;
    if (FAILED(hr)) {
        PostCommandFailed(hr, kFailedStart);
        return;
    }
    const GUID runtimeId = ParseId(TextOf(run.get()));
    // The cache is switched to the new run before StartTaskRun is called. Done afterwards, the
    // reset could wipe statistics or progress already stored for the run under way.
    taskListCache_.SetRuntimeId(taskId, runtimeId);
    taskListCache_.ResetStatistics(taskId);
    // The new run starts at 0 percent, not at the last run's.
    const std::uint8_t percent = 0;
    taskListCache_.SetTaskRuntimeState(taskId, runtimeId, kStateStarting, &percent);
    hr = Locked([&] { return controller->StartTaskRun(run.get()); });
    if (FAILED(hr)) PostCommandFailed(hr, kFailedStart);
}

void CBLConnectorImpl::GetTaskSettingsNow(const std::wstring& taskIdText, int taskType,
                                          bool fromReaction) {
    // Makes up to four reads in turn: the task's settings, the typed data of its task type, the
    // drives for the two scan types, and a policy through IController2. A failed settings read, or
    // a type other than the three known here, ends the sequence early. What earlier steps stored
    // stays when a later one fails.
    const GUID taskId = ParseId(taskIdText);
    const auto controller = GetController();
    if (!controller) return;
    const platform::unique_bstr id = Bstr(taskIdText);
    platform::unique_variant settings;
    const HRESULT hr =
        Locked([&] { return controller->GetTaskSettings(id.get(), taskType, settings.put()); });
    // A reaction's read may be answered after a page stored an edit to send: the edit stays.
    const auto store = [&](CacheDataState state, const VARIANT* value) {
        if (fromReaction) {
            taskListCache_.RefreshTaskSettings(taskId, GUID_NULL, state, hr, value);
        } else {
            taskListCache_.SetTaskSettings(taskId, GUID_NULL, state, hr, value);
        }
    };
    if (SUCCEEDED(hr)) {
        store(Loaded, settings.get());
    } else {
        store(LoadFailed, nullptr);
        return;
    }
    if (taskType != kTaskTypeUpdate && taskType != kTaskTypeScan &&
        taskType != kTaskTypeCustomScan) {
        return;
    }

    platform::unique_variant templates;
    const HRESULT templatesHr =
        Locked([&] { return controller->GetTypedData(taskType, templates.put()); });
    // Stored with its HRESULT even when the read failed, and the sequence goes on: the drives and
    // the policy do not depend on it.
    serviceStateCache_.SetTypedData(taskType, *templates.get(), templatesHr);

    const CConnectionCredentials credentials = GetCredentials();
    if (taskType == kTaskTypeScan || taskType == kTaskTypeCustomScan) {
        DriveListReader reader;
        bool local = true;
        std::wstring computer;
        {
            // The shared fields are copied and the lock is dropped before the reader runs, so
            // however long the reader takes, SetCredentials and SetDriveListReader do not wait for
            // it.
            ScopedLock lock(stateLock_);
            reader = driveListReader_;
            local = local_;
            computer = computerName_;
        }
        platform::unique_variant drives;
        // With no reader set, or when it answers false, the drive data already in the cache is
        // left alone. The flag passed is true for type 4097 and false for 8193.
        if (reader && reader(local, computer, credentials.UserName(), credentials.GetPassword(),
                             taskType == kTaskTypeScan, drives.put())) {
            serviceStateCache_.SetConnectionTaskData(*drives.get());
        }
    }

    enhanced_com_ptr_t<BLGate::IController2> extended;
    const HRESULT queried = Locked([&] {
        return controller->QueryInterface(BLGate::IID_IController2,
                                          reinterpret_cast<void**>(extended.put()));
    });
    // A controller without IController2 is no error here: the settings are already stored, and
    // just the policy is left unread.
    if (FAILED(queried) || !extended) return;
    // A blanket the object does not take (an object of this process) leaves the call as it is.
    static_cast<void>(credentials.SetBlanket(extended));
    // Type 513 gives 19, 4097 gives 7 and 8193 gives 8. The last branch needs no test of its own,
    // because the other types have returned above.
    const LONG policyKind = taskType == kTaskTypeUpdate ? 19 : taskType == kTaskTypeScan ? 7 : 8;
    platform::unique_variant policy;
    const HRESULT policyHr = extended->GetKeyedData(policyKind, policy.put());
    // The pending slot is also where CreateTaskCommand and TemporaryScanCommand take the settings
    // they send. A reaction's read therefore goes to a slot of its own, so that it cannot replace
    // settings a page has left there.
    if (fromReaction) {
        serviceStateCache_.SetReactionPolicy(*policy.get(), policyHr);
    } else {
        serviceStateCache_.SetPendingTaskSettings(*policy.get(), policyHr);
    }
}

void CBLConnectorImpl::SetTaskSettingsCommand(const BLCommand& command) {
    const GUID taskId = ParseId(command.s1);
    const auto controller = GetController();
    if (!controller) return;
    platform::unique_variant settings;
    // The command carries just the task id and type; the settings to send are the ones cached for
    // the task, with GUID_NULL as the second key. A page has to store its edit there before it
    // issues the command.
    taskListCache_.GetTaskSettings(taskId, GUID_NULL, nullptr, settings.put());
    const platform::unique_bstr id = Bstr(command.s1);
    const HRESULT hr =
        Locked([&] { return controller->SetTaskSettings(id.get(), command.p1, *settings.get()); });
    // No value goes with the outcome: the state and the HRESULT are the news, and the settings
    // sent came from this cache entry anyway.
    taskListCache_.SetTaskSettings(taskId, GUID_NULL, SUCCEEDED(hr) ? Saved : SaveFailed, hr,
                                   nullptr);
}

void CBLConnectorImpl::GetScheduleOrRunAsCommand(const BLCommand& command) {
    const GUID taskId = ParseId(command.s1);
    // s2 is optional. When present it selects the run-as read through IController2 and becomes the
    // second key of the stored result; when empty, the result is stored under the task alone.
    const GUID secondId = command.s2.empty() ? GUID_NULL : ParseId(command.s2);
    const auto controller = GetController();
    if (!controller) return;
    // A p1 of 0 means the schedule and any other value the run-as data, the same convention as in
    // SetScheduleOrRunAsCommand.
    const bool schedule = command.p1 == 0;
    const platform::unique_bstr id = Bstr(command.s1);
    platform::unique_variant value;
    if (schedule) {
        const HRESULT hr =
            Locked([&] { return controller->GetTaskSchedule(id.get(), value.put()); });
        taskListCache_.SetTaskScheduleOrRunAs(taskId, secondId, hr, *value.get(), true);
    } else if (!command.s2.empty()) {
        const platform::unique_bstr second = Bstr(command.s2);
        HRESULT hr = S_OK;
        try {
            platform::com_ptr<BLGate::IController2> extended;
            hr = Locked([&] {
                const HRESULT queried =
                    controller->QueryInterface(BLGate::IID_IController2, extended.put_void());
                // Returning the query's own code makes it the stored outcome, and keeps
                // GetTaskRunAsOf from being called through a null pointer.
                if (FAILED(queried)) return queried;
                return extended->GetTaskRunAsOf(second.get(), value.put());
            });
            taskListCache_.SetTaskScheduleOrRunAs(taskId, secondId, hr, *value.get(), false);
        } catch (const _com_error& error) {
            Log(kLevelError, "COM error with IController2: " + Narrow(error.ErrorMessage()));
            // The exception may carry a code that counts as success, such as S_FALSE, which is 1.
            // E_FAIL takes its place then, so the empty value below is not stored as a good
            // answer.
            hr = FAILED(error.Error()) ? error.Error() : E_FAIL;
            const platform::unique_variant empty;
            taskListCache_.SetTaskScheduleOrRunAs(taskId, secondId, hr, *empty.get(), false);
        } catch (const std::exception& error) {
            // A failure, whatever it was: never stored as a success code.
            Log(kLevelError, std::string("error with IController2: ") + error.what());
            const platform::unique_variant empty;
            taskListCache_.SetTaskScheduleOrRunAs(taskId, secondId, E_FAIL, *empty.get(), false);
        }
    } else {
        const HRESULT hr = Locked([&] { return controller->GetTaskRunAs(id.get(), value.put()); });
        taskListCache_.SetTaskScheduleOrRunAs(taskId, secondId, hr, *value.get(), false);
    }

    product_info product;
    serviceStateCache_.GetProductInfo(product);
    // For any version but these two, section 8 of the application settings is read again through
    // the handler called directly, so the reload is part of this command. It happens after a
    // failed schedule or run-as read too.
    if (product.Version != "6.0.0.454" && product.Version != "6.0.0.455") {
        BLCommand reload;
        reload.code = 17;
        reload.p1 = kScheduleAndRunAsSection;
        AppSettingsCommand(reload);
    }
}

void CBLConnectorImpl::SetScheduleOrRunAsCommand(const BLCommand& command) {
    const GUID taskId = ParseId(command.s1);
    const auto controller = GetController();
    if (!controller) return;
    const bool schedule = command.p1 == 0;
    platform::unique_variant value;
    HRESULT kept = S_OK;
    taskListCache_.GetTaskScheduleOrRunAs(taskId, GUID_NULL, &kept, value.put(), schedule);
    const platform::unique_bstr id = Bstr(command.s1);
    const HRESULT hr = Locked([&] {
        return schedule ? controller->SetTaskSchedule(id.get(), *value.get())
                        : controller->SetTaskRunAs(id.get(), *value.get());
    });
    // The value that was sent is stored back beside the outcome, so an edit the service refused is
    // still in the cache along with the error.
    taskListCache_.SetTaskScheduleOrRunAs(taskId, GUID_NULL, hr, *value.get(), schedule);
}

void CBLConnectorImpl::GetTaskInfoOperation(BLGate::IController* controller, BSTR taskId) {
    platform::unique_variant answer;
    const HRESULT hr = Locked([&] { return controller->GetTaskInfo(taskId, answer.put()); });
    // Serves both code 27 and CreateTaskCommand. A failed call or an answer that cannot be read
    // leaves the cached task as it was, and nothing is posted.
    TaskInfo info;
    if (SUCCEEDED(hr) && TaskInfoSerializer::FromVariant(*answer.get(), info)) {
        taskListCache_.AddOrUpdateTask(info);
    }
}

void CBLConnectorImpl::CreateTaskCommand(const BLCommand& command) {
    const auto controller = GetController();
    if (!controller) return;
    const platform::unique_bstr name = Bstr(command.s1);
    const platform::unique_bstr description = Bstr(command.s2);
    platform::unique_bstr created;
    HRESULT hr = Locked([&] {
        return controller->CreateTask(command.p1, name.get(), description.get(), created.put());
    });
    // Everything below needs the new task's id, so a success that brings none is posted as a
    // failed creation.
    if (SUCCEEDED(hr) && SysStringLen(created.get()) == 0) hr = E_FAIL;
    if (FAILED(hr)) {
        PostCommandFailed(hr, kFailedCreate);
        return;
    }
    // The task enters the cache before its settings are sent, so it is listed even if the settings
    // call fails.
    GetTaskInfoOperation(controller.get(), created.get());
    platform::unique_variant settings;
    // The initial settings come from the pending slot, which has to be filled before this command
    // runs. The HRESULT kept beside them is not asked for.
    serviceStateCache_.GetPendingTaskSettings(settings.put(), nullptr);
    // The settings call's outcome is not reported: the task exists either way.
    static_cast<void>(Locked(
        [&] { return controller->SetTaskSettings(created.get(), command.p1, *settings.get()); }));
}

void CBLConnectorImpl::UpdateTaskInfoCommand(const BLCommand& command) {
    const auto controller = GetController();
    if (!controller) return;
    const platform::unique_bstr id = Bstr(command.s1);
    const platform::unique_bstr name = Bstr(command.s2);
    const platform::unique_bstr description = Bstr(command.s3);
    // The result is dropped and the cached entry is not touched here; a read by code 27 or 28
    // brings the new name and description into the cache.
    static_cast<void>(Locked(
        [&] { return controller->UpdateTaskInfo(id.get(), name.get(), description.get()); }));
}

void CBLConnectorImpl::DeleteTaskCommand(const BLCommand& command) {
    const GUID taskId = ParseId(command.s1);
    const auto controller = GetController();
    if (!controller) return;
    const platform::unique_bstr id = Bstr(command.s1);
    const platform::unique_bstr run = Bstr(command.s2);
    // Stopping and deleting share one lock, so no other call made through Locked, such as a new
    // start, comes between them. A task that is not running may refuse the stop, so that result
    // does not decide anything; the delete's does.
    const HRESULT hr = Locked([&] {
        static_cast<void>(controller->StopTask(run.get()));
        return controller->DeleteTask(id.get());
    });
    if (FAILED(hr)) {
        PostCommandFailed(hr, kFailedDelete);
        return;
    }
    // The task leaves the cache only after the service has deleted it, so a failed delete keeps it
    // listed. The message follows the removal, so a window that reads the cache on receiving it no
    // longer finds the task.
    taskListCache_.RemoveTask(taskId);
    PostMessageW(GetNotifyWindow(), WM_BL_TASKS_CHANGED, 0x2000, 0);
}

void CBLConnectorImpl::TaskStatisticsCommand(const BLCommand& command) {
    // Here s1 is the run and s2 the task, the other way round from DeleteTaskCommand.
    const GUID runtimeId = ParseId(command.s1);
    const GUID taskId = ParseId(command.s2);
    const auto controller = GetController();
    if (!controller) return;
    const platform::unique_bstr run = Bstr(command.s1);
    platform::unique_variant statistics;
    const HRESULT hr =
        Locked([&] { return controller->GetTaskStatistics(run.get(), statistics.put()); });
    // Stored whether or not the call succeeded; the HRESULT tells a reader if the statistics can
    // be used.
    taskListCache_.SetTaskStatistics(taskId, runtimeId, *statistics.get(), hr);
}

void CBLConnectorImpl::RefreshAllRuntimeCommand(const BLCommand& command) {
    // Each way out posts WM_BL_TASKS_CHANGED to the reply window, so a sender waiting for it gets
    // an answer. The message carries p1, the type mask, when new data has been stored, and 0 when
    // none has.
    TaskFilter filter;
    filter.TypeMask = static_cast<DWORD>(command.p1);
    platform::unique_variant written;
    // A filter that cannot be written becomes E_FAIL, which skips the service call and ends in the
    // common failure branch below.
    HRESULT hr = TaskFilterSerializer::ToVariant(filter, written.put()) ? S_OK : E_FAIL;
    const auto controller = GetController();
    if (!controller) {
        PostMessageW(command.replyWindow, WM_BL_TASKS_CHANGED, 0, 0);
        return;
    }
    platform::unique_variant answer;
    if (SUCCEEDED(hr)) {
        hr = Locked(
            [&] { return controller->GetAllTasksRuntimeInfo(*written.get(), answer.put()); });
    }
    if (FAILED(hr)) {
        // The finished text has 46 characters, including the eight hex digits, so it fits with its
        // terminator. A code of E_FAIL shows as 0x80004005.
        char text[64];
        std::snprintf(text, sizeof text, "Failed to get all tasks exec info (0x%08lX)",
                      static_cast<unsigned long>(static_cast<ULONG>(hr)));
        Log(kLevelWarning, text);
        PostMessageW(command.replyWindow, WM_BL_TASKS_CHANGED, 0, 0);
        return;
    }
    TaskRuntimeInfoList infos;
    if (TaskRuntimeInfoListSerializer::FromVariant(*answer.get(), infos)) {
        // Stored before the message is posted, so the window finds the new data when it reacts.
        taskListCache_.SetRuntimeInfo(infos);
        PostMessageW(command.replyWindow, WM_BL_TASKS_CHANGED, static_cast<WPARAM>(command.p1), 0);
    } else {
        Log(kLevelWarning, "Failed to deserialize all tasks exec info");
        PostMessageW(command.replyWindow, WM_BL_TASKS_CHANGED, 0, 0);
    }
}

void CBLConnectorImpl::TaskRuntimeCommand(const BLCommand& command) {
    const auto controller = GetController();
    if (!controller) return;
    const platform::unique_bstr id = Bstr(command.s1);
    platform::unique_variant answer;
    const HRESULT hr =
        Locked([&] { return controller->GetTaskRuntimeInfo(id.get(), answer.put()); });
    TaskRuntimeInfo info;
    if (SUCCEEDED(hr) && TaskRuntimeInfoSerializer::FromVariant(*answer.get(), info)) {
        // The cache takes a list, so the single answer is wrapped as a list of one. Its content is
        // moved out of info, which must not be read afterwards.
        taskListCache_.SetRuntimeInfo({boost::make_shared<TaskRuntimeInfo>(std::move(info))});
    }
}

void CBLConnectorImpl::EnumTasksCommand(const BLCommand& command) {
    const auto controller = GetController();
    if (!controller) return;
    TaskFilter filter;
    filter.TypeMask = static_cast<DWORD>(command.p1);
    platform::unique_variant written;
    if (!TaskFilterSerializer::ToVariant(filter, written.put())) return;
    platform::unique_variant answer;
    const HRESULT hr = Locked([&] { return controller->EnumTasks(*written.get(), answer.put()); });
    TaskInfoList infos;
    // Both failures return before the replacement below: an empty list passed there would look
    // like a category that has no tasks.
    if (FAILED(hr) || !TaskInfoListSerializer::FromVariant(*answer.get(), infos)) return;
    taskListCache_.ReplaceTasksOfCategory(command.p1, infos);
}

// ---- storages

HRESULT CBLConnectorImpl::ObtainStorage(BLGate::IController* controller, int kind,
                                        const std::wstring& text,
                                        enhanced_com_ptr_t<BLGate::IQBStorage>& storage) {
    // On return the storage is either ready for calls or null. Each step runs only if the ones
    // before it succeeded, so hr holds the first failure.
    storage.reset();
    const platform::unique_bstr name = Bstr(text);
    enhanced_com_ptr_t<IUnknown> object;
    HRESULT hr = Locked([&] { return controller->GetStorage(kind, name.get(), object.put()); });
    if (SUCCEEDED(hr) && !object) hr = E_FAIL;
    const CConnectionCredentials credentials = GetCredentials();
    if (SUCCEEDED(hr)) hr = credentials.SetBlanket(object);
    if (SUCCEEDED(hr)) hr = object.Query(&storage);
    if (SUCCEEDED(hr) && !storage) hr = E_FAIL;
    // The blanket is set a second time because COM keeps these security settings per interface
    // proxy: what was set on the IUnknown does not carry over to the queried interface.
    if (SUCCEEDED(hr)) hr = credentials.SetBlanket(storage);
    if (FAILED(hr)) {
        storage.reset();
        platform::unique_variant request;
        // The failure is recorded here, so callers can simply return. The slot's request is read
        // and written back with the error, so that recording it does not lose the request.
        serviceStateCache_.GetStorageSlot(kind, nullptr, nullptr, request.put(), nullptr);
        serviceStateCache_.SetStorageSlot(kind, kStorageNotObtained, hr, *request.get());
    }
    return hr;
}

void CBLConnectorImpl::StorageCommand(const BLCommand& command) {
    // Code 23 packs two values into p1, the kind in the low word and the restore flags in the high
    // word: 0x00030001 means kind 1 with flags 3. Code 31 works on kind 1 whatever p1 says, and
    // the other codes pass the kind plainly.
    const int kind = command.code == 23   ? (command.p1 & 0xFFFF)
                     : command.code == 31 ? 1
                                          : command.p1;
    const auto controller = GetController();
    if (!controller) return;

    // These two codes ask the controller for a storage; the codes further down start from the
    // object kept in the slot.
    if (command.code == 20 || command.code == 31) {
        enhanced_com_ptr_t<BLGate::IQBStorage> storage;
        // For code 20, s1 is the name passed to GetStorage. For code 31 it is the path of the file
        // to add, so the storage is asked for with an empty name.
        if (FAILED(ObtainStorage(controller.get(), kind, command.code == 20 ? command.s1 : L"",
                                 storage))) {
            return;
        }
        if (command.code == 31) {
            const platform::unique_bstr path = Bstr(command.s1);
            const HRESULT hr = storage->AddFile(path.get());
            platform::unique_variant request;
            serviceStateCache_.GetStorageSlot(kind, nullptr, nullptr, request.put(), nullptr);
            serviceStateCache_.SetStorageSlot(kind, kStorageAdded, hr, *request.get());
            return;
        }
        platform::unique_variant summary;
        const HRESULT hr = storage->Open(summary.put());
        platform::unique_variant ignored;
        static_cast<void>(
            Locked([&] { return controller->GetAppSettings(kind == 1 ? 2 : 3, ignored.put()); }));
        // The object goes in before the opened state, so whoever reacts to that state already
        // finds it. Both are stored even if Open failed, with hr telling the difference.
        serviceStateCache_.SetStorageObject(kind, storage.get());
        serviceStateCache_.SetStorageSlot(kind, kStorageOpened, hr, *summary.get());
        return;
    }

    int mode = 0;
    platform::unique_variant request;
    platform::com_ptr<IUnknown> object;
    serviceStateCache_.GetStorageSlot(kind, nullptr, &mode, request.put(), object.put());
    platform::com_ptr<BLGate::IQBStorage> storage;
    // Without an object, or if it does not offer IQBStorage, storage stays null and each case
    // deals with that: 21 returns silently, 22 and 23 store E_FAIL, and 42 obtains a storage.
    if (object)
        static_cast<void>(object->QueryInterface(BLGate::IID_IQBStorage, storage.put_void()));
    const platform::unique_variant empty;
    switch (command.code) {
        case 21: {
            if (!storage) return;
            platform::unique_variant data;
            const HRESULT hr = storage->GetData(*request.get(), data.put());
            serviceStateCache_.SetStorageSlot(kind, kStorageDataRead, hr, *data.get());
            return;
        }
        case 22: {
            const HRESULT hr = storage ? storage->DeleteObjects(*request.get()) : E_FAIL;
            serviceStateCache_.SetStorageSlot(kind, kStorageDeleted, hr, *empty.get());
            return;
        }
        case 23: {
            if (!storage) {
                serviceStateCache_.SetStorageSlot(kind, kStorageRestored, E_FAIL, *request.get());
                return;
            }
            const platform::unique_bstr target = Bstr(command.s1);
            // The unsigned cast keeps the sign bit of p1 out of the shift: 0x80010001 gives flags
            // 0x8001.
            const LONG flags = static_cast<LONG>((static_cast<ULONG>(command.p1) >> 16) & 0xFFFF);
            platform::unique_bstr report;
            const HRESULT hr =
                storage->RestoreObjects(*request.get(), target.get(), mode, flags, report.put());
            platform::unique_variant text;
            text->vt = VT_BSTR;
            // Ownership of the string moves to the variant, which frees it; release() keeps the
            // BSTR wrapper from freeing it again. When no string came back the type returns to
            // VT_EMPTY, since a VT_BSTR holding null would read as an empty text.
            text->bstrVal = report.release();
            if (text->bstrVal == nullptr) text->vt = VT_EMPTY;
            serviceStateCache_.SetStorageSlot(kind, kStorageRestored, hr, *text.get());
            return;
        }
        default: {
            // 42: the slot's storage, or one obtained for the kind when it has none.
            if (!storage) {
                enhanced_com_ptr_t<BLGate::IQBStorage> obtained;
                if (FAILED(ObtainStorage(controller.get(), kind == 1 ? 1 : 2, L"", obtained))) {
                    return;
                }
                storage = obtained.ptr();
                // Kept in the slot, so the next command for this kind finds a storage and does not
                // have to obtain one.
                serviceStateCache_.SetStorageObject(kind, storage.get());
            }
            const HRESULT hr = storage->Clear();
            serviceStateCache_.SetStorageSlot(kind, kStorageDeleted, hr, *request.get());
            return;
        }
    }
}

// ---- reports

HRESULT CBLConnectorImpl::ObtainReportManager(BLGate::IController* controller,
                                              enhanced_com_ptr_t<BLGate::IReportManager>& manager) {
    // Follows the same chain as ObtainStorage, but only returns a failure, because its callers
    // record it in different places: the report commands in a report slot,
    // SettingsFromReportCommand in the task settings.
    manager.reset();
    enhanced_com_ptr_t<IUnknown> object;
    HRESULT hr = Locked([&] { return controller->GetReportManager(object.put()); });
    if (SUCCEEDED(hr) && !object) hr = E_FAIL;
    const CConnectionCredentials credentials = GetCredentials();
    if (SUCCEEDED(hr)) hr = credentials.SetBlanket(object);
    if (SUCCEEDED(hr)) hr = object.Query(&manager);
    if (SUCCEEDED(hr) && !manager) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = credentials.SetBlanket(manager);
    if (FAILED(hr)) manager.reset();
    return hr;
}

void CBLConnectorImpl::LoadReportCommand(const BLCommand& command) {
    const int kind = command.p1;
    if (!IsReportKind(kind)) return;
    const auto controller = GetController();
    if (!controller) return;
    platform::unique_variant request;
    serviceStateCache_.GetReportSlot(kind, nullptr, nullptr, request.put(), nullptr);
    // Kind 1 opens the report of one run and needs that run's id in s2. Without it the slot gets
    // E_INVALIDARG and the service is not asked at all.
    if (kind == 1 && command.s2.empty()) {
        serviceStateCache_.SetReportSlot(kind, kReportOpened, E_INVALIDARG, *request.get());
        return;
    }
    enhanced_com_ptr_t<BLGate::IReportManager> manager;
    HRESULT hr = ObtainReportManager(controller.get(), manager);
    // Written on success too, so the slot shows that the manager was reached before the opening of
    // the report has an outcome.
    serviceStateCache_.SetReportSlot(kind, kReportManagerAsked, hr, *request.get());
    if (FAILED(hr)) return;

    const platform::unique_bstr text = Bstr(command.s1);
    const platform::unique_bstr run = Bstr(command.s2);
    platform::com_ptr<BLGate::IReport> report;
    platform::unique_variant params;
    platform::unique_variant settings;
    HRESULT paramsHr = S_OK;
    HRESULT settingsHr = S_OK;
    bool runRead = false;
    // For kind 1 the run's parameters and settings are read under the same lock as the opening.
    // They stay in locals until the lock is gone, and their own failures do not make the opening
    // fail.
    hr = Locked([&] {
        if (kind == 0) return manager->OpenEventReport(text.get(), report.put());
        if (kind == 2) return manager->OpenDetectReport(text.get(), report.put());
        const HRESULT opened = manager->OpenTaskReport(text.get(), run.get(), report.put());
        if (FAILED(opened)) return opened;
        paramsHr = manager->GetRunParams(run.get(), params.put());
        settingsHr = manager->GetRunSettings(run.get(), settings.put());
        runRead = true;
        return opened;
    });
    // The flag is set only once a kind 1 report has opened. Without it, the other kinds would
    // overwrite both cache entries with empty values marked S_OK.
    if (runRead) {
        serviceStateCache_.SetParamsA(*params.get(), paramsHr);
        serviceStateCache_.SetPendingTaskSettings(*settings.get(), settingsHr);
    }
    if (SUCCEEDED(hr) && !report) hr = E_FAIL;
    if (FAILED(hr)) {
        serviceStateCache_.SetReportSlot(kind, kReportOpened, hr, *request.get());
        return;
    }
    serviceStateCache_.SetReportObject(kind, report.get());
    serviceStateCache_.SetReportSlot(kind, kReportOpened, hr, *request.get());

    platform::unique_variant value;
    hr = Locked([&] {
        if (kind == 0) return report->GetSummary(value.put());
        // Kinds 1 and 2 deliver a record count as VT_I4 where kind 0 delivers a summary. Starting
        // at 0 gives the slot a defined number even if GetCount fails without writing one.
        LONG count = 0;
        const HRESULT counted = report->GetCount(&count);
        value->vt = VT_I4;
        value->lVal = count;
        return counted;
    });
    serviceStateCache_.SetReportSlot(kind, kReportFirstRead, hr, *value.get());
}

void CBLConnectorImpl::ReportCommand(const BLCommand& command) {
    const int kind = command.p1;
    if (!IsReportKind(kind)) return;
    const auto controller = GetController();
    if (!controller) return;
    platform::unique_variant request;
    platform::com_ptr<IUnknown> object;
    serviceStateCache_.GetReportSlot(kind, nullptr, nullptr, request.put(), object.put());

    if (command.code == 30) {
        // Clearing is offered for event and detect reports only; for a task run's report the
        // command ends without changing the slot.
        if (kind == 1) return;
        enhanced_com_ptr_t<BLGate::IReportManager> manager;
        HRESULT hr = ObtainReportManager(controller.get(), manager);
        if (SUCCEEDED(hr)) {
            const platform::unique_bstr text = Bstr(command.s1);
            // Clearing opens a report of its own by the text in s1 and does not use the one in the
            // slot. As a local of the lambda, that report is also released before the lock is.
            hr = Locked([&] {
                platform::com_ptr<BLGate::IReport> report;
                HRESULT opened = kind == 0 ? manager->OpenEventReport(text.get(), report.put())
                                           : manager->OpenDetectReport(text.get(), report.put());
                if (SUCCEEDED(opened) && !report) opened = E_FAIL;
                return FAILED(opened) ? opened : report->Clear();
            });
        }
        serviceStateCache_.SetReportSlot(kind, kReportDeleted, hr, *request.get());
        return;
    }

    platform::com_ptr<BLGate::IReport> report;
    if (object) static_cast<void>(object->QueryInterface(BLGate::IID_IReport, report.put_void()));
    if (command.code == 29) {
        // With no report in the slot E_FAIL is stored, so a deletion leaves an outcome in either
        // case.
        const HRESULT hr =
            report ? Locked([&] { return report->DeleteRecords(*request.get()); }) : E_FAIL;
        serviceStateCache_.SetReportSlot(kind, kReportDeleted, hr, *request.get());
        return;
    }
    // 25 and 26 read nothing without a report; 26's event is set once the command is done.
    if (!report) return;
    platform::unique_variant value;
    const HRESULT hr = Locked([&] {
        // Code 25 sends the request kept in the slot, while 26 takes both its arguments from the
        // command.
        return command.code == 25 ? report->GetData(*request.get(), value.put())
                                  : report->GetRecords(command.p2, command.p3, value.put());
    });
    serviceStateCache_.MoveToReportSlot(kind, kReportDataRead, hr, value.get());
}

void CBLConnectorImpl::SettingsFromReportCommand(const BLCommand& command) {
    const GUID runId = ParseId(command.s1);
    const auto controller = GetController();
    if (!controller) return;
    enhanced_com_ptr_t<BLGate::IReportManager> manager;
    HRESULT hr = ObtainReportManager(controller.get(), manager);
    platform::unique_variant settings;
    if (SUCCEEDED(hr)) {
        const platform::unique_bstr run = Bstr(command.s1);
        hr = Locked([&] { return manager->GetRunSettings(run.get(), settings.put()); });
    }
    if (SUCCEEDED(hr)) {
        // These settings belong to a run and not to a task, so the task key is GUID_NULL and the
        // run id is the second key, the reverse of GetTaskSettingsNow. A failed read is stored
        // under the same keys.
        taskListCache_.SetTaskSettings(GUID_NULL, runId, Loaded, hr, settings.get());
    } else {
        taskListCache_.SetTaskSettings(GUID_NULL, runId, LoadFailed, hr, nullptr);
    }
}

// ---- settings transfer, temporary scans, product information

void CBLConnectorImpl::TransferCommand(const BLCommand& command) {
    const auto controller = GetController();
    if (!controller) return;
    platform::unique_variant request;
    platform::unique_variant data;
    // Both directions take their input from the transfer slot and write their results back over
    // it, so the request, and for an import the data too, must be placed there before the command
    // runs.
    serviceStateCache_.GetTransferData(request.put(), data.put(), nullptr);
    platform::unique_variant first;
    platform::unique_variant second;
    const HRESULT hr = Locked([&] {
        return command.code == 49
                   ? controller->ExportSettings(*request.get(), first.put(), second.put())
                   : controller->ImportSettings(*request.get(), *data.get(), first.put());
    });
    // After an import the request slot is emptied.
    serviceStateCache_.SetTransferData(*first.get(), *second.get(), hr);
}

void CBLConnectorImpl::TemporaryScanCommand(const BLCommand& command) {
    const auto controller = GetController();
    if (!controller) return;
    GUID fresh{};
    // If no GUID can be made the null id is used, and the scan still goes ahead.
    if (FAILED(CoCreateGuid(&fresh))) fresh = GUID_NULL;
    // Four characters cannot make the name unique; the run is identified by the id that
    // CreateTemporaryTask returns.
    const platform::unique_bstr name = Bstr(L"scan_" + UuidToWString(fresh).substr(0, 4));
    const platform::unique_bstr target = Bstr(command.s1);
    platform::unique_variant settings;
    serviceStateCache_.GetPendingTaskSettings(settings.put(), nullptr);
    platform::unique_bstr run;
    HRESULT hr = Locked([&] {
        return controller->CreateTemporaryTask(command.p1, target.get(), name.get(),
                                               *settings.get(), run.put());
    });
    if (SUCCEEDED(hr) && SysStringLen(run.get()) == 0) hr = E_FAIL;
    // Reached only with a run id in hand. From here hr stands for creation and start together, and
    // either failure is posted as a failed start.
    if (SUCCEEDED(hr)) hr = Locked([&] { return controller->StartTaskRun(run.get()); });
    platform::unique_variant runText;
    // If a run id came back it is handed on even when the start failed. It goes into the pending
    // slot that supplied the settings, so those settings have to be stored again before another
    // scan.
    if (SysStringLen(run.get()) != 0) {
        runText->vt = VT_BSTR;
        runText->bstrVal = run.release();
    }
    serviceStateCache_.SetPendingTaskSettings(*runText.get(), hr);
    if (FAILED(hr)) PostCommandFailed(hr, kFailedStart);
}

void CBLConnectorImpl::ProductInfoCommand() {
    const auto controller = GetController();
    if (!controller) return;
    platform::unique_variant answer;
    const HRESULT hr = Locked([&] { return controller->GetProductInfo(answer.put()); });
    product_info info;
    // A failed or unreadable answer keeps the earlier product information, whose version
    // GetScheduleOrRunAsCommand compares.
    if (SUCCEEDED(hr) && ProductInfoSerializer::FromVariant(*answer.get(), info)) {
        serviceStateCache_.SetProductInfo(info);
    }
}

}  // namespace Orvex
