// Events of network-attached storage protection: filers connected, disconnected and shut down,
// registration errors.
#pragma once

#include "events/event_bases.h"

#include "kernel/types.h"

#include <string>
#include <utility>

namespace Orvex::Events {

// Base of the network-attached storage events (not visitable of its own).
class NetAppBaseEvent : public TaskEvent {
public:
    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }
    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    std::wstring text_;
    LONG value_ = 0;
};

// 0x2036, critical.
ORVEX_DECLARE_EVENT(NetAppScanAreaEmptyEvent, NetAppBaseEvent);
// 0x2037, critical.
ORVEX_DECLARE_EVENT(NetAppRegisterServerErrorEvent, NetAppBaseEvent);
// 0x2038, information.
ORVEX_DECLARE_EVENT(NetAppConnectedToFilerEvent, NetAppBaseEvent);
// 0x2039, critical.
ORVEX_DECLARE_EVENT(NetAppRegisterAvScannerErrorEvent, NetAppBaseEvent);
// 0x203A, critical.
ORVEX_DECLARE_EVENT(NetAppConnecToFilerErrorEvent, NetAppBaseEvent);
// 0x203B, critical.
ORVEX_DECLARE_EVENT(NetAppAvScannerStatusResetErrorEvent, NetAppBaseEvent);
// 0x203C, warning.
ORVEX_DECLARE_EVENT(NetAppReconnectToFilerEvent, NetAppBaseEvent);
// 0x203D, critical.
ORVEX_DECLARE_EVENT(NetAppAttemptToReconnectExceededEvent, NetAppBaseEvent);
// 0x203E, information.
ORVEX_DECLARE_EVENT(NetAppReconnectedToFilerEvent, NetAppBaseEvent);
// 0x203F, critical.
ORVEX_DECLARE_EVENT(NetAppFilerDisconnectedErrorEvent, NetAppBaseEvent);
// 0x2040, warning.
ORVEX_DECLARE_EVENT(NetAppFilerShutdownEvent, NetAppBaseEvent);
// 0x2041, warning.
ORVEX_DECLARE_EVENT(NetAppAllFilersShutdownEvent, NetAppBaseEvent);

}  // namespace Orvex::Events
