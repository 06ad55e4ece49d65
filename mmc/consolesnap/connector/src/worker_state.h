// What a connector shares with its worker thread. The worker holds its own reference, so a
// command still running when the connector is destroyed keeps all of it alive.
#pragma once

#include "connector/bl_command.h"
#include "connector/connector.h"

#include "com/owners.h"
#include "kernel/owners.h"
#include "kernel/types.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace Orvex::detail {

// Runs a command in place of the implementation's operation (tests only).
using CommandHook = std::function<void(BLCommand&, CBLConnectorImpl*)>;

struct ConnectorWorkerState {
    BLCommandQueue queue;
    platform::unique_handle stopEvent;
    platform::com_ptr<CBLConnectorImpl> impl;  // null when it could not be created

    std::mutex hookLock;
    std::shared_ptr<CommandHook> hook;
};

// How long a connector's destructor waits for its worker.
std::atomic<DWORD>& StopWaitMilliseconds() noexcept;

}  // namespace Orvex::detail
