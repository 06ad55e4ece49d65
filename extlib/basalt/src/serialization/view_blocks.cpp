// The per-thread cache of view blocks. Under the address sanitizer every block goes back to the
// heap, so that a view used after its release is still caught.
#include "view_blocks.h"

#include <new>

namespace basalt::Serialization::detail {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKeepBlocks = false;
#else
constexpr bool kKeepBlocks = true;
#endif
#else
constexpr bool kKeepBlocks = true;
#endif

constexpr std::size_t kKeptBlocks = 32;

enum class CacheState : unsigned char { kUnused, kAlive, kGone };

// Trivially destructible, so it can still be read while the thread's other objects are
// destroyed (a view released by a thread-local object's destructor, for one).
thread_local CacheState t_state = CacheState::kUnused;

class BlockCache {
public:
    BlockCache() { t_state = CacheState::kAlive; }
    ~BlockCache() {
        t_state = CacheState::kGone;
        while (count_ > 0) ::operator delete(blocks_[--count_]);
    }
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    void* Take() { return count_ != 0 ? blocks_[--count_] : nullptr; }
    bool Keep(void* block) {
        if (count_ == kKeptBlocks) return false;
        blocks_[count_++] = block;
        return true;
    }

private:
    void* blocks_[kKeptBlocks] = {};
    std::size_t count_ = 0;
};

BlockCache* Cache() {
    if (!kKeepBlocks || t_state == CacheState::kGone) return nullptr;
    thread_local BlockCache cache;
    return &cache;
}

}  // namespace

void* TakeViewBlock() {
    if (BlockCache* cache = Cache()) {
        if (void* block = cache->Take()) return block;
    }
    return ::operator new(kViewBlockSize);
}

void GiveViewBlock(void* block) noexcept {
    BlockCache* cache = Cache();
    if (cache != nullptr && cache->Keep(block)) return;
    ::operator delete(block);
}

}  // namespace basalt::Serialization::detail
