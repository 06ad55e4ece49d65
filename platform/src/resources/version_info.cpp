// Version information: the module's RT_VERSION bytes behind a small header, followed by wide
// copies of its texts, so VerQueryValueW can hand out wchar_t text as Windows hands out WCHAR.
#include "kernel/version_info.h"

#include "version_block.h"

#include "kernel/last_error.h"
#include "kernel/module_loader.h"
#include "kernel/module_resources.h"
#include "kernel/winerror.h"

#include <cstring>
#include <cwctype>
#include <string>

namespace {

constexpr DWORD kMagic = 0x44495756;  // "VWID"
// Eight bytes, so that the raw copy behind the header keeps the 8-byte alignment of the block.
constexpr std::size_t kHeader = 8;    // magic, raw size
constexpr int kMaxDepth = 8;

WORD ReadWord(const BYTE* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }

// One node of the block: its bounds, key and value, read with every length checked.
struct Node {
    std::size_t start = 0;
    std::size_t end = 0;  // past the node
    WORD value_length = 0;
    WORD type = 0;
    std::u16string key;
    std::size_t value = 0;     // offset of the value
    std::size_t children = 0;  // offset of the first child
};

std::size_t Align4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

// Offsets count from the start of raw, and limit is the end of the enclosing node, so a child
// cannot reach beyond its parent. On false, node may be partly filled and must not be used.
bool ReadNode(const BYTE* raw, std::size_t limit, std::size_t start, Node& node) {
    if (start > limit || limit - start < 6) return false;
    const WORD length = ReadWord(raw + start);
    if (length < 6 || length > limit - start) return false;
    node.start = start;
    node.end = start + length;
    node.value_length = ReadWord(raw + start + 2);
    node.type = ReadWord(raw + start + 4);
    node.key.clear();
    std::size_t at = start + 6;
    for (;;) {
        // at starts no later than node.end, as length is at least 6, and moves on only after this
        // test, so the subtraction cannot wrap and a key without a terminator is refused.
        if (node.end - at < 2) return false;
        const WORD unit = ReadWord(raw + at);
        at += 2;
        if (unit == 0) break;
        node.key += static_cast<char16_t>(unit);
    }
    node.value = Align4(at);
    // value_length counts 16-bit units for text (type 1) and bytes otherwise: a length of 5 takes
    // 10 bytes as text and 5 as binary.
    const std::size_t value_bytes =
        node.type == 1 ? std::size_t{node.value_length} * 2 : node.value_length;
    if (node.value > node.end || node.end - node.value < value_bytes) return false;
    // Rounding up can put this as much as 3 bytes past node.end, so loops over children test at <
    // node.end before reading.
    node.children = Align4(node.value + value_bytes);
    return true;
}

bool SameKey(const std::u16string& key, const std::wstring& part) {
    if (key.size() != part.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(key[i])) !=
            std::towlower(static_cast<wint_t>(part[i]))) {
            return false;
        }
    }
    return true;
}

// Writes the wide copy of every text value under node, at wide + 2 * its raw offset.
void CopyTexts(const BYTE* raw, const Node& node, wchar_t* wide, int depth) {
    if (depth > kMaxDepth) return;
    if (node.type == 1 && node.value_length > 0) {
        // A raw unit of 2 bytes becomes a wchar_t of 4, so doubling the offset gives each text a
        // place of its own, which VerQueryValueW can compute without an index. Raw values start at
        // multiples of 4, so the copies start at multiples of 8.
        wchar_t* out = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(wide) + 2 * node.value);
        std::size_t i = 0;
        for (; i < node.value_length; ++i) {
            const WORD unit = ReadWord(raw + node.value + 2 * i);
            if (unit == 0) break;
            out[i] = unit;
        }
        out[i] = L'\0';
    }
    for (std::size_t at = node.children; at < node.end;) {
        Node child;
        // A damaged child ends the walk at this level, as the position of the next one depends on
        // its length. Texts not reached stay zero from the memset in BuildVersionBlock.
        if (!ReadNode(raw, node.end, at, child)) return;
        CopyTexts(raw, child, wide, depth + 1);
        at = Align4(child.end);
    }
}

// The module's version resource; null with the last error set.
const BYTE* VersionResource(HMODULE module, DWORD& size) {
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION);
    if (found == nullptr) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    size = SizeofResource(module, found);
    return static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
}

// Room for the header, the raw bytes, up to 7 bytes of padding, the wide area of twice the raw
// size and a last terminator. For 100 raw bytes that is 8 + 300 + 24 = 332; the wide area starts
// at 112 and ends by 316 with its terminator.
DWORD NeededSize(DWORD raw) { return static_cast<DWORD>(kHeader + 3 * std::size_t{raw} + 24); }

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) noexcept {
    if (lpdwHandle != nullptr) *lpdwHandle = 0;
    const HMODULE module = LoadLibraryExW(lptstrFilename, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return 0;
    DWORD size = 0;
    const BYTE* raw = VersionResource(module, size);
    // raw may dangle from here on; it is only tested for null, and the size has already been
    // copied out.
    FreeLibrary(module);
    return raw == nullptr ? 0 : NeededSize(size);
}

namespace platform::detail {

DWORD VersionBlockSize(DWORD raw_size) { return NeededSize(raw_size); }

BOOL BuildVersionBlock(const BYTE* raw, DWORD size, DWORD out_size, void* out_block) {
    if (out_size < NeededSize(size)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* out = static_cast<BYTE*>(out_block);
    std::memset(out, 0, NeededSize(size));
    std::memcpy(out, &kMagic, 4);
    std::memcpy(out + 4, &size, 4);
    if (size > 0) std::memcpy(out + kHeader, raw, size);
    Node root;
    // Parses the copy, not the resource, so the offsets are the ones VerQueryValueW will compute
    // from the block. If the root is damaged, the block is still returned, and queries on it fail
    // at the same ReadNode.
    if (ReadNode(out + kHeader, size, 0, root)) {
        // The wide area starts 8-aligned after the raw bytes.
        const std::size_t wide_at = (kHeader + size + 7) & ~std::size_t{7};
        CopyTexts(out + kHeader, root, reinterpret_cast<wchar_t*>(out + wide_at), 0);
    }
    return TRUE;
}

}  // namespace platform::detail

BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) noexcept {
    if (lpData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const HMODULE module = LoadLibraryExW(lptstrFilename, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return FALSE;
    DWORD size = 0;
    const BYTE* raw = VersionResource(module, size);
    // The resource bytes belong to the module, so they are copied into the caller's block before
    // FreeLibrary can unmap them. When raw is null, VersionResource has already set the error.
    const BOOL result =
        raw != nullptr && platform::detail::BuildVersionBlock(raw, size, dwLen, lpData);
    FreeLibrary(module);
    return result;
}

BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) noexcept {
    if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr) return FALSE;
    try {
        const auto* block = static_cast<const BYTE*>(pBlock);
        DWORD magic = 0, size = 0;
        std::memcpy(&magic, block, 4);
        std::memcpy(&size, block + 4, 4);
        if (magic != kMagic) return FALSE;
        const BYTE* raw = block + kHeader;
        Node node;
        if (!ReadNode(raw, size, 0, node)) return FALSE;
        std::wstring path = lpSubBlock;
        std::size_t at = 0;
        int depth = 0;
        // Each pass skips a backslash or descends one level by one part.
        // "\\VarFileInfo\\Translation" goes down twice and ends with depth 2; "\\" alone leaves
        // node at the root with depth 0.
        while (at < path.size()) {
            if (path[at] == L'\\') {
                ++at;
                continue;
            }
            const std::size_t next = path.find(L'\\', at);
            const std::wstring part =
                path.substr(at, next == std::wstring::npos ? next : next - at);
            at = next == std::wstring::npos ? path.size() : next;
            // The same limit as in CopyTexts, where the root is depth 0, so a text node that a
            // path can reach is not left out of the wide copies for its depth.
            if (++depth > kMaxDepth) return FALSE;
            bool found = false;
            for (std::size_t child_at = node.children; child_at < node.end;) {
                Node child;
                if (!ReadNode(raw, node.end, child_at, child)) return FALSE;
                if (SameKey(child.key, part)) {
                    node = child;
                    found = true;
                    break;
                }
                child_at = Align4(child.end);
            }
            if (!found) {
                SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
                return FALSE;
            }
        }
        // Text is answered from the wide area, at the offset CopyTexts wrote to; wide_at must be
        // computed exactly as in BuildVersionBlock. The root's value and binary values come from
        // the raw bytes.
        if (node.type == 1 && depth > 0) {
            const std::size_t wide_at = (kHeader + size + 7) & ~std::size_t{7};
            *lplpBuffer = const_cast<BYTE*>(block + wide_at + 2 * node.value);
            if (puLen != nullptr) *puLen = node.value_length;
            return node.value_length > 0;
        }
        *lplpBuffer = const_cast<BYTE*>(raw + node.value);
        // Here the length is in bytes for a binary value, while the text branch reports
        // characters. A value of length 0 still sets both outputs but returns FALSE.
        if (puLen != nullptr) *puLen = node.value_length;
        return node.value_length > 0;
    } catch (...) {
        return FALSE;
    }
}
