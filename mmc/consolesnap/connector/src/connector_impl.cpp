// The connector's COM object: the service objects, the connection's state and the caches.
#include "connector/connector.h"

namespace Orvex {

HRESULT CBLConnectorImpl::OnEvent(LONG, VARIANT) noexcept { return S_OK; }

HRESULT CBLConnectorImpl::GetConnectResult(int* stage) {
    ScopedLock lock(stateLock_);
    if (stage != nullptr) *stage = connectStage_;
    return connectResult_;
}

bool CBLConnectorImpl::IsLocal() {
    ScopedLock lock(stateLock_);
    return local_;
}

std::wstring CBLConnectorImpl::GetComputerName() {
    ScopedLock lock(stateLock_);
    return computerName_;
}

bool CBLConnectorImpl::UsesCredentials() {
    ScopedLock lock(stateLock_);
    return usesCredentials_;
}

void CBLConnectorImpl::Execute(BLCommand& command) {
    // Codes 10 and 39 only mark their place in the queue; a code with no operation does
    // nothing either.
    static_cast<void>(command);
}

void CBLConnectorImpl::SetService(BLGate::IController* controller,
                                  BLGate::IEventListener* listener) {
    platform::com_ptr<BLGate::IController> newController(controller);
    platform::com_ptr<BLGate::IEventListener> newListener(listener);
    ScopedLock lock(serviceLock_);
    std::swap(controller_, newController);
    std::swap(listener_, newListener);
    // The old objects go with the locals, after the lock is left.
}

platform::com_ptr<BLGate::IController> CBLConnectorImpl::GetController() {
    ScopedLock lock(serviceLock_);
    return controller_;
}

}  // namespace Orvex
