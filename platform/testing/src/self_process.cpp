/*
 * Starts another copy of the running executable, with this process's environment plus the given
 * variables; the caller has to reap the returned pid.
 */
#include "testing/self_process.h"

#include <spawn.h>

extern char** environ;

namespace platform::testing {

pid_t StartSelf(const std::vector<std::string>& variables) {
    std::vector<std::string> all;
    for (char** entry = environ; *entry != nullptr; ++entry) all.emplace_back(*entry);
    all.insert(all.end(), variables.begin(), variables.end());
    std::vector<char*> pointers;
    // Pointers are taken only once the list is complete, because growing it would move the
    // strings.
    for (std::string& variable : all) pointers.push_back(variable.data());
    pointers.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* arguments[] = {program, nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program, nullptr, nullptr, arguments, pointers.data()) != 0) return -1;
    return pid;
}

}  // namespace platform::testing
