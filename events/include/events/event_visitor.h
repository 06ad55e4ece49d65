// Acyclic visitors of events: a visitor derives from EventVisitorBase and from one EventVisitor<T>
// for each event class it handles.
#pragma once

namespace Orvex::Events {

// The root of every visitor; Accept cross-casts it to the interfaces the visitor implements.
class EventVisitorBase {
public:
    virtual ~EventVisitorBase() = default;
};

// The visitor interface of one visitable event class T.
template <class T>
class EventVisitor {
public:
    virtual ~EventVisitor() = default;

    // The reaction to an event offered as a T; the event is valid for the call only.
    virtual void Visit(T& event) = 0;
};

}  // namespace Orvex::Events
