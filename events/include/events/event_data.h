// The root record every serialized event carries (the fields of Event), the holder of its
// optional context, and the record of BLEvent. Records are plain values that exist while an
// event is written or read.
#pragma once

#include "basalt/serialization/container.h"

#include "kernel/types.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <string>

// The equality every record kind has: the parent levels equal and every own field equal.
// Default construction, copy and assignment are the compiler's (parent first, fields in order).
#define ORVEX_RECORD_VALUE(R) friend bool operator==(const R&, const R&) = default

// The Write and Read of record kind R.
#define ORVEX_DECLARE_RECORD_IO(R)                                             \
    void Write(const R& record, basalt::Serialization::IContainer& container); \
    void Read(R& record, const basalt::Serialization::IContainer& container)

namespace Orvex::Events {

class EventContext;

// The event's context, written as its type id (0: none) and, when present, its own record.
struct EventContextHolder {
    // Shared with the event, never cloned.
    boost::shared_ptr<EventContext> Context;

    // Equal when both hold a context or neither does; the contexts are not compared.
    friend bool operator==(const EventContextHolder& a, const EventContextHolder& b) {
        return static_cast<bool>(a.Context) == static_cast<bool>(b.Context);
    }
};

// The root record, version 1.1 (the context holder is carried from 1.1 on).
struct EventData {
    LONG Type = 0;               // 1: GetType() of the class that wrote it
    LONGLONG Timestamp = 0;      // 2
    std::wstring FirstText;      // 3: the event's second text
    std::wstring SecondText;     // 4: the event's first text
    LONGLONG CreationTime = -1;  // 5
    EventContextHolder Context;  // 0xFF01

    ORVEX_RECORD_VALUE(EventData);
};

// The record of BLEvent and of every service event that adds no field, version 1.0.
struct BLEventData {
    EventData Parent;  // 1

    ORVEX_RECORD_VALUE(BLEventData);
};

// Each Write fills container with the record (its version first) and never clears it. Each
// Read raises IncompatibleVersionError for a major version other than 1 at any level and
// ContainerElementAccessError for a missing or mistyped element; record is then unchanged.
// Elements the record does not know are ignored.
void Write(const EventContextHolder& record, basalt::Serialization::IContainer& container);
// Reading a context goes through CreateEventContext, whose errors pass on.
void Read(EventContextHolder& record, const basalt::Serialization::IContainer& container);
void Write(const EventData& record, basalt::Serialization::IContainer& container);
// A 1.0 record is read without a context holder; the context then stays empty.
void Read(EventData& record, const basalt::Serialization::IContainer& container);
void Write(const BLEventData& record, basalt::Serialization::IContainer& container);
void Read(BLEventData& record, const basalt::Serialization::IContainer& container);

}  // namespace Orvex::Events
