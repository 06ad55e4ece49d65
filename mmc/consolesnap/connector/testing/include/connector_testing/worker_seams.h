// Seams into a connector's worker for tests: a command run in place of the implementation's
// operation, pushing any record, and the time the destructor waits for the worker.
#pragma once

#include "connector/bl_command.h"
#include "connector/connector.h"

#include "kernel/types.h"

#include <functional>
#include <string>

namespace Orvex::testing {

// Runs hook for each command the worker executes from now on, in place of the implementation's
// operation (the reply is still posted as usual). An empty hook restores the operations.
void SetCommandHook(CBLConnector& connector,
                    std::function<void(BLCommand&, CBLConnectorImpl*)> hook);
// Pushes the record onto the connector's queue as a wrapper would.
void PushCommand(CBLConnector& connector, const BLCommand& command, bool skipSameCode);
// The number of commands waiting in the connector's queue or taken by its worker and not yet
// run to the end.
std::size_t QueuedCommands(CBLConnector& connector);
// Records the outcome of a connect as the connect command would, for a hook standing in for it.
void SetConnectResult(CBLConnectorImpl& impl, int stage, HRESULT hr);
// Records the computer a connect reached (the local one, or computer) and its credentials flag
// as the connect command would.
void SetConnectTarget(CBLConnectorImpl& impl, bool local, const std::wstring& computer,
                      bool usesCredentials);
// Sets how long destructors wait for their worker; the previous value.
DWORD SetStopWaitMilliseconds(DWORD milliseconds);

}  // namespace Orvex::testing
