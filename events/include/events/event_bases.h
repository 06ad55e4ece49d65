// The two roots of concrete events, BLEvent (events of the service as a whole) and TaskEvent
// (events of one task), and the declarations every concrete event class shares.
#pragma once

#include "basalt/serialization/container.h"
#include "events/event.h"
#include "events/event_data.h"
#include "events/event_visitor.h"

#include "com/guid.h"
#include "kernel/types.h"

#include <string>
#include <utility>

// The overrides every concrete event class declares; its family's .cpp defines them.
#define ORVEX_EVENT_OVERRIDES                                                    \
    int GetType() const override;                                                \
    int GetSeverity() const override;                                            \
    bool Accept(EventVisitorBase* visitor) override;                             \
    void Serialize(basalt::Serialization::IContainer& container) const override; \
    void Deserialize(const basalt::Serialization::IContainer& container) override

// The copy between a class level and its record kind: the parent level first, then the own
// fields in key order.
#define ORVEX_EVENT_DATA(Record)     \
    void ToData(Record& data) const; \
    void FromData(const Record& data)

// A concrete event class that adds no field to its base.
#define ORVEX_DECLARE_EVENT(Class, Base) \
    class Class : public Base {          \
    public:                              \
        ORVEX_EVENT_OVERRIDES;           \
    }

namespace Orvex::Events {

// An event of the service as a whole (type ids 0x1001 to 0x1306).
class BLEvent : public Event {
public:
    // Written as BLEventData.
    void Serialize(basalt::Serialization::IContainer& container) const override;
    void Deserialize(const basalt::Serialization::IContainer& container) override;

    ORVEX_EVENT_DATA(BLEventData);

protected:
    // Stamps the event with the current counter and time; both texts empty.
    BLEvent();
    // Takes the counter and the texts from the caller and stamps only the creation time.
    BLEvent(LONGLONG timestamp, std::wstring first_text, std::wstring second_text);
};

// An event of one task (type ids 0x2001 to 0x2100); stamped when made.
class TaskEvent : public Event {
public:
    // The task's persistent id; nil in a new event.
    const GUID& GetTaskId() const { return task_id_; }
    void SetTaskId(const GUID& id) { task_id_ = id; }
    LONG GetTaskValue() const { return task_value_; }
    void SetTaskValue(LONG value) { task_value_ = value; }
    const std::wstring& GetTaskText() const { return task_text_; }
    void SetTaskText(std::wstring text) { task_text_ = std::move(text); }

protected:
    TaskEvent();

private:
    GUID task_id_ = GUID_NULL;
    LONG task_value_ = 0;
    std::wstring task_text_;
};

}  // namespace Orvex::Events
