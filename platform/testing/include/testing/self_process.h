// Starting this test program again as a child process, with variables added to its
// environment, so a static initializer in the child can pick a mode and exit before any test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::testing {

// Starts /proc/self/exe with the environment plus variables ("NAME=value"); the child's pid,
// or -1 when it cannot be started.
pid_t StartSelf(const std::vector<std::string>& variables);

}  // namespace platform::testing
