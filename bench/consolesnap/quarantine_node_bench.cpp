// Opening the stand-in's quarantine of 1,000,000 objects with a filter and a sorting as the list
// control sees it: the node's view type runs the open through the wait dialog and the connector's
// worker, then hands the ids to the control; beside the sqlite3 library and the sqlite3 shell
// selecting the same rowids. And the node's rows of 1000 random ids, beside one prepared
// statement of 1000 "?". QUARANTINE_BENCH_OBJECTS seeds fewer objects for a short check.
#include "qb_list_standin.h"
#include "quarantine_node.h"
#include "service_in_process.h"
#include "storage_sqlite_baseline.h"

#include "atl/com_object.h"
#include "basalt/opl/variant_rows.h"
#include "blgate/interfaces.h"

#include "com/objbase.h"
#include "com/owners.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using snapcore_test::QBListStandIn;

constexpr const wchar_t* kFilter = L"name like s'%99%'";
constexpr const wchar_t* kSorting = L"time,d";
constexpr const char* kShell = "/usr/bin/sqlite3";

std::uint64_t ObjectCount() {
    const char* text = std::getenv("QUARANTINE_BENCH_OBJECTS");
    const long long count = text != nullptr ? std::atoll(text) : 0;
    return count > 0 ? static_cast<std::uint64_t>(count) : 1'000'000;
}

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw std::runtime_error(what);
}

// The seeded stand-in in this process, a console connection to it, and a quarantine node on
// that connection.
class StandIn {
public:
    StandIn() : objects_(ObjectCount()), service_("quarantinebench", {}) {
        Check(service_.service().SeedObjects(objects_), "seed");
        service_.Connect(L"quarantine-bench");
        CComObject<Orvex::CQuarantineNode>* made = nullptr;
        Check(CComObject<Orvex::CQuarantineNode>::CreateInstance(&made), "node");
        made->AddRef();
        node_ = made;
        node_->SetStorageType(1);
        node_->SetConnection(service_.connection());
    }
    ~StandIn() {
        node_->ReleaseResultControl();
        static_cast<IUnknown*>(node_)->Release();
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    Orvex::CQuarantineNode& node() { return *node_; }
    std::uint64_t objects() const { return objects_; }
    fs::path database() const { return service_.root() / "data" / "quarantine" / "storage.db"; }

    // The node's view opened as the console opens it, its ids handed to a new list control;
    // false when the storage did not open.
    bool Open(QBListStandIn& list) {
        LPOLESTR viewType = nullptr;
        long options = 0;
        if (FAILED(node_->GetResultViewType(&viewType, &options))) return false;
        CoTaskMemFree(viewType);
        if (node_->StorageUnavailable()) return false;
        const bool initialised = SUCCEEDED(node_->OnInitOcx(&list));
        node_->ReleaseResultControl();
        return initialised;
    }

    // The list control's filter and sorting told to the node, as a header click and the filter
    // dialog do.
    void View(const wchar_t* filter, const wchar_t* sorting) {
        platform::unique_bstr filterText(SysAllocString(filter));
        platform::unique_bstr sortingText(SysAllocString(sorting));
        Check(node_->SetFilter(filterText.get()), "filter");
        Check(node_->SetSorting(sortingText.get()), "sorting");
    }

private:
    std::uint64_t objects_;
    bench_support::ServiceInProcess service_;
    Orvex::CQuarantineNode* node_ = nullptr;
};

StandIn& Shared() {
    static StandIn standIn;
    return standIn;
}

void BM_OpenThroughNode(benchmark::State& state) {
    StandIn& standIn = Shared();
    standIn.View(kFilter, kSorting);
    std::size_t count = 0;
    for (auto _ : state) {
        const auto list = platform::MakeRefCounted<QBListStandIn>();
        if (!standIn.Open(*list)) {
            state.SkipWithError("the quarantine did not open");
            return;
        }
        count = list->ids.size();
    }
    state.counters["ids"] = static_cast<double>(count);
}

void BM_OpenThroughSqlite(benchmark::State& state) {
    storage_bench::SelectFilteredIds(state, Shared().database().c_str());
}

// The shell program run on the same file, its rowids written to /dev/null.
void BM_OpenThroughSqliteShell(benchmark::State& state) {
    if (!fs::exists(kShell)) {
        state.SkipWithError("no sqlite3 shell");
        return;
    }
    const std::string database = Shared().database().string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string sql = storage_bench::kFilteredIdsSql;
    std::string readonly = "-readonly";
    std::string program = kShell;
    char* argv[] = {program.data(), readonly.data(), const_cast<char*>(database.c_str()),
                    sql.data(), nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, kShell, &actions, nullptr, argv, environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the shell failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

void BM_RowsThroughNode(benchmark::State& state) {
    StandIn& standIn = Shared();
    standIn.View(L"", L"");
    const auto list = platform::MakeRefCounted<QBListStandIn>();
    if (!standIn.Open(*list)) {
        state.SkipWithError("the quarantine did not open");
        return;
    }
    const std::vector<long long> ids = storage_bench::RandomIds(standIn.objects());
    platform::unique_variant request;
    Check(QBListStandIn::MakeIds(ids, request.get()), "ids");
    for (auto _ : state) {
        platform::unique_variant rows;
        if (FAILED(standIn.node().GetRows(*request.get(), rows.put()))) {
            state.SkipWithError("GetRows failed");
            return;
        }
        benchmark::DoNotOptimize(rows->parray);
    }
}

void BM_RowsThroughSqlite(benchmark::State& state) {
    storage_bench::SelectRows(state, Shared().database().c_str(),
                              storage_bench::RandomIds(Shared().objects()));
}

BENCHMARK(BM_OpenThroughNode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenThroughSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenThroughSqliteShell)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowsThroughNode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowsThroughSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
