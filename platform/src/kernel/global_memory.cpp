// Global memory blocks, each known by its handle so that a wrong handle is refused.
#include "kernel/global_memory.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// One allocation and its bookkeeping. size keeps the byte count the caller asked for, which can be
// 0 although one byte is held; locks moves only for movable blocks and stays 0 for fixed ones.
struct Block {
    std::unique_ptr<std::byte[]> bytes;
    SIZE_T size = 0;
    bool movable = false;
    int locks = 0;
};

// lock guards by_handle and the entries in it, so each function holds it from the lookup to its
// last use of the entry.
struct Blocks {
    std::mutex lock;
    std::unordered_map<HGLOBAL, Block> by_handle;
};

Blocks& State() {
    static Blocks* const blocks = new Blocks;  // never destroyed: threads may outlive statics
    return *blocks;
}

// A movable block's handle is a distinct token, never its address.
HGLOBAL MovableHandle(const Block& block) {
    // Setting the lowest bit relies on operator new[] giving even addresses: a block at 0x5000
    // gets handle 0x5001, which GlobalHandle can rebuild from the address.
    return reinterpret_cast<HGLOBAL>(reinterpret_cast<ULONG_PTR>(block.bytes.get()) | 1);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) noexcept {
    if (flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        Block block;
        // One byte at least, so that every block has its own address.
        block.bytes.reset(new std::byte[bytes == 0 ? 1 : bytes]);
        if (flags & GMEM_ZEROINIT) std::memset(block.bytes.get(), 0, bytes == 0 ? 1 : bytes);
        block.size = bytes;
        block.movable = (flags & GMEM_MOVEABLE) != 0;
        // Taken before the move below, which empties block.bytes. A fixed block's handle is simply
        // its address.
        const HGLOBAL handle = block.movable ? MovableHandle(block) : block.bytes.get();
        auto& state = State();
        std::scoped_lock lock(state.lock);
        state.by_handle.emplace(handle, std::move(block));
        return handle;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

LPVOID GlobalLock(HGLOBAL memory) noexcept {
    auto& state = State();
    std::scoped_lock lock(state.lock);
    const auto found = state.by_handle.find(memory);
    if (found == state.by_handle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Fixed blocks keep no count, so GlobalUnlock answers ERROR_NOT_LOCKED for them however often
    // they were locked.
    if (found->second.movable) ++found->second.locks;
    return found->second.bytes.get();
}

BOOL GlobalUnlock(HGLOBAL memory) noexcept {
    auto& state = State();
    std::scoped_lock lock(state.lock);
    const auto found = state.by_handle.find(memory);
    if (found == state.by_handle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Block& block = found->second;
    if (!block.movable || block.locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    // The last unlock also returns FALSE, and NO_ERROR sets it apart from a failure. After two
    // locks, the first unlock returns TRUE, the second FALSE with NO_ERROR, and a third FALSE with
    // ERROR_NOT_LOCKED.
    if (--block.locks == 0) {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    return TRUE;
}

// A block made with zero bytes gives 0 without touching the last error, while an unknown handle
// gives 0 and sets it.
SIZE_T GlobalSize(HGLOBAL memory) noexcept {
    auto& state = State();
    std::scoped_lock lock(state.lock);
    const auto found = state.by_handle.find(memory);
    if (found == state.by_handle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return found->second.size;
}

HGLOBAL GlobalFree(HGLOBAL memory) noexcept {
    // Declared outside the locked scope so that the bytes are released after the lock is. Null
    // means success; a refused handle is returned as it came.
    Block freed;
    {
        auto& state = State();
        std::scoped_lock lock(state.lock);
        const auto found = state.by_handle.find(memory);
        if (found == state.by_handle.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return memory;
        }
        freed = std::move(found->second);
        state.by_handle.erase(found);
    }
    return nullptr;
}

HGLOBAL GlobalHandle(LPCVOID address) noexcept {
    auto& state = State();
    std::scoped_lock lock(state.lock);
    // The address must be the start of a block: for one at 0x5000, 0x5008 matches neither this
    // lookup nor the one for movable blocks.
    const auto fixed = state.by_handle.find(const_cast<void*>(address));
    if (fixed != state.by_handle.end() && !fixed->second.movable) return fixed->first;
    const auto movable =
        state.by_handle.find(reinterpret_cast<HGLOBAL>(reinterpret_cast<ULONG_PTR>(address) | 1));
    if (movable != state.by_handle.end() && movable->second.movable) return movable->first;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}
