// RemoteConnector: the service's controller on another computer, made with this program's own
// identity or an account, and relay listeners bound to that computer.
#pragma once

#include "module_lock.h"

#include "connector/remote_connector.h"

#include "com/activation.h"
#include "com/dispatch.h"
#include "com/ref_counted.h"

namespace linkhost {

class CRemoteConnector final
    : public platform::TableOnlyDispatch<platform::RefCounted<Orvex::IRemoteConnector2>> {
public:
    CRemoteConnector() = default;

    HRESULT CreateController(BSTR bstrServer, IDispatch** ppiResult) noexcept override;
    HRESULT CreateEventListener(BSTR bstrServer, IDispatch** ppiResult) noexcept override;
    HRESULT CreateControllerAsUser(BSTR bstrServer, BSTR bstrUser, VARIANT varPassword,
                                   IDispatch** ppiResult) noexcept override;
    HRESULT CreateEventListenerAsUser(BSTR bstrServer, BSTR bstrUser, VARIANT varPassword,
                                      IDispatch** ppiResult) noexcept override;

private:
    ObjectLock moduleLock_;
};

// The class object of RemoteConnector: refuses aggregation; LockServer counts a module lock.
class CRemoteConnectorFactory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override;
    HRESULT LockServer(BOOL lock) noexcept override;
};

}  // namespace linkhost
