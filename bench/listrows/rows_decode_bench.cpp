// Decoding a 1000-row page of each list kind, beside SQLite stepping the same 1000 rows (every
// column read) from an in-memory table: the decoder should cost no more than the read.
#include "../../mmc/listpane/rows/tests/record_samples.h"
#include "basalt/opl/variant_rows.h"
#include "basalt/testing/sql_binder.h"
#include "listrows/row_decoders.h"

#include "testing/variant_builders.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace listrows_test;
// Times two ways of reading the same kRows records for each list kind. Decode packs the records
// into a variant page once, then times the decoder on that page. SqliteStep loads equal records
// into an in-memory table, then times stepping it; ColumnReads supplies, from the record's
// mapping, the accessor each column needs. Setup stays outside the timed loops, and both sides
// report iterations times kRows as items, so their per-row rates can be compared.
constexpr int kRows = 1000;

// Row i of a page: the samples in turn, each with a key of its own.
template <class R>
R RowRecord(int i) {
    // The sample index wraps at 7, so rows 2 and 9 both start from sample 2.
    R record = Sample<R>(i % 7);
    // The suffix keeps those repeats apart: rows 2 and 9 end in "-2" and "-9". The test is made at
    // compile time, so other record types need no rtid member.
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

// R is deduced from the decoder's signature. The page is built once and the records vector is
// reused across iterations, so building rows is never timed; a decoder that returns false marks
// the run as an error.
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

enum class ColumnRead { kInteger, kWideText, kText, kBlob };

// How each column of R's mapping is read, in column order.
template <class R>
class ColumnKinds : public basalt::opl::typed_link<R>,
                    public basalt::opl::detail::value_extractor<ColumnKinds<R>> {
public:
    explicit ColumnKinds(R& record) : basalt::opl::typed_link<R>(&record) {}
    // Only the field's static type matters; its name and value are ignored. The string types are
    // tested first, bool counts as an integer, and whatever matches none of the tests is read as a
    // blob.
    template <class T>
    void Apply(const char*, T&) {
        if constexpr (std::is_same_v<T, std::wstring>) {
            reads.push_back(ColumnRead::kWideText);
        } else if constexpr (std::is_same_v<T, std::string>) {
            reads.push_back(ColumnRead::kText);
        } else if constexpr (std::is_integral_v<T>) {
            reads.push_back(ColumnRead::kInteger);
        } else {
            reads.push_back(ColumnRead::kBlob);
        }
    }
    // Entry c belongs to the c-th field visited, which SqliteStep relies on when it pairs entries
    // with result columns.
    std::vector<ColumnRead> reads;
};

template <class R>
std::vector<ColumnRead> ColumnReads() {
    // A default-constructed record is enough, because Apply never looks at the values.
    R record;
    ColumnKinds<R> kinds(record);
    MappingOf(&record).VisitFields(kinds);
    return kinds.reads;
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
    // The process id keeps parallel runs apart, but the library may call this function several
    // times in one process, so a leftover file has to go before the table is created again.
    std::filesystem::remove(file);
    basalt::testing::SqlDatabase filled(file);
    filled.Run(mapping.CreateStatement());
    // One transaction around the inserts avoids a separate commit to disk for each of the 1000
    // rows.
    filled.Run("begin;");
    for (int i = 0; i < kRows; ++i) {
        filled.Run(mapping.InsertStatement(),
                   basalt::testing::RecordParameters(mapping, RowRecord<R>(i)));
    }
    // The second connection sees only committed rows, so this must come before the attach.
    filled.Run("commit;");
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, ("attach database '" + file + "' as source;").c_str(), nullptr, nullptr,
                 nullptr);
    // A select of * leaves out the implicit rowid, so it is named explicitly and becomes an
    // ordinary first column.
    sqlite3_exec(db,
                 ("create table main." + std::string(mapping.Name()) +
                  " as select rowid as rowid_, * from source." + mapping.Name() + ";")
                     .c_str(),
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "detach database source;", nullptr, nullptr, nullptr);
    // rowid_ takes result column 0 and the mapping's fields follow in order, so field c sits at
    // column c + 1.
    std::string select = "select rowid_";
    for (const auto& field : mapping.Fields()) select.append(",").append(field->Name());
    select += " from " + std::string(mapping.Name()) + ";";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, select.c_str(), -1, &statement, nullptr);
    // Each column read as a reader of the record would: wide texts as UTF-16, narrow ones as
    // UTF-8, blobs and integers as they are.
    const std::vector<ColumnRead> reads = ColumnReads<R>();
    for (auto _ : state) {
        // Rewinds the finished statement so that each iteration steps through the whole table
        // again.
        sqlite3_reset(statement);
        long long sum = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            sum += sqlite3_column_int64(statement, 0);
            for (std::size_t c = 0; c < reads.size(); ++c) {
                const int column = static_cast<int>(c) + 1;
                switch (reads[c]) {
                    case ColumnRead::kInteger:
                        sum += sqlite3_column_int64(statement, column);
                        break;
                    case ColumnRead::kWideText:
                        benchmark::DoNotOptimize(sqlite3_column_text16(statement, column));
                        // Asked for after the text16 call, so the length describes the UTF-16 form
                        // just produced. It counts bytes: five ASCII letters give 10.
                        sum += sqlite3_column_bytes16(statement, column);
                        break;
                    case ColumnRead::kText:
                        benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
                        sum += sqlite3_column_bytes(statement, column);
                        break;
                    case ColumnRead::kBlob:
                        benchmark::DoNotOptimize(sqlite3_column_blob(statement, column));
                        sum += sqlite3_column_bytes(statement, column);
                        break;
                }
            }
        }
        // Using the sum keeps the compiler from discarding the column reads that feed it.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // one open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    std::filesystem::remove(file);
}

void BM_Decode_Objects(benchmark::State& s) { Decode(s, Orvex::Rpt::ExtractObjectRecords); }
void BM_Decode_TaskRecords(benchmark::State& s) { Decode(s, Orvex::Rpt::ExtractTaskRecords); }
void BM_Decode_TaskDetails(benchmark::State& s) { Decode(s, Orvex::Rpt::ExtractTaskDetailRecords); }
void BM_Decode_Audit(benchmark::State& s) { Decode(s, Orvex::Rpt::ExtractAuditRecords); }
void BM_Decode_HistSettings(benchmark::State& s) { Decode(s, Orvex::Rpt::ExtractHistTaskSettings); }
// Nothing in the arguments names the record type here, so it is given explicitly.
void BM_Sqlite_Objects(benchmark::State& s) { SqliteStep<qb::object>(s); }
void BM_Sqlite_TaskRecords(benchmark::State& s) { SqliteStep<TaskRecord>(s); }
void BM_Sqlite_TaskDetails(benchmark::State& s) { SqliteStep<TaskDetailRecord>(s); }
void BM_Sqlite_Audit(benchmark::State& s) { SqliteStep<AuditRecord>(s); }
void BM_Sqlite_HistSettings(benchmark::State& s) { SqliteStep<HistTaskSettings>(s); }

// Registered in pairs, so each decoder's result is listed next to the SQLite figure for the same
// record type.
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
