// The built-in templates of the notification messages by event type: one table shared by the
// messages to users and to administrators, and the two kinds of message that differ.
#pragma once

#include "kernel/types.h"

#include <string>

// The template shared by both kinds of message, loaded by text number; empty for an event type
// without one.
std::wstring DefaultNotificationText(LONG event_type);
// The template of the message to the user of the event: its own for a blocked host and for a
// detected threat, else the shared one.
std::wstring DefaultUserNotificationText(LONG event_type);
// The template of the message to the administrator: its own for a blocked host and for a
// detected threat, else the shared one.
std::wstring DefaultAdminNotificationText(LONG event_type);
