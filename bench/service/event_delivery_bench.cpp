// Events delivered from the service to two sinks in another process: the daemon raises one
// event per settings write and its delivery thread calls both sinks in this process; side by
// side with the remoting layer alone calling two sinks in a child process with the same bytes
// (no service, no store); events delivered per second.
#include "blgate/interfaces.h"
#include "datastruct/variant_helpers.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/remoting_connection.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Times settings events on their way to two sinks, once through the whole service and once over
// the remoting layer alone. Both benchmarks fork a helper process, wait until it prints "ready" on
// a pipe, connect to it and then run bursts of 200 rounds per iteration. In the service case
// events arrive apart from the writes that cause them, so each burst ends by waiting on the sinks'
// counters; in the remoting case the benchmark calls the sinks itself and needs no wait. Both
// count the deliveries at both sinks, so their rates can be compared.
constexpr int kBurst = 200;

class CountingSink final : public platform::RefCounted<BLGate::IEventSink> {
public:
    HRESULT OnEvent(LONG, VARIANT) noexcept override {
        {
            std::scoped_lock lock(mutex_);
            ++count_;
        }
        // Notified after the lock's scope has closed, so the woken waiter does not run straight
        // into a held mutex.
        changed_.notify_all();
        return S_OK;
    }
    // Blocks until the total since construction reaches count, with no time limit. The predicate
    // is tested under the lock, so events that arrived before the call are counted and no wakeup
    // is lost.
    void WaitFor(std::uint64_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ >= count; });
    }
    std::uint64_t Count() {
        std::scoped_lock lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t count_ = 0;
};

std::filesystem::path TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench.XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern names the created folder afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// A child process: the daemon, or a sink server; its standard output read for "ready".
struct Child {
    pid_t pid = -1;
    ~Child() {
        // A failed fork leaves -1 here, and kill with -1 would signal every process this user may
        // signal. The waitpid reaps the child so that no zombie stays behind.
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
};

// Skips other output until a line is exactly "ready". End of file before that means the child
// ended or never started, and aborts the run.
void WaitReady(int fd) {
    FILE* out = fdopen(fd, "r");
    char line[64];
    while (fgets(line, sizeof line, out) != nullptr) {
        if (std::string(line) == "ready\n") return;
    }
    std::abort();
}

void BM_Events_ServiceToTwoSinks(benchmark::State& state) {
    const std::filesystem::path root = TempFolder();
    std::filesystem::create_directories(root / "run");
    // Set before the fork, so the daemon inherits the same two folders that this process uses.
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    int out[2];
    if (pipe(out) != 0) std::abort();
    Child daemon;
    daemon.pid = fork();
    if (daemon.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        const std::string data = (root / "data").string();
        execl(SERVICE_DAEMON, SERVICE_DAEMON, "--data", data.c_str(), nullptr);
        // Reached only when execl fails; _exit leaves without running the exit handlers and stdio
        // flushes copied from the parent.
        _exit(127);
    }
    // The parent's copy of the write end must go, or WaitReady would never see end of file when
    // the child dies.
    close(out[1]);
    WaitReady(out[0]);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) std::abort();
    {
        // The inner scope releases every interface pointer and sink reference before
        // CoUninitialize runs.
        platform::com_ptr<BLGate::IController> controller;
        platform::com_ptr<BLGate::IEventListener> listener;
        if (CoCreateInstance(BLGate::CLSID_Controller, nullptr, CLSCTX_LOCAL_SERVER,
                             BLGate::IID_IController, controller.put_void()) != S_OK ||
            CoCreateInstance(BLGate::CLSID_EventListener, nullptr, CLSCTX_LOCAL_SERVER,
                             BLGate::IID_IEventListener, listener.put_void()) != S_OK) {
            std::abort();
        }
        const auto first = platform::MakeRefCounted<CountingSink>();
        const auto second = platform::MakeRefCounted<CountingSink>();
        LONG cookie = 0;
        if (listener->RegisterSink(first.get(), &cookie) != S_OK ||
            listener->RegisterSink(second.get(), &cookie) != S_OK) {
            std::abort();
        }
        platform::unique_variant section;
        if (controller->GetAppSettings(2, section.put()) != S_OK) std::abort();
        std::uint64_t expected = 0;
        for (auto _ : state) {
            for (int i = 0; i < kBurst; ++i) {
                if (controller->SetAppSettings(2, *section.get()) != S_OK) std::abort();
            }
            // The sinks' counters are never reset, so the target grows too: 200 after the first
            // burst, 400 after the second.
            expected += kBurst;
            first->WaitFor(expected);
            second->WaitFor(expected);
        }
        state.SetItemsProcessed(static_cast<std::int64_t>(first->Count() + second->Count()));
    }
    CoUninitialize();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
// Wall time is the measure, because the benchmark thread sleeps in WaitFor while other threads and
// the daemon work.
BENCHMARK(BM_Events_ServiceToTwoSinks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Events_RemotingAloneToTwoSinks(benchmark::State& state) {
    const std::filesystem::path root = TempFolder();
    const std::string socket = (root / "sinks").string();
    int out[2];
    if (pipe(out) != 0) std::abort();
    Child server;
    server.pid = fork();
    if (server.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        execl(SINK_HOST, SINK_HOST, socket.c_str(), nullptr);
        _exit(127);
    }
    close(out[1]);
    WaitReady(out[0]);
    {
        platform::com_ptr<BLGate::IEventSink> first;
        platform::com_ptr<BLGate::IEventSink> second;
        // Two separate connections to the same socket, one for each sink pointer.
        if (platform::remoting::ConnectUnix(socket, BLGate::IID_IEventSink, first.put_void()) !=
                S_OK ||
            platform::remoting::ConnectUnix(socket, BLGate::IID_IEventSink, second.put_void()) !=
                S_OK) {
            std::abort();
        }
        // The bytes of a settings event, as large as the service's.
        platform::unique_variant event;
        if (!BinaryToVariant(std::vector<unsigned char>(160, 0x5A), event.put())) std::abort();
        std::int64_t delivered = 0;
        for (auto _ : state) {
            for (int i = 0; i < kBurst; ++i) {
                if (first->OnEvent(0x1002, *event.get()) != S_OK ||
                    second->OnEvent(0x1002, *event.get()) != S_OK) {
                    std::abort();
                }
            }
            // Each round makes two calls, so a burst adds 400.
            delivered += 2 * kBurst;
        }
        state.SetItemsProcessed(delivered);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_Events_RemotingAloneToTwoSinks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
