// What only tests add to the program: a virtual clock and the routes that advance it and wait
// for idle, hold and let go of the service daemon and save the console file (the test module
// that the shipped program loads when HOST_TEST_HOOKS names it, test_hooks_module.cpp), and in
// the test build also its test snap-ins and the routes that hold the embedded service's replies.
#pragma once

#include "server.h"

#include "com/guid.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace host {

class ServiceDaemon;

// What the routes reach of the program; Post from any thread, the others on the UI thread.
class TestHost {
public:
    virtual ~TestHost() = default;
    // Queues the task for the UI thread; false when too many wait.
    virtual bool Post(std::function<void()> task) = 0;
    // Calls done with the sequence number of the frames of the next idle point.
    virtual void WhenIdle(std::function<void(std::uint64_t)> done) = 0;
    // Saves the console file at path; the save's result.
    virtual HRESULT Save(const std::wstring& path) = 0;
};

class TestHooks {
public:
    virtual ~TestHooks() = default;
    // The route to put into the server's options; it answers only once Attach was called.
    virtual decltype(ServerOptions::route) Route() = 0;
    // The program the routes reach; it outlives the server.
    virtual void Attach(TestHost* host) = 0;
    // Opens the named test snap-in over a stand-in embedded in the program on folder (a fresh
    // one seeded when seed) and registers its class, *snapin; false, with the reason passed to
    // log, for an unknown name or when that fails. Called before the server starts.
    virtual bool OpenTestSnapIn(const std::string& name, const std::filesystem::path& folder,
                                bool seed, CLSID* snapin,
                                const std::function<void(const std::string&)>& log) = 0;
    // Ends the test snap-in's embedded stand-in once the server stopped; nothing without one.
    virtual void CloseTestSnapIn() = 0;
    // The service daemon the routes hold and let go; held: it is held (SIGSTOP) at once, so
    // that the snap-in's first connection waits for it. Called before the console opens; the
    // daemon outlives the server.
    virtual void UseDaemon(ServiceDaemon* daemon, bool held) = 0;
    // Whether the program runs only test snap-ins (the test build): the console's own snap-in
    // runs in the shipped program.
    virtual bool TestSnapInsOnly() const { return false; }
};

// The program's test hooks: none in the shipped program unless HOST_TEST_HOOKS names a test
// module, which is then loaded; *error is set (and null returned) when that fails.
std::unique_ptr<TestHooks> MakeTestHooks(std::string* error);

// The routes a test module and the test build share (test_routes.cpp).
std::unique_ptr<TestHooks> MakeTestRoutes();

// The name of the test module's function that makes its hooks (a TestHooks* the caller owns).
inline constexpr const char* kTestHooksEntry = "HostMakeTestHooks";

}  // namespace host
