// Events carried as VARIANT byte arrays. The factory is a hook so that tests can stand in for the
// event model; it defaults to the model's own entry point.
#include "events/event_from_variant.h"

#include <atomic>

#include "datastruct/variant_helpers.h"
#include "events/event_factory.h"

namespace {

std::atomic<EventFactory> g_factory{&Orvex::Events::CreateEventByType};

}  // namespace

boost::shared_ptr<Orvex::Events::Event> EventFromVariant(LONG type, const VARIANT& variant) {
    const boost::shared_ptr<basalt::Serialization::IContainer> container =
        ContainerFromVariantBytes(variant);
    if (!container) return {};
    return g_factory.load()(type, *container);
}

namespace Orvex::Events::testing {

EventFactory SetEventFactory(EventFactory factory) noexcept {
    return g_factory.exchange(factory != nullptr ? factory : &Orvex::Events::CreateEventByType);
}

}  // namespace Orvex::Events::testing
