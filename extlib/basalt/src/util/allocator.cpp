// The two allocator registries.
#include "basalt/util/allocator.h"

#include <mutex>

namespace basalt::mem {
namespace {

// Keeps an allocate and release pair for each of two registries, under one mutex. The first pair
// set stays until ReleaseAllocator clears it; setting the same pair again succeeds and a different
// one is refused. GetAllocator returns a copy, which a later release does not change.
std::mutex registry_mutex;
allocator_pair registered[2];

// Returns a reference into the shared array, so the caller must hold registry_mutex while using
// it.
allocator_pair& slot(allocator_registry registry) {
    return registered[registry == allocator_registry::primary ? 0 : 1];
}

}  // namespace

bool SetAllocator(allocate_function allocate, release_function release,
                  allocator_registry registry) noexcept {
    if (allocate == nullptr || release == nullptr) return false;
    const allocator_pair wanted{allocate, release};
    std::scoped_lock lock(registry_mutex);
    allocator_pair& current = slot(registry);
    if (current == allocator_pair{}) {
        current = wanted;
        return true;
    }
    return current == wanted;
}

void ReleaseAllocator(allocator_registry registry) noexcept {
    std::scoped_lock lock(registry_mutex);
    slot(registry) = allocator_pair{};
}

allocator_pair GetAllocator(allocator_registry registry) noexcept {
    std::scoped_lock lock(registry_mutex);
    return slot(registry);
}

}  // namespace basalt::mem
