// The factories of the in-memory tree: an empty tree, and a tree read from its binary form.
#include "basalt/serialization/stldt_container.h"

#include "stldt_binary_reader.h"
#include "stldt_views.h"

#include "basalt/serialization/errors.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <utility>

namespace basalt::Serialization::StlDTree {

boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>> CreateContainer() {
    return boost::make_shared<ContainerImpl>(boost::make_shared<detail::ContainerValue>());
}

boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>> CreateContainerFromBinary(
    const void* data, std::size_t size) {
    auto root = boost::make_shared<detail::ContainerValue>();
    detail::BinaryReader reader(static_cast<const unsigned char*>(data), data ? size : 0);
    if (!root->Read(reader)) throw InvalidDataError(detail::kTreeFile, detail::kReadFailedLine);
    return boost::make_shared<ContainerImpl>(std::move(root));
}

boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>> CreateContainerFromRange(
    const void* first, const void* last) {
    const auto* begin = static_cast<const unsigned char*>(first);
    const auto* end = static_cast<const unsigned char*>(last);
    return CreateContainerFromBinary(begin, begin && end > begin ? end - begin : 0);
}

}  // namespace basalt::Serialization::StlDTree
