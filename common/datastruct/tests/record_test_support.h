// Carrying records through the three containers in tests: the in-memory tree by way of its binary
// form, the VARIANT container by way of its VARIANT, and the XML container by way of the text of
// its document.
#pragma once

#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/container.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/xml_container.h"

#include "com/owners.h"
#include "xml/msxml.h"

#include <boost/smart_ptr/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace datastruct_testing {

using basalt::Serialization::IContainer;

// The binary form of what fill writes into a new in-memory tree.
template <class Fill>
std::vector<char> TreeBytes(Fill&& fill) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    fill(*tree);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return bytes;
}

// The in-memory tree read back from the binary form of what fill writes.
template <class Fill>
boost::shared_ptr<const IContainer> ThroughTree(Fill&& fill) {
    const std::vector<char> bytes = TreeBytes(fill);
    return basalt::Serialization::StlDTree::CreateContainerFromRange(bytes.data(),
                                                                     bytes.data() + bytes.size());
}

// The VARIANT of what fill writes into a new VARIANT container.
template <class Fill>
platform::unique_variant VariantOf(Fill&& fill) {
    const auto container = basalt::Serialization::ComVariant::CreateContainer();
    fill(*container);
    platform::unique_variant v;
    EXPECT_EQ(container->GetComVariant(v.get()), S_OK);
    return v;
}

// The VARIANT container received from the VARIANT of what fill writes.
template <class Fill>
boost::shared_ptr<const IContainer> ThroughVariant(Fill&& fill) {
    const platform::unique_variant v = VariantOf(fill);
    return basalt::Serialization::ComVariant::CreateContainerFromVariant(*v.get());
}

// The XML text of the document that fill writes into through a container over its root.
template <class Fill>
std::wstring XmlTextOf(Fill&& fill) {
    platform::com_ptr<IXMLDOMDocument> document;
    EXPECT_EQ(platform::CreateDomDocument(document.put()), S_OK);
    platform::com_ptr<IXMLDOMElement> root;
    const platform::unique_bstr name(SysAllocString(L"Settings"));
    EXPECT_EQ(document->createElement(name.get(), root.put()), S_OK);
    EXPECT_EQ(document->appendChild(root.get(), nullptr), S_OK);
    fill(*basalt::Serialization::Xml::CreateContainer(root));
    BSTR text = nullptr;
    EXPECT_EQ(document->get_xml(&text), S_OK);
    const platform::unique_bstr owner(text);
    return std::wstring(text, SysStringLen(text));
}

// The XML container over the root of a new document loaded from the text of what fill writes.
template <class Fill>
boost::shared_ptr<const IContainer> ThroughXml(Fill&& fill) {
    const std::wstring xml = XmlTextOf(fill);
    platform::com_ptr<IXMLDOMDocument> document;
    EXPECT_EQ(platform::CreateDomDocument(document.put()), S_OK);
    const platform::unique_bstr text(SysAllocStringLen(xml.data(), static_cast<UINT>(xml.size())));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(document->loadXML(text.get(), &loaded), S_OK);
    platform::com_ptr<IXMLDOMElement> root;
    EXPECT_EQ(document->get_documentElement(root.put()), S_OK);
    return basalt::Serialization::Xml::CreateConstContainer(root);
}

// Every way, labelled, for tables over the container kinds.
struct ContainerKind {
    const char* label;
    boost::shared_ptr<const IContainer> (*carry)(const std::function<void(IContainer&)>&);
};

// The containers whose element names need not be XML names: records keyed by the decimal text of
// their ids (statistics, product information, snapshots) cannot be stored as XML and never are.
inline const ContainerKind kIdNamedContainerKinds[] = {
    {"in-memory tree",
     [](const std::function<void(IContainer&)>& fill) { return ThroughTree(fill); }},
    {"VARIANT container",
     [](const std::function<void(IContainer&)>& fill) { return ThroughVariant(fill); }},
};

inline const ContainerKind kContainerKinds[] = {
    {"in-memory tree",
     [](const std::function<void(IContainer&)>& fill) { return ThroughTree(fill); }},
    {"VARIANT container",
     [](const std::function<void(IContainer&)>& fill) { return ThroughVariant(fill); }},
    {"XML container",
     [](const std::function<void(IContainer&)>& fill) { return ThroughXml(fill); }},
};

}  // namespace datastruct_testing
