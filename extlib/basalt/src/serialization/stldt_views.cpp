// The views over the in-memory tree: typed elements by tag id, the error kind and source line of
// every failed operation, and the binary form of a view's sub-tree.
#include "stldt_views.h"

#include "container_view_impl.h"
#include "stldt_binary_writer.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/version.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <string>
#include <type_traits>
#include <utility>

namespace basalt::Serialization::StlDTree {
namespace {

using detail::ArrayValue;
using detail::BinaryWriter;
using detail::ContainerValue;
using detail::kTreeFile;
using detail::ValuePtr;
using Serialization::detail::Access;
using Serialization::detail::ErrorIndex;
using Serialization::detail::SlotUse;

// The source lines that the errors of each operation carry.
enum Line : int {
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
    int not_found;
    int invalid_type;
};

template <class Node>
FindLines ContainerFindLines(Access access) {
    if constexpr (std::is_same_v<Node, ArrayValue>) {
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
    if constexpr (std::is_same_v<Node, ArrayValue>) {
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
    return kArraySetOutOfRange;
}

// The node of type Node under the tag of a container, with the errors at lines.
template <class Node>
boost::shared_ptr<Node> FindIn(const ContainerValue& container, const Tag& tag, FindLines lines) {
    const auto found = container.elements.find(tag.id);
    if (found == container.elements.end() || !found->second) {
        throw ContainerElementAccessError(tag, kElementNotFound, kTreeFile, lines.not_found);
    }
    if (found->second->TypeCode() != Node::kType) {
        throw ContainerElementAccessError(tag, kElementInvalidType, kTreeFile, lines.invalid_type);
    }
    return boost::static_pointer_cast<Node>(found->second);
}

// The node of type Node at an item of an array, with the errors at lines.
template <class Node>
boost::shared_ptr<Node> FindIn(const ArrayValue& array, std::size_t index, FindLines lines) {
    if (index >= array.items.size() || !array.items[index]) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementNotFound, kTreeFile,
                                      lines.not_found);
    }
    const ValuePtr& item = array.items[index];
    if (item->TypeCode() != Node::kType) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementInvalidType, kTreeFile,
                                      lines.invalid_type);
    }
    return boost::static_pointer_cast<Node>(item);
}

}  // namespace

// ---- ContainerImpl

ContainerImpl::ContainerImpl(boost::shared_ptr<ContainerValue> node) : node_(std::move(node)) {}

bool ContainerImpl::HasElement(const Tag& tag) const { return node_->elements.count(tag.id) != 0; }

template <class T>
void ContainerImpl::PutValue(const Tag& tag, const T& value) {
    StoreNode(tag, boost::make_shared<typename detail::NodeOf<T>::type>(value));
}

template <class T>
void ContainerImpl::GetValue(const Tag& tag, T& value) const {
    constexpr int line = GetLines<T>::kContainer;
    value = FindIn<typename detail::NodeOf<T>::type>(*node_, tag, {line, line})->value;
}

void ContainerImpl::StoreNode(const Tag& tag, ValuePtr node) {
    node_->elements.insert_or_assign(tag.id, std::move(node));
}

template <class Node>
boost::shared_ptr<Node> ContainerImpl::FindNode(const Tag& tag, Access access) const {
    return FindIn<Node>(*node_, tag, ContainerFindLines<Node>(access));
}

void ContainerImpl::PutVersion(const Tag& tag, const VersionInfo& version) {
    WriteVersion(*this, tag, version.major, version.minor);
}

void ContainerImpl::GetVersion(const Tag& tag, VersionInfo& version) const {
    ReadVersion(*this, tag, version.major, version.minor);
}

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
    out.reserve(previous_size + size);
    BinaryWriter writer(out);
    if (node_->Write(writer)) return true;
    out.resize(previous_size);
    return false;
}

// ---- ArrayImpl

ArrayImpl::ArrayImpl(boost::shared_ptr<ArrayValue> node) : node_(std::move(node)) {}

ValuePtr& ArrayImpl::Slot(std::size_t index, SlotUse use) {
    if (index >= node_->items.size()) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementNotFound, kTreeFile,
                                      SlotLine(use));
    }
    return node_->items[index];
}

template <class T>
void ArrayImpl::SetValue(std::size_t index, const T& value) {
    ValuePtr& slot = Slot(index, SlotUse::kSet);
    slot = boost::make_shared<typename detail::NodeOf<T>::type>(value);
}

template <class T>
void ArrayImpl::GetValue(std::size_t index, T& value) const {
    constexpr int line = GetLines<T>::kArray;
    value = FindIn<typename detail::NodeOf<T>::type>(*node_, index, {line, line})->value;
}

template <class Node>
boost::shared_ptr<Node> ArrayImpl::FindNode(std::size_t index, Access access) const {
    return FindIn<Node>(*node_, index, ArrayFindLines<Node>(access));
}

}  // namespace basalt::Serialization::StlDTree

namespace basalt::Serialization::detail {
template class ContainerViewBase<StlDTree::ContainerImpl, StlDTree::detail::TreeBackend,
                                 IGetBinarySupport>;
template class ArrayViewBase<StlDTree::ArrayImpl, StlDTree::detail::TreeBackend>;
}  // namespace basalt::Serialization::detail
