// The console host: serves the console to a browser page on 127.0.0.1 and prints the address
// to open. "host url" asks the running program for a new address.
#include "console_app.h"
#include "data_folder.h"
#include "server.h"
#include "snapin_modules.h"
#include "task_names.h"
#include "test_hooks.h"
#include "ui_bridge.h"
#include "url_socket.h"

#include "blgate/interfaces.h"
#include "consolesnap/class_ids.h"
#include "sample/sample_snapin.h"
#include "service/service.h"

#include "com/activation.h"
#include "com/owners.h"
#include "user/message.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr const char* kUsage =
    "usage: host [--port N] [--view WIDTHxHEIGHT] [--data DIR] [--seed] [--computer NAME]\n"
    "            [--snapin NAME]   (test builds: a test snap-in, \"sample\" or \"harness\")\n"
    "       host url    prints a new address of the running program\n";

void Log(const std::string& line) { std::fprintf(stderr, "host: %s\n", line.c_str()); }

struct Arguments {
    unsigned short port = 0;
    platform::mmc::HostOptions view{};
    std::filesystem::path data;  // the stand-in's data folder; empty: the private default
    bool seed = false;           // a fresh data folder gets the stand-in's fixture
    std::string computer;        // set: no stand-in, the snap-in connects to this computer
    std::string snapin;          // set: a test snap-in of the test build
};

// Serves the embedded stand-in's classes to this process's connectors, as the service does.
class ServedClasses {
public:
    bool Serve(Orvex::Service::Service& service) {
        const CLSID* classes[2] = {&BLGate::CLSID_Controller, &BLGate::CLSID_EventListener};
        for (int i = 0; i < 2; ++i) {
            platform::com_ptr<IUnknown> factory;
            if (FAILED(service.GetClassObject(*classes[i], IID_IUnknown, factory.put_void())) ||
                FAILED(CoRegisterClassObject(*classes[i], factory.get(), CLSCTX_LOCAL_SERVER,
                                             REGCLS_MULTIPLEUSE, &cookies_[i]))) {
                return false;
            }
        }
        return true;
    }
    ~ServedClasses() {
        for (const DWORD cookie : cookies_) {
            if (cookie != 0) CoRevokeClassObject(cookie);
        }
    }

private:
    DWORD cookies_[2] = {};
};

bool ParseArguments(int argc, char** argv, Arguments* out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--seed") {
            out->seed = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != 0 || port < 0 || port > 65535) return false;
            out->port = static_cast<unsigned short>(port);
        } else if (name == "--view") {
            int width = 0;
            int height = 0;
            if (std::sscanf(value.c_str(), "%dx%d", &width, &height) != 2 || width < 200 ||
                height < 150 || width > 4000 || height > 3000) {
                return false;
            }
            out->view.width = width;
            out->view.height = height;
        } else if (name == "--data") {
            if (value.empty()) return false;
            out->data = value;
        } else if (name == "--snapin") {
            if (value.empty()) return false;
            out->snapin = value;
        } else if (name == "--computer") {
            if (value.empty() || value.size() > 255) return false;
            out->computer = value;
        } else {
            return false;
        }
    }
    return out->computer.empty() || (out->data.empty() && !out->seed);
}

// Opens the embedded stand-in on its data folder; a fresh folder gets the fixture when seed.
std::shared_ptr<Orvex::Service::Service> OpenStandIn(const Arguments& arguments) {
    std::filesystem::path folder = arguments.data;
    if (folder.empty()) {
        const auto found = host::DefaultDataFolder();
        if (!found) {
            Log("no folder for the service: set HOME or XDG_STATE_HOME, or give --data");
            return nullptr;
        }
        folder = *found;
    }
    std::error_code error;
    const bool fresh =
        !std::filesystem::exists(folder, error) || std::filesystem::is_empty(folder, error);
    if (!host::PrivateFolder(folder)) {
        Log("the service's folder " + folder.string() +
            " cannot be made or is open to other users");
        return nullptr;
    }
    Orvex::Service::ServiceOptions options;
    options.data_folder = folder;
    std::shared_ptr<Orvex::Service::Service> service;
    if (FAILED(Orvex::Service::Service::Open(options, &service))) {
        Log("the service's folder " + folder.string() + " cannot be opened");
        return nullptr;
    }
    if (fresh && arguments.seed && FAILED(service->Seed())) {
        Log("the service's folder " + folder.string() + " cannot be seeded");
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
    Arguments arguments;
    arguments.view.width = 760;
    arguments.view.height = 520;
    if (!ParseArguments(argc, argv, &arguments)) {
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
    if (!arguments.snapin.empty() && !hooks) {
        Log("--snapin is for the test build only");
        return 2;
    }
    // The stand-in runs in this process unless a computer was named.
    std::shared_ptr<Orvex::Service::Service> service;
    if (arguments.computer.empty()) {
        service = OpenStandIn(arguments);
        if (!service) return 1;
    }
    if (hooks) hooks->UseService(service.get());
    // The sample's list shows the service's tasks as the connector reads them.
    platform::com_ptr<BLGate::IController> controller;
    if (service &&
        SUCCEEDED(service->CreateController(BLGate::IID_IController, controller.put_void()))) {
        host::sample::SetListSource([&controller] { return host::TaskNames(controller.get()); });
    }
    if (!arguments.snapin.empty() &&
        (!hooks || !hooks->UseSnapIn(arguments.snapin, controller.get()))) {
        Log("no test snap-in \"" + arguments.snapin + "\" in this program");
        return 1;
    }
    // The console's own snap-in unless a test one was named: registered from beside the
    // program and created by class id, on the local computer without a console file.
    const bool real = arguments.snapin.empty();
    ServedClasses served;
    if (real) {
        if (service && !served.Serve(*service)) {
            Log("the service's classes cannot be served");
            return 1;
        }
        if (!host::RegisterSnapInModules(host::ProgramFolder(), &Log)) return 1;
    } else if (!host::sample::RegisterSampleSnapIn()) {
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
    // The console's snap-in connects when a person expands it.
    if (!app.Open(arguments.view, real ? CLSID_OrvexSnapIn : host::sample::kSampleSnapIn, !real)) {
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
    return 0;
}
