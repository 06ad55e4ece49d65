// Records in their transport forms whose top version has a major one above what was written, as
// a newer service would send them.
#pragma once

#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "datastruct/variant_helpers.h"

#include "com/owners.h"

#include <cstdint>
#include <vector>

namespace pane_test {

template <class Write>
void RaiseMajor(basalt::Serialization::IContainer& container, Write write) {
    write(container);
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    basalt::Serialization::ReadVersion(container, basalt::Serialization::kVersionInfoTag, major,
                                       minor);
    basalt::Serialization::WriteVersion(container, basalt::Serialization::kVersionInfoTag,
                                        static_cast<std::uint16_t>(major + 1), 0);
}

// The tree's byte form (settings, statistics).
template <class Write>
platform::unique_variant NewerBytes(Write write) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    RaiseMajor(*tree, write);
    std::vector<char> bytes;
    platform::unique_variant v;
    if (tree->GetBinary(bytes, false)) static_cast<void>(BinaryToVariant(bytes, v.get()));
    return v;
}

// The VARIANT container form (task state).
template <class Write>
platform::unique_variant NewerContainer(Write write) {
    const auto container = basalt::Serialization::ComVariant::CreateContainer();
    RaiseMajor(*container, write);
    platform::unique_variant v;
    static_cast<void>(container->GetComVariant(v.get()));
    return v;
}

}  // namespace pane_test
