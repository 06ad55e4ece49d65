// What the program's tests share: child processes (the program, the service daemon), the class
// table of a temporary registry with the program registered, the daemon named as another
// computer in the hosts table, a sink that records events, the replies of a connector with a
// time limit.
#pragma once

#include "blgate/interfaces.h"
#include "connector/remote_connector.h"
#include "connector_testing/gui_log.h"
#include "connector_testing/reply_window.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "crypt/protect_key_folder.h"
#include "registry/registry.h"
#include "testing/child_process.h"
#include "testing/environment.h"
#include "testing/remote_host.h"
#include "testing/self_process.h"
#include "testing/temporary_registry.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace linkhost_test {

using Orvex::testing::GuiLog;

using platform::com_ptr;
using platform::unique_bstr;
using platform::unique_variant;

inline unique_bstr Bstr(const std::wstring& text) {
    return unique_bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

// A program as a child process, its standard output a pipe and its input given text.
using Child = platform::testing::ChildProcess;

using platform::testing::ProcessesOf;

inline bool Ended(pid_t pid, std::chrono::milliseconds limit) {
    return platform::testing::ProcessEnded(pid, limit);
}

// A sink that records the type ids of the events it receives.
class RecordingSink final : public platform::RefCounted<BLGate::IEventSink> {
public:
    HRESULT OnEvent(LONG type, VARIANT) noexcept override {
        {
            std::scoped_lock lock(mutex_);
            types_.push_back(type);
        }
        changed_.notify_all();
        return S_OK;
    }
    // Waits (at most 20 s) until an event of type arrived; the events so far.
    std::vector<LONG> WaitFor(LONG type) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const LONG seen : types_) {
                if (seen == type) return true;
            }
            return false;
        });
        return types_;
    }
    std::vector<LONG> Types() {
        std::scoped_lock lock(mutex_);
        return types_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<LONG> types_;
};

using connector_test::ReplyWindow;

// A temporary registry, runtime, data and configuration folders shared with the children, the
// program's idle time cut short, and COM.
class LinkhostTest : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        platform::testing::SetUserFolders(environment_, root());
        environment_.Set("LINKHOST_IDLE_MS", "300");
        // The key of data protection is the one of the folders above, as in the children.
        platform::SetDataProtectionKeyFolder({});
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override {
        daemon_.reset();
        CoUninitialize();
        // No program of this test outlives it.
        for (const pid_t pid : ProcessesOf(LINKHOST_PROGRAM, (root() / "run").string())) {
            kill(pid, SIGKILL);
        }
        environment_.Restore();
        TemporaryRegistryTest::TearDown();
    }

    std::string Runtime() const { return (root() / "run").string(); }
    std::string Data() const { return (root() / "data").string(); }

    // Runs the program with one argument; its exit code.
    int RunProgram(const std::string& argument) {
        Child program(LINKHOST_PROGRAM, {argument});
        return program.ExitCode();
    }

    // Runs the daemon's add-account command; its exit code.
    int AddAccount(const std::string& user, const std::string& password) {
        Child command(SERVICE_DAEMON, {"add-account", "--data", Data(), "--user", user},
                      password + "\n");
        return command.ExitCode();
    }

    // Starts the daemon on a free port of 127.0.0.1, named host in the hosts table.
    void StartDaemon(const std::wstring& host = L"scanhost") {
        daemon_ = std::make_unique<Child>(
            SERVICE_DAEMON,
            std::vector<std::string>{"--data", Data(), "--port", "0", "--run-ms", "3000"});
        ASSERT_TRUE(daemon_->Ready());
        ASSERT_NE(daemon_->Port(), 0u);
        NameHost(host, daemon_->Port());
    }

    // Names 127.0.0.1 at port as the computer host in the hosts table.
    void NameHost(const std::wstring& host, DWORD port) {
        ASSERT_TRUE(platform::testing::NameLoopbackHost(host, port));
    }

    // A RemoteConnector from the program, started on demand.
    com_ptr<Orvex::IRemoteConnector2> Connector() {
        com_ptr<Orvex::IRemoteConnector2> connector;
        EXPECT_EQ(CoCreateInstance(Orvex::CLSID_RemoteConnector, nullptr, CLSCTX_LOCAL_SERVER,
                                   Orvex::IID_IRemoteConnector2, connector.put_void()),
                  S_OK);
        return connector;
    }

    std::unique_ptr<Child> daemon_;

private:
    platform::testing::ScopedEnvironment environment_;
};

}  // namespace linkhost_test
