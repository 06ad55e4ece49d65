// Another computer as the tests make one: a server on a loopback port named in the hosts table,
// and objects created there with an account.
#pragma once

#include "com/guid.h"
#include "kernel/types.h"

#include <string>

namespace platform::testing {

// Names 127.0.0.1 at port as the computer host in the current user's hosts table; false when
// the key or a value could not be written.
bool NameLoopbackHost(const std::wstring& host, DWORD port);

// Creates an object of class on host through the remoting, logging in as domain\user with
// password; the object's iid interface in *out (null on failure).
HRESULT CreateRemoteObject(const CLSID& clsid, const IID& iid, const std::wstring& host,
                           const std::wstring& domain, const std::wstring& user,
                           const std::wstring& password, void** out);

}  // namespace platform::testing
