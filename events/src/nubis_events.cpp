// Type ids, severities and visitor dispatch of the cloud reputation events.
#include "events/nubis_events.h"

#include "event_definitions.h"

namespace Orvex::Events {

ORVEX_DEFINE_EVENT(NubisQeltRequestEvent, 0x2042, 3);
ORVEX_DEFINE_EVENT(NubisRequestErrorEvent, 0x2044, 1);
ORVEX_DEFINE_EVENT(NubisSourceSelectedEvent, 0x2045, 3);
ORVEX_DEFINE_EVENT(NotConnectedToNubisSourceEvent, 0x2046, 2);

}  // namespace Orvex::Events
