// Events of requests to the cloud reputation service and of its sources.
#pragma once

#include "events/event_bases.h"

#include "kernel/types.h"

#include <string>
#include <utility>

namespace Orvex::Events {

// Base of the reputation request events (not visitable of its own).
class NubisRequestEvent : public TaskEvent {
public:
    const std::wstring& GetRequestText() const { return request_text_; }
    void SetRequestText(std::wstring text) { request_text_ = std::move(text); }
    LONG GetRequestValue() const { return request_value_; }
    void SetRequestValue(LONG value) { request_value_ = value; }

private:
    // Separate from the text_ and value_ that NubisQeltRequestEvent adds, so that event carries
    // two texts and two numbers at once; its SetText leaves the request text as it was.
    std::wstring request_text_;
    LONG request_value_ = 0;
};

// 0x2042, information.
class NubisQeltRequestEvent : public NubisRequestEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }
    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    std::wstring text_;
    // Hides nothing in the base: GetRequestValue and GetValue read two different members, both 0
    // in a new event.
    LONG value_ = 0;
};

// 0x2044, critical.
class NubisRequestErrorEvent : public NubisRequestEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    // A second number beside the inherited request_value_; this event adds no text of its own, so
    // its only text at this level or the one above is the request text.
    LONG value_ = 0;
};

// 0x2045, information.
class NubisSourceSelectedEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    const std::wstring& GetText() const { return text_; }
    // Taken by value and moved in, so a caller that passes a temporary or a moved string pays for
    // no copy.
    void SetText(std::wstring text) { text_ = std::move(text); }
    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    std::wstring text_;
    LONG value_ = 0;
};

// 0x2046, warning.
class NotConnectedToNubisSourceEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }
    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }
    LONG GetValue2() const { return value2_; }
    void SetValue2(LONG value) { value2_ = value; }

private:
    std::wstring text_;
    LONG value_ = 0;
    // Same type as value_, so mixing up SetValue and SetValue2 still compiles; only the names keep
    // the two apart.
    LONG value2_ = 0;
};

}  // namespace Orvex::Events
