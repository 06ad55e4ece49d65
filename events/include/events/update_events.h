// Events of update tasks: update sources, modules downloaded and applied, patches, base
// integrity and rollback.
#pragma once

#include "events/event_bases.h"

#include "kernel/types.h"

#include <string>
#include <utility>

namespace Orvex::Events {

// The event-data records that select the form of a PatchesFailEvent.
struct PatchesNotAppliedEventData;
// Declarations are enough because PatchesFailEvent holds no object of type Data, which spares
// users of this header the record definitions.
struct PatchesNotRecalledEventData;

// A patch is available (0x2023, 0x2030, 0x2033), warning.
template <int id>
class PatchAvailableEvent : public TaskEvent {
public:
    // The id is a template argument so that each event becomes a distinct C++ type with the same
    // fields; a visitor can then handle one without the others.
    ORVEX_EVENT_OVERRIDES;

    const std::wstring& GetText() const { return text_; }
    // Taken by value and moved, so a caller that passes a temporary or a moved string pays for no
    // copy; the other text setters work the same way.
    void SetText(std::wstring text) { text_ = std::move(text); }
    const std::wstring& GetText2() const { return text2_; }
    void SetText2(std::wstring text) { text2_ = std::move(text); }

private:
    std::wstring text_;
    std::wstring text2_;
};

// The ids are decimal here: 8227 is 0x2023, 8240 is 0x2030 and 8243 is 0x2033. The extern
// declarations stop each including file from instantiating the members itself, so one source file
// must hold the matching explicit instantiation; a new id needs both or it fails to link.
extern template class PatchAvailableEvent<8227>;
extern template class PatchAvailableEvent<8240>;
extern template class PatchAvailableEvent<8243>;

// A patch succeeded (0x2032, 0x2034), information.
template <int id>
class PatchSuccessEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    // The reference points into the event, so it is valid only while the event lives, and a later
    // SetText changes what it shows.
    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }

private:
    std::wstring text_;
};

// 8242 is 0x2032 and 8244 is 0x2034.
extern template class PatchSuccessEvent<8242>;
extern template class PatchSuccessEvent<8244>;

// Patches failed (0x2027, 0x2035), critical; Data names the event-data record of the instance.
template <int id, class Data>
class PatchesFailEvent : public TaskEvent {
public:
    // Both instances share these fields and accessors; id and Data together select what differs,
    // so an id must stay paired with its own record type.
    ORVEX_EVENT_OVERRIDES;

    ULONG GetValue() const { return value_; }
    void SetValue(ULONG value) { value_ = value; }
    ULONG GetValue2() const { return value2_; }
    void SetValue2(ULONG value) { value2_ = value; }
    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }

private:
    // Unsigned, unlike the LONG values of the other events here, to match the ULONG keys 2 and 3
    // of both records.
    ULONG value_ = 0;
    // For 0x2027 this value and the text came with record version 1.1, so an event restored from a
    // 1.0 record has no stored value for either.
    ULONG value2_ = 0;
    std::wstring text_;
};

// 8231 is 0x2027.
extern template class PatchesFailEvent<8231, PatchesNotAppliedEventData>;
// 8245 is 0x2035.
extern template class PatchesFailEvent<8245, PatchesNotRecalledEventData>;

// 0x2020, information.
class SourceSelectedEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }
    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    std::wstring text_;
    // Zero until set, so an event that is sent without a value still has a defined one to write.
    LONG value_ = 0;
};

// 0x2021, warning.
class NotConnectedToSourceEvent : public TaskEvent {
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
    // The three fields pair by name with Text, Value and Value2 of NotConnectedToSourceEventData;
    // a field added here is lost on storage unless the record gains a key for it.
    LONG value2_ = 0;
};

// 0x2022, information.
ORVEX_DECLARE_EVENT(NothingToUpdateEvent, TaskEvent);

// 0x2024, information.
class ModuleDownloadedEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }

private:
    std::wstring text_;
};

// 0x2025, warning.
class ModuleNotDownloadedEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }
    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    std::wstring text_;
    LONG value_ = 0;
};

// 0x2026; warning when its flag is set, else information.
class ModulesAppliedEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    bool GetFlag() const { return flag_; }
    // The flag decides the severity, so set it before the event goes to anything that filters or
    // sorts by severity.
    void SetFlag(bool flag) { flag_ = flag; }

private:
    bool flag_ = false;
};

// 0x2028, information.
ORVEX_DECLARE_EVENT(AVBasesIntegrityCheckOKEvent, TaskEvent);

// 0x2029, warning.
class AVBasesIntegrityCheckFailedEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 0;
};

// 0x202A, information.
class ModuleRetranslatedEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }

private:
    std::wstring text_;
};

// 0x202B, warning.
class ModuleNotRetranslatedEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    const std::wstring& GetText() const { return text_; }
    void SetText(std::wstring text) { text_ = std::move(text); }
    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    std::wstring text_;
    // The counterpart event, ModuleRetranslatedEvent, has the text alone; this value exists only
    // for the failure, as in ModuleNotDownloadedEvent.
    LONG value_ = 0;
};

// 0x202C, critical.
class UpdateErrorEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 0;
};

// 0x202D, critical.
class AVBasesRollbackErrorEvent : public TaskEvent {
public:
    ORVEX_EVENT_OVERRIDES;

    LONG GetValue() const { return value_; }
    void SetValue(LONG value) { value_ = value; }

private:
    LONG value_ = 0;
};

// 0x202E, information.
ORVEX_DECLARE_EVENT(AVBasesRollbackCompletedEvent, TaskEvent);

// 0x202F, critical.
ORVEX_DECLARE_EVENT(AVBasesCorruptedEvent, TaskEvent);

// 0x2031, warning.
ORVEX_DECLARE_EVENT(OSRebootRequiredToCompleteUpdateEvent, TaskEvent);

}  // namespace Orvex::Events
