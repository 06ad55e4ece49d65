// The in-memory tree's nodes: typed values, byte vectors, arrays and containers, each with its
// payload in the binary form.
#pragma once

#include "basalt/serialization/container.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace basalt::Serialization::StlDTree::detail {

class BinaryReader;
class BinaryWriter;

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

// The two string forms differ (bytes as held, UTF-16 code units).
template <>
std::size_t StringValueImpl<char>::BinarySize() const;
template <>
bool StringValueImpl<char>::Write(BinaryWriter& writer) const;
template <>
bool StringValueImpl<char>::Read(BinaryReader& reader);
template <>
std::size_t StringValueImpl<wchar_t>::BinarySize() const;
template <>
bool StringValueImpl<wchar_t>::Write(BinaryWriter& writer) const;
template <>
bool StringValueImpl<wchar_t>::Read(BinaryReader& reader);

// The node that holds a value type.
template <class T>
struct NodeOf {
    using type = SimpleValueImpl<T>;
};
template <>
struct NodeOf<std::string> {
    using type = StringValueImpl<char>;
};
template <>
struct NodeOf<std::wstring> {
    using type = StringValueImpl<wchar_t>;
};
template <>
struct NodeOf<std::vector<unsigned char>> {
    using type = BinaryValue;
};

}  // namespace basalt::Serialization::StlDTree::detail
