// The names of the service's tasks as the connector's task list cache reads them.
#pragma once

#include <string>
#include <vector>

namespace BLGate {
struct IController;
}

namespace host {

// Every task's name in the service's order; empty when the list cannot be read.
std::vector<std::wstring> TaskNames(BLGate::IController* controller);

}  // namespace host
