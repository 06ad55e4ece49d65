// The test build: the process runs on a virtual clock; POST /__test/advance?ms=N moves it and
// answers at the next idle point, GET /__test/idle answers at the next idle point. Both answer
// {"seq":N}: the frames of that idle point end with a "seq" message of that number.
// POST /__test/hold holds the embedded service's task-settings replies, GET /__test/held tells
// how many calls wait, POST /__test/release lets them reply; each answers {"held":N}, the calls
// waiting (for release: the calls it let go).
#include "test_hooks.h"

#include "console_app.h"
#include "ui_bridge.h"

#include "harness/harness_snapin.h"
#include "service/service.h"
#include "service_testing/reply_hold.h"

#include "testing/virtual_clock.h"

#include <atomic>
#include <chrono>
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

private:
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
    platform::testing::VirtualClock clock_;
    std::atomic<ConsoleApp*> app_{nullptr};
    std::atomic<UiBridge*> bridge_{nullptr};
};

}  // namespace

std::unique_ptr<TestHooks> MakeTestHooks() { return std::make_unique<VirtualClockHooks>(); }

}  // namespace host
