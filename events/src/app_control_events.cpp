// Type ids, severities, visitor dispatch and the copy to and from their records of the
// application-control events.
#include "events/app_control_events.h"

#include "event_definitions.h"

namespace Orvex::Events {

// Gives the application-control events their ids and severities and moves their state between
// event objects and plain records. The allowed, denied and audited events share one field set and
// one record type, so the record alone does not tell them apart; the type id does. The error event
// has a smaller record of its own. Each copy handles the TaskEvent part through data.Parent and
// then its own fields, and the closing macros tie each event to the record type its copy methods
// take.
ORVEX_DEFINE_EVENT(AppControlApplicationAllowedEvent, 0x2047, 3);
ORVEX_DEFINE_EVENT(AppControlApplicationDeniedEvent, 0x2048, 1);
ORVEX_DEFINE_EVENT(AppControlApplicationAuditedEvent, 0x2049, 2);
ORVEX_DEFINE_EVENT(AppControlApplicationErrorEvent, 0x2050, 1);

// A field added to the record must be copied both here and in FromData, or it is silently lost in
// one direction.
void AppControlBaseEvent::ToData(AppControlEventData& data) const {
    TaskEvent::ToData(data.Parent);
    data.Text = record_.text;
    data.List = record_.list;
    data.Value = record_.value;
    data.Value2 = record_.value2;
    data.Text2 = record_.text2;
    data.Text3 = record_.text3;
    data.Text4 = record_.text4;
    data.Text5 = record_.text5;
    data.Flag = record_.flag;
    data.Text6 = record_.text6;
    data.Text7 = record_.text7;
    data.Text8 = record_.text8;
}

// Overwrites each field of record_, so an event that is reused keeps nothing of its earlier
// contents.
void AppControlBaseEvent::FromData(const AppControlEventData& data) {
    TaskEvent::FromData(data.Parent);
    record_.text = data.Text;
    record_.list = data.List;
    record_.value = data.Value;
    record_.value2 = data.Value2;
    record_.text2 = data.Text2;
    record_.text3 = data.Text3;
    record_.text4 = data.Text4;
    record_.text5 = data.Text5;
    record_.flag = data.Flag;
    record_.text6 = data.Text6;
    record_.text7 = data.Text7;
    record_.text8 = data.Text8;
}

void AppControlApplicationErrorEvent::ToData(AppControlApplicationErrorEventData& data) const {
    TaskEvent::ToData(data.Parent);
    data.Text = text_;
    // The record's default of -1 does not survive this copy: the event's own value replaces it,
    // even when that is 0.
    data.Value = value_;
    data.Text2 = text2_;
    data.Text3 = text3_;
}

void AppControlApplicationErrorEvent::FromData(const AppControlApplicationErrorEventData& data) {
    TaskEvent::FromData(data.Parent);
    text_ = data.Text;
    value_ = data.Value;
    text2_ = data.Text2;
    text3_ = data.Text3;
}

ORVEX_DEFINE_EVENT_DATA(AppControlApplicationAllowedEvent, AppControlEventData);
ORVEX_DEFINE_EVENT_DATA(AppControlApplicationDeniedEvent, AppControlEventData);
ORVEX_DEFINE_EVENT_DATA(AppControlApplicationAuditedEvent, AppControlEventData);
ORVEX_DEFINE_EVENT_DATA(AppControlApplicationErrorEvent, AppControlApplicationErrorEventData);

}  // namespace Orvex::Events
