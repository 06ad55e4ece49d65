// The views of the XML container that implement IContainer and IArray over an element: every
// operation goes to the DOM through XmlElement, and no view keeps any state of its own.
#pragma once

#include "container_view.h"
#include "xml_element.h"

#include "basalt/serialization/container.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>

namespace basalt::Serialization::Xml {

class ArrayImpl;
class ContainerImpl;

// The container offers no extension interface.
struct NoExtension {};

struct XmlBackend {
    using ArrayNode = XmlElement;
    using ContainerNode = XmlElement;
    using ArrayView = ArrayImpl;
    using ContainerView = ContainerImpl;
    static constexpr bool kMakesNodesInPlace = true;
};

// A view of one element; every view of an element sees and makes the same changes.
class ContainerImpl final
    : public detail::ContainerViewBase<ContainerImpl, XmlBackend, NoExtension> {
public:
    explicit ContainerImpl(boost::shared_ptr<XmlElement> element);

    const boost::shared_ptr<XmlElement>& element() const { return element_; }

    bool HasElement(const Tag& tag) const override;
    void PutVersion(const Tag& tag, const VersionInfo& version) override;
    void GetVersion(const Tag& tag, VersionInfo& version) const override;

private:
    friend ContainerViewBase;

    template <class T>
    void PutValue(const Tag& tag, const T& value);
    template <class T>
    void GetValue(const Tag& tag, T& value) const;
    template <class Node>
    boost::shared_ptr<Node> FindNode(const Tag& tag, detail::Access access) const;
    boost::shared_ptr<XmlElement> MakeArrayNode(const Tag& tag, std::size_t count);
    boost::shared_ptr<XmlElement> MakeContainerNode(const Tag& tag);

    boost::shared_ptr<XmlElement> element_;
};

// A view of one array element.
class ArrayImpl final : public detail::ArrayViewBase<ArrayImpl, XmlBackend> {
public:
    explicit ArrayImpl(boost::shared_ptr<XmlElement> element);

private:
    friend ArrayViewBase;

    template <class T>
    void SetValue(std::size_t index, const T& value);
    template <class T>
    void GetValue(std::size_t index, T& value) const;
    template <class Node>
    boost::shared_ptr<Node> FindNode(std::size_t index, detail::Access access) const;
    boost::shared_ptr<XmlElement> MakeArrayNode(std::size_t index, std::size_t count);
    boost::shared_ptr<XmlElement> MakeContainerNode(std::size_t index);
    std::size_t ItemCount() const;

    boost::shared_ptr<XmlElement> element_;
};

// Both numbers of the version under tag read straight from the tree into version; false, version
// unchanged, when container is no view of this kind or anything fails, for the general path to
// read it (and raise its error).
bool ReadVersionText(const IContainer& container, const Tag& tag, VersionInfo& version);

}  // namespace basalt::Serialization::Xml

namespace basalt::Serialization::detail {
// Instantiated with the views' hooks in xml_container_impl.cpp.
extern template class ContainerViewBase<Xml::ContainerImpl, Xml::XmlBackend, Xml::NoExtension>;
extern template class ArrayViewBase<Xml::ArrayImpl, Xml::XmlBackend>;
}  // namespace basalt::Serialization::detail
