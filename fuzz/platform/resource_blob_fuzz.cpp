// The resource blob reader over arbitrary bytes: it either fails or gives entries whose names
// and data all lie inside the input.
#include "kernel/resource_blob.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<platform::ResourceBlobEntry> entries;
    std::string error;
    if (!platform::ReadResourceBlob(data, size, entries, error)) {
        Check(entries.empty() && !error.empty());
        return 0;
    }
    std::size_t sum = 0;
    for (const platform::ResourceBlobEntry& entry : entries) {
        Check(entry.data >= data && entry.data + entry.size <= data + size);
        for (std::uint32_t i = 0; i < entry.size; ++i) sum += entry.data[i];
        Check(entry.type.text.size() <= size && entry.name.text.size() <= size);
    }
    return static_cast<int>(sum & 0);
}
