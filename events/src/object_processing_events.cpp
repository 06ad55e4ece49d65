// Type ids, severities and visitor dispatch of the object-processing events.
#include "events/object_processing_events.h"

#include "event_definitions.h"

namespace Orvex::Events {

bool ObjectProcessingEvent::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor);
}

bool PackedObjectDetectedEventBase::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor) || ObjectProcessingEvent::Accept(visitor);
}

template <int id, int severity>
int ObjectProcessingEventSimpleImpl<id, severity>::GetType() const {
    return id;
}

template <int id, int severity>
int ObjectProcessingEventSimpleImpl<id, severity>::GetSeverity() const {
    return severity;
}

template <int id, int severity>
bool ObjectProcessingEventSimpleImpl<id, severity>::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor);
}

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

template <int id>
int PackedObjectDetectedEventImpl<id>::GetSeverity() const {
    return 3;
}

template <int id>
bool PackedObjectDetectedEventImpl<id>::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor) || PackedObjectDetectedEventBase::Accept(visitor);
}

template class PackedObjectDetectedEventImpl<8209>;
template class PackedObjectDetectedEventImpl<8211>;

int ThreatDetectedEvent::GetType() const { return 0x2002; }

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
    return code_ == 5 || code_ == 6 || code_ == 17 ? 3 : 2;
}

bool ObjectNotProcessedEvent::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor) || ObjectProcessingEvent::Accept(visitor);
}

ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectProcessingErrorEvent, 0x2005, 1, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectNotDeletedEvent, 0x2008, 1, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectNotDisinfectedEvent, 0x200A, 1, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectQuarantinedEvent, 0x200B, 3, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectNotQuarantinedEvent, 0x200C, 2, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectBackedUpEvent, 0x200D, 3, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectNotBackedUpEvent, 0x200E, 2, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectBatchExecutedEvent, 0x200F, 3, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectBatchNotExecutedEvent, 0x2010, 3, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ModuleIntegrityCheckOKEvent, 0x2018, 3, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ModuleIntegrityCheckFailedEvent, 0x2019, 1, ObjectProcessingEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(ObjectDeletedFromQuarantineEvent, 0x201F, 3,
                                 ObjectProcessingEvent);

}  // namespace Orvex::Events
