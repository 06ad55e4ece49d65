/*
 * Serves local memory straight from the C heap: a handle is the block's own address, and LocalFree
 * hands it to free, which ignores null.
 */
#include "kernel/local_memory.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <cstdlib>
#include <cstring>

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) noexcept {
    if ((uFlags & ~LMEM_ZEROINIT) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // malloc(0) may return null, which would look like a failed allocation.
    const SIZE_T size = uBytes == 0 ? 1 : uBytes;
    void* block = (uFlags & LMEM_ZEROINIT) != 0 ? std::calloc(1, size) : std::malloc(size);
    if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

HLOCAL LocalFree(HLOCAL hMem) noexcept {
    std::free(hMem);
    return nullptr;
}
