// The event factory: a new event of the class registered for a type id, read from a container.
#pragma once

#include "basalt/serialization/container.h"
#include "events/event.h"

#include "kernel/types.h"

#include <boost/smart_ptr/shared_ptr.hpp>

namespace Orvex::Events {

// A new event of the class registered for type, after it has read itself from container; empty,
// without reading the container, for a type that has no class. Errors of the event's reading
// (version, missing element) propagate.
boost::shared_ptr<Event> CreateEventByType(LONG type,
                                           const basalt::Serialization::IContainer& container);

}  // namespace Orvex::Events
