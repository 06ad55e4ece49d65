// The commands that reach the service, run once against the service embedded in this process
// and once against the daemon in a process of its own through the remoting layer: both runs
// must leave the same replies, failure messages and cache contents.
#include "connector_test_support.h"

#include "connector/connector.h"
#include "connector/messages.h"
#include "datastruct/variant_helpers.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "com/security.h"
#include "registry/registry.h"
#include "testing/child_process.h"
#include "testing/environment.h"
#include "testing/remote_host.h"
#include "testing/temporary_registry.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using connector_test::Reply;
using connector_test::ReplyWindow;
using Orvex::CBLConnector;

// The daemon as a child process with its standard input and output as pipes; Ready waits for
// its "ready" line and notes the port it said it listens on.
class Daemon : public platform::testing::ChildProcess {
public:
    explicit Daemon(const std::vector<std::string>& arguments, const std::string& input = {})
        : ChildProcess(SERVICE_DAEMON, arguments, input, SIGTERM) {}
};

// The cast to ULONG comes before the widening: a negative HRESULT widened directly to a 64-bit
// unsigned long would be sign-extended, and 80070490 would print as FFFFFFFF80070490.
std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(static_cast<ULONG>(hr)));
    return text;
}

// Runs the commands against controller and writes what a caller sees, step by step.
class Transcript {
public:
    // With a user, the connection's proxy blankets carry that account's identity.
    explicit Transcript(BLGate::IController* controller, const wchar_t* user = nullptr,
                        const std::wstring& password = {}) {
        if (user != nullptr) {
            // ProtectedPassword zeroes the buffer it reads, so it gets a copy and the caller's
            // constant string stays intact.
            std::wstring typed = password;
            impl().SetCredentials(user, Orvex::ProtectedPassword(typed.data(), typed.size(), true));
        }
        impl().SetService(controller, nullptr);
        impl().SetNotifyWindow(window_.get());
    }
    // The connector lets go of the service here, while the caller's controller is still alive. The
    // tests use a Transcript as a temporary, so this happens at the end of the statement that
    // calls Run.
    ~Transcript() { impl().SetService(nullptr, nullptr); }

    // The commands build on one another: the task made near the start is read, changed, started
    // and finally deleted. The steps yield 23 lines, and the first test picks lines by index, so a
    // step added or moved shifts its expected table.
    std::vector<std::string> Run() {
        const HWND w = window_.get();
        connector_.GetNewTaskDefaults(w);
        Step("37 defaults",
             [&] { return Blob(Orvex::CServiceStateCache::kPendingTaskSettingsKey); });

        connector_.CreateTask(0x2001, L"remote scan", L"made by the console", w);
        // The step below fills this in through its reference capture. Step runs its observer
        // before it returns, so the commands that follow already have the id.
        GUID id = GUID_NULL;
        Step("11 create", [&] {
            Orvex::TaskListEntry entry;
            // The new task is looked up by its name to learn its id. The id itself stays out of
            // the transcript, since two services need not give the same one; the line says just
            // "listed" or "absent".
            if (!Tasks().FindTaskByName(L"remote scan", 0, &entry)) return std::string("absent");
            id = entry.Info.PersistentInfo.PersistentTaskId;
            return std::string("listed");
        });

        connector_.EnumTasks(0x2000, w);
        Step("28 enumerate", [&] { return Names(0x2000); });

        connector_.GetTaskSettings(id, 0x2001, w);
        Step("6 settings", [&] { return Settings(id); });

        // The user's change waits in the entry through another enumeration, then goes out.
        platform::unique_variant settings;
        // The copy read here serves twice: it goes back into the entry as a change, and later it
        // fills the request slot of the temporary scan.
        Tasks().GetTaskSettings(id, GUID_NULL, nullptr, settings.put());
        // The state at the front of the settings lines shows the course of the change: 2 after the
        // read, 3 once it is marked as modified and still 3 after the enumeration, 4 after it is
        // sent. An enumeration that overwrote the entry would lose the 3.
        Tasks().SetTaskSettings(id, GUID_NULL, Orvex::Modified, S_OK, settings.get());
        connector_.EnumTasks(0x2000, w);
        Step("28 keeps the change", [&] { return Settings(id); });
        connector_.SetTaskSettings(id, 0x2001, w);
        Step("7 send", [&] { return Settings(id); });

        connector_.GetTaskSchedule(id, w);
        Step("8 schedule", [&] { return ScheduleOrRunAs(id, true); });
        connector_.SetTaskSchedule(id, w);
        Step("9 schedule", [&] { return ScheduleOrRunAs(id, true); });
        connector_.GetTaskRunAs(id, w, GUID_NULL);
        Step("8 run-as", [&] { return ScheduleOrRunAs(id, false); });
        connector_.SetTaskRunAs(id, w);
        Step("9 run-as", [&] { return ScheduleOrRunAs(id, false); });

        // Two commands run before one step, so the line carries two 8005 replies, one for the
        // rename and one for the read that follows it.
        connector_.UpdateTaskInfo(id, L"renamed scan", nullptr, w);
        connector_.GetTaskInfo(id, w);
        Step("12 and 27 rename", [&] {
            Orvex::TaskListEntry entry;
            Tasks().GetTask(id, GUID_NULL, entry);
            return Narrow(Orvex::TaskListEntry::GetName(entry));
        });

        connector_.StartTask(id);
        // Kept for the steps below: the runtime read must report the same run, and the statistics
        // and the final delete are asked for with it.
        GUID run = GUID_NULL;
        Step("2 start", [&] {
            Orvex::TaskListEntry entry;
            Tasks().GetTask(id, GUID_NULL, entry);
            run = entry.Info.RuntimeInfo.RuntimeTaskId;
            // The line tells whether there is a run and adds the entry's state, "run 2" when all
            // goes well. The run's id is left out, as it may differ between the two services.
            return std::string(run == GUID_NULL ? "no run" : "run ") +
                   std::to_string(entry.GetState());
        });
        connector_.GetTaskRuntimeInfo(w, id);
        Step("16 runtime", [&] {
            Orvex::TaskListEntry entry;
            Tasks().GetTask(id, GUID_NULL, entry);
            return std::string(entry.Info.RuntimeInfo.RuntimeTaskId == run ? "same run" : "other");
        });
        connector_.RefreshAllTasksRuntimeInfo(w, 0x2000);
        // Nothing is observed in the caches; the replies are the result. Two are expected, 8007
        // with the type mask 2000 as its wparam, then message 0.
        Step("15 refresh", [] { return std::string(); });
        connector_.GetTaskStatistics(run, id, 0, w);
        Step("14 statistics", [&] {
            platform::unique_variant value;
            HRESULT hr = E_UNEXPECTED;
            Tasks().GetTaskStatistics(id, run, value.put(), &hr);
            return Hex(hr) + (value.get()->vt == VT_EMPTY ? " empty" : " value");
        });

        // The request slot holds the task's settings for a temporary scan of the same type.
        Orvex::CServiceStateCache& cache = impl().GetServiceStateCache();
        cache.SetPendingTaskSettings(*settings.get(), S_OK);
        connector_.RunTemporaryScanTask(w, 0x2001, L"C:\\temp");
        Step("51 temporary scan", [&] {
            platform::unique_variant value;
            HRESULT hr = E_UNEXPECTED;
            cache.GetPendingTaskSettings(value.put(), &hr);
            // The slot that carried the settings in is read again after the command: a string in
            // it is taken as the id of the run, anything else prints "none".
            return Hex(hr) + (value.get()->vt == VT_BSTR ? " run id" : " none");
        });

        connector_.GetProductInfo(w);
        Step("52 product", [&] {
            Orvex::product_info product;
            cache.GetProductInfo(product);
            return product.Version;
        });

        connector_.OpenStorage(w, 1, L"");
        Step("20 storage", [&] { return Slot(1, false); });
        connector_.LoadObjectData(w, 0, L"", GUID_NULL);
        Step("24 report", [&] { return Slot(0, true); });
        connector_.ExportSettings(w);
        Step("49 export", [&] {
            HRESULT hr = E_UNEXPECTED;
            cache.GetTransferData(nullptr, nullptr, &hr);
            return Hex(hr);
        });

        // No task has this id. The error, 80070490, is the Win32 code for "not found" as an
        // HRESULT, and it must come through the remoting layer unchanged.
        connector_.StartTask(connector_test::Id(0xAB));
        Step("2 unknown task", [] { return std::string(); });
        connector_.DeleteTask(connector_test::Id(0xAB), GUID_NULL, w);
        Step("13 unknown task", [] { return std::string(); });
        // The earlier delete failed with 8018 and lparam 5 before its 8004 reply; this one answers
        // 8007 with the mask 2000, then 8004, and the entry must be gone from the cache.
        connector_.DeleteTask(id, run, w);
        Step("13 delete", [&] {
            Orvex::TaskListEntry entry;
            return std::string(Tasks().GetTask(id, GUID_NULL, entry) ? "kept" : "removed");
        });
        return lines_;
    }

private:
    Orvex::CBLConnectorImpl& impl() { return *connector_.GetImpl(); }
    Orvex::CTaskListCache& Tasks() { return impl().GetTaskListCache(); }
    // Each wchar_t is cut to one char, which is right for ASCII text such as the task names used
    // here.
    static std::string Narrow(const std::wstring& text) {
        return std::string(text.begin(), text.end());
    }

    // The replies of what was queued, then what observe says of the caches.
    template <class Observe>
    void Step(const char* label, Observe observe) {
        // The marker is queued behind the commands issued so far, so its arrival means they have
        // been handled. Without it the caches could be read too early and late replies would land
        // in the next step's line.
        connector_.QueueMarker(window_.get());
        std::string line = label;
        line += ":";
        for (const Reply& reply : window_.CollectUntil(Orvex::WM_BL_QUEUE_MARKER)) {
            if (reply.message == Orvex::WM_BL_QUEUE_MARKER) break;
            // A reply is written as message/wparam/lparam. The message keeps the last four of its
            // eight hex digits, so 8003 with two zero parameters becomes "8003/00000000/0"; the
            // lparam is decimal.
            line += " " + Hex(static_cast<HRESULT>(reply.message)).substr(4) + "/" +
                    Hex(static_cast<HRESULT>(reply.wparam)) + "/" + std::to_string(reply.lparam);
        }
        // The observer runs after the replies are collected, so it sees the caches as the commands
        // left them.
        line += " | " + observe();
        lines_.push_back(line);
    }
    std::string Blob(int key) {
        platform::unique_variant value;
        // The preset makes a getter that does not write the result visible: the line would show
        // 8000FFFF instead of a plausible 00000000. The other observers start from the same value.
        HRESULT hr = E_UNEXPECTED;
        if (!impl().GetServiceStateCache().GetBlobValue(key, value.put(), &hr)) return "unset";
        return Hex(hr) + (value.get()->vt == VT_EMPTY ? " empty" : " value");
    }
    std::string Names(int mask) {
        std::vector<Orvex::TaskListEntry> entries;
        Tasks().GetTasksByTypeMask(mask, entries);
        return std::to_string(entries.size()) + " tasks";
    }
    std::string Settings(const GUID& id) {
        HRESULT hr = E_UNEXPECTED;
        platform::unique_variant value;
        // The state comes first, then the stored result, then whether there is a value, as in "2
        // 00000000 value".
        const int state = Tasks().GetTaskSettings(id, GUID_NULL, &hr, value.put());
        return std::to_string(state) + " " + Hex(hr) +
               (value.get()->vt == VT_EMPTY ? " empty" : " value");
    }
    std::string ScheduleOrRunAs(const GUID& id, bool schedule) {
        HRESULT hr = E_UNEXPECTED;
        platform::unique_variant value;
        Tasks().GetTaskScheduleOrRunAs(id, GUID_NULL, &hr, value.put(), schedule);
        return Hex(hr) + (value.get()->vt == VT_EMPTY ? " empty" : " value");
    }
    std::string Slot(int kind, bool report) {
        // An operation of -1 in the line means that the getter did not write one; the storage step
        // expects "2 00000000".
        int operation = -1;
        int result = 0;
        Orvex::CServiceStateCache& cache = impl().GetServiceStateCache();
        if (report) {
            cache.GetReportSlot(kind, &operation, &result, nullptr, nullptr);
        } else {
            cache.GetStorageSlot(kind, &operation, &result, nullptr, nullptr);
        }
        return std::to_string(operation) + " " + Hex(result);
    }

    // Members are destroyed in reverse order, so the connector goes before the window it posts to.
    ReplyWindow window_;
    CBLConnector connector_;
    std::vector<std::string> lines_;
};

class DaemonCommands : public platform::testing::TempFolderTest {
protected:
    // The base class comes first because root() is needed for the user folders, and COM starts
    // after the environment is set. TearDown undoes these in the opposite order.
    void SetUp() override {
        TempFolderTest::SetUp();
        platform::testing::SetUserFolders(environment_, root());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override {
        CoUninitialize();
        environment_.Restore();
        TempFolderTest::TearDown();
    }

private:
    platform::testing::ScopedEnvironment environment_;
};

TEST_F(DaemonCommands, SameOutcomeInProcessAndThroughTheDaemon) {
    std::vector<std::string> embedded;
    {
        std::shared_ptr<Orvex::Service::Service> service;
        Orvex::Service::ServiceOptions options;
        options.data_folder = root() / "embedded";
        options.clock = std::make_shared<Orvex::Service::ManualTaskClock>();
        ASSERT_EQ(Orvex::Service::Service::Open(options, &service), S_OK);
        // Declared after the service, so it is released first when the block ends. The embedded
        // service is then done with before the daemon starts.
        platform::com_ptr<BLGate::IController> controller;
        ASSERT_EQ(service->CreateController(BLGate::IID_IController, controller.put_void()), S_OK);
        embedded = Transcript(controller.get()).Run();
    }

    std::vector<std::string> remote;
    {
        // The daemon gets a data folder of its own, so tasks stored by the embedded run cannot
        // appear in its enumeration.
        Daemon daemon({"--data", (root() / "daemon").string(), "--run-ms", "600000"});
        ASSERT_TRUE(daemon.Ready());
        platform::com_ptr<BLGate::IController> controller;
        // CLSCTX_LOCAL_SERVER rules out a controller inside this process, so the calls go through
        // a proxy to the daemon.
        ASSERT_EQ(CoCreateInstance(BLGate::CLSID_Controller, nullptr, CLSCTX_LOCAL_SERVER,
                                   BLGate::IID_IController, controller.put_void()),
                  S_OK);
        remote = Transcript(controller.get()).Run();
    }

    // The full transcripts are compared first. The table below is then checked against the
    // embedded one alone, since equality carries the result over to the remote one.
    EXPECT_EQ(remote, embedded);
    // What the run must show whichever way it went.
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {1, "11 create: 8003/00000000/0 | listed"},
        {3, "6 settings: 8006/00000000/0 | 2 00000000 value"},
        {4, "28 keeps the change: 8007/00000000/0 | 3 00000000 value"},
        {5, "7 send: 8006/00000000/0 | 4 00000000 value"},
        {10, "12 and 27 rename: 8005/00000000/0 8005/00000000/0 | renamed scan"},
        {11, "2 start: | run 2"},
        {13, "15 refresh: 8007/00002000/0 0000/00000000/0 | "},
        {15, "51 temporary scan: 8006/00000000/0 | 00000000 run id"},
        {17, "20 storage: 8006/00000000/0 | 2 00000000"},
        {20, "2 unknown task: 8018/80070490/0 | "},
        {21, "13 unknown task: 8018/80070490/5 8004/00000000/0 | "},
        {22, "13 delete: 8007/00002000/0 8004/00000000/0 | removed"},
    };
    // This must be a fatal check: the loop indexes embedded up to 22, and a shorter transcript
    // would be read out of bounds.
    ASSERT_EQ(embedded.size(), 23u);
    for (const auto& [at, line] : expected) EXPECT_EQ(embedded[at], line) << at;
}

// The daemon as another computer: TLS on a free port of 127.0.0.1 named in the hosts table of a
// temporary registry, the controller made and its extension's blanket set with an account the
// daemon's add-account command wrote.
class RemoteDaemonCommands : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        platform::testing::SetUserFolders(environment_, root());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override {
        CoUninitialize();
        environment_.Restore();
        TemporaryRegistryTest::TearDown();
    }

    void NameHost(DWORD port) {
        ASSERT_TRUE(platform::testing::NameLoopbackHost(L"scanhost", port));
    }

    // An earlier controller is dropped whatever the outcome, so after a failure the caller holds
    // none. On success the reference received is taken over without adding another.
    HRESULT CreateController(const std::wstring& password,
                             platform::com_ptr<BLGate::IController>* controller) {
        void* object = nullptr;
        const HRESULT hr = platform::testing::CreateRemoteObject(
            BLGate::CLSID_Controller, BLGate::IID_IController, L"scanhost", L"CORP", L"operator",
            password, &object);
        controller->reset();
        if (SUCCEEDED(hr)) controller->attach(static_cast<BLGate::IController*>(object));
        return hr;
    }

private:
    platform::testing::ScopedEnvironment environment_;
};

TEST_F(RemoteDaemonCommands, SameOutcomeFromAnotherComputer) {
    platform::testing::ScopedProtectKeyFolder keys;
    const std::string data = (root() / "data").string();
    {
        // The account has to be written before the daemon opens the same data folder. The password
        // travels over standard input, ended by a newline that is not part of it: the later
        // connection uses it without one.
        Daemon add({"add-account", "--data", data, "--user", "CORP\\operator"}, "s3cret\n");
        const int status = add.Wait();
        // Wait gives a raw process status, so the exit code means something only after WIFEXITED
        // has confirmed a normal exit.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::vector<std::string> embedded;
    {
        std::shared_ptr<Orvex::Service::Service> service;
        Orvex::Service::ServiceOptions options;
        options.data_folder = root() / "embedded";
        options.clock = std::make_shared<Orvex::Service::ManualTaskClock>();
        ASSERT_EQ(Orvex::Service::Service::Open(options, &service), S_OK);
        platform::com_ptr<BLGate::IController> controller;
        ASSERT_EQ(service->CreateController(BLGate::IID_IController, controller.put_void()), S_OK);
        embedded = Transcript(controller.get()).Run();
    }

    // With port 0 the system picks a free one. The daemon reports it in its ready line, so Ready
    // must succeed before Port is read, and the host must be named before a controller is created.
    Daemon daemon({"--data", data, "--port", "0", "--run-ms", "600000"});
    ASSERT_TRUE(daemon.Ready());
    ASSERT_NE(daemon.Port(), 0u);
    NameHost(daemon.Port());
    platform::com_ptr<BLGate::IController> controller;
    // The refusal comes first and shows that the password is checked; otherwise the success on the
    // next line would prove little.
    EXPECT_EQ(CreateController(L"wrong", &controller), E_ACCESSDENIED);
    ASSERT_EQ(CreateController(L"s3cret", &controller), S_OK);
    // The account is given a second time because the connector sets blankets of its own, apart
    // from the one used to create the controller.
    const auto remote = Transcript(controller.get(), L"CORP\\operator", L"s3cret").Run();
    EXPECT_EQ(remote, embedded);
}

}  // namespace
