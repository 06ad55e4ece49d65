// The contexts an event may carry (details of where it arose: a traffic-monitor detection, the
// error a notification channel met), their visitors, and the factory that makes one by type id.
#pragma once

#include "basalt/serialization/container.h"

#include "kernel/types.h"

#include <boost/core/noncopyable.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include <string>

namespace Orvex::Events {

struct EventContextData;
struct NotificationContextData;
struct TrafficMonitorEventContextData;
struct WebTrafficEventContextData;
struct MailTrafficEventContextData;

// The root of every context visitor; Accept cross-casts it to the interfaces it implements.
class EventContextVisitorBase {
public:
    virtual ~EventContextVisitorBase() = default;
};

// The visitor interface of one context class T.
template <class T>
class EventContextVisitor {
public:
    virtual ~EventContextVisitor() = default;

    virtual void Visit(T& context) = 0;
};

// Details of where an event arose, shared by boost::shared_ptr between the event and its readers.
// A new context has every number 0 and every text empty.
class EventContext : private boost::noncopyable {
public:
    virtual ~EventContext() = default;

    // The type id of the context's class (1 to 7).
    virtual int GetType() const = 0;
    // Visits the context as its own class when visitor implements that interface; false
    // (nothing called) otherwise. There is no fallback to a base class.
    virtual bool Accept(EventContextVisitorBase& visitor);
    // Writes the context's record into container.
    virtual void Serialize(basalt::Serialization::IContainer& container) const = 0;
    // Reads the context's record; on any error the context is unchanged.
    virtual void Deserialize(const basalt::Serialization::IContainer& container) = 0;
};

// Base of the contexts of a traffic-monitor detection.
class TrafficMonitorEventContext : public EventContext {
public:
    std::wstring Text;
    LONG Value = 0;

protected:
    void ToData(TrafficMonitorEventContextData& data) const;
    void FromData(const TrafficMonitorEventContextData& data);
};

// Type 1.
class WebTrafficEventContext : public TrafficMonitorEventContext {
public:
    int GetType() const override;
    bool Accept(EventContextVisitorBase& visitor) override;
    // Written as WebTrafficEventContextData.
    void Serialize(basalt::Serialization::IContainer& container) const override;
    void Deserialize(const basalt::Serialization::IContainer& container) override;

    LONG Value2 = 0;
    LONG Value3 = 0;
};

// Type 2.
class MailTrafficEventContext : public TrafficMonitorEventContext {
public:
    int GetType() const override;
    bool Accept(EventContextVisitorBase& visitor) override;
    // Written as MailTrafficEventContextData.
    void Serialize(basalt::Serialization::IContainer& container) const override;
    void Deserialize(const basalt::Serialization::IContainer& container) override;

    LONG Value2 = 0;
    std::wstring Text2;
    std::wstring Text3;
    std::wstring Text4;
};

// Base of the contexts of an error of a notification channel. Written as NotificationContextData
// with an empty command text, which reading ignores.
class NotificationErrorEventContext : public EventContext {
public:
    void Serialize(basalt::Serialization::IContainer& container) const override;
    void Deserialize(const basalt::Serialization::IContainer& container) override;

    LONG Code = 0;
};

// Type 3.
class GeneralNotificationContext : public NotificationErrorEventContext {
public:
    int GetType() const override;
    bool Accept(EventContextVisitorBase& visitor) override;
};

// Type 4.
class MailNotificationErrorEventContext : public NotificationErrorEventContext {
public:
    int GetType() const override;
    bool Accept(EventContextVisitorBase& visitor) override;
};

// Type 5.
class NetSendNotificationErrorEventContext : public NotificationErrorEventContext {
public:
    int GetType() const override;
    bool Accept(EventContextVisitorBase& visitor) override;
};

// Type 6; its command travels in the record's command text.
class CmdNotificationErrorEventContext : public NotificationErrorEventContext {
public:
    int GetType() const override;
    bool Accept(EventContextVisitorBase& visitor) override;
    void Serialize(basalt::Serialization::IContainer& container) const override;
    void Deserialize(const basalt::Serialization::IContainer& container) override;

    std::wstring Command;
};

// Type 7.
class TerminalNotificationErrorEventContext : public NotificationErrorEventContext {
public:
    int GetType() const override;
    bool Accept(EventContextVisitorBase& visitor) override;
};

// A new context of the class of type, read from record. Raises Orvex::ProductError (code 1002)
// for a type of no class (0 included); the record's reading errors pass on.
boost::shared_ptr<EventContext> CreateEventContext(int type,
                                                   const basalt::Serialization::IContainer& record);

}  // namespace Orvex::Events
