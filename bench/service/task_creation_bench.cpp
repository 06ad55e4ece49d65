// Creating n tasks, each its own committed change: the controller's CreateTask side by side with
// plain SQLite inserts of rows of the same size, each in its own transaction on a database with the
// same journal settings; tasks per second stays flat from a thousand to a hundred thousand tasks.
// Both run in a memory-backed folder where there is one, so the disk's flushes do not hide how the
// work grows with the number of tasks.
#include "blgate/interfaces.h"
#include "service/service.h"

#include "com/owners.h"
#include "crypt/protect_key_folder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

struct Folder {
    Folder() {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "bench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

void BM_CreateTasks_Controller(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Folder folder;
        platform::SetDataProtectionKeyFolder(folder.path / "keys");
        std::shared_ptr<Orvex::Service::Service> service;
        platform::com_ptr<BLGate::IController> controller;
        Orvex::Service::ServiceOptions options;
        options.data_folder = folder.path / "data";
        if (FAILED(Orvex::Service::Service::Open(options, &service))) std::abort();
        if (FAILED(service->CreateController(BLGate::IID_IController, controller.put_void()))) {
            std::abort();
        }
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            const std::wstring name = L"Task " + std::to_wstring(i);
            platform::unique_bstr text(SysAllocString(name.c_str()));
            platform::unique_bstr id;
            if (controller->CreateTask(0x2001, text.get(), nullptr, id.put()) != S_OK) std::abort();
        }
        state.PauseTiming();
        controller.reset();
        service.reset();
        platform::SetDataProtectionKeyFolder({});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CreateTasks_Controller)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

void BM_CreateTasks_SqliteInsert(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const std::string blob(600, 'x');  // about the size of a new task's settings and schedule
    for (auto _ : state) {
        state.PauseTiming();
        Folder folder;
        sqlite3* db = nullptr;
        if (sqlite3_open((folder.path / "plain.db").c_str(), &db) != SQLITE_OK) std::abort();
        Exec(db, "PRAGMA journal_mode=WAL");
        Exec(db, "PRAGMA synchronous=FULL");
        Exec(db,
             "CREATE TABLE tasks (id TEXT PRIMARY KEY, seq INTEGER NOT NULL, name TEXT, "
             "settings BLOB); CREATE INDEX tasks_by_seq ON tasks (seq)");
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(db, "INSERT INTO tasks VALUES (?, ?, ?, ?)", -1, &insert, nullptr) !=
            SQLITE_OK) {
            std::abort();
        }
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            const std::string id = "00000000-0000-0000-0000-" + std::to_string(100000000000 + i);
            const std::string name = "Task " + std::to_string(i);
            Exec(db, "BEGIN IMMEDIATE");
            sqlite3_bind_text(insert, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, i + 1);
            sqlite3_bind_text(insert, 3, name.data(), static_cast<int>(name.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 4, blob.data(), static_cast<int>(blob.size()),
                              SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
            sqlite3_reset(insert);
            Exec(db, "COMMIT");
        }
        state.PauseTiming();
        sqlite3_finalize(insert);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CreateTasks_SqliteInsert)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
