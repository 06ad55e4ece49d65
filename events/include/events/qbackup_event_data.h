// The records of the quarantine and backup events. Each is version 1.0 and holds its parent
// level under key 1; the events that add nothing to QbackupEvent are written as BLEventData.
#pragma once

#include "basalt/serialization/container.h"
#include "events/event_data.h"

#include "kernel/types.h"

#include <string>

namespace Orvex::Events {

struct QuarantineErrorEventData {
    BLEventData Parent;
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(QuarantineErrorEventData);
};

struct BackupErrorEventData {
    BLEventData Parent;
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(BackupErrorEventData);
};

struct QuarantineStorageNotClearedEventData {
    BLEventData Parent;
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(QuarantineStorageNotClearedEventData);
};

struct BackupStorageNotClearedEventData {
    BLEventData Parent;
    LONG Value = 0;  // 2
    ORVEX_RECORD_VALUE(BackupStorageNotClearedEventData);
};

// The level of QbackupObjectEvent.
struct QbackupObjectEventData {
    BLEventData Parent;
    // Note: the event has no field for it; written empty, required when read, then dropped.
    std::wstring Unused;        // 2
    std::wstring ObjectText;    // 3
    LONGLONG ObjectValue = -1;  // 4
    ORVEX_RECORD_VALUE(QbackupObjectEventData);
};

// The objects not added, restored or deleted. Note: its one field sits under key 3; there is no
// key 2.
struct QbackupObjectErrorEventData {
    QbackupObjectEventData Parent;
    LONG Value = 0;  // 3
    ORVEX_RECORD_VALUE(QbackupObjectErrorEventData);
};

// Write and Read of every record above, as those of event_data.h.
ORVEX_DECLARE_RECORD_IO(QuarantineErrorEventData);
ORVEX_DECLARE_RECORD_IO(BackupErrorEventData);
ORVEX_DECLARE_RECORD_IO(QuarantineStorageNotClearedEventData);
ORVEX_DECLARE_RECORD_IO(BackupStorageNotClearedEventData);
ORVEX_DECLARE_RECORD_IO(QbackupObjectEventData);
ORVEX_DECLARE_RECORD_IO(QbackupObjectErrorEventData);

}  // namespace Orvex::Events
