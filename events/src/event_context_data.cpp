// Writing and reading the context records.
#include "events/event_context_data.h"

#include "record_io.h"

namespace Orvex::Events {
namespace {

using basalt::Serialization::IContainer;
using detail::Field;

// Tables that bind numbered keys to the members of each context record, with one table per record
// type. Each derived record keeps its base level in field 1, Parent, and numbers its own values
// from 2 upward, while EventContextData itself has no fields. The macros at the end turn each
// table into the record's I/O functions, so a member missing from its table is not carried.
constexpr auto kEventContextData = detail::Record<EventContextData>(0, {4788, 4794});

constexpr auto kNotificationContextData = detail::Record<NotificationContextData>(
    0, {5084, 5090}, Field(1, &NotificationContextData::Parent),
    Field(2, &NotificationContextData::Code), Field(3, &NotificationContextData::Command));

constexpr auto kTrafficMonitorEventContextData = detail::Record<TrafficMonitorEventContextData>(
    0, {4849, 4855}, Field(1, &TrafficMonitorEventContextData::Parent),
    Field(2, &TrafficMonitorEventContextData::Text),
    Field(3, &TrafficMonitorEventContextData::Value));

constexpr auto kWebTrafficEventContextData = detail::Record<WebTrafficEventContextData>(
    0, {4922, 4928}, Field(1, &WebTrafficEventContextData::Parent),
    Field(2, &WebTrafficEventContextData::Value2), Field(3, &WebTrafficEventContextData::Value3));

// The digit in a member's name is not its key: Text2 has key 3, Text3 key 4 and Text4 key 5.
constexpr auto kMailTrafficEventContextData = detail::Record<MailTrafficEventContextData>(
    0, {5003, 5009}, Field(1, &MailTrafficEventContextData::Parent),
    Field(2, &MailTrafficEventContextData::Value2), Field(3, &MailTrafficEventContextData::Text2),
    Field(4, &MailTrafficEventContextData::Text3), Field(5, &MailTrafficEventContextData::Text4));

}  // namespace

// Kept outside the unnamed namespace, since functions defined inside it could not be linked from
// other files.
ORVEX_DEFINE_RECORD_IO(EventContextData, kEventContextData);
ORVEX_DEFINE_RECORD_IO(NotificationContextData, kNotificationContextData);
ORVEX_DEFINE_RECORD_IO(TrafficMonitorEventContextData, kTrafficMonitorEventContextData);
ORVEX_DEFINE_RECORD_IO(WebTrafficEventContextData, kWebTrafficEventContextData);
ORVEX_DEFINE_RECORD_IO(MailTrafficEventContextData, kMailTrafficEventContextData);

}  // namespace Orvex::Events
