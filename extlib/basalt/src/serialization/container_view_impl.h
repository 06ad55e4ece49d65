// The bodies of the shared views, included only where a backend instantiates them.
#pragma once

#include "container_view.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <utility>

namespace basalt::Serialization::detail {

// Implements the typed read and write calls of tagged containers and indexed arrays once,
// independent of the storage backend. The scalar, text and byte-vector overloads hand their
// arguments to the Derived view through self(), where PutValue, SetValue or GetValue does the
// storing or reading. Nested arrays and containers are built from Backend's own types: creation
// either lets the view make the node inside its storage or allocates a shared node and stores it,
// while the getters look up an existing node with FindNode. Both routes wrap the node in a new
// view, so callers receive an interface pointer and not the node.
template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Put(const Tag& tag,
                                                         const std::vector<unsigned char>& value) {
    self().PutValue(tag, value);
}

// Overload resolution has fixed the type before PutValue is called, so a bool arrives as a bool
// and is not widened to a number. Derived has to accept all twelve value types forwarded by these
// overloads.
template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Put(const Tag& tag, bool value) {
    self().PutValue(tag, value);
}

// Wide text is passed on as it stands; no encoding is chosen at this level, so that decision rests
// with Derived.
template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Put(const Tag& tag,
                                                         const std::wstring& value) {
    self().PutValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Put(const Tag& tag, const std::string& value) {
    self().PutValue(tag, value);
}

// Each integer width and signedness keeps its own overload, so PutValue sees the exact type.
// Routing one through another would change the type Derived is told to store.
template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Put(const Tag& tag, ULONGLONG value) {
    self().PutValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Put(const Tag& tag, LONGLONG value) {
    self().PutValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Put(const Tag& tag, ULONG value) {
    self().PutValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Put(const Tag& tag, LONG value) {
    self().PutValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Put(const Tag& tag, unsigned short value) {
    self().PutValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Put(const Tag& tag, short value) {
    self().PutValue(tag, value);
}

// char is a type of its own in C++, distinct from signed char and unsigned char. The same bits can
// therefore mean different numbers here and in the next overload: 0xFF is 255 as unsigned char but
// -1 where char is signed.
template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Put(const Tag& tag, char value) {
    self().PutValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Put(const Tag& tag, unsigned char value) {
    self().PutValue(tag, value);
}

// The result comes back through value, which GetValue fills. This method returns no status, so a
// failed read has to be signalled by GetValue itself.
template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Get(const Tag& tag,
                                                         std::vector<unsigned char>& value) const {
    self().GetValue(tag, value);
}

// A non-const reference does not bind to a variable of another arithmetic type, so the caller's
// variable selects the overload. A short, for example, cannot be read through the LONG version.
template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Get(const Tag& tag, bool& value) const {
    self().GetValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Get(const Tag& tag,
                                                         std::wstring& value) const {
    self().GetValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Get(const Tag& tag, std::string& value) const {
    self().GetValue(tag, value);
}

// Reading picks its overload by the variable's type and not by what was stored, so whether a
// number written as LONG can be read back as ULONGLONG is settled in GetValue.
template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Get(const Tag& tag, ULONGLONG& value) const {
    self().GetValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Get(const Tag& tag, LONGLONG& value) const {
    self().GetValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Get(const Tag& tag, ULONG& value) const {
    self().GetValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Get(const Tag& tag, LONG& value) const {
    self().GetValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Get(const Tag& tag,
                                                         unsigned short& value) const {
    self().GetValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Get(const Tag& tag, short& value) const {
    self().GetValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Get(const Tag& tag, char& value) const {
    self().GetValue(tag, value);
}

template <class Derived, class Backend, class Extension>
void ContainerViewBase<Derived, Backend, Extension>::Get(const Tag& tag,
                                                         unsigned char& value) const {
    self().GetValue(tag, value);
}

// Creates a nested array of count items under tag and returns a view of it. The returned view and
// the container refer to the same node, so items set through the view become part of the
// container.
template <class Derived, class Backend, class Extension>
boost::shared_ptr<IArray> ContainerViewBase<Derived, Backend, Extension>::CreateArray(
    const Tag& tag, std::size_t count) {
    // The condition is a compile-time property of Backend and the unused branch is not
    // instantiated. A backend that makes nodes in place needs no StoreNode for this call, and one
    // that does not needs no MakeArrayNode.
    if constexpr (MakesNodesInPlace<Backend>()) {
        return NewView<Backend, typename Backend::ArrayView>(self().MakeArrayNode(tag, count));
    } else {
        auto node = boost::make_shared<typename Backend::ArrayNode>(count);
        // The node is stored before the view is built and is passed as an lvalue, because the
        // pointer is still needed below. If StoreNode throws, no view of an unattached node gets
        // out.
        self().StoreNode(tag, node);
        // The local pointer is no longer needed, so it is moved into the view, which saves a
        // reference count update.
        return NewView<Backend, typename Backend::ArrayView>(std::move(node));
    }
}

// Looks up an existing array and creates nothing. The node type is given to FindNode as a template
// argument, so one lookup routine serves arrays and containers.
template <class Derived, class Backend, class Extension>
boost::shared_ptr<IArray> ContainerViewBase<Derived, Backend, Extension>::GetArray(const Tag& tag) {
    // The template keyword is required because self() has a dependent type; without it the
    // compiler would parse the < as a comparison. Backend::ArrayNode is named whatever
    // MakesNodesInPlace says, so an in-place backend must define that type as well.
    return NewView<Backend, typename Backend::ArrayView>(
        self().template FindNode<typename Backend::ArrayNode>(tag, Access::kWritable));
}

// Builds the same ArrayView type as the writable overload. The const in the returned pointer type
// is what keeps callers from its modifying methods, while kReadOnly tells FindNode that no write
// access is wanted.
template <class Derived, class Backend, class Extension>
boost::shared_ptr<const IArray> ContainerViewBase<Derived, Backend, Extension>::GetArray(
    const Tag& tag) const {
    return NewView<Backend, typename Backend::ArrayView>(
        self().template FindNode<typename Backend::ArrayNode>(tag, Access::kReadOnly));
}

// Works like CreateArray, except that a container node takes no item count: it is
// default-constructed and gets its elements later through Put and the Create calls.
template <class Derived, class Backend, class Extension>
boost::shared_ptr<IContainer> ContainerViewBase<Derived, Backend, Extension>::CreateContainer(
    const Tag& tag) {
    if constexpr (MakesNodesInPlace<Backend>()) {
        return NewView<Backend, typename Backend::ContainerView>(self().MakeContainerNode(tag));
    } else {
        auto node = boost::make_shared<typename Backend::ContainerNode>();
        // Attach first, then wrap: the container shares ownership of the node before the caller
        // can write to it through the view.
        self().StoreNode(tag, node);
        return NewView<Backend, typename Backend::ContainerView>(std::move(node));
    }
}

// The writable lookup asks for kWritable, which is how FindNode can tell it from the const
// overload below.
template <class Derived, class Backend, class Extension>
boost::shared_ptr<IContainer> ContainerViewBase<Derived, Backend, Extension>::GetContainer(
    const Tag& tag) {
    return NewView<Backend, typename Backend::ContainerView>(
        self().template FindNode<typename Backend::ContainerNode>(tag, Access::kWritable));
}

template <class Derived, class Backend, class Extension>
boost::shared_ptr<const IContainer> ContainerViewBase<Derived, Backend, Extension>::GetContainer(
    const Tag& tag) const {
    return NewView<Backend, typename Backend::ContainerView>(
        self().template FindNode<typename Backend::ContainerNode>(tag, Access::kReadOnly));
}

// Gives the number of items from whichever place holds them, so the size is not cached in this
// base and cannot drift from the storage.
template <class Derived, class Backend>
std::size_t ArrayViewBase<Derived, Backend>::Size() const {
    if constexpr (MakesNodesInPlace<Backend>()) {
        return self().ItemCount();
    } else {
        // With separately allocated nodes the count is that of the node's items, the same node
        // that CreateArray built with its count argument.
        return self().node()->items.size();
    }
}

// Array items are addressed by position, and the index is not checked at this level. SetValue
// receives it unchanged and has to deal with one that is out of range.
template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Set(std::size_t index,
                                          const std::vector<unsigned char>& value) {
    self().SetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Set(std::size_t index, bool value) {
    self().SetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Set(std::size_t index, const std::wstring& value) {
    self().SetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Set(std::size_t index, const std::string& value) {
    self().SetValue(index, value);
}

// As in the container view, the exact integer type is kept on the way to SetValue, so a 64-bit
// value is not narrowed here.
template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Set(std::size_t index, ULONGLONG value) {
    self().SetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Set(std::size_t index, LONGLONG value) {
    self().SetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Set(std::size_t index, ULONG value) {
    self().SetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Set(std::size_t index, LONG value) {
    self().SetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Set(std::size_t index, unsigned short value) {
    self().SetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Set(std::size_t index, short value) {
    self().SetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Set(std::size_t index, char value) {
    self().SetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Set(std::size_t index, unsigned char value) {
    self().SetValue(index, value);
}

// Mirrors the container's Get with an index in place of the tag: GetValue fills the caller's
// variable and is also where a bad index or an unsuitable item has to be reported.
template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Get(std::size_t index,
                                          std::vector<unsigned char>& value) const {
    self().GetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Get(std::size_t index, bool& value) const {
    self().GetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Get(std::size_t index, std::wstring& value) const {
    self().GetValue(index, value);
}

// Narrow and wide text have separate readings, so the type of the caller's string decides which
// form GetValue must deliver.
template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Get(std::size_t index, std::string& value) const {
    self().GetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Get(std::size_t index, ULONGLONG& value) const {
    self().GetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Get(std::size_t index, LONGLONG& value) const {
    self().GetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Get(std::size_t index, ULONG& value) const {
    self().GetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Get(std::size_t index, LONG& value) const {
    self().GetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Get(std::size_t index, unsigned short& value) const {
    self().GetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Get(std::size_t index, short& value) const {
    self().GetValue(index, value);
}

// Reads into a plain char, which GetValue sees as a type different from the unsigned char of the
// next overload.
template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Get(std::size_t index, char& value) const {
    self().GetValue(index, value);
}

template <class Derived, class Backend>
void ArrayViewBase<Derived, Backend>::Get(std::size_t index, unsigned char& value) const {
    self().GetValue(index, value);
}

// Places a nested array of count items at index. Here index selects the position in this array,
// while count is the size of the new one; both are std::size_t, so swapped arguments would still
// compile.
template <class Derived, class Backend>
boost::shared_ptr<IArray> ArrayViewBase<Derived, Backend>::CreateArray(std::size_t index,
                                                                       std::size_t count) {
    if constexpr (MakesNodesInPlace<Backend>()) {
        return NewView<Backend, typename Backend::ArrayView>(self().MakeArrayNode(index, count));
    } else {
        // The slot is obtained before the node is allocated, so an index that Slot rejects by
        // throwing costs no allocation. It must be bound as a reference: with a copy, the
        // assignment below would not reach the array.
        auto& slot = self().Slot(index, SlotUse::kCreateArray);
        auto node = boost::make_shared<typename Backend::ArrayNode>(count);
        // The assignment comes after make_shared has succeeded, so an allocation that throws does
        // not get as far as replacing the slot's content. It copies the pointer, leaving node
        // valid for the view.
        slot = node;
        return NewView<Backend, typename Backend::ArrayView>(std::move(node));
    }
}

// Finds the array already held at index; FindNode is given the position where the container
// version gives it a tag.
template <class Derived, class Backend>
boost::shared_ptr<IArray> ArrayViewBase<Derived, Backend>::GetArray(std::size_t index) {
    return NewView<Backend, typename Backend::ArrayView>(
        self().template FindNode<typename Backend::ArrayNode>(index, Access::kWritable));
}

// The read-only lookup for const arrays; the view is converted to a pointer to const IArray on
// return.
template <class Derived, class Backend>
boost::shared_ptr<const IArray> ArrayViewBase<Derived, Backend>::GetArray(std::size_t index) const {
    return NewView<Backend, typename Backend::ArrayView>(
        self().template FindNode<typename Backend::ArrayNode>(index, Access::kReadOnly));
}

// Places an empty container node at index, taking the same two routes as CreateArray.
template <class Derived, class Backend>
boost::shared_ptr<IContainer> ArrayViewBase<Derived, Backend>::CreateContainer(std::size_t index) {
    if constexpr (MakesNodesInPlace<Backend>()) {
        return NewView<Backend, typename Backend::ContainerView>(self().MakeContainerNode(index));
    } else {
        // The use passed to Slot differs from the one in CreateArray, so Slot can tell which kind
        // of node is about to be placed.
        auto& slot = self().Slot(index, SlotUse::kCreateContainer);
        auto node = boost::make_shared<typename Backend::ContainerNode>();
        // From here the array and the local pointer share the node, and the view built next takes
        // over the local share.
        slot = node;
        return NewView<Backend, typename Backend::ContainerView>(std::move(node));
    }
}

// The writable view acts on the stored node, so changes made through it show up in later lookups
// of the same index.
template <class Derived, class Backend>
boost::shared_ptr<IContainer> ArrayViewBase<Derived, Backend>::GetContainer(std::size_t index) {
    return NewView<Backend, typename Backend::ContainerView>(
        self().template FindNode<typename Backend::ContainerNode>(index, Access::kWritable));
}

// Differs from the overload above in the requested access and in the const of the returned
// pointer, not in the view type.
template <class Derived, class Backend>
boost::shared_ptr<const IContainer> ArrayViewBase<Derived, Backend>::GetContainer(
    std::size_t index) const {
    return NewView<Backend, typename Backend::ContainerView>(
        self().template FindNode<typename Backend::ContainerNode>(index, Access::kReadOnly));
}

}  // namespace basalt::Serialization::detail
