// Events carried as VARIANT byte arrays, read by the factory the caller names.
#include "events/event_from_variant.h"

#include "datastruct/variant_helpers.h"

namespace Orvex::Events {

boost::shared_ptr<Event> EventFromVariant(LONG type, const VARIANT& variant, EventFactory factory) {
    const boost::shared_ptr<basalt::Serialization::IContainer> container =
        ContainerFromVariantBytes(variant);
    if (!container) return {};
    return factory(type, *container);
}

}  // namespace Orvex::Events
