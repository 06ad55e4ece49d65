// Writing and reading the records of the task-state, task-error and object-processing events.
#include "events/task_event_data.h"

#include "record_io.h"

#include "events/object_processing_event_data.h"

namespace Orvex::Events {
namespace {

using detail::Field;
using detail::LaterField;
using detail::Record;

// Each record's version checks report their own pair of lines, 10 apart per record.
#define ORVEX_PARENT_ONLY(R, line) \
    constexpr auto k##R = Record<R>(0, {line, line + 6}, Field(1, &R::Parent))
// k##R builds the table's name from the record's. ObjectStorageEventData with 660 and Value
// becomes kObjectStorageEventData, with the line pair 660 and 666, Parent under key 1 and Value
// under key 2.
#define ORVEX_ONE_FIELD(R, line, f2) \
    constexpr auto k##R = Record<R>(0, {line, line + 6}, Field(1, &R::Parent), Field(2, &R::f2))
#define ORVEX_TWO_FIELDS(R, line, f2, f3) \
    constexpr auto k##R =                 \
        Record<R>(0, {line, line + 6}, Field(1, &R::Parent), Field(2, &R::f2), Field(3, &R::f3))

// The first argument is 1 in this table and in the other one with LaterField entries, and 0 in the
// rest. RuntimeId, the only LaterField here, takes the last key, 5, after the plain fields at 1 to
// 4.
constexpr auto kTaskStateEventData = Record<TaskStateEventData>(
    1, {600, 606}, Field(1, &TaskStateEventData::Parent), Field(2, &TaskStateEventData::NewState),
    Field(3, &TaskStateEventData::Value), Field(4, &TaskStateEventData::Value2),
    LaterField(5, &TaskStateEventData::RuntimeId));
constexpr auto kTaskInternalErrorEventData = Record<TaskInternalErrorEventData>(
    0, {610, 616}, Field(1, &TaskInternalErrorEventData::Parent),
    Field(2, &TaskInternalErrorEventData::Value), Field(3, &TaskInternalErrorEventData::Value2),
    Field(4, &TaskInternalErrorEventData::Text), Field(5, &TaskInternalErrorEventData::Text2));

// Keys 5 and 6 are LaterField entries, which goes with the 1 as first argument. ObjectValue3
// therefore comes last, apart from the two integers at keys 2 and 3.
constexpr auto kObjectProcessingEventData =
    Record<ObjectProcessingEventData>(1, {620, 626}, Field(1, &ObjectProcessingEventData::Parent),
                                      Field(2, &ObjectProcessingEventData::ObjectValue),
                                      Field(3, &ObjectProcessingEventData::ObjectValue2),
                                      Field(4, &ObjectProcessingEventData::ObjectText),
                                      LaterField(5, &ObjectProcessingEventData::ObjectText2),
                                      LaterField(6, &ObjectProcessingEventData::ObjectValue3));
ORVEX_ONE_FIELD(ObjectProcessingCodeEventData, 630, Code);
// Level sits at key 4 between two other integers. The severity of ThreatDetectedEvent follows from
// Level, so exchanging these keys would change the severity of events read back.
constexpr auto kThreatDetectedEventData = Record<ThreatDetectedEventData>(
    0, {640, 646}, Field(1, &ThreatDetectedEventData::Parent),
    Field(2, &ThreatDetectedEventData::Text), Field(3, &ThreatDetectedEventData::Value),
    Field(4, &ThreatDetectedEventData::Level), Field(5, &ThreatDetectedEventData::Value2));
ORVEX_ONE_FIELD(PackedObjectDetectedEventData, 650, Text);
ORVEX_ONE_FIELD(ObjectStorageEventData, 660, Value);
ORVEX_TWO_FIELDS(ObjectBatchExecutionEventData, 670, Text, Text2);
// Adds no value to its parent yet remains a level of its own, so key 1 is its whole table.
ORVEX_PARENT_ONLY(ObjectBatchExecutedEventData, 680);
ORVEX_ONE_FIELD(ObjectBatchNotExecutedEventData, 690, Value);

#undef ORVEX_PARENT_ONLY
#undef ORVEX_ONE_FIELD
#undef ORVEX_TWO_FIELDS

}  // namespace

// Each line joins a record type to the table of the same name; a record added above needs a line
// here as well.
ORVEX_DEFINE_RECORD_IO(TaskStateEventData, kTaskStateEventData);
ORVEX_DEFINE_RECORD_IO(TaskInternalErrorEventData, kTaskInternalErrorEventData);
ORVEX_DEFINE_RECORD_IO(ObjectProcessingEventData, kObjectProcessingEventData);
ORVEX_DEFINE_RECORD_IO(ObjectProcessingCodeEventData, kObjectProcessingCodeEventData);
ORVEX_DEFINE_RECORD_IO(ThreatDetectedEventData, kThreatDetectedEventData);
ORVEX_DEFINE_RECORD_IO(PackedObjectDetectedEventData, kPackedObjectDetectedEventData);
ORVEX_DEFINE_RECORD_IO(ObjectStorageEventData, kObjectStorageEventData);
ORVEX_DEFINE_RECORD_IO(ObjectBatchExecutionEventData, kObjectBatchExecutionEventData);
ORVEX_DEFINE_RECORD_IO(ObjectBatchExecutedEventData, kObjectBatchExecutedEventData);
ORVEX_DEFINE_RECORD_IO(ObjectBatchNotExecutedEventData, kObjectBatchNotExecutedEventData);

}  // namespace Orvex::Events
