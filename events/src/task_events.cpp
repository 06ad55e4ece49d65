// Type ids, severities and visitor dispatch of the task-state and task-error events.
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

}  // namespace Orvex::Events
