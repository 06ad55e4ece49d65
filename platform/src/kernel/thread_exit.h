// Work that must run when a thread ends (its message queue, the mutexes it owns), before the
// thread's handle is signalled for threads of this layer, from thread-local cleanup for others.
#pragma once

#include <functional>

namespace platform::detail {

// Runs work once the calling thread ends; later registrations run first.
void AtThreadExit(std::function<void()> work);

// Runs the calling thread's registered work now (a thread of this layer does so before its
// handle is signalled).
void RunThreadExitWork() noexcept;

}  // namespace platform::detail
