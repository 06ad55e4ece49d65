// Enumerating 1,000 tasks: the controller's EnumTasks (the rows read, the descriptors built and
// written into the VARIANT container the console reads) side by side with reading the same rows
// straight from SQLite into plain structs; tasks per second.
#include "blgate/interfaces.h"
#include "datastruct/task_filter_ser.h"
#include "service/service.h"

#include "com/owners.h"
#include "crypt/protect_key_folder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// With the 16 this makes 1,000, and that number is repeated as a literal in both benchmarks: in
// the item counts and in the check on the rows read. A change here has to be carried to those
// places, or the SQLite benchmark aborts.
constexpr int kUserTasks = 1000 - 16;  // and the 16 predefined ones

struct Folder {
    Folder() {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string,
        // and the path is taken from it after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "bench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
        // The key folder is set before the service opens and lies inside the temporary directory,
        // so it goes away with the rest.
        platform::SetDataProtectionKeyFolder(path / "keys");
        Orvex::Service::ServiceOptions options;
        options.data_folder = path / "data";
        if (FAILED(Orvex::Service::Service::Open(options, &service))) std::abort();
        if (FAILED(service->CreateController(BLGate::IID_IController, controller.put_void()))) {
            std::abort();
        }
        for (int i = 0; i < kUserTasks; ++i) {
            const std::wstring name = L"Task " + std::to_wstring(i);
            platform::unique_bstr text(SysAllocString(name.c_str()));
            platform::unique_bstr id;
            // The test is against S_OK rather than FAILED, so another success code stops the run
            // too.
            if (controller->CreateTask(0x2001, text.get(), nullptr, id.put()) != S_OK) std::abort();
        }
    }
    // The controller is released before the service, and the directory is removed last, once both
    // references are gone. The error_code overload keeps a failed removal from throwing out of the
    // destructor.
    ~Folder() {
        controller.reset();
        service.reset();
        platform::SetDataProtectionKeyFolder({});
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
    std::shared_ptr<Orvex::Service::Service> service;
    platform::com_ptr<BLGate::IController> controller;
};

// The folder is filled on the first call and shared by both benchmarks. They call this before
// their loops, so creating the tasks is not timed.
Folder& Shared() {
    static Folder folder;
    return folder;
}

void BM_EnumTasks_Controller(benchmark::State& state) {
    Folder& folder = Shared();
    platform::unique_variant filter;
    if (!Orvex::TaskFilterSerializer::ToVariant(Orvex::TaskFilter(), filter.put())) std::abort();
    for (auto _ : state) {
        // A fresh owner in each pass puts the release of the returned list inside the measured
        // time.
        platform::unique_variant list;
        if (folder.controller->EnumTasks(*filter.get(), list.put()) != S_OK) std::abort();
        benchmark::DoNotOptimize(list.get());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EnumTasks_Controller)->Unit(benchmark::kMillisecond);

struct PlainRow {
    std::string id;
    std::int64_t type;
    std::string name;
    std::int64_t state;
    std::int64_t percent;
    std::string runtime_id;
};

void BM_EnumTasks_SqliteRows(benchmark::State& state) {
    Folder& folder = Shared();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((folder.path / "data" / "service.db").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        std::abort();
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, type, name, state, percent, runtime_id FROM tasks ORDER BY seq",
                       -1, &statement, nullptr);
    for (auto _ : state) {
        std::vector<PlainRow> rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // SQLite's text pointers hold until the next step or reset, so the strings are copied
            // into the row here.
            rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                            sqlite3_column_int64(statement, 1),
                            reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)),
                            sqlite3_column_int64(statement, 3), sqlite3_column_int64(statement, 4),
                            reinterpret_cast<const char*>(sqlite3_column_text(statement, 5))});
        }
        sqlite3_reset(statement);
        // The loop above ends on any result other than a row, errors included, so the count also
        // catches a read that stopped early.
        if (rows.size() != 1000) std::abort();
        benchmark::DoNotOptimize(rows.data());
    }
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EnumTasks_SqliteRows)->Unit(benchmark::kMillisecond);

}  // namespace
