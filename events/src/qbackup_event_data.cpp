// Writing and reading the records of the quarantine and backup events.
#include "events/qbackup_event_data.h"

#include "record_io.h"

namespace Orvex::Events {
namespace {

using detail::Field;
using detail::Record;

// Each record's version checks report their own pair of lines, 10 apart per record.
#define ORVEX_ONE_FIELD(R, line, key, f) \
    constexpr auto k##R = Record<R>(0, {line, line + 6}, Field(1, &R::Parent), Field(key, &R::f))

// A major version above 1 reports 500 and major 0 reports 506. Every record built by Record names
// the same source, so these numbers tell one record's version error from another's.
ORVEX_ONE_FIELD(QuarantineErrorEventData, 500, 2, Value);
ORVEX_ONE_FIELD(BackupErrorEventData, 510, 2, Value);
ORVEX_ONE_FIELD(QuarantineStorageNotClearedEventData, 520, 2, Value);
ORVEX_ONE_FIELD(BackupStorageNotClearedEventData, 530, 2, Value);
// Unused keeps key 2 and is still written and read, so dropping it would change the stored layout.
constexpr auto kQbackupObjectEventData = Record<QbackupObjectEventData>(
    0, {540, 546}, Field(1, &QbackupObjectEventData::Parent),
    Field(2, &QbackupObjectEventData::Unused), Field(3, &QbackupObjectEventData::ObjectText),
    Field(4, &QbackupObjectEventData::ObjectValue));
// Value sits under key 3 here, not 2 as in the one-field records above. Writer and reader share
// this constant, but a changed key would no longer match data already stored.
ORVEX_ONE_FIELD(QbackupObjectErrorEventData, 550, 3, Value);

#undef ORVEX_ONE_FIELD

}  // namespace

ORVEX_DEFINE_RECORD_IO(QuarantineErrorEventData, kQuarantineErrorEventData);
ORVEX_DEFINE_RECORD_IO(BackupErrorEventData, kBackupErrorEventData);
ORVEX_DEFINE_RECORD_IO(QuarantineStorageNotClearedEventData, kQuarantineStorageNotClearedEventData);
ORVEX_DEFINE_RECORD_IO(BackupStorageNotClearedEventData, kBackupStorageNotClearedEventData);
ORVEX_DEFINE_RECORD_IO(QbackupObjectEventData, kQbackupObjectEventData);
ORVEX_DEFINE_RECORD_IO(QbackupObjectErrorEventData, kQbackupObjectErrorEventData);

}  // namespace Orvex::Events
