// The relay listener and its local sink.
#include "event_relay.h"

#include "identity.h"

#include "connector/remote_connector.h"

#include "com/activation.h"
#include "com/security.h"

#include <exception>
#include <new>

namespace linkhost {

// Relays events from a listener on another machine to any number of local clients through a single
// registration there. The first call that needs the service runs Connect, which creates the remote
// listener and registers one CLocalEventSink with it; that sink passes each event on to the
// clients added by Advise. Changing the server disconnects and drops those clients, and the next
// call connects anew. The public methods take lock_, while Connect and Disconnect rely on their
// caller for it.
CLocalEventSink::~CLocalEventSink() { Clear(); }

// Clients are called in the order they registered. Their results are ignored, so one that fails
// does not keep the event from the rest or report an error to the service. The lock is held
// throughout, so other threads' Advise and Unadvise wait until the event is delivered.
HRESULT CLocalEventSink::OnEvent(LONG eventType, VARIANT serializedEvent) noexcept {
    Orvex::ScopedLock lock(lock_);
    for (const auto& entry : sinks_) {
        static_cast<void>(entry.second->OnEvent(eventType, serializedEvent));
    }
    return S_OK;
}

LONG CLocalEventSink::Advise(platform::com_ptr<BLGate::IEventSink> sink) {
    Orvex::ScopedLock lock(lock_);
    // Cookies count up and skip 0 on wrapping: after 41 comes 42, after 0xFFFFFFFF comes 1.
    // lastCookie_ is stored only after the entry is in the list, so a failed insertion uses up no
    // cookie.
    const ULONG next = lastCookie_ == 0xFFFFFFFFu ? 1u : lastCookie_ + 1;
    sinks_.emplace_back(static_cast<LONG>(next), std::move(sink));
    lastCookie_ = next;
    return static_cast<LONG>(next);
}

void CLocalEventSink::Unadvise(LONG cookie) {
    // Declared before the lock, so it is also destroyed after it. A cookie that matches no entry
    // leaves it empty and changes nothing.
    platform::com_ptr<BLGate::IEventSink> released;
    Orvex::ScopedLock lock(lock_);
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->first == cookie) {
            released = std::move(it->second);
            sinks_.erase(it);
            break;
        }
    }
    lock.Unlock();
    // The client's proxy goes outside the lock: its release may call out of the process.
}

void CLocalEventSink::Clear() {
    // The swap empties the list under the lock, and the clients are released when this vector goes
    // out of scope, after Unlock.
    std::vector<std::pair<LONG, platform::com_ptr<BLGate::IEventSink>>> released;
    Orvex::ScopedLock lock(lock_);
    released.swap(sinks_);
    lock.Unlock();
}

std::size_t CLocalEventSink::Count() {
    Orvex::ScopedLock lock(lock_);
    return sinks_.size();
}

CRemoteEventListener::~CRemoteEventListener() {
    // The service has to be told to drop its registration, or it would go on delivering to a relay
    // that is gone.
    Disconnect();
    WipeBytes(password_);
}

void CRemoteEventListener::SetServer(const wchar_t* server) {
    Orvex::ScopedLock lock(lock_);
    Disconnect();
    server_ = server != nullptr ? server : L"";
}

void CRemoteEventListener::SetServerAsUser(const wchar_t* server, const wchar_t* user,
                                           const Orvex::ProtectedPassword& password) {
    Orvex::ScopedLock lock(lock_);
    Disconnect();
    server_ = server != nullptr ? server : L"";
    user_ = user != nullptr ? user : L"";
    std::vector<BYTE> copy = password.Bytes();
    // The old bytes are wiped before the assignment, since a longer value can make the vector
    // reallocate and free its old buffer with the bytes still in it. The local copy is wiped for
    // the same reason.
    WipeBytes(password_);
    password_ = copy;
    WipeBytes(copy);
}

// Does nothing when not connected. The service is told first, so that it stops sending before the
// clients are dropped. Clear is needed besides reset, because the service may still hold a
// reference to the sink, which would keep the clients alive.
void CRemoteEventListener::Disconnect() noexcept {
    if (serviceListener_ && serviceCookie_ != 0) {
        static_cast<void>(serviceListener_->UnregisterSink(serviceCookie_));
    }
    serviceCookie_ = 0;
    serviceListener_.reset();
    if (localSink_) {
        localSink_->Clear();
        localSink_.reset();
    }
}

HRESULT CRemoteEventListener::Connect() {
    // A relay already connected returns at once, so callers can run this before every use. After
    // success serviceListener_ and localSink_ are both set.
    if (serviceListener_) return S_OK;
    if (server_.empty()) return Orvex::E_RELAY_NOT_CONNECTED;

    const Orvex::ProtectedPassword password{std::vector<BYTE>(password_)};
    std::shared_ptr<Orvex::AuthIdentityHolder> identity;
    if (!user_.empty()) {
        identity = MakeIdentity(user_, password);
        if (!identity) return E_OUTOFMEMORY;
    }
    COAUTHINFO auth{RPC_C_AUTHN_DEFAULT,
                    RPC_C_AUTHZ_DEFAULT,
                    nullptr,
                    RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                    RPC_C_IMP_LEVEL_IMPERSONATE,
                    identity ? identity->Identity() : nullptr,
                    EOAC_NONE};
    // COSERVERINFO takes a pointer to writable text, so it gets a copy and server_ stays as it is.
    std::wstring server = server_;
    COSERVERINFO info{0, server.data(), &auth, 0};
    MULTI_QI result{&BLGate::IID_IEventListener, nullptr, S_OK};
    HRESULT hr = CoCreateInstanceEx(BLGate::CLSID_EventListener, nullptr, CLSCTX_LOCAL_SERVER,
                                    &info, 1, &result);
    // The identity is needed just for the activation, so its password is wiped before any result
    // is checked and no early return can skip it.
    if (identity) identity->WipePassword();
    identity.reset();
    if (FAILED(hr)) return hr;
    // The call and the single interface asked for report separately, so both results are checked
    // before the pointer is used.
    if (FAILED(result.hr)) return result.hr;
    platform::com_ptr<BLGate::IEventListener> made;
    // attach takes over the reference the activation returned, without adding another.
    made.attach(static_cast<BLGate::IEventListener*>(result.pItf));
    Orvex::enhanced_com_ptr_t<BLGate::IEventListener> listener(std::move(made));

    // The settings in auth covered the activation alone. Calls through the proxy use its own
    // blanket, so it is set before RegisterSink, the first call made on it.
    if (!user_.empty()) {
        hr = Orvex::SetProxyBlanketWithIdentity(
            listener, user_, password, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT,
            const_cast<OLECHAR*>(COLE_DEFAULT_PRINCIPAL), RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
            RPC_C_IMP_LEVEL_IMPERSONATE, EOAC_NONE);
    } else {
        hr = CoSetProxyBlanket(listener.get(), RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT,
                               const_cast<OLECHAR*>(COLE_DEFAULT_PRINCIPAL),
                               RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                               EOAC_NONE);
    }
    if (FAILED(hr)) return hr;

    platform::com_ptr<CLocalEventSink> sink;
    try {
        sink = platform::MakeRefCounted<CLocalEventSink>();
    } catch (const std::bad_alloc&) {
        // Caught here so that the code survives: UnregisterSink's own handler would turn the
        // exception into E_RELAY_NOT_CONNECTED.
        return E_OUTOFMEMORY;
    }
    LONG cookie = 0;
    hr = listener->RegisterSink(static_cast<BLGate::IEventSink*>(sink.get()), &cookie);
    if (FAILED(hr)) return hr;
    // Disconnect reads 0 as "nothing registered", so a registration with that cookie could never
    // be undone.
    if (cookie == 0) return Orvex::E_RELAY_NOT_CONNECTED;
    // Kept only now: a failure on the way leaves the relay unconnected, so that no later call
    // forwards to a listener that would deliver nothing.
    serviceListener_ = std::move(listener);
    localSink_ = std::move(sink);
    serviceCookie_ = cookie;
    return S_OK;
}

HRESULT CRemoteEventListener::RegisterSink(IUnknown* sink, LONG* cookie) noexcept {
    if (sink == nullptr) return E_INVALIDARG;
    try {
        platform::com_ptr<BLGate::IEventSink> client;
        // Asked before taking the lock, because the client may live in another process and the
        // query may call out to it.
        HRESULT hr = sink->QueryInterface(BLGate::IID_IEventSink, client.put_void());
        if (FAILED(hr)) return hr;
        if (!client) return Orvex::E_RELAY_NOT_CONNECTED;
        Orvex::ScopedLock lock(lock_);
        hr = Connect();
        if (FAILED(hr)) return hr;
        // The client gets the local sink's cookie, not serviceCookie_, which stands for the
        // relay's one registration. A null cookie pointer is accepted, and the client is
        // registered all the same.
        const LONG made = localSink_->Advise(std::move(client));
        if (cookie != nullptr) *cookie = made;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return Orvex::E_RELAY_NOT_CONNECTED;
    }
}

HRESULT CRemoteEventListener::UnregisterSink(LONG cookie) noexcept {
    try {
        Orvex::ScopedLock lock(lock_);
        const HRESULT hr = Connect();
        if (FAILED(hr)) return hr;
        // Unadvise reports nothing, so an unknown cookie also gives S_OK. The registration at the
        // service stays even when the last client leaves.
        localSink_->Unadvise(cookie);
        return S_OK;
    } catch (...) {
        return Orvex::E_RELAY_NOT_CONNECTED;
    }
}

// A forwarded call connects first if needed, and a connection failure is returned in place of the
// service's answer. Nothing may escape a noexcept method, so exceptions become an error code.
HRESULT CRemoteEventListener::Reserved9(LONG value) noexcept {
    try {
        Orvex::ScopedLock lock(lock_);
        const HRESULT hr = Connect();
        return FAILED(hr) ? hr : serviceListener_->Reserved9(value);
    } catch (...) {
        return Orvex::E_RELAY_NOT_CONNECTED;
    }
}

HRESULT CRemoteEventListener::SetEventFilter(VARIANT filter) noexcept {
    try {
        Orvex::ScopedLock lock(lock_);
        const HRESULT hr = Connect();
        // The filter goes to the one remote listener that the relay's clients share, so it is not
        // kept per client.
        return FAILED(hr) ? hr : serviceListener_->SetEventFilter(filter);
    } catch (...) {
        return Orvex::E_RELAY_NOT_CONNECTED;
    }
}

HRESULT CRemoteEventListener::Reserved11(LONG value) noexcept {
    try {
        Orvex::ScopedLock lock(lock_);
        const HRESULT hr = Connect();
        return FAILED(hr) ? hr : serviceListener_->Reserved11(value);
    } catch (...) {
        return Orvex::E_RELAY_NOT_CONNECTED;
    }
}

HRESULT CRemoteEventListener::Reserved12(VARIANT value) noexcept {
    try {
        Orvex::ScopedLock lock(lock_);
        const HRESULT hr = Connect();
        return FAILED(hr) ? hr : serviceListener_->Reserved12(value);
    } catch (...) {
        return Orvex::E_RELAY_NOT_CONNECTED;
    }
}

}  // namespace linkhost
