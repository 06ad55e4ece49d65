// Memory for the views that containers hand out: blocks of one size, of which each thread keeps
// a few for its next views instead of a heap allocation per view.
#pragma once

#include <cstddef>
#include <memory>

namespace basalt::Serialization::detail {

// The size of one block: a view and its shared count.
inline constexpr std::size_t kViewBlockSize = 128;

// A block of kViewBlockSize bytes; raises std::bad_alloc.
void* TakeViewBlock();
// Keeps the block for the thread's next view, or frees it.
void GiveViewBlock(void* block) noexcept;

// Allocates single objects that fit a block from the blocks, anything else from the heap.
template <class T>
class ViewAllocator {
public:
    using value_type = T;

    ViewAllocator() = default;
    template <class U>
    ViewAllocator(const ViewAllocator<U>& /*other*/) noexcept {}

    T* allocate(std::size_t n) {
        if (n == 1 && kFits) return static_cast<T*>(TakeViewBlock());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n == 1 && kFits) return GiveViewBlock(p);
        std::allocator<T>().deallocate(p, n);
    }

    template <class U>
    bool operator==(const ViewAllocator<U>& /*other*/) const noexcept {
        return true;
    }

private:
    static constexpr bool kFits =
        sizeof(T) <= kViewBlockSize && alignof(T) <= alignof(std::max_align_t);
};

}  // namespace basalt::Serialization::detail
