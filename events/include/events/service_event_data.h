// The records of the service events (BLEvent and the classes below it, except the quarantine
// and backup events). Each is version 1.0, holds its parent level under key 1 and its own fields
// from key 2 on.
#pragma once

#include "basalt/serialization/container.h"
#include "events/event_data.h"

#include "com/guid.h"
#include "kernel/types.h"

#include <string>

namespace Orvex::Events {

// State starts at 0 as ProductStateEvent's state_ does, so a default record and a new event agree.
struct ProductStateEventData {
    BLEventData Parent;
    LONG State = 0;  // 2
    ORVEX_RECORD_VALUE(ProductStateEventData);
};

// Puts the root record directly under key 1, without the BLEventData level.
struct InternalErrorEventData {
    EventData Parent;
    // Unsigned like the event's value_, while Value2 is signed; with mismatched types a number
    // above 0x7FFFFFFF would read back as negative.
    ULONG Value = 0;    // 2
    LONG Value2 = 0;    // 3
    // Narrow strings, unlike the wide texts of the other records here. InternalErrorEvent holds
    // std::string too, so no conversion is needed between the two.
    std::string Text;   // 4
    std::string Text2;  // 5
    ORVEX_RECORD_VALUE(InternalErrorEventData);
};

struct AppAlertStateChangedEventData {
    BLEventData Parent;
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(AppAlertStateChangedEventData);
};

struct AVBasesAttachedEventData {
    BLEventData Parent;
    // 32 bits unsigned, then 64 bits signed: the widths follow AVBasesAttachedEvent's two members,
    // and a narrower field would cut large values.
    ULONG Value = 0;      // 2
    LONGLONG Value2 = 0;  // 3
    ORVEX_RECORD_VALUE(AVBasesAttachedEventData);
};

struct BasesAreOutOfDateEventData {
    BLEventData Parent;
    // Holds 0 to 65535. The default lets a record exist before its value is known, whereas
    // BasesAreOutOfDateEvent cannot be built without one.
    WORD Value = 0;  // 2: the integer the class's constructor takes
    ORVEX_RECORD_VALUE(BasesAreOutOfDateEventData);
};

struct RealTimeProtectionLevelChangedEventData {
    BLEventData Parent;
    LONG Value = 0;   // 2
    // Same type as Value, so only the key and the name tell the two numbers apart.
    LONG Value2 = 0;  // 3
    ORVEX_RECORD_VALUE(RealTimeProtectionLevelChangedEventData);
};

// The full scan and the critical-areas scan not performed for a long time.
struct WasntPerformedForALongTimeEventData {
    BLEventData Parent;
    // Two classes, one for each scan, name this record, so a change to its layout alters the
    // stored form of both events.
    WORD Value = 0;  // 2
    ORVEX_RECORD_VALUE(WasntPerformedForALongTimeEventData);
};

struct TaskReportDeletedEventData {
    BLEventData Parent;
    std::wstring Text;  // 2
    ORVEX_RECORD_VALUE(TaskReportDeletedEventData);
};

struct NotificationErrorEventData {
    BLEventData Parent;
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(NotificationErrorEventData);
};

// The level of AppSettingsChangeEventBase.
struct AppSettingsChangeBaseEventData {
    BLEventData Parent;
    LONG SectionId = 0;  // 2: the application-settings section that changed
    ORVEX_RECORD_VALUE(AppSettingsChangeBaseEventData);
};

// Adds no field but is still a level of its own: the section id is reached as Parent.SectionId,
// and the BLEventData level as Parent.Parent.
struct AppSettingsChangedEventData {
    AppSettingsChangeBaseEventData Parent;
    ORVEX_RECORD_VALUE(AppSettingsChangedEventData);
};

struct AppSettingsNotChangedEventData {
    AppSettingsChangeBaseEventData Parent;
    // Shares key 2 with SectionId without a clash, because SectionId is key 2 of the record nested
    // under key 1 and this is key 2 of the outer one.
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(AppSettingsNotChangedEventData);
};

// The level of StewardPolicyEventBase.
struct StewardPolicyBaseEventData {
    BLEventData Parent;
    LONG ComponentId = 0;  // 2: what the policy concerns
    ORVEX_RECORD_VALUE(StewardPolicyBaseEventData);
};

struct StewardPolicyActivatedEventData {
    StewardPolicyBaseEventData Parent;
    ORVEX_RECORD_VALUE(StewardPolicyActivatedEventData);
};

struct StewardPolicyNotActivatedEventData {
    StewardPolicyBaseEventData Parent;
    // The numbering restarts at each level: ComponentId is key 2 inside Parent, this value key 2
    // beside it.
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(StewardPolicyNotActivatedEventData);
};

// Same shape as StewardPolicyActivatedEventData but a distinct type, so either event can gain a
// field without changing the other's record.
struct StewardPolicyDeactivatedEventData {
    StewardPolicyBaseEventData Parent;
    ORVEX_RECORD_VALUE(StewardPolicyDeactivatedEventData);
};

struct StewardPolicyNotDeactivatedEventData {
    StewardPolicyBaseEventData Parent;
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(StewardPolicyNotDeactivatedEventData);
};

// The level of TaskStorageOperationEventBase.
struct TaskStorageOperationBaseEventData {
    BLEventData Parent;
    // Nil until set, as in a new event, so a nil id means that no task was named.
    GUID TaskId = GUID_NULL;  // 2: the task's persistent id
    LONG TaskValue = 0;       // 3
    std::wstring TaskText;    // 4
    LONG Operation = 0;       // 5: what happened to the task in the store
    ORVEX_RECORD_VALUE(TaskStorageOperationBaseEventData);
};

// The four task fields stay one level down, in Parent; this level contributes only its own
// nesting.
struct TaskStorageOperationEventData {
    TaskStorageOperationBaseEventData Parent;
    ORVEX_RECORD_VALUE(TaskStorageOperationEventData);
};

struct TaskStorageOperationFailedEventData {
    TaskStorageOperationBaseEventData Parent;
    // Key 2 here is a LONG, while key 2 inside Parent is the task's GUID; a key has meaning only
    // together with its level.
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(TaskStorageOperationFailedEventData);
};

struct HostBlockedEventData {
    BLEventData Parent;
    // 64 bits wide, against the 32-bit Value of HostNotBlockedEventData, although both sit under
    // key 2.
    LONGLONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(HostBlockedEventData);
};

struct HostNotBlockedEventData {
    BLEventData Parent;
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(HostNotBlockedEventData);
};

struct BlockedHostInfoResolvedEventData {
    BLEventData Parent;
    std::wstring Text;   // 2
    // Nothing but the key separates the two texts, so exchanging the numbers would swap them in
    // records already written.
    std::wstring Text2;  // 3
    ORVEX_RECORD_VALUE(BlockedHostInfoResolvedEventData);
};

struct BatchExecutedOnHostBlockedEventData {
    BLEventData Parent;
    std::wstring Text;  // 2
    ORVEX_RECORD_VALUE(BatchExecutedOnHostBlockedEventData);
};

struct BatchNotExecutedOnHostBlockedEventData {
    BLEventData Parent;
    std::wstring Text;  // 2
    // Follows the text, which has key 2 as in BatchExecutedOnHostBlockedEventData; only this
    // number sets the two layouts apart.
    LONG Value = 0;     // 3
    ORVEX_RECORD_VALUE(BatchNotExecutedOnHostBlockedEventData);
};

// The level of JournalsFolderChangeBaseEvent, which JournalsFolderChangedEvent uses unchanged.
struct JournalsFolderChangeBaseEventData {
    BLEventData Parent;
    std::wstring Folder;  // 2
    ORVEX_RECORD_VALUE(JournalsFolderChangeBaseEventData);
};

struct JournalsFolderChangeFailedEventData {
    JournalsFolderChangeBaseEventData Parent;
    // Folder is not repeated here: it is Parent.Folder, key 2 one level down, while this level has
    // its own keys 2 and 3.
    LONG Value = 0;     // 2
    std::wstring Text;  // 3
    ORVEX_RECORD_VALUE(JournalsFolderChangeFailedEventData);
};

struct JournalsCorruptedEventData {
    BLEventData Parent;
    std::wstring Text;  // 2
    ORVEX_RECORD_VALUE(JournalsCorruptedEventData);
};

// Laid out exactly as JournalsCorruptedEventData, so the fields alone cannot tell which of the two
// events a record came from.
struct JournalsRepairedEventData {
    BLEventData Parent;
    std::wstring Text;  // 2
    ORVEX_RECORD_VALUE(JournalsRepairedEventData);
};

// Write and Read of every record above, as those of event_data.h.
ORVEX_DECLARE_RECORD_IO(ProductStateEventData);
ORVEX_DECLARE_RECORD_IO(InternalErrorEventData);
ORVEX_DECLARE_RECORD_IO(AppAlertStateChangedEventData);
ORVEX_DECLARE_RECORD_IO(AVBasesAttachedEventData);
ORVEX_DECLARE_RECORD_IO(BasesAreOutOfDateEventData);
ORVEX_DECLARE_RECORD_IO(RealTimeProtectionLevelChangedEventData);
ORVEX_DECLARE_RECORD_IO(WasntPerformedForALongTimeEventData);
ORVEX_DECLARE_RECORD_IO(TaskReportDeletedEventData);
ORVEX_DECLARE_RECORD_IO(NotificationErrorEventData);
// Base levels are listed as well as the records that hold them as Parent.
ORVEX_DECLARE_RECORD_IO(AppSettingsChangeBaseEventData);
ORVEX_DECLARE_RECORD_IO(AppSettingsChangedEventData);
ORVEX_DECLARE_RECORD_IO(AppSettingsNotChangedEventData);
ORVEX_DECLARE_RECORD_IO(StewardPolicyBaseEventData);
ORVEX_DECLARE_RECORD_IO(StewardPolicyActivatedEventData);
ORVEX_DECLARE_RECORD_IO(StewardPolicyNotActivatedEventData);
ORVEX_DECLARE_RECORD_IO(StewardPolicyDeactivatedEventData);
ORVEX_DECLARE_RECORD_IO(StewardPolicyNotDeactivatedEventData);
ORVEX_DECLARE_RECORD_IO(TaskStorageOperationBaseEventData);
ORVEX_DECLARE_RECORD_IO(TaskStorageOperationEventData);
ORVEX_DECLARE_RECORD_IO(TaskStorageOperationFailedEventData);
ORVEX_DECLARE_RECORD_IO(HostBlockedEventData);
ORVEX_DECLARE_RECORD_IO(HostNotBlockedEventData);
ORVEX_DECLARE_RECORD_IO(BlockedHostInfoResolvedEventData);
ORVEX_DECLARE_RECORD_IO(BatchExecutedOnHostBlockedEventData);
ORVEX_DECLARE_RECORD_IO(BatchNotExecutedOnHostBlockedEventData);
// Serves JournalsFolderChangedEvent directly, which is why the list has no separate record for
// that event.
ORVEX_DECLARE_RECORD_IO(JournalsFolderChangeBaseEventData);
ORVEX_DECLARE_RECORD_IO(JournalsFolderChangeFailedEventData);
ORVEX_DECLARE_RECORD_IO(JournalsCorruptedEventData);
ORVEX_DECLARE_RECORD_IO(JournalsRepairedEventData);

}  // namespace Orvex::Events
