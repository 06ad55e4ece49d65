// Type ids, severities and visitor dispatch of the application-control events.
#include "events/app_control_events.h"

#include "event_definitions.h"

namespace Orvex::Events {

ORVEX_DEFINE_EVENT(AppControlApplicationAllowedEvent, 0x2047, 3);
ORVEX_DEFINE_EVENT(AppControlApplicationDeniedEvent, 0x2048, 1);
ORVEX_DEFINE_EVENT(AppControlApplicationAuditedEvent, 0x2049, 2);
ORVEX_DEFINE_EVENT(AppControlApplicationErrorEvent, 0x2050, 1);

}  // namespace Orvex::Events
