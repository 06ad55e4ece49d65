// Activation across computers: what the TLS transport asks of the class table and what
// CoGetClassObject asks of the TLS transport.
#pragma once

#include "com/guid.h"
#include "com/remoting_tls.h"
#include "com/security.h"

#include <kj/async-io.h>
#include <sys/socket.h>

#include <string>

namespace platform::remoting::detail {

// The class object this process serves to other computers for clsid, as riid: registered for
// CLSCTX_LOCAL_SERVER or CLSCTX_REMOTE_SERVER and not suspended. REGDB_E_CLASSNOTREG otherwise.
HRESULT ServedClassObject(REFCLSID clsid, REFIID riid, void** object) noexcept;

// The class object of clsid on another computer, reached through the hosts table, logged in
// with the identity of authentication (null, or without one: the calling user's own).
HRESULT RemoteClassObject(const std::wstring& computer, const COAUTHINFO* authentication,
                          REFCLSID clsid, REFIID riid, void** object) noexcept;

// The known-hosts file (KnownHostsFile()): the fingerprint pinned for a computer (its name in
// lower case; empty when none is), and pinning one, replacing any the computer had.
std::string PinnedFingerprintOf(const std::string& computer);
HRESULT PinFingerprint(const std::string& computer, const std::string& fingerprint);

// Loop thread: serves one client on stream as a TlsServer with options does after the
// handshake (logins, class objects, the login deadline), for a peer at peer reaching local.
// It ends with the returned object.
kj::Own<void> ServeTlsPeer(kj::Own<kj::AsyncIoStream> stream, const TlsServerOptions& options,
                           const sockaddr_storage& peer, const sockaddr_storage& local);

}  // namespace platform::remoting::detail
