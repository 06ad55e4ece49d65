// Writing and reading the records of the update, network-attached storage, cloud reputation and
// application-control events.
#include "events/update_event_data.h"

#include "record_io.h"

#include "events/task_family_event_data.h"

namespace Orvex::Events {
namespace {

using detail::Field;
using detail::LaterField;
using detail::Record;

// Each record's version checks report their own pair of lines, 10 apart per record.
#define ORVEX_ONE_FIELD(R, line, f2) \
    constexpr auto k##R = Record<R>(0, {line, line + 6}, Field(1, &R::Parent), Field(2, &R::f2))
// f2 and f3 get keys 2 and 3 in the order they are passed, so the argument order in the uses below
// is part of the stored layout. For SourceSelectedEventData, Text has key 2 and Value key 3;
// swapping them would look for each value under the other's key in records already stored.
#define ORVEX_TWO_FIELDS(R, line, f2, f3) \
    constexpr auto k##R =                 \
        Record<R>(0, {line, line + 6}, Field(1, &R::Parent), Field(2, &R::f2), Field(3, &R::f3))
#define ORVEX_THREE_FIELDS(R, line, f2, f3, f4)                                                  \
    constexpr auto k##R = Record<R>(0, {line, line + 6}, Field(1, &R::Parent), Field(2, &R::f2), \
                                    Field(3, &R::f3), Field(4, &R::f4))

// The numbers are literals rather than __LINE__, so moving a table within the file leaves its pair
// unchanged: 700 stands for 700 and 706.
ORVEX_TWO_FIELDS(SourceSelectedEventData, 700, Text, Value);
ORVEX_THREE_FIELDS(NotConnectedToSourceEventData, 710, Text, Value, Value2);
// One record serves PatchAvailableEvent under all three of its ids, 8227, 8240 and 8243, so a
// change here reaches each of them.
ORVEX_TWO_FIELDS(PatchAvailableEventData, 720, Text, Text2);
ORVEX_ONE_FIELD(ModuleDownloadedEventData, 730, Text);
ORVEX_TWO_FIELDS(ModuleNotDownloadedEventData, 740, Text, Value);
// Flag has to be stored because ModulesAppliedEvent works out its severity from it: 2 when set, 3
// when clear.
ORVEX_ONE_FIELD(ModulesAppliedEventData, 750, Flag);
ORVEX_ONE_FIELD(PatchSuccessEventData, 760, Text);
// Value2 and Text are LaterField entries here and the first argument is 1, while
// PatchesNotRecalledEventData below holds the same three values as plain fields with a 0.
// PatchesFailEvent fills either record, depending on its Data argument.
constexpr auto kPatchesNotAppliedEventData =
    Record<PatchesNotAppliedEventData>(1, {770, 776}, Field(1, &PatchesNotAppliedEventData::Parent),
                                       Field(2, &PatchesNotAppliedEventData::Value),
                                       LaterField(3, &PatchesNotAppliedEventData::Value2),
                                       LaterField(4, &PatchesNotAppliedEventData::Text));
ORVEX_THREE_FIELDS(PatchesNotRecalledEventData, 780, Value, Value2, Text);
ORVEX_ONE_FIELD(AVBasesIntegrityCheckFailedEventData, 790, Value);
ORVEX_ONE_FIELD(AVBasesRollbackErrorEventData, 800, Value);
ORVEX_ONE_FIELD(ModuleRetranslatedEventData, 810, Text);
ORVEX_TWO_FIELDS(ModuleNotRetranslatedEventData, 820, Text, Value);
ORVEX_ONE_FIELD(UpdateErrorEventData, 830, Value);

ORVEX_TWO_FIELDS(NetAppBaseEventData, 900, Text, Value);
ORVEX_TWO_FIELDS(NubisRequestEventData, 910, RequestText, RequestValue);
ORVEX_TWO_FIELDS(NubisQeltRequestEventData, 920, Text, Value);
ORVEX_ONE_FIELD(NubisRequestErrorEventData, 930, Value);
// The keys follow neither the kinds nor the numbering of the names: List is at 3, and Flag at 10
// separates Text5 from Text6. A field inserted in the middle would shift the keys behind it, and
// records already stored would no longer match the table.
constexpr auto kAppControlEventData = Record<AppControlEventData>(
    0, {940, 946}, Field(1, &AppControlEventData::Parent), Field(2, &AppControlEventData::Text),
    Field(3, &AppControlEventData::List), Field(4, &AppControlEventData::Value),
    Field(5, &AppControlEventData::Value2), Field(6, &AppControlEventData::Text2),
    Field(7, &AppControlEventData::Text3), Field(8, &AppControlEventData::Text4),
    Field(9, &AppControlEventData::Text5), Field(10, &AppControlEventData::Flag),
    Field(11, &AppControlEventData::Text6), Field(12, &AppControlEventData::Text7),
    Field(13, &AppControlEventData::Text8));
constexpr auto kAppControlApplicationErrorEventData = Record<AppControlApplicationErrorEventData>(
    0, {950, 956}, Field(1, &AppControlApplicationErrorEventData::Parent),
    Field(2, &AppControlApplicationErrorEventData::Text),
    Field(3, &AppControlApplicationErrorEventData::Value),
    Field(4, &AppControlApplicationErrorEventData::Text2),
    Field(5, &AppControlApplicationErrorEventData::Text3));

#undef ORVEX_ONE_FIELD
#undef ORVEX_TWO_FIELDS
#undef ORVEX_THREE_FIELDS

}  // namespace

// The tables have internal linkage through the unnamed namespace, so other files reach them only
// by way of what these lines define for each record type.
ORVEX_DEFINE_RECORD_IO(SourceSelectedEventData, kSourceSelectedEventData);
ORVEX_DEFINE_RECORD_IO(NotConnectedToSourceEventData, kNotConnectedToSourceEventData);
ORVEX_DEFINE_RECORD_IO(PatchAvailableEventData, kPatchAvailableEventData);
ORVEX_DEFINE_RECORD_IO(ModuleDownloadedEventData, kModuleDownloadedEventData);
ORVEX_DEFINE_RECORD_IO(ModuleNotDownloadedEventData, kModuleNotDownloadedEventData);
ORVEX_DEFINE_RECORD_IO(ModulesAppliedEventData, kModulesAppliedEventData);
ORVEX_DEFINE_RECORD_IO(PatchSuccessEventData, kPatchSuccessEventData);
ORVEX_DEFINE_RECORD_IO(PatchesNotAppliedEventData, kPatchesNotAppliedEventData);
ORVEX_DEFINE_RECORD_IO(PatchesNotRecalledEventData, kPatchesNotRecalledEventData);
ORVEX_DEFINE_RECORD_IO(AVBasesIntegrityCheckFailedEventData, kAVBasesIntegrityCheckFailedEventData);
ORVEX_DEFINE_RECORD_IO(AVBasesRollbackErrorEventData, kAVBasesRollbackErrorEventData);
ORVEX_DEFINE_RECORD_IO(ModuleRetranslatedEventData, kModuleRetranslatedEventData);
ORVEX_DEFINE_RECORD_IO(ModuleNotRetranslatedEventData, kModuleNotRetranslatedEventData);
ORVEX_DEFINE_RECORD_IO(UpdateErrorEventData, kUpdateErrorEventData);
ORVEX_DEFINE_RECORD_IO(NetAppBaseEventData, kNetAppBaseEventData);
ORVEX_DEFINE_RECORD_IO(NubisRequestEventData, kNubisRequestEventData);
ORVEX_DEFINE_RECORD_IO(NubisQeltRequestEventData, kNubisQeltRequestEventData);
ORVEX_DEFINE_RECORD_IO(NubisRequestErrorEventData, kNubisRequestErrorEventData);
ORVEX_DEFINE_RECORD_IO(AppControlEventData, kAppControlEventData);
ORVEX_DEFINE_RECORD_IO(AppControlApplicationErrorEventData, kAppControlApplicationErrorEventData);

}  // namespace Orvex::Events
