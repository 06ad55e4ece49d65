// The console host: serves the console to a browser page on 127.0.0.1 and prints the address
// to open. "host url" asks the running program for a new address.
#include "arguments.h"
#include "console_app.h"
#include "data_folder.h"
#include "error_text.h"
#include "server.h"
#include "service_daemon.h"
#include "snapin_modules.h"
#include "task_names.h"
#include "test_hooks.h"
#include "ui_bridge.h"
#include "url_socket.h"

#include "blgate/interfaces.h"
#include "consolesnap/class_ids.h"
#include "sample/sample_snapin.h"
#include "service/service.h"

#include "com/owners.h"
#include "user/message.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: host [--port N] [--view WIDTHxHEIGHT] [--data DIR] [--seed] [FILE] [/avserver:NAME]\n"
    "            [--snapin NAME]   (test builds: a test snap-in, \"sample\" or \"harness\")\n"
    "            [--daemon-held]   (test builds: the daemon waits for a test route)\n"
    "       host url    prints a new address of the running program\n";

// How long the service daemon may take to serve after its start.
constexpr std::chrono::milliseconds kDaemonReadyLimit{30'000};

void Log(const std::string& line) { std::fprintf(stderr, "host: %s\n", line.c_str()); }

// The stand-in's data folder, made private; nullopt, with the reason logged, when there is none.
// *fresh tells whether it was missing or empty.
std::optional<std::filesystem::path> StandInFolder(const host::Arguments& arguments, bool* fresh) {
    std::filesystem::path folder = arguments.data;
    if (folder.empty()) {
        const auto found = host::DefaultDataFolder();
        if (!found) {
            Log("no folder for the service: set HOME or XDG_STATE_HOME, or give --data");
            return std::nullopt;
        }
        folder = *found;
    }
    std::error_code error;
    *fresh = !std::filesystem::exists(folder, error) || std::filesystem::is_empty(folder, error);
    if (!host::PrivateFolder(folder)) {
        Log("the service's folder " + folder.string() +
            " cannot be made or is open to other users");
        return std::nullopt;
    }
    return folder;
}

// Starts the stand-in daemon from beside this program on its data folder (a fresh one gets the
// fixture when seed); the snap-in's connector reaches it as this computer's service.
bool StartDaemon(const host::Arguments& arguments, host::ServiceDaemon* daemon) {
    bool fresh = false;
    const auto folder = StandInFolder(arguments, &fresh);
    if (!folder) return false;
    std::vector<std::string> words = {"--data", folder->string()};
    if (fresh && arguments.seed) words.emplace_back("--seed");
    return daemon->Start(host::DaemonProgram(host::ProgramFolder()), words, kDaemonReadyLimit);
}

// Opens the embedded stand-in of a test snap-in on its data folder; a fresh folder gets the
// fixture when seed.
std::shared_ptr<Orvex::Service::Service> OpenStandIn(const host::Arguments& arguments) {
    bool fresh = false;
    const auto folder = StandInFolder(arguments, &fresh);
    if (!folder) return nullptr;
    Orvex::Service::ServiceOptions options;
    options.data_folder = *folder;
    std::shared_ptr<Orvex::Service::Service> service;
    std::string reason;
    if (FAILED(Orvex::Service::Service::Open(options, &service, &reason))) {
        Log("the service's folder " + folder->string() + " cannot be opened: " + reason);
        return nullptr;
    }
    if (fresh && arguments.seed && FAILED(service->Seed())) {
        Log("the service's folder " + folder->string() + " cannot be seeded");
        return nullptr;
    }
    return service;
}

int PrintAddress() {
    const auto folder = host::RuntimeFolder();
    const auto address = folder ? host::RequestAddress(host::UrlSocketPath(*folder)) : std::nullopt;
    if (!address) {
        std::fprintf(stderr, "host: the program does not run (no answer at its socket)\n");
        return 1;
    }
    std::printf("%s\n", address->c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "url") return PrintAddress();
    host::Arguments arguments;
    if (!host::ParseArguments(argc, argv, &arguments)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // SIGINT and SIGTERM end the loop through a thread of their own.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::unique_ptr<host::TestHooks> hooks = host::MakeTestHooks();
    if ((!arguments.snapin.empty() || arguments.daemon_held) && !hooks) {
        Log("--snapin and --daemon-held are for the test build only");
        return 2;
    }
    // The console's own snap-in, unless a test one was named, reaches the stand-in daemon as
    // this computer's service; a test snap-in gets the stand-in embedded in this process.
    const bool real = arguments.snapin.empty();
    host::ServiceDaemon daemon(&Log);
    std::shared_ptr<Orvex::Service::Service> service;
    if (real) {
        if (!StartDaemon(arguments, &daemon)) return 1;
    } else {
        service = OpenStandIn(arguments);
        if (!service) return 1;
    }
    if (hooks) {
        hooks->UseService(service.get());
        hooks->UseDaemon(real ? &daemon : nullptr, arguments.daemon_held);
    }
    // The sample's list shows the service's tasks as the connector reads them.
    platform::com_ptr<BLGate::IController> controller;
    if (service &&
        SUCCEEDED(service->CreateController(BLGate::IID_IController, controller.put_void()))) {
        host::sample::SetListSource([&controller] { return host::TaskNames(controller.get()); });
    }
    if (!real && (!hooks || !hooks->UseSnapIn(arguments.snapin, controller.get()))) {
        Log("no test snap-in \"" + arguments.snapin + "\" in this program");
        return 1;
    }
    // The snap-in module and its controls are registered from beside the program and created
    // by class id, as the console creates them.
    if (real || !arguments.console_file.empty()) {
        if (!host::RegisterSnapInModules(host::ProgramFolder(), &Log)) return 1;
    }
    if (!real && !host::sample::RegisterSampleSnapIn()) {
        Log("cannot register the snap-in");
        return 1;
    }
    host::UiBridge bridge(GetCurrentThreadId());
    host::ServerOptions options;
    options.port = arguments.port;
    options.log = &Log;
    options.on_input = [&bridge](host::InputRecord record) {
        if (!bridge.Post([record = std::move(record)] { host::ApplyInputRecord(record); })) {
            Log("refused an input record: too many waiting");
        }
    };
    if (hooks) options.route = hooks->Route();
    host::Server server(options);
    if (!server.Start()) return 1;
    host::ConsoleApp app(server, bridge);
    if (!arguments.console_file.empty()) {
        const HRESULT opened = app.OpenFile(arguments.view, arguments.console_file);
        if (FAILED(opened)) {
            Log("the console file " + arguments.console_file +
                " cannot be opened: " + host::ErrorText(opened));
            return 1;
        }
    } else if (!app.Open(arguments.view, real ? CLSID_OrvexSnapIn : host::sample::kSampleSnapIn,
                         !real)) {
        // The console's snap-in connects when a person expands it.
        Log("cannot open the console");
        return 1;
    }
    if (hooks) hooks->Attach(&app, &bridge);

    host::UrlSocketServer url_socket([&server] { return server.gate().MintAddress(); }, &Log);
    const auto folder = host::RuntimeFolder();
    if (!folder || !url_socket.Start(host::UrlSocketPath(*folder))) {
        Log("no socket for \"host url\": new addresses cannot be asked for");
    }
    const DWORD ui_thread = GetCurrentThreadId();
    std::thread waiter([signals, ui_thread] {
        int signal = 0;
        sigwait(&signals, &signal);
        PostThreadMessageW(ui_thread, WM_QUIT, 0, 0);
    });
    waiter.detach();

    std::printf("%s\n", server.gate().MintAddress().c_str());
    std::fflush(stdout);
    app.Run();
    url_socket.Stop();
    server.Stop();
    host::sample::SetListSource(nullptr);
    host::sample::SetFormCommand(std::wstring(), nullptr);
    host::sample::SetFormExtras({});
    controller.reset();
    if (service) service->Shutdown();
    // The console and its connections go before the service they reach.
    app.Close();
    daemon.Stop();
    return 0;
}
