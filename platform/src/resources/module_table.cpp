// The table of registered module resources. Blobs register from the modules' own static
// initialisers, so the table is a function-local object that outlives them.
#include "module_table.h"

#include "kernel/utf16.h"
#include "kernel/winerror.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <list>
#include <map>
#include <mutex>

namespace platform::detail {

namespace {

// The data pointers in entries refer into bytes, which the table neither copies nor frees. The
// address in bytes is also the identity by which UnregisterModuleResources finds the blob again.
struct Blob {
    const unsigned char* bytes;
    std::vector<ResourceBlobEntry> entries;
};

struct ModuleResources {
    std::list<Blob> blobs;  // a list, so entry addresses stay put as blobs come and go
    std::map<unsigned, std::wstring> strings;
};

struct Table {
    std::mutex mutex;
    std::map<HMODULE, ModuleResources> modules;
};

Table& TheTable() {
    static Table* table = new Table;  // never destroyed: modules unregister during exit
    return *table;
}

// dl_iterate_phdr visits the executable first, so returning 1 at once leaves an address inside it.
int FirstObject(dl_phdr_info* info, std::size_t, void* data) {
    *static_cast<const void**>(data) = info->dlpi_phdr;
    return 1;
}

const ResourceBlobEntry* Find(const ModuleResources& resources, const ResourceKey& type,
                              const ResourceKey& name, std::optional<std::uint16_t> language,
                              DWORD& error) {
    // The flags record how far the best candidate got, so the error names the first part that
    // failed. A name counts as seen only under the wanted type; if type and name exist but only in
    // another language, the result is ERROR_RESOURCE_LANG_NOT_FOUND. Without a language, the first
    // match in registration order wins.
    bool type_seen = false;
    bool name_seen = false;
    for (const Blob& blob : resources.blobs) {
        for (const ResourceBlobEntry& entry : blob.entries) {
            if (entry.type != type) continue;
            type_seen = true;
            if (entry.name != name) continue;
            name_seen = true;
            if (!language || entry.language == *language) return &entry;
        }
    }
    error = !type_seen   ? ERROR_RESOURCE_TYPE_NOT_FOUND
            : !name_seen ? ERROR_RESOURCE_NAME_NOT_FOUND
                         : ERROR_RESOURCE_LANG_NOT_FOUND;
    return nullptr;
}

}  // namespace

// Takes an address anywhere in a loaded object, so code, data and a handle obtained earlier all
// lead to the same base, which is the key of the table.
HMODULE ModuleBase(const void* address) noexcept {
    if (address == nullptr) {
        ::dl_iterate_phdr(FirstObject, &address);
        if (address == nullptr) return nullptr;
    }
    Dl_info info{};
    if (::dladdr(address, &info) == 0) return nullptr;
    return info.dli_fbase;
}

const ResourceBlobEntry* FindModuleResource(HMODULE module, const ResourceKey& type,
                                            const ResourceKey& name,
                                            std::optional<std::uint16_t> language, DWORD& error) {
    Table& table = TheTable();
    // The lock covers the search, not the caller's use of the result. The entry returned stays
    // valid until its blob is unregistered.
    std::scoped_lock lock(table.mutex);
    const auto found = table.modules.find(module);
    if (found == table.modules.end()) {
        error = ERROR_RESOURCE_DATA_NOT_FOUND;
        return nullptr;
    }
    return Find(found->second, type, name, language, error);
}

bool IsModuleResource(HMODULE module, const ResourceBlobEntry* entry) {
    Table& table = TheTable();
    std::scoped_lock lock(table.mutex);
    const auto found = table.modules.find(module);
    if (found == table.modules.end()) return false;
    for (const Blob& blob : found->second.blobs) {
        for (const ResourceBlobEntry& candidate : blob.entries) {
            // Compares addresses and never reads through entry, so a pointer that is no entry at
            // all simply gives false.
            if (&candidate == entry) return true;
        }
    }
    return false;
}

const std::wstring* FindModuleString(HMODULE module, unsigned id) {
    Table& table = TheTable();
    std::scoped_lock lock(table.mutex);
    const auto found = table.modules.find(module);
    if (found == table.modules.end()) return nullptr;
    ModuleResources& resources = found->second;
    // Only texts that were found are cached. A miss is searched again, so a blob registered later
    // can still supply the string.
    if (const auto cached = resources.strings.find(id); cached != resources.strings.end()) {
        return &cached->second;
    }
    DWORD error = 0;
    // Strings come in blocks of 16, numbered from 1. Id 100 lies in block 100 / 16 + 1 = 7, at
    // slot 100 % 16 = 4.
    const ResourceBlobEntry* block =
        Find(resources, ResourceKey{6, {}},
             ResourceKey{static_cast<std::uint16_t>(id / 16 + 1), {}}, std::nullopt, error);
    if (block == nullptr) return nullptr;
    // Walk the 16 counted texts of the block up to the one asked for, within the block's size.
    std::size_t at = 0;
    for (unsigned slot = 0;; ++slot) {
        // at never passes the block's size, so the subtraction cannot wrap. The length counts
        // 16-bit units, so the bytes left are halved for the comparison below.
        if (block->size - at < 2) return nullptr;
        const std::size_t length = block->data[at] | (std::size_t{block->data[at + 1]} << 8);
        at += 2;
        if ((block->size - at) / 2 < length) return nullptr;
        if (slot == id % 16) {
            // An empty slot is how a block marks an id without text, so it is reported as missing.
            if (length == 0) return nullptr;
            std::u16string units(length, u'\0');
            for (std::size_t i = 0; i < length; ++i) {
                units[i] = static_cast<char16_t>(block->data[at + 2 * i] |
                                                 (block->data[at + 2 * i + 1] << 8));
            }
            // Map elements do not move, so the pointer handed out survives later insertions; it
            // ends when UnregisterModuleResources clears the cache.
            return &resources.strings.emplace(id, Utf16ToWide(units)).first->second;
        }
        at += 2 * length;
        if (slot == 15) return nullptr;
    }
}

}  // namespace platform::detail

namespace platform {

void RegisterModuleResources(const unsigned char* blob, std::size_t size) noexcept {
    try {
        std::vector<ResourceBlobEntry> entries;
        std::string error;
        // The blob's own address identifies the module, so it has to be data inside that module's
        // image, not a copy on the heap.
        const HMODULE module = detail::ModuleBase(blob);
        if (module == nullptr || !ReadResourceBlob(blob, size, entries, error)) {
            std::fprintf(stderr, "resources of a module not registered: %s\n", error.c_str());
            return;
        }
        detail::Table& table = detail::TheTable();
        // Taken only after the blob has been parsed, so other threads are not held up by the
        // reading.
        std::scoped_lock lock(table.mutex);
        table.modules[module].blobs.push_back({blob, std::move(entries)});
    } catch (...) {
        std::fprintf(stderr, "resources of a module not registered: out of memory\n");
    }
}

void UnregisterModuleResources(const unsigned char* blob) noexcept {
    const HMODULE module = detail::ModuleBase(blob);
    detail::Table& table = detail::TheTable();
    std::scoped_lock lock(table.mutex);
    const auto found = table.modules.find(module);
    if (found == table.modules.end()) return;
    found->second.blobs.remove_if([blob](const detail::Blob& b) { return b.bytes == blob; });
    // The cache does not record which blob a text came from, so all of it is dropped. Texts of the
    // blobs that remain are decoded again on demand.
    found->second.strings.clear();
    // With the module's record gone, lookups report ERROR_RESOURCE_DATA_NOT_FOUND instead of a
    // missing type.
    if (found->second.blobs.empty()) table.modules.erase(found);
}

}  // namespace platform
