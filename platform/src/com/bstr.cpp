#include "com/bstr.h"

#include "com/fail_hook.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

namespace {

constexpr std::size_t kPrefixBytes = sizeof(UINT);
// The byte count must fit the 32-bit prefix together with the prefix and the terminator.
constexpr std::size_t kMaxBytes = std::numeric_limits<UINT>::max() - 2 * sizeof(OLECHAR);

static_assert(kPrefixBytes == 4 && alignof(OLECHAR) <= kPrefixBytes);

UINT* PrefixOf(BSTR text) { return reinterpret_cast<UINT*>(reinterpret_cast<char*>(text) - 4); }

// A BSTR of `bytes` bytes copied from `source` (zeros when null). The bytes are followed by
// zero padding up to a whole character and one NUL character, so the text always ends.
BSTR Allocate(const void* source, std::size_t bytes) noexcept {
    if (bytes > kMaxBytes) return nullptr;
    if (platform::detail::BstrAllocationFault().ShouldFail()) return nullptr;
    const std::size_t padded = (bytes + sizeof(OLECHAR) - 1) / sizeof(OLECHAR) * sizeof(OLECHAR);
    auto* block = static_cast<char*>(std::malloc(kPrefixBytes + padded + sizeof(OLECHAR)));
    if (block == nullptr) return nullptr;
    const auto stored = static_cast<UINT>(bytes);
    std::memcpy(block, &stored, sizeof stored);
    char* const chars = block + kPrefixBytes;
    if (source != nullptr && bytes != 0) std::memcpy(chars, source, bytes);
    if (source == nullptr) std::memset(chars, 0, bytes);
    std::memset(chars + bytes, 0, padded - bytes + sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(chars);
}

INT Replace(BSTR* target, BSTR fresh) noexcept {
    if (fresh == nullptr) return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) noexcept {
    if (text == nullptr) return nullptr;
    return Allocate(text, std::wcslen(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) noexcept {
    if (length > kMaxBytes / sizeof(OLECHAR)) return nullptr;
    return Allocate(text, std::size_t{length} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length) noexcept { return Allocate(bytes, length); }

INT SysReAllocString(BSTR* target, const OLECHAR* text) noexcept {
    if (target == nullptr) return FALSE;
    // The new string is complete before the old one goes, since text may point into it.
    return Replace(target, text == nullptr ? SysAllocStringLen(nullptr, 0) : SysAllocString(text));
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) noexcept {
    if (target == nullptr) return FALSE;
    return Replace(target, SysAllocStringLen(text, length));
}

void SysFreeString(BSTR text) noexcept {
    if (text == nullptr) return;
    std::free(PrefixOf(text));
}

UINT SysStringLen(BSTR text) noexcept {
    return text == nullptr ? 0 : *PrefixOf(text) / sizeof(OLECHAR);
}

UINT SysStringByteLen(BSTR text) noexcept { return text == nullptr ? 0 : *PrefixOf(text); }
