// The big-endian reader of the in-memory tree's binary form, with the bound on its nesting.
#pragma once

#include <cstddef>
#include <cstdint>

namespace basalt::Serialization::StlDTree::detail {

// Deepest nesting of arrays and containers that the reader accepts (the root counts as 1).
inline constexpr unsigned kMaxDepth = 256;

// Reads big-endian numbers and raw bytes from a byte range. A read that needs more bytes than
// remain fails without consuming any.
class BinaryReader {
public:
    BinaryReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t remaining() const { return size_ - position_; }
    bool ReadU8(std::uint8_t& value);
    bool ReadU16(std::uint16_t& value);
    bool ReadU32(std::uint32_t& value);
    bool ReadU64(std::uint64_t& value);
    // Reads a count of items that take at least min_item_size bytes each; fails when the
    // remaining bytes cannot hold that many.
    bool ReadCount(std::size_t min_item_size, std::size_t& count);
    bool ReadBytes(void* data, std::size_t size);

    // Enters one level of nesting; false past kMaxDepth.
    bool Enter() { return ++depth_ <= kMaxDepth; }
    void Leave() { --depth_; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    unsigned depth_ = 0;
};

}  // namespace basalt::Serialization::StlDTree::detail
