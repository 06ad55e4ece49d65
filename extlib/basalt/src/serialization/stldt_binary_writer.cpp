// Big-endian numbers and raw bytes appended to a byte vector.
#include "stldt_binary_writer.h"

namespace basalt::Serialization::StlDTree::detail {

// Appends integers to the caller's vector with the most significant byte first, and raw bytes
// unchanged. The calls share out_ and add no separators or type marks, so their order alone
// defines the layout.
void BinaryWriter::WriteU16(std::uint16_t value) {
    const char bytes[] = {static_cast<char>(value >> 8), static_cast<char>(value)};
    out_.insert(out_.end(), bytes, bytes + sizeof(bytes));
}

void BinaryWriter::WriteU32(std::uint32_t value) {
    const char bytes[] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                          static_cast<char>(value >> 8), static_cast<char>(value)};
    out_.insert(out_.end(), bytes, bytes + sizeof(bytes));
}

void BinaryWriter::WriteU64(std::uint64_t value) {
    char bytes[8];
    // Fills from the last byte backwards while value shifts right, so 0x0102 ends as six zero
    // bytes, 01, 02.
    for (int i = 7; i >= 0; --i, value >>= 8) bytes[i] = static_cast<char>(value);
    out_.insert(out_.end(), bytes, bytes + sizeof(bytes));
}

void BinaryWriter::WriteBytes(const void* data, std::size_t size) {
    const char* first = static_cast<const char*>(data);
    out_.insert(out_.end(), first, first + size);
}

}  // namespace basalt::Serialization::StlDTree::detail
