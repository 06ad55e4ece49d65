// The errors of the event model: its error base and the error of reading a record of another
// event class.
#pragma once

#include "basalt/util/error.h"
#include "events/event.h"
#include "product_error/basic_error.h"

namespace Orvex::Events {

// Kind "EventsError", category 7, the code, no description.
class EventsBasicError : public Orvex::BasicError {
public:
    // file must be a literal (or outlive every copy); cause may be null.
    EventsBasicError(int code, const char* file, int line, const basalt::Error* cause = nullptr);

    int GetErrorCode() const { return code_; }

private:
    int code_;
};

// A record whose type id is not the type id of the event being filled (code 1).
class Event::SerializationError : public EventsBasicError {
public:
    using EventsBasicError::EventsBasicError;
};

}  // namespace Orvex::Events
