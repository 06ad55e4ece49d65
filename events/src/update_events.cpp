// Type ids, severities and visitor dispatch of the update events.
#include "events/update_events.h"

#include "event_definitions.h"

namespace Orvex::Events {

template <int id>
int PatchAvailableEvent<id>::GetType() const {
    return id;
}

template <int id>
int PatchAvailableEvent<id>::GetSeverity() const {
    return 2;
}

template <int id>
bool PatchAvailableEvent<id>::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor);
}

template class PatchAvailableEvent<8227>;
template class PatchAvailableEvent<8240>;
template class PatchAvailableEvent<8243>;

template <int id>
int PatchSuccessEvent<id>::GetType() const {
    return id;
}

template <int id>
int PatchSuccessEvent<id>::GetSeverity() const {
    return 3;
}

template <int id>
bool PatchSuccessEvent<id>::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor);
}

template class PatchSuccessEvent<8242>;
template class PatchSuccessEvent<8244>;

template <int id, class Data>
int PatchesFailEvent<id, Data>::GetType() const {
    return id;
}

template <int id, class Data>
int PatchesFailEvent<id, Data>::GetSeverity() const {
    return 1;
}

template <int id, class Data>
bool PatchesFailEvent<id, Data>::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor);
}

template class PatchesFailEvent<8231, PatchesNotAppliedEventData>;
template class PatchesFailEvent<8245, PatchesNotRecalledEventData>;

ORVEX_DEFINE_EVENT(SourceSelectedEvent, 0x2020, 3);
ORVEX_DEFINE_EVENT(NotConnectedToSourceEvent, 0x2021, 2);
ORVEX_DEFINE_EVENT(NothingToUpdateEvent, 0x2022, 3);
ORVEX_DEFINE_EVENT(ModuleDownloadedEvent, 0x2024, 3);
ORVEX_DEFINE_EVENT(ModuleNotDownloadedEvent, 0x2025, 2);

int ModulesAppliedEvent::GetType() const { return 0x2026; }

int ModulesAppliedEvent::GetSeverity() const { return flag_ ? 2 : 3; }

bool ModulesAppliedEvent::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor);
}

ORVEX_DEFINE_EVENT(AVBasesIntegrityCheckOKEvent, 0x2028, 3);
ORVEX_DEFINE_EVENT(AVBasesIntegrityCheckFailedEvent, 0x2029, 2);
ORVEX_DEFINE_EVENT(ModuleRetranslatedEvent, 0x202A, 3);
ORVEX_DEFINE_EVENT(ModuleNotRetranslatedEvent, 0x202B, 2);
ORVEX_DEFINE_EVENT(UpdateErrorEvent, 0x202C, 1);
ORVEX_DEFINE_EVENT(AVBasesRollbackErrorEvent, 0x202D, 1);
ORVEX_DEFINE_EVENT(AVBasesRollbackCompletedEvent, 0x202E, 3);
ORVEX_DEFINE_EVENT(AVBasesCorruptedEvent, 0x202F, 1);
ORVEX_DEFINE_EVENT(OSRebootRequiredToCompleteUpdateEvent, 0x2031, 2);

}  // namespace Orvex::Events
