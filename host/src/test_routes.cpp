// The routes of the test module and the test build: the process runs on a virtual clock;
// POST /__test/advance?ms=N moves it and answers at the next idle point, GET /__test/idle
// answers at the next idle point. Both answer {"seq":N}: the frames of that idle point end with
// a "seq" message of that number.
// POST /__test/daemon?signal=hold|go|quarantine holds the service daemon (SIGSTOP), lets it go on
// (SIGCONT) or has it fill its seeded quarantine past the threshold (SIGUSR1); each answers
// {"pid":N}. POST /__test/save?path=FILE saves the console file there
// and answers {"hr":N}, the result of the save. GET /__test/connection-data?computer=NAME
// answers {"hr":N,"data":V}: what the snap-in's connector of that computer (none: this one)
// stored for the scan-scope editor, a VARIANT as JSON (arrays as lists, VT_EMPTY as null).
// POST /__test/traffic-nodes has the real-time protection group show the mail and web traffic
// nodes, now and whenever it is expanded, and answers {}. POST /__test/traffic-page?kind=mail|web
// opens that node's page in a modal sheet and answers when it closes: {"hr":N,"record":XML}, the
// record read back after OK (S_FALSE and no record after Cancel).
#include "test_routes.h"

#include "request_target.h"
#include "service_daemon.h"

#include "consolesnap_testing/connection_data.h"
#include "consolesnap_testing/traffic_pages.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "com/safearray.h"
#include "kernel/text_conversion.h"

#include <dlfcn.h>
#include <link.h>
#include <nlohmann/json.hpp>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

namespace host {
namespace {

constexpr long long kMaxAdvance = 3'600'000;
constexpr unsigned kMaxDepth = 8;

// The snap-in module's export of that name among the loaded objects; null when none has it. The
// objects' names are read under the loader's iteration lock and looked up after it: a lookup
// inside dl_iterate_phdr takes the loader's other lock in the opposite order to dlclose on
// another thread, and the two deadlock.
void* FindSnapInExport(const char* export_name) {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names) {
        void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (module == nullptr) continue;
        void* symbol = dlsym(module, export_name);
        dlclose(module);
        if (symbol != nullptr) return symbol;
    }
    return nullptr;
}

nlohmann::json VariantJson(const VARIANT& value, unsigned depth) {
    switch (value.vt) {
        case VT_EMPTY:
            return nullptr;
        case VT_I4:
            return value.lVal;
        case VT_BOOL:
            return value.boolVal != VARIANT_FALSE;
        case VT_BSTR:
            return platform::WideToUtf8(
                       std::wstring_view(value.bstrVal, value.bstrVal != nullptr
                                                            ? SysStringLen(value.bstrVal)
                                                            : 0))
                .value_or("");
        default:
            break;
    }
    if (value.vt != (VT_ARRAY | VT_VARIANT) || value.parray == nullptr || depth >= kMaxDepth ||
        SafeArrayGetDim(value.parray) != 1) {
        return {{"vt", value.vt}};
    }
    nlohmann::json list = nlohmann::json::array();
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(value.parray, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(value.parray, 1, &upper))) {
        return list;
    }
    for (LONG i = lower; i <= upper; ++i) {
        platform::unique_variant element;
        if (FAILED(SafeArrayGetElement(value.parray, &i, element.get()))) break;
        list.push_back(VariantJson(*element.get(), depth + 1));
    }
    return list;
}

}  // namespace

decltype(ServerOptions::route) TestRoutes::Route() {
    return [this](const std::string& method, const std::string& target, ReplyFunction reply) {
        const std::string path = target.substr(0, target.find('?'));
        if (MoreRoutes(method, path, target, reply)) return true;
        if (path == "/__test/daemon") {
            reply(DaemonRoute(method, QueryParameter(target, "signal")));
            return true;
        }
        if (path == "/__test/connection-data") {
            ConnectionDataRoute(method, QueryParameter(target, "computer"), reply);
            return true;
        }
        if (path == "/__test/traffic-nodes" || path == "/__test/traffic-page") {
            TrafficRoute(method, path, QueryParameter(target, "kind"), reply);
            return true;
        }
        if (path == "/__test/save") {
            SaveRoute(method, QueryParameter(target, "path"), reply);
            return true;
        }
        if (path != "/__test/advance" && path != "/__test/idle") return false;
        TestHost* host = host_.load();
        if (host == nullptr) {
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
        const bool queued = host->Post([this, host, step, reply] {
            if (step > 0) clock_.Advance(std::chrono::milliseconds(step));
            host->WhenIdle([reply](std::uint64_t seq) {
                reply({200, "application/json", "{\"seq\":" + std::to_string(seq) + "}"});
            });
        });
        if (!queued) reply({503, "text/plain", "busy"});
        return true;
    };
}

void TestRoutes::Attach(TestHost* host) { host_ = host; }

bool TestRoutes::OpenTestSnapIn(const std::string& name, const std::filesystem::path&, bool, CLSID*,
                                const std::function<void(const std::string&)>& log) {
    log("no test snap-in \"" + name + "\" in this program (the test build has them)");
    return false;
}

void TestRoutes::CloseTestSnapIn() {}

void TestRoutes::UseDaemon(ServiceDaemon* daemon, bool held) {
    std::scoped_lock lock(daemon_lock_);
    daemon_ = daemon;
    if (held && daemon_ != nullptr && daemon_->Pid() > 0) kill(daemon_->Pid(), SIGSTOP);
}

bool TestRoutes::MoreRoutes(const std::string&, const std::string&, const std::string&,
                            const ReplyFunction&) {
    return false;
}

void TestRoutes::SaveRoute(const std::string& method, const std::string& file,
                           const ReplyFunction& reply) {
    TestHost* host = host_.load();
    const std::optional<std::wstring> wide = platform::Utf8ToWide(file);
    if (method != "POST" || !wide || wide->empty()) {
        reply({400, "text/plain", "POST with a path"});
        return;
    }
    if (host == nullptr) {
        reply({503, "text/plain", "not ready"});
        return;
    }
    const bool queued = host->Post([host, path = *wide, reply] {
        const HRESULT hr = host->Save(path);
        reply({200, "application/json", "{\"hr\":" + std::to_string(hr) + "}"});
    });
    if (!queued) reply({503, "text/plain", "busy"});
}

void TestRoutes::ConnectionDataRoute(const std::string& method, const std::string& computer,
                                     const ReplyFunction& reply) {
    TestHost* host = host_.load();
    const std::optional<std::wstring> wide = platform::Utf8ToWide(computer);
    if (method != "GET" || !wide) {
        reply({400, "text/plain", "GET with a computer"});
        return;
    }
    const auto read =
        reinterpret_cast<ConnectionTaskDataFunction>(FindSnapInExport(kConnectionTaskDataExport));
    if (host == nullptr || read == nullptr) {
        reply({503, "text/plain", "no snap-in module"});
        return;
    }
    const bool queued = host->Post([read, name = *wide, reply] {
        platform::unique_variant data;
        const HRESULT hr = read(name.empty() ? TRUE : FALSE, name.c_str(), data.get());
        const nlohmann::json answer{{"hr", hr}, {"data", VariantJson(*data.get(), 0)}};
        reply({200, "application/json", answer.dump()});
    });
    if (!queued) reply({503, "text/plain", "busy"});
}

void TestRoutes::TrafficRoute(const std::string& method, const std::string& path,
                              const std::string& kind, const ReplyFunction& reply) {
    TestHost* host = host_.load();
    const bool page = path == "/__test/traffic-page";
    if (method != "POST" || (page && kind != "mail" && kind != "web")) {
        reply({400, "text/plain", "POST, and a page of kind mail or web"});
        return;
    }
    const auto show =
        reinterpret_cast<ShowTrafficNodesFunction>(FindSnapInExport(kShowTrafficNodesExport));
    const auto run =
        reinterpret_cast<RunTrafficPageFunction>(FindSnapInExport(kRunTrafficPageExport));
    if (host == nullptr || show == nullptr || run == nullptr) {
        reply({503, "text/plain", "no snap-in module"});
        return;
    }
    const bool queued = host->Post([show, run, page, mail = kind == "mail", reply] {
        if (!page) {
            show(TRUE);
            reply({200, "application/json", "{}"});
            return;
        }
        // The sheet is modal: the program goes on in its loop until a person closes it.
        BSTR record = nullptr;
        const HRESULT hr = run(mail ? TRUE : FALSE, nullptr, &record);
        const platform::unique_bstr owner(record);
        const std::string xml =
            record != nullptr
                ? platform::WideToUtf8(std::wstring_view(record, SysStringLen(record))).value_or("")
                : std::string();
        reply({200, "application/json", nlohmann::json{{"hr", hr}, {"record", xml}}.dump()});
    });
    if (!queued) reply({503, "text/plain", "busy"});
}

RouteReply TestRoutes::DaemonRoute(const std::string& method, const std::string& signal) {
    if (method != "POST") return {405, "text/plain", "POST only"};
    std::scoped_lock lock(daemon_lock_);
    if (daemon_ == nullptr || daemon_->Pid() <= 0) return {404, "text/plain", "no daemon"};
    const pid_t pid = daemon_->Pid();
    if (signal == "hold") {
        kill(pid, SIGSTOP);
    } else if (signal == "go") {
        kill(pid, SIGCONT);
    } else if (signal == "quarantine") {
        kill(pid, SIGUSR1);  // the seeded quarantine filled past its threshold
    } else {
        return {400, "text/plain", "signal is hold, go or quarantine"};
    }
    return {200, "application/json", "{\"pid\":" + std::to_string(pid) + "}"};
}

std::unique_ptr<TestHooks> MakeTestRoutes() { return std::make_unique<TestRoutes>(); }

}  // namespace host
