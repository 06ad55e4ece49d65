// The in-memory tree: its nodes, the views over them, the factories, and the binary form
// (big-endian; 8-byte counts and lengths, 4-byte tag ids and type codes).
#include "stldt_container_impl.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <boost/smart_ptr/make_shared.hpp>

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "kernel/utf16.h"

namespace basalt::Serialization::StlDTree {
namespace {

// Keeps typed values in a tree of shared nodes and converts the whole tree to and from big-endian
// bytes. Containers map tag ids to nodes and arrays hold nodes by index; ContainerImpl and
// ArrayImpl are views that share a node, so a write through a view changes the tree. Putting a
// value stores a fresh node, and getting one checks the node's type code before casting. Writing
// descends from GetBinary through each node's Write; reading descends from
// CreateContainerFromBinary through Read and MakeValue. Errors thrown here carry this path and a
// number from Line.
constexpr const char* kFile = "extlib/basalt/src/serialization/stldt_container_impl";

// The source lines that the errors of each operation carry.
enum Line : int {
    // Numbers, texts and bytes have one number per type, used both for a missing element and for a
    // wrong type; the error's kind tells the two apart.
    kContainerGetChar = 950,
    kContainerGetUChar = 951,
    kContainerGetShort = 952,
    kContainerGetUShort = 953,
    kContainerGetLong = 954,
    kContainerGetULong = 955,
    kContainerGetInt64 = 956,
    kContainerGetUInt64 = 957,
    kContainerGetBool = 958,
    kContainerGetString = 959,
    kContainerGetWString = 962,
    kContainerGetBinary = 965,
    // Arrays and containers have separate numbers for missing and wrong type, and again for the
    // const and non-const getters. The numbers are fixed values passed into the errors, so moving
    // code in this file does not change what is reported.
    kContainerGetConstArrayNotFound = 982,
    kContainerGetConstArrayInvalidType = 984,
    kContainerGetArrayNotFound = 994,
    kContainerGetArrayInvalidType = 996,
    kContainerGetConstContainerNotFound = 1015,
    kContainerGetConstContainerInvalidType = 1017,
    kContainerGetContainerNotFound = 1027,
    kContainerGetContainerInvalidType = 1029,
    kArraySetOutOfRange = 1086,
    kArrayCreateArrayOutOfRange = 1090,
    kArrayCreateContainerOutOfRange = 1094,
    kArrayGetChar = 1102,
    kArrayGetUChar = 1103,
    kArrayGetShort = 1104,
    kArrayGetUShort = 1105,
    kArrayGetLong = 1106,
    kArrayGetULong = 1107,
    kArrayGetInt64 = 1108,
    kArrayGetUInt64 = 1109,
    kArrayGetBool = 1110,
    kArrayGetString = 1111,
    kArrayGetWString = 1114,
    kArrayGetBinary = 1117,
    kArrayGetConstArrayNotFound = 1134,
    kArrayGetConstArrayInvalidType = 1136,
    kArrayGetArrayNotFound = 1146,
    kArrayGetArrayInvalidType = 1148,
    kArrayGetConstContainerNotFound = 1167,
    kArrayGetConstContainerInvalidType = 1169,
    kArrayGetContainerNotFound = 1179,
    kArrayGetContainerInvalidType = 1181,
    kReadFailed = 1193,
};

using detail::ArrayValue;
using detail::BinaryReader;
using detail::BinaryValue;
using detail::BinaryWriter;
using detail::ContainerValue;
using detail::SimpleValueImpl;
using detail::StringValueImpl;
using detail::Value;
using detail::ValuePtr;

// Smallest binary forms: an element is id, type code and a payload of at least one byte; an
// array item is a type code and such a payload.
constexpr std::size_t kMinElementSize = 4 + 4 + 1;
// Serves as the divisor in ReadCount: with 100 bytes left, an array may announce at most 20 items.
// This keeps the reserve in ArrayValue::Read in proportion to the input.
constexpr std::size_t kMinItemSize = 4 + 1;

// A new default value of a stored type code; empty for a code outside 1 to 14.
ValuePtr MakeValue(std::uint32_t code) {
    // The code alone decides which Read parses the payload that follows. A new value type needs a
    // case here as well as a node class whose TypeCode matches it, or trees holding it can be
    // written but not read back.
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
    // Codes that match no case end here, and ReadTypedValue turns the empty pointer into a failed
    // read. Payloads carry no overall length, so an unknown value cannot be skipped.
    return {};
}

// Reads a type code and the payload of a new value of that type.
ValuePtr ReadTypedValue(BinaryReader& reader) {
    std::uint32_t code = 0;
    if (!reader.ReadU32(code)) return {};
    ValuePtr value = MakeValue(code);
    // For arrays and containers this call recurses, since their Read comes back here for each
    // child. A value whose payload fails is dropped, so callers get either a complete value or an
    // empty pointer.
    if (!value || !value->Read(reader)) return {};
    return value;
}

// Mirrors ReadTypedValue: type code first, then payload. An empty pointer has no type code to
// write, so one unset array slot makes the write of the whole tree fail.
bool WriteTypedValue(BinaryWriter& writer, const ValuePtr& value) {
    if (!value) return false;
    writer.WriteU32(static_cast<std::uint32_t>(value->TypeCode()));
    return value->Write(writer);
}

// One level of nesting for the reader's depth bound.
class DepthGuard {
public:
    // Enter counts the level even when it refuses it, so entered() has to be checked before
    // reading on. The root takes level 1; with kMaxDepth at 256, the 257th nested level is
    // refused.
    explicit DepthGuard(BinaryReader& reader) : reader_(reader), entered_(reader.Enter()) {}
    // Leaves without looking at entered_, because a refused Enter has also raised the depth.
    // Skipping it in that case would leave the count one too high.
    ~DepthGuard() { reader_.Leave(); }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

    bool entered() const { return entered_; }

private:
    BinaryReader& reader_;
    bool entered_;
};

// The index as the 32-bit index of an error.
std::uint32_t ErrorIndex(std::size_t index) {
    // Clamps instead of truncating: an index of 0x100000002 is reported as 0xFFFFFFFF, where a
    // plain cast would report 2.
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(index, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

namespace detail {

void BinaryWriter::WriteU16(std::uint16_t value) {
    // The casts keep the low 8 bits of each shifted value, so 0x1234 is stored as 0x12, 0x34.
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
    // Takes the lowest byte on each round and stores it from the end forwards, which leaves the
    // highest byte at index 0.
    for (int i = 7; i >= 0; --i, value >>= 8) bytes[i] = static_cast<char>(value);
    out_.insert(out_.end(), bytes, bytes + sizeof(bytes));
}

void BinaryWriter::WriteBytes(const void* data, std::size_t size) {
    const char* first = static_cast<const char*>(data);
    out_.insert(out_.end(), first, first + size);
}

bool BinaryReader::ReadU8(std::uint8_t& value) {
    if (remaining() < 1) return false;
    value = data_[position_++];
    return true;
}

bool BinaryReader::ReadU16(std::uint16_t& value) {
    if (remaining() < 2) return false;
    const unsigned char* p = data_ + position_;
    // The bytes are widened to int before the shift, so 0x12, 0x34 gives 0x1234 on a host of
    // either byte order.
    value = static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    position_ += 2;
    return true;
}

bool BinaryReader::ReadU32(std::uint32_t& value) {
    if (remaining() < 4) return false;
    const unsigned char* p = data_ + position_;
    // Each byte becomes a 32-bit unsigned number before shifting; a first byte of 0x80 or more
    // shifted left by 24 as a signed int would reach the sign bit.
    value = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
            std::uint32_t{p[3]};
    position_ += 4;
    return true;
}

bool BinaryReader::ReadU64(std::uint64_t& value) {
    if (remaining() < 8) return false;
    const unsigned char* p = data_ + position_;
    std::uint64_t read = 0;
    // Every round moves the earlier bytes up by 8 bits and adds the next one, so the first byte
    // read ends in the top position.
    for (int i = 0; i < 8; ++i) read = (read << 8) | p[i];
    value = read;
    position_ += 8;
    return true;
}

// Reads an 8-byte count and accepts it only if that many items could still fit, which lets callers
// allocate by count before reading the items. min_item_size must not be zero. A rejected count has
// already been consumed, so the caller has to give up the read rather than retry.
bool BinaryReader::ReadCount(std::size_t min_item_size, std::size_t& count) {
    std::uint64_t announced = 0;
    if (!ReadU64(announced)) return false;
    // The division rounds down and cannot overflow, unlike a product of count and size. With 26
    // bytes left and a minimum of 9, the limit is 2. Passing the test also means the count fits
    // std::size_t.
    if (announced > remaining() / min_item_size) return false;
    count = static_cast<std::size_t>(announced);
    return true;
}

bool BinaryReader::ReadBytes(void* data, std::size_t size) {
    if (remaining() < size) return false;
    // An empty vector may hand over a null pointer, so nothing is copied for size 0 and the read
    // still succeeds.
    if (size > 0) std::copy_n(data_ + position_, size, static_cast<unsigned char*>(data));
    position_ += size;
    return true;
}

// Picks the width from sizeof(T) at compile time. Signed numbers go through the unsigned type of
// the same width and keep their two's complement bits: a short of -2 is written as FF FE.
template <class T>
bool SimpleValueImpl<T>::Write(BinaryWriter& writer) const {
    // Tested ahead of the size branches because bool also matches sizeof(T) == 1, and its byte is
    // to be exactly 0 or 1.
    if constexpr (std::is_same_v<T, bool>) {
        writer.WriteU8(value ? 1 : 0);
    } else if constexpr (sizeof(T) == 1) {
        writer.WriteU8(static_cast<std::uint8_t>(value));
    } else if constexpr (sizeof(T) == 2) {
        writer.WriteU16(static_cast<std::uint16_t>(value));
    } else if constexpr (sizeof(T) == 4) {
        writer.WriteU32(static_cast<std::uint32_t>(value));
    } else {
        // Stops the build for a type of any other width instead of writing it as 8 bytes.
        static_assert(sizeof(T) == 8);
        writer.WriteU64(static_cast<std::uint64_t>(value));
    }
    return true;
}

// Uses the same width choice as Write, so the two must change together. The member is assigned
// after the read has succeeded, and a short input leaves it alone.
template <class T>
bool SimpleValueImpl<T>::Read(BinaryReader& reader) {
    if constexpr (std::is_same_v<T, bool>) {
        std::uint8_t read = 0;
        if (!reader.ReadU8(read)) return false;
        // Accepts any nonzero byte as true, so a stored 5 reads as true and is written back as 1.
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

// The member templates above are defined in this source file, so a type needs an instantiation
// here for other source files to link against them.
template class SimpleValueImpl<char>;
template class SimpleValueImpl<unsigned char>;
template class SimpleValueImpl<short>;
template class SimpleValueImpl<unsigned short>;
template class SimpleValueImpl<LONG>;
template class SimpleValueImpl<ULONG>;
template class SimpleValueImpl<LONGLONG>;
template class SimpleValueImpl<ULONGLONG>;
template class SimpleValueImpl<bool>;

template <>
std::size_t StringValueImpl<char>::BinarySize() const {
    // Eight bytes of length plus one per char, with no terminator: "abc" takes 11.
    return 8 + value.size();
}

template <>
bool StringValueImpl<char>::Write(BinaryWriter& writer) const {
    // The explicit length lets a text contain NUL characters and come back whole.
    writer.WriteU64(value.size());
    writer.WriteBytes(value.data(), value.size());
    return true;
}

template <>
bool StringValueImpl<char>::Read(BinaryReader& reader) {
    std::size_t length = 0;
    // With a minimum of one byte per char, the length cannot exceed what is left, so the
    // allocation below is limited by the input size.
    if (!reader.ReadCount(1, length)) return false;
    std::string read(length, '\0');
    if (!reader.ReadBytes(read.data(), length)) return false;
    // Swapping as the last step keeps the previous text if any earlier step fails.
    value.swap(read);
    return true;
}

template <>
std::size_t StringValueImpl<wchar_t>::BinarySize() const {
    // Characters above U+FFFF take a surrogate pair.
    std::size_t units = value.size();
    // Must count as Write encodes, in UTF-16 units rather than characters. For "a" followed by
    // U+1F600 there are 2 characters but 3 units, so the size is 8 + 2 * 3 = 14.
    for (const wchar_t c : value) units += static_cast<std::uint32_t>(c) > 0xFFFF ? 1 : 0;
    return 8 + 2 * units;
}

template <>
bool StringValueImpl<wchar_t>::Write(BinaryWriter& writer) const {
    const std::optional<std::u16string> units = platform::WideToUtf16(value);
    // A text that has no UTF-16 form fails before its length is written. Its type code is already
    // in the output by then, and GetBinary discards that.
    if (!units) return false;
    writer.WriteU64(units->size());
    for (const char16_t unit : *units) writer.WriteU16(unit);
    return true;
}

template <>
bool StringValueImpl<wchar_t>::Read(BinaryReader& reader) {
    std::size_t length = 0;
    // The length counts 16-bit units, hence the minimum of 2 bytes each. After this check the
    // bytes for all the units are known to be present.
    if (!reader.ReadCount(2, length)) return false;
    std::u16string units(length, u'\0');
    for (char16_t& unit : units) {
        std::uint16_t read = 0;
        if (!reader.ReadU16(read)) return false;
        unit = read;
    }
    // Conversion happens once all units are collected, because a surrogate pair spans two of them.
    value = platform::Utf16ToWide(units);
    return true;
}

bool BinaryValue::Write(BinaryWriter& writer) const {
    // Same layout as a narrow text: length, then bytes. Only the type code in front tells the two
    // apart.
    writer.WriteU64(value.size());
    writer.WriteBytes(value.data(), value.size());
    return true;
}

bool BinaryValue::Read(BinaryReader& reader) {
    std::size_t length = 0;
    if (!reader.ReadCount(1, length)) return false;
    // The length has been checked against the remaining bytes, so this allocation cannot outgrow
    // the input.
    value_type read(length);
    if (!reader.ReadBytes(read.data(), length)) return false;
    value.swap(read);
    return true;
}

std::size_t ArrayValue::BinarySize() const {
    std::size_t size = 8;
    // Each item costs 4 bytes for its type code plus its payload. An array of two unsigned shorts
    // takes 8 + 2 * (4 + 2) = 20 bytes. An empty slot counts only the 4, which does no harm
    // because Write fails on it.
    for (const ValuePtr& item : items) size += 4 + (item ? item->BinarySize() : 0);
    return size;
}

bool ArrayValue::Write(BinaryWriter& writer) const {
    writer.WriteU64(items.size());
    for (const ValuePtr& item : items) {
        // Stops at the first item that cannot be written and leaves the earlier bytes in the
        // writer; undoing them is up to GetBinary.
        if (!WriteTypedValue(writer, item)) return false;
    }
    return true;
}

bool ArrayValue::Read(BinaryReader& reader) {
    // Lives until the method returns, so the depth also covers the nested arrays and containers
    // read in the loop and drops again on each early return.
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
    // Items collect in a local vector first, so a failure halfway leaves the node's old items in
    // place.
    items.swap(read);
    return true;
}

std::size_t ContainerValue::BinarySize() const {
    std::size_t size = 8;
    // The 8 bytes per element are the 4-byte tag id and the 4-byte type code; the leading 8 are
    // the element count.
    for (const auto& [id, element] : elements) size += 8 + (element ? element->BinarySize() : 0);
    return size;
}

bool ContainerValue::Write(BinaryWriter& writer) const {
    writer.WriteU64(elements.size());
    // The map yields ids in ascending order, so the bytes do not depend on the order in which
    // elements were put.
    for (const auto& [id, element] : elements) {
        writer.WriteU32(id);
        if (!WriteTypedValue(writer, element)) return false;
    }
    return true;
}

bool ContainerValue::Read(BinaryReader& reader) {
    // Containers and arrays share one depth count, so alternating between them does not get past
    // the limit.
    const DepthGuard guard(reader);
    if (!guard.entered()) return false;
    std::size_t count = 0;
    // The count covers elements in the input, duplicates included. Two entries with id 7 read as
    // one element, and writing the tree again gives a count of 1.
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

}  // namespace detail

// ---- ContainerImpl

ContainerImpl::ContainerImpl(boost::shared_ptr<ContainerValue> node) : node_(std::move(node)) {}

// Looks at the id alone, whatever the type of the element, so a Get can still throw for a wrong
// type after this returns true.
bool ContainerImpl::HasElement(const Tag& tag) const { return node_->elements.count(tag.id) != 0; }

// Replaces the whole node instead of changing it, so an element may change type from one Put to
// the next. Array or container views taken from the old element keep their node alive, but that
// node no longer belongs to the tree.
template <class Node>
void ContainerImpl::PutValue(const Tag& tag, const typename Node::value_type& value) {
    ValuePtr element = boost::make_shared<Node>(value);
    node_->elements.insert_or_assign(tag.id, std::move(element));
}

// Shared lookup behind all the getters. A missing element and an empty pointer are both reported
// as not found; a type code other than Node::kType is an invalid type. There is no conversion
// between types, not even to a wider number.
template <class Node>
boost::shared_ptr<Node> ContainerImpl::Find(const Tag& tag, int not_found_line,
                                            int invalid_type_line) const {
    const auto found = node_->elements.find(tag.id);
    if (found == node_->elements.end() || !found->second) {
        throw ContainerElementAccessError(tag, kElementNotFound, kFile, not_found_line);
    }
    if (found->second->TypeCode() != Node::kType) {
        throw ContainerElementAccessError(tag, kElementInvalidType, kFile, invalid_type_line);
    }
    // The static cast depends on the comparison above, so every node class needs a type code of
    // its own.
    return boost::static_pointer_cast<Node>(found->second);
}

// Copies the value out. When Find throws, the caller's variable keeps its old content.
template <class Node>
void ContainerImpl::GetValue(const Tag& tag, typename Node::value_type& value, int line) const {
    value = Find<Node>(tag, line, line)->value;
}

// The argument's static type picks the overload and with it the stored type code. A value put as
// unsigned short must be read as unsigned short; asking for a short or a LONG raises
// kElementInvalidType.
void ContainerImpl::Put(const Tag& tag, const std::vector<unsigned char>& value) {
    PutValue<BinaryValue>(tag, value);
}
void ContainerImpl::Put(const Tag& tag, bool value) { PutValue<SimpleValueImpl<bool>>(tag, value); }
void ContainerImpl::Put(const Tag& tag, const std::wstring& value) {
    PutValue<StringValueImpl<wchar_t>>(tag, value);
}
void ContainerImpl::Put(const Tag& tag, const std::string& value) {
    PutValue<StringValueImpl<char>>(tag, value);
}
void ContainerImpl::Put(const Tag& tag, ULONGLONG value) {
    PutValue<SimpleValueImpl<ULONGLONG>>(tag, value);
}
void ContainerImpl::Put(const Tag& tag, LONGLONG value) {
    PutValue<SimpleValueImpl<LONGLONG>>(tag, value);
}
void ContainerImpl::Put(const Tag& tag, ULONG value) {
    PutValue<SimpleValueImpl<ULONG>>(tag, value);
}
void ContainerImpl::Put(const Tag& tag, LONG value) { PutValue<SimpleValueImpl<LONG>>(tag, value); }
void ContainerImpl::Put(const Tag& tag, unsigned short value) {
    PutValue<SimpleValueImpl<unsigned short>>(tag, value);
}
void ContainerImpl::Put(const Tag& tag, short value) {
    PutValue<SimpleValueImpl<short>>(tag, value);
}
void ContainerImpl::Put(const Tag& tag, char value) { PutValue<SimpleValueImpl<char>>(tag, value); }
void ContainerImpl::Put(const Tag& tag, unsigned char value) {
    PutValue<SimpleValueImpl<unsigned char>>(tag, value);
}

// A version is stored as an ordinary array of two unsigned shorts, so 3.7 becomes the items 3 and
// 7. The casts pin the overload of Set and so the stored type.
void ContainerImpl::PutVersion(const Tag& tag, const VersionInfo& version) {
    const boost::shared_ptr<IArray> array = CreateArray(tag, 2);
    array->Set(0, static_cast<unsigned short>(version.major));
    array->Set(1, static_cast<unsigned short>(version.minor));
}

void ContainerImpl::Get(const Tag& tag, std::vector<unsigned char>& value) const {
    GetValue<BinaryValue>(tag, value, kContainerGetBinary);
}
void ContainerImpl::Get(const Tag& tag, bool& value) const {
    GetValue<SimpleValueImpl<bool>>(tag, value, kContainerGetBool);
}
void ContainerImpl::Get(const Tag& tag, std::wstring& value) const {
    GetValue<StringValueImpl<wchar_t>>(tag, value, kContainerGetWString);
}
void ContainerImpl::Get(const Tag& tag, std::string& value) const {
    GetValue<StringValueImpl<char>>(tag, value, kContainerGetString);
}
void ContainerImpl::Get(const Tag& tag, ULONGLONG& value) const {
    GetValue<SimpleValueImpl<ULONGLONG>>(tag, value, kContainerGetUInt64);
}
void ContainerImpl::Get(const Tag& tag, LONGLONG& value) const {
    GetValue<SimpleValueImpl<LONGLONG>>(tag, value, kContainerGetInt64);
}
void ContainerImpl::Get(const Tag& tag, ULONG& value) const {
    GetValue<SimpleValueImpl<ULONG>>(tag, value, kContainerGetULong);
}
void ContainerImpl::Get(const Tag& tag, LONG& value) const {
    GetValue<SimpleValueImpl<LONG>>(tag, value, kContainerGetLong);
}
void ContainerImpl::Get(const Tag& tag, unsigned short& value) const {
    GetValue<SimpleValueImpl<unsigned short>>(tag, value, kContainerGetUShort);
}
void ContainerImpl::Get(const Tag& tag, short& value) const {
    GetValue<SimpleValueImpl<short>>(tag, value, kContainerGetShort);
}
void ContainerImpl::Get(const Tag& tag, char& value) const {
    GetValue<SimpleValueImpl<char>>(tag, value, kContainerGetChar);
}
void ContainerImpl::Get(const Tag& tag, unsigned char& value) const {
    GetValue<SimpleValueImpl<unsigned char>>(tag, value, kContainerGetUChar);
}

void ContainerImpl::GetVersion(const Tag& tag, VersionInfo& version) const {
    // Being const, this method uses the const GetArray, so a missing version carries that getter's
    // numbers. Items after the second are ignored.
    const boost::shared_ptr<const IArray> array = GetArray(tag);
    // Both parts are read into a local first, so a missing or mistyped minor leaves the caller's
    // version unchanged.
    VersionInfo read;
    array->Get(0, read.major);
    array->Get(1, read.minor);
    version = read;
}

boost::shared_ptr<IArray> ContainerImpl::CreateArray(const Tag& tag, std::size_t count) {
    auto array = boost::make_shared<ArrayValue>(count);
    // The map takes its copy of the pointer before the move below; swapping the two steps would
    // store an empty element. Any earlier element under the id is replaced.
    node_->elements.insert_or_assign(tag.id, array);
    return boost::make_shared<ArrayImpl>(std::move(array));
}

// The view shares the stored node, so items set through it appear in this container. Its own
// reference keeps the node usable even after the element is replaced.
boost::shared_ptr<IArray> ContainerImpl::GetArray(const Tag& tag) {
    return boost::make_shared<ArrayImpl>(
        Find<ArrayValue>(tag, kContainerGetArrayNotFound, kContainerGetArrayInvalidType));
}

// Copies no items either: the const is on the returned interface, and later changes made through
// other views are visible here.
boost::shared_ptr<const IArray> ContainerImpl::GetArray(const Tag& tag) const {
    return boost::make_shared<ArrayImpl>(
        Find<ArrayValue>(tag, kContainerGetConstArrayNotFound, kContainerGetConstArrayInvalidType));
}

boost::shared_ptr<IContainer> ContainerImpl::CreateContainer(const Tag& tag) {
    auto container = boost::make_shared<ContainerValue>();
    // Stores the new container while it is still empty; elements put through the returned view
    // reach the tree without a further call.
    node_->elements.insert_or_assign(tag.id, container);
    return boost::make_shared<ContainerImpl>(std::move(container));
}

boost::shared_ptr<IContainer> ContainerImpl::GetContainer(const Tag& tag) {
    return boost::make_shared<ContainerImpl>(Find<ContainerValue>(
        tag, kContainerGetContainerNotFound, kContainerGetContainerInvalidType));
}

boost::shared_ptr<const IContainer> ContainerImpl::GetContainer(const Tag& tag) const {
    return boost::make_shared<ContainerImpl>(Find<ContainerValue>(
        tag, kContainerGetConstContainerNotFound, kContainerGetConstContainerInvalidType));
}

// Serializes this container's node, so calling it on a nested view gives that subtree as a root of
// its own, without its tag id or type code. Without append the bytes are built apart and swapped
// in, so a failure leaves out untouched.
bool ContainerImpl::GetBinary(std::vector<char>& out, bool append) const {
    const std::size_t size = node_->BinarySize();
    if (!append) {
        std::vector<char> bytes;
        bytes.reserve(size);
        BinaryWriter writer(bytes);
        if (!node_->Write(writer)) return false;
        out.swap(bytes);
        return true;
    }
    // A failed write leaves the caller's bytes as they were, without a partial tail.
    const std::size_t previous_size = out.size();
    // Reserves for the whole tree up front so that the many small inserts need not regrow the
    // vector.
    out.reserve(previous_size + size);
    BinaryWriter writer(out);
    if (node_->Write(writer)) return true;
    out.resize(previous_size);
    return false;
}

// ---- ArrayImpl

ArrayImpl::ArrayImpl(boost::shared_ptr<ArrayValue> node) : node_(std::move(node)) {}

std::size_t ArrayImpl::Size() const { return node_->items.size(); }

// Finds the place for a store, so unlike Find it accepts a slot that is still empty. The reference
// points into the items vector and must be used before that vector is changed in size or swapped.
ValuePtr& ArrayImpl::Slot(std::size_t index, int line) {
    if (index >= node_->items.size()) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementNotFound, kFile, line);
    }
    return node_->items[index];
}

template <class Node>
void ArrayImpl::SetValue(std::size_t index, const typename Node::value_type& value) {
    // Arrays do not grow on Set: for 2 items, index 2 already throws. The check precedes the
    // allocation, and a failed call changes nothing.
    ValuePtr& slot = Slot(index, kArraySetOutOfRange);
    slot = boost::make_shared<Node>(value);
}

template <class Node>
boost::shared_ptr<Node> ArrayImpl::Find(std::size_t index, int not_found_line,
                                        int invalid_type_line) const {
    // An index past the end and a slot never filled give the same not-found error, with the index
    // clamped by ErrorIndex. The bounds test has to come first because the second operand indexes
    // the vector.
    if (index >= node_->items.size() || !node_->items[index]) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementNotFound, kFile, not_found_line);
    }
    const ValuePtr& item = node_->items[index];
    // Compares the type of this one item; items of an array may differ in type from each other.
    if (item->TypeCode() != Node::kType) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementInvalidType, kFile,
                                      invalid_type_line);
    }
    return boost::static_pointer_cast<Node>(item);
}

template <class Node>
void ArrayImpl::GetValue(std::size_t index, typename Node::value_type& value, int line) const {
    value = Find<Node>(index, line, line)->value;
}

// As with Put, the overload fixes the stored type, and setting a slot again may change its type.
void ArrayImpl::Set(std::size_t index, const std::vector<unsigned char>& value) {
    SetValue<BinaryValue>(index, value);
}
void ArrayImpl::Set(std::size_t index, bool value) {
    SetValue<SimpleValueImpl<bool>>(index, value);
}
void ArrayImpl::Set(std::size_t index, const std::wstring& value) {
    SetValue<StringValueImpl<wchar_t>>(index, value);
}
void ArrayImpl::Set(std::size_t index, const std::string& value) {
    SetValue<StringValueImpl<char>>(index, value);
}
void ArrayImpl::Set(std::size_t index, ULONGLONG value) {
    SetValue<SimpleValueImpl<ULONGLONG>>(index, value);
}
void ArrayImpl::Set(std::size_t index, LONGLONG value) {
    SetValue<SimpleValueImpl<LONGLONG>>(index, value);
}
void ArrayImpl::Set(std::size_t index, ULONG value) {
    SetValue<SimpleValueImpl<ULONG>>(index, value);
}
void ArrayImpl::Set(std::size_t index, LONG value) {
    SetValue<SimpleValueImpl<LONG>>(index, value);
}
void ArrayImpl::Set(std::size_t index, unsigned short value) {
    SetValue<SimpleValueImpl<unsigned short>>(index, value);
}
void ArrayImpl::Set(std::size_t index, short value) {
    SetValue<SimpleValueImpl<short>>(index, value);
}
void ArrayImpl::Set(std::size_t index, char value) {
    SetValue<SimpleValueImpl<char>>(index, value);
}
void ArrayImpl::Set(std::size_t index, unsigned char value) {
    SetValue<SimpleValueImpl<unsigned char>>(index, value);
}

void ArrayImpl::Get(std::size_t index, std::vector<unsigned char>& value) const {
    GetValue<BinaryValue>(index, value, kArrayGetBinary);
}
void ArrayImpl::Get(std::size_t index, bool& value) const {
    GetValue<SimpleValueImpl<bool>>(index, value, kArrayGetBool);
}
void ArrayImpl::Get(std::size_t index, std::wstring& value) const {
    GetValue<StringValueImpl<wchar_t>>(index, value, kArrayGetWString);
}
void ArrayImpl::Get(std::size_t index, std::string& value) const {
    GetValue<StringValueImpl<char>>(index, value, kArrayGetString);
}
void ArrayImpl::Get(std::size_t index, ULONGLONG& value) const {
    GetValue<SimpleValueImpl<ULONGLONG>>(index, value, kArrayGetUInt64);
}
void ArrayImpl::Get(std::size_t index, LONGLONG& value) const {
    GetValue<SimpleValueImpl<LONGLONG>>(index, value, kArrayGetInt64);
}
void ArrayImpl::Get(std::size_t index, ULONG& value) const {
    GetValue<SimpleValueImpl<ULONG>>(index, value, kArrayGetULong);
}
void ArrayImpl::Get(std::size_t index, LONG& value) const {
    GetValue<SimpleValueImpl<LONG>>(index, value, kArrayGetLong);
}
void ArrayImpl::Get(std::size_t index, unsigned short& value) const {
    GetValue<SimpleValueImpl<unsigned short>>(index, value, kArrayGetUShort);
}
void ArrayImpl::Get(std::size_t index, short& value) const {
    GetValue<SimpleValueImpl<short>>(index, value, kArrayGetShort);
}
void ArrayImpl::Get(std::size_t index, char& value) const {
    GetValue<SimpleValueImpl<char>>(index, value, kArrayGetChar);
}
void ArrayImpl::Get(std::size_t index, unsigned char& value) const {
    GetValue<SimpleValueImpl<unsigned char>>(index, value, kArrayGetUChar);
}

boost::shared_ptr<IArray> ArrayImpl::CreateArray(std::size_t index, std::size_t count) {
    // Resolving the slot first means a bad index throws before any node is made.
    ValuePtr& slot = Slot(index, kArrayCreateArrayOutOfRange);
    auto array = boost::make_shared<ArrayValue>(count);
    // The slot and the returned view share one node. The copy must come before the move below,
    // which empties the local pointer.
    slot = array;
    return boost::make_shared<ArrayImpl>(std::move(array));
}

boost::shared_ptr<IArray> ArrayImpl::GetArray(std::size_t index) {
    return boost::make_shared<ArrayImpl>(
        Find<ArrayValue>(index, kArrayGetArrayNotFound, kArrayGetArrayInvalidType));
}

boost::shared_ptr<const IArray> ArrayImpl::GetArray(std::size_t index) const {
    return boost::make_shared<ArrayImpl>(
        Find<ArrayValue>(index, kArrayGetConstArrayNotFound, kArrayGetConstArrayInvalidType));
}

boost::shared_ptr<IContainer> ArrayImpl::CreateContainer(std::size_t index) {
    ValuePtr& slot = Slot(index, kArrayCreateContainerOutOfRange);
    auto container = boost::make_shared<ContainerValue>();
    // Replaces whatever the slot held; views of the former value keep their node, detached from
    // this array.
    slot = container;
    return boost::make_shared<ContainerImpl>(std::move(container));
}

boost::shared_ptr<IContainer> ArrayImpl::GetContainer(std::size_t index) {
    return boost::make_shared<ContainerImpl>(
        Find<ContainerValue>(index, kArrayGetContainerNotFound, kArrayGetContainerInvalidType));
}

boost::shared_ptr<const IContainer> ArrayImpl::GetContainer(std::size_t index) const {
    return boost::make_shared<ContainerImpl>(Find<ContainerValue>(
        index, kArrayGetConstContainerNotFound, kArrayGetConstContainerInvalidType));
}

// ---- Factories

boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>> CreateContainer() {
    // The view holds the only reference to the new root, so the root lives as long as this view or
    // another made from it does.
    return boost::make_shared<ContainerImpl>(boost::make_shared<ContainerValue>());
}

boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>> CreateContainerFromBinary(
    const void* data, std::size_t size) {
    auto root = boost::make_shared<ContainerValue>();
    // A null pointer counts as empty input. That fails like any input under 8 bytes, since even an
    // empty container needs its count: eight zero bytes are the smallest valid form.
    BinaryReader reader(static_cast<const unsigned char*>(data), data ? size : 0);
    // The root is read directly, without a type code in front, which matches what GetBinary
    // writes. Bytes after the root's last element are not looked at. Values are copied into the
    // nodes, so the caller may free the input afterwards.
    if (!root->Read(reader)) throw InvalidDataError(kFile, kReadFailed);
    return boost::make_shared<ContainerImpl>(std::move(root));
}

boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>> CreateContainerFromRange(
    const void* first, const void* last) {
    const auto* begin = static_cast<const unsigned char*>(first);
    const auto* end = static_cast<const unsigned char*>(last);
    // A null first pointer, or a last not after first, gives size 0, so it ends in
    // InvalidDataError rather than an empty tree.
    return CreateContainerFromBinary(begin, begin && end > begin ? end - begin : 0);
}

}  // namespace basalt::Serialization::StlDTree
