// Decoding a 1000-row page of each list kind, beside SQLite stepping the same 1000 rows (every
// column read) from an in-memory table: the decoder should cost no more than the read.
#include "../../mmc/listpane/rows/tests/record_samples.h"
#include "basalt/testing/sql_binder.h"
#include "listrows/row_decoders.h"

#include "testing/variant_builders.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace listrows_test;
constexpr int kRows = 1000;

// Row i of a page: the samples in turn, each with a key of its own.
template <class R>
R RowRecord(int i) {
    R record = Sample<R>(i % 7);
    if constexpr (std::is_same_v<R, TaskRecord>) record.rtid += L"-" + std::to_wstring(i);
    return record;
}

template <class R>
platform::unique_variant PageOf() {
    std::vector<platform::unique_variant> rows;
    for (int i = 0; i < kRows; ++i) {
        platform::unique_variant row;
        static_cast<void>(RecordToRow(RowRecord<R>(i), row.get()));
        rows.push_back(std::move(row));
    }
    return platform::testing::Items(std::move(rows));
}

template <class R>
void Decode(benchmark::State& state, bool (*decode)(const VARIANT&, std::vector<R>&)) {
    const platform::unique_variant page = PageOf<R>();
    std::vector<R> records;
    for (auto _ : state) {
        if (!decode(*page.get(), records)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same rows in an in-memory table, stepped with every column read.
template <class R>
void SqliteStep(benchmark::State& state) {
    const auto& mapping = MappingOf(static_cast<const R*>(nullptr));
    sqlite3* db = nullptr;
    // Filled through the statement texts into a scratch file, then copied into an in-memory
    // database that is stepped.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("listrows_bench_" + std::to_string(getpid()) + ".db"))
                                 .string();
    std::filesystem::remove(file);
    basalt::testing::SqlDatabase filled(file);
    filled.Run(mapping.CreateStatement());
    filled.Run("begin;");
    for (int i = 0; i < kRows; ++i) {
        filled.Run(mapping.InsertStatement(),
                   basalt::testing::RecordParameters(mapping, RowRecord<R>(i)));
    }
    filled.Run("commit;");
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, ("attach database '" + file + "' as source;").c_str(), nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db,
                 ("create table main." + std::string(mapping.Name()) +
                  " as select rowid as rowid_, * from source." + mapping.Name() + ";")
                     .c_str(),
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "detach database source;", nullptr, nullptr, nullptr);
    std::string select = "select rowid_";
    for (const auto& field : mapping.Fields()) select.append(",").append(field->Name());
    select += " from " + std::string(mapping.Name()) + ";";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, select.c_str(), -1, &statement, nullptr);
    const int columns = sqlite3_column_count(statement);
    for (auto _ : state) {
        sqlite3_reset(statement);
        long long sum = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                    case SQLITE_INTEGER:
                        sum += sqlite3_column_int64(statement, c);
                        break;
                    case SQLITE_TEXT:
                        sum += sqlite3_column_bytes(statement, c);
                        benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
                        break;
                    case SQLITE_BLOB:
                        sum += sqlite3_column_bytes(statement, c);
                        benchmark::DoNotOptimize(sqlite3_column_blob(statement, c));
                        break;
                    default:
                        break;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    std::filesystem::remove(file);
}

void BM_Decode_Objects(benchmark::State& s) { Decode(s, Orvex::Rpt::ExtractObjectRecords); }
void BM_Decode_TaskRecords(benchmark::State& s) { Decode(s, Orvex::Rpt::ExtractTaskRecords); }
void BM_Decode_TaskDetails(benchmark::State& s) { Decode(s, Orvex::Rpt::ExtractTaskDetailRecords); }
void BM_Decode_Audit(benchmark::State& s) { Decode(s, Orvex::Rpt::ExtractAuditRecords); }
void BM_Decode_HistSettings(benchmark::State& s) { Decode(s, Orvex::Rpt::ExtractHistTaskSettings); }
void BM_Sqlite_Objects(benchmark::State& s) { SqliteStep<qb::object>(s); }
void BM_Sqlite_TaskRecords(benchmark::State& s) { SqliteStep<TaskRecord>(s); }
void BM_Sqlite_TaskDetails(benchmark::State& s) { SqliteStep<TaskDetailRecord>(s); }
void BM_Sqlite_Audit(benchmark::State& s) { SqliteStep<AuditRecord>(s); }
void BM_Sqlite_HistSettings(benchmark::State& s) { SqliteStep<HistTaskSettings>(s); }

BENCHMARK(BM_Decode_Objects);
BENCHMARK(BM_Sqlite_Objects);
BENCHMARK(BM_Decode_TaskRecords);
BENCHMARK(BM_Sqlite_TaskRecords);
BENCHMARK(BM_Decode_TaskDetails);
BENCHMARK(BM_Sqlite_TaskDetails);
BENCHMARK(BM_Decode_Audit);
BENCHMARK(BM_Sqlite_Audit);
BENCHMARK(BM_Decode_HistSettings);
BENCHMARK(BM_Sqlite_HistSettings);

}  // namespace
