// The process's RPC event loop thread and call pool, connections over Unix sockets and the
// same-user check of their peers.
#include "com/objbase.h"
#include "com/remoting.h"
#include "com/remoting/call_context.h"
#include "com/remoting/rpc_connection.h"
#include "com/remoting/secret.h"
#include "com/remoting_connection.h"
#include "kernel/errno_error.h"
#include "kernel/text_conversion.h"

#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>
#include <pwd.h>
#include <sys/resource.h>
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

namespace detail {

namespace {

using VatId = capnp::rpc::twoparty::VatId;

// Carries COM calls over Cap'n Proto connections, with one event loop thread for the KJ objects
// and pool threads for the called methods. An outgoing call blocks its caller in Run until the
// loop has a result or the timeout passes. An incoming call goes from Dispatch to a pool thread,
// so a slow method doesn't hold up the loop, and its frame is handed back across threads.
// UnixServer accepts local peers and ConnectUnix reaches them, both checking the peer's user id
// before any RPC starts. Connections are reference counted and are taken apart on the loop.
constexpr unsigned kPoolThreads = 4;
constexpr unsigned kLoginThreads = 2;
constexpr int kLoginNiceness = 10;

std::string WideToUtf8Text(const std::wstring& text) {
    return platform::WideToUtf8(text).value_or(std::string());
}

}  // namespace

RpcLoop& RpcLoop::Get() {
    // Never freed, because the detached threads go on using it until the process ends.
    static RpcLoop* loop = new RpcLoop;
    return *loop;
}

void RpcLoop::Post(kj::Function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        calls_.work.push_back(std::move(work));
    }
    calls_.wake.notify_one();
}

// Logins have their own queue and threads, so a run of slow ones can't take the threads that serve
// calls.
void RpcLoop::PostLogin(kj::Function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        logins_.work.push_back(std::move(work));
    }
    logins_.wake.notify_one();
}

// Must be called on the loop thread, since evalLater and the task set belong to the event loop of
// the current thread. The work starts after the running callback has returned, and an exception
// from it is dropped.
void RpcLoop::RunLater(kj::Function<void()> work) { later_->add(kj::evalLater(kj::mv(work))); }

RpcLoop::RpcLoop() {
    std::thread([this] {
        auto io = kj::setupAsyncIo();
        struct Errors final : kj::TaskSet::ErrorHandler {
            void taskFailed(kj::Exception&&) override {}
        } errors;
        kj::TaskSet later(errors);
        {
            std::lock_guard lock(mutex_);
            // These pointers refer to locals on this thread's stack. They stay valid because the
            // wait on NEVER_DONE below doesn't return.
            executor_ = &kj::getCurrentThreadExecutor();
            later_ = &later;
            timer_ = &io.provider->getTimer();
            low_level_ = io.lowLevelProvider.get();
            loop_id_ = std::this_thread::get_id();
        }
        wake_.notify_all();
        kj::NEVER_DONE.wait(io.waitScope);
    }).detach();
    std::unique_lock lock(mutex_);
    // Waits until the loop thread has filled in its fields, so a caller of Get never sees a loop
    // without an executor.
    wake_.wait(lock, [this] { return executor_ != nullptr; });
    for (unsigned i = 0; i < kPoolThreads; ++i) std::thread([this] { Work(calls_); }).detach();
    for (unsigned i = 0; i < kLoginThreads; ++i) {
        std::thread([this] {
            // On Linux the nice value belongs to a single thread, so this lowers the login threads
            // and leaves the call threads as they are.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLoginNiceness);
            Work(logins_);
        }).detach();
    }
}

void RpcLoop::Work(Queue& queue) {
    static_cast<void>(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    for (;;) {
        kj::Function<void()> work;
        {
            std::unique_lock lock(mutex_);
            queue.wake.wait(lock, [&queue] { return !queue.work.empty(); });
            // Takes the entry out under the lock and runs it without, so other threads can queue
            // and fetch work meanwhile. Entries start in queue order but may finish in another.
            // Work must not throw, as an exception leaving the thread would end the process.
            work = std::move(queue.work.front());
            queue.work.pop_front();
        }
        work();
    }
}

// Reads errno, so it has to be called before close or anything else that may change it.
HRESULT LastSocketError() { return HRESULT_FROM_WIN32(platform::Win32ErrorFromErrno(errno)); }

// Gives an empty name when the user is unknown or the lookup fails. The name found points into the
// local buffer, so it is converted before returning.
std::wstring UserNameOf(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &entry, buffer, sizeof(buffer), &found) != 0 || found == nullptr) return {};
    return platform::Utf8ToWide(found->pw_name).value_or(std::wstring());
}

Connection::Connection(const ConnectionOptions& options, PeerKind peer, std::wstring peer_user)
    : options_(options), peer_(peer), peer_user_(std::move(peer_user)) {}

std::shared_ptr<Connection> Connection::Make(const ConnectionOptions& options, PeerKind peer,
                                             std::wstring peer_user) {
    return std::shared_ptr<Connection>(new Connection(options, peer, std::move(peer_user)),
                                       [](Connection* connection) {
                                           RpcLoop& loop = RpcLoop::Get();
                                           // The last reference may be dropped on the loop inside
                                           // one of the connection's own callbacks, where deleting
                                           // it would destroy a promise that is still running.
                                           // There the delete is put off to a later turn; other
                                           // threads delete directly and the destructor does its
                                           // work through OnLoop.
                                           if (!loop.OnLoop()) {
                                               delete connection;
                                               return;
                                           }
                                           try {
                                               loop.RunLater([connection] { delete connection; });
                                           } catch (...) {
                                               delete connection;
                                           }
                                       });
}

Connection::~Connection() noexcept {
    try {
        OnLoop([this] {
            // The order matters: the RPC system uses the network and the network uses the stream,
            // so each goes before what it depends on.
            host_ = nullptr;
            rpc_ = nullptr;
            network_ = nullptr;
            stream_ = nullptr;
            kept_.clear();
        });
    } catch (...) {
    }
}

void Connection::Open(kj::Own<kj::AsyncIoStream> stream, capnp::rpc::twoparty::Side side,
                      kj::Maybe<capnp::Capability::Client> root) {
    stream_ = std::move(stream);
    network_ = kj::heap<capnp::TwoPartyVatNetwork>(*stream_, side);
    // With a root this side offers an object to its peer and acts as the server; without one it is
    // a plain client.
    KJ_IF_MAYBE (offered, root) {
        rpc_ = kj::heap<capnp::RpcSystem<VatId>>(capnp::makeRpcServer(*network_, *offered));
    } else {
        rpc_ = kj::heap<capnp::RpcSystem<VatId>>(capnp::makeRpcClient(*network_));
    }
}

capnp::Capability::Client Connection::PeerRoot() {
    capnp::MallocMessageBuilder message;
    auto vat = message.initRoot<VatId>();
    vat.setSide(capnp::rpc::twoparty::Side::SERVER);
    return rpc_->bootstrap(vat);
}

kj::Promise<void> Connection::OnDisconnect() { return network_->onDisconnect(); }

HRESULT Connection::Run(kj::Function<kj::Promise<HRESULT>()> work) noexcept {
    RpcLoop& loop = RpcLoop::Get();
    // A call from the loop itself would wait on the loop; incoming calls never run there.
    if (loop.OnLoop()) return RPC_E_SERVERFAULT;
    try {
        Handback handback;
        // Blocks the calling thread until the promise settles, which is why the lambdas may
        // capture locals by reference. evalNow turns an exception thrown by work itself into a
        // failed promise, so it becomes an HRESULT like any later failure. The timer and the call
        // race, and whichever finishes first cancels the other.
        const HRESULT hr = loop.executor().executeSync([&]() -> kj::Promise<HRESULT> {
            return kj::evalNow([&] { return work(); })
                .catch_([](kj::Exception&& e) { return ResultFromKjException(e); })
                .exclusiveJoin(RpcLoop::Get()
                                   .timer()
                                   .afterDelay(options_.call_timeout.count() * kj::MILLISECONDS)
                                   .then([] { return RPC_E_TIMEOUT; }))
                .then([&handback](HRESULT result) {
                    handback.Done();
                    return result;
                });
        });
        handback.Take();
        return hr;
    } catch (const kj::Exception& e) {
        return ResultFromKjException(e);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void Connection::Dispose(wire::ComObject::Client object) noexcept {
    try {
        // Moves the reference into a local of the lambda, so that it is released there and not on
        // the caller's thread.
        OnLoop([&] { auto dropped = std::move(object); });
    } catch (...) {
    }
}

kj::Promise<kj::Own<Frame>> Connection::Dispatch(kj::Own<Frame> frame, std::uint32_t identity) {
    std::wstring caller = peer_user_;
    // Identity numbers start at 1, so number 1 is entry 0. Peers of any other kind act under the
    // user name found when the connection was made.
    if (peer_ == PeerKind::kTlsClient && identity >= 1 && identity <= identities_.size()) {
        caller = identities_[identity - 1];
    }
    auto pair = kj::newPromiseAndCrossThreadFulfiller<kj::Own<Frame>>();
    // The frame keeps the connection: the stub encodes its outs through it after the call,
    // however the connection ended meanwhile.
    RpcLoop::Get().Post([frame = std::move(frame), fulfiller = std::move(pair.fulfiller),
                         caller = std::move(caller), self = shared_from_this()]() mutable {
        {
            // The scope ends before the frame is handed back, so an impersonation begun by the
            // method is over when the loop goes on with the results.
            CallScope scope(caller);
            frame->Invoke();
        }
        fulfiller->fulfill(kj::mv(frame).attach(kj::mv(self)));
    });
    return std::move(pair.promise);
}

HRESULT Connection::Admit(std::uint32_t identity) noexcept {
    if (peer_ != PeerKind::kTlsClient) return S_OK;
    // With two identities added, 1 and 2 pass while 0 and 3 are refused.
    return identity >= 1 && identity <= identities_.size() ? S_OK : E_ACCESSDENIED;
}

std::uint32_t Connection::AddIdentity(std::wstring name) {
    identities_.push_back(std::move(name));
    // The size after the push is the new entry's number, so the first is 1 and 0 stays free to
    // mean none. Entries must keep their places, since the numbers index them.
    return static_cast<std::uint32_t>(identities_.size());
}

HRESULT Connection::Login(const COAUTHIDENTITY* identity, std::uint32_t* number) noexcept {
    *number = 0;
    // Other kinds of peer need no login and succeed with number 0.
    if (peer_ != PeerKind::kTlsServer) return S_OK;
    try {
        IdentityCopy copy;
        if (identity != nullptr) {
            RETURN_IF_FAILED(CopyIdentity(*identity, &copy));
        } else {
            // Without an identity, the name of the effective user is sent with an empty password
            // and has_password false.
            copy.user = UserNameOf(geteuid());
        }
        const bool has_password = identity != nullptr;
        return Run([&]() -> kj::Promise<HRESULT> {
            KJ_IF_MAYBE (host, host_) {
                auto request = host->loginRequest();
                const auto user = WideToUtf8Text(copy.user);
                const auto domain = WideToUtf8Text(copy.domain);
                request.setUser(user);
                request.setDomain(domain);
                request.setHasPassword(has_password);
                auto password = request.initPassword(copy.password.size());
                if (copy.password.size() != 0) {
                    std::memcpy(password.begin(), copy.password.data(), copy.password.size());
                }
                // Writing through number is sound because Run keeps the caller waiting until this
                // continuation has run or been cancelled. A success that carries identity 0 is
                // treated as bad data, as 0 is no valid number.
                return request.send().then([number](auto response) -> HRESULT {
                    const HRESULT result = response.getResult();
                    if (FAILED(result)) return result;
                    if (response.getIdentity() == 0) return kBadData;
                    *number = response.getIdentity();
                    return S_OK;
                });
            }
            return E_UNEXPECTED;
        });
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace detail

namespace {

using detail::Connection;
using detail::LastSocketError;
using detail::OnLoop;
using detail::PeerKind;
using detail::RpcLoop;

// The user id of a connected Unix socket's peer.
bool PeerUid(int fd, uid_t* uid) {
    // The kernel records these credentials for the socket, so they don't rest on anything the peer
    // sends.
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    *uid = credentials.uid;
    return true;
}

}  // namespace

bool PeerAllowed(uid_t self_uid, uid_t peer_uid) noexcept {
    // For a process running as user 1000, peers 1000 and 0 pass and 1001 is refused. A process
    // running as root accepts root alone.
    return peer_uid == self_uid || peer_uid == 0;
}

// What a server shares with its callbacks on the loop. The two counters are atomic because
// Connections and Refused read them from other threads.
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
            // A refused stream is closed when it goes out of scope, and accepting goes on with the
            // next client. A stream without a descriptor can't be checked, so it is refused too.
            if (fd < 0 || !PeerUid(fd, &peer) || !PeerAllowed(geteuid(), peer)) {
                ++refused;
            } else {
                auto connection =
                    Connection::Make(options, PeerKind::kLocalUser, detail::UserNameOf(peer));
                connection->Open(std::move(stream), capnp::rpc::twoparty::Side::SERVER,
                                 capnp::Capability::Client(MakeStub(root, *connection)));
                ++open;
                // The task holds the connection until the peer disconnects; no other reference is
                // kept here.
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
        // Cancels the waits for disconnection and drops the connection references they hold, on
        // the loop where those tasks live.
        OnLoop([this] { state_->tasks = nullptr; });
    } catch (...) {
    }
}

void UnixServer::StopListening() noexcept {
    try {
        OnLoop([this] {
            // The pending accept uses the listener, so it is cancelled first.
            state_->accepting = nullptr;
            state_->listener = nullptr;
        });
    } catch (...) {
    }
    if (!state_->path.empty()) unlink(state_->path.c_str());
    // Clearing the path makes a second call, such as the one from the destructor, leave alone a
    // socket file that another server has since bound there.
    state_->path.clear();
}

HRESULT UnixServer::Start(const std::string& path, com_ptr<IUnknown> root,
                          std::unique_ptr<UnixServer>* server,
                          const ConnectionOptions& options) noexcept {
    sockaddr_un address{};
    // The path and its terminator must fit in sun_path, which is 108 bytes on Linux, so 107
    // characters is the longest that passes.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return E_INVALIDARG;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return LastSocketError();
    // A socket file left by an earlier server would make bind fail with address in use.
    unlink(path.c_str());
    // Makes bind create the socket file without access for group and others. The mask belongs to
    // the whole process, so it is put back right after.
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
            // KJ runs continuations lazily; without eagerlyEvaluate nobody would wait on this
            // promise and no client would be taken in.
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
    // Every connect failure gets this one code, which LocalClassObject takes as the sign to start
    // a server or go on waiting.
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
        auto connection = Connection::Make(options, PeerKind::kLocalUser, detail::UserNameOf(peer));
        com_ptr<IUnknown> root;
        HRESULT hr = OnLoop([&] {
            connection->Open(RpcLoop::Get().low_level().wrapSocketFd(
                                 fd, kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP),
                             capnp::rpc::twoparty::Side::CLIENT, nullptr);
            return connection->Import(connection->PeerRoot().castAs<wire::ComObject>(),
                                      IID_IUnknown, root.put_void());
        });
        if (FAILED(hr)) return hr;
        // Drops the local reference before the query, so from here the connection's lifetime
        // doesn't depend on this function.
        connection.reset();
        return root->QueryInterface(iid, object);
    } catch (const kj::Exception& e) {
        return ResultFromKjException(e);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::remoting
