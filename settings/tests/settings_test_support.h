// Carrying settings records through the containers in tests: the in-memory tree by way of its
// binary form, the VARIANT container by way of its VARIANT and the XML container by way of the
// text of its document, in both settings forms.
#pragma once

#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/container.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/xml_container.h"
#include "settings/field_ser.h"

#include "com/owners.h"
#include "xml/msxml.h"

#include <boost/smart_ptr/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace settings_testing {

using basalt::Serialization::IContainer;
using Fill = std::function<void(IContainer&)>;

// The in-memory tree read back from the binary form of what fill writes.
inline boost::shared_ptr<const IContainer> ThroughTree(const Fill& fill) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    fill(*tree);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return basalt::Serialization::StlDTree::CreateContainerFromRange(bytes.data(),
                                                                     bytes.data() + bytes.size());
}

// The VARIANT container received from the VARIANT of what fill writes.
inline boost::shared_ptr<const IContainer> ThroughVariant(const Fill& fill) {
    const auto container = basalt::Serialization::ComVariant::CreateContainer();
    fill(*container);
    platform::unique_variant v;
    EXPECT_EQ(container->GetComVariant(v.get()), S_OK);
    return basalt::Serialization::ComVariant::CreateContainerFromVariant(*v.get());
}

// The XML container over the root of a new document loaded from the text of the document that
// fill writes into.
inline boost::shared_ptr<const IContainer> ThroughXml(const Fill& fill) {
    platform::com_ptr<IXMLDOMDocument> written;
    EXPECT_EQ(platform::CreateDomDocument(written.put()), S_OK);
    platform::com_ptr<IXMLDOMElement> root;
    const platform::unique_bstr name(SysAllocString(L"Settings"));
    EXPECT_EQ(written->createElement(name.get(), root.put()), S_OK);
    EXPECT_EQ(written->appendChild(root.get(), nullptr), S_OK);
    fill(*basalt::Serialization::Xml::CreateContainer(root));
    BSTR xml = nullptr;
    EXPECT_EQ(written->get_xml(&xml), S_OK);
    const platform::unique_bstr text(xml);
    platform::com_ptr<IXMLDOMDocument> read;
    EXPECT_EQ(platform::CreateDomDocument(read.put()), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(read->loadXML(text.get(), &loaded), S_OK);
    platform::com_ptr<IXMLDOMElement> loaded_root;
    EXPECT_EQ(read->get_documentElement(loaded_root.put()), S_OK);
    return basalt::Serialization::Xml::CreateConstContainer(loaded_root);
}

struct ContainerKind {
    const char* label;
    boost::shared_ptr<const IContainer> (*carry)(const Fill&);
};

// The containers whose elements know their type, for the tests of mistyped elements.
inline const ContainerKind kTypedContainerKinds[] = {
    {"in-memory tree", ThroughTree},
    {"VARIANT container", ThroughVariant},
};

inline const ContainerKind kContainerKinds[] = {
    {"in-memory tree", ThroughTree},
    {"VARIANT container", ThroughVariant},
    {"XML container", ThroughXml},
};

inline const Orvex::Settings::SettingsForm kForms[] = {Orvex::Settings::SettingsForm::kService,
                                                       Orvex::Settings::SettingsForm::kPlain};

inline const char* FormLabel(Orvex::Settings::SettingsForm form) {
    return form == Orvex::Settings::SettingsForm::kService ? "service form" : "plain form";
}

// A holder's form written into or read from the container.
template <class Holder>
void Write(const Holder& holder, IContainer& c, Orvex::Settings::SettingsForm form) {
    if (form == Orvex::Settings::SettingsForm::kPlain) {
        holder.WritePlainSettings(c);
    } else {
        holder.WriteSettings(c);
    }
}

template <class Holder>
void Read(Holder& holder, const IContainer& c, Orvex::Settings::SettingsForm form) {
    if (form == Orvex::Settings::SettingsForm::kPlain) {
        holder.ReadPlainSettings(c);
    } else {
        holder.ReadSettings(c);
    }
}

// The record written in the form through the container kind and read into a copy of start.
template <class Record>
Record Carry(const ContainerKind& kind, const Record& written, Orvex::Settings::SettingsForm form,
             Record start = Record()) {
    const auto container =
        kind.carry([&](IContainer& c) { Orvex::Settings::WriteRecord(written, c, form); });
    Orvex::Settings::ReadRecord(start, *container, form);
    return start;
}

}  // namespace settings_testing
