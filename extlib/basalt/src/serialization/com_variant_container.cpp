// The factories of the VARIANT container: an empty one for writing, and a read-only copy of a
// received VARIANT.
#include "basalt/serialization/com_variant_container.h"

#include "com_variant_reader.h"
#include "com_variant_views.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace basalt::Serialization::ComVariant {

boost::shared_ptr<IExtendedContainer<IGetComVariantSupport, IContainer>> CreateContainer() {
    return boost::make_shared<ContainerImpl>(boost::make_shared<ContainerValue>());
}

boost::shared_ptr<const IContainer> CreateContainerFromVariant(const VARIANT& variant) {
    return boost::make_shared<ContainerImpl>(ContainerFromVariant(variant));
}

}  // namespace basalt::Serialization::ComVariant
