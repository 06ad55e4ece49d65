// The daemon in a process of its own, reached as a local server through the remoting layer:
// the task lifecycle with its events delivered back into this process, the second interface
// switched off, a clean stop on SIGTERM, and a kill -9 in the middle of a burst of writes.
#include "service_test_support.h"

#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"

#include "com/activation.h"
#include "com/objbase.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace service_test;

// The daemon as a child process with its standard output as a pipe.
class Daemon {
public:
    explicit Daemon(const std::vector<std::string>& arguments) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            std::vector<char*> argv{const_cast<char*>(SERVICE_DAEMON)};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(SERVICE_DAEMON, argv.data());
            _exit(127);
        }
        close(out[1]);
        stdout_ = fdopen(out[0], "r");
    }
    ~Daemon() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (stdout_ != nullptr) fclose(stdout_);
    }
    // True once the daemon said it serves its classes.
    bool Ready() {
        char line[64];
        while (stdout_ != nullptr && fgets(line, sizeof line, stdout_) != nullptr) {
            if (std::string(line) == "ready\n") return true;
        }
        return false;
    }
    void Signal(int number) { kill(pid_, number); }
    // The exit status as waitpid gives it.
    int Wait() {
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    FILE* stdout_ = nullptr;
};

class DaemonTest : public platform::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The daemon and this process share the runtime folder of local servers and the key
        // folder of data protection.
        std::filesystem::create_directories(root() / "run");
        setenv("XDG_RUNTIME_DIR", (root() / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (root() / "xdg").c_str(), 1);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override {
        CoUninitialize();
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_DATA_HOME");
        TempFolderTest::TearDown();
    }

    std::vector<std::string> Arguments(std::vector<std::string> more = {}) {
        std::vector<std::string> arguments{"--data", (root() / "data").string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    template <class I>
    com_ptr<I> Create(const CLSID& clsid) {
        com_ptr<I> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, platform::uuid_of<I>(),
                                   object.put_void()),
                  S_OK);
        return object;
    }

    // Waits for the task-state event of a state; false when it did not come.
    static bool WaitForState(RecordingSink& sink, LONG state) {
        for (std::size_t seen = 0; seen < 64; ++seen) {
            const auto events = sink.WaitFor(seen + 1);
            if (events.size() <= seen) return false;
            for (const Received& event : events) {
                if (event.type == 0x2001 && event.state == state) return true;
            }
        }
        return false;
    }
};

// The lifecycle as the console drives it, across processes: every state event comes back to
// this process's sink, by task id and by runtime id alike.
TEST_F(DaemonTest, TaskLifecycleAcrossProcesses) {
    Daemon daemon(Arguments({"--run-ms", "3000"}));
    ASSERT_TRUE(daemon.Ready());
    const auto controller = Create<BLGate::IController>(BLGate::CLSID_Controller);
    const auto listener = Create<BLGate::IEventListener>(BLGate::CLSID_EventListener);
    ASSERT_TRUE(controller && listener);
    const auto sink = platform::MakeRefCounted<RecordingSink>();
    LONG cookie = 0;
    ASSERT_EQ(listener->RegisterSink(sink.get(), &cookie), S_OK);
    EXPECT_NE(cookie, 0);
    unique_variant filter;
    ASSERT_TRUE(LongListToVariant({0x2001, 0x101B}, filter.put()));
    ASSERT_EQ(listener->SetEventFilter(*filter.get()), S_OK);

    unique_bstr id;
    ASSERT_EQ(controller->CreateTask(0x2001, Bstr(L"remote scan").get(), nullptr, id.put()), S_OK);
    unique_bstr run;
    ASSERT_EQ(controller->CreateTaskRun(id.get(), run.put()), S_OK);
    ASSERT_EQ(controller->StartTaskRun(run.get()), S_OK);
    ASSERT_TRUE(WaitForState(*sink, 3));
    ASSERT_EQ(controller->SuspendTask(run.get()), S_OK);
    ASSERT_TRUE(WaitForState(*sink, 7));
    ASSERT_EQ(controller->ResumeTask(id.get()), S_OK);
    ASSERT_TRUE(WaitForState(*sink, 12));
    EXPECT_EQ(sink->States(), (std::vector<LONG>{2, 3, 7, 8, 3, 12}));
    EXPECT_EQ(sink->Events().front().operation, 1);

    unique_variant info;
    ASSERT_EQ(controller->GetTaskInfo(id.get(), info.put()), S_OK);
    Orvex::TaskInfo task;
    ASSERT_TRUE(Orvex::TaskInfoSerializer::FromVariant(*info.get(), task));
    EXPECT_EQ(task.RuntimeInfo.CurrentState, 12);
    EXPECT_EQ(task.PersistentInfo.Name, L"remote scan");

    unique_variant bad;
    bad->vt = VT_I4;
    EXPECT_EQ(controller->SetTaskSettings(id.get(), 0x2001, *bad.get()), E_INVALIDARG);
    EXPECT_EQ(controller->StopTask(Bstr(L"{not-an-id}").get()), E_INVALIDARG);
    com_ptr<BLGate::IController2> second;
    EXPECT_EQ(controller->QueryInterface(BLGate::IID_IController2, second.put_void()), S_OK);
}

// A daemon without the second interface says so through the proxy.
TEST_F(DaemonTest, SecondInterfaceSwitchedOff) {
    Daemon daemon(Arguments({"--no-controller2"}));
    ASSERT_TRUE(daemon.Ready());
    const auto controller = Create<BLGate::IController>(BLGate::CLSID_Controller);
    ASSERT_TRUE(controller);
    com_ptr<BLGate::IController2> second;
    EXPECT_EQ(controller->QueryInterface(BLGate::IID_IController2, second.put_void()),
              E_NOINTERFACE);
    unique_variant info;
    EXPECT_EQ(controller->GetProductInfo(info.put()), S_OK);
}

// SIGTERM: the sinks hear the shutdown, the daemon ends with 0, and its state is all there.
TEST_F(DaemonTest, SigtermStopsCleanly) {
    Daemon daemon(Arguments());
    ASSERT_TRUE(daemon.Ready());
    const auto controller = Create<BLGate::IController>(BLGate::CLSID_Controller);
    const auto listener = Create<BLGate::IEventListener>(BLGate::CLSID_EventListener);
    ASSERT_TRUE(controller && listener);
    const auto sink = platform::MakeRefCounted<RecordingSink>();
    LONG cookie = 0;
    ASSERT_EQ(listener->RegisterSink(sink.get(), &cookie), S_OK);
    unique_bstr id;
    ASSERT_EQ(controller->CreateTask(0x4001, Bstr(L"kept").get(), nullptr, id.put()), S_OK);
    daemon.Signal(SIGTERM);
    const int status = daemon.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    bool shutdown = false;
    for (const Received& event : sink->Events()) shutdown = shutdown || event.type == 0x1006;
    EXPECT_TRUE(shutdown);
    unique_variant info;
    EXPECT_NE(controller->GetTaskInfo(id.get(), info.put()), S_OK) << "the daemon is gone";

    std::shared_ptr<Orvex::Service::Service> service;
    Orvex::Service::ServiceOptions options;
    options.data_folder = root() / "data";
    ASSERT_EQ(Orvex::Service::Service::Open(options, &service), S_OK);
    com_ptr<BLGate::IController> local;
    ASSERT_EQ(service->CreateController(BLGate::IID_IController, local.put_void()), S_OK);
    EXPECT_EQ(local->GetTaskInfo(id.get(), info.put()), S_OK);
}

// kill -9 in the middle of a burst of writes: every write that returned S_OK is in the folder.
TEST_F(DaemonTest, KillDuringWritesLosesNothingReported) {
    Daemon daemon(Arguments());
    ASSERT_TRUE(daemon.Ready());
    const auto controller = Create<BLGate::IController>(BLGate::CLSID_Controller);
    ASSERT_TRUE(controller);
    std::vector<std::wstring> done;
    std::atomic<bool> killed{false};
    std::thread writer([&] {
        for (int i = 0; i < 100000; ++i) {
            unique_bstr id;
            const HRESULT hr = controller->CreateTask(
                0x2001, Bstr(L"burst " + std::to_wstring(i)).get(), nullptr, id.put());
            if (hr != S_OK) break;
            done.push_back(Text(id));
            if (done.size() == 40) killed = true;
        }
    });
    while (!killed) std::this_thread::yield();
    daemon.Signal(SIGKILL);
    writer.join();
    const int status = daemon.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(done.size(), 40u);

    std::shared_ptr<Orvex::Service::Service> service;
    Orvex::Service::ServiceOptions options;
    options.data_folder = root() / "data";
    ASSERT_EQ(Orvex::Service::Service::Open(options, &service), S_OK);
    com_ptr<BLGate::IController> local;
    ASSERT_EQ(service->CreateController(BLGate::IID_IController, local.put_void()), S_OK);
    for (const std::wstring& id : done) {
        unique_variant info;
        EXPECT_EQ(local->GetTaskInfo(Bstr(id).get(), info.put()), S_OK) << "lost: " << id.size();
    }
}

}  // namespace
