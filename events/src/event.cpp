// The root of the events and the two stamped bases of concrete events.
#include "events/event.h"

#include "events/event_bases.h"

#include "crt/time.h"
#include "kernel/perf_counter.h"

#include <utility>

namespace Orvex::Events {

// Builds the state common to events and the defaults that concrete events override: severity 3,
// and a visitor turned away with false. The stamped bases take two times when constructed: this
// performance counter reading, in ticks and fit only for order and intervals, and the calendar
// time in seconds from _time64.
LONGLONG GetEventTimestamp() {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

Event::Event(LONGLONG timestamp, std::wstring first_text, std::wstring second_text,
             __time64_t creation_time)
    : timestamp_(timestamp),
      first_text_(std::move(first_text)),
      second_text_(std::move(second_text)),
      creation_time_(creation_time) {}

Event::~Event() = default;

int Event::GetSeverity() const { return 3; }

bool Event::Accept(EventVisitorBase* /*visitor*/) { return false; }

boost::shared_ptr<EventContext> Event::GetContext() { return context_; }

// Shares ownership like the other overload, but gives read access only.
boost::shared_ptr<const EventContext> Event::GetContext() const { return context_; }

void Event::SetContext(boost::shared_ptr<EventContext> context) { context_ = std::move(context); }

BLEvent::BLEvent() : Event(GetEventTimestamp(), std::wstring(), std::wstring(), _time64(nullptr)) {}

// Only the timestamp is the caller's; the creation time is still the moment of construction.
BLEvent::BLEvent(LONGLONG timestamp, std::wstring first_text, std::wstring second_text)
    : Event(timestamp, std::move(first_text), std::move(second_text), _time64(nullptr)) {}

TaskEvent::TaskEvent()
    : Event(GetEventTimestamp(), std::wstring(), std::wstring(), _time64(nullptr)) {}

}  // namespace Orvex::Events
