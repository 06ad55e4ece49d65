// Writing and reading the root record, the context holder and BLEvent's record; the copy between
// the root of an event and its record.
#include "events/event_data.h"

#include "event_definitions.h"
#include "record_io.h"

#include "events/event.h"
#include "events/event_bases.h"
#include "events/event_context.h"
#include "events/event_errors.h"

#include <cstdint>
#include <utility>

namespace Orvex::Events {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using detail::Field;

// Moves the root level of an event to and from its record, and stores the optional context as a
// type number followed by a nested container. Serialize fills a record through ToData and writes
// it; Deserialize reads a record first and then applies it through FromData. The context holder
// has handwritten Write and Read because the class to create depends on the type number read just
// before.
constexpr const char* kContextHolderSource = "events\\event_data_base";
constexpr detail::VersionLines kContextHolderLines{40, 46};
constexpr std::uint16_t kContextHolderMinor = 1;
constexpr Tag kContextTypeTag{1, L"EventContextType"};
constexpr Tag kContextTag{2, L"EventContext"};
constexpr Tag kContextHolderTag{0xFF01, L"0xff01"};

constexpr auto kEventData = detail::Record<EventData>(
    1, {100, 106}, Field(1, &EventData::Type), Field(2, &EventData::Timestamp),
    Field(3, &EventData::FirstText), Field(4, &EventData::SecondText),
    Field(5, &EventData::CreationTime), detail::LaterField(kContextHolderTag, &EventData::Context));

constexpr auto kBLEventData =
    detail::Record<BLEventData>(0, {110, 116}, Field(1, &BLEventData::Parent));

// The type check of the root level.
constexpr int kWrongTypeCode = 1;
constexpr const char* kWrongTypeSource = "events\\events";
constexpr int kWrongTypeLine = 554;

}  // namespace

void Write(const EventContextHolder& record, IContainer& container) {
    // A null context is stored as type 0, so 0 cannot serve as the type of a real context.
    const LONG type = record.Context ? record.Context->GetType() : 0;
    detail::WriteRecordVersion(container, kContextHolderMinor);
    container.Put(kContextTypeTag, type);
    // For type 0 no nested container is created; Read relies on the same rule and does not ask for
    // one.
    if (type != 0) record.Context->Serialize(*container.CreateContainer(kContextTag));
}

void Read(EventContextHolder& record, const IContainer& container) {
    detail::ReadRecordVersion(container, kContextHolderSource, kContextHolderLines);
    LONG type = 0;
    container.Get(kContextTypeTag, type);
    // Filled apart from the caller's record, which stays unchanged if creating the context throws.
    EventContextHolder read;
    if (type != 0) read.Context = CreateEventContext(type, *container.GetContainer(kContextTag));
    record = std::move(read);
}

ORVEX_DEFINE_RECORD_IO(EventData, kEventData);
ORVEX_DEFINE_RECORD_IO(BLEventData, kBLEventData);

void Event::ToData(EventData& data) const {
    data.Type = GetType();
    data.Timestamp = timestamp_;
    // The two texts are crossed here and crossed back in FromData, so a round trip restores both.
    // Changing one side alone would swap them.
    data.FirstText = second_text_;
    data.SecondText = first_text_;
    data.CreationTime = creation_time_;
    data.Context.Context = context_;
}

void Event::FromData(const EventData& data) {
    // Checked before the first assignment, so a record of another type leaves the event untouched.
    if (data.Type != GetType())
        throw SerializationError(kWrongTypeCode, kWrongTypeSource, kWrongTypeLine);
    timestamp_ = data.Timestamp;
    first_text_ = data.SecondText;
    second_text_ = data.FirstText;
    creation_time_ = data.CreationTime;
    context_ = data.Context.Context;
}

void BLEvent::ToData(BLEventData& data) const { Event::ToData(data.Parent); }

void BLEvent::FromData(const BLEventData& data) { Event::FromData(data.Parent); }

ORVEX_DEFINE_EVENT_DATA(BLEvent, BLEventData);

// The code is kept in code_ and also, as unsigned, in the error context, where -1 would appear as
// 4294967295.
EventsBasicError::EventsBasicError(int code, const char* file, int line, const basalt::Error* cause)
    : Orvex::BasicError(new basalt::ErrorContext("EventsError", 7, static_cast<std::uint32_t>(code),
                                                 std::string(), file, line),
                        cause),
      code_(code) {}

}  // namespace Orvex::Events
