// Fixed computer names for tests: while an override lives, GetComputerNameExW and
// GetComputerNameW read its host name and domain instead of the machine's.
#pragma once

#include <string>

namespace platform::testing {

struct ComputerIdentity {
    std::wstring host;    // the DNS host name, e.g. L"scanner-07"
    std::wstring domain;  // the DNS domain, empty for none
};

// Puts identity in place for the whole process; the one before comes back when it ends.
class ComputerNameOverride {
public:
    explicit ComputerNameOverride(ComputerIdentity identity);
    ~ComputerNameOverride();
    ComputerNameOverride(const ComputerNameOverride&) = delete;
    ComputerNameOverride& operator=(const ComputerNameOverride&) = delete;

private:
    struct Saved;
    Saved* saved_;
};

}  // namespace platform::testing
