// Type ids, severities, visitor dispatch and the copy to and from their records of the service
// events.
#include "events/service_events.h"

#include "event_definitions.h"

namespace Orvex::Events {

// Gives the service events their type ids, severities and visitor entry points, and copies their
// values between event objects and plain records. A copy runs from the base down: the base event
// handles the Parent part of the record, then the class moves its own values, and reading takes
// the same steps the other way. Serialize and Deserialize go through those records, so both
// directions have to agree on record, parent and fields. Simple events are set up by macro lines,
// grouped into id with severity, copy, and record type; an event without a copy line relies on the
// copy of its base.
template <int id, int severity>
int BasesAreOutOfDateEvent<id, severity>::GetType() const {
    // The id is a template argument, so each instantiation is a class of its own.
    // BasesAreOutOfDateEvent<4110, 1> reports 4110, which the ids further down would write as
    // 0x100E.
    return id;
}

template <int id, int severity>
int BasesAreOutOfDateEvent<id, severity>::GetSeverity() const {
    return severity;
}

template <int id, int severity>
bool BasesAreOutOfDateEvent<id, severity>::Accept(EventVisitorBase* visitor) {
    // *this has the full type here, id and severity included, so the event is offered through the
    // interface of exactly this instantiation: a visitor for <4110, 1> does not receive <4111, 2>.
    // A null visitor gives false.
    return detail::VisitAs(*this, visitor);
}

template <int id, int severity>
void BasesAreOutOfDateEvent<id, severity>::ToData(BasesAreOutOfDateEventData& data) const {
    // The qualified name selects the base's copy instead of this class's own ToData, which takes a
    // different record type. Without this call the Parent part would hold nothing from the event.
    BLEvent::ToData(data.Parent);
    data.Value = value_;
}

template <int id, int severity>
void BasesAreOutOfDateEvent<id, severity>::FromData(const BasesAreOutOfDateEventData& data) {
    BLEvent::FromData(data.Parent);
    value_ = data.Value;
}

template <int id, int severity>
void BasesAreOutOfDateEvent<id, severity>::Serialize(
    basalt::Serialization::IContainer& container) const {
    // The record type is named by hand and has to be the one ToData fills; Deserialize must name
    // the same one to find the values again.
    detail::SerializeAs<BasesAreOutOfDateEventData>(*this, container);
}

template <int id, int severity>
void BasesAreOutOfDateEvent<id, severity>::Deserialize(
    const basalt::Serialization::IContainer& container) {
    detail::DeserializeAs<BasesAreOutOfDateEventData>(*this, container);
}

// The members are defined in this source file, so other files can link only against the
// instantiations listed here, and a further pair of id and severity needs its own line. In
// hexadecimal the ids are 0x100E, 0x100F, 0x1018 and 0x1019, numbers the list below leaves out.
template class BasesAreOutOfDateEvent<4110, 1>;
template class BasesAreOutOfDateEvent<4111, 2>;
template class BasesAreOutOfDateEvent<4120, 1>;
template class BasesAreOutOfDateEvent<4121, 2>;

// The arguments are class, type id and constant severity. The test catalogue repeats both numbers,
// so a change here needs the matching change in its row.
ORVEX_DEFINE_EVENT(ProductStateEvent, 0x1001, 3);
ORVEX_DEFINE_EVENT(AppSettingsChangedEvent, 0x1002, 3);
ORVEX_DEFINE_EVENT(AppSettingsNotChangedEvent, 0x1003, 1);
ORVEX_DEFINE_EVENT(ApplicationStartedEvent, 0x1005, 3);
ORVEX_DEFINE_EVENT(ApplicationShutDownEvent, 0x1006, 3);
ORVEX_DEFINE_EVENT(FullScanWasntPerformedForALongTimeEvent, 0x1009, 2);
ORVEX_DEFINE_EVENT(FullScanWasPerformedSuccessfullyEvent, 0x100A, 3);
ORVEX_DEFINE_EVENT(RealTimeProtectionLevelChangedEvent, 0x100B, 3);
ORVEX_DEFINE_EVENT(AppConfigurationMissedOrCorruptedEvent, 0x100D, 1);
ORVEX_DEFINE_EVENT(AVBasesAttachedEvent, 0x1010, 3);
ORVEX_DEFINE_EVENT(InternalErrorEvent, 0x1013, 1);
ORVEX_DEFINE_EVENT(ApplicationIntegrityCheckOKEvent, 0x1014, 3);
ORVEX_DEFINE_EVENT(ApplicationIntegrityCheckFailedEvent, 0x1015, 1);
ORVEX_DEFINE_EVENT(AuditReportClearedEvent, 0x1016, 3);
ORVEX_DEFINE_EVENT(TaskReportDeletedEvent, 0x1017, 3);
ORVEX_DEFINE_EVENT(TaskStorageOperationEvent, 0x101B, 3);
ORVEX_DEFINE_EVENT(TaskStorageOperationFailedEvent, 0x101C, 1);

ORVEX_DEFINE_EVENT(HostBlockedEvent, 0x1040, 2);
ORVEX_DEFINE_EVENT(HostNotBlockedEvent, 0x1041, 2);
ORVEX_DEFINE_EVENT(HostUnblockedEvent, 0x1042, 3);
ORVEX_DEFINE_EVENT(BatchExecutedOnHostBlockedEvent, 0x1043, 3);
ORVEX_DEFINE_EVENT(BatchNotExecutedOnHostBlockedEvent, 0x1044, 1);
ORVEX_DEFINE_EVENT(BlockedHostInfoResolvedEvent, 0x1045, 3);
ORVEX_DEFINE_EVENT(StewardPolicyActivatedEvent, 0x1050, 3);
ORVEX_DEFINE_EVENT(StewardPolicyNotActivatedEvent, 0x1051, 1);
ORVEX_DEFINE_EVENT(StewardPolicyDeactivatedEvent, 0x1052, 3);
ORVEX_DEFINE_EVENT(StewardPolicyNotDeactivatedEvent, 0x1053, 1);
ORVEX_DEFINE_EVENT(NotificationErrorEvent, 0x1070, 2);
ORVEX_DEFINE_EVENT(JournalsFolderChangedEvent, 0x1300, 3);
ORVEX_DEFINE_EVENT(JournalsFolderChangeFailedEvent, 0x1301, 1);
ORVEX_DEFINE_EVENT(ScanCriticalAreasWasntPerformedForALongTimeEvent, 0x1302, 2);
ORVEX_DEFINE_EVENT(ScanCriticalAreasWasPerformedSuccessfullyEvent, 0x1303, 3);
ORVEX_DEFINE_EVENT(AppAlertStateChangedEvent, 0x1304, 3);
ORVEX_DEFINE_EVENT(JournalsCorruptedEvent, 0x1305, 1);
ORVEX_DEFINE_EVENT(JournalsRepairedEvent, 0x1306, 3);

// These bases get no id here; they move a value that their derived events share. After class, base
// and record come pairs of a record field and its member, so SectionId is exchanged with
// section_id_.
ORVEX_COPY_1(AppSettingsChangeEventBase, BLEvent, AppSettingsChangeBaseEventData, SectionId,
             section_id_);
ORVEX_COPY_1(StewardPolicyEventBase, BLEvent, StewardPolicyBaseEventData, ComponentId,
             component_id_);
ORVEX_COPY_1(JournalsFolderChangeBaseEvent, BLEvent, JournalsFolderChangeBaseEventData, Folder,
             folder_);

// Carries the four values that the two task storage events have in common. A value has to appear
// both here and in FromData; if one side lacks it, it is lost on the round trip without an error.
void TaskStorageOperationEventBase::ToData(TaskStorageOperationBaseEventData& data) const {
    BLEvent::ToData(data.Parent);
    data.TaskId = task_id_;
    data.TaskValue = task_value_;
    data.TaskText = task_text_;
    data.Operation = operation_;
}

void TaskStorageOperationEventBase::FromData(const TaskStorageOperationBaseEventData& data) {
    BLEvent::FromData(data.Parent);
    task_id_ = data.TaskId;
    task_value_ = data.TaskValue;
    task_text_ = data.TaskText;
    operation_ = data.Operation;
}

// Puts the root record directly under its key 1.
void InternalErrorEvent::ToData(InternalErrorEventData& data) const {
    Event::ToData(data.Parent);
    data.Value = value_;
    data.Value2 = value2_;
    data.Text = text_;
    data.Text2 = text2_;
}

// The parent level is Event, where the neighbouring events use BLEvent. Both directions must name
// the same base, and the record's Parent must be the record of that base.
void InternalErrorEvent::FromData(const InternalErrorEventData& data) {
    Event::FromData(data.Parent);
    value_ = data.Value;
    value2_ = data.Value2;
    text_ = data.Text;
    text2_ = data.Text2;
}

ORVEX_COPY_1(ProductStateEvent, BLEvent, ProductStateEventData, State, state_);
// There are no pairs because the event adds no value to its base, but its record is a type of its
// own, so it still needs a copy to pass the base part on.
ORVEX_COPY_0(AppSettingsChangedEvent, AppSettingsChangeEventBase, AppSettingsChangedEventData);
ORVEX_COPY_1(AppSettingsNotChangedEvent, AppSettingsChangeEventBase, AppSettingsNotChangedEventData,
             Value, value_);
// Shares its record type with ScanCriticalAreasWasntPerformedForALongTimeEvent further down, so a
// change to that record affects both events. Their type ids, 0x1009 and 0x1302, tell them apart.
ORVEX_COPY_1(FullScanWasntPerformedForALongTimeEvent, BLEvent, WasntPerformedForALongTimeEventData,
             Value, value_);
ORVEX_COPY_2(RealTimeProtectionLevelChangedEvent, BLEvent, RealTimeProtectionLevelChangedEventData,
             Value, value_, Value2, value2_);
ORVEX_COPY_2(AVBasesAttachedEvent, BLEvent, AVBasesAttachedEventData, Value, value_, Value2,
             value2_);
ORVEX_COPY_1(TaskReportDeletedEvent, BLEvent, TaskReportDeletedEventData, Text, text_);
ORVEX_COPY_0(TaskStorageOperationEvent, TaskStorageOperationEventBase,
             TaskStorageOperationEventData);
ORVEX_COPY_1(TaskStorageOperationFailedEvent, TaskStorageOperationEventBase,
             TaskStorageOperationFailedEventData, Value, value_);
ORVEX_COPY_1(HostBlockedEvent, BLEvent, HostBlockedEventData, Value, value_);
ORVEX_COPY_1(HostNotBlockedEvent, BLEvent, HostNotBlockedEventData, Value, value_);
ORVEX_COPY_1(BatchExecutedOnHostBlockedEvent, BLEvent, BatchExecutedOnHostBlockedEventData, Text,
             text_);
ORVEX_COPY_2(BatchNotExecutedOnHostBlockedEvent, BLEvent, BatchNotExecutedOnHostBlockedEventData,
             Text, text_, Value, value_);
ORVEX_COPY_2(BlockedHostInfoResolvedEvent, BLEvent, BlockedHostInfoResolvedEventData, Text, text_,
             Text2, text2_);
ORVEX_COPY_0(StewardPolicyActivatedEvent, StewardPolicyEventBase, StewardPolicyActivatedEventData);
ORVEX_COPY_1(StewardPolicyNotActivatedEvent, StewardPolicyEventBase,
             StewardPolicyNotActivatedEventData, Value, value_);
ORVEX_COPY_0(StewardPolicyDeactivatedEvent, StewardPolicyEventBase,
             StewardPolicyDeactivatedEventData);
ORVEX_COPY_1(StewardPolicyNotDeactivatedEvent, StewardPolicyEventBase,
             StewardPolicyNotDeactivatedEventData, Value, value_);
ORVEX_COPY_1(NotificationErrorEvent, BLEvent, NotificationErrorEventData, Value, value_);
ORVEX_COPY_2(JournalsFolderChangeFailedEvent, JournalsFolderChangeBaseEvent,
             JournalsFolderChangeFailedEventData, Value, value_, Text, text_);
ORVEX_COPY_1(ScanCriticalAreasWasntPerformedForALongTimeEvent, BLEvent,
             WasntPerformedForALongTimeEventData, Value, value_);
ORVEX_COPY_1(AppAlertStateChangedEvent, BLEvent, AppAlertStateChangedEventData, Value, value_);
ORVEX_COPY_1(JournalsCorruptedEvent, BLEvent, JournalsCorruptedEventData, Text, text_);
ORVEX_COPY_1(JournalsRepairedEvent, BLEvent, JournalsRepairedEventData, Text, text_);

ORVEX_DEFINE_EVENT_DATA(ProductStateEvent, ProductStateEventData);
ORVEX_DEFINE_EVENT_DATA(AppSettingsChangedEvent, AppSettingsChangedEventData);
ORVEX_DEFINE_EVENT_DATA(AppSettingsNotChangedEvent, AppSettingsNotChangedEventData);
// An event with no copy line above is tied to its base's record, here BLEventData. If such an
// event gains a value, it needs a record and a copy of its own, or the value is dropped when the
// event is stored.
ORVEX_DEFINE_EVENT_DATA(ApplicationStartedEvent, BLEventData);
ORVEX_DEFINE_EVENT_DATA(ApplicationShutDownEvent, BLEventData);
ORVEX_DEFINE_EVENT_DATA(FullScanWasntPerformedForALongTimeEvent,
                        WasntPerformedForALongTimeEventData);
ORVEX_DEFINE_EVENT_DATA(FullScanWasPerformedSuccessfullyEvent, BLEventData);
ORVEX_DEFINE_EVENT_DATA(RealTimeProtectionLevelChangedEvent,
                        RealTimeProtectionLevelChangedEventData);
ORVEX_DEFINE_EVENT_DATA(AppConfigurationMissedOrCorruptedEvent, BLEventData);
ORVEX_DEFINE_EVENT_DATA(AVBasesAttachedEvent, AVBasesAttachedEventData);
ORVEX_DEFINE_EVENT_DATA(InternalErrorEvent, InternalErrorEventData);
ORVEX_DEFINE_EVENT_DATA(ApplicationIntegrityCheckOKEvent, BLEventData);
ORVEX_DEFINE_EVENT_DATA(ApplicationIntegrityCheckFailedEvent, BLEventData);
ORVEX_DEFINE_EVENT_DATA(AuditReportClearedEvent, BLEventData);
ORVEX_DEFINE_EVENT_DATA(TaskReportDeletedEvent, TaskReportDeletedEventData);
ORVEX_DEFINE_EVENT_DATA(TaskStorageOperationEvent, TaskStorageOperationEventData);
ORVEX_DEFINE_EVENT_DATA(TaskStorageOperationFailedEvent, TaskStorageOperationFailedEventData);
ORVEX_DEFINE_EVENT_DATA(HostBlockedEvent, HostBlockedEventData);
ORVEX_DEFINE_EVENT_DATA(HostNotBlockedEvent, HostNotBlockedEventData);
ORVEX_DEFINE_EVENT_DATA(HostUnblockedEvent, BLEventData);
ORVEX_DEFINE_EVENT_DATA(BatchExecutedOnHostBlockedEvent, BatchExecutedOnHostBlockedEventData);
ORVEX_DEFINE_EVENT_DATA(BatchNotExecutedOnHostBlockedEvent, BatchNotExecutedOnHostBlockedEventData);
ORVEX_DEFINE_EVENT_DATA(BlockedHostInfoResolvedEvent, BlockedHostInfoResolvedEventData);
ORVEX_DEFINE_EVENT_DATA(StewardPolicyActivatedEvent, StewardPolicyActivatedEventData);
ORVEX_DEFINE_EVENT_DATA(StewardPolicyNotActivatedEvent, StewardPolicyNotActivatedEventData);
ORVEX_DEFINE_EVENT_DATA(StewardPolicyDeactivatedEvent, StewardPolicyDeactivatedEventData);
ORVEX_DEFINE_EVENT_DATA(StewardPolicyNotDeactivatedEvent, StewardPolicyNotDeactivatedEventData);
ORVEX_DEFINE_EVENT_DATA(NotificationErrorEvent, NotificationErrorEventData);
// This event adds nothing to JournalsFolderChangeBaseEvent, whose record and copy already carry
// Folder. The failed counterpart adds Value and Text and therefore has a separate record.
ORVEX_DEFINE_EVENT_DATA(JournalsFolderChangedEvent, JournalsFolderChangeBaseEventData);
ORVEX_DEFINE_EVENT_DATA(JournalsFolderChangeFailedEvent, JournalsFolderChangeFailedEventData);
ORVEX_DEFINE_EVENT_DATA(ScanCriticalAreasWasntPerformedForALongTimeEvent,
                        WasntPerformedForALongTimeEventData);
ORVEX_DEFINE_EVENT_DATA(ScanCriticalAreasWasPerformedSuccessfullyEvent, BLEventData);
ORVEX_DEFINE_EVENT_DATA(AppAlertStateChangedEvent, AppAlertStateChangedEventData);
ORVEX_DEFINE_EVENT_DATA(JournalsCorruptedEvent, JournalsCorruptedEventData);
ORVEX_DEFINE_EVENT_DATA(JournalsRepairedEvent, JournalsRepairedEventData);

}  // namespace Orvex::Events
