// Type ids, severities, visitor dispatch and the copy to and from their records of the task-state
// and task-error events.
#include "events/task_events.h"

#include "event_definitions.h"

namespace Orvex::Events {

namespace {
// The task state "completed with error".
constexpr LONG kCompletedWithError = 11;
}  // namespace

int TaskStateEvent::GetType() const { return 0x2001; }

int TaskStateEvent::GetSeverity() const { return new_state_ == kCompletedWithError ? 1 : 3; }

bool TaskStateEvent::Accept(EventVisitorBase* visitor) { return detail::VisitAs(*this, visitor); }

ORVEX_DEFINE_EVENT(TaskInternalErrorEvent, 0x2012, 1);
ORVEX_DEFINE_EVENT(InfectedAccessDetectedEvent, 0x201A, 3);
ORVEX_DEFINE_EVENT(TaskImpersonationErrorEvent, 0x2100, 1);

// The three integers and the runtime id as one block after the task level.
void TaskStateEvent::ToData(TaskStateEventData& data) const {
    TaskEvent::ToData(data.Parent);
    data.NewState = new_state_;
    data.Value = value_;
    data.Value2 = value2_;
    data.RuntimeId = runtime_id_;
}

void TaskStateEvent::FromData(const TaskStateEventData& data) {
    TaskEvent::FromData(data.Parent);
    new_state_ = data.NewState;
    value_ = data.Value;
    value2_ = data.Value2;
    runtime_id_ = data.RuntimeId;
}

void TaskInternalErrorEvent::ToData(TaskInternalErrorEventData& data) const {
    TaskEvent::ToData(data.Parent);
    data.Value = value_;
    data.Value2 = value2_;
    data.Text = text_;
    data.Text2 = text2_;
}

void TaskInternalErrorEvent::FromData(const TaskInternalErrorEventData& data) {
    TaskEvent::FromData(data.Parent);
    value_ = data.Value;
    value2_ = data.Value2;
    text_ = data.Text;
    text2_ = data.Text2;
}

ORVEX_DEFINE_EVENT_DATA(TaskStateEvent, TaskStateEventData);
ORVEX_DEFINE_EVENT_DATA(TaskInternalErrorEvent, TaskInternalErrorEventData);
ORVEX_DEFINE_EVENT_DATA(InfectedAccessDetectedEvent, TaskEventData);
ORVEX_DEFINE_EVENT_DATA(TaskImpersonationErrorEvent, TaskEventData);

}  // namespace Orvex::Events
