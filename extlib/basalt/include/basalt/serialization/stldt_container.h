// The in-memory tree: the factories that create a tree, empty or read from its binary form.
#pragma once

#include "basalt/serialization/container.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>

namespace basalt::Serialization::StlDTree {

// A new empty tree.
boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>> CreateContainer();

// A new tree read from its binary form; bytes after the root's form are ignored. Raises
// InvalidDataError for truncated or malformed bytes (an empty input included).
boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>> CreateContainerFromBinary(
    const void* data, std::size_t size);

// The same as CreateContainerFromBinary(first, last - first).
boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>> CreateContainerFromRange(
    const void* first, const void* last);

}  // namespace basalt::Serialization::StlDTree
