// What the module does when a process attaches and detaches it, apart from the COM module: the
// path of its localization library, and its allocator registrations.
#pragma once

#include "basalt/util/allocator.h"

#include <string>

namespace Orvex::TreePane::detail {

// The localization library beside a module: the path cut after its last "/" or, when there is
// none, its last "\", then "\panetext.dll"; "panetext.dll" alone for a bare name.
std::wstring ResourceLibraryPath(const std::wstring& modulePath);

// Which of the two registrations succeeded.
struct AllocatorRegistrations {
    bool primary = false;
    bool secondary = false;
};

// Registers the pair with both registries of the serialization library.
AllocatorRegistrations RegisterAllocators(basalt::mem::allocate_function allocate,
                                          basalt::mem::release_function release) noexcept;
// Releases the first registry always, the second only when the first registration succeeded.
void ReleaseAllocators(const AllocatorRegistrations& registrations) noexcept;

}  // namespace Orvex::TreePane::detail
