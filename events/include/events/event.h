// The base of every event the service pushes to the console: its stamps, texts and context, its
// type id and severity, and its offer to a visitor.
#pragma once

#include "basalt/serialization/container.h"
#include "events/event_data.h"

#include "crt/time64.h"
#include "kernel/types.h"

#include <boost/core/noncopyable.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include <string>

namespace Orvex::Events {

class EventContext;
class EventVisitorBase;

// The current count of the high-resolution performance counter.
LONGLONG GetEventTimestamp();

// An event of one registered type. Events live on the heap, held by boost::shared_ptr, and are
// never copied.
class Event : private boost::noncopyable {
public:
    class SerializationError;

    virtual ~Event();

    // The type id of the event's class.
    virtual int GetType() const = 0;
    // 1 critical, 2 warning, 3 information, 4 success; 3 unless the class says otherwise.
    virtual int GetSeverity() const;
    // Hands the event to the first interface on its class's chain that visitor implements; false
    // (nothing called) when it implements none or is null.
    virtual bool Accept(EventVisitorBase* visitor);
    // Writes the record of the event's class (its version, key 1 with the parent level, its own
    // fields) into container; the root record sits innermost. Errors of the container pass on.
    virtual void Serialize(basalt::Serialization::IContainer& container) const = 0;
    // Reads the record of the event's class and takes its values, context included. On any error
    // (version, missing element, another class's type id, unknown context) the event is unchanged.
    virtual void Deserialize(const basalt::Serialization::IContainer& container) = 0;
    // The attached context; empty when none.
    virtual boost::shared_ptr<EventContext> GetContext();
    virtual boost::shared_ptr<const EventContext> GetContext() const;
    // Replaces the attached context (empty detaches it), releasing the old one.
    virtual void SetContext(boost::shared_ptr<EventContext> context);

    // Performance-counter count when the event was made (or the one it was read with).
    LONGLONG GetTimestamp() const { return timestamp_; }
    const std::wstring& GetFirstText() const { return first_text_; }
    const std::wstring& GetSecondText() const { return second_text_; }
    // Seconds since 1970-01-01 00:00 UTC when the event was made (or the time it was read with).
    __time64_t GetCreationTime() const { return creation_time_; }

    // Fills the root record: the type id from GetType(), the stamps, the texts crosswise (the
    // record's first text is the event's second), and the context, shared.
    void ToData(EventData& data) const;
    // Takes the root record's values back the same way round, the context included. Raises
    // SerializationError (code 1) before copying anything when data.Type is not GetType().
    void FromData(const EventData& data);

protected:
    Event(LONGLONG timestamp, std::wstring first_text, std::wstring second_text,
          __time64_t creation_time);

private:
    LONGLONG timestamp_;
    std::wstring first_text_;
    std::wstring second_text_;
    __time64_t creation_time_;
    boost::shared_ptr<EventContext> context_;
};

}  // namespace Orvex::Events
