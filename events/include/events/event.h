// The base of every event the service pushes to the console.
#pragma once

namespace Orvex::Events {

// An event of one registered type, read from its serialized form by the event factory.
class Event {
public:
    virtual ~Event() = default;
};

}  // namespace Orvex::Events
