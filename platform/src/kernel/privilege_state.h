// The process's privilege state as each thread takes it up: capabilities are per thread on
// Linux, a token's privileges are per process.
#pragma once

namespace platform::detail {

// Brings the calling thread's effective capabilities to the privileges last enabled or
// disabled in this process; nothing while none were adjusted. Cheap when up to date.
void TakeUpPrivileges() noexcept;

}  // namespace platform::detail
