// The views that implement IContainer and IArray over the in-memory tree's nodes: elements are
// found by tag id alone and read only as the type they were stored with.
#pragma once

#include "container_view.h"
#include "stldt_nodes.h"
#include "view_blocks.h"

#include "basalt/serialization/container.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>
#include <utility>
#include <vector>

namespace basalt::Serialization::StlDTree {

class ArrayImpl;
class ContainerImpl;

namespace detail {

// The file the tree's errors name.
inline constexpr const char* kTreeFile = "extlib/basalt/src/serialization/stldt_container_impl";

// The source line that the errors of a failed read of the binary form carry.
inline constexpr int kReadFailedLine = 1193;

// Nested nodes are made in the tree's store, in their place.
struct TreeBackend {
    using ArrayNode = detail::ArrayNode;
    using ContainerNode = detail::ContainerNode;
    using ArrayView = ArrayImpl;
    using ContainerView = ContainerImpl;
    static constexpr bool kMakesNodesInPlace = true;

    // Views come from the per-thread view blocks.
    template <class View, class Node>
    static boost::shared_ptr<View> MakeView(boost::shared_ptr<Node> node) {
        return boost::allocate_shared<View>(Serialization::detail::ViewAllocator<View>(),
                                            std::move(node));
    }
};

}  // namespace detail

// A view of one container node; every view of a node sees and makes the same changes, and each
// keeps the whole tree's store alive.
class ContainerImpl final
    : public Serialization::detail::ContainerViewBase<ContainerImpl, detail::TreeBackend,
                                                      IGetBinarySupport> {
public:
    explicit ContainerImpl(boost::shared_ptr<detail::ContainerNode> node);

    bool HasElement(const Tag& tag) const override;
    void PutVersion(const Tag& tag, const VersionInfo& version) override;
    void GetVersion(const Tag& tag, VersionInfo& version) const override;
    bool GetBinary(std::vector<char>& out, bool append) const override;

private:
    friend ContainerViewBase;

    template <class T>
    void PutValue(const Tag& tag, const T& value);
    template <class T>
    void GetValue(const Tag& tag, T& value) const;
    boost::shared_ptr<detail::ArrayNode> MakeArrayNode(const Tag& tag, std::size_t count);
    boost::shared_ptr<detail::ContainerNode> MakeContainerNode(const Tag& tag);
    template <class Node>
    boost::shared_ptr<Node> FindNode(const Tag& tag, Serialization::detail::Access access) const;
    // The slot under the tag id: the existing one, else a new unset slot in its place.
    detail::Slot& SlotFor(const Tag& tag);

    boost::shared_ptr<detail::ContainerNode> node_;
};

// A view of one array node.
class ArrayImpl final
    : public Serialization::detail::ArrayViewBase<ArrayImpl, detail::TreeBackend> {
public:
    explicit ArrayImpl(boost::shared_ptr<detail::ArrayNode> node);

private:
    friend ArrayViewBase;

    std::size_t ItemCount() const { return node_->size; }
    template <class T>
    void SetValue(std::size_t index, const T& value);
    template <class T>
    void GetValue(std::size_t index, T& value) const;
    boost::shared_ptr<detail::ArrayNode> MakeArrayNode(std::size_t index, std::size_t count);
    boost::shared_ptr<detail::ContainerNode> MakeContainerNode(std::size_t index);
    detail::Slot& SlotAt(std::size_t index, Serialization::detail::SlotUse use);
    template <class Node>
    boost::shared_ptr<Node> FindNode(std::size_t index, Serialization::detail::Access access) const;

    boost::shared_ptr<detail::ArrayNode> node_;
};

}  // namespace basalt::Serialization::StlDTree

namespace basalt::Serialization::detail {
// Instantiated with the views' hooks in stldt_views.cpp.
extern template class ContainerViewBase<StlDTree::ContainerImpl, StlDTree::detail::TreeBackend,
                                        IGetBinarySupport>;
extern template class ArrayViewBase<StlDTree::ArrayImpl, StlDTree::detail::TreeBackend>;
}  // namespace basalt::Serialization::detail
