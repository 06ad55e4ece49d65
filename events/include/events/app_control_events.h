// Events of application control: an application allowed, denied or audited, and errors.
#pragma once

#include "events/event_bases.h"

#include "kernel/types.h"

#include <string>
#include <utility>
#include <vector>

namespace Orvex::Events {

// What application control reports of one application; texts and list empty, numbers 0 when new.
struct AppControlApplicationRecord {
    std::wstring text;
    std::vector<std::wstring> list;
    LONG value = 0;
    LONG value2 = 0;
    std::wstring text2;
    std::wstring text3;
    std::wstring text4;
    std::wstring text5;
    bool flag = false;
    std::wstring text6;
    std::wstring text7;
    std::wstring text8;
};

// Base of the events of one controlled application (not visitable of its own).
class AppControlBaseEvent : public TaskEvent {
public:
    const AppControlApplicationRecord& GetRecord() const { return record_; }
    void SetRecord(AppControlApplicationRecord record) { record_ = std::move(record); }

private:
    AppControlApplicationRecord record_;
};

// 0x2047, information.
ORVEX_DECLARE_EVENT(AppControlApplicationAllowedEvent, AppControlBaseEvent);
// 0x2048, critical.
ORVEX_DECLARE_EVENT(AppControlApplicationDeniedEvent, AppControlBaseEvent);
// 0x2049, warning.
ORVEX_DECLARE_EVENT(AppControlApplicationAuditedEvent, AppControlBaseEvent);

// 0x2050, critical.
class AppControlApplicationErrorEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }
    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }
    const std::wstring& GetText2() const { return text2_; }
    void SetText2(std::wstring text) { text2_ = std::move(text); }
    const std::wstring& GetText3() const { return text3_; }
    void SetText3(std::wstring text) { text3_ = std::move(text); }

private:
    std::wstring text_;
    LONG value_ = 0;
    std::wstring text2_;
    std::wstring text3_;
};

}  // namespace Orvex::Events
