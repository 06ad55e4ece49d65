// Events of the quarantine and backup storages: storage errors, objects added, restored or
// deleted, and storages cleared.
#pragma once

#include "events/event_bases.h"

#include "kernel/types.h"

#include <string>
#include <utility>

namespace Orvex::Events {

// Base of the quarantine and backup events; visitable.
class QbackupEvent : public BLEvent {
public:
    // Own interface, then nothing.
    bool Accept(EventVisitorBase* visitor) override;

protected:
    // Stamps the event; first_text becomes its first text.
    explicit QbackupEvent(std::wstring first_text);
};

// A quarantine or backup storage event of a fixed id and severity; visitable, without fallback.
template <int id, int severity>
class QbackupEventImpl : public QbackupEvent {
public:
    QbackupEventImpl() : QbackupEvent(std::wstring()) {}

    ORVEX_EVENT_OVERRIDES;
};

extern template class QbackupEventImpl<4127, 1>;
extern template class QbackupEventImpl<4128, 1>;
extern template class QbackupEventImpl<4135, 1>;
extern template class QbackupEventImpl<4136, 2>;
extern template class QbackupEventImpl<4137, 3>;
extern template class QbackupEventImpl<4143, 1>;
extern template class QbackupEventImpl<4144, 2>;
extern template class QbackupEventImpl<4145, 3>;

// Base of the events of one stored object; visitable, falling back to QbackupEvent.
class QbackupObjectEvent : public QbackupEvent {
public:
    // Own interface, then QbackupEvent's.
    bool Accept(EventVisitorBase* visitor) override;

    const std::wstring& GetObjectText() const { return object_text_; }
    void SetObjectText(std::wstring text) { object_text_ = std::move(text); }
    // -1 in a new event.
    LONGLONG GetObjectValue() const { return object_value_; }
    void SetObjectValue(LONGLONG value) { object_value_ = value; }

protected:
    QbackupObjectEvent();
    QbackupObjectEvent(std::wstring first_text, std::wstring object_text, LONGLONG object_value);

private:
    std::wstring object_text_;
    LONGLONG object_value_;
};

// An event of one stored object, information; visitable, falling back to QbackupObjectEvent.
template <int id>
class QbackupObjectEventImpl : public QbackupObjectEvent {
public:
    ORVEX_EVENT_OVERRIDES;
};

extern template class QbackupObjectEventImpl<4129>;
extern template class QbackupObjectEventImpl<4131>;
extern template class QbackupObjectEventImpl<4133>;
extern template class QbackupObjectEventImpl<4139>;
extern template class QbackupObjectEventImpl<4141>;

// 0x101F, critical; falls back to QbackupEventImpl<4127, 1>.
class BackupErrorEvent : public QbackupEventImpl<4127, 1> {
public:
    ORVEX_EVENT_OVERRIDES;

    // 1 in a new event.
    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 1;
};

// 0x1020, critical; falls back to QbackupEventImpl<4128, 1>.
class QuarantineErrorEvent : public QbackupEventImpl<4128, 1> {
public:
    ORVEX_EVENT_OVERRIDES;

    // 1 in a new event.
    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 1;
};

// 0x1022, warning; falls back to QbackupObjectEvent.
class QuarantineObjectNotAddedEvent : public QbackupObjectEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 0;
};

// 0x1024, warning; falls back to QbackupObjectEvent.
class QuarantineObjectNotRestoredEvent : public QbackupObjectEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 0;
};

// 0x1026, warning; falls back to QbackupObjectEvent.
class QuarantineObjectNotDeletedEvent : public QbackupObjectEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 0;
};

// 0x102A, warning; falls back to QbackupEvent.
class QuarantineStorageNotClearedEvent : public QbackupEvent {
public:
    QuarantineStorageNotClearedEvent() : QbackupEvent(std::wstring()) {}

    ORVEX_EVENT_OVERRIDES;

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 0;
};

// 0x102C, warning; falls back to QbackupObjectEvent.
class BackupObjectNotRestoredEvent : public QbackupObjectEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 0;
};

// 0x102E, warning; falls back to QbackupObjectEvent.
class BackupObjectNotDeletedEvent : public QbackupObjectEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 0;
};

// 0x1032, warning; falls back to QbackupEvent.
class BackupStorageNotClearedEvent : public QbackupEvent {
public:
    BackupStorageNotClearedEvent() : QbackupEvent(std::wstring()) {}

    ORVEX_EVENT_OVERRIDES;

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 0;
};

}  // namespace Orvex::Events
