// RemoteConnector and its class object.
#include "remote_connector_object.h"

#include "event_relay.h"
#include "identity.h"

#include "blgate/interfaces.h"

#include "com/bstr.h"
#include "com/security.h"

#include <new>
#include <string>
#include <vector>

namespace linkhost {

namespace {

// Serves clients that want the service's controller or an event relay for another computer. The
// factory makes a CRemoteConnector, whose controller methods activate at once through
// ActivateController, while its listener methods only bind a new CRemoteEventListener to the
// server. The two AsUser methods first pass the password through PasswordFromVariant and wipe
// their byte vector on the way out, on failure as well. All the interface methods are noexcept, so
// they turn std::bad_alloc into E_OUTOFMEMORY instead of letting it end the program.
std::wstring Text(BSTR text) {
    return text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// CoCreateInstanceEx of the service's controller on server as IDispatch.
HRESULT ActivateController(const std::wstring& server, DWORD context, COAUTHINFO* auth,
                           IDispatch** result) {
    // COSERVERINFO takes a pointer to non-const characters, hence a copy of its own, which lives
    // until the call returns.
    std::wstring name = server;
    COSERVERINFO info{0, name.data(), auth, 0};
    MULTI_QI query{&IID_IDispatch, nullptr, S_OK};
    const HRESULT hr =
        CoCreateInstanceEx(BLGate::CLSID_Controller, nullptr, context, &info, 1, &query);
    if (FAILED(hr)) return hr;
    // The call and the single interface query report separately; pItf is used only when both
    // succeeded, and its reference passes to the caller.
    if (FAILED(query.hr)) return query.hr;
    *result = static_cast<IDispatch*>(query.pItf);
    return S_OK;
}

}  // namespace

HRESULT CRemoteConnector::CreateController(BSTR bstrServer, IDispatch** ppiResult) noexcept {
    if (ppiResult == nullptr || bstrServer == nullptr || SysStringLen(bstrServer) == 0) {
        return E_INVALIDARG;
    }
    *ppiResult = nullptr;
    try {
        // Without a COAUTHINFO the activation runs under this process's own identity.
        return ActivateController(Text(bstrServer), CLSCTX_REMOTE_SERVER, nullptr, ppiResult);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CRemoteConnector::CreateControllerAsUser(BSTR bstrServer, BSTR bstrUser,
                                                 VARIANT varPassword,
                                                 IDispatch** ppiResult) noexcept {
    if (bstrServer == nullptr || bstrUser == nullptr || ppiResult == nullptr) return E_INVALIDARG;
    *ppiResult = nullptr;
    // Declared outside the try block so that the handler can still wipe it.
    std::vector<BYTE> bytes;
    try {
        HRESULT hr = PasswordFromVariant(varPassword, bytes);
        if (FAILED(hr)) {
            // Needed because PasswordFromVariant can fail with E_FAIL after it has already filled
            // the vector.
            WipeBytes(bytes);
            return hr;
        }
        // The password gets a copy of its own, so the vector can be wiped right away without
        // emptying the password.
        const Orvex::ProtectedPassword password{std::vector<BYTE>(bytes)};
        WipeBytes(bytes);
        const auto identity = MakeIdentity(Text(bstrUser), password);
        if (!identity) return E_OUTOFMEMORY;
        // auth only points into the identity's buffers, so the identity must outlive the
        // activation and may be wiped only after it.
        COAUTHINFO auth{RPC_C_AUTHN_DEFAULT,
                        RPC_C_AUTHZ_DEFAULT,
                        nullptr,
                        RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                        RPC_C_IMP_LEVEL_IMPERSONATE,
                        identity->Identity(),
                        EOAC_NONE};
        hr = ActivateController(Text(bstrServer), CLSCTX_LOCAL_SERVER, &auth, ppiResult);
        // The identity's clear characters go now; the holder wipes its buffers when it goes.
        identity->WipePassword();
        return hr;
    } catch (const std::bad_alloc&) {
        WipeBytes(bytes);
        return E_OUTOFMEMORY;
    }
}

HRESULT CRemoteConnector::CreateEventListener(BSTR bstrServer, IDispatch** ppiResult) noexcept {
    if (ppiResult == nullptr || bstrServer == nullptr || SysStringLen(bstrServer) == 0) {
        return E_INVALIDARG;
    }
    *ppiResult = nullptr;
    try {
        const auto relay = platform::MakeRefCounted<CRemoteEventListener>();
        relay->SetServer(Text(bstrServer).c_str());
        // QueryInterface takes the caller's reference; the local one goes on return, so if the
        // query fails the relay is destroyed here.
        return relay->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppiResult));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CRemoteConnector::CreateEventListenerAsUser(BSTR bstrServer, BSTR bstrUser,
                                                    VARIANT varPassword,
                                                    IDispatch** ppiResult) noexcept {
    if (bstrServer == nullptr || bstrUser == nullptr || ppiResult == nullptr) return E_INVALIDARG;
    *ppiResult = nullptr;
    std::vector<BYTE> bytes;
    try {
        const HRESULT hr = PasswordFromVariant(varPassword, bytes);
        if (FAILED(hr)) {
            WipeBytes(bytes);
            return hr;
        }
        const auto relay = platform::MakeRefCounted<CRemoteEventListener>();
        // The relay keeps its own copy of the protected bytes for later connections, so both the
        // temporary password and the vector may go after this call.
        relay->SetServerAsUser(Text(bstrServer).c_str(), Text(bstrUser).c_str(),
                               Orvex::ProtectedPassword(std::vector<BYTE>(bytes)));
        WipeBytes(bytes);
        return relay->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppiResult));
    } catch (const std::bad_alloc&) {
        WipeBytes(bytes);
        return E_OUTOFMEMORY;
    }
}

// The object made holds a module lock through its ObjectLock member, whereas the factory holds
// none; otherwise the registered class object would keep the count above 0 and the program would
// never become idle. For an unsupported riid the new object is released again on return, which
// also gives its lock back.
HRESULT CRemoteConnectorFactory::CreateInstance(IUnknown* outer, REFIID riid,
                                                void** object) noexcept {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    try {
        const auto made = platform::MakeRefCounted<CRemoteConnector>();
        return made->QueryInterface(riid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Lets a client keep the program running without holding an object. Each TRUE has to be matched by
// a FALSE, and the FALSE that brings the count to 0 starts the idle wait.
HRESULT CRemoteConnectorFactory::LockServer(BOOL lock) noexcept {
    if (lock) {
        ModuleLock();
    } else {
        ModuleUnlock();
    }
    return S_OK;
}

}  // namespace linkhost
