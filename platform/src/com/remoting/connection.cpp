// The process's RPC event loop thread and call pool, connections over Unix sockets and the
// same-user check of their peers.
#include "com/objbase.h"
#include "com/remoting.h"
#include "com/remoting_connection.h"
#include "kernel/errno_error.h"

#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::remoting {

namespace {

using detail::kBadData;
using VatId = capnp::rpc::twoparty::VatId;

constexpr unsigned kPoolThreads = 4;

// The event loop on a thread of its own and the pool that runs incoming calls. One per
// process, started on first use and kept to the end.
class RpcLoop {
public:
    static RpcLoop& Get() {
        static RpcLoop* loop = new RpcLoop;
        return *loop;
    }

    const kj::Executor& executor() const { return *executor_; }
    bool OnLoop() const { return std::this_thread::get_id() == loop_id_; }
    // Loop thread only.
    kj::Timer& timer() { return *timer_; }
    kj::LowLevelAsyncIoProvider& low_level() { return *low_level_; }

    void Post(kj::Function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_one();
    }

private:
    RpcLoop() {
        std::thread([this] {
            auto io = kj::setupAsyncIo();
            {
                std::lock_guard lock(mutex_);
                executor_ = &kj::getCurrentThreadExecutor();
                timer_ = &io.provider->getTimer();
                low_level_ = io.lowLevelProvider.get();
                loop_id_ = std::this_thread::get_id();
            }
            wake_.notify_all();
            kj::NEVER_DONE.wait(io.waitScope);
        }).detach();
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return executor_ != nullptr; });
        for (unsigned i = 0; i < kPoolThreads; ++i) std::thread([this] { Work(); }).detach();
    }

    void Work() {
        static_cast<void>(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        for (;;) {
            kj::Function<void()> work;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<kj::Function<void()>> queue_;
    const kj::Executor* executor_ = nullptr;
    kj::Timer* timer_ = nullptr;
    kj::LowLevelAsyncIoProvider* low_level_ = nullptr;
    std::thread::id loop_id_;
};

// Runs f on the loop thread (at once when already there) and gives its result.
template <class F>
auto OnLoop(F&& f) {
    RpcLoop& loop = RpcLoop::Get();
    if (loop.OnLoop()) return f();
    return loop.executor().executeSync(std::forward<F>(f));
}

HRESULT LastSocketError() { return HRESULT_FROM_WIN32(platform::Win32ErrorFromErrno(errno)); }

// The user id of a connected Unix socket's peer.
bool PeerUid(int fd, uid_t* uid) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    *uid = credentials.uid;
    return true;
}

// One connection: its stream, network and RPC system, all owned by the loop thread.
class Connection final : public Session {
public:
    explicit Connection(const ConnectionOptions& options) : options_(options) {}
    ~Connection() noexcept override {
        try {
            OnLoop([this] {
                rpc_ = nullptr;
                network_ = nullptr;
                stream_ = nullptr;
            });
        } catch (...) {
        }
    }

    // Loop thread: starts the RPC system on stream, offering root (null: nothing) to the peer.
    void Open(kj::Own<kj::AsyncIoStream> stream, capnp::rpc::twoparty::Side side,
              kj::Maybe<wire::ComObject::Client> root) {
        stream_ = std::move(stream);
        network_ = kj::heap<capnp::TwoPartyVatNetwork>(*stream_, side);
        KJ_IF_MAYBE (offered, root) {
            rpc_ = kj::heap<capnp::RpcSystem<VatId>>(capnp::makeRpcServer(*network_, *offered));
        } else {
            rpc_ = kj::heap<capnp::RpcSystem<VatId>>(capnp::makeRpcClient(*network_));
        }
    }

    // Loop thread: the peer's root object.
    wire::ComObject::Client PeerRoot() {
        capnp::MallocMessageBuilder message;
        auto vat = message.initRoot<VatId>();
        vat.setSide(capnp::rpc::twoparty::Side::SERVER);
        return rpc_->bootstrap(vat).castAs<wire::ComObject>();
    }

    kj::Promise<void> OnDisconnect() { return network_->onDisconnect(); }

    HRESULT Run(kj::Function<kj::Promise<HRESULT>()> work) noexcept override {
        RpcLoop& loop = RpcLoop::Get();
        // A call from the loop itself would wait on the loop; incoming calls never run there.
        if (loop.OnLoop()) return RPC_E_SERVERFAULT;
        try {
            return loop.executor().executeSync([&]() -> kj::Promise<HRESULT> {
                return kj::evalNow([&] { return work(); })
                    .catch_([](kj::Exception&& e) { return ResultFromKjException(e); })
                    .exclusiveJoin(RpcLoop::Get()
                                       .timer()
                                       .afterDelay(options_.call_timeout.count() * kj::MILLISECONDS)
                                       .then([] { return RPC_E_TIMEOUT; }));
            });
        } catch (const kj::Exception& e) {
            return ResultFromKjException(e);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    void Dispose(wire::ComObject::Client object) noexcept override {
        try {
            OnLoop([&] { auto dropped = std::move(object); });
        } catch (...) {
        }
    }

    kj::Promise<kj::Own<Frame>> Dispatch(kj::Own<Frame> frame) override {
        auto pair = kj::newPromiseAndCrossThreadFulfiller<kj::Own<Frame>>();
        RpcLoop::Get().Post(
            [frame = std::move(frame), fulfiller = std::move(pair.fulfiller)]() mutable {
                frame->Invoke();
                fulfiller->fulfill(kj::mv(frame));
            });
        return std::move(pair.promise);
    }

private:
    ConnectionOptions options_;
    kj::Own<kj::AsyncIoStream> stream_;
    kj::Own<capnp::TwoPartyVatNetwork> network_;
    kj::Own<capnp::RpcSystem<VatId>> rpc_;
};

}  // namespace

bool PeerAllowed(uid_t self_uid, uid_t peer_uid) noexcept {
    return peer_uid == self_uid || peer_uid == 0;
}

struct UnixServer::State : std::enable_shared_from_this<UnixServer::State> {
    std::string path;
    ConnectionOptions options;
    com_ptr<IUnknown> root;
    kj::Own<kj::ConnectionReceiver> listener;
    kj::Own<kj::TaskSet> tasks;
    kj::Maybe<kj::Promise<void>> accepting;
    std::atomic<std::size_t> open{0};
    std::atomic<std::size_t> refused{0};

    struct Errors final : kj::TaskSet::ErrorHandler {
        void taskFailed(kj::Exception&&) override {}
    } errors;

    kj::Promise<void> Accept() {
        return listener->accept().then([this](kj::Own<kj::AsyncIoStream> stream) {
            uid_t peer = 0;
            int fd = -1;
            KJ_IF_MAYBE (got, stream->getFd()) {
                fd = *got;
            }
            if (fd < 0 || !PeerUid(fd, &peer) || !PeerAllowed(geteuid(), peer)) {
                ++refused;
            } else {
                auto connection = std::make_shared<Connection>(options);
                connection->Open(std::move(stream), capnp::rpc::twoparty::Side::SERVER,
                                 MakeStub(root, *connection));
                ++open;
                tasks->add(
                    connection->OnDisconnect().then([this, connection]() mutable { --open; }));
            }
            return Accept();
        });
    }
};

UnixServer::~UnixServer() {
    StopListening();
    try {
        OnLoop([this] { state_->tasks = nullptr; });
    } catch (...) {
    }
}

void UnixServer::StopListening() noexcept {
    try {
        OnLoop([this] {
            state_->accepting = nullptr;
            state_->listener = nullptr;
        });
    } catch (...) {
    }
    if (!state_->path.empty()) unlink(state_->path.c_str());
    state_->path.clear();
}

HRESULT UnixServer::Start(const std::string& path, com_ptr<IUnknown> root,
                          std::unique_ptr<UnixServer>* server,
                          const ConnectionOptions& options) noexcept {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return E_INVALIDARG;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return LastSocketError();
    unlink(path.c_str());
    const mode_t old_mask = umask(0077);
    const int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    umask(old_mask);
    if (bound != 0 || listen(fd, SOMAXCONN) != 0) {
        const HRESULT hr = LastSocketError();
        close(fd);
        return hr;
    }
    try {
        auto state = std::make_shared<State>();
        state->path = path;
        state->options = options;
        state->root = std::move(root);
        OnLoop([&] {
            state->listener = RpcLoop::Get().low_level().wrapListenSocketFd(
                fd, kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP);
            state->tasks = kj::heap<kj::TaskSet>(state->errors);
            state->accepting = state->Accept().eagerlyEvaluate([](kj::Exception&&) {});
        });
        server->reset(new UnixServer(std::move(state)));
        return S_OK;
    } catch (const kj::Exception& e) {
        return ResultFromKjException(e);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

std::size_t UnixServer::Connections() const noexcept { return state_->open; }
std::size_t UnixServer::Refused() const noexcept { return state_->refused; }

HRESULT ConnectUnix(const std::string& path, REFIID iid, void** object,
                    const ConnectionOptions& options) noexcept {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return E_INVALIDARG;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return LastSocketError();
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
    }
    uid_t peer = 0;
    if (!PeerUid(fd, &peer) || !PeerAllowed(geteuid(), peer)) {
        close(fd);
        return E_ACCESSDENIED;
    }
    try {
        auto connection = std::make_shared<Connection>(options);
        com_ptr<IUnknown> root;
        HRESULT hr = OnLoop([&] {
            connection->Open(RpcLoop::Get().low_level().wrapSocketFd(
                                 fd, kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP),
                             capnp::rpc::twoparty::Side::CLIENT, nullptr);
            return connection->Import(connection->PeerRoot(), IID_IUnknown, root.put_void());
        });
        if (FAILED(hr)) return hr;
        connection.reset();
        return root->QueryInterface(iid, object);
    } catch (const kj::Exception& e) {
        return ResultFromKjException(e);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::remoting
