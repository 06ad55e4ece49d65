// The records of the event contexts, each version 1.0, the parent level under key 1.
#pragma once

#include "basalt/serialization/container.h"

#include "kernel/types.h"

#include <string>

namespace Orvex::Events {

// The root of every context record: the version alone.
struct EventContextData {
    friend bool operator==(const EventContextData&, const EventContextData&) = default;
};

// Every notification-error context.
struct NotificationContextData {
    EventContextData Parent;  // 1
    LONG Code = 0;            // 2
    std::wstring Command;     // 3: empty unless the context is a command's

    friend bool operator==(const NotificationContextData&,
                           const NotificationContextData&) = default;
};

struct TrafficMonitorEventContextData {
    EventContextData Parent;  // 1
    std::wstring Text;        // 2
    LONG Value = 0;           // 3

    friend bool operator==(const TrafficMonitorEventContextData&,
                           const TrafficMonitorEventContextData&) = default;
};

struct WebTrafficEventContextData {
    TrafficMonitorEventContextData Parent;  // 1
    LONG Value2 = 0;                        // 2
    LONG Value3 = 0;                        // 3

    friend bool operator==(const WebTrafficEventContextData&,
                           const WebTrafficEventContextData&) = default;
};

struct MailTrafficEventContextData {
    TrafficMonitorEventContextData Parent;  // 1
    LONG Value2 = 0;                        // 2
    std::wstring Text2;                     // 3
    std::wstring Text3;                     // 4
    std::wstring Text4;                     // 5

    friend bool operator==(const MailTrafficEventContextData&,
                           const MailTrafficEventContextData&) = default;
};

// As the event records: Write never clears; Read raises IncompatibleVersionError for a major
// version other than 1 and ContainerElementAccessError for a missing or mistyped element, and
// leaves record unchanged then.
void Write(const EventContextData& record, basalt::Serialization::IContainer& container);
void Read(EventContextData& record, const basalt::Serialization::IContainer& container);
void Write(const NotificationContextData& record, basalt::Serialization::IContainer& container);
void Read(NotificationContextData& record, const basalt::Serialization::IContainer& container);
void Write(const TrafficMonitorEventContextData& record,
           basalt::Serialization::IContainer& container);
void Read(TrafficMonitorEventContextData& record,
          const basalt::Serialization::IContainer& container);
void Write(const WebTrafficEventContextData& record, basalt::Serialization::IContainer& container);
void Read(WebTrafficEventContextData& record, const basalt::Serialization::IContainer& container);
void Write(const MailTrafficEventContextData& record, basalt::Serialization::IContainer& container);
void Read(MailTrafficEventContextData& record, const basalt::Serialization::IContainer& container);

}  // namespace Orvex::Events
