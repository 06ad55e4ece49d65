// Type ids, severities, visitor dispatch and the copy to and from their records of the cloud
// reputation events.
#include "events/nubis_events.h"

#include "event_definitions.h"

namespace Orvex::Events {

// Defines four event kinds and copies them to records along two chains: NubisQeltRequestEvent and
// NubisRequestErrorEvent go through NubisRequestEvent, the other two directly through TaskEvent.
// The ids run from 0x2042 to 0x2046, with 0x2043 left out.
ORVEX_DEFINE_EVENT(NubisQeltRequestEvent, 0x2042, 3);
ORVEX_DEFINE_EVENT(NubisRequestErrorEvent, 0x2044, 1);
ORVEX_DEFINE_EVENT(NubisSourceSelectedEvent, 0x2045, 3);
ORVEX_DEFINE_EVENT(NotConnectedToNubisSourceEvent, 0x2046, 2);

// NubisRequestEvent has a copy but no id or data line of its own, since it serves as the shared
// level of the two request kinds.
ORVEX_COPY_2(NubisRequestEvent, TaskEvent, NubisRequestEventData, RequestText, request_text_,
             RequestValue, request_value_);
ORVEX_COPY_2(NubisQeltRequestEvent, NubisRequestEvent, NubisQeltRequestEventData, Text, text_,
             Value, value_);
ORVEX_COPY_1(NubisRequestErrorEvent, NubisRequestEvent, NubisRequestErrorEventData, Value, value_);
ORVEX_COPY_2(NubisSourceSelectedEvent, TaskEvent, SourceSelectedEventData, Text, text_, Value,
             value_);
ORVEX_COPY_3(NotConnectedToNubisSourceEvent, TaskEvent, NotConnectedToSourceEventData, Text, text_,
             Value, value_, Value2, value2_);

// The record named must be the one the kind's copy was written for, for example
// SourceSelectedEventData for NubisSourceSelectedEvent.
ORVEX_DEFINE_EVENT_DATA(NubisQeltRequestEvent, NubisQeltRequestEventData);
ORVEX_DEFINE_EVENT_DATA(NubisRequestErrorEvent, NubisRequestErrorEventData);
ORVEX_DEFINE_EVENT_DATA(NubisSourceSelectedEvent, SourceSelectedEventData);
ORVEX_DEFINE_EVENT_DATA(NotConnectedToNubisSourceEvent, NotConnectedToSourceEventData);

}  // namespace Orvex::Events
