// The in-memory tree's storage: one store per tree holds its nodes and value bytes in an arena;
// values keep their binary form, so a read tree points into its copy of the input.
#pragma once

#include "basalt/serialization/container.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace basalt::Serialization::StlDTree::detail {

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
template <>
struct ValueTypeOf<std::vector<unsigned char>>
    : std::integral_constant<ValueType, ValueType::kBinary> {};

// The binary form is big-endian; its readers and writers swap bytes of little-endian numbers.
static_assert(std::endian::native == std::endian::little);

class TreeStore;
struct ArrayNode;
struct ContainerNode;

// The code of an array item not yet set.
inline constexpr std::uint8_t kUnset = 0;

// Slot flag: a wide string held as wchar_t (a count, then the characters) because it holds
// surrogate values or characters without a UTF-16 form; it is converted when written.
inline constexpr std::uint8_t kWideAsHeld = 1;

// One value: an array item, or a container element under its id.
struct Slot {
    std::uint32_t id = 0;
    std::uint8_t code = kUnset;  // a ValueType, or kUnset
    std::uint8_t flags = 0;
    union {
        std::uint64_t number = 0;   // integers and bools: the bits of the binary form
        const unsigned char* form;  // texts and bytes: the 8-byte length, then the payload
        ArrayNode* array;
        ContainerNode* container;
    };
};

// A fixed number of items.
struct ArrayNode {
    static constexpr ValueType kType = ValueType::kArray;
    TreeStore* store;
    Slot* items;
    std::size_t size;
};

// Elements in ascending id order, each id once.
struct ContainerNode {
    static constexpr ValueType kType = ValueType::kContainer;
    TreeStore* store;
    Slot* elements;
    std::size_t size;
    std::size_t capacity;
};

// The memory of one tree: nodes and value bytes come from an arena that is released with the
// store. Note: a replaced value's memory is reclaimed only then; a store is changed by one
// thread at a time, and read by any number while nobody changes it.
class TreeStore {
public:
    TreeStore();
    // Hands its chunks of the usual sizes to the thread's spares for the next tree.
    ~TreeStore();
    TreeStore(const TreeStore&) = delete;
    TreeStore& operator=(const TreeStore&) = delete;

    ContainerNode* root() const { return root_; }

    // At least the bytes of the root's binary form: its size when it was last written, and every
    // value, element and node made since.
    std::size_t bound() const { return bound_.load(std::memory_order_relaxed); }
    void AddBound(std::size_t bytes) { bound_.store(bound() + bytes, std::memory_order_relaxed); }
    // The root's form was just written at this size. Readers may write it at once; each stores
    // the same size.
    void SetRootSize(std::size_t size) const { bound_.store(size, std::memory_order_relaxed); }

    // Uninitialised memory for size bytes at the alignment (a power of two); raises
    // std::bad_alloc.
    void* Allocate(std::size_t size, std::size_t alignment) {
        const std::size_t pad = (0 - reinterpret_cast<std::uintptr_t>(next_)) & (alignment - 1);
        if (left_ < size || left_ - size < pad) return AllocateInNewChunk(size, alignment);
        void* block = next_ + pad;
        next_ += pad + size;
        left_ -= pad + size;
        return block;
    }
    // A new empty container, and a new array of count unset items.
    ContainerNode* NewContainer();
    ArrayNode* NewArray(std::size_t count);
    // Room for one more element at position; the slots after it move up by one.
    Slot& InsertElement(ContainerNode& node, std::size_t position) {
        if (node.size == node.capacity) Grow(node);
        AddBound(8);
        Slot* at = node.elements + position;
        if (position != node.size) {
            std::memmove(static_cast<void*>(at + 1), at, (node.size - position) * sizeof(Slot));
        }
        ++node.size;
        return *new (at) Slot{};
    }

    // Keeps a copy of bytes that read slots will point into; returns the copy.
    const unsigned char* KeepInput(const unsigned char* data, std::size_t size);

private:
    void* AllocateInNewChunk(std::size_t size, std::size_t alignment);
    void Grow(ContainerNode& node);

    struct Chunk {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t size;
    };
    std::vector<Chunk> chunks_;
    unsigned char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t chunk_size_;
    std::unique_ptr<unsigned char[]> input_;
    mutable std::atomic<std::size_t> bound_ = 0;
    ContainerNode* root_;
};

// A slot holding value, with its memory from the store; raises std::bad_alloc.
template <class T>
Slot MakeSlot(TreeStore& store, const T& value);

// The slot's value as T; the slot holds T's type code.
template <class T>
void ReadSlot(const Slot& slot, T& value);

// The position of the first element with an id not below id.
inline std::size_t LowerBound(const ContainerNode& node, std::uint32_t id) {
    // Records put and get their elements mostly in id order.
    if (node.size == 0 || node.elements[node.size - 1].id < id) return node.size;
    std::size_t first = 0;
    std::size_t count = node.size;
    while (count > 0) {
        const std::size_t half = count / 2;
        if (node.elements[first + half].id < id) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

// Reads the binary form of a container into the store's root; false on malformed input.
bool ReadTree(TreeStore& store, const unsigned char* data, std::size_t size);

// Bytes of the container's binary form; false when it holds an unset item or text that has no
// UTF-16 form.
bool FormSize(const ContainerNode& node, std::size_t& size);
// Writes the form whose size FormSize gave at out.
void WriteForm(const ContainerNode& node, unsigned char* out);

// How a write into a range of bytes ended.
enum class WriteResult { kWritten, kUnwritable, kNoRoom };
// Writes the container's form into [out, end), checking the room as it goes: kWritten with the
// bytes written in size, kUnwritable for an unset item or text without a UTF-16 form, kNoRoom
// when the range is too small. The bytes of the range are undefined unless kWritten.
WriteResult WriteFormWithin(const ContainerNode& node, unsigned char* out, unsigned char* end,
                            std::size_t& size);

}  // namespace basalt::Serialization::StlDTree::detail
