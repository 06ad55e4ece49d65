// Stamping, type ids, severities and visitor dispatch of the quarantine and backup events.
#include "events/qbackup_events.h"

#include "event_definitions.h"

#include <utility>

namespace Orvex::Events {

// Builds quarantine and backup events, stamped with what GetEventTimestamp returns at
// construction, and answers which type id and severity each kind has. The first text is taken by
// value and moved down to BLEvent, whose second text starts empty. Dispatch goes from the concrete
// type towards QbackupEvent, except that QbackupEventImpl stops at itself, and so do the two error
// kinds that fall back to it.
QbackupEvent::QbackupEvent(std::wstring first_text)
    : BLEvent(GetEventTimestamp(), std::move(first_text), std::wstring()) {}

bool QbackupEvent::Accept(EventVisitorBase* visitor) { return detail::VisitAs(*this, visitor); }

// Delegates so that a default event is stamped as well; it starts with empty texts and an object
// value of -1, not 0.
QbackupObjectEvent::QbackupObjectEvent() : QbackupObjectEvent(std::wstring(), std::wstring(), -1) {}

QbackupObjectEvent::QbackupObjectEvent(std::wstring first_text, std::wstring object_text,
                                       LONGLONG object_value)
    : QbackupEvent(std::move(first_text)),
      object_text_(std::move(object_text)),
      object_value_(object_value) {}

bool QbackupObjectEvent::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor) || QbackupEvent::Accept(visitor);
}

template <int id, int severity>
int QbackupEventImpl<id, severity>::GetType() const {
    return id;
}

template <int id, int severity>
int QbackupEventImpl<id, severity>::GetSeverity() const {
    return severity;
}

template <int id, int severity>
bool QbackupEventImpl<id, severity>::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor);
}

// Adds nothing to QbackupEvent, so written as BLEventData.
template <int id, int severity>
void QbackupEventImpl<id, severity>::Serialize(basalt::Serialization::IContainer& container) const {
    // The qualified name calls the base version directly; a plain Serialize call would find this
    // method again and recurse without end.
    BLEvent::Serialize(container);
}

template <int id, int severity>
void QbackupEventImpl<id, severity>::Deserialize(
    const basalt::Serialization::IContainer& container) {
    BLEvent::Deserialize(container);
}

// Other sources link against these instantiations, so a new pair has to be listed.
// BackupErrorEvent and QuarantineErrorEvent name the first two as their fallback.
template class QbackupEventImpl<4127, 1>;
template class QbackupEventImpl<4128, 1>;
template class QbackupEventImpl<4135, 1>;
template class QbackupEventImpl<4136, 2>;
template class QbackupEventImpl<4137, 3>;
template class QbackupEventImpl<4143, 1>;
template class QbackupEventImpl<4144, 2>;
template class QbackupEventImpl<4145, 3>;

template <int id>
int QbackupObjectEventImpl<id>::GetType() const {
    return id;
}

template <int id>
int QbackupObjectEventImpl<id>::GetSeverity() const {
    return 3;
}

// Tries itself, then QbackupObjectEvent, and through that class's Accept also QbackupEvent.
template <int id>
bool QbackupObjectEventImpl<id>::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor) || QbackupObjectEvent::Accept(visitor);
}

// Decimal here, hexadecimal below: 4129 is 0x1021, one before QuarantineObjectNotAddedEvent at
// 0x1022. Together the lists cover 0x101F to 0x1032.
template class QbackupObjectEventImpl<4129>;
template class QbackupObjectEventImpl<4131>;
template class QbackupObjectEventImpl<4133>;
template class QbackupObjectEventImpl<4139>;
template class QbackupObjectEventImpl<4141>;

// The id appears twice, as 0x101F and as 4127 in the fallback class; the two must stay equal.
ORVEX_DEFINE_EVENT_WITH_FALLBACK(BackupErrorEvent, 0x101F, 1, QbackupEventImpl<4127, 1>);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(QuarantineErrorEvent, 0x1020, 1, QbackupEventImpl<4128, 1>);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(QuarantineObjectNotAddedEvent, 0x1022, 2, QbackupObjectEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(QuarantineObjectNotRestoredEvent, 0x1024, 2, QbackupObjectEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(QuarantineObjectNotDeletedEvent, 0x1026, 2, QbackupObjectEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(QuarantineStorageNotClearedEvent, 0x102A, 2, QbackupEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(BackupObjectNotRestoredEvent, 0x102C, 2, QbackupObjectEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(BackupObjectNotDeletedEvent, 0x102E, 2, QbackupObjectEvent);
ORVEX_DEFINE_EVENT_WITH_FALLBACK(BackupStorageNotClearedEvent, 0x1032, 2, QbackupEvent);

}  // namespace Orvex::Events
