// The event factory. No event class is registered yet, so every type id gives an empty pointer.
#include "events/event_factory.h"

namespace Orvex::Events {

boost::shared_ptr<Event> CreateEventByType(LONG /*type*/,
                                           const basalt::Serialization::IContainer& /*container*/) {
    return {};
}

}  // namespace Orvex::Events
