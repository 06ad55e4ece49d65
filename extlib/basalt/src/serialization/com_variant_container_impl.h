// The views of a VARIANT container's tree that implement IContainer and IArray: elements are
// found by name alone, values are converted through the VARIANT type system when read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/com_variant_value.h"
#include "basalt/serialization/container.h"

namespace basalt::Serialization::ComVariant {

// A view of one container node; every view of a node sees and makes the same changes.
class ContainerImpl final : public IExtendedContainer<IGetComVariantSupport, IContainer> {
public:
    // The view shares ownership of the node, so the node lives at least as long as any view of it.
    explicit ContainerImpl(boost::shared_ptr<ContainerValue> node);

    using IContainer::Get;
    using IContainer::Put;

    // ContainerValue::Find compares names exactly and scans the entries from the front, so "Id"
    // and "id" are different elements and a lookup takes longer as the container grows.
    bool HasElement(const Tag& tag) const override;

    // Overloads declared here would hide the base's other overloads of the same name; the using
    // declarations above keep those callable through this class.
    void Put(const Tag& tag, const std::vector<unsigned char>& value) override;
    void Put(const Tag& tag, bool value) override;
    void Put(const Tag& tag, const std::wstring& value) override;
    void Put(const Tag& tag, const std::string& value) override;
    // ULONGLONG and LONGLONG have 64 bits, ULONG and LONG have 32. The static type of the argument
    // picks the overload, so changing a variable's type in the caller can change what is stored.
    void Put(const Tag& tag, ULONGLONG value) override;
    void Put(const Tag& tag, LONGLONG value) override;
    void Put(const Tag& tag, ULONG value) override;
    void Put(const Tag& tag, LONG value) override;
    void Put(const Tag& tag, unsigned short value) override;
    void Put(const Tag& tag, short value) override;
    void Put(const Tag& tag, char value) override;
    void Put(const Tag& tag, unsigned char value) override;
    void PutVersion(const Tag& tag, const VersionInfo& version) override;

    // The type of value picks the overload and with it the type the element is converted to. A
    // non-const reference binds only to a variable of exactly that type.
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
    void GetVersion(const Tag& tag, VersionInfo& version) const override;

    // count is final, as the returned interface is implemented by a view that declares no member
    // to grow or shrink the array.
    boost::shared_ptr<IArray> CreateArray(const Tag& tag, std::size_t count) override;
    boost::shared_ptr<IArray> GetArray(const Tag& tag) override;
    // A const container hands out const children. Without this pair, a caller holding a read-only
    // container could change the shared nodes below it.
    boost::shared_ptr<const IArray> GetArray(const Tag& tag) const override;
    boost::shared_ptr<IContainer> CreateContainer(const Tag& tag) override;
    boost::shared_ptr<IContainer> GetContainer(const Tag& tag) override;
    boost::shared_ptr<const IContainer> GetContainer(const Tag& tag) const override;

    // Reports through an HRESULT, whereas the Get and Put members return nothing and can signal a
    // failure only by raising.
    HRESULT GetComVariant(VARIANT* variant) const override;

private:
    // Stores value under the tag's name: in place of an entry of that name, else at the end.
    void Store(const Tag& tag, ValuePtr value);
    // The value under the tag's name; ContainerElementAccessError kind 1 at line when none.
    const ValuePtr& Find(const Tag& tag, int line) const;
    // line lets a missing element be reported at the Get that asked for it and not at a line
    // inside this shared template.
    template <class T>
    void GetValue(const Tag& tag, T& value, int line) const;

    // Constness of the view stops at this handle: a const method can still change the node it
    // points to, so the compiler will not catch a const method that does.
    boost::shared_ptr<ContainerValue> node_;
};

// A view of one array node.
class ArrayImpl final : public IArray {
public:
    explicit ArrayImpl(boost::shared_ptr<ArrayValue> node);

    using IArray::Get;
    using IArray::Set;

    // Valid indexes run from 0 to Size() - 1: with three items, index 2 is the last and index 3
    // raises ArrayElementAccessError.
    std::size_t Size() const override;

    // The slots exist from the start, so items can be set in any order, but there is no way to
    // append one.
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

    // An item that was never set cannot be read: Find raises the same kind of error for it as for
    // an index past the end.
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

    // Nested arrays are built one slot at a time: for 3 x 2 items, create an array of 3, then call
    // this with count 2 for indexes 0, 1 and 2.
    boost::shared_ptr<IArray> CreateArray(std::size_t index, std::size_t count) override;
    boost::shared_ptr<IArray> GetArray(std::size_t index) override;
    // As in ContainerImpl, the const overload passes the read-only view on to the nested node.
    boost::shared_ptr<const IArray> GetArray(std::size_t index) const override;
    boost::shared_ptr<IContainer> CreateContainer(std::size_t index) override;
    boost::shared_ptr<IContainer> GetContainer(std::size_t index) override;
    boost::shared_ptr<const IContainer> GetContainer(std::size_t index) const override;

private:
    // Item index, set or unset; ArrayElementAccessError kind 1 at line when past the end.
    ValuePtr& Slot(std::size_t index, int line) const;
    // The set item index; kind 1 at line when past the end or unset.
    const ValuePtr& Find(std::size_t index, int line) const;
    // Unlike GetValue this takes no line, so the line of the calling Set is not available to it.
    template <class T>
    void SetValue(std::size_t index, const T& value);
    template <class T>
    void GetValue(std::size_t index, T& value, int line) const;

    // Slot is const and still returns a reference that can be assigned through, which works
    // because only the handle is const there, not the node.
    boost::shared_ptr<ArrayValue> node_;
};

}  // namespace basalt::Serialization::ComVariant
