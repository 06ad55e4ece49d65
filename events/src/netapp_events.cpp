// Type ids, severities and visitor dispatch of the network-attached storage events.
#include "events/netapp_events.h"

#include "event_definitions.h"

namespace Orvex::Events {

ORVEX_DEFINE_EVENT(NetAppScanAreaEmptyEvent, 0x2036, 1);
ORVEX_DEFINE_EVENT(NetAppRegisterServerErrorEvent, 0x2037, 1);
ORVEX_DEFINE_EVENT(NetAppConnectedToFilerEvent, 0x2038, 3);
ORVEX_DEFINE_EVENT(NetAppRegisterAvScannerErrorEvent, 0x2039, 1);
ORVEX_DEFINE_EVENT(NetAppConnecToFilerErrorEvent, 0x203A, 1);
ORVEX_DEFINE_EVENT(NetAppAvScannerStatusResetErrorEvent, 0x203B, 1);
ORVEX_DEFINE_EVENT(NetAppReconnectToFilerEvent, 0x203C, 2);
ORVEX_DEFINE_EVENT(NetAppAttemptToReconnectExceededEvent, 0x203D, 1);
ORVEX_DEFINE_EVENT(NetAppReconnectedToFilerEvent, 0x203E, 3);
ORVEX_DEFINE_EVENT(NetAppFilerDisconnectedErrorEvent, 0x203F, 1);
ORVEX_DEFINE_EVENT(NetAppFilerShutdownEvent, 0x2040, 2);
ORVEX_DEFINE_EVENT(NetAppAllFilersShutdownEvent, 0x2041, 2);

}  // namespace Orvex::Events
