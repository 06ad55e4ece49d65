// The surface that both IContainer backends share: views over a node of the backend's tree that
// forward every typed Put, Set and Get to the backend's hooks, and make and find nested nodes.
#pragma once

#include "basalt/serialization/container.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace basalt::Serialization::detail {

// The index as the 32-bit index of an error: larger indices report the largest value.
inline std::uint32_t ErrorIndex(std::size_t index) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(index, std::numeric_limits<std::uint32_t>::max()));
}

// Whether a nested node is asked for through a writable or a read-only view.
enum class Access { kWritable, kReadOnly };

// The operations of an array view that store into an item.
enum class SlotUse { kSet, kCreateArray, kCreateContainer };

// A backend names its nodes and views:
//   struct Backend {
//       using ArrayNode = ...;       // constructible from an item count
//       using ContainerNode = ...;   // default-constructible
//       using ArrayView = ...;       // constructible from boost::shared_ptr<ArrayNode>
//       using ContainerView = ...;   // constructible from boost::shared_ptr<ContainerNode>
//       static constexpr bool kMakesNodesInPlace = true;  // optional, see below
//   };
// A backend whose nodes only exist in their place of the tree (an XML element) sets
// kMakesNodesInPlace; its views then make nested nodes themselves instead of StoreNode and Slot:
//   boost::shared_ptr<ArrayNode> MakeArrayNode(const Tag& or std::size_t, std::size_t count);
//   boost::shared_ptr<ContainerNode> MakeContainerNode(const Tag& or std::size_t);
// and its arrays count their items with std::size_t ItemCount() const.
// A new view of node: from Backend::MakeView<View>(node) when the backend has it, else from
// boost::make_shared.
template <class Backend, class View, class Node>
boost::shared_ptr<View> NewView(boost::shared_ptr<Node> node) {
    if constexpr (requires { Backend::template MakeView<View>(node); }) {
        return Backend::template MakeView<View>(std::move(node));
    } else {
        return boost::make_shared<View>(std::move(node));
    }
}

template <class Backend>
constexpr bool MakesNodesInPlace() {
    if constexpr (requires { Backend::kMakesNodesInPlace; }) {
        return Backend::kMakesNodesInPlace;
    } else {
        return false;
    }
}

// IContainer over one container node. Derived gives the hooks:
//   template <class T> void PutValue(const Tag&, const T&);
//   template <class T> void GetValue(const Tag&, T&) const;  // value unchanged on failure
//   void StoreNode(const Tag&, ValuePtr node);
//   template <class Node> boost::shared_ptr<Node> FindNode(const Tag&, Access) const;
// and the rest of IContainer itself (HasElement, PutVersion, GetVersion, its extension).
template <class Derived, class Backend, class Extension>
class ContainerViewBase : public IExtendedContainer<Extension, IContainer> {
public:
    using IContainer::Get;
    using IContainer::Put;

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

    boost::shared_ptr<IArray> CreateArray(const Tag& tag, std::size_t count) override;
    boost::shared_ptr<IArray> GetArray(const Tag& tag) override;
    boost::shared_ptr<const IArray> GetArray(const Tag& tag) const override;
    boost::shared_ptr<IContainer> CreateContainer(const Tag& tag) override;
    boost::shared_ptr<IContainer> GetContainer(const Tag& tag) override;
    boost::shared_ptr<const IContainer> GetContainer(const Tag& tag) const override;

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

// IArray over one array node (which holds its items in `items`). Derived gives the hooks:
//   template <class T> void SetValue(std::size_t, const T&);
//   template <class T> void GetValue(std::size_t, T&) const;  // value unchanged on failure
//   ValuePtr& Slot(std::size_t, SlotUse);  // the item to store into; throws past the end
//   template <class Node> boost::shared_ptr<Node> FindNode(std::size_t, Access) const;
//   const boost::shared_ptr<ArrayNode>& node() const;
template <class Derived, class Backend>
class ArrayViewBase : public IArray {
public:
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
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace basalt::Serialization::detail
