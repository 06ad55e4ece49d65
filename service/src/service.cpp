// The service's state, task state machine and event delivery.
#include "service/service.h"

#include "key_pair.h"
#include "running_counters.h"
#include "service_impl.h"
#include "traffic_tasks.h"

#include "basalt/opl/dstypes.h"
#include "events/service_events.h"
#include "events/task_events.h"

#include "com/activation.h"
#include "com/ref_counted.h"
#include "com/variant.h"
#include "kernel/errno_error.h"
#include "kernel/text_conversion.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace Orvex::Service {

using namespace detail;

namespace {

// Tasks of these groups run until they are stopped; the others complete.
bool RunsUntilStopped(LONG type) { return (type & 0x1000) != 0 || (type & 0xF000) == 0; }

// A paused run is not final: it keeps its run id and can go on. Final states make SetState fill
// the history and drop temporary tasks.
bool IsFinal(LONG state) { return state == kStopped || state == kFailed || state == kCompleted; }

// Seconds since the epoch, for the start and finish times people see. Progress is measured in
// milliseconds of Now() instead, and the two must not be mixed.
std::int64_t WallTime() { return static_cast<std::int64_t>(std::time(nullptr)); }

// a + b and a - b held at the limits of the type: stored times may be anything.
std::int64_t SaturatedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // A sum overflows only when both operands have the same sign, so the sign of b tells which
    // limit was passed: INT64_MAX + 1 gives INT64_MAX.
    return b > 0 ? INT64_MAX : INT64_MIN;
}
std::int64_t SaturatedSub(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    // Subtracting a negative number can only overflow upwards: 0 - INT64_MIN gives INT64_MAX.
    return b < 0 ? INT64_MAX : INT64_MIN;
}

// Text that cannot be converted becomes an empty string, so one bad name does not make the whole
// write fail. Wide does the same when reading.
std::string Utf8(const std::wstring& text) {
    return platform::WideToUtf8(text).value_or(std::string());
}

std::wstring Wide(const std::string& text) {
    return platform::Utf8ToWide(text).value_or(std::wstring());
}

// Both an empty text, as in a task that has no run, and one that does not parse give GUID_NULL, so
// callers cannot tell them apart. Widening character by character is enough because ids are plain
// ASCII.
GUID GuidOf(const std::string& text) {
    if (text.empty()) return GUID_NULL;
    const std::wstring wide(text.begin(), text.end());
    platform::unique_bstr bstr(SysAllocString(wide.c_str()));
    return ParseId(bstr.get()).value_or(GUID_NULL);
}

// Run at every start, so each statement must tolerate what already exists. IF NOT EXISTS leaves an
// existing table as it is: a column added here would not reach a data folder made earlier.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS tasks (
    id TEXT PRIMARY KEY, seq INTEGER NOT NULL, type INTEGER NOT NULL, category INTEGER NOT NULL,
    name TEXT NOT NULL, alias TEXT NOT NULL, description TEXT NOT NULL, created INTEGER NOT NULL,
    temporary INTEGER NOT NULL, runtime_id TEXT NOT NULL, state INTEGER NOT NULL,
    previous_state INTEGER NOT NULL, percent INTEGER NOT NULL, start_time INTEGER NOT NULL,
    finish_time INTEGER NOT NULL, last_runtime_id TEXT NOT NULL, last_state INTEGER NOT NULL,
    last_start INTEGER NOT NULL, last_finish INTEGER NOT NULL, last_completed INTEGER NOT NULL,
    last_percent INTEGER NOT NULL, progress_ms INTEGER NOT NULL, resumed_at INTEGER NOT NULL,
    settings BLOB NOT NULL, schedule BLOB NOT NULL, run_as BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS tasks_by_run ON tasks (runtime_id);
CREATE INDEX IF NOT EXISTS tasks_by_state ON tasks (state);
CREATE INDEX IF NOT EXISTS tasks_by_seq ON tasks (seq);
CREATE TABLE IF NOT EXISTS sections (id INTEGER PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS keyed (key INTEGER PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS statistics (
    runtime_id TEXT PRIMARY KEY, type INTEGER NOT NULL, value BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS templates (
    type INTEGER NOT NULL, key INTEGER NOT NULL, name TEXT NOT NULL, description TEXT NOT NULL,
    settings BLOB NOT NULL, PRIMARY KEY (type, key));
CREATE TABLE IF NOT EXISTS events (
    seq INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER NOT NULL, value BLOB NOT NULL);
)";

// RowFrom reads these columns by position, so the order here and the indexes there must change
// together. The settings, schedule and run_as blobs are left out and read one at a time through
// TaskBlob.
constexpr const char* kTaskColumns =
    "id, type, category, name, alias, description, created, temporary, runtime_id, state, "
    "previous_state, percent, start_time, finish_time, last_runtime_id, last_state, last_start, "
    "last_finish, last_completed, last_percent, progress_ms, resumed_at";

// The statement must stand on a row, that is, Step has just returned true. Columns count from 0
// here, while Bind counts from 1.
TaskRow RowFrom(const Statement& s) {
    TaskRow row;
    row.id = s.Text(0);
    row.type = static_cast<LONG>(s.Int(1));
    row.category = static_cast<LONG>(s.Int(2));
    row.name = Wide(s.Text(3));
    row.alias = Wide(s.Text(4));
    row.description = Wide(s.Text(5));
    row.created = s.Int(6);
    row.temporary = s.Int(7) != 0;
    row.runtime_id = s.Text(8);
    row.state = static_cast<LONG>(s.Int(9));
    row.previous_state = static_cast<LONG>(s.Int(10));
    row.percent = static_cast<LONG>(s.Int(11));
    row.start_time = s.Int(12);
    row.finish_time = s.Int(13);
    row.last_runtime_id = s.Text(14);
    row.last_state = static_cast<LONG>(s.Int(15));
    row.last_start = s.Int(16);
    row.last_finish = s.Int(17);
    row.last_completed = s.Int(18);
    row.last_percent = static_cast<LONG>(s.Int(19));
    row.progress_ms = s.Int(20);
    row.resumed_at = s.Int(21);
    return row;
}

// The predefined tasks: fixed ids, one per kind the console names; the console knows the
// on-demand scans ...04, ...08, ...0a and ...0d by their ids.
struct Predefined {
    const char* id;
    LONG type;
    const wchar_t* name;
};

// Initialize adds these in order, so their place here sets their seq and their place in LoadTasks.
// They are written only on the first start; a change here does not reach an existing data folder.
constexpr Predefined kPredefined[] = {
    {"00000000-0000-0000-0000-000000000001", 0x1001, L"Постоянная защита файлов"},
    {"00000000-0000-0000-0000-000000000002", 0x1002, L"Script checking"},
    {"00000000-0000-0000-0000-000000000003", 0x201, L"Монитор хранилищ NetApp"},
    {"00000000-0000-0000-0000-000000000007", 0x202, L"ICAP scanner"},
    {"00000000-0000-0000-0000-000000000008", 0x2001, L"Full scan"},
    {"00000000-0000-0000-0000-00000000000d", 0x2001, L"Critical areas scan"},
    {"00000000-0000-0000-0000-00000000000a", 0x2001, L"Startup objects scan"},
    {"00000000-0000-0000-0000-000000000004", 0x2002, L"Quarantine scan"},
    {"00000000-0000-0000-0000-000000000005", 0x2003, L"Application integrity check"},
    {"00000000-0000-0000-0000-000000000009", 0x4001, L"Database update"},
    {"00000000-0000-0000-0000-000000000006", 0x4002, L"Program component update"},
    {"00000000-0000-0000-0000-00000000000b", 0x4003, L"Copying updates"},
    {"00000000-0000-0000-0000-00000000000c", 0x4004, L"Database rollback"},
    {"00000000-0000-0000-0000-00000000000f", 0x1006, L"Cloud reputation service"},
    {"00000000-0000-0000-0000-000000000010", 0x1007, L"Application control"},
    {"00000000-0000-0000-0000-000000000011", 0x2004, L"Rule generator"},
};

// Policies by kind: the settings record of the task type they apply to.
constexpr std::pair<LONG, LONG> kPolicies[] = {{7, 0x1001}, {8, 0x2001}, {19, 0x201}};

}  // namespace

// Without a list every type passes, while a list that is present but empty lets nothing through.
// The lock is needed because the delivery thread asks while others may replace the list.
bool ListenerFilter::Admits(LONG type) {
    std::scoped_lock lock(mutex);
    return !types || std::find(types->begin(), types->end(), type) != types->end();
}

std::shared_ptr<TaskClock> SteadyTaskClock() {
    class Steady final : public TaskClock {
    public:
        // A steady clock does not jump when the system time is set, but its origin is arbitrary:
        // only differences between two readings mean anything.
        std::int64_t NowMilliseconds() const override {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        }
    };
    // Made on the first call and shared afterwards, so every service without a clock of its own
    // measures with the same one.
    static const auto clock = std::make_shared<Steady>();
    return clock;
}

// The clock is chosen from the member options, so that member must stay declared before clock in
// the class. Nothing is opened yet: Initialize has to run before any method that uses db.
Service::Impl::Impl(const ServiceOptions& service_options)
    : options(service_options), clock(options.clock ? options.clock : SteadyTaskClock()) {}

// Destroying a std::thread that is still joinable ends the process, so the thread is joined first.
// After an earlier StopDelivery this does nothing more.
Service::Impl::~Impl() { StopDelivery(); }

std::filesystem::path Service::Impl::StorageFolder(LONG kind) const {
    return options.data_folder / (kind == kQuarantineStorage ? "quarantine" : "backup");
}

// Opens a store on first use and returns the same one afterwards. The kinds serve as one-based
// indexes into storages, so an unknown kind is turned away with null before it can index anything.
std::shared_ptr<ObjectStore> Service::Impl::Storage(LONG kind) {
    if (kind != kQuarantineStorage && kind != kBackupStorage) return nullptr;
    std::scoped_lock lock(storages_mutex);
    auto& store = storages[kind - 1];
    if (!store) {
        store = std::make_shared<ObjectStore>(StorageFolder(kind));
        // The service state owns the store and the store owns this callback, so a strong pointer
        // here would form a cycle that is never freed. If the state is already gone, the notice is
        // dropped.
        store->audit = [weak = weak_from_this(), kind](bool cleared,
                                                       const std::vector<std::wstring>& deleted) {
            if (const auto self = weak.lock()) self->AuditStorage(kind, cleared, deleted);
        };
    }
    return store;
}

// Runs as a callback of a store. The result of Change is dropped, so a failed audit write does not
// show up as a failure of the storage operation that caused it.
void Service::Impl::AuditStorage(LONG kind, bool cleared,
                                 const std::vector<std::wstring>& deleted) {
    const bool quarantine = kind == kQuarantineStorage;
    static_cast<void>(Change([&] {
        AuditEntry entry;
        entry.severity = 3;
        entry.source = quarantine ? kAuditFromQuarantine : kAuditFromBackup;
        // Clearing a store gives a single entry whatever the list holds. A deletion gives one
        // entry per name, and none for an empty list.
        if (cleared) {
            entry.type = quarantine ? kAuditQuarantineCleared : kAuditBackupCleared;
            WriteAudit(*db, entry);
            return S_OK;
        }
        entry.type = quarantine ? kAuditQuarantineObjectDeleted : kAuditBackupObjectDeleted;
        for (const std::wstring& name : deleted) {
            entry.object = name;
            WriteAudit(*db, entry);
        }
        return S_OK;
    }));
}

// The order matters: the folder must exist before the database, the tables before the first Meta
// call, and all the data before the delivery thread starts.
void Service::Impl::Initialize() {
    std::filesystem::create_directories(options.data_folder);
    // Newly created folders get their permissions from the umask, and an existing folder may have
    // others. The folder holds the key pair and all settings, so only the owner gets access.
    chmod(options.data_folder.c_str(), 0700);
    db = std::make_unique<Database>(options.data_folder / "service.db");
    db->Execute("PRAGMA journal_mode=WAL");
    // In WAL mode, FULL syncs the log at every commit, so a committed change survives a power
    // loss; NORMAL could lose the latest ones.
    db->Execute("PRAGMA synchronous=FULL");
    db->Execute(kSchema);
    AttachReports(*db, options.data_folder / "reports");
    // The first start's state; a failure throws with SQLite's reason.
    {
        std::scoped_lock lock(mutex);
        Transaction transaction(*db);
        // product_info marks a finished first start. It is committed in one transaction with
        // everything else, so a start that fails halfway leaves no marker and the next one does
        // all of it again.
        if (!Meta("product_info")) {
            SetMeta("product_info", ProductInfoBytes());
            SetMeta("system_info", SystemInfoBytes());
            SetMeta("params_a", DefaultAccessRights());
            SetMeta("params_b", TextTree(L""));
            SetMeta("new_task_defaults", ProcessSnapshotBytes());
            KeyPair pair = MakeKeyPair();
            SetMeta("public_key", pair.public_blob);
            SetMeta("private_key", pair.protected_private_key);
            for (LONG section = 1; section <= 9; ++section)
                SetSection(section, DefaultSection(section));
            for (const auto& [kind, type] : kPolicies) SetKeyed(kind, DefaultTaskSettings(type));
            for (const Predefined& task : kPredefined) {
                // AddTask raises no event, so the predefined tasks appear without any storage
                // notice.
                AddTask(task.type, 1, task.name, L"", task.id, false);
            }
            transaction.Commit();
        }
    }
    // Started last, so an exception in the steps above leaves no running thread behind.
    delivery = std::thread([this] { DeliveryLoop(); });
}

void Service::Impl::StopDelivery() {
    {
        // The flag changes under the mutex of the wait. Otherwise the loop could test it, miss the
        // change and then sleep through the notification.
        std::scoped_lock lock(queue_mutex);
        stopping = true;
    }
    // Wakes all, because the delivery loop and the callers of WaitForDelivery wait on the same
    // condition variable.
    queue_changed.notify_all();
    if (delivery.joinable()) delivery.join();
}

std::optional<TaskRow> Service::Impl::LoadTask(const std::string& id) {
    auto s =
        db->Prepare((std::string("SELECT ") + kTaskColumns + " FROM tasks WHERE id = ?").c_str());
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return RowFrom(s);
}

// Idle tasks are stored with an empty run id, so without this check an empty argument would find
// some task that has never run.
std::optional<TaskRow> Service::Impl::LoadTaskByRuntime(const std::string& runtime_id) {
    if (runtime_id.empty()) return std::nullopt;
    auto s = db->Prepare(
        (std::string("SELECT ") + kTaskColumns + " FROM tasks WHERE runtime_id = ?").c_str());
    s.Bind(1, runtime_id);
    if (!s.Step()) return std::nullopt;
    return RowFrom(s);
}

// Takes a run id or a task id and tries the run first. A temporary task's own id counts as
// unknown, though LoadTask would still find it.
std::optional<TaskRow> Service::Impl::LoadTaskByEither(const std::string& id) {
    if (auto row = LoadTaskByRuntime(id)) return row;
    auto row = LoadTask(id);
    if (row && row->temporary) return std::nullopt;  // a temporary task is known by its run
    return row;
}

std::vector<TaskRow> Service::Impl::LoadTasks() {
    auto s =
        db->Prepare((std::string("SELECT ") + kTaskColumns + " FROM tasks ORDER BY seq").c_str());
    std::vector<TaskRow> rows;
    while (s.Step()) rows.push_back(RowFrom(s));
    return rows;
}

// The states are written as plain numbers here. A state that AdvanceLocked should move on must be
// in this list, and a renumbered constant has to be changed here as well.
std::vector<TaskRow> Service::Impl::LoadActiveTasks() {
    auto s = db->Prepare((std::string("SELECT ") + kTaskColumns +
                          " FROM tasks WHERE state IN (2, 3, 4, 8) ORDER BY seq")
                             .c_str());
    std::vector<TaskRow> rows;
    while (s.Step()) rows.push_back(RowFrom(s));
    return rows;
}

// Writes the whole row as it was loaded, so a copy kept while others change the task would undo
// their changes. It leaves out seq and the three blobs, and an id that no longer exists changes
// nothing.
void Service::Impl::SaveTask(const TaskRow& row) {
    db->Prepare(
          "UPDATE tasks SET type = ?2, category = ?3, name = ?4, alias = ?5, description = ?6, "
          "created = ?7, temporary = ?8, runtime_id = ?9, state = ?10, previous_state = ?11, "
          "percent = ?12, start_time = ?13, finish_time = ?14, last_runtime_id = ?15, "
          "last_state = ?16, last_start = ?17, last_finish = ?18, last_completed = ?19, "
          "last_percent = ?20, progress_ms = ?21, resumed_at = ?22 WHERE id = ?1")
        .Bind(1, row.id)
        .Bind(2, row.type)
        .Bind(3, row.category)
        .Bind(4, Utf8(row.name))
        .Bind(5, Utf8(row.alias))
        .Bind(6, Utf8(row.description))
        .Bind(7, row.created)
        .Bind(8, row.temporary ? 1 : 0)
        .Bind(9, row.runtime_id)
        .Bind(10, row.state)
        .Bind(11, row.previous_state)
        .Bind(12, row.percent)
        .Bind(13, row.start_time)
        .Bind(14, row.finish_time)
        .Bind(15, row.last_runtime_id)
        .Bind(16, row.last_state)
        .Bind(17, row.last_start)
        .Bind(18, row.last_finish)
        .Bind(19, row.last_completed)
        .Bind(20, row.last_percent)
        .Bind(21, row.progress_ms)
        .Bind(22, row.resumed_at)
        .Run();
}

// Stores an idle task with the default settings, schedule and account for its type. Callers that
// want the addition announced must call RaiseStorageOperation themselves. The id is the primary
// key, so a duplicate is refused.
std::string Service::Impl::AddTask(LONG type, LONG category, const std::wstring& name,
                                   const std::wstring& description, const std::string& id,
                                   bool temporary) {
    // MAX over an empty table is NULL, which COALESCE turns into 0, so the first task gets 1. With
    // 1, 2 and 5 in use the next is 6; gaps are not filled.
    auto seq = db->Prepare("SELECT COALESCE(MAX(seq), 0) + 1 FROM tasks");
    seq.Step();
    const std::int64_t next = seq.Int(0);
    // In the fixed values -1 stands for a time that has not come yet, and the empty strings mean
    // that there is no current or last run.
    db->Prepare(
          "INSERT INTO tasks (id, seq, type, category, name, alias, description, created, "
          "temporary, runtime_id, state, previous_state, percent, start_time, finish_time, "
          "last_runtime_id, last_state, last_start, last_finish, last_completed, last_percent, "
          "progress_ms, resumed_at, settings, schedule, run_as) VALUES (?1, ?2, ?3, ?4, ?5, '', "
          "?6, ?7, ?8, '', 0, 0, 0, -1, -1, '', 0, -1, -1, -1, 0, 0, -1, ?9, ?10, ?11)")
        .Bind(1, id)
        .Bind(2, next)
        .Bind(3, type)
        .Bind(4, category)
        .Bind(5, Utf8(name))
        .Bind(6, Utf8(description))
        .Bind(7, WallTime())
        .Bind(8, temporary ? 1 : 0)
        .Bind(9, DefaultTaskSettings(type))
        .Bind(10, DefaultSchedule())
        .Bind(11, DefaultRunAs())
        .Run();
    return id;
}

// Removes the task row alone. Statistics are keyed by run id in a table of their own and stay.
void Service::Impl::DeleteTaskRow(const std::string& id) {
    db->Prepare("DELETE FROM tasks WHERE id = ?").Bind(1, id).Run();
}

// A column name cannot be bound as a parameter, so it is put into the SQL text. An empty optional
// means that there is no such task, not that the blob is empty.
std::optional<Bytes> Service::Impl::TaskBlob(const std::string& id, const char* column) {
    // column is one of the fixed names the callers pass, never outside text.
    auto s = db->Prepare((std::string("SELECT ") + column + " FROM tasks WHERE id = ?").c_str());
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return s.Blob(0);
}

// The same rule holds for the column name as in TaskBlob. For an unknown id the update matches no
// row and reports nothing.
void Service::Impl::SetTaskBlob(const std::string& id, const char* column, const Bytes& value) {
    db->Prepare((std::string("UPDATE tasks SET ") + column + " = ? WHERE id = ?").c_str())
        .Bind(1, value)
        .Bind(2, id)
        .Run();
}

// An absent key gives an empty optional, which is how Initialize recognises a first start.
std::optional<Bytes> Service::Impl::Meta(const std::string& key) {
    auto s = db->Prepare("SELECT value FROM meta WHERE key = ?");
    s.Bind(1, key);
    if (!s.Step()) return std::nullopt;
    return s.Blob(0);
}

void Service::Impl::SetMeta(const std::string& key, const Bytes& value) {
    db->Prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)")
        .Bind(1, key)
        .Bind(2, value)
        .Run();
}

std::optional<Bytes> Service::Impl::Section(LONG section) {
    auto s = db->Prepare("SELECT value FROM sections WHERE id = ?");
    s.Bind(1, section);
    if (!s.Step()) return std::nullopt;
    return s.Blob(0);
}

void Service::Impl::SetSection(LONG section, const Bytes& value) {
    db->Prepare("INSERT OR REPLACE INTO sections (id, value) VALUES (?, ?)")
        .Bind(1, section)
        .Bind(2, value)
        .Run();
}

// Initialize puts the policies here by kind: 7, 8 and 19 hold the default settings of the task
// type each applies to.
std::optional<Bytes> Service::Impl::Keyed(LONG key) {
    auto s = db->Prepare("SELECT value FROM keyed WHERE key = ?");
    s.Bind(1, key);
    if (!s.Step()) return std::nullopt;
    return s.Blob(0);
}

void Service::Impl::SetKeyed(LONG key, const Bytes& value) {
    db->Prepare("INSERT OR REPLACE INTO keyed (key, value) VALUES (?, ?)")
        .Bind(1, key)
        .Bind(2, value)
        .Run();
}

// Keyed by run and not by task, so the figures of a finished run can still be found through
// last_runtime_id after a new run has begun.
std::optional<Bytes> Service::Impl::Statistics(const std::string& runtime_id) {
    auto s = db->Prepare("SELECT value FROM statistics WHERE runtime_id = ?");
    s.Bind(1, runtime_id);
    if (!s.Step()) return std::nullopt;
    return s.Blob(0);
}

void Service::Impl::SetStatistics(const std::string& runtime_id, LONG type, const Bytes& value) {
    db->Prepare("INSERT OR REPLACE INTO statistics (runtime_id, type, value) VALUES (?, ?, ?)")
        .Bind(1, runtime_id)
        .Bind(2, type)
        .Bind(3, value)
        .Run();
}

// Turns the event into bytes at once, so the caller may reuse or drop the object. It only collects
// it in raised; nothing is put into the delivery queue here.
void Service::Impl::Raise(const Events::Event& event) {
    raised.emplace_back(event.GetType(), EventBytes(event));
}

void Service::Impl::RaiseStorageOperation(const std::string& task_id, LONG operation) {
    Events::TaskStorageOperationEvent event;
    event.SetTaskId(GuidOf(task_id));
    event.SetOperation(operation);
    Raise(event);
}

// Every change of state goes through here, so that timing, history, journal, event and stored row
// stay in agreement. Settings and statistics must be stored before the call, because the journal
// reads them from the database.
void Service::Impl::SetState(TaskRow& row, LONG state) {
    // Setting the same state again leaves no trace: no event, no journal entry, and other changes
    // made to the row are not saved either.
    if (row.state == state) return;
    row.previous_state = row.state;
    row.state = state;
    const std::int64_t now = Now();
    // resumed_at is 0 or more only while the task runs; -1 means that no time is being counted.
    if (state == kRunning) {
        row.resumed_at = now;
    } else if (row.resumed_at >= 0) {
        // Adds the stretch that just ended to the earlier ones. With 4000 ms done, resumed at
        // 10000 and paused at 13000, the progress becomes 7000, and the time spent paused is not
        // counted.
        row.progress_ms = SaturatedAdd(row.progress_ms, SaturatedSub(now, row.resumed_at));
        row.resumed_at = -1;
    }
    // Must come before the history is filled, or last_percent would keep the last value an advance
    // stored, such as 98.
    if (state == kCompleted) row.percent = 100;
    if (IsFinal(state)) {
        row.finish_time = WallTime();
        row.last_runtime_id = row.runtime_id;
        row.last_state = state;
        row.last_start = row.start_time;
        row.last_finish = row.finish_time;
        // A stopped or failed run leaves this alone, so it keeps the time of the last run that
        // completed.
        if (state == kCompleted) row.last_completed = row.finish_time;
        row.last_percent = row.percent;
    }
    JournalState(row);
    Events::TaskStateEvent event;
    // A temporary task has no lasting id to offer; listeners know it by its run id, as
    // LoadTaskByEither does.
    event.SetTaskId(row.temporary ? GUID_NULL : GuidOf(row.id));
    event.SetRuntimeId(GuidOf(row.runtime_id));
    event.SetNewState(state);
    event.SetTaskValue(row.type);
    event.SetTaskText(row.name);
    Raise(event);
    // A temporary task lives only as long as its run, so its row is deleted instead of saved. The
    // row object in the caller's hands still holds the final values.
    if (row.temporary && IsFinal(state)) {
        DeleteTaskRow(row.id);
        return;
    }
    SaveTask(row);
}

// Every change of state gives an audit entry. The run record follows only for a lasting task that
// has a run id.
void Service::Impl::JournalState(const TaskRow& row) {
    AuditEntry audit;
    audit.type = kAuditTaskState;
    audit.task_name = row.name;
    audit.task_state = row.state;
    audit.task_state_prev = row.previous_state;
    WriteAudit(*db, audit);
    if (row.temporary || row.runtime_id.empty()) return;
    // The run journal keeps packed local time, not the seconds of WallTime that the tasks table
    // holds.
    const long long now = basalt::opl::PackedLocalTimeNow();
    RunEntry run;
    run.run_id = row.runtime_id;
    run.task_id = row.id;
    run.name = row.name;
    run.type = row.type;
    run.category = row.category;
    run.state = row.state;
    run.start_time = now;
    run.completion_time = IsFinal(row.state) ? now : -1;
    WriteRun(*db, run);
    // Written at the start, so the run has its settings on record, and again at the end with the
    // final statistics. Missing statistics or settings are passed on as empty bytes.
    if (row.state == kStarting || IsFinal(row.state)) {
        WriteRunData(*db, row.runtime_id, Statistics(row.runtime_id).value_or(Bytes()),
                     TaskBlob(row.id, "settings").value_or(Bytes()));
    }
}

// Brings every active task up to the present from stored values alone, so it does not matter how
// often or how regularly it is called. It has to run inside Change, as Service::Advance does.
void Service::Impl::AdvanceLocked() {
    const std::int64_t now = Now();
    // Each row is a copy that SetState may alter. The list was read completely beforehand, so rows
    // may be saved or deleted in the loop.
    for (TaskRow row : LoadActiveTasks()) {
        switch (row.state) {
            case kStarting:
            case kResuming:
                // Goes on below as a running task, so the first statistics appear in the same
                // pass.
                SetState(row, kRunning);
                break;
            case kStopping:
                SetState(row, kStopped);
                // The run has ended and a temporary row is already deleted, so nothing more may be
                // written for it.
                continue;
            default:
                break;
        }
        if (row.state == kRunning && detail::IsTrafficTask(row.type)) {
            // The traffic tasks count what they scanned for as long as they run.
            const std::int64_t ran = std::max<std::int64_t>(
                0, SaturatedAdd(row.progress_ms, SaturatedSub(now, row.resumed_at)));
            // Counts whole seconds: 12500 ms gives 12. The limit keeps a very long or damaged time
            // within the range of the cast.
            SetStatistics(row.runtime_id, row.type,
                          detail::TrafficTaskStatistics(
                              row.type, static_cast<ULONG>(std::min<std::int64_t>(
                                            ran / 1000, std::int64_t{0x3FFFFFFF}))));
            continue;
        }
        if (row.state != kRunning) continue;
        // The time from before the last pause plus the time since. It can come out negative, for
        // one because SetState read the clock after now was taken or because a stored reading came
        // from another clock origin, so it is held at 0.
        const std::int64_t elapsed = std::max<std::int64_t>(
            0, SaturatedAdd(row.progress_ms, SaturatedSub(now, row.resumed_at)));
        // 0x1007 has the 0x1000 bit and 0x202 has no group bits, so both stay running here and
        // their percent is left alone. 0x2001 and 0x4001 go on to the part that completes.
        if (RunsUntilStopped(row.type)) {
            // One tick is 100 ms, so 2500 ms gives 25. The limit keeps the cast from wrapping
            // round after a very long run.
            const auto ticks =
                static_cast<ULONG>(std::min<std::int64_t>(elapsed / 100, 0xFFFFFFFF));
            // A type without counters gives nothing, and its stored statistics then stay as they
            // were.
            if (auto counters = RunningCounters(row.type, ticks)) {
                SetStatistics(row.runtime_id, row.type, *counters);
            }
            continue;
        }
        // At least 1, because the percent is divided by it. A setting of 0 therefore completes a
        // task almost at once.
        const std::int64_t run = std::max<std::int64_t>(options.run_milliseconds, 1);
        // Time beyond the run length is cut off, so a late advance gives the same final figures as
        // a punctual one: for a run of 10000 ms, 4000 gives 400 and anything past the end 1000.
        // This comes before SetState, so the journal gets the final figures.
        SetStatistics(row.runtime_id, row.type,
                      TaskStatistics(row.type, static_cast<ULONG>(std::min(elapsed, run) / 10)));
        if (elapsed >= run) {
            SetState(row, kCompleted);
            continue;
        }
        // Here elapsed is less than run, so the result stays between 0 and 99; only SetState makes
        // it 100. For 4000 of 10000 ms it is 40.
        const LONG percent = static_cast<LONG>(elapsed * 100 / run);
        // Saves only when a whole percent has been gained, which spares a row update on most
        // frequent calls. The exact progress is not lost, since it follows from progress_ms and
        // resumed_at.
        if (percent != row.percent) {
            row.percent = percent;
            SaveTask(row);
        }
    }
}

TaskInfo Service::Impl::Info(const TaskRow& row) const {
    TaskInfo info;
    // The null id marks the task as temporary in all three parts; its run id in the runtime part
    // still identifies it.
    const GUID id = row.temporary ? GUID_NULL : GuidOf(row.id);
    info.PersistentInfo = TaskPersistentInfo(id, TaskType{row.type}, TaskCategory{row.category},
                                             row.name, row.alias, row.description, row.created);
    // The last argument is the start time only while the task runs and has passed 0 percent, and
    // otherwise -1. The percent is narrowed to one byte, which 0 to 100 fits.
    info.RuntimeInfo =
        TaskRuntimeInfo(id, GuidOf(row.runtime_id), row.state, row.previous_state,
                        static_cast<unsigned char>(row.percent), row.start_time,
                        row.state == kRunning && row.percent > 0 ? row.start_time : -1);
    info.HistoricalInfo = TaskHistoricalInfo(id, GuidOf(row.last_runtime_id), row.last_state,
                                             row.last_start, row.last_finish, row.last_completed,
                                             static_cast<unsigned char>(row.last_percent));
    return info;
}

// A zero mask, type or category sets no condition, and those that are set must all hold.
bool Service::Impl::Matches(const TaskFilter& filter, const TaskRow& row) {
    // All bits of the mask must be present in the type: 0x2000 admits 0x2001 and 0x2004 but not
    // 0x4001.
    if (filter.TypeMask != 0 &&
        (static_cast<DWORD>(row.type) & filter.TypeMask) != filter.TypeMask) {
        return false;
    }
    if (filter.Type != TaskType{0} && static_cast<LONG>(filter.Type) != row.type) return false;
    if (filter.Category != TaskCategory{0} && static_cast<LONG>(filter.Category) != row.category) {
        return false;
    }
    // The two flags choose independently, so a filter with neither set matches no task at all.
    return row.temporary ? filter.Temporary : filter.Persistent;
}

LONG Service::Impl::AddSink(platform::com_ptr<BLGate::IEventSink> sink,
                            std::shared_ptr<ListenerFilter> filter) {
    std::scoped_lock lock(sinks_mutex);
    // Cookies run from 1 to 0x7FFFFFFF and then start again at 1, so 0 is never handed out. After
    // the wrap, numbers still held by old sinks are skipped.
    do {
        last_cookie = last_cookie == 0x7FFFFFFF ? 1 : last_cookie + 1;
    } while (sinks.count(last_cookie) != 0);
    sinks[last_cookie] = Sink{std::move(sink), std::move(filter)};
    return last_cookie;
}

bool Service::Impl::RemoveSink(LONG cookie) {
    // Declared outside the locked block so that it outlives the lock. Releasing a sink runs its
    // owner's code, which might call AddSink or RemoveSink and would then block on the same mutex.
    Sink removed;
    {
        std::scoped_lock lock(sinks_mutex);
        const auto found = sinks.find(cookie);
        if (found == sinks.end()) return false;
        removed = std::move(found->second);
        sinks.erase(found);
    }
    return true;  // the sink is released here, outside the lock
}

// One thread delivers one event at a time in queue order, so a slow sink delays everyone. No lock
// is held while sinks are called, which lets them register or remove sinks from within OnEvent.
void Service::Impl::DeliveryLoop() {
    for (;;) {
        std::pair<LONG, Bytes> event;
        {
            std::unique_lock lock(queue_mutex);
            queue_changed.wait(lock, [&] { return stopping || !queue.empty(); });
            // The wait ends with an empty queue only when stopping is set. Events still queued at
            // that moment are delivered first.
            if (queue.empty()) return;
            event = std::move(queue.front());
            queue.pop_front();
        }
        std::vector<std::pair<LONG, Sink>> targets;
        {
            std::scoped_lock lock(sinks_mutex);
            // The copies hold references, so a sink that is removed meanwhile stays alive through
            // its call, though it may still receive this one event.
            for (const auto& [cookie, sink] : sinks) targets.emplace_back(cookie, sink);
        }
        platform::unique_variant value;
        // An event that cannot be converted is skipped, yet it is counted below; otherwise
        // WaitForDelivery would wait for it for ever.
        if (SUCCEEDED(BytesToVariant(event.second, value.put()))) {
            for (auto& [cookie, sink] : targets) {
                if (!sink.filter->Admits(event.first)) continue;
                // A sink that fails, or whose process went, gets nothing more.
                if (FAILED(sink.sink->OnEvent(event.first, *value.get()))) RemoveSink(cookie);
            }
        }
        // Drops the references before the event is counted, so that when WaitForDelivery returns,
        // the loop no longer keeps alive the sinks it served for that event.
        targets.clear();
        {
            std::scoped_lock lock(queue_mutex);
            ++delivered;
        }
        queue_changed.notify_all();
    }
}

// ---- Service

HRESULT Service::Open(const ServiceOptions& options, std::shared_ptr<Service>* service,
                      std::string* reason) noexcept {
    if (service == nullptr) return E_POINTER;
    // Emptied before anything can fail, so the caller never finds an older service next to an
    // error code.
    service->reset();
    if (options.data_folder.empty()) return E_INVALIDARG;
    // The reason is optional. Copying the text can itself fail for lack of memory, and in this
    // noexcept method that must not hide the real result, so the reason is just left empty.
    auto explain = [reason](const std::string& text) noexcept {
        if (reason == nullptr) return;
        try {
            *reason = text;
        } catch (...) {
            reason->clear();
        }
    };
    try {
        // The state must be owned by a shared_ptr from the start, because Storage takes a weak
        // pointer from it for the audit callback.
        auto impl = std::make_shared<Impl>(options);
        impl->Initialize();
        service->reset(new Service(std::move(impl)));
        return S_OK;
    } catch (const std::bad_alloc&) {
        // The handlers go from the specific to the general: bad_alloc and filesystem_error derive
        // from std::exception, so that handler would take them if it came first.
        explain("out of memory");
        return E_OUTOFMEMORY;
    } catch (const DatabaseError& error) {
        explain((options.data_folder / "service.db").string() + ": " + error.what());
        return ResultOf(error.code());
    } catch (const std::filesystem::filesystem_error& error) {
        explain(error.what());
        const std::error_code code = error.code();
        // Only these two categories carry errno values here. A number from another category would
        // be translated into an unrelated error, so it becomes E_FAIL.
        const bool errno_value =
            code.category() == std::generic_category() || code.category() == std::system_category();
        return errno_value ? HRESULT_FROM_WIN32(platform::Win32ErrorFromErrno(code.value()))
                           : E_FAIL;
    } catch (const std::exception& error) {
        explain(error.what());
        return E_FAIL;
    } catch (...) {
        explain("unknown failure");
        return E_FAIL;
    }
}

Service::~Service() {
    // Objects handed out keep the state alive; delivery ends with the service.
    impl_->reply_hold.Release();
    // May take a while: the loop ends only on an empty queue, so events already queued still go
    // out to the sinks.
    impl_->StopDelivery();
}

HRESULT Service::CreateController(REFIID riid, void** object) noexcept {
    return MakeController(impl_, riid, object);
}

HRESULT Service::CreateEventListener(REFIID riid, void** object) noexcept {
    return MakeEventListener(impl_, riid, object);
}

// Nothing in AdvanceLocked waits for time to pass; tasks move on when this is called. A failure is
// dropped, and the next call works again from the stored values.
void Service::Advance() noexcept {
    static_cast<void>(impl_->Change([&] {
        impl_->AdvanceLocked();
        return S_OK;
    }));
}

void Service::WaitForDelivery() noexcept {
    std::unique_lock lock(impl_->queue_mutex);
    // The target is fixed on entry, so events queued later do not lengthen the wait. The joinable
    // test lets the call return when no delivery thread is there to count.
    const std::uint64_t target = impl_->queued;
    impl_->queue_changed.wait(
        lock, [&] { return impl_->delivered >= target || !impl_->delivery.joinable(); });
}

void Service::Shutdown() noexcept {
    static_cast<void>(impl_->Change([&] {
        impl_->Raise(Events::ApplicationShutDownEvent());
        return S_OK;
    }));
    // Waits so that the sinks have been offered the shutdown event before the hold is released.
    // The delivery thread itself keeps running until the destructor stops it.
    WaitForDelivery();
    impl_->reply_hold.Release();
}

std::size_t Service::SinkCount() const noexcept {
    std::scoped_lock lock(impl_->sinks_mutex);
    return impl_->sinks.size();
}

namespace {

// One class object per class: it makes the service's objects.
class ClassFactory final : public platform::RefCounted<IClassFactory> {
public:
    ClassFactory(std::shared_ptr<Service::Impl> impl, bool controller)
        : impl_(std::move(impl)), controller_(controller) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // The objects cannot become part of an outer object, so a caller asking for that is
        // refused and gets a null pointer.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return controller_ ? MakeController(impl_, riid, object)
                           : MakeEventListener(impl_, riid, object);
    }
    // Locks count on the reference count of the whole server process, so each TRUE needs its
    // FALSE. When the last reference goes, COM suspends the class objects and no new activations
    // come in.
    HRESULT LockServer(BOOL lock) noexcept override {
        if (lock) {
            CoAddRefServerProcess();
        } else {
            CoReleaseServerProcess();
        }
        return S_OK;
    }

private:
    std::shared_ptr<Service::Impl> impl_;
    bool controller_;
};

}  // namespace

HRESULT Service::GetClassObject(REFCLSID clsid, REFIID riid, void** object) noexcept {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Both classes share one factory type; this flag decides which kind of object it makes, and
    // any other class id is turned away.
    const bool controller = IsEqualCLSID(clsid, BLGate::CLSID_Controller);
    if (!controller && !IsEqualCLSID(clsid, BLGate::CLSID_EventListener)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    try {
        auto factory = platform::MakeRefCounted<ClassFactory>(impl_, controller);
        // QueryInterface takes its own reference for the caller before the local one is dropped.
        // If the interface is not supported, the factory is freed on return.
        return factory->QueryInterface(riid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace Orvex::Service
