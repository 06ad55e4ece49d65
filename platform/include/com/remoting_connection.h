// Connections that carry COM calls between processes of one computer: a server serves a root
// object on a Unix socket, a client connects and gets a proxy for it. Only the same user (and
// root) may connect; each side checks the other's user id. Incoming calls run on a small pool
// of threads in the multithreaded apartment; the event loop runs on a thread of its own.
#pragma once

#include "com/owners.h"
#include "com/unknwn.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace platform::remoting {

struct ConnectionOptions {
    // How long a call may wait for its answer before it fails with RPC_E_TIMEOUT.
    std::chrono::milliseconds call_timeout{std::chrono::seconds(60)};
};

// Whether a peer running as peer_uid may connect to a process running as self_uid.
bool PeerAllowed(uid_t self_uid, uid_t peer_uid) noexcept;

class UnixServer {
public:
    ~UnixServer();
    UnixServer(const UnixServer&) = delete;
    UnixServer& operator=(const UnixServer&) = delete;

    // Serves root on a new socket at path (a stale socket file there is replaced), readable by
    // the user alone. The Win32 error of a failed socket call as an HRESULT.
    static HRESULT Start(const std::string& path, com_ptr<IUnknown> root,
                         std::unique_ptr<UnixServer>* server,
                         const ConnectionOptions& options = {}) noexcept;

    // Accepts no more connections (those open go on) and removes the socket.
    void StopListening() noexcept;

    // Connections open now.
    std::size_t Connections() const noexcept;
    // Connections refused for their user so far.
    std::size_t Refused() const noexcept;

    struct State;

private:
    explicit UnixServer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// Connects to the server at path and gives its root object as iid.
// HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) when nothing serves there, E_ACCESSDENIED when it
// runs as another user, E_NOINTERFACE when the root lacks iid.
HRESULT ConnectUnix(const std::string& path, REFIID iid, void** object,
                    const ConnectionOptions& options = {}) noexcept;

}  // namespace platform::remoting
