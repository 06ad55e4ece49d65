// The views over a VARIANT container's tree: entries by name in their stored order, values read
// through the VARIANT conversions, the version as "major.minor" text, and read-only fallbacks.
#include "com_variant_views.h"

#include "com_variant_values.h"
#include "container_view_impl.h"

#include "basalt/serialization/errors.h"

#include "com/owners.h"
#include "com/result.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace basalt::Serialization::ComVariant {
namespace {

using detail::Access;
using detail::ErrorIndex;
using detail::SlotUse;

// A tag without a name addresses the entry whose name is empty. The view borrows the tag's
// characters.
std::wstring_view NameOf(const Tag& tag) { return tag.name ? tag.name : L""; }

template <class Node>
constexpr int KindOf() {
    return std::is_same_v<Node, ArrayValue> ? Value::kArray : Value::kContainer;
}

// Any value as an array of that one value, belonging to no container.
boost::shared_ptr<ArrayValue> SingleItem(const ValuePtr& value) {
    // Only the array is new: the item is the same shared node, not a copy of it.
    auto single = boost::make_shared<ArrayValue>(1);
    single->items[0] = value;
    return single;
}

}  // namespace

// ---- ContainerImpl

ContainerImpl::ContainerImpl(boost::shared_ptr<ContainerValue> node) : node_(std::move(node)) {}

bool ContainerImpl::HasElement(const Tag& tag) const { return node_->Find(NameOf(tag)) != nullptr; }

void ContainerImpl::StoreNode(const Tag& tag, ValuePtr node) {
    const std::wstring_view name = NameOf(tag);
    // Replacing only the value keeps the entry's position in the stored order. A view opened
    // earlier on the old node still holds that node, but its changes no longer reach this
    // container.
    if (ContainerValue::Entry* entry = node_->Find(name)) {
        entry->value = std::move(node);
        return;
    }
    // The name is copied, since the tag's characters belong to the caller.
    node_->entries.push_back({std::wstring(name), std::move(node)});
}

const ValuePtr& ContainerImpl::Find(const Tag& tag, int line) const {
    const ContainerValue::Entry* entry = node_->Find(NameOf(tag));
    // An entry without a value is reported as missing, so callers can dereference the result. The
    // returned reference points into the entry list and is good only until that list changes.
    if (entry == nullptr || !entry->value) {
        throw ContainerElementAccessError(tag, kElementNotFound, kFile, line);
    }
    return entry->value;
}

template <class T>
void ContainerImpl::PutValue(const Tag& tag, const T& value) {
    // The node is built before anything is stored, so a failed conversion leaves the container
    // unchanged.
    StoreNode(tag, MakeOrdinal(value));
}

template <class T>
void ContainerImpl::GetValue(const Tag& tag, T& value) const {
    if (!ReadValue(*Find(tag, __LINE__), value)) {
        throw ContainerElementAccessError(tag, kElementInvalidType, kFile, __LINE__);
    }
}

template <class Node>
boost::shared_ptr<Node> ContainerImpl::FindNode(const Tag& tag, Access access) const {
    if (access == Access::kReadOnly) {
        const ContainerValue::Entry* entry = node_->Find(NameOf(tag));
        // The empty node is not added to the tree, so reading a missing element never creates it.
        if (entry == nullptr || !entry->value) return boost::make_shared<Node>();
        if constexpr (std::is_same_v<Node, ArrayValue>) {
            // An ordinal 7 read as an array gives one item, 7; a nested container is wrapped the
            // same way. There is no such fallback for containers, so another kind read as a
            // container throws below.
            if (entry->value->GetKind() != Value::kArray) return SingleItem(entry->value);
        }
    }
    const ValuePtr& found = Find(tag, __LINE__);
    // static_pointer_cast does not check the type, so the kind must match first. The result shares
    // the tree's node, and changes made through its view appear in the tree.
    if (found->GetKind() != KindOf<Node>()) {
        throw ContainerElementAccessError(tag, kElementInvalidType, kFile, __LINE__);
    }
    return boost::static_pointer_cast<Node>(found);
}

void ContainerImpl::PutVersion(const Tag& tag, const VersionInfo& version) {
    Put(tag, std::to_wstring(version.major) + L"." + std::to_wstring(version.minor));
}

// "major.minor" in decimal digits; a number that does not fit 16 bits is refused rather than
// cut to its low bits.
void ContainerImpl::GetVersion(const Tag& tag, VersionInfo& version) const {
    std::wstring text;
    GetValue(tag, text);
    // The split is at the first dot, so "1.2.3" leaves "2.3" as the minor part, which is refused
    // for its second dot.
    const std::size_t dot = text.find(L'.');
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    if (dot == std::wstring::npos ||
        !ParseVersionPart(std::wstring_view(text).substr(0, dot), major) ||
        !ParseVersionPart(std::wstring_view(text).substr(dot + 1), minor)) {
        throw ContainerElementAccessError(tag, kElementInvalidType, kFile, __LINE__);
    }
    constexpr std::uint32_t kMaxNumber = std::numeric_limits<std::uint16_t>::max();
    // ParseVersionPart caps large numbers instead of refusing them, so both "65536.0" and
    // "99999999999.0" end here as invalid data, not as an invalid type.
    if (major > kMaxNumber || minor > kMaxNumber) {
        throw ContainerElementAccessError(tag, kElementInvalidData, kFile, __LINE__);
    }
    // Both fields are written only after every check, so a failure leaves version unchanged.
    version.major = static_cast<std::uint16_t>(major);
    version.minor = static_cast<std::uint16_t>(minor);
}

// The caller must pass an initialized VARIANT, since VariantClear frees whatever its type field
// claims it holds. On success the caller owns the new content and has to clear it.
HRESULT ContainerImpl::GetComVariant(VARIANT* variant) const {
    if (variant == nullptr) return E_POINTER;
    platform::unique_variant built;
    node_->ToVariant(*built.get());
    // Released only now, so that a failed build leaves it as it was.
    RETURN_IF_FAILED(VariantClear(variant));
    *variant = built.release();
    return S_OK;
}

// ---- ArrayImpl

ArrayImpl::ArrayImpl(boost::shared_ptr<ArrayValue> node) : node_(std::move(node)) {}

// Every use is handled alike, because any kind of node can be assigned to an item. Unlike Find,
// this accepts an unset item; the array never grows to fit an index.
ValuePtr& ArrayImpl::Slot(std::size_t index, SlotUse /*use*/) {
    if (index >= node_->items.size()) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementNotFound, kFile, __LINE__);
    }
    return node_->items[index];
}

const ValuePtr& ArrayImpl::Find(std::size_t index, int line) const {
    if (index >= node_->items.size() || !node_->items[index]) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementNotFound, kFile, line);
    }
    return node_->items[index];
}

template <class T>
void ArrayImpl::SetValue(std::size_t index, const T& value) {
    // The index is checked before the value is converted, and the old item stays in place if the
    // conversion raises.
    ValuePtr& slot = Slot(index, SlotUse::kSet);
    slot = MakeOrdinal(value);
}

template <class T>
void ArrayImpl::GetValue(std::size_t index, T& value) const {
    if (!ReadValue(*Find(index, __LINE__), value)) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementInvalidType, kFile, __LINE__);
    }
}

template <class Node>
boost::shared_ptr<Node> ArrayImpl::FindNode(std::size_t index, Access access) const {
    // A missing or unset item throws even for read-only access, whereas a container gives an empty
    // node for a missing element.
    const ValuePtr& item = Find(index, __LINE__);
    if constexpr (std::is_same_v<Node, ArrayValue>) {
        if (access == Access::kReadOnly && item->GetKind() != Value::kArray) {
            return SingleItem(item);
        }
    }
    if (item->GetKind() != KindOf<Node>()) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementInvalidType, kFile, __LINE__);
    }
    return boost::static_pointer_cast<Node>(item);
}

}  // namespace basalt::Serialization::ComVariant

namespace basalt::Serialization::detail {
// The hooks' template bodies exist only in this file, so the shared view code is instantiated
// here; the extern template declarations in the header keep other files from trying it themselves.
template class ContainerViewBase<ComVariant::ContainerImpl, ComVariant::VariantBackend,
                                 ComVariant::IGetComVariantSupport>;
template class ArrayViewBase<ComVariant::ArrayImpl, ComVariant::VariantBackend>;
}  // namespace basalt::Serialization::detail
