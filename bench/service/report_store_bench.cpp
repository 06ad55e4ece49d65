// The stand-in's report store beside the sqlite3 library on the same files. Reading: an audit
// journal of 1,000,000 records opened sorted by time (newest first) and read page by page
// through IReport's ranges as the report node asks for them, beside stepping the same rows with
// one statement, and beside reading them in pages with statements written by hand that start
// each page after the last row of the one before. Deleting: 10,000 task reports (each with its
// statistics and settings) through IReport in batches of 128 ids, beside the same rows deleted
// by hand in batches of 128 and in one transaction.
#include "audit_pages.h"

#include "basalt/opl/variant_rows.h"
#include "blgate/interfaces.h"
#include "blgate/qb_storage.h"
#include "service/service.h"

#include "com/owners.h"
#include "com/safearray.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench_audit::OpenPlain;
using bench_audit::ReadColumns;
using bench_audit::TimeColumn;

// Compares the service's report interfaces with plain sqlite3 on the same database files, in a
// reading group and a deleting group. The three reading benchmarks share one store, seeded once
// and left unchanged, and check that a pass saw all 1,000,000 rows. The three deleting ones share
// a second store that each pass empties, so Reseed fills it again with the timer paused. The
// sqlite3 sides open their own connections to files the running service also holds. A page of 100
// makes 10,000 pages per reading pass; a batch of 128 makes 79 batches per deleting pass, the last
// with 16 ids.
constexpr std::uint64_t kAudit = 1'000'000;
constexpr std::uint64_t kReports = 10'000;
constexpr LONG kPage = 100;
constexpr std::size_t kBatch = 128;

// A stand-in over a folder of its own, removed at exit.
struct Store {
    explicit Store(std::uint64_t audit) {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
        Orvex::Service::ServiceOptions options;
        options.data_folder = path;
        if (FAILED(Orvex::Service::Service::Open(options, &service)) ||
            FAILED(service->CreateController(BLGate::IID_IController, controller.put_void()))) {
            std::abort();
        }
        platform::com_ptr<IUnknown> unknown;
        if (FAILED(controller->GetReportManager(unknown.put()))) std::abort();
        // The manager comes back as a plain IUnknown; the query leaves manager null if the
        // interface is not supported, which the next check catches.
        manager = unknown.query<BLGate::IReportManager>();
        if (!manager || FAILED(service->SeedReports(audit, 0, 0))) std::abort();
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    // Interfaces are released before the service, and the service before its folder is removed, so
    // nothing still uses the files when they go.
    ~Store() {
        manager.reset();
        controller.reset();
        service.reset();
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // Folder of the service's report databases, where the sqlite3 benchmarks open the same files
    // by name.
    std::filesystem::path Reports() const { return path / "reports"; }

    std::filesystem::path path;
    std::shared_ptr<Orvex::Service::Service> service;
    platform::com_ptr<BLGate::IController> controller;
    platform::com_ptr<BLGate::IReportManager> manager;
};

// Built on the first call and kept until exit, so one seeding serves all the reading benchmarks.
// Each calls it ahead of its timed loop, which keeps the seeding out of the measurement.
Store& AuditStore() {
    static Store store(kAudit);
    return store;
}

void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

void BM_AuditPagesThroughReport(benchmark::State& state) {
    Store& store = AuditStore();
    std::size_t read = 0;
    // Assigned, not added up: read holds the last pass alone and can be compared with kAudit
    // however many iterations ran.
    for (auto _ : state) read = bench_audit::ReadAuditPages(*store.manager, kPage);
    if (read != kAudit) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kAudit));
}

void BM_AuditSteppedThroughSqlite(benchmark::State& state) {
    sqlite3* db = OpenPlain(AuditStore().Reports() / "audit.db");
    std::size_t read = 0;
    for (auto _ : state) {
        // The paged readers ask for the row count first, so this pass pays for a count as well.
        benchmark::DoNotOptimize(bench_audit::CountRows(db));
        sqlite3_stmt* s = nullptr;
        // Prepared and finalized inside the timed loop. The rowid breaks ties between equal times
        // and gives the same order as the paged statements.
        sqlite3_prepare_v2(db, "select rowid,* from report order by evttime desc,rowid desc", -1,
                           &s, nullptr);
        const int time_column = TimeColumn(s);
        read = 0;
        sqlite3_int64 rowid = 0;
        sqlite3_int64 time = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            ReadColumns(s, rowid, time, time_column);
            ++read;
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    if (read != kAudit) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kAudit));
}

void BM_AuditPagesThroughSqlite(benchmark::State& state) {
    // Opens the file and prepares its three statements once, ahead of the timing; each ReadAll
    // only resets and binds them again.
    bench_audit::AuditPages pages(AuditStore().Reports() / "audit.db", kPage);
    std::size_t read = 0;
    for (auto _ : state) read = pages.ReadAll();
    if (read != kAudit) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kAudit));
}

Store& DeleteStore() {
    static Store store(0);
    return store;
}

// Seeds the task reports again and gives each its statistics and settings.
void Reseed(Store& store) {
    if (FAILED(store.service->SeedReports(0, kReports, 0))) std::abort();
    sqlite3* db = OpenPlain(store.Reports() / "taskruns.db");
    Exec(db,
         "begin;"
         "insert into statistics(rtid,data) select rtid,randomblob(64) from report;"
         "insert into settings(rtid,data) select rtid,randomblob(256) from report;"
         "commit");
    sqlite3_close(db);
}

void BM_DeleteReportsThroughReport(benchmark::State& state) {
    Store& store = DeleteStore();
    for (auto _ : state) {
        state.PauseTiming();
        Reseed(store);
        platform::com_ptr<BLGate::IReport> report;
        if (FAILED(store.manager->OpenEventReport(nullptr, report.put()))) std::abort();
        platform::unique_variant summary;
        if (FAILED(report->GetSummary(summary.put()))) std::abort();
        std::vector<long long> ids;
        // Stops the run if the summary cannot be decoded or the store does not hold exactly the
        // seeded reports, since the reported rate assumes kReports deletions.
        if (!basalt::opl::VariantToRowIds(*summary.get(), ids) || ids.size() != kReports) {
            std::abort();
        }
        state.ResumeTiming();
        for (std::size_t at = 0; at < ids.size(); at += kBatch) {
            // The last batch is shorter: at 9984 only 10,000 - 9984 = 16 ids remain. Building the
            // id array is timed, as part of what a caller of DeleteRecords has to do.
            const std::size_t n = std::min(kBatch, ids.size() - at);
            platform::safearray_builder builder;
            if (FAILED(builder.create(VT_VARIANT, n))) std::abort();
            for (std::size_t i = 0; i < n; ++i) {
                basalt::opl::RowIdToVariant(ids[at + i], &builder.data<VARIANT>()[i]);
            }
            platform::unique_variant request;
            if (FAILED(builder.move_into(request.get()))) std::abort();
            if (FAILED(report->DeleteRecords(*request.get()))) std::abort();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kReports));
}

// The statements deleting the reports of the rowids bound to "?" (or of all rowids of the
// report table when ids is the text "select rowid from report").
std::string DeleteSql(const std::string& ids) {
    const std::string runs = "(select rtid from report where rowid in (" + ids + "))";
    return "delete from statistics where rtid in " + runs + ";delete from settings where rtid in " +
           runs + ";delete from runevents.report where rtid in " + runs +
           ";delete from report where rowid in (" + ids + ")";
}

// The main database is taskruns.db, so a bare "report" in DeleteSql means its table; the one in
// the attached file needs the runevents prefix. One connection lets a single transaction cover
// both files.
sqlite3* OpenTaskReports(Store& store) {
    sqlite3* db = OpenPlain(store.Reports() / "taskruns.db");
    const std::string attach =
        "attach database '" + (store.Reports() / "runevents.db").string() + "' as runevents";
    Exec(db, attach.c_str());
    return db;
}

std::vector<sqlite3_int64> AllIds(sqlite3* db) {
    std::vector<sqlite3_int64> ids;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "select rowid from report", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    if (ids.size() != kReports) std::abort();
    return ids;
}

void BM_DeleteReportsBatchedThroughSqlite(benchmark::State& state) {
    Store& store = DeleteStore();
    std::string marks = "?";
    // Gives 128 marks in all. Every statement from DeleteSql holds the list once and numbers its
    // parameters from 1, so the same binding loop fits all four.
    for (std::size_t i = 1; i < kBatch; ++i) marks += ",?";
    const std::string sql = DeleteSql(marks);
    for (auto _ : state) {
        state.PauseTiming();
        Reseed(store);
        sqlite3* db = OpenTaskReports(store);
        const std::vector<sqlite3_int64> ids = AllIds(db);
        state.ResumeTiming();
        // Each statement of the batch binds the batch's ids; a short batch repeats its last.
        std::vector<sqlite3_stmt*> statements;
        const char* tail = sql.c_str();
        while (*tail != '\0') {
            sqlite3_stmt* s = nullptr;
            // Compiles one statement and moves tail behind it, so the loop walks through the text
            // statement by statement. This is timed, once per pass.
            sqlite3_prepare_v2(db, tail, -1, &s, &tail);
            if (s == nullptr) break;
            statements.push_back(s);
            if (*tail == ';') ++tail;
        }
        for (std::size_t at = 0; at < ids.size(); at += kBatch) {
            Exec(db, "begin immediate");
            for (sqlite3_stmt* s : statements) {
                // A statement that has been stepped must be reset before it accepts new bindings,
                // which matters from the second batch on.
                sqlite3_reset(s);
                for (std::size_t i = 0; i < kBatch; ++i) {
                    // In the last batch, at = 9984: i = 0 to 15 binds the ids at 9984 to 9999, and
                    // i = 16 to 127 binds the one at 9999 again. A repeated value in an "in" list
                    // deletes nothing more, so one statement shape serves every batch.
                    sqlite3_bind_int64(s, static_cast<int>(i + 1),
                                       ids[std::min(at + i, ids.size() - 1)]);
                }
                if (sqlite3_step(s) != SQLITE_DONE) std::abort();
            }
            Exec(db, "commit");
        }
        // Must come before sqlite3_close, which refuses to close a connection that still has
        // prepared statements.
        for (sqlite3_stmt* s : statements) sqlite3_finalize(s);
        state.PauseTiming();
        sqlite3_close(db);
        // The timer has to be running when the iteration ends, because the next one starts by
        // pausing it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kReports));
}

void BM_DeleteReportsAtOnceThroughSqlite(benchmark::State& state) {
    Store& store = DeleteStore();
    // With the subselect in place of ids, the four deletes cover the whole table in one
    // transaction and bind nothing.
    const std::string sql = "begin immediate;" + DeleteSql("select rowid from report") + ";commit";
    for (auto _ : state) {
        state.PauseTiming();
        Reseed(store);
        sqlite3* db = OpenTaskReports(store);
        state.ResumeTiming();
        Exec(db, sql.c_str());
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kReports));
}

BENCHMARK(BM_AuditPagesThroughReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditSteppedThroughSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditPagesThroughSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteReportsThroughReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteReportsBatchedThroughSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteReportsAtOnceThroughSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
