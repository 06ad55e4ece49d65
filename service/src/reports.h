// The stand-in's task reports and audit journal: the report tables of the list rows' schemas,
// each schema in a database of its own attached to the service's (as "taskruns", "runevents" and
// "audit"), the rows task runs and changes write, and the report store's objects.
#pragma once

#include "database.h"

#include "com/unknwn.h"
#include "kernel/types.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Orvex::Service::detail {

// Audit event types the stand-in writes.
inline constexpr long kAuditSettingsChanged = 4098;
inline constexpr long kAuditJournalCleared = 4118;
inline constexpr long kAuditReportDeleted = 4119;
inline constexpr long kAuditStorageOperation = 4123;
inline constexpr long kAuditQuarantineObjectDeleted = 4133;
inline constexpr long kAuditQuarantineCleared = 4137;
inline constexpr long kAuditBackupObjectDeleted = 4141;
inline constexpr long kAuditBackupCleared = 4145;
// Components an audit row names.
inline constexpr long kAuditFromQuarantine = 1;
inline constexpr long kAuditFromBackup = 2;
inline constexpr long kAuditTaskState = 8193;

// Attaches the report databases in folder to db and makes their tables; throws DatabaseError.
void AttachReports(Database& db, const std::filesystem::path& folder);

// One audit row.
struct AuditEntry {
    long type = 0;
    int severity = 4;
    long source = 0;
    long section = 0;
    std::wstring task_name;
    long task_state = 0;
    long task_state_prev = 0;
    long storage_operation = 0;
    std::wstring object;
};
void WriteAudit(Database& db, const AuditEntry& entry);

// One run's report row, written when the run starts and updated with each of its states.
struct RunEntry {
    std::string run_id;
    std::string task_id;
    std::wstring name;
    long type = 0;
    long category = 0;
    long state = 0;
    long long start_time = -1;
    long long completion_time = -1;
};
void WriteRun(Database& db, const RunEntry& run);
// The run's statistics and the settings it runs with; the settings also join the task's
// settings history.
void WriteRunData(Database& db, const std::string& run_id, const std::vector<unsigned char>& stats,
                  const std::vector<unsigned char>& settings);
// One detailed event of a run.
void WriteRunEvent(Database& db, const std::string& run_id, long type, long severity,
                   const std::wstring& object);

// Fills the journals: audit rows, task reports (each with a small statistics blob) and one run
// holding events; in one transaction each.
void SeedReports(Database& db, std::uint64_t audit, std::uint64_t tasks, std::uint64_t events);

// True while a task run of the id is in progress (its reports are not deleted).
using RunInProgress = bool (*)(void* context, const std::string& run_id);

// The report store, answering on the database under the mutex.
struct ReportAccess {
    std::mutex* mutex = nullptr;
    Database* db = nullptr;
    // Keeps the owner of mutex and db alive.
    std::shared_ptr<void> owner;
    RunInProgress running = nullptr;
    void* context = nullptr;
};
HRESULT MakeReportManager(ReportAccess access, IUnknown** manager) noexcept;

}  // namespace Orvex::Service::detail
