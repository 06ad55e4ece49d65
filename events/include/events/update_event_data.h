// The records of the update events; each holds TaskEventData under key 1. The update events that
// add nothing to TaskEvent are written as TaskEventData.
#pragma once

#include "basalt/serialization/container.h"
#include "events/event_data.h"

#include "kernel/types.h"

#include <string>

namespace Orvex::Events {

// Also the record of NubisSourceSelectedEvent.
struct SourceSelectedEventData {
    // Key 1 nests the whole TaskEvent part, so the record's own keys start at 2 here and in the
    // records below.
    TaskEventData Parent;
    std::wstring Text;  // 2
    LONG Value = 0;     // 3
    ORVEX_RECORD_VALUE(SourceSelectedEventData);
};

// Also the record of NotConnectedToNubisSourceEvent.
struct NotConnectedToSourceEventData {
    TaskEventData Parent;
    std::wstring Text;  // 2
    LONG Value = 0;     // 3
    // Key 4 is what sets this record apart from SourceSelectedEventData, whose keys 1 to 3 hold
    // the same types in the same order.
    LONG Value2 = 0;    // 4
    ORVEX_RECORD_VALUE(NotConnectedToSourceEventData);
};

struct PatchAvailableEventData {
    TaskEventData Parent;
    std::wstring Text;   // 2
    // A key has meaning only within its own record: 3 is a string here but a LONG in
    // ModuleNotDownloadedEventData.
    std::wstring Text2;  // 3
    ORVEX_RECORD_VALUE(PatchAvailableEventData);
};

struct ModuleDownloadedEventData {
    TaskEventData Parent;
    std::wstring Text;  // 2
    ORVEX_RECORD_VALUE(ModuleDownloadedEventData);
};

struct ModuleNotDownloadedEventData {
    TaskEventData Parent;
    std::wstring Text;  // 2
    LONG Value = 0;     // 3
    ORVEX_RECORD_VALUE(ModuleNotDownloadedEventData);
};

struct ModulesAppliedEventData {
    TaskEventData Parent;
    // The default of false makes a ModulesAppliedEvent information rather than a warning.
    bool Flag = false;  // 2: set gives the event severity 2
    ORVEX_RECORD_VALUE(ModulesAppliedEventData);
};

struct PatchSuccessEventData {
    TaskEventData Parent;
    std::wstring Text;  // 2
    ORVEX_RECORD_VALUE(PatchSuccessEventData);
};

// Version 1.1: keys 3 and 4 are read only from a record of minor version 1 or more.
struct PatchesNotAppliedEventData {
    TaskEventData Parent;
    ULONG Value = 0;    // 2
    // A record of version 1.0 ends at key 2, so reading one into a fresh struct leaves 0 here and
    // an empty Text.
    ULONG Value2 = 0;   // 3
    std::wstring Text;  // 4
    ORVEX_RECORD_VALUE(PatchesNotAppliedEventData);
};

// Same keys and types as PatchesNotAppliedEventData, yet a type of its own: it is the Data
// argument that picks the 0x2035 form of PatchesFailEvent, and the minor-version rule above is
// stated for the other record alone.
struct PatchesNotRecalledEventData {
    TaskEventData Parent;
    ULONG Value = 0;    // 2
    ULONG Value2 = 0;   // 3
    std::wstring Text;  // 4
    ORVEX_RECORD_VALUE(PatchesNotRecalledEventData);
};

struct AVBasesIntegrityCheckFailedEventData {
    TaskEventData Parent;
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(AVBasesIntegrityCheckFailedEventData);
};

struct AVBasesRollbackErrorEventData {
    TaskEventData Parent;
    // Same layout as AVBasesIntegrityCheckFailedEventData and UpdateErrorEventData; only the
    // struct type tells them apart in C++.
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(AVBasesRollbackErrorEventData);
};

struct ModuleRetranslatedEventData {
    TaskEventData Parent;
    std::wstring Text;  // 2
    ORVEX_RECORD_VALUE(ModuleRetranslatedEventData);
};

struct ModuleNotRetranslatedEventData {
    TaskEventData Parent;
    std::wstring Text;  // 2
    LONG Value = 0;     // 3
    ORVEX_RECORD_VALUE(ModuleNotRetranslatedEventData);
};

struct UpdateErrorEventData {
    TaskEventData Parent;
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(UpdateErrorEventData);
};

// Write and Read of every record above, as those of event_data.h.
ORVEX_DECLARE_RECORD_IO(SourceSelectedEventData);
ORVEX_DECLARE_RECORD_IO(NotConnectedToSourceEventData);
ORVEX_DECLARE_RECORD_IO(PatchAvailableEventData);
ORVEX_DECLARE_RECORD_IO(ModuleDownloadedEventData);
ORVEX_DECLARE_RECORD_IO(ModuleNotDownloadedEventData);
ORVEX_DECLARE_RECORD_IO(ModulesAppliedEventData);
ORVEX_DECLARE_RECORD_IO(PatchSuccessEventData);
ORVEX_DECLARE_RECORD_IO(PatchesNotAppliedEventData);
ORVEX_DECLARE_RECORD_IO(PatchesNotRecalledEventData);
ORVEX_DECLARE_RECORD_IO(AVBasesIntegrityCheckFailedEventData);
ORVEX_DECLARE_RECORD_IO(AVBasesRollbackErrorEventData);
ORVEX_DECLARE_RECORD_IO(ModuleRetranslatedEventData);
ORVEX_DECLARE_RECORD_IO(ModuleNotRetranslatedEventData);
// Write and Read are declared per type, so a record added above needs its own line in this list.
ORVEX_DECLARE_RECORD_IO(UpdateErrorEventData);

}  // namespace Orvex::Events
