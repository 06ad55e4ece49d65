// Carrying settings records through the containers in tests: the in-memory tree by way of its
// binary form and the VARIANT container by way of its VARIANT, in both settings forms.
#pragma once

#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/container.h"
#include "basalt/serialization/stldt_container.h"
#include "settings/field_ser.h"

#include "com/owners.h"

#include <boost/smart_ptr/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <functional>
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

struct ContainerKind {
    const char* label;
    boost::shared_ptr<const IContainer> (*carry)(const Fill&);
};

inline const ContainerKind kContainerKinds[] = {
    {"in-memory tree", ThroughTree},
    {"VARIANT container", ThroughVariant},
};

inline const Orvex::Settings::SettingsForm kForms[] = {Orvex::Settings::SettingsForm::kService,
                                                       Orvex::Settings::SettingsForm::kPlain};

inline const char* FormLabel(Orvex::Settings::SettingsForm form) {
    return form == Orvex::Settings::SettingsForm::kService ? "service form" : "plain form";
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
