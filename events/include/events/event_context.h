// The root of the context records an event may carry.
#pragma once

#include <boost/core/noncopyable.hpp>

namespace Orvex::Events {

// Details of where an event arose, shared by boost::shared_ptr between the event and its readers.
class EventContext : private boost::noncopyable {
public:
    virtual ~EventContext() = default;

    // The type id of the context's class.
    virtual int GetType() const = 0;
};

}  // namespace Orvex::Events
