// Deep copies and equality of the process snapshot.
#include "datastruct/proc_snapshot.h"

#include "datastruct/record_io.h"

namespace Orvex {

// Gives each snapshot its own entries: copying clones what the pointers refer to, and equality
// compares the entries and not their addresses.
ProcessSnapshot::ProcessSnapshot(const ProcessSnapshot& other)
    : Entries(detail::ClonePointees(other.Entries)) {}

ProcessSnapshot& ProcessSnapshot::operator=(const ProcessSnapshot& other) {
    // The clone is complete before Entries is replaced.
    if (this != &other) Entries = detail::ClonePointees(other.Entries);
    return *this;
}

bool ProcessSnapshot::operator==(const ProcessSnapshot& other) const {
    return detail::EqualPointees(Entries, other.Entries);
}

}  // namespace Orvex
