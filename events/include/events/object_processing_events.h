// Events of the processing of one object by a task: threats detected, objects processed or not,
// packed objects, copies to quarantine and backup, batch execution and module integrity.
#pragma once

#include "events/event_bases.h"

#include "kernel/types.h"

#include <string>
#include <utility>

namespace Orvex::Events {

// Base of the object-processing events; visitable, without fallback.
class ObjectProcessingEvent : public TaskEvent {
public:
    // Own interface, then nothing.
    bool Accept(EventVisitorBase* visitor) override;

    // -1 in a new event.
    LONG GetObjectValue() const { return object_value_; }
    void SetObjectValue(LONG value) { object_value_ = value; }
    // 1 in a new event.
    LONG GetObjectValue2() const { return object_value2_; }
    void SetObjectValue2(LONG value) { object_value2_ = value; }
    const std::wstring& GetObjectText() const { return object_text_; }
    void SetObjectText(std::wstring text) { object_text_ = std::move(text); }
    const std::wstring& GetObjectText2() const { return object_text2_; }
    void SetObjectText2(std::wstring text) { object_text2_ = std::move(text); }
    LONG GetObjectValue3() const { return object_value3_; }
    void SetObjectValue3(LONG value) { object_value3_ = value; }

private:
    LONG object_value_ = -1;
    LONG object_value2_ = 1;
    std::wstring object_text_;
    std::wstring object_text2_;
    LONG object_value3_ = 0;
};

// Base of the object-processing events that add nothing or little (not visitable of its own).
class ObjectProcessingEventSimpleBase : public ObjectProcessingEvent {};

// An object-processing event of a fixed id and severity; visitable, without fallback.
template <int id, int severity>
class ObjectProcessingEventSimpleImpl : public ObjectProcessingEventSimpleBase {
public:
    ORVEX_EVENT_OVERRIDES;
};

extern template class ObjectProcessingEventSimpleImpl<8199, 3>;
extern template class ObjectProcessingEventSimpleImpl<8201, 3>;
extern template class ObjectProcessingEventSimpleImpl<8213, 3>;
extern template class ObjectProcessingEventSimpleImpl<8214, 3>;
extern template class ObjectProcessingEventSimpleImpl<8219, 2>;
extern template class ObjectProcessingEventSimpleImpl<8220, 3>;
extern template class ObjectProcessingEventSimpleImpl<8221, 3>;
extern template class ObjectProcessingEventSimpleImpl<8222, 3>;

// Base of the packed-object events; visitable, falling back to ObjectProcessingEvent.
class PackedObjectDetectedEventBase : public ObjectProcessingEvent {
public:
    // Own interface, then ObjectProcessingEvent's.
    bool Accept(EventVisitorBase* visitor) override;

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }

private:
    std::wstring text_;
};

// A packed object detected, information; visitable, falling back to
// PackedObjectDetectedEventBase.
template <int id>
class PackedObjectDetectedEventImpl : public PackedObjectDetectedEventBase {
public:
    ORVEX_EVENT_OVERRIDES;
};

extern template class PackedObjectDetectedEventImpl<8209>;
extern template class PackedObjectDetectedEventImpl<8211>;

// Base of the batch-execution events (not visitable of its own).
class ObjectBatchExecutionEvent : public ObjectProcessingEvent {
public:
    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }
    const std::wstring& GetText2() const { return text2_; }
    void SetText2(std::wstring text) { text2_ = std::move(text); }

private:
    std::wstring text_;
    std::wstring text2_;
};

// 0x2002; critical for level 1, warning for levels 2 and 3, else information; falls back to
// ObjectProcessingEvent.
class ThreatDetectedEvent : public ObjectProcessingEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }
    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }
    // The threat level the severity follows.
    LONG GetLevel() const { return level_; }
    void SetLevel(LONG level) { level_ = level; }
    LONG GetValue2() const { return value2_; }
    void SetValue2(LONG value) { value2_ = value; }

private:
    std::wstring text_;
    LONG value_ = 0;
    LONG level_ = 0;
    LONG value2_ = 0;
};

// 0x2003; success for code 5, else information; falls back to ObjectProcessingEvent.
class ObjectProcessedEvent : public ObjectProcessingEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetCode() const { return code_; }
    void SetCode(LONG code) { code_ = code; }

private:
    LONG code_ = 0;
};

// 0x2004; information for codes 5, 6 and 17, else warning; falls back to ObjectProcessingEvent.
class ObjectNotProcessedEvent : public ObjectProcessingEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetCode() const { return code_; }
    void SetCode(LONG code) { code_ = code; }

private:
    LONG code_ = 0;
};

// 0x2005, critical; falls back to ObjectProcessingEvent.
class ObjectProcessingErrorEvent : public ObjectProcessingEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetCode() const { return code_; }
    void SetCode(LONG code) { code_ = code; }

private:
    LONG code_ = 0;
};

// 0x2008, critical; falls back to ObjectProcessingEvent.
class ObjectNotDeletedEvent : public ObjectProcessingEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetCode() const { return code_; }
    void SetCode(LONG code) { code_ = code; }

private:
    LONG code_ = 0;
};

// 0x200A, critical; falls back to ObjectProcessingEvent.
class ObjectNotDisinfectedEvent : public ObjectProcessingEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetCode() const { return code_; }
    void SetCode(LONG code) { code_ = code; }

private:
    LONG code_ = 0;
};

// 0x200B, information; falls back to ObjectProcessingEvent.
class ObjectQuarantinedEvent : public ObjectProcessingEventSimpleBase {
public:
    ORVEX_EVENT_OVERRIDES;

    // -1 in a new event.
    LONGLONG GetValue() const { return value_; }
    void SetValue(LONGLONG value) { value_ = value; }

private:
    LONGLONG value_ = -1;
};

// 0x200C, warning; falls back to ObjectProcessingEvent.
class ObjectNotQuarantinedEvent : public ObjectProcessingEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetCode() const { return code_; }
    void SetCode(LONG code) { code_ = code; }

private:
    LONG code_ = 0;
};

// 0x200D, information; falls back to ObjectProcessingEvent.
class ObjectBackedUpEvent : public ObjectProcessingEventSimpleBase {
public:
    ORVEX_EVENT_OVERRIDES;

    // -1 in a new event.
    LONGLONG GetValue() const { return value_; }
    void SetValue(LONGLONG value) { value_ = value; }

private:
    LONGLONG value_ = -1;
};

// 0x200E, warning; falls back to ObjectProcessingEvent.
class ObjectNotBackedUpEvent : public ObjectProcessingEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetCode() const { return code_; }
    void SetCode(LONG code) { code_ = code; }

private:
    LONG code_ = 0;
};

// 0x200F, information; falls back to ObjectProcessingEvent.
ORVEX_DECLARE_EVENT(ObjectBatchExecutedEvent, ObjectBatchExecutionEvent);

// 0x2010, information; falls back to ObjectProcessingEvent.
class ObjectBatchNotExecutedEvent : public ObjectBatchExecutionEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 0;
};

// 0x2018, information; falls back to ObjectProcessingEvent.
ORVEX_DECLARE_EVENT(ModuleIntegrityCheckOKEvent, ObjectProcessingEventSimpleBase);

// 0x2019, critical; falls back to ObjectProcessingEvent.
class ModuleIntegrityCheckFailedEvent : public ObjectProcessingEventSimpleBase {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetCode() const { return code_; }
    void SetCode(LONG code) { code_ = code; }

private:
    LONG code_ = 0;
};

// 0x201F, information; falls back to ObjectProcessingEvent.
class ObjectDeletedFromQuarantineEvent : public ObjectProcessingEventSimpleBase {
public:
    ORVEX_EVENT_OVERRIDES;

    // -1 in a new event.
    LONGLONG GetValue() const { return value_; }
    void SetValue(LONGLONG value) { value_ = value; }

private:
    LONGLONG value_ = -1;
};

}  // namespace Orvex::Events
