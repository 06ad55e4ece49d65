// The big-endian writer of the in-memory tree's binary form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace basalt::Serialization::StlDTree::detail {

// Appends big-endian numbers and raw bytes to a byte vector.
class BinaryWriter {
public:
    explicit BinaryWriter(std::vector<char>& out) : out_(out) {}

    void WriteU8(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteU64(std::uint64_t value);
    void WriteBytes(const void* data, std::size_t size);

private:
    std::vector<char>& out_;
};

}  // namespace basalt::Serialization::StlDTree::detail
