// The root of the events: stamps, the stamping constructors of the bases, the context, and the
// root's own severity and Accept.
#include "events/event.h"

#include "events/event_catalogue.h"
#include "events/event_context.h"

#include "crt/time.h"
#include "kernel/perf_counter.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <boost/smart_ptr/weak_ptr.hpp>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Orvex::Events;

class TestContext : public EventContext {
public:
    int GetType() const override { return 6; }
    void Serialize(basalt::Serialization::IContainer& /*container*/) const override {}
    void Deserialize(const basalt::Serialization::IContainer& /*container*/) override {}
};

// A service event with only a type id, made through either constructor of BLEvent.
class PlainEvent : public BLEvent {
public:
    PlainEvent() = default;
    PlainEvent(LONGLONG timestamp, std::wstring first, std::wstring second)
        : BLEvent(timestamp, std::move(first), std::move(second)) {}
    int GetType() const override { return 0x7001; }
};

class TextedQbackupEvent : public QbackupEvent {
public:
    explicit TextedQbackupEvent(std::wstring first) : QbackupEvent(std::move(first)) {}
    int GetType() const override { return 0x7002; }
};

class ValuedObjectEvent : public QbackupObjectEvent {
public:
    ValuedObjectEvent(std::wstring first, std::wstring object, LONGLONG value)
        : QbackupObjectEvent(std::move(first), std::move(object), value) {}
    int GetType() const override { return 0x7003; }
};

// A visitor of PlainEvent, which has no Accept of its own.
class PlainEventVisitor : public EventVisitorBase, public EventVisitor<PlainEvent> {
public:
    void Visit(PlainEvent& /*event*/) override { ++calls; }
    int calls = 0;
};

LONGLONG Counter() {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

// A timestamp taken from another clock than the performance counter, or running backwards.
TEST(EventTimestamp, IsThePerformanceCounterAndNeverDecreases) {
    const LONGLONG before = Counter();
    const LONGLONG first = GetEventTimestamp();
    const LONGLONG second = GetEventTimestamp();
    const LONGLONG after = Counter();
    EXPECT_LE(before, first);
    EXPECT_LE(first, second);
    EXPECT_LE(second, after);

    const ApplicationStartedEvent earlier;
    const TaskStateEvent later;
    EXPECT_LE(earlier.GetTimestamp(), later.GetTimestamp());
}

// The caller's stamp and texts lost, or the creation time taken from the caller as well.
TEST(EventStamps, SecondServiceConstructorKeepsTheCallersStampAndTexts) {
    const __time64_t before = _time64(nullptr);
    const PlainEvent event(42, L"first", L"second");
    const __time64_t after = _time64(nullptr);
    EXPECT_EQ(event.GetTimestamp(), 42);
    EXPECT_EQ(event.GetFirstText(), L"first");
    EXPECT_EQ(event.GetSecondText(), L"second");
    EXPECT_GE(event.GetCreationTime(), before);
    EXPECT_LE(event.GetCreationTime(), after);
}

// The text of a storage event put in the wrong place, or its stamps skipped.
TEST(EventStamps, StorageEventsTakeTheirFirstTextAndAreStamped) {
    const LONGLONG before = Counter();
    const TextedQbackupEvent storage(L"storage");
    const ValuedObjectEvent object(L"first", L"object", 99);
    const LONGLONG after = Counter();

    EXPECT_EQ(storage.GetFirstText(), L"storage");
    EXPECT_EQ(storage.GetSecondText(), L"");
    EXPECT_GE(storage.GetTimestamp(), before);
    EXPECT_LE(storage.GetTimestamp(), after);

    EXPECT_EQ(object.GetFirstText(), L"first");
    EXPECT_EQ(object.GetSecondText(), L"");
    EXPECT_EQ(object.GetObjectText(), L"object");
    EXPECT_EQ(object.GetObjectValue(), 99);
    EXPECT_GE(object.GetTimestamp(), before);
    EXPECT_LE(object.GetTimestamp(), after);
}

// A context not kept, not shared, not released when replaced, or not removable.
TEST(EventContextSlot, SetReplacesGetSharesAndEmptyDetaches) {
    ApplicationStartedEvent event;
    const Event& const_event = event;
    EXPECT_EQ(event.GetContext(), nullptr);
    EXPECT_EQ(const_event.GetContext(), nullptr);

    auto first = boost::make_shared<TestContext>();
    const boost::weak_ptr<TestContext> first_alive = first;
    event.SetContext(first);
    EXPECT_EQ(event.GetContext(), first);
    EXPECT_EQ(const_event.GetContext(), first);
    first.reset();
    EXPECT_FALSE(first_alive.expired()) << "the event holds its context";

    const auto second = boost::make_shared<TestContext>();
    event.SetContext(second);
    EXPECT_TRUE(first_alive.expired()) << "the replaced context is released";
    EXPECT_EQ(event.GetContext(), second);
    EXPECT_EQ(second.use_count(), 2);

    event.SetContext({});
    EXPECT_EQ(event.GetContext(), nullptr);
    EXPECT_EQ(second.use_count(), 1);
}

// A class without a severity or an Accept of its own: information, and visited by no one.
TEST(EventRoot, DefaultSeverityIsInformationAndDefaultAcceptVisitsNothing) {
    PlainEvent event;
    PlainEventVisitor visitor;
    EXPECT_EQ(event.GetSeverity(), 3);
    EXPECT_FALSE(event.Accept(&visitor));
    EXPECT_EQ(visitor.calls, 0);
}

}  // namespace
