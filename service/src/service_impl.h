// What the controller and listener objects share: the state in SQLite behind one lock, the
// task state machine, and the queue and thread that deliver events to the registered sinks.
#pragma once

#include "call_failures.h"
#include "database.h"
#include "records.h"
#include "reply_hold.h"
#include "reports.h"
#include "storage.h"

#include "blgate/interfaces.h"
#include "datastruct/task_filter.h"
#include "datastruct/task_info.h"
#include "events/event.h"
#include "service/service.h"

#include "com/owners.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Orvex::Service {

namespace detail {

// Task states as the console reads them.
enum TaskState : LONG {
    kNotRunning = 0,
    kStarting = 2,
    kRunning = 3,
    kStopping = 4,
    kStopped = 5,
    kPaused = 7,
    kResuming = 8,
    kFailed = 11,
    kCompleted = 12,
};

// One task as stored.
struct TaskRow {
    std::string id;  // the key; a temporary task has one of its own that is never sent
    LONG type = 0;
    LONG category = 2;
    std::wstring name;
    std::wstring alias;
    std::wstring description;
    std::int64_t created = 0;
    bool temporary = false;
    std::string runtime_id;  // the current or last run; empty before the first
    LONG state = kNotRunning;
    LONG previous_state = kNotRunning;
    LONG percent = 0;
    std::int64_t start_time = -1;
    std::int64_t finish_time = -1;
    std::string last_runtime_id;
    LONG last_state = kNotRunning;
    std::int64_t last_start = -1;
    std::int64_t last_finish = -1;
    std::int64_t last_completed = -1;
    LONG last_percent = 0;
    std::int64_t progress_ms = 0;  // run time before the current stretch
    std::int64_t resumed_at = -1;  // clock time the current stretch began; -1 when not running
};

// Which events of a listener its sinks receive.
struct ListenerFilter {
    std::mutex mutex;
    std::optional<std::vector<LONG>> types;  // empty optional: every type
    bool Admits(LONG type);
};

}  // namespace detail

struct Service::Impl : std::enable_shared_from_this<Service::Impl> {
    // How many of the latest events the journal keeps.
    static constexpr std::int64_t kJournalEvents = 10'000;

    explicit Impl(const ServiceOptions& options);
    ~Impl();

    // Opens the database and makes the first-start state; throws.
    void Initialize();
    void StopDelivery();

    // Runs body under the state lock in one transaction; the events it raised are journalled
    // in the same transaction and queued for delivery once it committed. The body's HRESULT,
    // E_OUTOFMEMORY, the meaning of a failed SQLite call (Database::Failed), or E_FAIL for what
    // else it threw; a failed body changes nothing.
    template <class Body>
    HRESULT Change(Body body) noexcept;
    // Runs body under the state lock without a transaction; its failures as Change's.
    template <class Body>
    HRESULT Read(Body body) noexcept;

    // ---- state, under the lock
    std::optional<detail::TaskRow> LoadTask(const std::string& id);
    std::optional<detail::TaskRow> LoadTaskByRuntime(const std::string& runtime_id);
    // By runtime id first, then by task id.
    std::optional<detail::TaskRow> LoadTaskByEither(const std::string& id);
    std::vector<detail::TaskRow> LoadTasks();
    // The tasks whose runs the clock moves: starting, running, stopping, resuming.
    std::vector<detail::TaskRow> LoadActiveTasks();
    void SaveTask(const detail::TaskRow& row);
    void DeleteTaskRow(const std::string& id);
    std::optional<detail::Bytes> TaskBlob(const std::string& id, const char* column);
    void SetTaskBlob(const std::string& id, const char* column, const detail::Bytes& value);
    std::optional<detail::Bytes> Meta(const std::string& key);
    void SetMeta(const std::string& key, const detail::Bytes& value);
    std::optional<detail::Bytes> Section(LONG section);
    void SetSection(LONG section, const detail::Bytes& value);
    // The refusal set for the section's next write, taken (S_OK when none).
    HRESULT TakeRefusedWrite(LONG section);
    // The stored settings of the first persistent task of the type, as the VARIANT they travel in;
    // none without the task, its settings or readable bytes. Takes the read lock itself.
    std::optional<platform::unique_variant> StoredTaskSettings(LONG task_type);
    std::optional<detail::Bytes> Keyed(LONG key);
    void SetKeyed(LONG key, const detail::Bytes& value);
    std::optional<detail::Bytes> Statistics(const std::string& runtime_id);
    void SetStatistics(const std::string& runtime_id, LONG type, const detail::Bytes& value);

    // A new task; its id.
    std::string AddTask(LONG type, LONG category, const std::wstring& name,
                        const std::wstring& description, const std::string& id, bool temporary);
    // Moves the task to the state and raises its event.
    void SetState(detail::TaskRow& row, LONG state);
    // The state's audit row and the run's report row.
    void JournalState(const detail::TaskRow& row);
    // Progress and completion up to the clock's time.
    void AdvanceLocked();
    // Raises an event (journalled with the change, queued after it).
    void Raise(const Events::Event& event);
    void RaiseStorageOperation(const std::string& task_id, LONG operation);

    TaskInfo Info(const detail::TaskRow& row) const;
    static bool Matches(const TaskFilter& filter, const detail::TaskRow& row);
    std::int64_t Now() const { return clock->NowMilliseconds(); }

    // ---- sinks
    // Registers a sink under a new non-zero cookie.
    LONG AddSink(platform::com_ptr<BLGate::IEventSink> sink,
                 std::shared_ptr<detail::ListenerFilter> filter);
    bool RemoveSink(LONG cookie);
    void DeliveryLoop();

    ServiceOptions options;
    std::shared_ptr<TaskClock> clock;

    std::mutex mutex;  // the state and the database
    std::unique_ptr<detail::Database> db;
    std::vector<std::pair<LONG, detail::Bytes>> raised;  // by the change in progress
    std::map<LONG, HRESULT> refused_writes;              // per section, under the lock

    struct Sink {
        platform::com_ptr<BLGate::IEventSink> sink;
        std::shared_ptr<detail::ListenerFilter> filter;
    };
    mutable std::mutex sinks_mutex;
    std::map<LONG, Sink> sinks;
    LONG last_cookie = 0;

    // The storages, opened on first use.
    std::mutex storages_mutex;
    std::shared_ptr<detail::ObjectStore> storages[2];
    // The storage of a kind (quarantine or backup); null for another kind. Throws.
    std::shared_ptr<detail::ObjectStore> Storage(LONG kind);
    // The restore folder of the storage kind's settings section; empty when it has none.
    std::wstring RestoreFolder(LONG kind);
    std::filesystem::path StorageFolder(LONG kind) const;
    // The audit rows of objects deleted from a storage, or of its clearing.
    void AuditStorage(LONG kind, bool cleared, const std::vector<std::wstring>& deleted);

    std::mutex queue_mutex;
    std::condition_variable queue_changed;
    std::deque<std::pair<LONG, detail::Bytes>> queue;
    std::uint64_t queued = 0;
    std::uint64_t delivered = 0;
    bool stopping = false;
    std::thread delivery;

    // Replies a test keeps back; open otherwise.
    detail::ReplyHold reply_hold;
    // Calls a test makes fail; none otherwise.
    detail::CallFailures call_failures;
};

template <class Body>
HRESULT Service::Impl::Change(Body body) noexcept {
    std::vector<std::pair<LONG, detail::Bytes>> events;
    HRESULT hr = S_OK;
    try {
        std::scoped_lock lock(mutex);
        raised.clear();
        detail::Transaction transaction(*db);
        hr = body();
        if (FAILED(hr)) {
            raised.clear();
            return hr;
        }
        for (const auto& [type, bytes] : raised) {
            db->Prepare("INSERT INTO events (type, value) VALUES (?, ?)")
                .Bind(1, type)
                .Bind(2, bytes)
                .Run();
        }
        if (!raised.empty()) {
            // The journal keeps the latest events only.
            db->Prepare("DELETE FROM events WHERE seq <= (SELECT MAX(seq) FROM events) - ?")
                .Bind(1, kJournalEvents)
                .Run();
        }
        transaction.Commit();
        events.swap(raised);
        // Queued under the state lock, so the order of events is the order of the changes.
        std::scoped_lock queue_lock(queue_mutex);
        for (auto& event : events) queue.push_back(std::move(event));
        queued += events.size();
    } catch (const std::bad_alloc&) {
        // The lock is gone here: what the body raised is dropped by the next change's start.
        return E_OUTOFMEMORY;
    } catch (const detail::DatabaseError& error) {
        return db->Failed(error);
    } catch (...) {
        return E_FAIL;
    }
    if (!events.empty()) queue_changed.notify_all();
    return hr;
}

template <class Body>
HRESULT Service::Impl::Read(Body body) noexcept {
    try {
        std::scoped_lock lock(mutex);
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const detail::DatabaseError& error) {
        return db->Failed(error);
    } catch (...) {
        return E_FAIL;
    }
}

// The COM objects, made by Service.
HRESULT MakeController(std::shared_ptr<Service::Impl> impl, REFIID riid, void** object);
HRESULT MakeEventListener(std::shared_ptr<Service::Impl> impl, REFIID riid, void** object);

}  // namespace Orvex::Service
