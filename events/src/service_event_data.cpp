// Writing and reading the records of the service events.
#include "events/service_event_data.h"

#include "record_io.h"

namespace Orvex::Events {
namespace {

using basalt::Serialization::IContainer;
using detail::Field;
using detail::Record;

// Each record's version checks report their own pair of lines, 10 apart per record.
#define ORVEX_PARENT_ONLY(R, line) \
    constexpr auto k##R = Record<R>(0, {line, line + 6}, Field(1, &R::Parent))
// Joins k and the record name, so ProductStateEventData gives kProductStateEventData, the name its
// ORVEX_DEFINE_RECORD_IO line uses. Key 1 is the parent, key 2 the one own member, and the leading
// 0 is the minor version written.
#define ORVEX_ONE_FIELD(R, line, f2) \
    constexpr auto k##R = Record<R>(0, {line, line + 6}, Field(1, &R::Parent), Field(2, &R::f2))
// The argument order sets the keys: f2 goes under 2 and f3 under 3. Swapping the two would still
// compile, yet it would change the stored layout.
#define ORVEX_TWO_FIELDS(R, line, f2, f3) \
    constexpr auto k##R =                 \
        Record<R>(0, {line, line + 6}, Field(1, &R::Parent), Field(2, &R::f2), Field(3, &R::f3))

// A stored major above 1 reports 200 and major 0 reports 206. All records here name the same
// source, so a new record needs a number not yet taken, or its version errors could not be told
// from another's.
ORVEX_ONE_FIELD(ProductStateEventData, 200, State);
// More fields than the macros cover, so the record is written out under the same scheme: 210 and
// 216 for the version checks and the parent under key 1.
constexpr auto kInternalErrorEventData = Record<InternalErrorEventData>(
    0, {210, 216}, Field(1, &InternalErrorEventData::Parent),
    Field(2, &InternalErrorEventData::Value), Field(3, &InternalErrorEventData::Value2),
    Field(4, &InternalErrorEventData::Text), Field(5, &InternalErrorEventData::Text2));
ORVEX_ONE_FIELD(AppAlertStateChangedEventData, 220, Value);
ORVEX_TWO_FIELDS(AVBasesAttachedEventData, 230, Value, Value2);
ORVEX_ONE_FIELD(BasesAreOutOfDateEventData, 240, Value);
ORVEX_TWO_FIELDS(RealTimeProtectionLevelChangedEventData, 250, Value, Value2);
ORVEX_ONE_FIELD(WasntPerformedForALongTimeEventData, 260, Value);
ORVEX_ONE_FIELD(TaskReportDeletedEventData, 270, Text);
ORVEX_ONE_FIELD(NotificationErrorEventData, 280, Value);
ORVEX_ONE_FIELD(AppSettingsChangeBaseEventData, 290, SectionId);
// Adds no member, but still gets its own version element and nests the parent under key 1. A field
// added later would go in as LaterField with a raised minor, so that records stored with minor 0
// can still be read.
ORVEX_PARENT_ONLY(AppSettingsChangedEventData, 300);
ORVEX_ONE_FIELD(AppSettingsNotChangedEventData, 310, Value);
ORVEX_ONE_FIELD(StewardPolicyBaseEventData, 320, ComponentId);
ORVEX_PARENT_ONLY(StewardPolicyActivatedEventData, 330);
ORVEX_ONE_FIELD(StewardPolicyNotActivatedEventData, 340, Value);
ORVEX_PARENT_ONLY(StewardPolicyDeactivatedEventData, 350);
ORVEX_ONE_FIELD(StewardPolicyNotDeactivatedEventData, 360, Value);
// Elements are looked up by tag, so each key must stay with its member, such as 5 with Operation,
// even if the lines are reordered.
constexpr auto kTaskStorageOperationBaseEventData = Record<TaskStorageOperationBaseEventData>(
    0, {370, 376}, Field(1, &TaskStorageOperationBaseEventData::Parent),
    Field(2, &TaskStorageOperationBaseEventData::TaskId),
    Field(3, &TaskStorageOperationBaseEventData::TaskValue),
    Field(4, &TaskStorageOperationBaseEventData::TaskText),
    Field(5, &TaskStorageOperationBaseEventData::Operation));
ORVEX_PARENT_ONLY(TaskStorageOperationEventData, 380);
ORVEX_ONE_FIELD(TaskStorageOperationFailedEventData, 390, Value);
ORVEX_ONE_FIELD(HostBlockedEventData, 400, Value);
ORVEX_ONE_FIELD(HostNotBlockedEventData, 410, Value);
ORVEX_TWO_FIELDS(BlockedHostInfoResolvedEventData, 420, Text, Text2);
ORVEX_ONE_FIELD(BatchExecutedOnHostBlockedEventData, 430, Text);
// Text is key 2 and Value key 3 here, the reverse of JournalsFolderChangeFailedEventData, where
// Value comes first.
ORVEX_TWO_FIELDS(BatchNotExecutedOnHostBlockedEventData, 440, Text, Value);
ORVEX_ONE_FIELD(JournalsFolderChangeBaseEventData, 450, Folder);
ORVEX_TWO_FIELDS(JournalsFolderChangeFailedEventData, 460, Value, Text);
ORVEX_ONE_FIELD(JournalsCorruptedEventData, 470, Text);
// Reports 480 and 486, the last pair of this set. The quarantine and backup records start at 500
// under the same source name, which leaves one step of 10 between the two sets.
ORVEX_ONE_FIELD(JournalsRepairedEventData, 480, Text);

#undef ORVEX_PARENT_ONLY
#undef ORVEX_ONE_FIELD
#undef ORVEX_TWO_FIELDS

}  // namespace

// The constants stay private to this source, while Write and Read stand outside the unnamed
// namespace so that other sources can link to them. Read fills a fresh record and replaces the
// caller's after the last field, so a version error leaves the caller's record unchanged.
ORVEX_DEFINE_RECORD_IO(ProductStateEventData, kProductStateEventData);
ORVEX_DEFINE_RECORD_IO(InternalErrorEventData, kInternalErrorEventData);
ORVEX_DEFINE_RECORD_IO(AppAlertStateChangedEventData, kAppAlertStateChangedEventData);
ORVEX_DEFINE_RECORD_IO(AVBasesAttachedEventData, kAVBasesAttachedEventData);
ORVEX_DEFINE_RECORD_IO(BasesAreOutOfDateEventData, kBasesAreOutOfDateEventData);
ORVEX_DEFINE_RECORD_IO(RealTimeProtectionLevelChangedEventData,
                       kRealTimeProtectionLevelChangedEventData);
ORVEX_DEFINE_RECORD_IO(WasntPerformedForALongTimeEventData, kWasntPerformedForALongTimeEventData);
ORVEX_DEFINE_RECORD_IO(TaskReportDeletedEventData, kTaskReportDeletedEventData);
ORVEX_DEFINE_RECORD_IO(NotificationErrorEventData, kNotificationErrorEventData);
ORVEX_DEFINE_RECORD_IO(AppSettingsChangeBaseEventData, kAppSettingsChangeBaseEventData);
ORVEX_DEFINE_RECORD_IO(AppSettingsChangedEventData, kAppSettingsChangedEventData);
ORVEX_DEFINE_RECORD_IO(AppSettingsNotChangedEventData, kAppSettingsNotChangedEventData);
ORVEX_DEFINE_RECORD_IO(StewardPolicyBaseEventData, kStewardPolicyBaseEventData);
ORVEX_DEFINE_RECORD_IO(StewardPolicyActivatedEventData, kStewardPolicyActivatedEventData);
ORVEX_DEFINE_RECORD_IO(StewardPolicyNotActivatedEventData, kStewardPolicyNotActivatedEventData);
ORVEX_DEFINE_RECORD_IO(StewardPolicyDeactivatedEventData, kStewardPolicyDeactivatedEventData);
ORVEX_DEFINE_RECORD_IO(StewardPolicyNotDeactivatedEventData, kStewardPolicyNotDeactivatedEventData);
// Record type and constant have to belong together: WriteRecord and ReadRecord deduce R from both,
// so pairing a record with another record's constant does not compile.
ORVEX_DEFINE_RECORD_IO(TaskStorageOperationBaseEventData, kTaskStorageOperationBaseEventData);
ORVEX_DEFINE_RECORD_IO(TaskStorageOperationEventData, kTaskStorageOperationEventData);
ORVEX_DEFINE_RECORD_IO(TaskStorageOperationFailedEventData, kTaskStorageOperationFailedEventData);
ORVEX_DEFINE_RECORD_IO(HostBlockedEventData, kHostBlockedEventData);
ORVEX_DEFINE_RECORD_IO(HostNotBlockedEventData, kHostNotBlockedEventData);
ORVEX_DEFINE_RECORD_IO(BlockedHostInfoResolvedEventData, kBlockedHostInfoResolvedEventData);
ORVEX_DEFINE_RECORD_IO(BatchExecutedOnHostBlockedEventData, kBatchExecutedOnHostBlockedEventData);
ORVEX_DEFINE_RECORD_IO(BatchNotExecutedOnHostBlockedEventData,
                       kBatchNotExecutedOnHostBlockedEventData);
ORVEX_DEFINE_RECORD_IO(JournalsFolderChangeBaseEventData, kJournalsFolderChangeBaseEventData);
ORVEX_DEFINE_RECORD_IO(JournalsFolderChangeFailedEventData, kJournalsFolderChangeFailedEventData);
ORVEX_DEFINE_RECORD_IO(JournalsCorruptedEventData, kJournalsCorruptedEventData);
ORVEX_DEFINE_RECORD_IO(JournalsRepairedEventData, kJournalsRepairedEventData);

}  // namespace Orvex::Events
