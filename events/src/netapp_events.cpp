// Type ids, severities, visitor dispatch and the copy to and from their record of the
// network-attached storage events.
#include "events/netapp_events.h"

#include "event_definitions.h"

namespace Orvex::Events {

// Gives twelve event kinds their type id and severity, and lets them all share one record layout.
// What sets the kinds apart here is the id, 0x2036 to 0x2041 without a gap, and a severity of 1, 2
// or 3. Their content is copied once, at the level of NetAppBaseEvent, so that copy and the record
// named for each kind have to agree.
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

// After the class, its parent and the record type come pairs of record member and event member:
// Text with text_, Value with value_. A new kind without data of its own needs no copy line.
ORVEX_COPY_2(NetAppBaseEvent, TaskEvent, NetAppBaseEventData, Text, text_, Value, value_);

// Each kind names NetAppBaseEventData, the type the copy above takes. A kind with members of its
// own would need its own record and copy, or they would not be stored.
ORVEX_DEFINE_EVENT_DATA(NetAppScanAreaEmptyEvent, NetAppBaseEventData);
ORVEX_DEFINE_EVENT_DATA(NetAppRegisterServerErrorEvent, NetAppBaseEventData);
ORVEX_DEFINE_EVENT_DATA(NetAppConnectedToFilerEvent, NetAppBaseEventData);
ORVEX_DEFINE_EVENT_DATA(NetAppRegisterAvScannerErrorEvent, NetAppBaseEventData);
ORVEX_DEFINE_EVENT_DATA(NetAppConnecToFilerErrorEvent, NetAppBaseEventData);
ORVEX_DEFINE_EVENT_DATA(NetAppAvScannerStatusResetErrorEvent, NetAppBaseEventData);
ORVEX_DEFINE_EVENT_DATA(NetAppReconnectToFilerEvent, NetAppBaseEventData);
ORVEX_DEFINE_EVENT_DATA(NetAppAttemptToReconnectExceededEvent, NetAppBaseEventData);
ORVEX_DEFINE_EVENT_DATA(NetAppReconnectedToFilerEvent, NetAppBaseEventData);
ORVEX_DEFINE_EVENT_DATA(NetAppFilerDisconnectedErrorEvent, NetAppBaseEventData);
ORVEX_DEFINE_EVENT_DATA(NetAppFilerShutdownEvent, NetAppBaseEventData);
ORVEX_DEFINE_EVENT_DATA(NetAppAllFilersShutdownEvent, NetAppBaseEventData);

}  // namespace Orvex::Events
