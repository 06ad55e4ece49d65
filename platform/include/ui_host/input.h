// Injecting input for hosts and tests: records enter a thread's input queue as SendInput's do.
#pragma once

#include "kernel/types.h"
#include "user/input.h"

namespace platform::ui_host {

// Queues records on the input queue of a thread (any thread may call); the number queued, 0 for
// null records. Mouse positions are screen pixels; a zero time takes the clock's.
UINT InjectInput(DWORD thread_id, const INPUT* inputs, UINT count);

}  // namespace platform::ui_host
