// Reading the tree from received bytes in one pass: type codes, lengths, counts and nesting are
// checked against what is left; texts and bytes stay where they are and their slots point there.
#include "stldt_binary_reader.h"
#include "stldt_nodes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace basalt::Serialization::StlDTree::detail {
namespace {

// Smallest binary forms: an element is id, type code and a payload of at least one byte; an
// array item is a type code and such a payload.
constexpr std::size_t kMinElementSize = 4 + 4 + 1;
constexpr std::size_t kMinItemSize = 4 + 1;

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

// The slots of the nodes being read wait on one stack and move into the store as each node
// ends, so a node takes only the room of what it holds, whatever count it announced.
class TreeReader {
public:
    TreeReader(TreeStore& store, const unsigned char* data, std::size_t size)
        : store_(store), reader_(data, size) {}

    bool ReadContainer(ContainerNode& node);
    bool ReadArray(ArrayNode& node);

private:
    // Reads the payload of the slot's code into it; nested nodes are read into the store.
    bool ReadPayload(Slot& slot);
    // The slots from mark on, copied into the store and taken off the stack.
    Slot* Settle(std::size_t mark);

    TreeStore& store_;
    BinaryReader reader_;
    std::vector<Slot> pending_;
};

bool TreeReader::ReadPayload(Slot& slot) {
    switch (static_cast<ValueType>(slot.code)) {
        case ValueType::kChar:
        case ValueType::kUChar:
        case ValueType::kBool: {
            std::uint8_t read = 0;
            if (!reader_.ReadU8(read)) return false;
            slot.number =
                slot.code == static_cast<std::uint8_t>(ValueType::kBool) ? read != 0 : read;
            return true;
        }
        case ValueType::kShort:
        case ValueType::kUShort: {
            std::uint16_t read = 0;
            if (!reader_.ReadU16(read)) return false;
            slot.number = read;
            return true;
        }
        case ValueType::kLong:
        case ValueType::kULong: {
            std::uint32_t read = 0;
            if (!reader_.ReadU32(read)) return false;
            slot.number = read;
            return true;
        }
        case ValueType::kInt64:
        case ValueType::kUInt64:
            return reader_.ReadU64(slot.number);
        case ValueType::kString:
        case ValueType::kBinary:
        case ValueType::kWString: {
            const std::size_t unit =
                slot.code == static_cast<std::uint8_t>(ValueType::kWString) ? 2 : 1;
            slot.form = reader_.here();
            std::size_t length = 0;
            return reader_.ReadCount(unit, length) && reader_.Skip(length * unit);
        }
        case ValueType::kArray:
        case ValueType::kContainer:
            break;  // read by the caller, which owns the stack the slot is on
    }
    return false;
}

Slot* TreeReader::Settle(std::size_t mark) {
    const std::size_t count = pending_.size() - mark;
    auto* slots = static_cast<Slot*>(store_.Allocate(count * sizeof(Slot), alignof(Slot)));
    if (count != 0) std::uninitialized_copy_n(pending_.data() + mark, count, slots);
    pending_.resize(mark);
    return slots;
}

bool TreeReader::ReadArray(ArrayNode& node) {
    const DepthGuard guard(reader_);
    if (!guard.entered()) return false;
    std::size_t count = 0;
    if (!reader_.ReadCount(kMinItemSize, count)) return false;
    const std::size_t mark = pending_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Slot slot;
        std::uint32_t code = 0;
        if (!reader_.ReadU32(code) || code == kUnset || code > 14) return false;
        slot.code = static_cast<std::uint8_t>(code);
        if (code == static_cast<std::uint32_t>(ValueType::kArray)) {
            slot.array = store_.NewArray(0);
            if (!ReadArray(*slot.array)) return false;
        } else if (code == static_cast<std::uint32_t>(ValueType::kContainer)) {
            slot.container = store_.NewContainer();
            if (!ReadContainer(*slot.container)) return false;
        } else if (!ReadPayload(slot)) {
            return false;
        }
        pending_.push_back(slot);
    }
    node.items = Settle(mark);
    node.size = count;
    return true;
}

bool TreeReader::ReadContainer(ContainerNode& node) {
    const DepthGuard guard(reader_);
    if (!guard.entered()) return false;
    std::size_t count = 0;
    if (!reader_.ReadCount(kMinElementSize, count)) return false;
    const std::size_t mark = pending_.size();
    bool ascending = true;
    for (std::size_t i = 0; i < count; ++i) {
        Slot slot;
        std::uint32_t code = 0;
        if (!reader_.ReadU32(slot.id) || !reader_.ReadU32(code) || code == kUnset || code > 14) {
            return false;
        }
        slot.code = static_cast<std::uint8_t>(code);
        if (code == static_cast<std::uint32_t>(ValueType::kArray)) {
            slot.array = store_.NewArray(0);
            if (!ReadArray(*slot.array)) return false;
        } else if (code == static_cast<std::uint32_t>(ValueType::kContainer)) {
            slot.container = store_.NewContainer();
            if (!ReadContainer(*slot.container)) return false;
        } else if (!ReadPayload(slot)) {
            return false;
        }
        if (pending_.size() > mark && pending_.back().id >= slot.id) ascending = false;
        pending_.push_back(slot);
    }
    if (!ascending) {
        // A later element with the same id replaces the earlier one.
        const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(mark);
        std::stable_sort(first, pending_.end(),
                         [](const Slot& a, const Slot& b) { return a.id < b.id; });
        auto kept = first;
        for (auto it = first; it != pending_.end(); ++it) {
            if (kept != first && (kept - 1)->id == it->id) {
                *(kept - 1) = *it;
            } else {
                *kept++ = *it;
            }
        }
        pending_.erase(kept, pending_.end());
    }
    node.size = pending_.size() - mark;
    node.capacity = node.size;
    node.elements = Settle(mark);
    return true;
}

}  // namespace

bool ReadTree(TreeStore& store, const unsigned char* data, std::size_t size) {
    TreeReader reader(store, data, size);
    if (!reader.ReadContainer(*store.root())) return false;
    store.AddBound(size);
    return true;
}

}  // namespace basalt::Serialization::StlDTree::detail
