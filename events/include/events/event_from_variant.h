// Events carried as VARIANT byte arrays, made by the event factory.
#pragma once

#include <boost/smart_ptr/shared_ptr.hpp>

#include "basalt/serialization/container.h"
#include "com/variant.h"
#include "events/event.h"
#include "kernel/types.h"

// What makes an event of a type id from its container (Orvex::Events::CreateEventByType).
using EventFactory = boost::shared_ptr<Orvex::Events::Event> (*)(
    LONG type, const basalt::Serialization::IContainer& container);

// The event of the type id read from the container that the VT_ARRAY|VT_UI1 holds; empty, without
// calling the factory, for any other VARIANT, and empty for a type the factory does not know.
// Errors of the bytes and of the event's reading propagate.
boost::shared_ptr<Orvex::Events::Event> EventFromVariant(LONG type, const VARIANT& variant);

namespace Orvex::Events::testing {
// Makes EventFromVariant call factory (null: the event model's own again); gives the previous one.
EventFactory SetEventFactory(EventFactory factory) noexcept;
}  // namespace Orvex::Events::testing
