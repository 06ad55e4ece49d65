// The binary form of the tree's nodes: payload sizes and the writer (big-endian; 8-byte counts
// and lengths, 4-byte tag ids and type codes).
#include "stldt_binary_writer.h"
#include "stldt_nodes.h"

#include "kernel/utf16.h"

#include <optional>

namespace basalt::Serialization::StlDTree::detail {
namespace {

bool WriteTypedValue(BinaryWriter& writer, const ValuePtr& value) {
    if (!value) return false;
    writer.WriteU32(static_cast<std::uint32_t>(value->TypeCode()));
    return value->Write(writer);
}

}  // namespace

template <class T>
bool SimpleValueImpl<T>::Write(BinaryWriter& writer) const {
    if constexpr (std::is_same_v<T, bool>) {
        writer.WriteU8(value ? 1 : 0);
    } else if constexpr (sizeof(T) == 1) {
        writer.WriteU8(static_cast<std::uint8_t>(value));
    } else if constexpr (sizeof(T) == 2) {
        writer.WriteU16(static_cast<std::uint16_t>(value));
    } else if constexpr (sizeof(T) == 4) {
        writer.WriteU32(static_cast<std::uint32_t>(value));
    } else {
        static_assert(sizeof(T) == 8);
        writer.WriteU64(static_cast<std::uint64_t>(value));
    }
    return true;
}

template bool SimpleValueImpl<char>::Write(BinaryWriter&) const;
template bool SimpleValueImpl<unsigned char>::Write(BinaryWriter&) const;
template bool SimpleValueImpl<short>::Write(BinaryWriter&) const;
template bool SimpleValueImpl<unsigned short>::Write(BinaryWriter&) const;
template bool SimpleValueImpl<LONG>::Write(BinaryWriter&) const;
template bool SimpleValueImpl<ULONG>::Write(BinaryWriter&) const;
template bool SimpleValueImpl<LONGLONG>::Write(BinaryWriter&) const;
template bool SimpleValueImpl<ULONGLONG>::Write(BinaryWriter&) const;
template bool SimpleValueImpl<bool>::Write(BinaryWriter&) const;

template <>
std::size_t StringValueImpl<char>::BinarySize() const {
    return 8 + value.size();
}

template <>
bool StringValueImpl<char>::Write(BinaryWriter& writer) const {
    writer.WriteU64(value.size());
    writer.WriteBytes(value.data(), value.size());
    return true;
}

template <>
std::size_t StringValueImpl<wchar_t>::BinarySize() const {
    // Characters above U+FFFF take a surrogate pair.
    std::size_t units = value.size();
    for (const wchar_t c : value) units += static_cast<std::uint32_t>(c) > 0xFFFF ? 1 : 0;
    return 8 + 2 * units;
}

template <>
bool StringValueImpl<wchar_t>::Write(BinaryWriter& writer) const {
    const std::optional<std::u16string> units = platform::WideToUtf16(value);
    if (!units) return false;
    writer.WriteU64(units->size());
    for (const char16_t unit : *units) writer.WriteU16(unit);
    return true;
}

bool BinaryValue::Write(BinaryWriter& writer) const {
    writer.WriteU64(value.size());
    writer.WriteBytes(value.data(), value.size());
    return true;
}

std::size_t ArrayValue::BinarySize() const {
    std::size_t size = 8;
    for (const ValuePtr& item : items) size += 4 + (item ? item->BinarySize() : 0);
    return size;
}

bool ArrayValue::Write(BinaryWriter& writer) const {
    writer.WriteU64(items.size());
    for (const ValuePtr& item : items) {
        if (!WriteTypedValue(writer, item)) return false;
    }
    return true;
}

std::size_t ContainerValue::BinarySize() const {
    std::size_t size = 8;
    for (const auto& [id, element] : elements) size += 8 + (element ? element->BinarySize() : 0);
    return size;
}

bool ContainerValue::Write(BinaryWriter& writer) const {
    writer.WriteU64(elements.size());
    for (const auto& [id, element] : elements) {
        writer.WriteU32(id);
        if (!WriteTypedValue(writer, element)) return false;
    }
    return true;
}

}  // namespace basalt::Serialization::StlDTree::detail
