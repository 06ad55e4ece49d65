// The allocation and release functions that a module hands the library: two independent
// registries of one pair each, the first registration winning until it is released.
#pragma once

#include <cstddef>

namespace basalt::mem {

using allocate_function = void* (*)(std::size_t size);
using release_function = void (*)(void* block);

enum class allocator_registry { primary, secondary };

// The pair of a registry; both null while none is registered.
struct allocator_pair {
    bool operator==(const allocator_pair&) const = default;

    allocate_function allocate = nullptr;
    release_function release = nullptr;
};

// Registers the pair: true when the registry was empty or holds the same pair already; false,
// the registry unchanged, for another pair or a null function.
bool SetAllocator(allocate_function allocate, release_function release,
                  allocator_registry registry = allocator_registry::primary) noexcept;
// Empties the registry, so that any pair may register next.
void ReleaseAllocator(allocator_registry registry = allocator_registry::primary) noexcept;
// The pair registered now.
allocator_pair GetAllocator(allocator_registry registry = allocator_registry::primary) noexcept;

}  // namespace basalt::mem
