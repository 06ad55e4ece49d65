// The factories of the in-memory tree: an empty tree, and a tree read from its binary form.
#include "basalt/serialization/stldt_container.h"

#include "stldt_views.h"

#include "basalt/serialization/errors.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace basalt::Serialization::StlDTree {

boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>> CreateContainer() {
    const auto store = boost::make_shared<detail::TreeStore>();
    return boost::make_shared<ContainerImpl>(
        boost::shared_ptr<detail::ContainerNode>(store, store->root()));
}

boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>> CreateContainerFromBinary(
    const void* data, std::size_t size) {
    if (data == nullptr) size = 0;
    const auto store = boost::make_shared<detail::TreeStore>();
    // The tree's texts and bytes point into its own copy of the input.
    const unsigned char* input = store->KeepInput(static_cast<const unsigned char*>(data), size);
    if (!detail::ReadTree(*store, input, size)) {
        throw InvalidDataError(detail::kTreeFile, detail::kReadFailedLine);
    }
    return boost::make_shared<ContainerImpl>(
        boost::shared_ptr<detail::ContainerNode>(store, store->root()));
}

boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>> CreateContainerFromRange(
    const void* first, const void* last) {
    const auto* begin = static_cast<const unsigned char*>(first);
    const auto* end = static_cast<const unsigned char*>(last);
    return CreateContainerFromBinary(begin, begin && end > begin ? end - begin : 0);
}

}  // namespace basalt::Serialization::StlDTree
