// Storage failures on real SQLite: what each SQLite result means as an HRESULT, writes that fail
// on a full, read-only or locked database while reads go on, each kind of failure logged once,
// and damaged databases refused at start with their reason and left as they were.
#include "database.h"

#include "service_test_support.h"

#include "datastruct/task_filter.h"
#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"
#include "logging/configurator.h"
#include "service_testing/database.h"

#include "kernel/winerror.h"
#include "testing/child_process.h"
#include "testing/environment.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace {

using namespace service_test;
using Orvex::Service::Service;
using Orvex::Service::ServiceOptions;
using Orvex::Service::testing::RunOnDatabase;
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(DatabaseResult, EachSqliteResultSaysWhatHappened) {
    struct Case {
        int code;
        HRESULT hr;
    };
    const Case cases[] = {
        {SQLITE_FULL, HRESULT_FROM_WIN32(ERROR_DISK_FULL)},
        {SQLITE_READONLY, HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT)},
        {SQLITE_READONLY_DBMOVED, HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT)},
        {SQLITE_CORRUPT, HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
        {SQLITE_CORRUPT_INDEX, HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
        {SQLITE_NOTADB, HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
        {SQLITE_BUSY, HRESULT_FROM_WIN32(ERROR_BUSY)},
        {SQLITE_BUSY_SNAPSHOT, HRESULT_FROM_WIN32(ERROR_BUSY)},
        {SQLITE_LOCKED, HRESULT_FROM_WIN32(ERROR_BUSY)},
        {SQLITE_IOERR_WRITE, HRESULT_FROM_WIN32(ERROR_IO_DEVICE)},
        {SQLITE_IOERR_NOMEM, E_OUTOFMEMORY},
        {SQLITE_NOMEM, E_OUTOFMEMORY},
        {SQLITE_CANTOPEN, HRESULT_FROM_WIN32(ERROR_OPEN_FAILED)},
        {SQLITE_PERM, E_ACCESSDENIED},
        {SQLITE_ERROR, E_FAIL},
        {SQLITE_CONSTRAINT_PRIMARYKEY, E_FAIL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Orvex::Service::detail::ResultOf(c.code), c.hr) << sqlite3_errstr(c.code);
    }
}

// An embedded service whose "service" logger writes to a folder of the test's own.
class StorageFailureTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        fs::create_directories(root() / "log");
        logging::configurator::default_configurator().configure(
            "logging=on;level=error;sink=folder(" + (root() / "log").string() +
            ");sub-system=service");
    }
    void TearDown() override {
        logging::configurator::default_configurator().configure("logging=off");
        ServiceTest::TearDown();
    }

    // What the log folder holds, once the sink closed its files.
    std::string LogText() {
        logging::configurator::default_configurator().configure("logging=off");
        std::string text;
        for (const auto& entry : fs::directory_iterator(root() / "log")) {
            text += ReadAll(entry.path());
        }
        return text;
    }

    HRESULT CreateTask(const std::wstring& name, const std::wstring& description = L"") {
        unique_bstr id;
        return controller_->CreateTask(0x2001, Bstr(name).get(), Bstr(description).get(), id.put());
    }

    // The number of tasks EnumTasks gives; -1 when it fails.
    int TaskCount() {
        unique_variant filter;
        EXPECT_TRUE(Orvex::TaskFilterSerializer::ToVariant(Orvex::TaskFilter(), filter.put()));
        unique_variant list;
        if (FAILED(controller_->EnumTasks(*filter.get(), list.put()))) return -1;
        Orvex::TaskInfoList infos;
        EXPECT_TRUE(Orvex::TaskInfoListSerializer::FromVariant(*list.get(), infos));
        return static_cast<int>(infos.size());
    }

    // Reads that need no write: the tasks and a settings section.
    void ExpectReadsWork(int tasks) {
        EXPECT_EQ(TaskCount(), tasks);
        unique_variant settings;
        EXPECT_EQ(controller_->GetAppSettings(1, settings.put()), S_OK);
    }
};

// A database that may not grow: the write fails as a full disk, changes nothing, is logged
// once with SQLite's message and the file, and the reads go on.
TEST_F(StorageFailureTest, FullDiskIsNamedLoggedOnceAndReadsGoOn) {
    const int before = TaskCount();
    ASSERT_GT(before, 0);
    // A limit below the size stops at the size.
    ASSERT_EQ(RunOnDatabase(*service_, "PRAGMA max_page_count = 1"), SQLITE_OK);
    const std::wstring big(200'000, L'x');
    EXPECT_EQ(CreateTask(L"big", big), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    EXPECT_EQ(CreateTask(L"big again", big), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    ExpectReadsWork(before);

    const std::string log = LogText();
    EXPECT_EQ(Count(log, "database or disk is full"), 1u) << log;
    EXPECT_EQ(Count(log, (root() / "data" / "service.db").string()), 1u) << log;
}

// Each kind is logged the first time it happens: full, then read-only, then full again.
TEST_F(StorageFailureTest, ReadOnlyIsNamedAndEachKindLoggedOnce) {
    const int before = TaskCount();
    ASSERT_EQ(RunOnDatabase(*service_, "PRAGMA max_page_count = 1"), SQLITE_OK);
    EXPECT_EQ(CreateTask(L"big", std::wstring(200'000, L'x')), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    ASSERT_EQ(RunOnDatabase(*service_, "PRAGMA query_only = 1"), SQLITE_OK);
    EXPECT_EQ(CreateTask(L"small"), HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT));
    EXPECT_EQ(CreateTask(L"small again"), HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT));
    ASSERT_EQ(RunOnDatabase(*service_, "PRAGMA query_only = 0"), SQLITE_OK);
    EXPECT_EQ(CreateTask(L"big", std::wstring(200'000, L'x')), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    ExpectReadsWork(before);
    EXPECT_EQ(CreateTask(L"small"), S_OK) << "a write that fits still succeeds";

    const std::string log = LogText();
    EXPECT_EQ(Count(log, "database or disk is full"), 1u) << log;
    EXPECT_EQ(Count(log, "readonly database"), 1u) << log;
}

// Another connection holds the write lock: the write fails as busy, and reads go on beside it.
TEST_F(StorageFailureTest, LockedDatabaseIsBusyWhileReadsGoOn) {
    const int before = TaskCount();
    ASSERT_EQ(RunOnDatabase(*service_, "PRAGMA busy_timeout = 0"), SQLITE_OK);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((root() / "data" / "service.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(CreateTask(L"waits"), HRESULT_FROM_WIN32(ERROR_BUSY));
    ExpectReadsWork(before);
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(CreateTask(L"goes"), S_OK);
    EXPECT_EQ(TaskCount(), before + 1);
    EXPECT_EQ(Count(LogText(), "database is locked"), 1u);
}

// A data folder whose service.db a closed service left, damaged in the ways a disk or a
// careless copy damages it.
class DamagedDatabaseTest : public platform::testing::TempFolderTest {
protected:
    fs::path Folder() const { return root() / "data"; }
    fs::path File() const { return Folder() / "service.db"; }

    HRESULT Open(std::string* reason) {
        ServiceOptions options;
        options.data_folder = Folder();
        service_.reset();
        return Service::Open(options, &service_, reason);
    }

    // A service's database, every change in the file itself.
    std::string MakeDatabase() {
        std::string reason;
        EXPECT_EQ(Open(&reason), S_OK) << reason;
        service_.reset();
        return ReadAll(File());
    }

    platform::testing::ScopedProtectKeyFolder keys_;
    std::shared_ptr<Service> service_;
};

constexpr std::size_t kPage = 4096;

TEST_F(DamagedDatabaseTest, RefusedWithTheReasonAndLeftAsItIs) {
    struct Case {
        const char* label;
        std::string (*damage)(std::string);
        const char* reason;  // a part of SQLite's message
    };
    const Case cases[] = {
        {"empty", [](std::string) { return std::string(); }, "the file is empty"},
        {"not a database",
         [](std::string bytes) {
             for (std::size_t i = 0; i < 100; ++i) bytes[i] = static_cast<char>(0x5A);
             return bytes;
         },
         "file is not a database"},
        {"damaged page",
         [](std::string bytes) {
             // The second page is the first table's root: no page type SQLite knows.
             for (std::size_t i = kPage; i < kPage + 16; ++i) bytes[i] = static_cast<char>(0xFF);
             return bytes;
         },
         "Page 2: btreeInitPage() returns error code 11"},
        {"truncated", [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); },
         "database disk image is malformed"},
    };
    const std::string good = MakeDatabase();
    ASSERT_GT(good.size(), 8 * kPage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string damaged = c.damage(good);
        WriteAll(File(), damaged);
        std::string reason;
        EXPECT_EQ(Open(&reason), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT));
        EXPECT_EQ(service_, nullptr);
        EXPECT_NE(reason.find(File().string() + ": "), std::string::npos) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(ReadAll(File()), damaged) << "the file is left as it was";
        // Refused again the next time: nothing was made in its place.
        EXPECT_EQ(Open(nullptr), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT));
    }
    WriteAll(File(), good);
    std::string reason;
    EXPECT_EQ(Open(&reason), S_OK) << reason;
}

// A folder without the file, existing or not, still starts a new service.
TEST_F(DamagedDatabaseTest, FolderWithoutTheFileStartsNew) {
    fs::create_directories(Folder());
    std::string reason;
    ASSERT_EQ(Open(&reason), S_OK) << reason;
    EXPECT_TRUE(reason.empty());
    com_ptr<BLGate::IController> controller;
    ASSERT_EQ(service_->CreateController(BLGate::IID_IController, controller.put_void()), S_OK);
    unique_variant key;
    EXPECT_EQ(controller->GetPublicKey(key.put()), S_OK);
}

// A running task whose stored run times are at the limits of their type: the run ends or goes
// on as the clock says, never wrapping around into a time before it began.
TEST_F(DamagedDatabaseTest, StoredRunTimesAtTheLimits) {
    struct Case {
        const char* label;
        std::int64_t progress;
        std::int64_t resumed;
        LONG state;  // after the clock moved
    };
    const Case cases[] = {
        {"progress at the top", INT64_MAX, 0, 12},
        {"resumed at the bottom", 0, INT64_MIN, 12},
        {"progress at the bottom", INT64_MIN, 0, 3},
        {"resumed at the top", 0, INT64_MAX, 3},
    };
    const std::string good = MakeDatabase();
    const std::wstring id = L"00000000-0000-0000-0000-000000000005";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteAll(File(), good);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* update = nullptr;
        ASSERT_EQ(
            sqlite3_prepare_v2(db,
                               "UPDATE tasks SET state = 3, runtime_id = id, progress_ms = ?1,"
                               " resumed_at = ?2 WHERE id = ?3",
                               -1, &update, nullptr),
            SQLITE_OK);
        sqlite3_bind_int64(update, 1, c.progress);
        sqlite3_bind_int64(update, 2, c.resumed);
        sqlite3_bind_text(update, 3, "00000000-0000-0000-0000-000000000005", -1, SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
        sqlite3_finalize(update);
        sqlite3_close(db);

        ServiceOptions options;
        options.data_folder = Folder();
        auto clock = std::make_shared<Orvex::Service::ManualTaskClock>(1000);
        options.clock = clock;
        options.run_milliseconds = 1000;
        std::string reason;
        ASSERT_EQ(Service::Open(options, &service_, &reason), S_OK) << reason;
        clock->Advance(10);
        service_->Advance();
        com_ptr<BLGate::IController> controller;
        ASSERT_EQ(service_->CreateController(BLGate::IID_IController, controller.put_void()), S_OK);
        unique_variant info;
        ASSERT_EQ(controller->GetTaskInfo(Bstr(id).get(), info.put()), S_OK);
        Orvex::TaskInfo task;
        ASSERT_TRUE(Orvex::TaskInfoSerializer::FromVariant(*info.get(), task));
        EXPECT_EQ(task.RuntimeInfo.CurrentState, c.state);
        EXPECT_LE(task.RuntimeInfo.CompletePercent, 100);
        service_.reset();
    }
}

// The daemon process over the same damage: a fresh folder starts a new service; an empty,
// damaged or truncated file stops it with the file and SQLite's reason on its error output and
// is left as it is; the intact file starts it again.
class DaemonDamagedDatabaseTest : public DamagedDatabaseTest {
protected:
    void SetUp() override {
        DamagedDatabaseTest::SetUp();
        platform::testing::SetUserFolders(environment_, root());
    }
    void TearDown() override {
        environment_.Restore();
        DamagedDatabaseTest::TearDown();
    }

    // Starts the daemon until it is ready, then stops it as a service manager does.
    bool StartsAndStops() {
        platform::testing::ChildProcess daemon(SERVICE_DAEMON, {"--data", Folder().string()}, {},
                                               SIGTERM);
        const bool ready = daemon.Ready();
        daemon.Signal(SIGTERM);
        return ready && daemon.ExitCode() == 0;
    }

    // What the daemon writes when it stops at once, and its exit code.
    std::pair<std::string, int> Refusal() {
        const std::string command =
            std::string(SERVICE_DAEMON) + " --data '" + Folder().string() + "' 2>&1";
        FILE* output = popen(command.c_str(), "r");
        if (output == nullptr) return {"", -1};
        std::string text;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, output) != nullptr) text += buffer;
        const int status = pclose(output);
        return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

private:
    platform::testing::ScopedEnvironment environment_;
};

TEST_F(DaemonDamagedDatabaseTest, RefusedWithTheReasonAndLeftAsItIs) {
    ASSERT_TRUE(StartsAndStops()) << "a fresh folder starts a new service";
    const std::string good = ReadAll(File());
    ASSERT_GT(good.size(), 8 * kPage);
    struct Case {
        const char* label;
        std::string bytes;
        const char* reason;
    };
    std::string damaged_page = good;
    for (std::size_t i = kPage; i < kPage + 16; ++i) damaged_page[i] = static_cast<char>(0xFF);
    const Case cases[] = {
        {"empty", std::string(), "the file is empty"},
        {"damaged page", damaged_page, "btreeInitPage() returns error code 11"},
        {"truncated", good.substr(0, good.size() / 2), "database disk image is malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteAll(File(), c.bytes);
        const auto [text, code] = Refusal();
        EXPECT_EQ(code, 1) << text;
        EXPECT_NE(text.find("cannot be opened (0x80070570)"), std::string::npos) << text;
        EXPECT_NE(text.find(File().string() + ": "), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(text.find("ready"), std::string::npos) << text;
        EXPECT_EQ(ReadAll(File()), c.bytes) << "the file is left as it was";
    }
    WriteAll(File(), good);
    EXPECT_TRUE(StartsAndStops()) << "the intact file is served again";
}

}  // namespace
