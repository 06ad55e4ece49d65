// The records of the object-processing events. ObjectProcessingEventData holds TaskEventData
// under key 1; every other record here holds it, or a level above it, under its key 1.
#pragma once

#include "basalt/serialization/container.h"
#include "events/event_data.h"

#include "kernel/types.h"

#include <string>

namespace Orvex::Events {

// The level of ObjectProcessingEvent, version 1.1: keys 5 and 6 are read only from a record of
// minor version 1 or more.
struct ObjectProcessingEventData {
    TaskEventData Parent;
    // Note: the event's signed value, stored unsigned (a new event's -1 is 0xFFFFFFFF).
    ULONG ObjectValue = 0;     // 2
    LONG ObjectValue2 = 0;     // 3
    std::wstring ObjectText;   // 4
    std::wstring ObjectText2;  // 5
    LONG ObjectValue3 = 0;     // 6
    ORVEX_RECORD_VALUE(ObjectProcessingEventData);
};

// The events that carry a processing code.
struct ObjectProcessingCodeEventData {
    ObjectProcessingEventData Parent;
    LONG Code = 0;  // 2
    ORVEX_RECORD_VALUE(ObjectProcessingCodeEventData);
};

struct ThreatDetectedEventData {
    ObjectProcessingEventData Parent;
    std::wstring Text;  // 2
    LONG Value = 0;     // 3
    LONG Level = 0;     // 4: the threat level the severity follows
    LONG Value2 = 0;    // 5
    ORVEX_RECORD_VALUE(ThreatDetectedEventData);
};

struct PackedObjectDetectedEventData {
    ObjectProcessingEventData Parent;
    std::wstring Text;  // 2
    ORVEX_RECORD_VALUE(PackedObjectDetectedEventData);
};

// Objects copied to or deleted from quarantine and backup.
struct ObjectStorageEventData {
    ObjectProcessingEventData Parent;
    LONGLONG Value = -1;  // 2
    ORVEX_RECORD_VALUE(ObjectStorageEventData);
};

// The level of ObjectBatchExecutionEvent.
struct ObjectBatchExecutionEventData {
    ObjectProcessingEventData Parent;
    std::wstring Text;   // 2
    std::wstring Text2;  // 3
    ORVEX_RECORD_VALUE(ObjectBatchExecutionEventData);
};

struct ObjectBatchExecutedEventData {
    ObjectBatchExecutionEventData Parent;
    ORVEX_RECORD_VALUE(ObjectBatchExecutedEventData);
};

struct ObjectBatchNotExecutedEventData {
    ObjectBatchExecutionEventData Parent;
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(ObjectBatchNotExecutedEventData);
};

// Write and Read of every record above, as those of event_data.h.
ORVEX_DECLARE_RECORD_IO(ObjectProcessingEventData);
ORVEX_DECLARE_RECORD_IO(ObjectProcessingCodeEventData);
ORVEX_DECLARE_RECORD_IO(ThreatDetectedEventData);
ORVEX_DECLARE_RECORD_IO(PackedObjectDetectedEventData);
ORVEX_DECLARE_RECORD_IO(ObjectStorageEventData);
ORVEX_DECLARE_RECORD_IO(ObjectBatchExecutionEventData);
ORVEX_DECLARE_RECORD_IO(ObjectBatchExecutedEventData);
ORVEX_DECLARE_RECORD_IO(ObjectBatchNotExecutedEventData);

}  // namespace Orvex::Events
