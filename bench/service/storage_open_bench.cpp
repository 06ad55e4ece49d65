// Opening the stand-in's quarantine of 1,000,000 objects with a filter and a sorting through
// its storage object (the query parsed into parameterised SQL), beside the sqlite3 library
// selecting the same rowids with a statement written by hand; and the rows of 1000 random ids
// through the storage beside one prepared statement of 1000 "?".
#include "storage_sqlite_baseline.h"

#include "basalt/opl/variant_rows.h"
#include "blgate/interfaces.h"
#include "blgate/qb_storage.h"
#include "service/service.h"

#include "com/owners.h"
#include "com/safearray.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures opening a filtered, sorted quarantine and fetching rows by id, each through the
// service's storage object and through plain sqlite3. All four benchmarks share one fixture,
// seeded with 1,000,000 objects on first use, and the sqlite3 ones read the database file inside
// its folder. The storage benchmarks create their storage object, and for row fetches also the id
// request, ahead of the loop, so only the calls and the handling of their results are timed.
constexpr std::uint64_t kObjects = 1'000'000;
// Filter in parentheses, sorting in braces. The sqlite3 side does not receive this text, so a
// change here needs the same change in its statement.
constexpr const wchar_t* kQuery = L"(name like s'%99%'){time,d}";

// One seeded stand-in for the run, in a folder removed at exit.
struct Fixture {
    Fixture() {
        // The process id keeps benchmark processes running at the same time in separate folders.
        folder = std::filesystem::temp_directory_path() /
                 ("storage-bench-" + std::to_string(::getpid()));
        Orvex::Service::ServiceOptions options;
        options.data_folder = folder;
        if (FAILED(Orvex::Service::Service::Open(options, &service)) ||
            FAILED(service->SeedObjects(kObjects)) ||
            FAILED(service->CreateController(BLGate::IID_IController, controller.put_void()))) {
            std::abort();
        }
    }
    ~Fixture() {
        // The controller and then the service go first, so the database is no longer in use when
        // its folder is removed.
        controller.reset();
        service.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    platform::com_ptr<BLGate::IQBStorage> Storage(const wchar_t* query) {
        platform::unique_bstr text(SysAllocString(query));
        platform::com_ptr<IUnknown> unknown;
        if (FAILED(controller->GetStorage(1, text.get(), unknown.put()))) std::abort();
        // Null if the object does not offer IQBStorage.
        return unknown.query<BLGate::IQBStorage>();
    }
    std::string Database() const { return (folder / "quarantine" / "storage.db").string(); }
    std::filesystem::path folder;
    std::shared_ptr<Orvex::Service::Service> service;
    platform::com_ptr<BLGate::IController> controller;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_OpenThroughStorage(benchmark::State& state) {
    auto storage = Shared().Storage(kQuery);
    std::size_t count = 0;
    for (auto _ : state) {
        platform::unique_variant summary;
        if (FAILED(storage->Open(summary.put()))) state.SkipWithError("open failed");
        std::vector<long long> ids;
        // Decoding the summary into ids is timed too, so the pass ends with a usable id list.
        basalt::opl::VariantToRowIds(*summary.get(), ids);
        count = ids.size();
    }
    // Shows how many ids the last pass matched, to set beside the other side's result.
    state.counters["ids"] = static_cast<double>(count);
}

void BM_OpenThroughSqlite(benchmark::State& state) {
    // The string from Database() is a temporary that lives until the whole call returns, so the
    // pointer stays valid throughout.
    storage_bench::SelectFilteredIds(state, Shared().Database().c_str());
}

void BM_RowsThroughStorage(benchmark::State& state) {
    auto storage = Shared().Storage(L"");
    // Drawn once, so every iteration asks for the same rows.
    const std::vector<long long> ids = storage_bench::RandomIds(kObjects);
    platform::safearray_builder builder;
    if (FAILED(builder.create(VT_VARIANT, ids.size()))) std::abort();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        basalt::opl::RowIdToVariant(ids[i], &builder.data<VARIANT>()[i]);
    }
    platform::unique_variant request;
    if (FAILED(builder.move_into(request.get()))) std::abort();
    for (auto _ : state) {
        platform::unique_variant rows;
        if (FAILED(storage->GetData(*request.get(), rows.put()))) state.SkipWithError("failed");
        // Keeps the fetched array observable, so the compiler cannot treat it as unused.
        benchmark::DoNotOptimize(rows->parray);
    }
}

void BM_RowsThroughSqlite(benchmark::State& state) {
    storage_bench::SelectRows(state, Shared().Database().c_str(),
                              storage_bench::RandomIds(kObjects));
}

BENCHMARK(BM_OpenThroughStorage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenThroughSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsThroughStorage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsThroughSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
