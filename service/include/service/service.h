// The protection service stand-in: its state in one data folder, its tasks on a clock of their
// own, and the events it delivers to registered sinks. The console reaches it only through the
// controller and event listener objects it makes.
#pragma once

#include "com/guid.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Orvex::Service {

struct ServiceSeams;

// The time source of task progress, in milliseconds.
class TaskClock {
public:
    virtual ~TaskClock() = default;
    virtual std::int64_t NowMilliseconds() const = 0;
};

// The steady clock of the process.
std::shared_ptr<TaskClock> SteadyTaskClock();

// A clock that moves only when told to.
class ManualTaskClock final : public TaskClock {
public:
    explicit ManualTaskClock(std::int64_t start = 0) : now_(start) {}
    std::int64_t NowMilliseconds() const override { return now_.load(); }
    void Advance(std::int64_t milliseconds) { now_.fetch_add(milliseconds); }

private:
    std::atomic<std::int64_t> now_;
};

struct ServiceOptions {
    std::filesystem::path data_folder;       // made when missing; holds the database
    std::shared_ptr<TaskClock> clock;        // null: the steady clock
    bool controller2 = true;                 // whether the controller answers IController2
    std::int64_t run_milliseconds = 10'000;  // how long an on-demand or update run takes
    // The product components reported (empty: every one the stand-in has).
    std::vector<LONG> components;
    // What a save of an application-settings section answers; a failure saves nothing.
    HRESULT section_save_result = S_OK;
    // A read of one application-settings section answers this failure (0: no section), and
    // one section (0: none) reads as bytes that are no record.
    LONG failing_read_section = 0;
    HRESULT section_read_result = S_OK;
    LONG unreadable_section = 0;
    // The trusted zone's rules and processes read as locked by a policy, with the policy's lists.
    bool lock_trusted_zone = false;
    // What the settings export answers (a failure exports nothing), and the status one section
    // of an export reports in place of its own (0: none).
    HRESULT export_result = S_OK;
    LONG export_failing_item = 0;
    short export_failing_status = 0;
    // What reading and saving the settings of an on-demand scan task answer (a failure reads
    // or saves nothing).
    HRESULT scan_settings_read_result = S_OK;
    HRESULT scan_settings_save_result = S_OK;
    // What reading and saving the settings of any other task answer (a failure reads or saves
    // nothing).
    HRESULT task_settings_read_result = S_OK;
    HRESULT task_settings_save_result = S_OK;
    // What reading the statistics and the settings of an update task answer (a failure reads
    // nothing).
    HRESULT update_statistics_result = S_OK;
    HRESULT update_settings_read_result = S_OK;
    // What reading the statistics of any other task answers (a failure reads nothing).
    HRESULT task_statistics_result = S_OK;
    // What reading the schedule of any task answers (a failure reads nothing).
    HRESULT schedule_read_result = S_OK;
    // The settings and the schedules of the tasks of these types read back as bytes that hold
    // no record, as a damaged store hands them (0: none).
    LONG unreadable_settings_type = 0;
    LONG unreadable_schedule_type = 0;
    // The public key answered is a blob that does not import, so that the console cannot
    // encrypt for the service.
    bool broken_public_key = false;
};

class Service {
public:
    // Opens (or makes) the data folder's state; on first start the predefined tasks, sections
    // and the key pair. An existing service.db that is empty or damaged is refused and left as
    // it is. E_INVALIDARG for an empty folder; else what went wrong (ERROR_FILE_CORRUPT,
    // ERROR_DISK_FULL, ERROR_WRITE_PROTECT... as HRESULTs, E_FAIL otherwise), with its reason
    // (the file's path and SQLite's message) in *reason when given.
    [[nodiscard]] static HRESULT Open(const ServiceOptions& options,
                                      std::shared_ptr<Service>* service,
                                      std::string* reason = nullptr) noexcept;
    // Stops event delivery after what is queued went out.
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // A new controller as riid (IController, IController2 when switched on); E_NOINTERFACE else.
    [[nodiscard]] HRESULT CreateController(REFIID riid, void** object) noexcept;
    // A new event listener as riid.
    [[nodiscard]] HRESULT CreateEventListener(REFIID riid, void** object) noexcept;
    // Class objects of both classes, for registration with COM.
    [[nodiscard]] HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object) noexcept;

    // Brings every running task to the clock's time: progress, completion and their events.
    void Advance() noexcept;
    // Returns when every event raised so far was offered to the sinks.
    void WaitForDelivery() noexcept;
    // Tells the sinks the service ends (ApplicationShutDownEvent) and waits until they heard;
    // calls whose replies a test held reply now.
    void Shutdown() noexcept;
    // Fills the state with a fixture: user tasks in every state, statistics and events, and the
    // product information and aggregated status the dashboard shows.
    [[nodiscard]] HRESULT Seed() noexcept;
    // Adds to the fixture a group database update task (category 3) and a running module update
    // without persistent id (a temporary task, known by its run).
    [[nodiscard]] HRESULT SeedUpdateKinds() noexcept;
    // Adds a running ICAP scan without persistent id (a temporary task, known by its run) whose
    // settings only its run's report holds.
    [[nodiscard]] HRESULT SeedTemporaryIcapRun() noexcept;
    // Adds the web and mail traffic tasks (4100, 4101) with settings apart from their defaults;
    // the mail task runs, its counters advancing with the time it runs.
    [[nodiscard]] HRESULT SeedTrafficTasks() noexcept;
    // Fills the quarantine and the backup storage up to count objects each (rows only).
    [[nodiscard]] HRESULT SeedObjects(std::uint64_t count) noexcept;
    // Adds audit records, finished task reports and one finished run holding events.
    [[nodiscard]] HRESULT SeedReports(std::uint64_t audit, std::uint64_t tasks,
                                      std::uint64_t events) noexcept;
    // The system information's second value (the protected computer's major version; the seed
    // makes it 6).
    [[nodiscard]] HRESULT SetSystemVersion(ULONG version) noexcept;
    // Test only: the fixture's aggregated status with the quarantine holding that many
    // megabytes (of its 100 MB maximum with a 20 MB free-space threshold).
    [[nodiscard]] HRESULT SetFixtureQuarantineUsage(ULONG megabytes) noexcept;
    // Test only: removes every task of the type with its settings, as a product without such a
    // task would hold none; S_FALSE when there was none.
    [[nodiscard]] HRESULT RemoveTasksOfType(LONG type) noexcept;
    // The number of sinks registered now.
    std::size_t SinkCount() const noexcept;
    // Writes the Common section with the trace file on and fields a central policy locks (each
    // with the policy's value and the lock flag beside the own value).
    [[nodiscard]] HRESULT SeedLockedCommon() noexcept;
    // Writes the predefined-tasks section with the on-access task's start options locked by a
    // policy whose start mode is mode (its schedule the task's own).
    [[nodiscard]] HRESULT LockOasStartOptions(LONG mode) noexcept;
    // The same for the task of the type: 4097 (on-access), 4098 (script checking), 4102 (cloud
    // reputation) or 513 (NetApp protection); E_INVALIDARG, nothing written, for another type.
    [[nodiscard]] HRESULT LockTaskStartOptions(LONG task_type, LONG mode) noexcept;
    // Writes the predefined-tasks section with the update tasks' scheduling switched off by a
    // policy (its own value left as it was).
    [[nodiscard]] HRESULT LockUpdateScheduling() noexcept;
    // Writes the stored settings of the predefined update task of the type (16385 to 16387)
    // with every field its pages show locked by a policy at its present value; E_INVALIDARG,
    // nothing written, for another type.
    [[nodiscard]] HRESULT LockUpdateTaskFields(LONG task_type) noexcept;
    // The next write of the section is refused with result (a failure code); nothing is saved.
    void RefuseNextSectionWrite(LONG section, HRESULT result) noexcept;
    // Stores what the keyed data of key answers (a central policy's record in binary form).
    [[nodiscard]] HRESULT SetKeyedData(LONG key, const std::vector<unsigned char>& value) noexcept;
    // The stored section as its record in XML, every policy-managed field with its own value,
    // the policy's value and the lock flag; empty for an unknown or unreadable section.
    std::wstring SectionText(LONG section) noexcept;
    // A password field a console encrypted with the service's public key, decrypted with its
    // private key; empty when it does not decrypt.
    std::wstring DecryptServicePassword(const std::vector<unsigned char>& field) noexcept;
    // For the notification section: one line per encrypted password field, the event type, the
    // field's name and the decrypted text; empty for other sections.
    std::wstring DecryptedPasswords(LONG section) noexcept;
    // The stored settings of the task of the type, 4098 (script checking), 4102 (cloud
    // reputation), 513 (NetApp protection) or an update task (16385 to 16387), as their record in
    // XML, every policy-managed field
    // with its own value, the policy's value and the lock flag; empty for another type, without the
    // task or its settings.
    std::wstring TaskSettingsText(LONG task_type) noexcept;
    // For the cloud reputation task (4102): its stored proxy password decrypted, as the line
    // "4102 AuthPassword \"text\""; for the NetApp task (513) its account's password as
    // "513 NetAppImpersonationPassword \"text\""; for an update task (16385 to 16387) its proxy
    // password as "16385 ProxyAuthPassword \"text\""; empty for other types, without the task or
    // a password.
    std::wstring DecryptedTaskPasswords(LONG task_type) noexcept;
    // Test only: the user task of that name as lines: its description, its scan areas' count,
    // each area's type, name and level, its schedule's main fields, and its run-as record with
    // the password decrypted; empty without such a task.
    std::wstring TaskRecordText(const std::wstring& name) noexcept;
    // Test only: the id of the user task of that name; empty without one.
    std::wstring UserTaskId(const std::wstring& name) noexcept;
    // Test only: an on-demand task's settings (service form) with the folder added as a scan
    // area at the default level; false when they do not read or the folder is no absolute path.
    static bool WithFolderArea(const VARIANT& settings, const std::wstring& folder,
                               VARIANT* out) noexcept;

    struct Impl;

private:
    friend struct ServiceSeams;
    explicit Service(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

}  // namespace Orvex::Service
