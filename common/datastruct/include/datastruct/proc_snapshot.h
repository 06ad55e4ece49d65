// The processes running on the protected computer, in the order the service lists them.
#pragma once

#include "kernel/types.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <string>
#include <vector>

namespace Orvex {

// Copies hold new entries (a null element stays null), so a kept copy is independent of the
// source.
struct ProcessSnapshot {
    struct ProcessEntry {
        bool operator==(const ProcessEntry&) const = default;

        ULONG ProcessId = 0;
        std::wstring FileName;  // of the executable
        std::wstring FullPath;  // of the executable
        LONGLONG Value4 = 0;    // the service's
    };
    using EntryList = std::vector<boost::shared_ptr<ProcessEntry>>;

    ProcessSnapshot() = default;
    ProcessSnapshot(const ProcessSnapshot& other);
    ProcessSnapshot(ProcessSnapshot&& other) noexcept = default;
    ProcessSnapshot& operator=(const ProcessSnapshot& other);
    ProcessSnapshot& operator=(ProcessSnapshot&& other) noexcept = default;
    ~ProcessSnapshot() = default;

    // Same length and equal entries at each position.
    bool operator==(const ProcessSnapshot& other) const;

    EntryList Entries;
};

}  // namespace Orvex
