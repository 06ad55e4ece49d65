// The owner of the service daemon child: the real daemon serves its classes once Start returns and
// is gone after Stop; a child that fails to start, ends before "ready", never gets ready or ends
// while the console runs is reported.
#include "service_daemon.h"

#include "blgate/interfaces.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "com/owners.h"
#include "testing/child_process.h"
#include "testing/environment.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host {
namespace {

using namespace std::chrono_literals;

// The lines the owner logged, from any thread.
class LogLines {
public:
    ServiceDaemon::LogFunction Function() {
        return [this](const std::string& line) {
            std::scoped_lock lock(mutex_);
            lines_.push_back(line);
        };
    }
    std::string Text() {
        std::scoped_lock lock(mutex_);
        std::string text;
        for (const std::string& line : lines_) text += line + "\n";
        return text;
    }
    bool Has(const std::string& part) { return Text().find(part) != std::string::npos; }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class ServiceDaemonTest : public platform::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        platform::testing::SetUserFolders(environment_, root());
        setenv("REGISTRY_USER_FOLDER", root().c_str(), 1);
    }
    void TearDown() override {
        environment_.Restore();
        unsetenv("REGISTRY_USER_FOLDER");
        TempFolderTest::TearDown();
    }
    LogLines log_;

private:
    platform::testing::ScopedEnvironment environment_;
};

// Once Start returns the daemon serves its controller to this process; Stop ends it cleanly,
// with nothing logged, and a second Stop does nothing.
TEST_F(ServiceDaemonTest, TheDaemonServesUntilStopped) {
    ServiceDaemon daemon(log_.Function());
    ASSERT_TRUE(daemon.Start(SERVICE_DAEMON, {"--data", (root() / "data").string(), "--seed"}, 30s))
        << log_.Text();
    const pid_t pid = daemon.Pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        platform::com_ptr<BLGate::IController> controller;
        EXPECT_EQ(CoCreateInstance(BLGate::CLSID_Controller, nullptr, CLSCTX_LOCAL_SERVER,
                                   BLGate::IID_IController, controller.put_void()),
                  S_OK);
    }
    CoUninitialize();
    EXPECT_FALSE(daemon.Start(SERVICE_DAEMON, {}, 1s)) << "one child at a time";
    daemon.Stop();
    EXPECT_EQ(daemon.Pid(), -1);
    EXPECT_TRUE(platform::testing::ProcessEnded(pid, 0ms));
    EXPECT_FALSE(daemon.EndedEarly());
    daemon.Stop();
    EXPECT_EQ(log_.Text(), "");
}

// The ways a child fails to serve, each logged with its reason; none leaves a process behind.
TEST_F(ServiceDaemonTest, FailuresToServeAreReported) {
    // Children that end by themselves get a limit they never reach, however slowly they start
    // (the sanitizers' builds start slowly); the others are cut at 300 ms.
    constexpr auto kEnds = 30s;
    struct Case {
        const char* label;
        const char* program;
        std::vector<std::string> arguments;
        std::chrono::milliseconds limit;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"no program", "/nonexistent/service_daemon", {}, kEnds, {"cannot be started"}},
        {"ends first",
         "/bin/sh",
         {"-c", "echo starting; exit 3"},
         kEnds,
         {"ended before it served", "exit code 3"}},
        {"refuses its arguments",
         SERVICE_DAEMON,
         {"--bogus"},
         kEnds,
         {"ended before it served", "exit code 2"}},
        {"ready only in a longer line",
         "/bin/sh",
         {"-c", "echo not ready; exec sleep 60"},
         300ms,
         {"did not get ready within 300 ms"}},
        {"never ready",
         "/bin/sh",
         {"-c", "exec sleep 60"},
         300ms,
         {"did not get ready within 300 ms"}},
    };
    for (const Case& c : cases) {
        LogLines log;
        ServiceDaemon daemon(log.Function());
        EXPECT_FALSE(daemon.Start(c.program, c.arguments, c.limit)) << c.label;
        EXPECT_EQ(daemon.Pid(), -1) << c.label;
        for (const std::string& part : c.logged) {
            EXPECT_TRUE(log.Has(part)) << c.label << ": " << log.Text();
        }
    }
}

// A child that ends by itself after it was ready is reported once, while the program runs.
TEST_F(ServiceDaemonTest, AnEarlyEndIsReported) {
    ServiceDaemon daemon(log_.Function());
    ASSERT_TRUE(daemon.Start("/bin/sh", {"-c", "echo ready; exit 5"}, 30s)) << log_.Text();
    for (int i = 0; i < 3000 && !daemon.EndedEarly(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(daemon.EndedEarly());
    EXPECT_TRUE(log_.Has("the service ended while the console runs")) << log_.Text();
    daemon.Stop();
    EXPECT_TRUE(log_.Has("exit code 5")) << log_.Text();
}

}  // namespace
}  // namespace host
