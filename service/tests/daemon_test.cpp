// The daemon in a process of its own, reached as a local server through the remoting layer and
// as another computer over TLS on 127.0.0.1: the task lifecycle with its events delivered back
// into this process, logins with the daemon's accounts, the second interface switched off, a
// clean stop on SIGTERM, and a kill -9 in the middle of a burst of writes.
#include "service_test_support.h"

#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "com/remoting_tls.h"
#include "com/security.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/sid.h"
#include "kernel/winerror.h"
#include "registry/registry.h"
#include "testing/child_process.h"
#include "testing/environment.h"
#include "testing/remote_host.h"
#include "testing/temporary_registry.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

namespace {

using namespace service_test;

// The daemon as a child process with its standard input and output as pipes.
class Daemon : public platform::testing::ChildProcess {
public:
    explicit Daemon(const std::vector<std::string>& arguments, const std::string& input = {})
        : ChildProcess(SERVICE_DAEMON, arguments, input) {}
};

// Waits for the task-state event of a state; false when it did not come.
bool WaitForState(RecordingSink& sink, LONG state) {
    for (std::size_t seen = 0; seen < 64; ++seen) {
        const auto events = sink.WaitFor(seen + 1);
        if (events.size() <= seen) return false;
        for (const Received& event : events) {
            if (event.type == 0x2001 && event.state == state) return true;
        }
    }
    return false;
}

// The lifecycle as the console drives it: every state event comes back to this process's sink,
// by task id and by runtime id alike.
void DriveTaskLifecycle(BLGate::IController* controller, BLGate::IEventListener* listener) {
    ASSERT_TRUE(controller != nullptr && listener != nullptr);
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
    EXPECT_EQ(listener->UnregisterSink(cookie), S_OK);
}

class DaemonTest : public platform::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The daemon and this process share the runtime folder of local servers and the key
        // folder of data protection.
        platform::testing::SetUserFolders(environment_, root());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override {
        CoUninitialize();
        environment_.Restore();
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

private:
    platform::testing::ScopedEnvironment environment_;
};

// The lifecycle across processes, on this computer.
TEST_F(DaemonTest, TaskLifecycleAcrossProcesses) {
    Daemon daemon(Arguments({"--run-ms", "3000"}));
    ASSERT_TRUE(daemon.Ready());
    const auto controller = Create<BLGate::IController>(BLGate::CLSID_Controller);
    const auto listener = Create<BLGate::IEventListener>(BLGate::CLSID_EventListener);
    DriveTaskLifecycle(controller.get(), listener.get());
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
// Another client adds a folder to a user task's areas through the running daemon: a listening
// client hears the settings stored (operation 4) for that task, and the task keeps the folder
// beside nothing lost. A name no task has, or no folder, changes nothing.
TEST_F(DaemonTest, AreaAddedByAnotherClientIsHeard) {
    Daemon daemon(Arguments());
    ASSERT_TRUE(daemon.Ready());
    const auto controller = Create<BLGate::IController>(BLGate::CLSID_Controller);
    const auto listener = Create<BLGate::IEventListener>(BLGate::CLSID_EventListener);
    ASSERT_TRUE(controller && listener);
    unique_bstr id;
    ASSERT_EQ(controller->CreateTask(0x2001, Bstr(L"Ночная").get(), nullptr, id.put()), S_OK);
    const auto sink = platform::MakeRefCounted<RecordingSink>();
    LONG cookie = 0;
    ASSERT_EQ(listener->RegisterSink(sink.get(), &cookie), S_OK);
    unique_variant filter;
    ASSERT_TRUE(LongListToVariant({0x101B}, filter.put()));
    ASSERT_EQ(listener->SetEventFilter(*filter.get()), S_OK);

    const auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> words = Arguments(more);
        words.insert(words.begin(), "add-task-area");
        Daemon command(words);
        return command.Wait();
    };
    const struct {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {{{"--name", "Ночная", "--area", "C:\\Отчеты"}, 0},
                 {{"--name", "Дневная", "--area", "C:\\Отчеты"}, 1},
                 {{"--name", "Ночная", "--area", "Отчеты"}, 1},
                 {{"--name", "Ночная"}, 2}};
    for (const auto& c : cases) {
        const int status = run(c.arguments);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
            << c.arguments.back() << " " << status;
    }
    const auto events = sink->WaitFor(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().operation, 4);
    wchar_t heard[40] = {};
    ASSERT_EQ(StringFromGUID2(events.front().task, heard, 40), 39);
    std::wstring stored = Text(id);
    std::wstring named(heard + 1, 36);
    for (auto* text : {&stored, &named}) {
        for (wchar_t& c : *text) c = static_cast<wchar_t>(towupper(c));
    }
    EXPECT_EQ(named, stored) << "the task's own id";
    EXPECT_EQ(listener->UnregisterSink(cookie), S_OK);
    daemon.Signal(SIGTERM);
    ASSERT_EQ(daemon.Wait(), 0);

    std::shared_ptr<Orvex::Service::Service> service;
    Orvex::Service::ServiceOptions options;
    options.data_folder = root() / "data";
    ASSERT_EQ(Orvex::Service::Service::Open(options, &service), S_OK);
    EXPECT_NE(
        service->TaskRecordText(L"Ночная").find(L"ScanAreas 1\nArea 3 \"C:\\Отчеты\\\" Level 2\n"),
        std::wstring::npos)
        << service->TaskRecordText(L"Ночная");
    service->Shutdown();
}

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

// The daemon as another computer: TLS on a free port of 127.0.0.1 named in the hosts table of a
// temporary registry, logins checked against the accounts its add-account command wrote.
class RemoteDaemonTest : public platform::testing::TemporaryRegistryTest {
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

    std::string Data() const { return (root() / "data").string(); }

    // Runs add-account with the password line on standard input; the exit status.
    int AddAccount(const std::string& user, const std::string& input) {
        std::vector<std::string> arguments{"add-account", "--data", Data()};
        if (!user.empty()) arguments.insert(arguments.end(), {"--user", user});
        Daemon command(arguments, input);
        const int status = command.Wait();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts the daemon on a free port and names it in the hosts table.
    void Start() {
        daemon_ = std::make_unique<Daemon>(
            std::vector<std::string>{"--data", Data(), "--port", "0", "--run-ms", "3000"});
        ASSERT_TRUE(daemon_->Ready());
        const DWORD port = daemon_->Port();
        ASSERT_NE(port, 0u);
        ASSERT_TRUE(platform::testing::NameLoopbackHost(L"scanhost", port));
    }

    // Creates an object of the daemon as another computer, logging in as user.
    template <class I>
    HRESULT Create(const CLSID& clsid, const std::wstring& domain, const std::wstring& user,
                   const std::wstring& password, com_ptr<I>* object) {
        void* made = nullptr;
        const HRESULT hr = platform::testing::CreateRemoteObject(
            clsid, platform::uuid_of<I>(), L"scanhost", domain, user, password, &made);
        object->reset();
        if (SUCCEEDED(hr)) object->attach(static_cast<I*>(made));
        return hr;
    }

    std::unique_ptr<Daemon> daemon_;

private:
    platform::testing::ScopedEnvironment environment_;
};

// The same lifecycle as on this computer, as an account added with the daemon's own command;
// the sink's events come back over the same TLS connection.
TEST_F(RemoteDaemonTest, TaskLifecycleOverTls) {
    ASSERT_EQ(AddAccount("CORP\\operator", "s3cret-пароль\n"), 0);
    EXPECT_TRUE(std::filesystem::exists(root() / "data" / "remote" / "accounts"));
    Start();
    com_ptr<BLGate::IController> controller;
    com_ptr<BLGate::IEventListener> listener;
    ASSERT_EQ(Create(BLGate::CLSID_Controller, L"CORP", L"operator", L"s3cret-пароль", &controller),
              S_OK);
    ASSERT_EQ(
        Create(BLGate::CLSID_EventListener, L"CORP", L"operator", L"s3cret-пароль", &listener),
        S_OK);
    DriveTaskLifecycle(controller.get(), listener.get());
    EXPECT_TRUE(std::filesystem::exists(platform::remoting::KnownHostsFile()))
        << "the daemon's certificate is pinned";

    // SIGTERM with a connection from another computer open still stops cleanly.
    daemon_->Signal(SIGTERM);
    const int status = daemon_->Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The daemon's account directory answers the account functions given its computer's name.
TEST_F(RemoteDaemonTest, AccountDirectoryAnswersLookups) {
    Start();
    struct Case {
        const wchar_t* name;
        BOOL ok;
        DWORD error;
        const wchar_t* sid;
        SID_NAME_USE use;
    };
    const Case cases[] = {
        {L"root", TRUE, 0, L"S-1-22-1-0", SidTypeUser},
        {L"NT AUTHORITY\\SYSTEM", TRUE, 0, L"S-1-5-18", SidTypeWellKnownGroup},
        {L"BUILTIN\\Administrators", TRUE, 0, L"S-1-5-32-544", SidTypeAlias},
        {L"no-such-account-7", FALSE, ERROR_NONE_MAPPED, L"", SidTypeInvalid},
    };
    for (const Case& c : cases) {
        BYTE sid[68] = {};
        DWORD sid_size = sizeof sid;
        wchar_t domain[64] = {};
        DWORD domain_size = 64;
        SID_NAME_USE use = SidTypeInvalid;
        const BOOL ok =
            LookupAccountNameW(L"scanhost", c.name, sid, &sid_size, domain, &domain_size, &use);
        EXPECT_EQ(ok, c.ok) << GetLastError();
        if (!ok) {
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        LPWSTR text = nullptr;
        ASSERT_TRUE(ConvertSidToStringSidW(sid, &text));
        EXPECT_STREQ(text, c.sid);
        LocalFree(text);
        EXPECT_EQ(use, c.use);

        // And back by SID.
        wchar_t name[64] = {};
        DWORD name_size = 64;
        domain_size = 64;
        ASSERT_TRUE(
            LookupAccountSidW(L"\\\\scanhost", sid, name, &name_size, domain, &domain_size, &use));
        EXPECT_EQ(std::wstring(c.name).find(name) != std::wstring::npos, true) << c.sid;
    }
    // A computer not in the hosts table cannot be reached.
    BYTE sid[68] = {};
    DWORD sid_size = sizeof sid;
    wchar_t domain[64] = {};
    DWORD domain_size = 64;
    SID_NAME_USE use = SidTypeInvalid;
    EXPECT_FALSE(
        LookupAccountNameW(L"nohost", L"root", sid, &sid_size, domain, &domain_size, &use));
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
}

// Bad credentials are refused at activation with E_ACCESSDENIED, and good ones still work after.
TEST_F(RemoteDaemonTest, BadCredentialsAreDenied) {
    ASSERT_EQ(AddAccount("operator", "right\n"), 0);
    Start();
    struct Case {
        const char* label;
        const wchar_t* domain;
        const wchar_t* user;
        const wchar_t* password;
    };
    const Case cases[] = {
        {"wrong password", L"", L"operator", L"wrong"},
        {"password with a suffix", L"", L"operator", L"right\n"},
        {"empty password", L"", L"operator", L""},
        {"unknown user", L"", L"intruder", L"right"},
        {"account of another domain", L"CORP", L"operator", L"right"},
    };
    for (const Case& c : cases) {
        com_ptr<BLGate::IController> controller;
        EXPECT_EQ(Create(BLGate::CLSID_Controller, c.domain, c.user, c.password, &controller),
                  E_ACCESSDENIED)
            << c.label;
        EXPECT_FALSE(controller) << c.label;
    }
    com_ptr<BLGate::IController> controller;
    ASSERT_EQ(Create(BLGate::CLSID_Controller, L"", L"operator", L"right", &controller), S_OK);
    unique_variant info;
    EXPECT_EQ(controller->GetProductInfo(info.put()), S_OK);
}

// add-account refuses what cannot make an account, with a clear status, and writes nothing.
TEST_F(RemoteDaemonTest, AddAccountRefusesBadInput) {
    struct Case {
        const char* label;
        std::string user;
        std::string input;
        int status;
    };
    const Case cases[] = {
        {"no user", "", "secret\n", 2},
        {"empty password", "operator", "\n", 1},
        {"no password line", "operator", "", 1},
        {"password not UTF-8", "operator", "\xff\xfe\n", 1},
        {"control character in the name", "oper\tator", "secret\n", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(AddAccount(c.user, c.input), c.status) << c.label;
    EXPECT_FALSE(std::filesystem::exists(root() / "data" / "remote" / "accounts"));
}

}  // namespace
