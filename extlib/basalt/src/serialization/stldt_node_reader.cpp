// Reading the tree's nodes from received bytes: type codes, payloads and nesting are checked
// against what is left, and a node changes only when its whole payload was read.
#include "stldt_binary_reader.h"
#include "stldt_nodes.h"

#include "kernel/utf16.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <string>
#include <utility>

namespace basalt::Serialization::StlDTree::detail {
namespace {

// Smallest binary forms: an element is id, type code and a payload of at least one byte; an
// array item is a type code and such a payload.
constexpr std::size_t kMinElementSize = 4 + 4 + 1;
constexpr std::size_t kMinItemSize = 4 + 1;

// A new default value of a stored type code; empty for a code outside 1 to 14.
ValuePtr MakeValue(std::uint32_t code) {
    switch (static_cast<ValueType>(code)) {
        case ValueType::kChar:
            return boost::make_shared<SimpleValueImpl<char>>();
        case ValueType::kUChar:
            return boost::make_shared<SimpleValueImpl<unsigned char>>();
        case ValueType::kShort:
            return boost::make_shared<SimpleValueImpl<short>>();
        case ValueType::kUShort:
            return boost::make_shared<SimpleValueImpl<unsigned short>>();
        case ValueType::kLong:
            return boost::make_shared<SimpleValueImpl<LONG>>();
        case ValueType::kULong:
            return boost::make_shared<SimpleValueImpl<ULONG>>();
        case ValueType::kInt64:
            return boost::make_shared<SimpleValueImpl<LONGLONG>>();
        case ValueType::kUInt64:
            return boost::make_shared<SimpleValueImpl<ULONGLONG>>();
        case ValueType::kString:
            return boost::make_shared<StringValueImpl<char>>();
        case ValueType::kWString:
            return boost::make_shared<StringValueImpl<wchar_t>>();
        case ValueType::kBool:
            return boost::make_shared<SimpleValueImpl<bool>>();
        case ValueType::kBinary:
            return boost::make_shared<BinaryValue>();
        case ValueType::kArray:
            return boost::make_shared<ArrayValue>();
        case ValueType::kContainer:
            return boost::make_shared<ContainerValue>();
    }
    return {};
}

// Reads a type code and the payload of a new value of that type.
ValuePtr ReadTypedValue(BinaryReader& reader) {
    std::uint32_t code = 0;
    if (!reader.ReadU32(code)) return {};
    ValuePtr value = MakeValue(code);
    if (!value || !value->Read(reader)) return {};
    return value;
}

// One level of nesting for the reader's depth bound.
class DepthGuard {
public:
    explicit DepthGuard(BinaryReader& reader) : reader_(reader), entered_(reader.Enter()) {}
    ~DepthGuard() { reader_.Leave(); }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

    bool entered() const { return entered_; }

private:
    BinaryReader& reader_;
    bool entered_;
};

}  // namespace

template <class T>
bool SimpleValueImpl<T>::Read(BinaryReader& reader) {
    if constexpr (std::is_same_v<T, bool>) {
        std::uint8_t read = 0;
        if (!reader.ReadU8(read)) return false;
        value = read != 0;
    } else if constexpr (sizeof(T) == 1) {
        std::uint8_t read = 0;
        if (!reader.ReadU8(read)) return false;
        value = static_cast<T>(read);
    } else if constexpr (sizeof(T) == 2) {
        std::uint16_t read = 0;
        if (!reader.ReadU16(read)) return false;
        value = static_cast<T>(read);
    } else if constexpr (sizeof(T) == 4) {
        std::uint32_t read = 0;
        if (!reader.ReadU32(read)) return false;
        value = static_cast<T>(read);
    } else {
        std::uint64_t read = 0;
        if (!reader.ReadU64(read)) return false;
        value = static_cast<T>(read);
    }
    return true;
}

template bool SimpleValueImpl<char>::Read(BinaryReader&);
template bool SimpleValueImpl<unsigned char>::Read(BinaryReader&);
template bool SimpleValueImpl<short>::Read(BinaryReader&);
template bool SimpleValueImpl<unsigned short>::Read(BinaryReader&);
template bool SimpleValueImpl<LONG>::Read(BinaryReader&);
template bool SimpleValueImpl<ULONG>::Read(BinaryReader&);
template bool SimpleValueImpl<LONGLONG>::Read(BinaryReader&);
template bool SimpleValueImpl<ULONGLONG>::Read(BinaryReader&);
template bool SimpleValueImpl<bool>::Read(BinaryReader&);

template <>
bool StringValueImpl<char>::Read(BinaryReader& reader) {
    std::size_t length = 0;
    if (!reader.ReadCount(1, length)) return false;
    std::string read(length, '\0');
    if (!reader.ReadBytes(read.data(), length)) return false;
    value.swap(read);
    return true;
}

template <>
bool StringValueImpl<wchar_t>::Read(BinaryReader& reader) {
    std::size_t length = 0;
    if (!reader.ReadCount(2, length)) return false;
    std::u16string units(length, u'\0');
    for (char16_t& unit : units) {
        std::uint16_t read = 0;
        if (!reader.ReadU16(read)) return false;
        unit = read;
    }
    value = platform::Utf16ToWide(units);
    return true;
}

bool BinaryValue::Read(BinaryReader& reader) {
    std::size_t length = 0;
    if (!reader.ReadCount(1, length)) return false;
    value_type read(length);
    if (!reader.ReadBytes(read.data(), length)) return false;
    value.swap(read);
    return true;
}

bool ArrayValue::Read(BinaryReader& reader) {
    const DepthGuard guard(reader);
    if (!guard.entered()) return false;
    std::size_t count = 0;
    if (!reader.ReadCount(kMinItemSize, count)) return false;
    std::vector<ValuePtr> read;
    read.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        ValuePtr item = ReadTypedValue(reader);
        if (!item) return false;
        read.push_back(std::move(item));
    }
    items.swap(read);
    return true;
}

bool ContainerValue::Read(BinaryReader& reader) {
    const DepthGuard guard(reader);
    if (!guard.entered()) return false;
    std::size_t count = 0;
    if (!reader.ReadCount(kMinElementSize, count)) return false;
    std::map<std::uint32_t, ValuePtr> read;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t id = 0;
        if (!reader.ReadU32(id)) return false;
        ValuePtr element = ReadTypedValue(reader);
        if (!element) return false;
        // A later element with the same id replaces the earlier one.
        read.insert_or_assign(id, std::move(element));
    }
    elements.swap(read);
    return true;
}

}  // namespace basalt::Serialization::StlDTree::detail
