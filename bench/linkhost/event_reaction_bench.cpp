// Events reacted to by the console's connector, each counted once the task list cache was read
// again and the console's window heard of it: renames of a task in the embedded stand-in; the
// same rename events handed to the connector's sink directly; renames in the daemon reaching the
// console through linkhost. Beside them a plain Cap'n Proto client of a task store in another
// process, over loopback TCP, with the same three messages per event: the rename call, the event
// sent back to the client's sink, the read of the task. Events per second.
#include "event_wire.capnp.h"

#include "basalt/serialization/stldt_container.h"
#include "basalt/util/uuid_wrapper.h"
#include "blgate/interfaces.h"
#include "connector/connector.h"
#include "connector/credentials.h"
#include "connector/messages.h"
#include "connector_testing/reply_window.h"
#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/variant_helpers.h"
#include "events/service_events.h"
#include "service/service.h"

#include "com/objbase.h"
#include "com/owners.h"
#include "crypt/protect_key_folder.h"
#include "registry/hive_files.h"
#include "testing/child_process.h"
#include "testing/environment.h"
#include "testing/protect_key_folder.h"
#include "testing/registry_folders.h"
#include "testing/remote_host.h"
#include "user/message.h"

#include <benchmark/benchmark.h>
#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::com_ptr;
using platform::unique_bstr;
using platform::unique_variant;

// Events raised before the benchmark waits for their reactions, and the bursts of a run.
constexpr int kBurst = 100;
constexpr int kBursts = 20;
constexpr auto kReactionLimit = std::chrono::seconds(30);
constexpr LONG kRenameOperation = 5;

unique_bstr Bstr(const std::wstring& text) {
    return unique_bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

std::wstring Name(int n) { return L"bench task " + std::to_wstring(n); }

std::filesystem::path TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// Waits until count messages of that number reached the window (others are dropped); false when
// they did not within the limit.
bool WaitForMessages(HWND window, UINT message, int count) {
    const auto end = std::chrono::steady_clock::now() + kReactionLimit;
    int seen = 0;
    for (;;) {
        MSG msg{};
        while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
            if (msg.message == message) ++seen;
        }
        if (seen >= count) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        static_cast<void>(MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()),
                                                      QS_ALLPOSTMESSAGE, MWMO_INPUTAVAILABLE));
    }
}

// The connector's cache and window after a burst of renames: every reaction announced, the
// cache holding the last name. Empty when so, else what went wrong.
std::string Settled(Orvex::CBLConnectorImpl& impl, HWND window, const GUID& task,
                    const std::wstring& lastName) {
    if (!WaitForMessages(window, Orvex::WM_BL_TASK_INFO_CHANGED, kBurst)) {
        return "the reactions did not all come";
    }
    Orvex::TaskListEntry entry;
    if (!impl.GetTaskListCache().GetTask(task, GUID_NULL, entry) ||
        Orvex::TaskListEntry::GetName(entry) != lastName) {
        return "the cache missed the last name";
    }
    return {};
}

// Creates the task the benchmark renames and waits until the connector's cache has it.
std::string CreateTask(BLGate::IController* controller, HWND window, std::wstring* id, GUID* task) {
    unique_bstr made;
    if (controller->CreateTask(0x2001, Bstr(Name(0)).get(), Bstr(L"").get(), made.put()) != S_OK ||
        !made) {
        return "the task cannot be created";
    }
    *id = made.get();
    basalt::util::UuidFromStringW(*id, *task);
    if (!WaitForMessages(window, Orvex::WM_BL_TASK_CREATED, 1)) return "the new task never came";
    return {};
}

// Runs the bursts of renames through controller; the connector must react to each. Also the
// mean time of one rename call, microseconds.
void RenameBursts(benchmark::State& state, BLGate::IController* controller,
                  Orvex::CBLConnectorImpl& impl, HWND window, const std::wstring& id,
                  const GUID& task) {
    const unique_bstr taskId = Bstr(id);
    const unique_bstr description = Bstr(L"");
    int renamed = 0;
    double renameSeconds = 0;  // the rename calls alone
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBurst; ++i) {
            if (controller->UpdateTaskInfo(taskId.get(), Bstr(Name(++renamed)).get(),
                                           description.get()) != S_OK) {
                state.SkipWithError("a rename failed");
                return;
            }
        }
        renameSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (const std::string problem = Settled(impl, window, task, Name(renamed));
            !problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
    state.SetItemsProcessed(renamed);
    state.counters["rename_us"] = renamed > 0 ? renameSeconds * 1e6 / renamed : 0;
}

// The connector's implementation registered as a sink of the embedded stand-in.
struct Embedded {
    Embedded() : root(TempFolder()) {
        Orvex::Service::ServiceOptions options;
        options.data_folder = root / "data";
        options.clock = std::make_shared<Orvex::Service::ManualTaskClock>();
        if (Orvex::Service::Service::Open(options, &service) != S_OK ||
            service->CreateController(BLGate::IID_IController, controller.put_void()) != S_OK ||
            service->CreateEventListener(BLGate::IID_IEventListener, listener.put_void()) != S_OK) {
            failure = "the stand-in cannot be opened";
            return;
        }
        impl.attach(new Orvex::CBLConnectorImpl());
        impl->SetService(controller.get(), listener.get());
        impl->SetNotifyWindow(window.get());
        if (impl->GetTaskListCache().Load(controller.get()) != S_OK ||
            listener->RegisterSink(static_cast<BLGate::IEventSink*>(impl.get()), &cookie) != S_OK) {
            failure = "the connector cannot be registered";
            return;
        }
        failure = CreateTask(controller.get(), window.get(), &id, &task);
    }
    ~Embedded() {
        if (cookie != 0) static_cast<void>(listener->UnregisterSink(cookie));
        if (impl) {
            impl->SetService(nullptr, nullptr);
            impl.reset();
        }
        listener.reset();
        controller.reset();
        service.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    platform::testing::ScopedProtectKeyFolder keys;
    connector_test::ReplyWindow window;
    std::filesystem::path root;
    std::shared_ptr<Orvex::Service::Service> service;
    com_ptr<BLGate::IController> controller;
    com_ptr<BLGate::IEventListener> listener;
    com_ptr<Orvex::CBLConnectorImpl> impl;
    LONG cookie = 0;
    std::wstring id;
    GUID task{};
    std::string failure;
};

// The event as the service sends it: its record in a byte-array VARIANT.
bool Serialized(const Orvex::Events::Event& event, VARIANT* out) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    event.Serialize(*tree);
    std::vector<char> form;
    return tree->GetBinary(form, false) && BinaryToVariant(form, out);
}

std::unique_ptr<Orvex::Events::TaskStorageOperationEvent> RenameEvent(const GUID& task) {
    auto event = std::make_unique<Orvex::Events::TaskStorageOperationEvent>();
    event->SetTaskId(task);
    event->SetOperation(kRenameOperation);
    return event;
}

void BM_Events_InProcess_StandInToCache(benchmark::State& state) {
    Embedded embedded;
    if (!embedded.failure.empty()) {
        state.SkipWithError(embedded.failure.c_str());
        return;
    }
    RenameBursts(state, embedded.controller.get(), *embedded.impl, embedded.window.get(),
                 embedded.id, embedded.task);
}
BENCHMARK(BM_Events_InProcess_StandInToCache)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kBursts);

// The sink alone: the service's rename events handed to OnEvent on this thread, each reacted to
// with a read from the embedded stand-in.
void BM_Events_InProcess_SinkToCache(benchmark::State& state) {
    Embedded embedded;
    if (!embedded.failure.empty()) {
        state.SkipWithError(embedded.failure.c_str());
        return;
    }
    unique_variant event;
    if (!Serialized(*RenameEvent(embedded.task), event.put())) {
        state.SkipWithError("the event cannot be written");
        return;
    }
    const LONG type = RenameEvent(embedded.task)->GetType();
    std::int64_t delivered = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            if (embedded.impl->OnEvent(type, *event.get()) != S_OK) {
                state.SkipWithError("an event was refused");
                return;
            }
        }
        delivered += kBurst;
        if (const std::string problem =
                Settled(*embedded.impl, embedded.window.get(), embedded.task, Name(0));
            !problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_Events_InProcess_SinkToCache)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kBursts);

constexpr const wchar_t* kHost = L"benchhost";
constexpr const wchar_t* kUser = L"CORP\\operator";
// The account of the throwaway daemon the benchmark starts.
constexpr const char* kPassword = "bench-password";

// The console connected to the daemon through linkhost, as another computer on loopback: a
// temporary registry with linkhost registered and the daemon named in the hosts table, runtime,
// data and configuration folders shared with the children, and COM.
class ThroughLinkhost {
public:
    ThroughLinkhost() : root_(TempFolder()) {
        previousRegistry_ = platform::testing::SetRegistryFolders(
            platform::RegistryFolders{root_ / "machine", root_ / "user"});
        environment_.Set(platform::kRegistryMachineFolderVariable, (root_ / "machine").string());
        environment_.Set(platform::kRegistryUserFolderVariable, (root_ / "user").string());
        platform::testing::SetUserFolders(environment_, root_);
        environment_.Set("LINKHOST_IDLE_MS", "300");
        // The key of data protection is the one of the folders above, as in the children.
        previousKeys_ = platform::DataProtectionKeyFolder();
        platform::SetDataProtectionKeyFolder({});
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
            failure = "COM cannot start";
            return;
        }
        comStarted_ = true;
        failure = Start();
    }
    ~ThroughLinkhost() {
        connector_.reset();
        daemon_.reset();
        if (comStarted_) CoUninitialize();
        // linkhost ends once idle; none outlives the run.
        const std::string runtime = (root_ / "run").string();
        for (const pid_t pid : platform::testing::ProcessesOf(LINKHOST_PROGRAM, runtime)) {
            if (!platform::testing::ProcessEnded(pid, std::chrono::seconds(5))) kill(pid, SIGKILL);
        }
        platform::SetDataProtectionKeyFolder(previousKeys_);
        environment_.Restore();
        platform::testing::SetRegistryFolders(previousRegistry_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ThroughLinkhost(const ThroughLinkhost&) = delete;
    ThroughLinkhost& operator=(const ThroughLinkhost&) = delete;

    Orvex::CBLConnectorImpl& Impl() { return *connector_->GetImpl(); }
    HWND Window() const { return window_.get(); }

    std::string failure;
    std::wstring id;
    GUID task{};

private:
    std::string Start() {
        const std::string data = (root_ / "data").string();
        if (platform::testing::ChildProcess(LINKHOST_PROGRAM, {"/RegServer"}).ExitCode() != 0) {
            return "linkhost cannot be registered";
        }
        if (platform::testing::ChildProcess(
                SERVICE_DAEMON, {"add-account", "--data", data, "--user", "CORP\\operator"},
                std::string(kPassword) + "\n")
                .ExitCode() != 0) {
            return "the account cannot be added";
        }
        daemon_ = std::make_unique<platform::testing::ChildProcess>(
            SERVICE_DAEMON, std::vector<std::string>{"--data", data, "--port", "0"}, "", SIGTERM);
        if (!daemon_->Ready() || daemon_->Port() == 0) return "the daemon did not start";
        if (!platform::testing::NameLoopbackHost(kHost, daemon_->Port())) {
            return "the daemon cannot be named";
        }
        connector_ = std::make_unique<Orvex::CBLConnector>();
        if (connector_->GetImpl() == nullptr) return "no connector";
        std::wstring password(kPassword, kPassword + std::char_traits<char>::length(kPassword));
        connector_->Connect(false, kHost, true, kUser,
                            Orvex::ProtectedPassword(password.data(), password.size(), true),
                            window_.get());
        if (!window_.WaitFor(Orvex::WM_BL_CONNECT_DONE)) return "the connect did not end";
        if (Impl().GetConnectResult(nullptr) != S_OK) return "the connect failed";
        Impl().SetNotifyWindow(window_.get());
        const auto controller = Impl().GetController();
        if (!controller) return "no controller";
        return CreateTask(controller.get(), window_.get(), &id, &task);
    }

    std::filesystem::path root_;
    std::optional<platform::RegistryFolders> previousRegistry_;
    std::filesystem::path previousKeys_;
    platform::testing::ScopedEnvironment environment_;
    bool comStarted_ = false;
    connector_test::ReplyWindow window_;
    std::unique_ptr<platform::testing::ChildProcess> daemon_;
    std::unique_ptr<Orvex::CBLConnector> connector_;
};

void BM_Events_FromDaemon_ThroughLinkhostToCache(benchmark::State& state) {
    ThroughLinkhost remote;
    if (!remote.failure.empty()) {
        state.SkipWithError(remote.failure.c_str());
        return;
    }
    const auto controller = remote.Impl().GetController();
    RenameBursts(state, controller.get(), remote.Impl(), remote.Window(), remote.id, remote.task);
}
BENCHMARK(BM_Events_FromDaemon_ThroughLinkhostToCache)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kBursts);

// The baseline's client: a sink that reads the task of each event back into a cache of names,
// and tells when the count it waits for is reached.
class CacheSink final : public bench::events::Sink::Server, private kj::TaskSet::ErrorHandler {
public:
    explicit CacheSink(bench::events::Tasks::Client tasks) : tasks_(kj::mv(tasks)), reads_(*this) {}

    // A promise kept once count reads came back.
    kj::Promise<void> Reached(std::int64_t count) {
        target_ = count;
        auto paf = kj::newPromiseAndFulfiller<void>();
        waiting_ = kj::mv(paf.fulfiller);
        Check();
        return kj::mv(paf.promise);
    }
    const std::string& NameOf(const std::string& id) { return names_[id]; }
    bool Failed() const { return failed_; }

protected:
    kj::Promise<void> onEvent(OnEventContext context) override {
        const auto data = context.getParams().getData();
        if (data.size() < sizeof(GUID)) return kj::READY_NOW;
        const std::string id(data.asChars().begin(), sizeof(GUID));
        auto request = tasks_.readRequest();
        request.setId(capnp::Data::Reader(data.begin(), sizeof(GUID)));
        reads_.add(request.send().then(
            [this, id](capnp::Response<bench::events::Tasks::ReadResults>&& response) {
                const auto record = response.getData();
                const auto* chars = record.asChars().begin();
                names_[id] = std::string(chars, strnlen(chars, record.size()));
                ++done_;
                Check();
            }));
        return kj::READY_NOW;
    }

private:
    void taskFailed(kj::Exception&&) override {
        failed_ = true;
        if (waiting_) {
            waiting_->fulfill();
            waiting_ = nullptr;
        }
    }
    void Check() {
        if (waiting_ && done_ >= target_) {
            waiting_->fulfill();
            waiting_ = nullptr;
        }
    }

    bench::events::Tasks::Client tasks_;
    kj::TaskSet reads_;
    std::map<std::string, std::string> names_;
    std::int64_t done_ = 0;
    std::int64_t target_ = 0;
    kj::Own<kj::PromiseFulfiller<void>> waiting_;
    bool failed_ = false;
};

// The sizes of the rename event and of the task record in the service's binary form.
std::pair<std::size_t, std::size_t> ServiceSizes() {
    GUID task{};
    task.Data1 = 0x5A5A5A5A;
    Orvex::TaskInfo info;
    info.PersistentInfo.PersistentTaskId = task;
    info.PersistentInfo.Type = static_cast<Orvex::TaskType>(0x2001);
    info.PersistentInfo.Name = Name(kBurst * kBursts);
    info.RuntimeInfo.PersistentTaskId = task;
    const auto eventTree = basalt::Serialization::StlDTree::CreateContainer();
    RenameEvent(task)->Serialize(*eventTree);
    const auto recordTree = basalt::Serialization::StlDTree::CreateContainer();
    Orvex::TaskInfoSerializer::Write(info, *recordTree);
    std::vector<char> eventBytes;
    std::vector<char> recordBytes;
    if (!eventTree->GetBinary(eventBytes, false) || !recordTree->GetBinary(recordBytes, false)) {
        return {0, 0};
    }
    return {eventBytes.size(), recordBytes.size()};
}

void BM_Events_PlainCapnp_LoopbackToCache(benchmark::State& state) {
    const auto [eventBytes, recordBytes] = ServiceSizes();
    if (eventBytes == 0) {
        state.SkipWithError("the service's forms cannot be written");
        return;
    }
    platform::testing::ChildProcess host(PLAIN_TASKS,
                                         {std::to_string(eventBytes), std::to_string(recordBytes)});
    if (!host.Ready() || host.Port() == 0) {
        state.SkipWithError("the task store did not start");
        return;
    }
    auto io = kj::setupAsyncIo();
    auto address = io.provider->getNetwork()
                       .parseAddress("127.0.0.1", static_cast<unsigned>(host.Port()))
                       .wait(io.waitScope);
    auto stream = address->connect().wait(io.waitScope);
    capnp::TwoPartyClient client(*stream);
    auto tasks = client.bootstrap().castAs<bench::events::Tasks>();
    auto own = kj::heap<CacheSink>(tasks);
    CacheSink& sink = *own;
    {
        auto request = tasks.subscribeRequest();
        request.setSink(kj::mv(own));
        request.send().wait(io.waitScope);
    }
    GUID task{};
    task.Data1 = 0x5A5A5A5A;
    const auto* idBytes = reinterpret_cast<const kj::byte*>(&task);
    const std::string id(reinterpret_cast<const char*>(&task), sizeof task);
    std::int64_t renamed = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            auto request = tasks.renameRequest();
            request.setId(capnp::Data::Reader(idBytes, sizeof task));
            const std::wstring name = Name(static_cast<int>(++renamed));
            request.setName(std::string(name.begin(), name.end()));
            request.send().wait(io.waitScope);
        }
        sink.Reached(renamed).wait(io.waitScope);
        const std::wstring last = Name(static_cast<int>(renamed));
        if (sink.Failed() || sink.NameOf(id) != std::string(last.begin(), last.end())) {
            state.SkipWithError("the plain reads missed the last name");
            return;
        }
    }
    state.SetItemsProcessed(renamed);
}
BENCHMARK(BM_Events_PlainCapnp_LoopbackToCache)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kBursts);

}  // namespace
