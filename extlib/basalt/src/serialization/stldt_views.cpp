// The views over the in-memory tree: typed elements by tag id, the error kind and source line of
// every failed operation, and the binary form of a view's sub-tree.
#include "stldt_views.h"

#include "container_view_impl.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/version.h"

#include <new>
#include <string>
#include <type_traits>
#include <utility>

namespace basalt::Serialization::StlDTree {
namespace {

using detail::ArrayNode;
using detail::ContainerNode;
using detail::kTreeFile;
using detail::Slot;
using Serialization::detail::Access;
using Serialization::detail::ErrorIndex;
using Serialization::detail::SlotUse;

// The source lines that the errors of each operation carry.
enum Line : int {
    // A typed get uses one number for both of its failures, a missing element and a wrong type. A
    // nested get has a pair, which FindLines carries. The values go into the thrown errors as they
    // are, so renumbering one changes what a caller sees.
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
};

// The lines of a typed get from a container and from an array item.
template <class T>
struct GetLines;
// The primary template has no definition, so a get of a type without a specialisation here fails
// to compile instead of reporting a wrong line.
template <>
struct GetLines<char> {
    static constexpr int kContainer = kContainerGetChar, kArray = kArrayGetChar;
};
template <>
struct GetLines<unsigned char> {
    static constexpr int kContainer = kContainerGetUChar, kArray = kArrayGetUChar;
};
template <>
struct GetLines<short> {
    static constexpr int kContainer = kContainerGetShort, kArray = kArrayGetShort;
};
template <>
struct GetLines<unsigned short> {
    static constexpr int kContainer = kContainerGetUShort, kArray = kArrayGetUShort;
};
template <>
struct GetLines<LONG> {
    static constexpr int kContainer = kContainerGetLong, kArray = kArrayGetLong;
};
template <>
struct GetLines<ULONG> {
    static constexpr int kContainer = kContainerGetULong, kArray = kArrayGetULong;
};
template <>
struct GetLines<LONGLONG> {
    static constexpr int kContainer = kContainerGetInt64, kArray = kArrayGetInt64;
};
template <>
struct GetLines<ULONGLONG> {
    static constexpr int kContainer = kContainerGetUInt64, kArray = kArrayGetUInt64;
};
template <>
struct GetLines<bool> {
    static constexpr int kContainer = kContainerGetBool, kArray = kArrayGetBool;
};
template <>
struct GetLines<std::string> {
    static constexpr int kContainer = kContainerGetString, kArray = kArrayGetString;
};
template <>
struct GetLines<std::wstring> {
    static constexpr int kContainer = kContainerGetWString, kArray = kArrayGetWString;
};
template <>
struct GetLines<std::vector<unsigned char>> {
    static constexpr int kContainer = kContainerGetBinary, kArray = kArrayGetBinary;
};

// The lines of a failed nested get: not found, then of another type.
struct FindLines {
    // Both members are plain ints filled by position, so swapping them, here or in a braced list,
    // still compiles but exchanges the two errors' lines.
    int not_found;
    int invalid_type;
};

// Node selects the pair at compile time and access selects it at run time. Access affects only the
// reported line; the lookup itself is the same for both kinds.
template <class Node>
FindLines ContainerFindLines(Access access) {
    if constexpr (std::is_same_v<Node, ArrayNode>) {
        return access == Access::kReadOnly
                   ? FindLines{kContainerGetConstArrayNotFound, kContainerGetConstArrayInvalidType}
                   : FindLines{kContainerGetArrayNotFound, kContainerGetArrayInvalidType};
    } else {
        return access == Access::kReadOnly
                   ? FindLines{kContainerGetConstContainerNotFound,
                               kContainerGetConstContainerInvalidType}
                   : FindLines{kContainerGetContainerNotFound, kContainerGetContainerInvalidType};
    }
}

template <class Node>
FindLines ArrayFindLines(Access access) {
    if constexpr (std::is_same_v<Node, ArrayNode>) {
        return access == Access::kReadOnly
                   ? FindLines{kArrayGetConstArrayNotFound, kArrayGetConstArrayInvalidType}
                   : FindLines{kArrayGetArrayNotFound, kArrayGetArrayInvalidType};
    } else {
        return access == Access::kReadOnly
                   ? FindLines{kArrayGetConstContainerNotFound, kArrayGetConstContainerInvalidType}
                   : FindLines{kArrayGetContainerNotFound, kArrayGetContainerInvalidType};
    }
}

int SlotLine(SlotUse use) {
    switch (use) {
        case SlotUse::kSet:
            return kArraySetOutOfRange;
        case SlotUse::kCreateArray:
            return kArrayCreateArrayOutOfRange;
        case SlotUse::kCreateContainer:
            return kArrayCreateContainerOutOfRange;
    }
    // Reached only by a value outside the enumerators; it gives such a value the line of a plain
    // set.
    return kArraySetOutOfRange;
}

// The node of type Node under the tag of a container, with the errors at lines.
template <class Node>
Node* FindIn(const ContainerNode& container, const Tag& tag, FindLines lines) {
    // LowerBound gives the size when every id is below the tag's, and otherwise the first id that
    // is equal or greater. Both tests are therefore needed, and the size test must come first so
    // that no slot past the end is read.
    const std::size_t position = detail::LowerBound(container, tag.id);
    if (position == container.size || container.elements[position].id != tag.id) {
        throw ContainerElementAccessError(tag, kElementNotFound, kTreeFile, lines.not_found);
    }
    const Slot& slot = container.elements[position];
    // The slot's union does not record which member is live; only the code tells. This check is
    // what allows the pointer to be read below.
    if (slot.code != static_cast<std::uint8_t>(Node::kType)) {
        throw ContainerElementAccessError(tag, kElementInvalidType, kTreeFile, lines.invalid_type);
    }
    if constexpr (std::is_same_v<Node, ArrayNode>) {
        return slot.array;
    } else {
        return slot.container;
    }
}

// The slot of an array item holding a value of type code, with the errors at lines.
const Slot& FindIn(const ArrayNode& array, std::size_t index, ValueType code, FindLines lines) {
    // An item that was never set counts as not found, not as a wrong type. The index is tested
    // first, so the item is read only when it exists.
    if (index >= array.size || array.items[index].code == detail::kUnset) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementNotFound, kTreeFile,
                                      lines.not_found);
    }
    const Slot& item = array.items[index];
    if (item.code != static_cast<std::uint8_t>(code)) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementInvalidType, kTreeFile,
                                      lines.invalid_type);
    }
    return item;
}

// The slot of a container element holding a value of type code, with the errors at line.
const Slot& FindValue(const ContainerNode& container, const Tag& tag, ValueType code, int line) {
    const std::size_t position = detail::LowerBound(container, tag.id);
    if (position == container.size || container.elements[position].id != tag.id) {
        throw ContainerElementAccessError(tag, kElementNotFound, kTreeFile, line);
    }
    const Slot& slot = container.elements[position];
    if (slot.code != static_cast<std::uint8_t>(code)) {
        throw ContainerElementAccessError(tag, kElementInvalidType, kTreeFile, line);
    }
    return slot;
}

// A pointer to a node of the tree that shares the ownership of the whole store.
template <class Node, class Owner>
boost::shared_ptr<Node> Share(const boost::shared_ptr<Owner>& owner, Node* node) {
    // The aliasing constructor points at node but counts references on owner. Nodes are never
    // freed singly, so a view of a nested node keeps the whole arena alive, even after the root's
    // view is gone or the slot that led to the node was overwritten.
    return boost::shared_ptr<Node>(owner, node);
}

}  // namespace

// ---- ContainerImpl

ContainerImpl::ContainerImpl(boost::shared_ptr<ContainerNode> node) : node_(std::move(node)) {}

bool ContainerImpl::HasElement(const Tag& tag) const {
    const std::size_t position = detail::LowerBound(*node_, tag.id);
    return position != node_->size && node_->elements[position].id == tag.id;
}

// Finds the tag's slot or inserts one in id order: with ids 3 and 9, tag 5 gets position 1 and 9
// moves up. A new slot is still kUnset, so the caller must fill it at once. The reference holds
// only until the next insertion, which may shift the slots or move them to a larger block.
Slot& ContainerImpl::SlotFor(const Tag& tag) {
    ContainerNode& node = *node_;
    const std::size_t position = detail::LowerBound(node, tag.id);
    if (position != node.size && node.elements[position].id == tag.id) {
        return node.elements[position];
    }
    Slot& slot = node.store->InsertElement(node, position);
    slot.id = tag.id;
    return slot;
}

template <class T>
void ContainerImpl::PutValue(const Tag& tag, const T& value) {
    // Made before the slot, so that a failed allocation changes nothing.
    Slot made = detail::MakeSlot(*node_->store, value);
    // MakeSlot leaves the id at 0 and the assignment below copies the whole slot, so without this
    // line the element would lose its id and break the order that LowerBound relies on.
    made.id = tag.id;
    SlotFor(tag) = made;
}

template <class T>
void ContainerImpl::GetValue(const Tag& tag, T& value) const {
    constexpr int line = GetLines<T>::kContainer;
    // ReadSlot trusts T to choose the union member, so FindValue has to confirm the code first.
    // When it throws, value has not been touched.
    detail::ReadSlot(FindValue(*node_, tag, detail::ValueTypeOf<T>::value, line), value);
}

boost::shared_ptr<ArrayNode> ContainerImpl::MakeArrayNode(const Tag& tag, std::size_t count) {
    // Allocated before SlotFor: if this threw after an insertion, an unset element would remain,
    // and the container could no longer be written.
    ArrayNode* array = node_->store->NewArray(count);
    Slot& slot = SlotFor(tag);
    slot.code = static_cast<std::uint8_t>(ValueType::kArray);
    // The slot may have held a wide string with kWideAsHeld set. The fields are set one by one
    // here, so the old flag has to be cleared by hand, while the id stays.
    slot.flags = 0;
    slot.array = array;
    return Share(node_, array);
}

boost::shared_ptr<ContainerNode> ContainerImpl::MakeContainerNode(const Tag& tag) {
    ContainerNode* container = node_->store->NewContainer();
    Slot& slot = SlotFor(tag);
    slot.code = static_cast<std::uint8_t>(ValueType::kContainer);
    slot.flags = 0;
    // A container replaced this way stays usable through views already holding it, but it is no
    // longer reached from this tree, so later changes to it do not show in the binary form.
    slot.container = container;
    return Share(node_, container);
}

template <class Node>
boost::shared_ptr<Node> ContainerImpl::FindNode(const Tag& tag, Access access) const {
    return Share(node_, FindIn<Node>(*node_, tag, ContainerFindLines<Node>(access)));
}

void ContainerImpl::PutVersion(const Tag& tag, const VersionInfo& version) {
    WriteVersion(*this, tag, version.major, version.minor);
}

void ContainerImpl::GetVersion(const Tag& tag, VersionInfo& version) const {
    ReadVersion(*this, tag, version.major, version.minor);
}

bool ContainerImpl::GetBinary(std::vector<char>& out, bool append) const {
    const detail::TreeStore& store = *node_->store;
    // The store's bound covers the whole tree, so it is a useful estimate only for the root.
    const bool root = node_.get() == store.root();
    // The root's form fits the store's bound, so it is written in one pass after the caller's
    // bytes, which a failure keeps; other nodes, and a full vector to replace, are sized first.
    if (root && (append || out.empty())) {
        const std::size_t offset = out.size();
        // Read once, because another reader may store a new size meanwhile; the resize and the end
        // of the range must use the same number.
        const std::size_t bound = store.bound();
        bool room = true;
        try {
            out.resize(offset + bound);
        } catch (const std::bad_alloc&) {
            room = false;  // the bound counts replaced values; the exact size may still fit
        }
        if (room) {
            auto* first = reinterpret_cast<unsigned char*>(out.data() + offset);
            std::size_t written = 0;
            const detail::WriteResult result =
                detail::WriteFormWithin(*node_, first, first + bound, written);
            // Cuts off the unused part of the bound. With 10 bytes already in out, a bound of 100
            // and a form of 60, out grows to 110, then shrinks to 70, and the bound drops to 60.
            // On any other result out returns to its 10 bytes.
            out.resize(result == detail::WriteResult::kWritten ? offset + written : offset);
            if (result == detail::WriteResult::kWritten) store.SetRootSize(written);
            // An unwritable value would fail the size walk too, so only kNoRoom goes on to the
            // exact path, with out already back at its old length.
            if (result != detail::WriteResult::kNoRoom) {
                return result == detail::WriteResult::kWritten;
            }
        }
    }
    // The size walk finds every reason to fail, so out changes only once the bytes can follow.
    std::size_t size = 0;
    if (!detail::FormSize(*node_, size)) return false;
    const std::size_t offset = append ? out.size() : 0;
    out.resize(offset + size);
    detail::WriteForm(*node_, reinterpret_cast<unsigned char*>(out.data() + offset));
    // Only for the root: a sub-tree's size stored here would put the bound below what the root
    // needs.
    if (root) store.SetRootSize(size);
    return true;
}

// ---- ArrayImpl

ArrayImpl::ArrayImpl(boost::shared_ptr<ArrayNode> node) : node_(std::move(node)) {}

// An array never grows, so unlike a slot from SlotFor, this reference stays valid across later
// allocations. Unset items are accepted, since the callers are about to fill them.
Slot& ArrayImpl::SlotAt(std::size_t index, SlotUse use) {
    if (index >= node_->size) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementNotFound, kTreeFile,
                                      SlotLine(use));
    }
    return node_->items[index];
}

template <class T>
void ArrayImpl::SetValue(std::size_t index, const T& value) {
    Slot& slot = SlotAt(index, SlotUse::kSet);
    // The new slot is complete before the assignment, so a failed allocation leaves the old item
    // in place.
    slot = detail::MakeSlot(*node_->store, value);
}

template <class T>
void ArrayImpl::GetValue(std::size_t index, T& value) const {
    constexpr int line = GetLines<T>::kArray;
    // The same line is given twice because a typed get does not tell its two failures apart by
    // line.
    detail::ReadSlot(FindIn(*node_, index, detail::ValueTypeOf<T>::value, {line, line}), value);
}

boost::shared_ptr<ArrayNode> ArrayImpl::MakeArrayNode(std::size_t index, std::size_t count) {
    // The index is checked before anything is allocated, so a call out of range adds nothing to
    // the arena or the bound. No slot is inserted, so a failed allocation afterwards leaves the
    // item as it was.
    Slot& slot = SlotAt(index, SlotUse::kCreateArray);
    ArrayNode* array = node_->store->NewArray(count);
    // Clears the old flags along with the value. The id becomes 0 too, which is fine for an item
    // found by index; the container's version must keep it.
    slot = Slot{};
    slot.code = static_cast<std::uint8_t>(ValueType::kArray);
    slot.array = array;
    return Share(node_, array);
}

boost::shared_ptr<ContainerNode> ArrayImpl::MakeContainerNode(std::size_t index) {
    Slot& slot = SlotAt(index, SlotUse::kCreateContainer);
    ContainerNode* container = node_->store->NewContainer();
    slot = Slot{};
    slot.code = static_cast<std::uint8_t>(ValueType::kContainer);
    slot.container = container;
    return Share(node_, container);
}

template <class Node>
boost::shared_ptr<Node> ArrayImpl::FindNode(std::size_t index, Access access) const {
    // FindIn has matched the code with Node::kType, so the union member chosen below is the live
    // one.
    const Slot& item = FindIn(*node_, index, Node::kType, ArrayFindLines<Node>(access));
    if constexpr (std::is_same_v<Node, ArrayNode>) {
        return Share(node_, item.array);
    } else {
        return Share(node_, item.container);
    }
}

}  // namespace basalt::Serialization::StlDTree

namespace basalt::Serialization::detail {
// The member templates above have their bodies only in this source file, so the views that call
// them are instantiated here. Of the two, only the container view is given IGetBinarySupport, as
// only ContainerImpl has a GetBinary.
template class ContainerViewBase<StlDTree::ContainerImpl, StlDTree::detail::TreeBackend,
                                 IGetBinarySupport>;
template class ArrayViewBase<StlDTree::ArrayImpl, StlDTree::detail::TreeBackend>;
}  // namespace basalt::Serialization::detail
