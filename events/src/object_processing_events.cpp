// Type ids, severities, visitor dispatch and the copy to and from their records of the
// object-processing events.
#include "events/object_processing_events.h"

#include "event_definitions.h"

namespace Orvex::Events {

// Turns object-processing events into typed visitor calls, type ids, severities and records.
// Dispatch starts at the concrete type and, for the kinds that fall back, goes on level by level
// to this method, which ends the chain with the result of its own try. Copying is layered as well:
// a class hands data.Parent to its parent class and then copies its own members, so the stored
// event is a record nested in a record.
bool ObjectProcessingEvent::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor);
}

// The || stops at the first level whose try returns true, so a visitor that took the event as this
// type is not offered it again as a plain ObjectProcessingEvent.
bool PackedObjectDetectedEventBase::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor) || ObjectProcessingEvent::Accept(visitor);
}

// Id and severity come from the type and not from a member: the class made from 8219 and 2 answers
// 0x201B here and 2 in GetSeverity.
template <int id, int severity>
int ObjectProcessingEventSimpleImpl<id, severity>::GetType() const {
    return id;
}

template <int id, int severity>
int ObjectProcessingEventSimpleImpl<id, severity>::GetSeverity() const {
    return severity;
}

// Tries this exact instantiation and stops there. It does not go on to
// ObjectProcessingEvent::Accept, so the result of this one try is final.
template <int id, int severity>
bool ObjectProcessingEventSimpleImpl<id, severity>::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor);
}

// Adds nothing to ObjectProcessingEvent, so written as its record.
template <int id, int severity>
void ObjectProcessingEventSimpleImpl<id, severity>::Serialize(
    basalt::Serialization::IContainer& container) const {
    detail::SerializeAs<ObjectProcessingEventData>(*this, container);
}

// Has to name the same record type as Serialize, because both sides must agree on the keys and
// nesting of what is stored.
template <int id, int severity>
void ObjectProcessingEventSimpleImpl<id, severity>::Deserialize(
    const basalt::Serialization::IContainer& container) {
    detail::DeserializeAs<ObjectProcessingEventData>(*this, container);
}

// The member bodies are defined only in this source, so these instantiations supply the code for
// the others. A pair used elsewhere but not listed would fail to link, and a changed severity
// makes a different class: <8219, 3> is not <8219, 2>.
template class ObjectProcessingEventSimpleImpl<8199, 3>;
template class ObjectProcessingEventSimpleImpl<8201, 3>;
template class ObjectProcessingEventSimpleImpl<8213, 3>;
template class ObjectProcessingEventSimpleImpl<8214, 3>;
template class ObjectProcessingEventSimpleImpl<8219, 2>;
template class ObjectProcessingEventSimpleImpl<8220, 3>;
template class ObjectProcessingEventSimpleImpl<8221, 3>;
template class ObjectProcessingEventSimpleImpl<8222, 3>;

template <int id>
int PackedObjectDetectedEventImpl<id>::GetType() const {
    return id;
}

// Fixed at 3 for each id, which is why the id is the only template argument.
template <int id>
int PackedObjectDetectedEventImpl<id>::GetSeverity() const {
    return 3;
}

// Makes up to three tries, from the most specific type to the most general: this instantiation,
// PackedObjectDetectedEventBase, then ObjectProcessingEvent.
template <int id>
bool PackedObjectDetectedEventImpl<id>::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor) || PackedObjectDetectedEventBase::Accept(visitor);
}

// Adds nothing to PackedObjectDetectedEventBase, so written as its record.
template <int id>
void PackedObjectDetectedEventImpl<id>::Serialize(
    basalt::Serialization::IContainer& container) const {
    detail::SerializeAs<PackedObjectDetectedEventData>(*this, container);
}

template <int id>
void PackedObjectDetectedEventImpl<id>::Deserialize(
    const basalt::Serialization::IContainer& container) {
    detail::DeserializeAs<PackedObjectDetectedEventData>(*this, container);
}

// Decimal here, hexadecimal below: 8209 is 0x2011 and 8211 is 0x2013, just past
// ObjectBatchNotExecutedEvent at 0x2010. Compare in one base before choosing a new id.
template class PackedObjectDetectedEventImpl<8209>;
template class PackedObjectDetectedEventImpl<8211>;

int ThreatDetectedEvent::GetType() const { return 0x2002; }

// Severity follows level_ and not the kind: 1 gives 1, 2 and 3 give 2, and any other value, such
// as 0 or 4, gives 3.
int ThreatDetectedEvent::GetSeverity() const {
    if (level_ == 1) return 1;
    if (level_ == 2 || level_ == 3) return 2;
    return 3;
}

bool ThreatDetectedEvent::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor) || ObjectProcessingEvent::Accept(visitor);
}

int ObjectProcessedEvent::GetType() const { return 0x2003; }

// Code 5 is the one processing result that counts as a success.
int ObjectProcessedEvent::GetSeverity() const { return code_ == 5 ? 4 : 3; }

bool ObjectProcessedEvent::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor) || ObjectProcessingEvent::Accept(visitor);
}

int ObjectNotProcessedEvent::GetType() const { return 0x2004; }

int ObjectNotProcessedEvent::GetSeverity() const {
    // The three tests are joined before the ?: applies, so codes 5, 6 and 17 give 3 and any other,
    // such as 7, gives 2.
    return code_ == 5 || code_ == 6 || code_ == 17 ? 3 : 2;
}

bool ObjectNotProcessedEvent::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor) || ObjectProcessingEvent::Accept(visitor);
}

// The last argument names the class whose Accept is tried when the visitor does not take the
// concrete type.
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectProcessingErrorEvent, 0x2005, 1, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectNotDeletedEvent, 0x2008, 1, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectNotDisinfectedEvent, 0x200A, 1, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectQuarantinedEvent, 0x200B, 3, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectNotQuarantinedEvent, 0x200C, 2, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectBackedUpEvent, 0x200D, 3, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectNotBackedUpEvent, 0x200E, 2, ObjectProcessingEvent);
// Falls back straight to ObjectProcessingEvent, while its data is copied through
// ObjectBatchExecutionEvent, so dispatch does not pass through that middle class.
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectBatchExecutedEvent, 0x200F, 3, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectBatchNotExecutedEvent, 0x2010, 3, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ModuleIntegrityCheckOKEvent, 0x2018, 3, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ModuleIntegrityCheckFailedEvent, 0x2019, 1, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectDeletedFromQuarantineEvent, 0x201F, 3,
                                 ObjectProcessingEvent);

// The first value is signed in the event and unsigned in the record; the bits are kept.
void ObjectProcessingEvent::ToData(ObjectProcessingEventData& data) const {
    // Fills the nested Parent record; without this call the TaskEvent part would be left out of
    // the stored event.
    TaskEvent::ToData(data.Parent);
    // A value of -1 becomes 0xFFFFFFFF in the 32-bit ULONG, and the cast back in FromData yields
    // -1 again.
    data.ObjectValue = static_cast<ULONG>(object_value_);
    data.ObjectValue2 = object_value2_;
    data.ObjectText = object_text_;
    data.ObjectText2 = object_text2_;
    data.ObjectValue3 = object_value3_;
}

// Mirror of ToData: a member added to one has to be added to the other, or it is lost on the way
// back.
void ObjectProcessingEvent::FromData(const ObjectProcessingEventData& data) {
    TaskEvent::FromData(data.Parent);
    object_value_ = static_cast<LONG>(data.ObjectValue);
    object_value2_ = data.ObjectValue2;
    object_text_ = data.ObjectText;
    object_text2_ = data.ObjectText2;
    object_value3_ = data.ObjectValue3;
}

ORVEX_COPY_1(PackedObjectDetectedEventBase, ObjectProcessingEvent, PackedObjectDetectedEventData,
             Text, text_);
ORVEX_COPY_2(ObjectBatchExecutionEvent, ObjectProcessingEvent, ObjectBatchExecutionEventData, Text,
             text_, Text2, text2_);
// No members are added, yet the kind has its own record type, which its data line below has to
// name too.
ORVEX_COPY_0(ObjectBatchExecutedEvent, ObjectBatchExecutionEvent, ObjectBatchExecutedEventData);
ORVEX_COPY_1(ObjectBatchNotExecutedEvent, ObjectBatchExecutionEvent,
             ObjectBatchNotExecutedEventData, Value, value_);

// Follows the shape of ObjectProcessingEvent's copy, one level further down the class chain.
// level_ has to travel with the rest, since GetSeverity of a restored event is computed from it.
void ThreatDetectedEvent::ToData(ThreatDetectedEventData& data) const {
    ObjectProcessingEvent::ToData(data.Parent);
    data.Text = text_;
    data.Value = value_;
    data.Level = level_;
    data.Value2 = value2_;
}

void ThreatDetectedEvent::FromData(const ThreatDetectedEventData& data) {
    ObjectProcessingEvent::FromData(data.Parent);
    text_ = data.Text;
    value_ = data.Value;
    level_ = data.Level;
    value2_ = data.Value2;
}

// Several kinds share one record type with a single extra member, so the macro fixes everything
// except the class. GetSeverity of ObjectProcessedEvent and ObjectNotProcessedEvent reads code_,
// so those two depend on it being copied.
#define ORVEX_COPY_CODE(Class) \
    ORVEX_COPY_1(Class, ObjectProcessingEvent, ObjectProcessingCodeEventData, Code, code_)
// The same for kinds that carry value_ in place of code_.
#define ORVEX_COPY_STORAGE(Class) \
    ORVEX_COPY_1(Class, ObjectProcessingEvent, ObjectStorageEventData, Value, value_)

ORVEX_COPY_CODE(ObjectProcessedEvent);
ORVEX_COPY_CODE(ObjectNotProcessedEvent);
ORVEX_COPY_CODE(ObjectProcessingErrorEvent);
ORVEX_COPY_CODE(ObjectNotDeletedEvent);
ORVEX_COPY_CODE(ObjectNotDisinfectedEvent);
ORVEX_COPY_CODE(ObjectNotQuarantinedEvent);
ORVEX_COPY_CODE(ObjectNotBackedUpEvent);
ORVEX_COPY_CODE(ModuleIntegrityCheckFailedEvent);
ORVEX_COPY_STORAGE(ObjectQuarantinedEvent);
ORVEX_COPY_STORAGE(ObjectBackedUpEvent);
ORVEX_COPY_STORAGE(ObjectDeletedFromQuarantineEvent);

#undef ORVEX_COPY_CODE
#undef ORVEX_COPY_STORAGE

// The record type has to match the copy of the same class: ObjectQuarantinedEvent is copied with
// ORVEX_COPY_STORAGE and so names ObjectStorageEventData, while ObjectNotQuarantinedEvent names
// the code record.
ORVEX_DEFINE_EVENT_DATA(ThreatDetectedEvent, ThreatDetectedEventData);
ORVEX_DEFINE_EVENT_DATA(ObjectProcessedEvent, ObjectProcessingCodeEventData);
ORVEX_DEFINE_EVENT_DATA(ObjectNotProcessedEvent, ObjectProcessingCodeEventData);
ORVEX_DEFINE_EVENT_DATA(ObjectProcessingErrorEvent, ObjectProcessingCodeEventData);
ORVEX_DEFINE_EVENT_DATA(ObjectNotDeletedEvent, ObjectProcessingCodeEventData);
ORVEX_DEFINE_EVENT_DATA(ObjectNotDisinfectedEvent, ObjectProcessingCodeEventData);
ORVEX_DEFINE_EVENT_DATA(ObjectQuarantinedEvent, ObjectStorageEventData);
ORVEX_DEFINE_EVENT_DATA(ObjectNotQuarantinedEvent, ObjectProcessingCodeEventData);
ORVEX_DEFINE_EVENT_DATA(ObjectBackedUpEvent, ObjectStorageEventData);
ORVEX_DEFINE_EVENT_DATA(ObjectNotBackedUpEvent, ObjectProcessingCodeEventData);
ORVEX_DEFINE_EVENT_DATA(ObjectBatchExecutedEvent, ObjectBatchExecutedEventData);
ORVEX_DEFINE_EVENT_DATA(ObjectBatchNotExecutedEvent, ObjectBatchNotExecutedEventData);
// This kind has no copy of its own above; it uses the one of ObjectProcessingEvent and therefore
// that class's record.
ORVEX_DEFINE_EVENT_DATA(ModuleIntegrityCheckOKEvent, ObjectProcessingEventData);
ORVEX_DEFINE_EVENT_DATA(ModuleIntegrityCheckFailedEvent, ObjectProcessingCodeEventData);
ORVEX_DEFINE_EVENT_DATA(ObjectDeletedFromQuarantineEvent, ObjectStorageEventData);

}  // namespace Orvex::Events
