// The resource blob that rescomp compiles into a module and the loaders read: its byte layout
// and a reader that checks every bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Layout, little-endian throughout:
//   "RSB1", DWORD entry count, then per entry five DWORDs: type, name, language, data offset,
//   data size. A type or name below 0x10000 is a number; otherwise its low 31 bits are the
//   offset of a name: WORD length in UTF-16 units, then the units. Data starts at a multiple
//   of 4; offsets count from the start of the blob.
inline constexpr char kResourceBlobMagic[4] = {'R', 'S', 'B', '1'};
inline constexpr std::uint32_t kResourceBlobNameFlag = 0x80000000u;
inline constexpr std::size_t kResourceBlobHeaderSize = 8;
inline constexpr std::size_t kResourceBlobEntrySize = 20;

// A resource type or name: a number, or upper-case text when text is not empty.
struct ResourceKey {
    std::uint16_t id = 0;
    std::u16string text;

    bool operator==(const ResourceKey&) const = default;
    auto operator<=>(const ResourceKey&) const = default;
};

struct ResourceBlobEntry {
    ResourceKey type;
    ResourceKey name;
    std::uint16_t language = 0;
    const std::uint8_t* data = nullptr;  // inside the blob
    std::uint32_t size = 0;
};

// The entries of a blob; false with a description in error (and entries unchanged) when a
// count, offset, length or name runs outside the blob or the magic is wrong.
bool ReadResourceBlob(const std::uint8_t* blob, std::size_t size,
                      std::vector<ResourceBlobEntry>& entries, std::string& error);

// Registers the compiled resources of the module that holds blob (found from the address);
// rescomp's output calls it as the module loads. The blob must stay in place until it is
// unregistered; a blob that does not read registers nothing and is reported on stderr.
void RegisterModuleResources(const unsigned char* blob, std::size_t size) noexcept;
// Removes what RegisterModuleResources added for blob, as the module unloads.
void UnregisterModuleResources(const unsigned char* blob) noexcept;

}  // namespace platform
