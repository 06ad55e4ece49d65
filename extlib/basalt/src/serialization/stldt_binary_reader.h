// The big-endian reader of the in-memory tree's binary form, with the bound on its nesting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace basalt::Serialization::StlDTree::detail {

// Deepest nesting of arrays and containers that the reader accepts (the root counts as 1).
inline constexpr unsigned kMaxDepth = 256;

// Reads big-endian numbers from a byte range. A read that needs more bytes than remain fails
// without consuming any.
class BinaryReader {
public:
    BinaryReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t remaining() const { return size_ - position_; }
    // The next unread byte.
    const unsigned char* here() const { return data_ + position_; }

    bool ReadU8(std::uint8_t& value) {
        if (remaining() < 1) return false;
        value = data_[position_++];
        return true;
    }
    bool ReadU16(std::uint16_t& value) { return ReadNumber(value); }
    bool ReadU32(std::uint32_t& value) { return ReadNumber(value); }
    bool ReadU64(std::uint64_t& value) { return ReadNumber(value); }

    // Reads a count of items that take at least min_item_size bytes each; fails when the
    // remaining bytes cannot hold that many.
    bool ReadCount(std::size_t min_item_size, std::size_t& count) {
        std::uint64_t announced = 0;
        if (!ReadU64(announced)) return false;
        if (announced > remaining() / min_item_size) return false;
        count = static_cast<std::size_t>(announced);
        return true;
    }
    // Passes over size bytes; false, consuming none, when fewer remain.
    bool Skip(std::size_t size) {
        if (remaining() < size) return false;
        position_ += size;
        return true;
    }

    // Enters one level of nesting; false past kMaxDepth.
    bool Enter() { return ++depth_ <= kMaxDepth; }
    void Leave() { --depth_; }

private:
    template <class T>
    bool ReadNumber(T& value) {
        if (remaining() < sizeof(T)) return false;
        T read;
        std::memcpy(&read, data_ + position_, sizeof(T));
        if constexpr (sizeof(T) == 2) value = __builtin_bswap16(read);
        if constexpr (sizeof(T) == 4) value = __builtin_bswap32(read);
        if constexpr (sizeof(T) == 8) value = __builtin_bswap64(read);
        position_ += sizeof(T);
        return true;
    }

    const unsigned char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    unsigned depth_ = 0;
};

}  // namespace basalt::Serialization::StlDTree::detail
