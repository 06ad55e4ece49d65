// What the event classes' files share: offering an event as one class, and the type id,
// severity and Accept of a concrete class in one line each.
#pragma once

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
