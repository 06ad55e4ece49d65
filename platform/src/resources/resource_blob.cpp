// Reading resource blobs: every count, offset and length is checked against the bytes there.
#include "kernel/resource_blob.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Puts the value together byte by byte, lowest first, so neither alignment nor the machine's byte
// order matters: 01 02 00 00 gives 0x0201.
std::uint32_t Dword(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}

// A type or name field: a number below 0x10000 or the offset of a counted UTF-16 name.
bool ReadKey(const std::uint8_t* blob, std::size_t size, std::uint32_t field, ResourceKey& key,
             std::string& error) {
    if ((field & kResourceBlobNameFlag) == 0) {
        if (field > 0xFFFF) {
            error = "resource number " + std::to_string(field) + " is above 65535";
            return false;
        }
        key.id = static_cast<std::uint16_t>(field);
        return true;
    }
    const std::size_t offset = field & ~kResourceBlobNameFlag;
    // The offset is checked before it is subtracted, as size - offset would wrap for an offset
    // past the end. Two bytes are needed for the length alone.
    if (offset > size || size - offset < 2) {
        error = "resource name at " + std::to_string(offset) + " lies outside the blob";
        return false;
    }
    const std::size_t length = blob[offset] | (std::size_t{blob[offset + 1]} << 8);
    // The length counts 16-bit units. Dividing the bytes left by 2 avoids multiplying an unchecked
    // length: with 7 bytes left, at most 3 units fit.
    if (length == 0 || (size - offset - 2) / 2 < length) {
        error = "resource name at " + std::to_string(offset) + " is empty or cut short";
        return false;
    }
    key.text.resize(length);
    for (std::size_t i = 0; i < length; ++i) {
        char16_t unit =
            static_cast<char16_t>(blob[offset + 2 + 2 * i] | (blob[offset + 3 + 2 * i] << 8));
        // Stored names are raised here once, so a lookup can compare keys exactly.
        if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
        key.text[i] = unit;
    }
    return true;
}

}  // namespace

// The entries point into blob instead of copying from it, so the blob must outlive them. On
// failure, entries keeps its former content and error says why.
bool ReadResourceBlob(const std::uint8_t* blob, std::size_t size,
                      std::vector<ResourceBlobEntry>& entries, std::string& error) {
    if (blob == nullptr || size < kResourceBlobHeaderSize ||
        std::memcmp(blob, kResourceBlobMagic, sizeof kResourceBlobMagic) != 0) {
        error = "not a resource blob";
        return false;
    }
    const std::uint32_t count = Dword(blob + 4);
    // Dividing the space left by the entry size bounds the count without a product that could
    // overflow, and it also limits the reserve below.
    if (count > (size - kResourceBlobHeaderSize) / kResourceBlobEntrySize) {
        error = "the entry count " + std::to_string(count) + " exceeds the blob";
        return false;
    }
    std::vector<ResourceBlobEntry> read;
    read.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = blob + kResourceBlobHeaderSize + i * kResourceBlobEntrySize;
        ResourceBlobEntry item;
        if (!ReadKey(blob, size, Dword(entry), item.type, error) ||
            !ReadKey(blob, size, Dword(entry + 4), item.name, error)) {
            return false;
        }
        const std::uint32_t language = Dword(entry + 8);
        const std::uint32_t offset = Dword(entry + 12);
        const std::uint32_t length = Dword(entry + 16);
        if (language > 0xFFFF) {
            error = "entry " + std::to_string(i) + " has language " + std::to_string(language);
            return false;
        }
        // The order of the tests matters: size - offset is computed only once offset is known to
        // be within the blob. Data of length 0 at the very end passes.
        if (offset % 4 != 0 || offset > size || length > size - offset) {
            error = "the data of entry " + std::to_string(i) + " lies outside the blob";
            return false;
        }
        item.language = static_cast<std::uint16_t>(language);
        item.data = blob + offset;
        item.size = length;
        read.push_back(std::move(item));
    }
    // Reached only when each entry has passed, so a caller never sees part of a table.
    entries.swap(read);
    return true;
}

}  // namespace platform
