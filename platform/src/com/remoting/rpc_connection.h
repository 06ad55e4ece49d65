// The process's RPC event loop with its call pool, and one connection's RPC system, shared by
// the Unix-socket and the TLS transports.
#pragma once

#include "com/remoting.h"
#include "com/remoting_connection.h"

#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform::remoting::detail {

// The event loop on a thread of its own and the pool that runs incoming calls. One per
// process, started on first use and kept to the end.
class RpcLoop {
public:
    static RpcLoop& Get();

    const kj::Executor& executor() const { return *executor_; }
    bool OnLoop() const { return std::this_thread::get_id() == loop_id_; }
    // Loop thread only.
    kj::Timer& timer() { return *timer_; }
    kj::LowLevelAsyncIoProvider& low_level() { return *low_level_; }

    // Runs work on a pool thread.
    void Post(kj::Function<void()> work);
    // Runs a password check on a thread of the small login pool, at a lower priority, so that
    // checks never hold up calls.
    void PostLogin(kj::Function<void()> work);
    // Loop thread: runs work at the start of a later turn of the loop, outside whatever
    // callback is running now.
    void RunLater(kj::Function<void()> work);

private:
    struct Queue {
        std::condition_variable wake;
        std::deque<kj::Function<void()>> work;
    };

    RpcLoop();
    void Work(Queue& queue);

    std::mutex mutex_;
    std::condition_variable wake_;
    Queue calls_;
    Queue logins_;
    const kj::Executor* executor_ = nullptr;
    kj::TaskSet* later_ = nullptr;
    kj::Timer* timer_ = nullptr;
    kj::LowLevelAsyncIoProvider* low_level_ = nullptr;
    std::thread::id loop_id_;
};

// Orders what the loop thread did for a waiting caller before what the caller does next, in a
// form ThreadSanitizer sees (kj's own hand-back is invisible to it): the loop marks it done,
// the caller reads the mark once its wait is over.
class Handback {
public:
    void Done() noexcept { done_.store(true, std::memory_order_release); }
    void Take() const noexcept { static_cast<void>(done_.load(std::memory_order_acquire)); }

private:
    std::atomic<bool> done_{false};
};

// Runs f on the loop thread (at once when already there) and gives its result.
template <class F>
auto OnLoop(F&& f) {
    RpcLoop& loop = RpcLoop::Get();
    if (loop.OnLoop()) return f();
    Handback handback;
    struct Guard {
        Handback& handback;
        ~Guard() { handback.Done(); }
    };
    auto run = [&]() {
        Guard guard{handback};
        return f();
    };
    if constexpr (std::is_void_v<decltype(f())>) {
        loop.executor().executeSync(run);
        handback.Take();
    } else {
        auto result = loop.executor().executeSync(run);
        handback.Take();
        return result;
    }
}

// Who is at the other end of a connection, and so who incoming calls come from.
enum class PeerKind {
    kLocalUser,  // a process of this computer, known by its user id
    kTlsServer,  // a server of another computer this process connected to
    kTlsClient,  // a client that connected to this process over TLS and logs in
};

// One connection: its stream, network and RPC system, all owned by the loop thread.
class Connection final : public Session {
public:
    // A new connection. Its last owner may let go of it anywhere, even inside its own RPC
    // system on the loop thread (a proxy released as the system drops what the peer held):
    // there it is destroyed at a later turn of the loop, not under the system's feet.
    static std::shared_ptr<Connection> Make(const ConnectionOptions& options, PeerKind peer,
                                            std::wstring peer_user = {});
    ~Connection() noexcept override;

    // Loop thread: starts the RPC system on stream, offering root (null: nothing) to the peer.
    void Open(kj::Own<kj::AsyncIoStream> stream, capnp::rpc::twoparty::Side side,
              kj::Maybe<capnp::Capability::Client> root);
    // Loop thread: the peer's root object.
    capnp::Capability::Client PeerRoot();
    kj::Promise<void> OnDisconnect();
    // Loop thread: keeps an object as long as the connection (a TLS context, the host).
    void Keep(kj::Own<void> kept) { kept_.push_back(kj::mv(kept)); }

    HRESULT Run(kj::Function<kj::Promise<HRESULT>()> work) noexcept override;
    void Dispose(wire::ComObject::Client object) noexcept override;
    kj::Promise<kj::Own<Frame>> Dispatch(kj::Own<Frame> frame, std::uint32_t identity) override;
    HRESULT Admit(std::uint32_t identity) noexcept override;
    std::uint32_t DefaultIdentity() const noexcept override { return default_identity_; }
    HRESULT Login(const COAUTHIDENTITY* identity, std::uint32_t* number) noexcept override;

    // Client of a TLS server: the host object that logs identities in, and the identity of
    // proxies without a blanket of their own.
    void SetHost(wire::RemoteHost::Client host) { host_ = kj::mv(host); }
    void SetDefaultIdentity(std::uint32_t identity) { default_identity_ = identity; }
    // Server for TLS clients, loop thread: a caller that logged in; the number naming it.
    std::uint32_t AddIdentity(std::wstring name);

private:
    Connection(const ConnectionOptions& options, PeerKind peer, std::wstring peer_user);

    ConnectionOptions options_;
    PeerKind peer_;
    std::wstring peer_user_;
    std::vector<std::wstring> identities_;  // number n names identities_[n - 1]
    std::uint32_t default_identity_ = 0;
    kj::Maybe<wire::RemoteHost::Client> host_;
    kj::Own<kj::AsyncIoStream> stream_;
    kj::Own<capnp::TwoPartyVatNetwork> network_;
    kj::Own<capnp::RpcSystem<capnp::rpc::twoparty::VatId>> rpc_;
    std::vector<kj::Own<void>> kept_;
};

// The HRESULT of a Win32 errno failure of a socket call.
HRESULT LastSocketError();

// The login name of a user id; empty when it has none.
std::wstring UserNameOf(uid_t uid);

}  // namespace platform::remoting::detail
