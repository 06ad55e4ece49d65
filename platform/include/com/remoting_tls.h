// COM between computers: TCP inside TLS, always.
//
// A server (TlsServer) serves the class objects its process registered with CoRegisterClassObject
// for CLSCTX_LOCAL_SERVER or CLSCTX_REMOTE_SERVER. At its first start it makes a self-signed
// certificate in its data folder (server.crt, and server.key readable by its owner alone); the
// accounts it accepts are in the same folder (com/account_store.h).
//
// A client reaches a computer named in COSERVERINFO through the hosts table of the registry:
//   HKEY_CURRENT_USER\Software\Remoting\Hosts\<computer name>, else the same key under
//   HKEY_LOCAL_MACHINE\SOFTWARE\Remoting\Hosts\<computer name>, with the values
//     "Address"  REG_SZ     an IPv4 or IPv6 address
//     "Port"     REG_DWORD  the server's TCP port
// A computer not in the table cannot be reached: HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE).
// On the first connection to a computer the client pins the SHA-256 fingerprint of its
// certificate in the user's known-hosts file, one "<computer name in lower case> <hex>" line
// each; a later certificate that differs is refused with SEC_E_UNTRUSTED_ROOT and an error
// object that says so. The client then logs in with the identity of the activation's COAUTHINFO
// (or, without one, the calling user's own name, which servers accept from this computer alone).
#pragma once

#include "com/remoting_connection.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace platform::remoting {

struct TlsServerOptions {
    // Holds the certificate, its key and the accounts; made (mode 0700) when missing.
    std::filesystem::path data_folder;
    // The address to listen on (an IPv4 or IPv6 literal) and the port (0: any free one).
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;
    ConnectionOptions connection;
    // Callers that have not logged in yet: how many connections of theirs are kept at once (the
    // oldest is dropped for a new one), and how long after its handshake one may take to log
    // in. Each failed password check of a peer address holds back the next check from that
    // address: login_delay, doubled with each further failure up to 32 times that; checks run
    // one after another on a small pool of their own, never on the threads of calls. A refused
    // login is answered no sooner than login_delay after it arrived.
    std::size_t max_unauthenticated = 64;
    std::chrono::milliseconds login_deadline{30000};
    std::chrono::milliseconds login_delay{250};
};

class TlsServer {
public:
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    // Starts listening. HRESULT_FROM_WIN32(ERROR_INVALID_DATA) when the certificate or key in
    // the folder cannot be read (they are left as they are); the Win32 error of a failed file
    // or socket call; E_INVALIDARG for an address that is no IP literal.
    static HRESULT Start(const TlsServerOptions& options,
                         std::unique_ptr<TlsServer>* server) noexcept;

    // The port it listens on.
    std::uint16_t Port() const noexcept;
    // Connections open now.
    std::size_t Connections() const noexcept;

    struct State;

private:
    explicit TlsServer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// The user's known-hosts file: $XDG_CONFIG_HOME/remoting/known_hosts, else
// $HOME/.config/remoting/known_hosts.
std::filesystem::path KnownHostsFile();

}  // namespace platform::remoting
