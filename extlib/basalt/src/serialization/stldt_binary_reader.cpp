// Big-endian numbers and raw bytes read from received bytes; every read checks what is left.
#include "stldt_binary_reader.h"

#include <algorithm>

namespace basalt::Serialization::StlDTree::detail {

// Decodes big-endian integers, item counts and raw bytes from a bounded range. Each read compares
// remaining() with its need before it touches data_, then moves position_ on, so reads must be
// called in the order the bytes were written. A failed fixed-size read leaves both the position
// and the output as they were.
bool BinaryReader::ReadU8(std::uint8_t& value) {
    if (remaining() < 1) return false;
    value = data_[position_++];
    return true;
}

bool BinaryReader::ReadU16(std::uint16_t& value) {
    if (remaining() < 2) return false;
    const unsigned char* p = data_ + position_;
    value = static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    position_ += 2;
    return true;
}

bool BinaryReader::ReadU32(std::uint32_t& value) {
    if (remaining() < 4) return false;
    const unsigned char* p = data_ + position_;
    value = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
            std::uint32_t{p[3]};
    position_ += 4;
    return true;
}

bool BinaryReader::ReadU64(std::uint64_t& value) {
    if (remaining() < 8) return false;
    const unsigned char* p = data_ + position_;
    std::uint64_t read = 0;
    for (int i = 0; i < 8; ++i) read = (read << 8) | p[i];
    value = read;
    position_ += 8;
    return true;
}

bool BinaryReader::ReadCount(std::size_t min_item_size, std::size_t& count) {
    std::uint64_t announced = 0;
    if (!ReadU64(announced)) return false;
    // Dividing avoids the overflow that announced * min_item_size could have. With 20 bytes left
    // and items of at least 9, a count of 3 fails because 20 / 9 is 2.
    if (announced > remaining() / min_item_size) return false;
    count = static_cast<std::size_t>(announced);
    return true;
}

bool BinaryReader::ReadBytes(void* data, std::size_t size) {
    if (remaining() < size) return false;
    if (size > 0) std::copy_n(data_ + position_, size, static_cast<unsigned char*>(data));
    position_ += size;
    return true;
}

}  // namespace basalt::Serialization::StlDTree::detail
