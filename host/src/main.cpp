// The console host: serves the console to a browser page on 127.0.0.1 and prints the address
// to open. "host url" asks the running program for a new address.
#include "arguments.h"
#include "console_app.h"
#include "data_folder.h"
#include "error_text.h"
#include "server.h"
#include "service_daemon.h"
#include "snapin_modules.h"
#include "test_hooks.h"
#include "trace.h"
#include "ui_bridge.h"
#include "url_socket.h"

#include "consolesnap/class_ids.h"

#include "user/message.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: host [--port N] [--view WIDTHxHEIGHT] [--data DIR] [--seed] [--seed-traffic-tasks]\n"
    "            [--seed-objects N] [--trace LEVEL]\n"
    "            [FILE] [/avserver:NAME]\n"
    "            [--snapin NAME]   (test build: a test snap-in, \"sample\" or \"harness\")\n"
    "            [--daemon-held]   (with test hooks: the daemon waits for a test route)\n"
    "       LEVEL: fatal, critical, error (the default), warning, info or debug\n"
    "       host url    prints a new address of the running program\n";

// How long the service daemon may take to serve after its start.
constexpr std::chrono::milliseconds kDaemonReadyLimit{30'000};

// A line on stderr, and in the program's log once it runs.
void Log(const std::string& line) {
    std::fprintf(stderr, "host: %s\n", line.c_str());
    host::TraceError(line);
}

// What the test routes reach of the program.
class AppTestHost final : public host::TestHost {
public:
    AppTestHost(host::ConsoleApp& app, host::UiBridge& bridge) : app_(app), bridge_(bridge) {}
    bool Post(std::function<void()> task) override { return bridge_.Post(std::move(task)); }
    void WhenIdle(std::function<void(std::uint64_t)> done) override {
        app_.WhenIdle(std::move(done));
    }
    HRESULT Save(const std::wstring& path) override {
        return app_.Host() != nullptr ? app_.Host()->Save(path) : E_UNEXPECTED;
    }

private:
    host::ConsoleApp& app_;
    host::UiBridge& bridge_;
};

// Starts the program's log in its state folder; without one the program runs unlogged.
void StartLog(const host::Arguments& arguments) {
    const auto folder = host::LogFolder();
    if (!folder) {
        Log("no folder for the log: set HOME or XDG_STATE_HOME");
        return;
    }
    if (host::StartTrace(*folder, arguments.trace, &Log)) {
        std::fprintf(stderr, "host: the log (level %s) is in %s\n", arguments.trace.c_str(),
                     folder->c_str());
    }
}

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
    if (fresh && arguments.seed_traffic_tasks) words.emplace_back("--seed-traffic-tasks");
    if (arguments.lock_trusted_zone) words.emplace_back("--lock-trusted-zone");
    if (!arguments.components.empty()) {
        words.emplace_back("--components");
        words.push_back(arguments.components);
    }
    if (arguments.seed_objects > 0) {
        words.emplace_back("--seed-objects");
        words.push_back(std::to_string(arguments.seed_objects));
    }
    if (!arguments.fail_exports.empty()) {
        words.emplace_back("--fail-exports");
        words.push_back(arguments.fail_exports);
    }
    return daemon->Start(host::DaemonProgram(host::ProgramFolder()), words, kDaemonReadyLimit);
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

    StartLog(arguments);

    std::string hooks_error;
    std::unique_ptr<host::TestHooks> hooks = host::MakeTestHooks(&hooks_error);
    if (!hooks_error.empty()) {
        Log(hooks_error);
        return 2;
    }
    if ((!arguments.snapin.empty() || arguments.daemon_held) && !hooks) {
        Log("--snapin and --daemon-held are for the test hooks only");
        return 2;
    }
    if (hooks && hooks->TestSnapInsOnly() && arguments.snapin.empty()) {
        Log("the test build runs the test snap-ins only (--snapin sample or harness); the "
            "console's own snap-in runs in host");
        return 2;
    }
    // The console's own snap-in, unless a test one was named, reaches the stand-in daemon as
    // this computer's service; a test snap-in gets the stand-in embedded in the test build.
    const bool real = arguments.snapin.empty();
    host::ServiceDaemon daemon(&Log);
    CLSID snapin = CLSID_OrvexSnapIn;
    if (real) {
        if (!StartDaemon(arguments, &daemon)) return 1;
    } else {
        bool fresh = false;
        const auto folder = StandInFolder(arguments, &fresh);
        if (!folder || !hooks->OpenTestSnapIn(arguments.snapin, *folder, fresh && arguments.seed,
                                              &snapin, &Log)) {
            return 1;
        }
    }
    if (hooks) hooks->UseDaemon(real ? &daemon : nullptr, arguments.daemon_held);
    // The snap-in module and its controls are registered from beside the program and created
    // by class id, as the console creates them.
    if (real || !arguments.console_file.empty()) {
        if (!host::RegisterSnapInModules(host::ProgramFolder(), &Log)) return 1;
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
    } else if (!app.Open(arguments.view, snapin, !real)) {
        // The console's snap-in connects when a person expands it.
        Log("cannot open the console");
        return 1;
    }
    AppTestHost test_host(app, bridge);
    if (hooks) hooks->Attach(&test_host);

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
    if (hooks) hooks->CloseTestSnapIn();
    // The console and its connections go before the service they reach.
    app.Close();
    daemon.Stop();
    return 0;
}
