// The routes the test module and the test build share, on a virtual clock that lives as long
// as they do.
#pragma once

#include "test_hooks.h"

#include "testing/virtual_clock.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace host {

class TestRoutes : public TestHooks {
public:
    decltype(ServerOptions::route) Route() override;
    void Attach(TestHost* host) override;
    // No test snap-in and no embedded service here.
    bool OpenTestSnapIn(const std::string& name, const std::filesystem::path& folder, bool seed,
                        CLSID* snapin, const std::function<void(const std::string&)>& log) override;
    void CloseTestSnapIn() override;
    void UseDaemon(ServiceDaemon* daemon, bool held) override;

protected:
    // Routes of a derived class, asked first (server thread): true when it took the request.
    virtual bool MoreRoutes(const std::string& method, const std::string& path,
                            const std::string& target, const ReplyFunction& reply);

private:
    // Saves the console on the UI thread; the reply follows the save.
    void SaveRoute(const std::string& method, const std::string& file, const ReplyFunction& reply);
    // The connection task data of the snap-in module's connector for computer (empty: this
    // one) as JSON, read on the UI thread.
    void ConnectionDataRoute(const std::string& method, const std::string& computer,
                             const ReplyFunction& reply);
    // Runs on the server's thread; the daemon's owner is used under daemon_lock_ alone.
    RouteReply DaemonRoute(const std::string& method, const std::string& signal);
    void TrafficRoute(const std::string& method, const std::string& path, const std::string& kind,
                      const ReplyFunction& reply);

    std::mutex daemon_lock_;
    ServiceDaemon* daemon_ = nullptr;
    platform::testing::VirtualClock clock_;
    std::atomic<TestHost*> host_{nullptr};
};

}  // namespace host
