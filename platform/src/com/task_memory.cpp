// The task allocator is the C heap, shared by every module of the process.
#include "com/task_memory.h"

#include <cstdlib>

// Puts the COM task allocator on malloc, realloc and free. A request for zero bytes gets one, so
// null means failure.
LPVOID CoTaskMemAlloc(SIZE_T cb) noexcept { return std::malloc(cb == 0 ? 1 : cb); }

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) noexcept {
    // Size zero frees the block, so null is no failure here.
    if (cb == 0) {
        std::free(pv);
        return nullptr;
    }
    return std::realloc(pv, cb);
}

void CoTaskMemFree(LPVOID pv) noexcept { std::free(pv); }

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) noexcept {
    if (lplpsz == nullptr) return E_INVALIDARG;
    *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (*lplpsz == nullptr) return E_OUTOFMEMORY;
    // 39 is 38 characters with braces and hyphens plus the terminator.
    StringFromGUID2(rclsid, *lplpsz, 39);
    return S_OK;
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) noexcept {
    return StringFromCLSID(rclsid, lplpsz);
}
