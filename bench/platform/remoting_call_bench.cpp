// Round trips to another process over a Unix socket: a null call and a call that carries a
// 64 KiB byte array there and back, through our COM proxies (a VARIANT holding a SAFEARRAY of
// bytes), beside a plain Cap'n Proto call of the same shape and a bare socket echo of the same
// bytes. The three servers run in one child process, each on threads of its own.
#include "echo_wire.capnp.h"

#include "com/objbase.h"
#include "com/ref_counted.h"
#include "com/remoting.h"
#include "com/remoting_connection.h"
#include "com/safearray.h"

#include <benchmark/benchmark.h>
#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The interface the proxy benchmarks call across the process boundary. Failures come back as
// HRESULTs, since both methods are noexcept. The VARIANT passed in by value is a shallow copy, so
// its array still belongs to the caller.
struct IBenchEcho : IUnknown {
    virtual HRESULT Null() noexcept = 0;
    virtual HRESULT Bytes(VARIANT in, VARIANT* out) noexcept = 0;
};
PLATFORM_INTERFACE(IBenchEcho, IUnknown,
                   {0x3e0b8f61, 0x2c47, 0x4d0a, {0x9b, 0x52, 0x61, 0x7e, 0x0c, 0xa4, 0x18, 0xd3}});

namespace {

// The client's side of the interface. The number given to Forward is the method's position in the
// PLATFORM_REMOTE_INTERFACE list below, 0 for Null and 1 for Bytes, so keep the two in step.
class BenchEchoProxy final : public platform::remoting::Proxy<IBenchEcho> {
public:
    using Proxy::Proxy;
    HRESULT Null() noexcept override { return Forward(0); }
    HRESULT Bytes(VARIANT in, VARIANT* out) noexcept override { return Forward(1, in, out); }
};

}  // namespace

PLATFORM_REMOTE_INTERFACE(IBenchEcho, BenchEchoProxy,
                          platform::remoting::Method<&IBenchEcho::Null>(),
                          platform::remoting::Method<&IBenchEcho::Bytes>());

namespace {

// 65536 bytes, the payload of each Bytes benchmark and also the largest message ServeEcho accepts.
constexpr std::size_t kBytes = 64 * 1024;

class Echo final : public platform::RefCounted<IBenchEcho> {
public:
    HRESULT Null() noexcept override { return S_OK; }
    // VariantCopy duplicates the array, so the result owns memory apart from the argument. It also
    // clears the destination first, so out must be an initialised VARIANT.
    HRESULT Bytes(VARIANT in, VARIANT* out) noexcept override { return VariantCopy(out, &in); }
};

class PlainEcho final : public bench::wire::Echo::Server {
protected:
    kj::Promise<void> null(NullContext context) override {
        // The zero result plays the part of the HRESULT that the COM call returns.
        context.getResults().setResult(0);
        return kj::READY_NOW;
    }
    kj::Promise<void> bytes(BytesContext context) override {
        auto results = context.getResults();
        results.setResult(0);
        // setData copies the bytes out of the request into the response message, much as
        // VariantCopy does in Echo.
        results.setData(context.getParams().getData());
        return kj::READY_NOW;
    }
};

int Listen(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // bind fails when the path already exists, so a socket file left by an earlier process with
    // the same pid has to go first.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, 4) != 0) {
        std::abort();
    }
    return fd;
}

// Retries because the forked child may not have bound its socket yet: 500 attempts 10 ms apart,
// about five seconds, then an abort. Each attempt uses a fresh socket and closes it on failure.
int ConnectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::abort();
}

// Moves exactly size bytes, writing or reading as write_it says. A stream socket may transfer less
// than asked: if a read of 65536 bytes yields 40000, the loop goes on for the other 25536. End of
// stream or an error gives false.
bool Exactly(int fd, void* data, std::size_t size, bool write_it) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = write_it ? write(fd, bytes, size) : read(fd, bytes, size);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The echo server: a length, then that many bytes, sent back; one client after another.
void ServeEcho(int listener) {
    std::vector<char> buffer(kBytes);
    for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        for (;;) {
            std::uint32_t size = 0;
            // The length is checked before the payload is read, so the buffer cannot be overrun. A
            // client that hangs up or asks for too much ends the inner loop, and the next one is
            // accepted.
            if (!Exactly(fd, &size, sizeof(size), false) || size > buffer.size() ||
                !Exactly(fd, buffer.data(), size, false) ||
                !Exactly(fd, buffer.data(), size, true)) {
                break;
            }
        }
        close(fd);
    }
}

void ServePlain(int listener) {
    // The event loop belongs to the thread that creates it, so it is set up here on the serving
    // thread and not by the caller.
    auto io = kj::setupAsyncIo();
    auto receiver = io.lowLevelProvider->wrapListenSocketFd(
        listener, kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP);
    capnp::TwoPartyServer server(kj::heap<PlainEcho>());
    // Waiting on the listen promise runs the event loop, which is what keeps this thread serving.
    server.listen(*receiver).wait(io.waitScope);
}

// The socket paths of the three servers, chosen before the fork so that both processes know them.
struct Servers {
    std::string ours;
    std::string plain;
    std::string echo;
};

// Starts the child that serves all three; it ends with this process.
const Servers& TheServers() {
    // The first caller forks the child and later callers get the same paths. The pid in the names
    // keeps concurrent runs apart.
    static const Servers servers = [] {
        const std::string folder = "/tmp/remoting-bench-" + std::to_string(getpid());
        Servers made{folder + "-ours", folder + "-plain", folder + "-echo"};
        // The pipe carries no data. This process holds the write end until it exits, however that
        // happens; the child's read then returns 0 and it cleans up.
        int alive[2];
        if (pipe(alive) != 0) std::abort();
        if (fork() == 0) {
            // Without this the child would hold a write end itself and its read would never see
            // the end of the pipe.
            close(alive[1]);
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            std::unique_ptr<platform::remoting::UnixServer> ours;
            auto echo = platform::MakeRefCounted<Echo>();
            if (FAILED(platform::remoting::UnixServer::Start(made.ours, echo, &ours))) _exit(1);
            const int plain = Listen(made.plain);
            const int bare = Listen(made.echo);
            std::thread([plain] { ServePlain(plain); }).detach();
            std::thread([bare] { ServeEcho(bare); }).detach();
            char byte;
            while (read(alive[0], &byte, 1) > 0) {
            }
            unlink(made.ours.c_str());
            unlink(made.plain.c_str());
            unlink(made.echo.c_str());
            // _exit skips the exit handlers and static destructors inherited from the parent, and
            // ends the detached threads.
            _exit(0);
        }
        // Only the read end is closed here. Closing alive[1] as well would stop the servers.
        close(alive[0]);
        return made;
    }();
    return servers;
}

// Builds a one-dimensional byte array with lower bound 0, filled with the same 0x5a as the other
// payloads. The caller owns the array and must clear the VARIANT.
VARIANT ByteArray() {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    SAFEARRAYBOUND bound{static_cast<ULONG>(kBytes), 0};
    value.parray = SafeArrayCreate(VT_UI1, 1, &bound);
    std::memset(value.parray->pvData, 0x5a, kBytes);
    return value;
}

platform::com_ptr<IBenchEcho> OurProxy() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::string& path = TheServers().ours;
    platform::com_ptr<IBenchEcho> proxy;
    // As in ConnectTo, the child may not be listening yet, so connecting is retried for about five
    // seconds.
    for (int attempt = 0; attempt < 500 && !proxy; ++attempt) {
        if (FAILED(platform::remoting::ConnectUnix(path, platform::uuid_of<IBenchEcho>(),
                                                   proxy.put_void()))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!proxy) std::abort();
    return proxy;
}

void ProxyNull(benchmark::State& state) {
    const auto proxy = OurProxy();
    for (auto _ : state) {
        if (FAILED(proxy->Null())) state.SkipWithError("call failed");
    }
}
// Real time is used because the work is done in another process, which this thread's CPU time
// would leave out.
BENCHMARK(ProxyNull)->UseRealTime();

void ProxyBytes(benchmark::State& state) {
    const auto proxy = OurProxy();
    platform::unique_variant in;
    *in.get() = ByteArray();
    for (auto _ : state) {
        // A new result each time, so releasing the returned array is part of the measured call.
        platform::unique_variant out;
        if (FAILED(proxy->Bytes(*in.get(), out.get()))) state.SkipWithError("call failed");
    }
    // Doubled because the payload travels both ways: 131072 bytes for each call.
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(kBytes) * 2);
}
BENCHMARK(ProxyBytes)->UseRealTime();

// The order of the members matters: the stream comes from io, the client uses the stream, and echo
// comes from the client. Destruction runs in reverse, so the event loop goes last.
struct PlainClient {
    PlainClient()
        : io(kj::setupAsyncIo()),
          stream(io.lowLevelProvider->wrapSocketFd(ConnectTo(TheServers().plain),
                                                   kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP)),
          client(*stream),
          echo(client.bootstrap().castAs<bench::wire::Echo>()) {}
    kj::AsyncIoContext io;
    kj::Own<kj::AsyncIoStream> stream;
    capnp::TwoPartyClient client;
    bench::wire::Echo::Client echo;
};

void PlainNull(benchmark::State& state) {
    PlainClient plain;
    for (auto _ : state) {
        // wait runs the event loop on this thread until the answer arrives.
        auto response = plain.echo.nullRequest().send().wait(plain.io.waitScope);
        benchmark::DoNotOptimize(response.getResult());
    }
}
BENCHMARK(PlainNull)->UseRealTime();

void PlainBytes(benchmark::State& state) {
    PlainClient plain;
    const std::vector<kj::byte> data(kBytes, 0x5a);
    for (auto _ : state) {
        auto request = plain.echo.bytesRequest();
        request.setData(capnp::Data::Reader(data.data(), data.size()));
        auto response = request.send().wait(plain.io.waitScope);
        // The caller gets its own copy, as the proxy's caller does.
        std::vector<kj::byte> copy(response.getData().begin(), response.getData().end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(kBytes) * 2);
}
BENCHMARK(PlainBytes)->UseRealTime();

// Sends a length and then the payload, and reads the payload back into the same buffer. A size
// above kBytes would make the server drop the connection.
void BareEcho(benchmark::State& state, std::size_t size) {
    const int fd = ConnectTo(TheServers().echo);
    std::vector<char> buffer(size, 0x5a);
    const auto length = static_cast<std::uint32_t>(size);
    for (auto _ : state) {
        if (!Exactly(fd, const_cast<std::uint32_t*>(&length), sizeof(length), true) ||
            !Exactly(fd, buffer.data(), size, true) || !Exactly(fd, buffer.data(), size, false)) {
            state.SkipWithError("echo failed");
        }
    }
    // ServeEcho handles one client at a time, so this close is what lets it accept the next
    // benchmark's connection.
    close(fd);
    // Only the payload is counted, not the four bytes of length.
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(size) * 2);
}
// The null call's echo carries one byte, so that it waits for an answer.
BENCHMARK_CAPTURE(BareEcho, Null, 1)->UseRealTime();
BENCHMARK_CAPTURE(BareEcho, Bytes, kBytes)->UseRealTime();

}  // namespace
