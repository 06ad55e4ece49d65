// A fixed command line for tests: while an override lives, GetCommandLineW gives its text
// instead of the process's own.
#pragma once

#include <string>

namespace platform::testing {

// Puts text in place for the whole process; the one before comes back when it ends.
class CommandLineOverride {
public:
    explicit CommandLineOverride(std::wstring text);
    ~CommandLineOverride();
    CommandLineOverride(const CommandLineOverride&) = delete;
    CommandLineOverride& operator=(const CommandLineOverride&) = delete;

private:
    struct Saved;
    Saved* saved_;
};

}  // namespace platform::testing
