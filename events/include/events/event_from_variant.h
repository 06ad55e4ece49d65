// Events carried as VARIANT byte arrays, made by the event factory.
#pragma once

#include "basalt/serialization/container.h"
#include "events/event.h"
#include "events/event_factory.h"

#include "com/variant.h"
#include "kernel/types.h"

#include <boost/smart_ptr/shared_ptr.hpp>

namespace Orvex::Events {

// What makes an event of a type id from its container (CreateEventByType).
using EventFactory =
    boost::shared_ptr<Event> (*)(LONG type, const basalt::Serialization::IContainer& container);

// The event of the type id that factory reads from the container the VT_ARRAY|VT_UI1 holds;
// empty, without calling the factory, for any other VARIANT, and empty for a type the factory
// does not know. Errors of the bytes and of the event's reading propagate.
boost::shared_ptr<Event> EventFromVariant(LONG type, const VARIANT& variant,
                                          EventFactory factory = &CreateEventByType);

}  // namespace Orvex::Events
