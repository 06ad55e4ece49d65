// The service over a state database the input damages: a seeded service.db, its bytes patched
// or its stored values replaced with values of any type, is opened; a file it refuses is
// refused with a reason, and a file it takes is read through every reading call of the
// controller, its rows read back as the console gets them and its tasks run on.
#include "damaged_database.h"

#include "blgate/interfaces.h"
#include "datastruct/task_filter.h"
#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"
#include "service/service.h"

#include "com/owners.h"
#include "crypt/protect_key_folder.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Orvex::Service::Service;
using service_fuzz::Check;
using service_fuzz::Column;
using service_fuzz::Input;
using service_fuzz::Patched;
using service_fuzz::ReadAll;
using service_fuzz::WriteAll;

struct Setup {
    fs::path root;
    fs::path folder;       // the data folder each input gets
    std::string database;  // a seeded service's service.db
};

const Setup& Prepared() {
    static const Setup setup = [] {
        Setup made;
        made.root = service_fuzz::ScratchFolder("state_database_fuzz");
        platform::SetDataProtectionKeyFolder(made.root / "keys");
        Orvex::Service::ServiceOptions options;
        options.data_folder = made.root / "template";
        {
            std::shared_ptr<Service> service;
            Check(SUCCEEDED(Service::Open(options, &service)));
            Check(SUCCEEDED(service->Seed()));
        }
        made.database = ReadAll(options.data_folder / "service.db");
        Check(made.database.size() > 4096);
        made.folder = made.root / "data";
        return made;
    }();
    return setup;
}

// The stored values the input may replace.
constexpr Column kColumns[] = {
    {"tasks", "id"},           {"tasks", "seq"},
    {"tasks", "type"},         {"tasks", "category"},
    {"tasks", "name"},         {"tasks", "alias"},
    {"tasks", "description"},  {"tasks", "created"},
    {"tasks", "temporary"},    {"tasks", "runtime_id"},
    {"tasks", "state"},        {"tasks", "previous_state"},
    {"tasks", "percent"},      {"tasks", "start_time"},
    {"tasks", "finish_time"},  {"tasks", "last_runtime_id"},
    {"tasks", "last_state"},   {"tasks", "last_start"},
    {"tasks", "last_finish"},  {"tasks", "last_completed"},
    {"tasks", "last_percent"}, {"tasks", "progress_ms"},
    {"tasks", "resumed_at"},   {"tasks", "settings"},
    {"tasks", "schedule"},     {"tasks", "run_as"},
    {"meta", "value"},         {"sections", "value"},
    {"keyed", "value"},        {"statistics", "runtime_id"},
    {"statistics", "type"},    {"statistics", "value"},
    {"templates", "key"},      {"templates", "name"},
    {"templates", "settings"},
};

// Replaced stored values, with the journal as the service leaves it.
void Overwrite(const fs::path& file, Input& input) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    service_fuzz::Overwrite(db, kColumns, 32, input);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

platform::unique_bstr Bstr(const std::wstring& text) {
    return platform::unique_bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

// The id as the controller takes it: without the braces.
std::wstring IdText(const GUID& id) {
    wchar_t text[64] = {};
    StringFromGUID2(id, text, 64);
    return std::wstring(text).substr(1, 36);
}

// Every reading call, then runs of the tasks moved on by the clock.
void ReadEverything(Service& service, Orvex::Service::ManualTaskClock& clock) {
    platform::com_ptr<BLGate::IController> controller;
    if (FAILED(service.CreateController(BLGate::IID_IController, controller.put_void()))) return;
    platform::unique_variant filter;
    Check(Orvex::TaskFilterSerializer::ToVariant(Orvex::TaskFilter(), filter.put()));
    platform::unique_variant list;
    Orvex::TaskInfoList tasks;
    if (SUCCEEDED(controller->EnumTasks(*filter.get(), list.put()))) {
        Check(Orvex::TaskInfoListSerializer::FromVariant(*list.get(), tasks));
    }
    platform::unique_variant runtimes;
    static_cast<void>(controller->GetAllTasksRuntimeInfo(*filter.get(), runtimes.put()));
    for (const auto& task : tasks) {
        const auto id = Bstr(IdText(task->PersistentInfo.PersistentTaskId));
        const auto run = Bstr(IdText(task->RuntimeInfo.RuntimeTaskId));
        platform::unique_variant out[7];
        static_cast<void>(controller->GetTaskInfo(id.get(), out[0].put()));
        static_cast<void>(controller->GetTaskSettings(
            id.get(), static_cast<LONG>(task->PersistentInfo.Type), out[1].put()));
        static_cast<void>(controller->GetTaskSchedule(id.get(), out[2].put()));
        static_cast<void>(controller->GetTaskRunAs(id.get(), out[3].put()));
        static_cast<void>(controller->GetTaskStatistics(run.get(), out[4].put()));
        static_cast<void>(controller->GetTaskRuntimeInfo(run.get(), out[5].put()));
        static_cast<void>(controller->GetTaskInfoOfRun(run.get(), out[6].put()));
    }
    for (LONG section = 1; section <= 9; ++section) {
        platform::unique_variant settings;
        static_cast<void>(controller->GetAppSettings(section, settings.put()));
    }
    platform::unique_variant meta[6];
    static_cast<void>(controller->GetProductInfo(meta[0].put()));
    static_cast<void>(controller->GetSystemInfo(meta[1].put()));
    static_cast<void>(controller->GetPublicKey(meta[2].put()));
    static_cast<void>(controller->GetParamsA(meta[3].put()));
    static_cast<void>(controller->GetParamsB(meta[4].put()));
    static_cast<void>(controller->GetNewTaskDefaults(meta[5].put()));
    platform::com_ptr<BLGate::IController2> second;
    if (SUCCEEDED(controller->QueryInterface(BLGate::IID_IController2, second.put_void()))) {
        for (LONG key : {7, 8, 19}) {
            platform::unique_variant value;
            static_cast<void>(second->GetKeyedData(key, value.put()));
        }
    }
    platform::unique_variant templates;
    static_cast<void>(controller->GetTypedData(0x2001, templates.put()));

    // The clock moves the runs the rows hold, and one more is started.
    clock.Advance(5'000);
    service.Advance();
    if (!tasks.empty()) {
        const auto id = Bstr(IdText(tasks.front()->PersistentInfo.PersistentTaskId));
        platform::unique_bstr run;
        if (SUCCEEDED(controller->CreateTaskRun(id.get(), run.put()))) {
            static_cast<void>(controller->StartTaskRun(run.get()));
        }
    }
    clock.Advance(1'000'000);
    service.Advance();
}

}  // namespace

// Input: a mode byte (even: patch the file's bytes; odd: replace stored values), then its
// operations.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Setup& setup = Prepared();
    Input input(data, size);
    const bool values = (input.Byte() & 1) != 0;
    std::error_code ignored;
    fs::remove_all(setup.folder, ignored);
    fs::create_directories(setup.folder);
    const fs::path file = setup.folder / "service.db";
    if (values) {
        WriteAll(file, setup.database);
        Overwrite(file, input);
    } else {
        WriteAll(file, Patched(setup.database, input));
    }

    Orvex::Service::ServiceOptions options;
    options.data_folder = setup.folder;
    auto clock = std::make_shared<Orvex::Service::ManualTaskClock>();
    options.clock = clock;
    options.run_milliseconds = 1000;
    std::shared_ptr<Service> service;
    std::string reason;
    const HRESULT hr = Service::Open(options, &service, &reason);
    if (FAILED(hr)) {
        Check(service == nullptr && !reason.empty());
        return 0;
    }
    ReadEverything(*service, *clock);
    service->Shutdown();
    return 0;
}
