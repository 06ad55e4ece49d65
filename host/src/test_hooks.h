// What only the test build of the program has: a virtual clock and the routes that advance it
// and wait for idle, and routes that hold and release the embedded service's replies. The
// shipped program gets none (test_hooks_none.cpp).
#pragma once

#include "server.h"

#include <memory>
#include <string>

namespace BLGate {
struct IController;
}
namespace Orvex::Service {
class Service;
}

namespace host {

class ConsoleApp;
class ServiceDaemon;
class UiBridge;

class TestHooks {
public:
    virtual ~TestHooks() = default;
    // The route to put into the server's options; it answers only once Attach was called.
    virtual decltype(ServerOptions::route) Route() = 0;
    virtual void Attach(ConsoleApp* app, UiBridge* bridge) = 0;
    // Prepares the named test snap-in over the service's controller; false for an unknown
    // name or without a controller.
    virtual bool UseSnapIn(const std::string& name, BLGate::IController* controller) = 0;
    // The embedded service whose replies the routes hold; null with none. Called before the
    // server starts; the service outlives the server.
    virtual void UseService(Orvex::Service::Service* service) = 0;
    // The service daemon the routes hold and let go; held: it is held (SIGSTOP) at once, so
    // that the snap-in's first connection waits for it. Called before the console opens; the
    // daemon outlives the server.
    virtual void UseDaemon(ServiceDaemon* daemon, bool held) = 0;
};

// Null in the shipped program.
std::unique_ptr<TestHooks> MakeTestHooks();

}  // namespace host
