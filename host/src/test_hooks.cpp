// The test build: the shared test routes, and its test snap-ins over the stand-in embedded in
// the program, whose task-settings replies POST /__test/hold holds, GET /__test/held counts and
// POST /__test/release lets go; each answers {"held":N}, the calls waiting (for release: the
// calls it let go).
#include "task_names.h"
#include "test_routes.h"

#include "blgate/interfaces.h"
#include "harness/harness_snapin.h"
#include "sample/sample_snapin.h"
#include "service/service.h"
#include "service_testing/reply_hold.h"

#include "com/owners.h"

namespace host {
namespace {

std::string HeldJson(std::size_t held) { return "{\"held\":" + std::to_string(held) + "}"; }

class EmbeddedServiceHooks final : public TestRoutes {
public:
    ~EmbeddedServiceHooks() override {
        harness::StopHarnessSnapIn();
        CloseTestSnapIn();
    }

    bool OpenTestSnapIn(const std::string& name, const std::filesystem::path& folder, bool seed,
                        CLSID* snapin,
                        const std::function<void(const std::string&)>& log) override {
        if (name != "sample" && name != "harness") {
            log("no test snap-in \"" + name + "\" in this program");
            return false;
        }
        Orvex::Service::ServiceOptions options;
        options.data_folder = folder;
        std::string reason;
        if (FAILED(Orvex::Service::Service::Open(options, &service_, &reason))) {
            log("the service's folder " + folder.string() + " cannot be opened: " + reason);
            return false;
        }
        if (seed && FAILED(service_->Seed())) {
            log("the service's folder " + folder.string() + " cannot be seeded");
            return false;
        }
        // The sample's list shows the service's tasks as the connector reads them.
        if (FAILED(service_->CreateController(BLGate::IID_IController, controller_.put_void()))) {
            log("the embedded service gives no controller");
            return false;
        }
        sample::SetListSource([this] { return TaskNames(controller_.get()); });
        if (name == "harness" && !harness::UseHarnessSnapIn(controller_.get())) {
            log("the harness snap-in cannot be prepared");
            return false;
        }
        if (!sample::RegisterSampleSnapIn()) {
            log("cannot register the snap-in");
            return false;
        }
        *snapin = sample::kSampleSnapIn;
        return true;
    }
    void CloseTestSnapIn() override {
        if (closed_) return;
        closed_ = true;
        sample::SetListSource(nullptr);
        sample::SetFormCommand(std::wstring(), nullptr);
        sample::SetFormExtras({});
        controller_.reset();
        if (service_) service_->Shutdown();
    }
    bool TestSnapInsOnly() const override { return true; }

protected:
    // Runs on the server's thread; the service's hold has a lock of its own. The service is
    // set before the server starts.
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
        if (!service_) return {404, "text/plain", "no embedded service"};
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

    std::shared_ptr<Orvex::Service::Service> service_;
    platform::com_ptr<BLGate::IController> controller_;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<TestHooks> MakeTestHooks(std::string*) {
    return std::make_unique<EmbeddedServiceHooks>();
}

}  // namespace host
