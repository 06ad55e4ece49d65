// The in-memory tree's nodes (typed values, arrays, containers), the views that implement
// IContainer and IArray over them, and the big-endian reader and writer of the binary form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "basalt/serialization/container.h"

namespace basalt::Serialization::StlDTree {
namespace detail {

// Deepest nesting of arrays and containers that the reader accepts (the root counts as 1).
inline constexpr unsigned kMaxDepth = 256;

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

// The stored type code of each value type.
template <class T>
struct ValueTypeOf;
template <>
struct ValueTypeOf<char> : std::integral_constant<ValueType, ValueType::kChar> {};
template <>
struct ValueTypeOf<unsigned char> : std::integral_constant<ValueType, ValueType::kUChar> {};
template <>
struct ValueTypeOf<short> : std::integral_constant<ValueType, ValueType::kShort> {};
template <>
struct ValueTypeOf<unsigned short> : std::integral_constant<ValueType, ValueType::kUShort> {};
template <>
struct ValueTypeOf<LONG> : std::integral_constant<ValueType, ValueType::kLong> {};
template <>
struct ValueTypeOf<ULONG> : std::integral_constant<ValueType, ValueType::kULong> {};
template <>
struct ValueTypeOf<LONGLONG> : std::integral_constant<ValueType, ValueType::kInt64> {};
template <>
struct ValueTypeOf<ULONGLONG> : std::integral_constant<ValueType, ValueType::kUInt64> {};
template <>
struct ValueTypeOf<bool> : std::integral_constant<ValueType, ValueType::kBool> {};
template <>
struct ValueTypeOf<std::string> : std::integral_constant<ValueType, ValueType::kString> {};
template <>
struct ValueTypeOf<std::wstring> : std::integral_constant<ValueType, ValueType::kWString> {};

// A node of the tree.
class Value {
public:
    virtual ~Value() = default;
    virtual ValueType TypeCode() const = 0;
    // Bytes of the payload in the binary form.
    virtual std::size_t BinarySize() const = 0;
    // Appends the payload; false when the value has no binary form.
    virtual bool Write(BinaryWriter& writer) const = 0;
    // Reads a payload into the value; false on malformed input, the value then unchanged.
    virtual bool Read(BinaryReader& reader) = 0;
};

using ValuePtr = boost::shared_ptr<Value>;

// One integer or bool.
template <class T>
class SimpleValueImpl final : public Value {
public:
    using value_type = T;
    static constexpr ValueType kType = ValueTypeOf<T>::value;

    SimpleValueImpl() = default;
    explicit SimpleValueImpl(T v) : value(v) {}

    ValueType TypeCode() const override { return kType; }
    std::size_t BinarySize() const override { return sizeof(T); }
    bool Write(BinaryWriter& writer) const override;
    bool Read(BinaryReader& reader) override;

    T value{};
};

// A narrow string (bytes as held) or a wide string (UTF-16 code units).
template <class Char>
class StringValueImpl final : public Value {
public:
    using value_type = std::basic_string<Char>;
    static constexpr ValueType kType = ValueTypeOf<value_type>::value;

    StringValueImpl() = default;
    explicit StringValueImpl(const value_type& v) : value(v) {}

    ValueType TypeCode() const override { return kType; }
    std::size_t BinarySize() const override;
    bool Write(BinaryWriter& writer) const override;
    bool Read(BinaryReader& reader) override;

    value_type value;
};

// A byte vector.
class BinaryValue final : public Value {
public:
    using value_type = std::vector<unsigned char>;
    static constexpr ValueType kType = ValueType::kBinary;

    BinaryValue() = default;
    explicit BinaryValue(const value_type& v) : value(v) {}

    ValueType TypeCode() const override { return kType; }
    std::size_t BinarySize() const override { return 8 + value.size(); }
    bool Write(BinaryWriter& writer) const override;
    bool Read(BinaryReader& reader) override;

    value_type value;
};

// A fixed number of items; an empty handle is an unset item.
class ArrayValue final : public Value {
public:
    static constexpr ValueType kType = ValueType::kArray;

    ArrayValue() = default;
    explicit ArrayValue(std::size_t count) : items(count) {}

    ValueType TypeCode() const override { return kType; }
    std::size_t BinarySize() const override;
    bool Write(BinaryWriter& writer) const override;
    bool Read(BinaryReader& reader) override;

    std::vector<ValuePtr> items;
};

// Elements by tag id, in ascending order.
class ContainerValue final : public Value {
public:
    static constexpr ValueType kType = ValueType::kContainer;

    ValueType TypeCode() const override { return kType; }
    std::size_t BinarySize() const override;
    bool Write(BinaryWriter& writer) const override;
    bool Read(BinaryReader& reader) override;

    std::map<std::uint32_t, ValuePtr> elements;
};

}  // namespace detail

// A view of one container node; every view of a node sees and makes the same changes.
class ContainerImpl final : public IExtendedContainer<IGetBinarySupport, IContainer> {
public:
    explicit ContainerImpl(boost::shared_ptr<detail::ContainerValue> node);

    using IContainer::Get;
    using IContainer::Put;

    bool HasElement(const Tag& tag) const override;

    void Put(const Tag& tag, const std::vector<unsigned char>& value) override;
    void Put(const Tag& tag, bool value) override;
    void Put(const Tag& tag, const std::wstring& value) override;
    void Put(const Tag& tag, const std::string& value) override;
    void Put(const Tag& tag, ULONGLONG value) override;
    void Put(const Tag& tag, LONGLONG value) override;
    void Put(const Tag& tag, ULONG value) override;
    void Put(const Tag& tag, LONG value) override;
    void Put(const Tag& tag, unsigned short value) override;
    void Put(const Tag& tag, short value) override;
    void Put(const Tag& tag, char value) override;
    void Put(const Tag& tag, unsigned char value) override;
    void PutVersion(const Tag& tag, const VersionInfo& version) override;

    void Get(const Tag& tag, std::vector<unsigned char>& value) const override;
    void Get(const Tag& tag, bool& value) const override;
    void Get(const Tag& tag, std::wstring& value) const override;
    void Get(const Tag& tag, std::string& value) const override;
    void Get(const Tag& tag, ULONGLONG& value) const override;
    void Get(const Tag& tag, LONGLONG& value) const override;
    void Get(const Tag& tag, ULONG& value) const override;
    void Get(const Tag& tag, LONG& value) const override;
    void Get(const Tag& tag, unsigned short& value) const override;
    void Get(const Tag& tag, short& value) const override;
    void Get(const Tag& tag, char& value) const override;
    void Get(const Tag& tag, unsigned char& value) const override;
    void GetVersion(const Tag& tag, VersionInfo& version) const override;

    boost::shared_ptr<IArray> CreateArray(const Tag& tag, std::size_t count) override;
    boost::shared_ptr<IArray> GetArray(const Tag& tag) override;
    boost::shared_ptr<const IArray> GetArray(const Tag& tag) const override;
    boost::shared_ptr<IContainer> CreateContainer(const Tag& tag) override;
    boost::shared_ptr<IContainer> GetContainer(const Tag& tag) override;
    boost::shared_ptr<const IContainer> GetContainer(const Tag& tag) const override;

    bool GetBinary(std::vector<char>& out, bool append) const override;

private:
    template <class Node>
    void PutValue(const Tag& tag, const typename Node::value_type& value);
    template <class Node>
    void GetValue(const Tag& tag, typename Node::value_type& value, int line) const;
    template <class Node>
    boost::shared_ptr<Node> Find(const Tag& tag, int not_found_line, int invalid_type_line) const;

    boost::shared_ptr<detail::ContainerValue> node_;
};

// A view of one array node.
class ArrayImpl final : public IArray {
public:
    explicit ArrayImpl(boost::shared_ptr<detail::ArrayValue> node);

    using IArray::Get;
    using IArray::Set;

    std::size_t Size() const override;

    void Set(std::size_t index, const std::vector<unsigned char>& value) override;
    void Set(std::size_t index, bool value) override;
    void Set(std::size_t index, const std::wstring& value) override;
    void Set(std::size_t index, const std::string& value) override;
    void Set(std::size_t index, ULONGLONG value) override;
    void Set(std::size_t index, LONGLONG value) override;
    void Set(std::size_t index, ULONG value) override;
    void Set(std::size_t index, LONG value) override;
    void Set(std::size_t index, unsigned short value) override;
    void Set(std::size_t index, short value) override;
    void Set(std::size_t index, char value) override;
    void Set(std::size_t index, unsigned char value) override;

    void Get(std::size_t index, std::vector<unsigned char>& value) const override;
    void Get(std::size_t index, bool& value) const override;
    void Get(std::size_t index, std::wstring& value) const override;
    void Get(std::size_t index, std::string& value) const override;
    void Get(std::size_t index, ULONGLONG& value) const override;
    void Get(std::size_t index, LONGLONG& value) const override;
    void Get(std::size_t index, ULONG& value) const override;
    void Get(std::size_t index, LONG& value) const override;
    void Get(std::size_t index, unsigned short& value) const override;
    void Get(std::size_t index, short& value) const override;
    void Get(std::size_t index, char& value) const override;
    void Get(std::size_t index, unsigned char& value) const override;

    boost::shared_ptr<IArray> CreateArray(std::size_t index, std::size_t count) override;
    boost::shared_ptr<IArray> GetArray(std::size_t index) override;
    boost::shared_ptr<const IArray> GetArray(std::size_t index) const override;
    boost::shared_ptr<IContainer> CreateContainer(std::size_t index) override;
    boost::shared_ptr<IContainer> GetContainer(std::size_t index) override;
    boost::shared_ptr<const IContainer> GetContainer(std::size_t index) const override;

private:
    template <class Node>
    void SetValue(std::size_t index, const typename Node::value_type& value);
    template <class Node>
    void GetValue(std::size_t index, typename Node::value_type& value, int line) const;
    template <class Node>
    boost::shared_ptr<Node> Find(std::size_t index, int not_found_line,
                                 int invalid_type_line) const;
    detail::ValuePtr& Slot(std::size_t index, int line);

    boost::shared_ptr<detail::ArrayValue> node_;
};

}  // namespace basalt::Serialization::StlDTree
