// What the module loader tells the table of remotable interfaces.
#pragma once

#include "kernel/process.h"

namespace platform::remoting::detail {

// Removes the table entries that a module added (their data or proxy code lies in it); called
// while the module is still mapped, before it unloads.
void ForgetInterfacesOf(HMODULE module) noexcept;

}  // namespace platform::remoting::detail
