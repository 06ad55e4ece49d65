// The connector's event sink: events are decoded on the caller's thread and reacted to in their
// order on the reaction thread, which calls the service under the service lock like the worker.
#include "command_support.h"

#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "connector/messages.h"
#include "datastruct/task_info_ser.h"
#include "events/event_from_variant.h"
#include "logging/log_manager.h"

#include "com/objbase.h"
#include "user/message.h"

#include <exception>
#include <string>
#include <utility>

namespace Orvex {

using detail::Bstr;

namespace {

// Queues decoded service events and replays them one at a time on a thread started by the first
// event. OnEvent appends to reactions_; ReactionLoop takes the front event and dispatches it
// through Accept to the matching Visit, which refreshes cached data and, for some events, then
// posts a message to the notify window. reactionLock_ guards the queue, the stopping flag and the
// count of unfinished reactions, but is not held while a reaction runs, so events can still arrive
// during a slow service call. The destructor drops queued events and joins the thread.
constexpr int kLevelNotice = 400;
constexpr int kLevelError = 200;
constexpr LONG kStateCompleted = 5;
constexpr LONG kStateFailed = 11;
constexpr LONG kStateStopped = 12;

void Log(int level, const std::string& text) noexcept {
    try {
        if (logging::log_manager::enabled_.load() == 0) return;
        logging::log_manager::default_manager().get_logger("gui").log(level, text);
    } catch (...) {
        // Logging never stops a reaction.
    }
}

bool IsNil(const GUID& id) { return id == GUID_NULL; }

bool IsFinalState(LONG state) {
    return state == kStateCompleted || state == kStateFailed || state == kStateStopped;
}

// The first of the bits 0x1000, 0x2000, 0x4000, 0x8000, 0x100 of the type, else its bit 0x200.
LPARAM TaskGroup(int type) {
    // The order decides when several bits are set: 0x2001 gives 0x2000, but 0x3000 would give
    // 0x1000. Type 0 gives 0.
    for (const int bit : {0x1000, 0x2000, 0x4000, 0x8000, 0x100}) {
        if ((type & bit) != 0) return bit;
    }
    return type & 0x200;
}

// Leaves the apartment the thread entered, when it did.
class ApartmentGuard {
public:
    explicit ApartmentGuard(bool entered) noexcept : entered_(entered) {}
    ~ApartmentGuard() {
        if (entered_) CoUninitialize();
    }
    ApartmentGuard(const ApartmentGuard&) = delete;
    ApartmentGuard& operator=(const ApartmentGuard&) = delete;

private:
    bool entered_;
};

}  // namespace

// The flag is set under the lock so that the loop cannot miss it between testing its condition and
// going to sleep. A reaction already running is finished before join returns, so the destructor
// must not run on the reaction thread, which would be joining itself.
CBLConnectorImpl::~CBLConnectorImpl() {
    {
        std::scoped_lock lock(reactionLock_);
        reactionsStopping_ = true;
        reactions_.clear();
    }
    reactionChanged_.notify_all();
    if (reactionThread_.joinable()) reactionThread_.join();
}

// The sender gets S_OK even for an event that is dropped or cannot be decoded; failures go only to
// the log.
HRESULT CBLConnectorImpl::OnEvent(LONG eventType, VARIANT serializedEvent) noexcept {
    try {
        boost::shared_ptr<Events::Event> event =
            Events::EventFromVariant(eventType, serializedEvent);
        if (!event) return S_OK;  // a type without a class, or no byte array
        std::scoped_lock lock(reactionLock_);
        // Once the destructor has set the flag, no thread can be started behind its join.
        if (reactionsStopping_) return S_OK;
        // Started under the lock, so two simultaneous events cannot start two threads.
        if (!reactionThread_.joinable()) reactionThread_ = std::thread([this] { ReactionLoop(); });
        reactions_.push_back(std::move(event));
        ++reactionsUnfinished_;
        // Wakes all waiters because the loop and WaitForReactions share this condition variable,
        // and waking just one could pick the wrong one.
        reactionChanged_.notify_all();
    } catch (const std::exception& error) {
        Log(kLevelError, "Bad event " + std::to_string(eventType) + ": " + error.what());
    } catch (...) {
        Log(kLevelError, "Bad event " + std::to_string(eventType));
    }
    return S_OK;
}

// Covers queued events and the one being handled, since the count rises on queueing and falls only
// after the reaction. Called from inside a reaction it would block until the connector stops, as
// that reaction's own event still counts.
void CBLConnectorImpl::WaitForReactions() {
    std::unique_lock lock(reactionLock_);
    reactionChanged_.wait(lock, [&] { return reactionsUnfinished_ == 0 || reactionsStopping_; });
}

void CBLConnectorImpl::ReactionLoop() {
    // The reactions call the service as the worker does, from the multithreaded apartment.
    const bool initialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // S_FALSE, for a thread already in the apartment, also counts as success and needs its own
    // CoUninitialize; RPC_E_CHANGED_MODE does not.
    const ApartmentGuard apartment(initialized);
    for (;;) {
        boost::shared_ptr<Events::Event> event;
        {
            std::unique_lock lock(reactionLock_);
            reactionChanged_.wait(lock, [&] { return reactionsStopping_ || !reactions_.empty(); });
            // Stopping wins over queued events, which are then left unhandled.
            if (reactionsStopping_) return;
            event = std::move(reactions_.front());
            reactions_.pop_front();
        }
        try {
            // A class without a visitor here is dropped.
            static_cast<void>(event->Accept(static_cast<Events::EventVisitorBase*>(this)));
        } catch (const std::exception& error) {
            Log(kLevelError, std::string("Event reaction failed: ") + error.what());
        } catch (...) {
            Log(kLevelError, "Event reaction failed");
        }
        // Released before the count falls, so the loop no longer holds the event when
        // WaitForReactions returns.
        event.reset();
        {
            std::scoped_lock lock(reactionLock_);
            --reactionsUnfinished_;
        }
        reactionChanged_.notify_all();
    }
}

void CBLConnectorImpl::Visit(Events::TaskStateEvent& event) {
    const GUID taskId = event.GetTaskId();
    const GUID runtimeId = event.GetRuntimeId();
    const LONG state = event.GetNewState();
    const auto controller = GetController();
    if (!IsNil(taskId) && controller) {
        const platform::unique_bstr id = Bstr(UuidToWString(taskId));
        GetTaskInfoOperation(controller.get(), id.get());
    }
    // A result of 0 means that the cache has no entry to put the state on; the last branch then
    // asks the service for the run.
    int type = taskListCache_.SetTaskRuntimeState(taskId, runtimeId, state, nullptr);
    const HWND window = GetNotifyWindow();
    if ((type == 0x2001 || type == 0x2002) && IsFinalState(state)) {
        // Only a temporary task is removed and announced as a list change. For any other finished
        // task of these types this is false, and the state message at the end is posted instead.
        if (taskListCache_.RemoveTemporaryTask(runtimeId)) {
            Log(kLevelNotice, "Removing the temporary ODS task");
            PostMessageW(window, WM_BL_TASKS_CHANGED, 0x2000, 0);
            return;
        }
    } else if ((type == 0x4001 || type == 0x4004) && IsFinalState(state)) {
        // Product information is read again before either message goes out, whether or not the
        // task was temporary.
        ProductInfoCommand();
        if (taskListCache_.RemoveTemporaryTask(runtimeId)) {
            Log(kLevelNotice, "Removing the temporary Upd task");
            PostMessageW(window, WM_BL_TASKS_CHANGED, 0x4000, 0);
            return;
        }
    } else if (type == 0x4002 && IsFinalState(state)) {
        ProductInfoCommand();
    } else if (type == 0) {
        if (!controller) return;
        const platform::unique_bstr run = Bstr(UuidToWString(runtimeId));
        platform::unique_variant answer;
        HRESULT hr = S_OK;
        {
            // Held for the service call only; the answer is decoded and cached after the lock is
            // released.
            ScopedLock lock(serviceLock_);
            hr = controller->GetTaskInfoOfRun(run.get(), answer.put());
        }
        TaskInfo info;
        if (FAILED(hr) || !TaskInfoSerializer::FromVariant(*answer.get(), info)) return;
        taskListCache_.AddOrUpdateTask(info);
        // The first attempt found no entry, so the state is applied again now that the run's task
        // has been added. If the type is still 0, no message is posted.
        type = taskListCache_.SetTaskRuntimeState(taskId, runtimeId, state, nullptr);
        if (type == 0) return;
    }
    PostMessageW(window, WM_BL_TASK_STATE_CHANGED, static_cast<WPARAM>(type),
                 static_cast<LPARAM>(state));
}

void CBLConnectorImpl::Visit(Events::TaskStorageOperationEvent& event) {
    const GUID taskId = event.GetTaskId();
    TaskListEntry entry;
    // Read once, before the event changes the cache; a task that is not cached gives type 0 and
    // thus group 0.
    const int type = taskListCache_.GetTask(taskId, GUID_NULL, entry)
                         ? static_cast<int>(entry.Info.PersistentInfo.Type)
                         : 0;
    const LPARAM group = TaskGroup(type);
    const std::wstring idText = UuidToWString(taskId);
    const HWND window = GetNotifyWindow();
    const auto readInfo = [&] {
        const auto controller = GetController();
        if (!controller) return;
        const platform::unique_bstr id = Bstr(idText);
        GetTaskInfoOperation(controller.get(), id.get());
    };
    switch (event.GetOperation()) {
        case 1:
        case 3:
            readInfo();
            PostMessageW(window, WM_BL_TASK_CREATED, 0, group);
            break;
        case 2:
            PostMessageW(window, WM_BL_TASK_DELETED, 0,
                         taskListCache_.RemoveTask(taskId) ? 0x2000 : 0x4000);
            break;
        case 4:
            // The settings are read by type, so a task that is not cached is skipped without a
            // message.
            if (type == 0) break;
            GetTaskSettingsNow(idText, type, true);
            PostMessageW(window, WM_BL_TASK_INFO_CHANGED, 1, group);
            break;
        case 5:
            readInfo();
            PostMessageW(window, WM_BL_TASK_INFO_CHANGED, 0, group);
            break;
        case 6: {
            BLCommand runAs;
            runAs.code = 8;
            runAs.p1 = 1;
            runAs.s1 = idText;
            // Runs directly on the reaction thread instead of being pushed to the worker, so the
            // message below follows the read.
            GetScheduleOrRunAsCommand(runAs);
            PostMessageW(window, WM_BL_TASK_INFO_CHANGED, 0, group);
            break;
        }
        default:
            break;
    }
}

void CBLConnectorImpl::ReadAppSettingsSection(int section) {
    BLCommand read;
    read.code = 17;
    read.p1 = section;
    AppSettingsCommand(read);
}

void CBLConnectorImpl::Visit(Events::AppSettingsChangedEvent& event) {
    const LONG section = event.GetSectionId();
    // These sections are read again without telling the window; section 8 also posts a message.
    if (section == 2 || section == 3 || section == 5) {
        ReadAppSettingsSection(section);
    } else if (section == 8) {
        ReadAppSettingsSection(section);
        PostMessageW(GetNotifyWindow(), WM_BL_TASK_INFO_CHANGED, 0, 0);
    }
}

void CBLConnectorImpl::Visit(Events::StewardPolicyActivatedEvent& event) {
    switch (event.GetComponentId()) {
        case 13:
            ReadAppSettingsSection(8);
            PostMessageW(GetNotifyWindow(), WM_BL_TASK_INFO_CHANGED, 0, 0);
            break;
        case 7:
            // 4097 is 0x1001; 4102 and 4103 below are 0x1006 and 0x1007, so all three fall in the
            // 0x1000 group.
            GetTaskSettingsNow(L"00000000-0000-0000-0000-000000000001", 4097, true);
            break;
        case 20:
            GetTaskSettingsNow(L"00000000-0000-0000-0000-00000000000F", 4102, true);
            break;
        case 22:
            GetTaskSettingsNow(L"00000000-0000-0000-0000-000000000010", 4103, true);
            break;
        default:
            break;
    }
}

void CBLConnectorImpl::Visit(Events::StewardPolicyDeactivatedEvent& event) {
    // Components 7, 20 and 22, which trigger a settings read on activation, are ignored here.
    if (event.GetComponentId() != 13) return;
    ReadAppSettingsSection(8);
    PostMessageW(GetNotifyWindow(), WM_BL_TASK_INFO_CHANGED, 0, 0);
}

// The event's own content is not used; the product information is read anew.
void CBLConnectorImpl::Visit(Events::AppAlertStateChangedEvent&) { ProductInfoCommand(); }

}  // namespace Orvex
