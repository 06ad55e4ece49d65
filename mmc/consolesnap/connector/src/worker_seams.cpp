// The test seams of the worker, reached through the state it shares with its connector.
#include "connector_testing/worker_seams.h"

#include "worker_state.h"

#include <memory>
#include <mutex>

namespace Orvex {

namespace detail {

// What the seams reach inside the implementation.
struct ConnectorSeams {
    // Goes through the implementation's own setters, stage first and result second. No lock is
    // taken around the pair here.
    static void SetConnectResult(CBLConnectorImpl& impl, int stage, HRESULT hr) {
        impl.SetStage(stage);
        impl.SetResult(hr);
    }
    static void SetConnectTarget(CBLConnectorImpl& impl, bool local, const std::wstring& computer,
                                 bool usesCredentials) {
        // One hold of the lock covers the three fields, so a reader under the same lock cannot
        // pair the new name with the old flags.
        ScopedLock lock(impl.stateLock_);
        impl.local_ = local;
        // A local target drops the name: local with "host" stores an empty string.
        impl.computerName_ = local ? std::wstring() : computer;
        impl.usesCredentials_ = usesCredentials;
    }
};

}  // namespace detail

namespace testing {

void SetCommandHook(CBLConnector& connector,
                    std::function<void(BLCommand&, CBLConnectorImpl*)> hook) {
    // An empty hook becomes a null pointer, not a pointer to an empty function. Allocation happens
    // before the lock is taken.
    auto shared = hook ? std::make_shared<detail::CommandHook>(std::move(hook)) : nullptr;
    detail::ConnectorWorkerState& state = connector.WorkerState();
    std::scoped_lock lock(state.hookLock);
    // The old hook ends up in shared, which was declared before the lock and so is destroyed after
    // it is released.
    state.hook.swap(shared);
}

void PushCommand(CBLConnector& connector, const BLCommand& command, bool skipSameCode) {
    connector.WorkerState().queue.Push(command, skipSameCode);
}

std::size_t QueuedCommands(CBLConnector& connector) {
    return connector.WorkerState().queue.Outstanding();
}

void SetConnectResult(CBLConnectorImpl& impl, int stage, HRESULT hr) {
    detail::ConnectorSeams::SetConnectResult(impl, stage, hr);
}

void SetConnectTarget(CBLConnectorImpl& impl, bool local, const std::wstring& computer,
                      bool usesCredentials) {
    detail::ConnectorSeams::SetConnectTarget(impl, local, computer, usesCredentials);
}

DWORD SetStopWaitMilliseconds(DWORD milliseconds) {
    // Swaps in one atomic step and returns the old value, which a test can put back.
    return detail::StopWaitMilliseconds().exchange(milliseconds);
}

}  // namespace testing

}  // namespace Orvex
