// Running an initialisation once per process, safely against concurrent first callers.
#pragma once

#include "kernel/types.h"

#include <functional>

namespace winapi {

// Runs function unless flag is already 1, and sets flag to 1 when it returns. Concurrent
// callers with the same flag wait until the first has finished and then return. When function
// throws, the exception propagates and the flag stays 0, so the next caller runs it again.
// Callers with different flags do not wait for each other.
// Note: function must not call process_once with its own flag.
void process_once(const std::function<void()>& function, volatile LONG& flag);

}  // namespace winapi
