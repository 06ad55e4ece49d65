// Events of the service as a whole: application and protection state, settings, the task store,
// host blocking, central administration policy, notifications and journals.
#pragma once

#include "events/event_bases.h"
#include "events/service_event_data.h"

#include "com/guid.h"
#include "kernel/types.h"

#include <string>
#include <utility>

namespace Orvex::Events {

// Base of the events of a changed application-settings section.
class AppSettingsChangeEventBase : public BLEvent {
public:
    // Ties the class to its record. The two derived events name records of their own that hold
    // this one as Parent, so the levels of data follow the levels of classes.
    ORVEX_EVENT_DATA(AppSettingsChangeBaseEventData);
    // The application-settings section that changed.
    LONG GetSectionId() const { return section_id_; }
    void SetSectionId(LONG id) { section_id_ = id; }

private:
    // 0 until SetSectionId is called, the same start value as SectionId in the record.
    LONG section_id_ = 0;
};

// Base of the events of a central administration policy.
class StewardPolicyEventBase : public BLEvent {
public:
    // The four policy events below replace this with their own records, each of which holds this
    // one under key 1. A field added here therefore reaches all four.
    ORVEX_EVENT_DATA(StewardPolicyBaseEventData);
    // The component the policy concerns.
    LONG GetComponentId() const { return component_id_; }
    void SetComponentId(LONG id) { component_id_ = id; }

private:
    LONG component_id_ = 0;
};

// Base of the events of the service's task store (a task added, removed or changed).
class TaskStorageOperationEventBase : public BLEvent {
public:
    ORVEX_EVENT_DATA(TaskStorageOperationBaseEventData);
    // The task's persistent id; nil in a new event.
    const GUID& GetTaskId() const { return task_id_; }
    // The id is copied, so the caller's GUID need not outlive the call.
    void SetTaskId(const GUID& id) { task_id_ = id; }
    LONG GetTaskValue() const { return task_value_; }
    void SetTaskValue(LONG value) { task_value_ = value; }
    const std::wstring& GetTaskText() const { return task_text_; }
    void SetTaskText(std::wstring text) { task_text_ = std::move(text); }
    // What happened to the task in the store.
    LONG GetOperation() const { return operation_; }
    void SetOperation(LONG operation) { operation_ = operation; }

private:
    // These four members match keys 2 to 5 of TaskStorageOperationBaseEventData in order, type and
    // start value; a change on one side needs the same change on the other.
    GUID task_id_ = GUID_NULL;
    LONG task_value_ = 0;
    std::wstring task_text_;
    LONG operation_ = 0;
};

// Base of the events of a moved journals folder.
class JournalsFolderChangeBaseEvent : public BLEvent {
public:
    // Inherited as it stands by JournalsFolderChangedEvent, which names no record of its own.
    // JournalsFolderChangeFailedEvent names a larger record that holds this one as Parent.
    ORVEX_EVENT_DATA(JournalsFolderChangeBaseEventData);
    const std::wstring& GetFolder() const { return folder_; }
    void SetFolder(std::wstring folder) { folder_ = std::move(folder); }

private:
    std::wstring folder_;
};

// The anti-virus bases are out of date: ids 4110 and 4120 critical, 4111 and 4121 warnings.
template <int id, int severity>
class BasesAreOutOfDateEvent : public BLEvent {
public:
    // Being explicit, it keeps a bare number from turning into an event unnoticed. There is no
    // default constructor, so the value must be known when the event is built. An int argument is
    // converted to 16 bits: 65535 is kept, 65536 becomes 0.
    explicit BasesAreOutOfDateEvent(WORD value) : value_(value) {}

    ORVEX_EVENT_OVERRIDES;
    // One record serves all the ids. Id and severity are template arguments, and the record has no
    // field of its own for them.
    ORVEX_EVENT_DATA(BasesAreOutOfDateEventData);

    WORD GetValue() const { return value_; }
    void SetValue(WORD value) { value_ = value; }

private:
    // Needs no initializer, because the constructor above sets it.
    WORD value_;
};

// In the hex form used by the other comments, 4110 and 4111 are 0x100E and 0x100F, and 4120 and
// 4121 are 0x1018 and 0x1019. Extern template keeps each including file from instantiating these
// classes itself, so the program must supply one explicit instantiation of each; a pair added here
// needs one too.
extern template class BasesAreOutOfDateEvent<4110, 1>;
extern template class BasesAreOutOfDateEvent<4111, 2>;
extern template class BasesAreOutOfDateEvent<4120, 1>;
extern template class BasesAreOutOfDateEvent<4121, 2>;

// 0x1001, information.
class ProductStateEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    ORVEX_EVENT_DATA(ProductStateEventData);

    LONG GetState() const { return state_; }
    void SetState(LONG state) { state_ = state; }

private:
    // Goes with State, key 2 of ProductStateEventData; both start at 0.
    LONG state_ = 0;
};

// 0x1002, information.
class AppSettingsChangedEvent : public AppSettingsChangeEventBase {
public:
    ORVEX_EVENT_OVERRIDES;
    // Replaces the record named by the base. The section id is still carried, as Parent.SectionId,
    // since this class adds no data.
    ORVEX_EVENT_DATA(AppSettingsChangedEventData);
};

// 0x1003, critical.
class AppSettingsNotChangedEvent : public AppSettingsChangeEventBase {
public:
    ORVEX_EVENT_OVERRIDES;
    // Only value_ belongs to this level of the record; the section id travels in Parent.
    ORVEX_EVENT_DATA(AppSettingsNotChangedEventData);

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 0;
};

// 0x1005, information.
ORVEX_DECLARE_EVENT(ApplicationStartedEvent, BLEvent);
// 0x1006, information.
ORVEX_DECLARE_EVENT(ApplicationShutDownEvent, BLEvent);

// 0x1009, warning.
class FullScanWasntPerformedForALongTimeEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    // The critical-areas event, 0x1302, names the same record, so the event's id and not its data
    // tells the two scans apart.
    ORVEX_EVENT_DATA(WasntPerformedForALongTimeEventData);

    WORD GetValue() const { return value_; }
    void SetValue(WORD value) { value_ = value; }

private:
    // Starts at 0, so the event can be built empty and filled through SetValue, unlike
    // BasesAreOutOfDateEvent, which demands its value at once.
    WORD value_ = 0;
};

// 0x100A, information.
ORVEX_DECLARE_EVENT(FullScanWasPerformedSuccessfullyEvent, BLEvent);

// 0x100B, information.
class RealTimeProtectionLevelChangedEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    ORVEX_EVENT_DATA(RealTimeProtectionLevelChangedEventData);

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }
    LONG GetValue2() const { return value2_; }
    void SetValue2(LONG value) { value2_ = value; }

private:
    LONG value_ = 0;
    // Independent of value_: setting one leaves the other as it was, so a caller with two numbers
    // to report makes two calls.
    LONG value2_ = 0;
};

// 0x100D, critical.
ORVEX_DECLARE_EVENT(AppConfigurationMissedOrCorruptedEvent, BLEvent);

// 0x1010, information.
class AVBasesAttachedEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    ORVEX_EVENT_DATA(AVBasesAttachedEventData);

    ULONG GetValue() const { return value_; }
    void SetValue(ULONG value) { value_ = value; }
    // 64 bits, unlike GetValue; reading it into a LONG would drop the upper half.
    LONGLONG GetValue2() const { return value2_; }
    void SetValue2(LONGLONG value) { value2_ = value; }

private:
    ULONG value_ = 0;
    LONGLONG value2_ = 0;
};

// 0x1013, critical.
class InternalErrorEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    // Although the class derives from BLEvent, this record holds EventData and not BLEventData
    // under key 1. Code that fills or reads Parent the same way for all service events has to
    // treat this one apart.
    ORVEX_EVENT_DATA(InternalErrorEventData);

    ULONG GetValue() const { return value_; }
    void SetValue(ULONG value) { value_ = value; }
    LONG GetValue2() const { return value2_; }
    void SetValue2(LONG value) { value2_ = value; }
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    const std::string& GetText2() const { return text2_; }
    void SetText2(std::string text) { text2_ = std::move(text); }

private:
    ULONG value_ = 0;
    LONG value2_ = 0;
    // Narrow, as in the record; wide text must be converted before it can be passed to SetText or
    // SetText2.
    std::string text_;
    std::string text2_;
};

// 0x1014, information.
ORVEX_DECLARE_EVENT(ApplicationIntegrityCheckOKEvent, BLEvent);
// 0x1015, critical.
ORVEX_DECLARE_EVENT(ApplicationIntegrityCheckFailedEvent, BLEvent);
// 0x1016, information.
ORVEX_DECLARE_EVENT(AuditReportClearedEvent, BLEvent);

// 0x1017, information.
class TaskReportDeletedEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    ORVEX_EVENT_DATA(TaskReportDeletedEventData);

    // Returns a reference to the member, so it is valid only while the event lives, and a later
    // SetText changes what it shows.
    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }

private:
    std::wstring text_;
};

// 0x101B, information.
class TaskStorageOperationEvent : public TaskStorageOperationEventBase {
public:
    ORVEX_EVENT_OVERRIDES;
    // Has no fields of its own: the task's id, value, text and operation are in its Parent.
    ORVEX_EVENT_DATA(TaskStorageOperationEventData);
};

// 0x101C, critical.
class TaskStorageOperationFailedEvent : public TaskStorageOperationEventBase {
public:
    ORVEX_EVENT_OVERRIDES;
    ORVEX_EVENT_DATA(TaskStorageOperationFailedEventData);

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    // Not the same as the inherited task_value_. GetTaskValue reads what the record keeps as key 3
    // of Parent, GetValue what it keeps as key 2 of the outer level.
    LONG value_ = 0;
};

// 0x1040, warning.
class HostBlockedEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    ORVEX_EVENT_DATA(HostBlockedEventData);

    LONGLONG GetValue() const { return value_; }
    void SetValue(LONGLONG value) { value_ = value; }

private:
    // Wider than the LONG of HostNotBlockedEvent, so code that handles both events must not pass
    // this value through a 32-bit variable.
    LONGLONG value_ = 0;
};

// 0x1041, warning.
class HostNotBlockedEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    ORVEX_EVENT_DATA(HostNotBlockedEventData);

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    // A LONG, matching HostNotBlockedEventData, and not the 64-bit number that HostBlockedEvent
    // carries under the same accessor name.
    LONG value_ = 0;
};

// 0x1042, information.
ORVEX_DECLARE_EVENT(HostUnblockedEvent, BLEvent);

// 0x1043, information.
class BatchExecutedOnHostBlockedEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    ORVEX_EVENT_DATA(BatchExecutedOnHostBlockedEventData);

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }

private:
    std::wstring text_;
};

// 0x1044, critical.
class BatchNotExecutedOnHostBlockedEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    // Not derived from the record of the executed event: both hold BLEventData directly, so a
    // change to the shared text field must be made twice.
    ORVEX_EVENT_DATA(BatchNotExecutedOnHostBlockedEventData);

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }
    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    std::wstring text_;
    // Has no counterpart in BatchExecutedOnHostBlockedEvent, which carries the text alone.
    LONG value_ = 0;
};

// 0x1045, information.
class BlockedHostInfoResolvedEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    ORVEX_EVENT_DATA(BlockedHostInfoResolvedEventData);

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }
    const std::wstring& GetText2() const { return text2_; }
    void SetText2(std::wstring text) { text2_ = std::move(text); }

private:
    std::wstring text_;
    // Same type as text_, so the pair must be set and read in a consistent order; it goes with key
    // 3, text_ with key 2.
    std::wstring text2_;
};

// 0x1050, information.
class StewardPolicyActivatedEvent : public StewardPolicyEventBase {
public:
    ORVEX_EVENT_OVERRIDES;
    // The component id, the only thing this event adds to BLEvent, is found in the record's
    // Parent.
    ORVEX_EVENT_DATA(StewardPolicyActivatedEventData);
};

// 0x1051, critical.
class StewardPolicyNotActivatedEvent : public StewardPolicyEventBase {
public:
    ORVEX_EVENT_OVERRIDES;
    ORVEX_EVENT_DATA(StewardPolicyNotActivatedEventData);

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    // Belongs to this event and not to the base, so it cannot be reached through a
    // StewardPolicyEventBase pointer, whereas the component id can.
    LONG value_ = 0;
};

// 0x1052, information.
class StewardPolicyDeactivatedEvent : public StewardPolicyEventBase {
public:
    ORVEX_EVENT_OVERRIDES;
    // A type separate from the activated event's record, though the two are laid out alike.
    ORVEX_EVENT_DATA(StewardPolicyDeactivatedEventData);
};

// 0x1053, critical.
class StewardPolicyNotDeactivatedEvent : public StewardPolicyEventBase {
public:
    ORVEX_EVENT_OVERRIDES;
    // Two levels deep before BLEventData: value_ is in the outer record, the component id in
    // Parent.
    ORVEX_EVENT_DATA(StewardPolicyNotDeactivatedEventData);

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 0;
};

// 0x1070, warning.
class NotificationErrorEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    ORVEX_EVENT_DATA(NotificationErrorEventData);

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    // Matches Value, key 2 of NotificationErrorEventData, in type and start value.
    LONG value_ = 0;
};

// 0x1300, information.
ORVEX_DECLARE_EVENT(JournalsFolderChangedEvent, JournalsFolderChangeBaseEvent);

// 0x1301, critical.
class JournalsFolderChangeFailedEvent : public JournalsFolderChangeBaseEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    // Here the folder is Parent.Folder, whereas the record of JournalsFolderChangedEvent has it
    // directly as Folder, so code reading both must allow for the extra level.
    ORVEX_EVENT_DATA(JournalsFolderChangeFailedEventData);

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }
    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }

private:
    LONG value_ = 0;
    std::wstring text_;
};

// 0x1302, warning.
class ScanCriticalAreasWasntPerformedForALongTimeEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    // Shared with FullScanWasntPerformedForALongTimeEvent; a field added for this scan would
    // appear in that event's record too.
    ORVEX_EVENT_DATA(WasntPerformedForALongTimeEventData);

    WORD GetValue() const { return value_; }
    void SetValue(WORD value) { value_ = value; }

private:
    WORD value_ = 0;
};

// 0x1303, information.
ORVEX_DECLARE_EVENT(ScanCriticalAreasWasPerformedSuccessfullyEvent, BLEvent);

// 0x1304, information.
class AppAlertStateChangedEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    ORVEX_EVENT_DATA(AppAlertStateChangedEventData);

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    // Kept as a plain LONG of the same type as Value in the record, with 0 in a new event.
    LONG value_ = 0;
};

// 0x1305, critical.
class JournalsCorruptedEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    // The same layout as JournalsRepairedEventData under another type; the two classes share no
    // base below BLEvent, so their text accessors are unrelated.
    ORVEX_EVENT_DATA(JournalsCorruptedEventData);

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }

private:
    std::wstring text_;
};

// 0x1306, information.
class JournalsRepairedEvent : public BLEvent {
public:
    ORVEX_EVENT_OVERRIDES;
    ORVEX_EVENT_DATA(JournalsRepairedEventData);

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }

private:
    // Empty in a new event, as Text is in a default record.
    std::wstring text_;
};

}  // namespace Orvex::Events
