// Activation across computers: what the TLS transport asks of the class table and what
// CoGetClassObject asks of the TLS transport.
#pragma once

#include "com/guid.h"
#include "com/security.h"

#include <string>

namespace platform::remoting::detail {

// The class object this process serves to other computers for clsid, as riid: registered for
// CLSCTX_LOCAL_SERVER or CLSCTX_REMOTE_SERVER and not suspended. REGDB_E_CLASSNOTREG otherwise.
HRESULT ServedClassObject(REFCLSID clsid, REFIID riid, void** object) noexcept;

// The class object of clsid on another computer, reached through the hosts table, logged in
// with the identity of authentication (null, or without one: the calling user's own).
HRESULT RemoteClassObject(const std::wstring& computer, const COAUTHINFO* authentication,
                          REFCLSID clsid, REFIID riid, void** object) noexcept;

}  // namespace platform::remoting::detail
