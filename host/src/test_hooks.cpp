// The test build: the shared test routes, and for its test snap-ins the embedded service whose
// task-settings replies POST /__test/hold holds, GET /__test/held counts and POST
// /__test/release lets go; each answers {"held":N}, the calls waiting (for release: the calls it
// let go).
#include "test_routes.h"

#include "harness/harness_snapin.h"
#include "service/service.h"
#include "service_testing/reply_hold.h"

namespace host {
namespace {

std::string HeldJson(std::size_t held) { return "{\"held\":" + std::to_string(held) + "}"; }

class EmbeddedServiceHooks final : public TestRoutes {
public:
    ~EmbeddedServiceHooks() override { harness::StopHarnessSnapIn(); }

    bool UseSnapIn(const std::string& name, BLGate::IController* controller) override {
        if (name == "sample") return true;
        return name == "harness" && harness::UseHarnessSnapIn(controller);
    }
    void UseService(Orvex::Service::Service* service) override { service_ = service; }
    bool TestSnapInsOnly() const override { return true; }

protected:
    // Runs on the server's thread; the service's hold has a lock of its own.
    bool MoreRoutes(const std::string& method, const std::string& path, const std::string&,
                    const ReplyFunction& reply) override {
        if (path != "/__test/hold" && path != "/__test/held" && path != "/__test/release") {
            return false;
        }
        reply(HoldRoute(method, path));
        return true;
    }

private:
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
};

}  // namespace

std::unique_ptr<TestHooks> MakeTestHooks(std::string*) {
    return std::make_unique<EmbeddedServiceHooks>();
}

}  // namespace host
