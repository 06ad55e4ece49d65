// Events of a task's state and of task errors.
#pragma once

#include "events/event_bases.h"

#include "com/guid.h"
#include "kernel/types.h"

#include <string>
#include <utility>

namespace Orvex::Events {

// 0x2001; critical when the task entered state 11 (completed with error), else information.
class TaskStateEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    // The state the task has entered.
    LONG GetNewState() const { return new_state_; }
    void SetNewState(LONG state) { new_state_ = state; }
    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }
    LONG GetValue2() const { return value2_; }
    void SetValue2(LONG value) { value2_ = value; }
    // The runtime id of the task's run; nil when not known.
    const GUID& GetRuntimeId() const { return runtime_id_; }
    void SetRuntimeId(const GUID& id) { runtime_id_ = id; }

private:
    LONG new_state_ = 0;
    LONG value_ = 0;
    LONG value2_ = 0;
    GUID runtime_id_ = GUID_NULL;
};

// 0x2012, critical.
class TaskInternalErrorEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    ULONG GetValue() const { return value_; }
    void SetValue(ULONG value) { value_ = value; }
    LONG GetValue2() const { return value2_; }
    void SetValue2(LONG value) { value2_ = value; }
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    const std::string& GetText2() const { return text2_; }
    void SetText2(std::string text) { text2_ = std::move(text); }

private:
    ULONG value_ = 0;
    LONG value2_ = 0;
    std::string text_;
    std::string text2_;
};

// 0x201A, information.
ORVEX_DECLARE_EVENT(InfectedAccessDetectedEvent, TaskEvent);
// 0x2100, critical.
ORVEX_DECLARE_EVENT(TaskImpersonationErrorEvent, TaskEvent);

}  // namespace Orvex::Events
