// Carrying records through the two containers in tests: the in-memory tree by way of its binary
// form, and the VARIANT container by way of its VARIANT.
#pragma once

#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/container.h"
#include "basalt/serialization/stldt_container.h"

#include "com/owners.h"

#include <boost/smart_ptr/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <functional>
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

// Both ways, labelled, for tables over the container kinds.
struct ContainerKind {
    const char* label;
    boost::shared_ptr<const IContainer> (*carry)(const std::function<void(IContainer&)>&);
};

inline const ContainerKind kContainerKinds[] = {
    {"in-memory tree",
     [](const std::function<void(IContainer&)>& fill) { return ThroughTree(fill); }},
    {"VARIANT container",
     [](const std::function<void(IContainer&)>& fill) { return ThroughVariant(fill); }},
};

}  // namespace datastruct_testing
