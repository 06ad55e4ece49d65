// The relay listener: behaves like the service's event listener on another computer, connects to
// it on first use with the account it was given, registers one sink of its own there and fans
// the events that reach that sink out to the sinks registered with the relay.
#pragma once

#include "module_lock.h"

#include "blgate/interfaces.h"
#include "connector/auth_identity.h"
#include "connector/credentials.h"
#include "connector/scoped_lock.h"

#include "com/dispatch.h"
#include "com/owners.h"
#include "com/ref_counted.h"

#include <string>
#include <utility>
#include <vector>

namespace linkhost {

// The relay's own sink at the service: every event goes to the client sinks in registration
// order; their results are ignored.
class CLocalEventSink final : public platform::RefCounted<BLGate::IEventSink> {
public:
    CLocalEventSink() = default;
    ~CLocalEventSink() override;

    HRESULT OnEvent(LONG eventType, VARIANT serializedEvent) noexcept override;

    // Appends sink (its reference is taken over); the new cookie: the last one plus 1, or 1
    // after 0xFFFFFFFF.
    LONG Advise(platform::com_ptr<BLGate::IEventSink> sink);
    // Releases and removes the first entry of cookie; an unknown cookie changes nothing.
    void Unadvise(LONG cookie);
    // Releases every client sink.
    void Clear();
    std::size_t Count();

private:
    Orvex::CriticalSection lock_;
    ULONG lastCookie_ = 0;
    std::vector<std::pair<LONG, platform::com_ptr<BLGate::IEventSink>>> sinks_;
    ObjectLock moduleLock_;
};

class CRemoteEventListener final
    : public platform::TableOnlyDispatch<platform::RefCounted<BLGate::IEventListener>> {
public:
    CRemoteEventListener() = default;
    // Removes the relay's registration at the service and releases what it holds.
    ~CRemoteEventListener() override;

    // Binds the relay to a computer (no account); drops any connection made before.
    void SetServer(const wchar_t* server);
    // The same with an account; keeps its own copy of the protected bytes.
    void SetServerAsUser(const wchar_t* server, const wchar_t* user,
                         const Orvex::ProtectedPassword& password);

    HRESULT RegisterSink(IUnknown* sink, LONG* cookie) noexcept override;
    HRESULT UnregisterSink(LONG cookie) noexcept override;
    HRESULT Reserved9(LONG value) noexcept override;
    HRESULT SetEventFilter(VARIANT filter) noexcept override;
    HRESULT Reserved11(LONG value) noexcept override;
    HRESULT Reserved12(VARIANT value) noexcept override;

private:
    // Connects to the service's listener when not connected yet; holds lock_ when called. A
    // failure leaves the relay unconnected, so that the next call tries again.
    HRESULT Connect();
    // Removes the registration at the service and drops the listener and the local sink.
    void Disconnect() noexcept;

    Orvex::CriticalSection lock_;
    std::wstring server_;
    std::wstring user_;
    std::vector<BYTE> password_;
    LONG serviceCookie_ = 0;
    Orvex::enhanced_com_ptr_t<BLGate::IEventListener> serviceListener_;
    platform::com_ptr<CLocalEventSink> localSink_;
    ObjectLock moduleLock_;
};

}  // namespace linkhost
