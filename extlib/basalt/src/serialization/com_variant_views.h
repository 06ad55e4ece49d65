// The views of a VARIANT container's tree that implement IContainer and IArray: elements are
// found by name alone, values are converted through the VARIANT type system when read.
#pragma once

#include "com_variant_nodes.h"
#include "container_view.h"

#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/container.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>

namespace basalt::Serialization::ComVariant {

class ArrayImpl;
class ContainerImpl;

struct VariantBackend {
    using ArrayNode = ArrayValue;
    using ContainerNode = ContainerValue;
    using ArrayView = ArrayImpl;
    using ContainerView = ContainerImpl;
};

// A view of one container node; every view of a node sees and makes the same changes.
class ContainerImpl final
    : public detail::ContainerViewBase<ContainerImpl, VariantBackend, IGetComVariantSupport> {
public:
    explicit ContainerImpl(boost::shared_ptr<ContainerValue> node);

    bool HasElement(const Tag& tag) const override;
    void PutVersion(const Tag& tag, const VersionInfo& version) override;
    void GetVersion(const Tag& tag, VersionInfo& version) const override;
    HRESULT GetComVariant(VARIANT* variant) const override;

private:
    friend ContainerViewBase;

    template <class T>
    void PutValue(const Tag& tag, const T& value);
    template <class T>
    void GetValue(const Tag& tag, T& value) const;
    // Stores node under the tag's name: in place of an entry of that name, else at the end.
    void StoreNode(const Tag& tag, ValuePtr node);
    // Read-only access reads a missing element as an empty node (and, for arrays, any other
    // value as an array of that one value) that belongs to no container.
    template <class Node>
    boost::shared_ptr<Node> FindNode(const Tag& tag, detail::Access access) const;
    // The value under the tag's name; ContainerElementAccessError kind 1 at line when none.
    const ValuePtr& Find(const Tag& tag, int line) const;

    boost::shared_ptr<ContainerValue> node_;
};

// A view of one array node.
class ArrayImpl final : public detail::ArrayViewBase<ArrayImpl, VariantBackend> {
public:
    explicit ArrayImpl(boost::shared_ptr<ArrayValue> node);

    const boost::shared_ptr<ArrayValue>& node() const { return node_; }

private:
    friend ArrayViewBase;

    template <class T>
    void SetValue(std::size_t index, const T& value);
    template <class T>
    void GetValue(std::size_t index, T& value) const;
    ValuePtr& Slot(std::size_t index, detail::SlotUse use);
    // Read-only access reads any other value as an array of that one value.
    template <class Node>
    boost::shared_ptr<Node> FindNode(std::size_t index, detail::Access access) const;
    // The set item index; ArrayElementAccessError kind 1 at line when past the end or unset.
    const ValuePtr& Find(std::size_t index, int line) const;

    boost::shared_ptr<ArrayValue> node_;
};

}  // namespace basalt::Serialization::ComVariant

namespace basalt::Serialization::detail {
// Instantiated with the views' hooks in com_variant_views.cpp.
extern template class ContainerViewBase<ComVariant::ContainerImpl, ComVariant::VariantBackend,
                                        ComVariant::IGetComVariantSupport>;
extern template class ArrayViewBase<ComVariant::ArrayImpl, ComVariant::VariantBackend>;
}  // namespace basalt::Serialization::detail
