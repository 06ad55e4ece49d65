// The fixture a seeded data folder holds: user tasks in every state with their runs and
// statistics (one whose scan level a policy locks), group tasks, settings templates, and the
// events their making raised.
#include "dashboard_fixture.h"
#include "records.h"
#include "reports.h"
#include "service_impl.h"
#include "storage.h"
#include "traffic_tasks.h"

#include "events/service_events.h"
#include "events/task_events.h"
#include "service/service.h"

#include <ctime>

namespace Orvex::Service {

using namespace detail;

namespace {

// One row becomes one task. The percent also sets the elapsed time and the statistics of its run,
// so the three agree when Seed stores them.
struct FixtureTask {
    LONG type;
    LONG state;
    LONG percent;
    const wchar_t* name;
    bool levelLocked = false;  // a policy locks the scan type of its areas
    LONG category = 2;         // 1 system, 2 user, 3 group
};

// Only the 0x2001 rows get settings of their own; the others keep the defaults that AddTask stores
// for their type.
constexpr FixtureTask kFixture[] = {
    {0x2001, kNotRunning, 0, L"Scan of the shared folders"},
    {0x2001, kStarting, 0, L"Scan of the mail store"},
    {0x2001, kRunning, 40, L"Scan of the web root"},
    {0x2001, kStopping, 70, L"Scan of the backups"},
    {0x2001, kStopped, 55, L"Scan of the archive", true},
    {0x2001, kPaused, 30, L"Scan of the databases"},
    {0x2001, kResuming, 30, L"Scan of the home folders"},
    {0x2001, kFailed, 12, L"Scan of the removable drives"},
    {0x2001, kCompleted, 100, L"Scan of the system folders"},
    {0x2001, kNotRunning, 0, L"Scan of the server group", false, 3},
    {0x4001, kCompleted, 100, L"Nightly database update"},
    // Beside the predefined system one.
    {0x2004, kNotRunning, 0, L"Rules of the web servers"},
    {0x2004, kNotRunning, 0, L"Rules of the server group", false, 3},
    // Beside the predefined ICAP scanner.
    {0x202, kNotRunning, 0, L"ICAP scanner of the archive storage"},
};

// The predefined application-control task.
constexpr char kAppControlTaskId[] = "00000000-0000-0000-0000-000000000010";

}  // namespace

// Each call makes new task ids, so seeding twice doubles the fixture tasks, while the meta records
// and templates are overwritten in place.
HRESULT Service::Seed() noexcept {
    return impl_->Change([&] {
        impl_->SetMeta("product_info", detail::FixtureProductInfoBytes());
        impl_->SetMeta("params_b", detail::FixtureProductStatusBytes(10));
        impl_->SetMeta("system_info", detail::SystemInfoBytes(6));
        const std::int64_t now = std::time(nullptr);
        for (const FixtureTask& fixture : kFixture) {
            const std::string id = IdText(NewId());
            impl_->AddTask(fixture.type, fixture.category, fixture.name, L"Made by the fixture", id,
                           false);
            impl_->RaiseStorageOperation(id, 1);
            // AddTask returns only the id, and SaveTask writes every column of the row, so the
            // stored defaults are read back before any field is changed.
            auto row = impl_->LoadTask(id);
            row->runtime_id = IdText(NewId());
            row->start_time = now - 600;
            row->percent = fixture.percent;
            // Keeps time and percent in step for AdvanceLocked: with run_milliseconds at 10000,
            // the task at 40 percent gets 4000 ms and goes on from 40 instead of starting at 0.
            row->progress_ms = fixture.percent * impl_->options.run_milliseconds / 100;
            impl_->SaveTask(*row);
            if (fixture.type == 0x2001) {
                // SaveTask does not write the settings column, so it needs a statement of its own.
                // It runs before SetState because the journal copies the settings of starting and
                // ended runs.
                impl_->db->Prepare("UPDATE tasks SET settings = ? WHERE id = ?")
                    .Bind(1, ScanSettingsOfDisks(fixture.levelLocked))
                    .Bind(2, id)
                    .Run();
            }
            // Stored before SetState, which hands the statistics of starting and ended runs to the
            // journal. A task at 40 percent gets 40 * 37 = 1480 as its count.
            impl_->SetStatistics(
                row->runtime_id, fixture.type,
                TaskStatistics(fixture.type, static_cast<ULONG>(fixture.percent * 37)));
            // SetState goes straight from the initial state to the wanted one, raises the event
            // and, for an ended run, fills the last_ fields. Rows that stay kNotRunning were
            // already saved above.
            if (fixture.state != kNotRunning) impl_->SetState(*row, fixture.state);
        }
        // Application control with its rules and the statistics of a stopped run.
        if (auto control = impl_->LoadTask(kAppControlTaskId)) {
            impl_->db->Prepare("UPDATE tasks SET settings = ? WHERE id = ?")
                .Bind(1, AppControlSettingsWithRules())
                .Bind(2, std::string(kAppControlTaskId))
                .Run();
            control = impl_->LoadTask(kAppControlTaskId);
            // Only the last_ fields change, so the task shows a past run of half an hour without
            // any state event or journal entry.
            control->last_runtime_id = IdText(NewId());
            control->last_state = kStopped;
            control->last_start = now - 3600;
            control->last_finish = now - 1800;
            impl_->SaveTask(*control);
            impl_->SetStatistics(control->last_runtime_id, 0x1007, AppControlStatistics(12, 3));
        }
        // The key joins the type and a number: 0x20010001 for the first template and 0x20010002
        // for the second. Type and key form the primary key, so a repeated seeding replaces both
        // rows.
        for (LONG n = 1; n <= 2; ++n) {
            impl_->db
                ->Prepare(
                    "INSERT OR REPLACE INTO templates (type, key, name, description, settings) "
                    "VALUES (?, ?, ?, ?, ?)")
                .Bind(1, 0x2001)
                .Bind(2, (0x2001 << 16) | n)
                .Bind(3, n == 1 ? "Thorough" : "Quick")
                .Bind(4, "Made by the fixture")
                .Bind(5, TemplateScanSettings(n == 1))
                .Run();
        }
        Events::AppSettingsChangedEvent changed;
        changed.SetSectionId(8);
        impl_->Raise(changed);
        return S_OK;
    });
}

HRESULT Service::SeedUpdateKinds() noexcept {
    return impl_->Change([&] {
        impl_->AddTask(0x4001, 3, L"Group database update", L"Made by the fixture", IdText(NewId()),
                       false);
        const std::string id = IdText(NewId());
        impl_->AddTask(0x4002, 2, L"Temporary component update", L"Made by the fixture", id, true);
        auto row = impl_->LoadTask(id);
        row->runtime_id = IdText(NewId());
        row->start_time = std::time(nullptr);
        impl_->SaveTask(*row);
        // The run id has to be set by now: a temporary task is reported with a null task id, and
        // only its run id tells it apart.
        impl_->SetState(*row, kRunning);
        return S_OK;
    });
}

HRESULT Service::SeedTemporaryIcapRun() noexcept {
    return impl_->Change([&] {
        const std::string id = IdText(NewId());
        impl_->AddTask(0x202, 2, L"ICAP scan of the incoming share", L"Made by the fixture", id,
                       true);
        auto row = impl_->LoadTask(id);
        row->runtime_id = IdText(NewId());
        row->start_time = std::time(nullptr);
        impl_->SaveTask(*row);
        impl_->SetState(*row, kRunning);
        impl_->SetStatistics(row->runtime_id, 0x202, TaskStatistics(0x202, 0));
        // JournalState stops after the audit entry for a temporary task, so the run data has to be
        // written here directly.
        WriteRunData(*impl_->db, row->runtime_id, TaskStatistics(0x202, 0),
                     DefaultTaskSettings(0x202));
        return S_OK;
    });
}

HRESULT Service::SeedTrafficTasks() noexcept {
    return impl_->Change([&] {
        const std::int64_t now = std::time(nullptr);
        struct Traffic {
            LONG type;
            const wchar_t* name;
            Bytes (*settings)();
            bool running;
        };
        const Traffic tasks[] = {
            {kWebTrafficTask, L"Постоянная проверка веб-трафика", &WebTrafficSettingsOfFixture,
             false},
            {kMailTrafficTask, L"Проверка почтового трафика", &MailTrafficSettingsOfFixture, true},
        };
        for (const Traffic& task : tasks) {
            const std::string id = IdText(NewId());
            impl_->AddTask(task.type, 1, task.name, L"", id, false);
            impl_->db->Prepare("UPDATE tasks SET settings = ? WHERE id = ?")
                .Bind(1, task.settings())
                .Bind(2, id)
                .Run();
            impl_->RaiseStorageOperation(id, 1);
            // The idle task keeps what AddTask stored: no run id, and -1 for its times.
            if (!task.running) continue;
            auto row = impl_->LoadTask(id);
            row->runtime_id = IdText(NewId());
            row->start_time = now;
            impl_->SaveTask(*row);
            // Starts at zero; AdvanceLocked replaces these statistics with ones based on the
            // seconds the task has run.
            impl_->SetStatistics(row->runtime_id, task.type, TrafficTaskStatistics(task.type, 0));
            impl_->SetState(*row, kRunning);
        }
        return S_OK;
    });
}

// Compares the whole type, not a mask, and returns S_FALSE when no task has it. LoadTasks hands
// over a finished list, so deleting rows inside the loop does not disturb the reading.
HRESULT Service::RemoveTasksOfType(LONG type) noexcept {
    return impl_->Change([&] {
        HRESULT result = S_FALSE;
        for (const detail::TaskRow& row : impl_->LoadTasks()) {
            if (row.type != type) continue;
            impl_->DeleteTaskRow(row.id);
            // Operation 2 follows a deletion as 1 follows an addition. The event needs only the
            // id, so the row may already be gone.
            impl_->RaiseStorageOperation(row.id, 2);
            result = S_OK;
        }
        return result;
    });
}

// The count applies to each of the two stores. The method works on them outside Change, so it
// turns exceptions into results itself; one that left a noexcept method would end the process.
HRESULT Service::SeedObjects(std::uint64_t count) noexcept {
    try {
        for (const LONG kind : {detail::kQuarantineStorage, detail::kBackupStorage}) {
            detail::SeedObjects(*impl_->Storage(kind), count);
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT Service::SeedReports(std::uint64_t audit, std::uint64_t tasks,
                             std::uint64_t events) noexcept {
    return impl_->Read([&] {
        detail::SeedReports(*impl_->db, audit, tasks, events);
        return S_OK;
    });
}

// The value lasts across restarts, since Initialize writes system_info only on the first start.
HRESULT Service::SetSystemVersion(ULONG version) noexcept {
    return impl_->Change([&] {
        impl_->SetMeta("system_info", detail::SystemInfoBytes(version));
        return S_OK;
    });
}

HRESULT Service::SetFixtureQuarantineUsage(ULONG megabytes) noexcept {
    return impl_->Change([&] {
        // Replaces the whole params_b record, the same one that Seed writes with 10.
        impl_->SetMeta("params_b", detail::FixtureProductStatusBytes(megabytes));
        return S_OK;
    });
}

}  // namespace Orvex::Service
