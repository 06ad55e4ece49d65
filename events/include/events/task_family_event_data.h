// The records of the network-attached storage, cloud reputation and application-control events;
// each holds TaskEventData, directly or through one level, under key 1. All are version 1.0.
#pragma once

#include "basalt/serialization/container.h"
#include "events/event_data.h"

#include "kernel/types.h"

#include <string>
#include <vector>

namespace Orvex::Events {

// The record of all twelve network-attached storage events.
struct NetAppBaseEventData {
    TaskEventData Parent;
    std::wstring Text;  // 2
    LONG Value = 0;     // 3
    ORVEX_RECORD_VALUE(NetAppBaseEventData);
};

// The level of NubisRequestEvent.
struct NubisRequestEventData {
    TaskEventData Parent;
    std::wstring RequestText;  // 2
    LONG RequestValue = 0;     // 3
    ORVEX_RECORD_VALUE(NubisRequestEventData);
};

struct NubisQeltRequestEventData {
    NubisRequestEventData Parent;
    std::wstring Text;  // 2
    LONG Value = 0;     // 3
    ORVEX_RECORD_VALUE(NubisQeltRequestEventData);
};

struct NubisRequestErrorEventData {
    NubisRequestEventData Parent;
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(NubisRequestErrorEventData);
};

// The applications allowed, denied and audited: keys 2 to 13, the fields of
// AppControlApplicationRecord in order.
struct AppControlEventData {
    TaskEventData Parent;
    std::wstring Text;               // 2
    std::vector<std::wstring> List;  // 3
    LONG Value = 0;                  // 4
    LONG Value2 = 0;                 // 5
    std::wstring Text2;              // 6
    std::wstring Text3;              // 7
    std::wstring Text4;              // 8
    std::wstring Text5;              // 9
    bool Flag = false;               // 10
    std::wstring Text6;              // 11
    std::wstring Text7;              // 12
    std::wstring Text8;              // 13
    ORVEX_RECORD_VALUE(AppControlEventData);
};

struct AppControlApplicationErrorEventData {
    TaskEventData Parent;
    std::wstring Text;   // 2
    LONG Value = -1;     // 3
    std::wstring Text2;  // 4
    std::wstring Text3;  // 5
    ORVEX_RECORD_VALUE(AppControlApplicationErrorEventData);
};

// Write and Read of every record above, as those of event_data.h.
ORVEX_DECLARE_RECORD_IO(NetAppBaseEventData);
ORVEX_DECLARE_RECORD_IO(NubisRequestEventData);
ORVEX_DECLARE_RECORD_IO(NubisQeltRequestEventData);
ORVEX_DECLARE_RECORD_IO(NubisRequestErrorEventData);
ORVEX_DECLARE_RECORD_IO(AppControlEventData);
ORVEX_DECLARE_RECORD_IO(AppControlApplicationErrorEventData);

}  // namespace Orvex::Events
