// Type ids, severities, visitor dispatch and the copy to and from their records of the update
// events.
#include "events/update_events.h"

#include "event_definitions.h"

namespace Orvex::Events {

// Gives the update events their ids, severities and visitor entry points, and moves their values
// to and from records. Three class templates come first, for events that differ only in id or
// record type; the other events follow as macro lines, with ModulesAppliedEvent written out in
// part because its severity depends on a value. Every copy starts with TaskEvent, which handles
// the Parent part of the record. The template members are defined here, so other files can link
// only against the instantiations listed in this file.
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
    // Each id is a separate type with its own interface, so a visitor written for id 8227 does not
    // receive an event with id 8240.
    return detail::VisitAs(*this, visitor);
}

template <int id>
void PatchAvailableEvent<id>::ToData(PatchAvailableEventData& data) const {
    TaskEvent::ToData(data.Parent);
    data.Text = text_;
    data.Text2 = text2_;
}

template <int id>
void PatchAvailableEvent<id>::FromData(const PatchAvailableEventData& data) {
    TaskEvent::FromData(data.Parent);
    text_ = data.Text;
    text2_ = data.Text2;
}

template <int id>
void PatchAvailableEvent<id>::Serialize(basalt::Serialization::IContainer& container) const {
    detail::SerializeAs<PatchAvailableEventData>(*this, container);
}

template <int id>
void PatchAvailableEvent<id>::Deserialize(const basalt::Serialization::IContainer& container) {
    detail::DeserializeAs<PatchAvailableEventData>(*this, container);
}

// In hexadecimal the ids are 0x2023, 0x2030 and 0x2033, which have no line in the macro list
// further down.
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

template <int id>
void PatchSuccessEvent<id>::ToData(PatchSuccessEventData& data) const {
    TaskEvent::ToData(data.Parent);
    data.Text = text_;
}

template <int id>
void PatchSuccessEvent<id>::FromData(const PatchSuccessEventData& data) {
    TaskEvent::FromData(data.Parent);
    text_ = data.Text;
}

template <int id>
void PatchSuccessEvent<id>::Serialize(basalt::Serialization::IContainer& container) const {
    detail::SerializeAs<PatchSuccessEventData>(*this, container);
}

template <int id>
void PatchSuccessEvent<id>::Deserialize(const basalt::Serialization::IContainer& container) {
    detail::DeserializeAs<PatchSuccessEventData>(*this, container);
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

// Data chooses the record, and with it the version written and the keys read.
template <int id, class Data>
void PatchesFailEvent<id, Data>::ToData(Data& data) const {
    TaskEvent::ToData(data.Parent);
    // These assignments have to compile for each Data the template is used with, so such a record
    // needs Value, Value2 and Text besides Parent.
    data.Value = value_;
    data.Value2 = value2_;
    data.Text = text_;
}

template <int id, class Data>
void PatchesFailEvent<id, Data>::FromData(const Data& data) {
    TaskEvent::FromData(data.Parent);
    value_ = data.Value;
    value2_ = data.Value2;
    text_ = data.Text;
}

template <int id, class Data>
void PatchesFailEvent<id, Data>::Serialize(basalt::Serialization::IContainer& container) const {
    // Id 8231 is stored as PatchesNotAppliedEventData and id 8245 as PatchesNotRecalledEventData,
    // although both events hold the same three values. Deserialize takes its record from the same
    // argument, so the two cannot drift apart.
    detail::SerializeAs<Data>(*this, container);
}

template <int id, class Data>
void PatchesFailEvent<id, Data>::Deserialize(const basalt::Serialization::IContainer& container) {
    detail::DeserializeAs<Data>(*this, container);
}

// The record type is part of the class, so code that visits one of these events has to spell out
// both arguments. The ids are 0x2027 and 0x2035 in hexadecimal.
template class PatchesFailEvent<8231, PatchesNotAppliedEventData>;
template class PatchesFailEvent<8245, PatchesNotRecalledEventData>;

ORVEX_DEFINE_EVENT(SourceSelectedEvent, 0x2020, 3);
ORVEX_DEFINE_EVENT(NotConnectedToSourceEvent, 0x2021, 2);
ORVEX_DEFINE_EVENT(NothingToUpdateEvent, 0x2022, 3);
ORVEX_DEFINE_EVENT(ModuleDownloadedEvent, 0x2024, 3);
ORVEX_DEFINE_EVENT(ModuleNotDownloadedEvent, 0x2025, 2);

int ModulesAppliedEvent::GetType() const { return 0x2026; }

// Worked out at each call, so it follows the current flag: 2 when set, 3 when clear. A new event
// has the flag clear and reports 3.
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

ORVEX_COPY_2(SourceSelectedEvent, TaskEvent, SourceSelectedEventData, Text, text_, Value, value_);
ORVEX_COPY_3(NotConnectedToSourceEvent, TaskEvent, NotConnectedToSourceEventData, Text, text_,
             Value, value_, Value2, value2_);
ORVEX_COPY_1(ModuleDownloadedEvent, TaskEvent, ModuleDownloadedEventData, Text, text_);
ORVEX_COPY_2(ModuleNotDownloadedEvent, TaskEvent, ModuleNotDownloadedEventData, Text, text_, Value,
             value_);
// Carries the flag that GetSeverity reads. Without this pair a restored event would keep its
// starting flag and report 3 whatever had been stored.
ORVEX_COPY_1(ModulesAppliedEvent, TaskEvent, ModulesAppliedEventData, Flag, flag_);
ORVEX_COPY_1(AVBasesIntegrityCheckFailedEvent, TaskEvent, AVBasesIntegrityCheckFailedEventData,
             Value, value_);
ORVEX_COPY_1(ModuleRetranslatedEvent, TaskEvent, ModuleRetranslatedEventData, Text, text_);
ORVEX_COPY_2(ModuleNotRetranslatedEvent, TaskEvent, ModuleNotRetranslatedEventData, Text, text_,
             Value, value_);
ORVEX_COPY_1(UpdateErrorEvent, TaskEvent, UpdateErrorEventData, Value, value_);
ORVEX_COPY_1(AVBasesRollbackErrorEvent, TaskEvent, AVBasesRollbackErrorEventData, Value, value_);

ORVEX_DEFINE_EVENT_DATA(SourceSelectedEvent, SourceSelectedEventData);
ORVEX_DEFINE_EVENT_DATA(NotConnectedToSourceEvent, NotConnectedToSourceEventData);
// NothingToUpdateEvent holds no value beyond TaskEvent, hence no copy line above and the base's
// record here. The same goes for the other events tied to TaskEventData.
ORVEX_DEFINE_EVENT_DATA(NothingToUpdateEvent, TaskEventData);
ORVEX_DEFINE_EVENT_DATA(ModuleDownloadedEvent, ModuleDownloadedEventData);
ORVEX_DEFINE_EVENT_DATA(ModuleNotDownloadedEvent, ModuleNotDownloadedEventData);
ORVEX_DEFINE_EVENT_DATA(ModulesAppliedEvent, ModulesAppliedEventData);
ORVEX_DEFINE_EVENT_DATA(AVBasesIntegrityCheckOKEvent, TaskEventData);
ORVEX_DEFINE_EVENT_DATA(AVBasesIntegrityCheckFailedEvent, AVBasesIntegrityCheckFailedEventData);
ORVEX_DEFINE_EVENT_DATA(ModuleRetranslatedEvent, ModuleRetranslatedEventData);
ORVEX_DEFINE_EVENT_DATA(ModuleNotRetranslatedEvent, ModuleNotRetranslatedEventData);
ORVEX_DEFINE_EVENT_DATA(UpdateErrorEvent, UpdateErrorEventData);
ORVEX_DEFINE_EVENT_DATA(AVBasesRollbackErrorEvent, AVBasesRollbackErrorEventData);
ORVEX_DEFINE_EVENT_DATA(AVBasesRollbackCompletedEvent, TaskEventData);
ORVEX_DEFINE_EVENT_DATA(AVBasesCorruptedEvent, TaskEventData);
ORVEX_DEFINE_EVENT_DATA(OSRebootRequiredToCompleteUpdateEvent, TaskEventData);

}  // namespace Orvex::Events
