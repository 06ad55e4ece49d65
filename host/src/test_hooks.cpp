// The test build: the process runs on a virtual clock; POST /__test/advance?ms=N moves it and
// answers at the next idle point, GET /__test/idle answers at the next idle point. Both answer
// {"seq":N}: the frames of that idle point end with a "seq" message of that number.
// POST /__test/hold holds the embedded service's task-settings replies, GET /__test/held tells
// how many calls wait, POST /__test/release lets them reply; each answers {"held":N}, the calls
// waiting (for release: the calls it let go).
// POST /__test/daemon?signal=hold|go holds the service daemon (SIGSTOP) or lets it go on
// (SIGCONT); each answers {"pid":N}. POST /__test/save?path=FILE saves the console file there
// and answers {"hr":N}, the result of the save.
#include "test_hooks.h"

#include "console_app.h"
#include "service_daemon.h"
#include "ui_bridge.h"

#include "harness/harness_snapin.h"
#include "service/service.h"
#include "service_testing/reply_hold.h"

#include "kernel/text_conversion.h"
#include "testing/virtual_clock.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace host {
namespace {

constexpr long long kMaxAdvance = 3'600'000;

std::string HeldJson(std::size_t held) { return "{\"held\":" + std::to_string(held) + "}"; }

class VirtualClockHooks final : public TestHooks {
public:
    ~VirtualClockHooks() override { harness::StopHarnessSnapIn(); }

    decltype(ServerOptions::route) Route() override {
        return [this](const std::string& method, const std::string& target, ReplyFunction reply) {
            const std::string path = target.substr(0, target.find('?'));
            if (path == "/__test/hold" || path == "/__test/held" || path == "/__test/release") {
                reply(HoldRoute(method, path));
                return true;
            }
            if (path == "/__test/daemon") {
                reply(DaemonRoute(method, QueryParameter(target, "signal")));
                return true;
            }
            if (path == "/__test/save") {
                SaveRoute(method, QueryParameter(target, "path"), reply);
                return true;
            }
            if (path != "/__test/advance" && path != "/__test/idle") return false;
            ConsoleApp* app = app_.load();
            UiBridge* bridge = bridge_.load();
            if (app == nullptr || bridge == nullptr) {
                reply({503, "text/plain", "not ready"});
                return true;
            }
            long long step = 0;
            if (path == "/__test/advance") {
                const std::string ms = QueryParameter(target, "ms");
                if (method != "POST" || ms.empty() || ms.size() > 9 ||
                    ms.find_first_not_of("0123456789") != std::string::npos ||
                    std::stoll(ms) > kMaxAdvance) {
                    reply({400, "text/plain", "bad advance"});
                    return true;
                }
                step = std::stoll(ms);
            }
            const bool queued = bridge->Post([this, app, step, reply] {
                if (step > 0) clock_.Advance(std::chrono::milliseconds(step));
                app->WhenIdle([reply](std::uint64_t seq) {
                    reply({200, "application/json", "{\"seq\":" + std::to_string(seq) + "}"});
                });
            });
            if (!queued) reply({503, "text/plain", "busy"});
            return true;
        };
    }
    void Attach(ConsoleApp* app, UiBridge* bridge) override {
        bridge_ = bridge;
        app_ = app;
    }
    bool UseSnapIn(const std::string& name, BLGate::IController* controller) override {
        if (name == "sample") return true;
        return name == "harness" && harness::UseHarnessSnapIn(controller);
    }
    void UseService(Orvex::Service::Service* service) override { service_ = service; }
    void UseDaemon(ServiceDaemon* daemon, bool held) override {
        std::scoped_lock lock(daemon_lock_);
        daemon_ = daemon;
        if (held && daemon_ != nullptr && daemon_->Pid() > 0) kill(daemon_->Pid(), SIGSTOP);
    }

private:
    // Saves the console on the UI thread; the reply follows the save.
    void SaveRoute(const std::string& method, const std::string& file, ReplyFunction reply) {
        ConsoleApp* app = app_.load();
        UiBridge* bridge = bridge_.load();
        const std::optional<std::wstring> wide = platform::Utf8ToWide(file);
        if (method != "POST" || !wide || wide->empty()) {
            reply({400, "text/plain", "POST with a path"});
            return;
        }
        if (app == nullptr || bridge == nullptr) {
            reply({503, "text/plain", "not ready"});
            return;
        }
        const bool queued = bridge->Post([app, path = *wide, reply] {
            const HRESULT hr = app->Host() != nullptr ? app->Host()->Save(path) : E_UNEXPECTED;
            reply({200, "application/json", "{\"hr\":" + std::to_string(hr) + "}"});
        });
        if (!queued) reply({503, "text/plain", "busy"});
    }
    // Runs on the server's thread; the daemon's owner is used under daemon_lock_ alone.
    RouteReply DaemonRoute(const std::string& method, const std::string& signal) {
        if (method != "POST") return {405, "text/plain", "POST only"};
        std::scoped_lock lock(daemon_lock_);
        if (daemon_ == nullptr || daemon_->Pid() <= 0) return {404, "text/plain", "no daemon"};
        const pid_t pid = daemon_->Pid();
        if (signal == "hold") {
            kill(pid, SIGSTOP);
        } else if (signal == "go") {
            kill(pid, SIGCONT);
        } else {
            return {400, "text/plain", "signal is hold or go"};
        }
        return {200, "application/json", "{\"pid\":" + std::to_string(pid) + "}"};
    }

    // Runs on the server's thread; the service's hold has a lock of its own.
    RouteReply HoldRoute(const std::string& method, const std::string& path) {
        namespace seams = Orvex::Service::testing;
        if (service_ == nullptr) return {404, "text/plain", "no embedded service"};
        if (path == "/__test/held") {
            if (method != "GET") return {405, "text/plain", "GET only"};
            return {200, "application/json", HeldJson(seams::HeldReplies(*service_))};
        }
        if (method != "POST") return {405, "text/plain", "POST only"};
        if (path == "/__test/release") {
            return {200, "application/json", HeldJson(seams::ReleaseReplies(*service_))};
        }
        if (!seams::HoldReplies(*service_, seams::kHeldTaskSettings)) {
            return {500, "text/plain", "cannot hold"};
        }
        return {200, "application/json", HeldJson(seams::HeldReplies(*service_))};
    }

    Orvex::Service::Service* service_ = nullptr;
    std::mutex daemon_lock_;
    ServiceDaemon* daemon_ = nullptr;
    platform::testing::VirtualClock clock_;
    std::atomic<ConsoleApp*> app_{nullptr};
    std::atomic<UiBridge*> bridge_{nullptr};
};

}  // namespace

std::unique_ptr<TestHooks> MakeTestHooks() { return std::make_unique<VirtualClockHooks>(); }

}  // namespace host
