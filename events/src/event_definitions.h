// What the event classes' files share: offering an event as one class, the type id, severity
// and Accept of a concrete class in one line each, and its Serialize and Deserialize through
// its record kind.
#pragma once

#include "basalt/serialization/container.h"
#include "events/event.h"
#include "events/event_visitor.h"

namespace Orvex::Events::detail {

// Visits event as a T when visitor implements EventVisitor<T>; false (nothing called) otherwise.
template <class T>
bool VisitAs(T& event, EventVisitorBase* visitor) {
    auto* const typed = dynamic_cast<EventVisitor<T>*>(visitor);
    if (typed == nullptr) return false;
    typed->Visit(event);
    return true;
}

}  // namespace Orvex::Events::detail

// GetType and GetSeverity of Class returning constants, and an Accept offering Class only.
#define ORVEX_DEFINE_EVENT(Class, type, severity)                                             \
    int Class::GetType() const { return type; }                                               \
    int Class::GetSeverity() const { return severity; }                                       \
    bool Class::Accept(EventVisitorBase* visitor) { return detail::VisitAs(*this, visitor); } \
    static_assert(true)

// As ORVEX_DEFINE_EVENT, with an Accept that offers Class, then calls the Accept of the
// visitable base named last (without virtual dispatch).
#define ORVEX_DEFINE_EVENT_WITH_FALLBACK(Class, type, severity, ...)            \
    int Class::GetType() const { return type; }                                 \
    int Class::GetSeverity() const { return severity; }                         \
    bool Class::Accept(EventVisitorBase* visitor) {                             \
        return detail::VisitAs(*this, visitor) || __VA_ARGS__::Accept(visitor); \
    }                                                                           \
    static_assert(true)

namespace Orvex::Events::detail {

// Writes event as a Record: a default record filled by the event's ToData.
template <class Record, class Class>
void SerializeAs(const Class& event, basalt::Serialization::IContainer& container) {
    Record record;
    event.ToData(record);
    Write(record, container);
}

// Reads a Record and hands it to the event's FromData; the event is unchanged when either fails.
template <class Record, class Class>
void DeserializeAs(Class& event, const basalt::Serialization::IContainer& container) {
    Record record;
    Read(record, container);
    event.FromData(record);
}

}  // namespace Orvex::Events::detail

// Serialize and Deserialize of Class through its record kind Record.
#define ORVEX_DEFINE_EVENT_DATA(Class, Record)                                    \
    void Class::Serialize(basalt::Serialization::IContainer& container) const {   \
        detail::SerializeAs<Record>(*this, container);                            \
    }                                                                             \
    void Class::Deserialize(const basalt::Serialization::IContainer& container) { \
        detail::DeserializeAs<Record>(*this, container);                          \
    }                                                                             \
    static_assert(true)

// The copy of each level: the parent level first, then the own fields in key order.
#define ORVEX_COPY_0(Class, Base, Record)                                     \
    void Class::ToData(Record& data) const { Base::ToData(data.Parent); }     \
    void Class::FromData(const Record& data) { Base::FromData(data.Parent); } \
    static_assert(true)
#define ORVEX_COPY_1(Class, Base, Record, f2, m2) \
    void Class::ToData(Record& data) const {      \
        Base::ToData(data.Parent);                \
        data.f2 = m2;                             \
    }                                             \
    void Class::FromData(const Record& data) {    \
        Base::FromData(data.Parent);              \
        m2 = data.f2;                             \
    }                                             \
    static_assert(true)
#define ORVEX_COPY_2(Class, Base, Record, f2, m2, f3, m3) \
    void Class::ToData(Record& data) const {              \
        Base::ToData(data.Parent);                        \
        data.f2 = m2;                                     \
        data.f3 = m3;                                     \
    }                                                     \
    void Class::FromData(const Record& data) {            \
        Base::FromData(data.Parent);                      \
        m2 = data.f2;                                     \
        m3 = data.f3;                                     \
    }                                                     \
    static_assert(true)
#define ORVEX_COPY_3(Class, Base, Record, f2, m2, f3, m3, f4, m4) \
    void Class::ToData(Record& data) const {                      \
        Base::ToData(data.Parent);                                \
        data.f2 = m2;                                             \
        data.f3 = m3;                                             \
        data.f4 = m4;                                             \
    }                                                             \
    void Class::FromData(const Record& data) {                    \
        Base::FromData(data.Parent);                              \
        m2 = data.f2;                                             \
        m3 = data.f3;                                             \
        m4 = data.f4;                                             \
    }                                                             \
    static_assert(true)
