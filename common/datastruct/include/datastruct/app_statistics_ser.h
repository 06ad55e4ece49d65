// The application-wide statistics: the two storages, host blocking and the application's own
// record, their keyed form (key n named by the decimal text of n) and their byte-array readers.
#pragma once

#include "basalt/serialization/container.h"

#include "com/variant.h"
#include "kernel/types.h"

#include <cstdint>

namespace Orvex {

// The counters of the quarantine or the backup storage (version 1.0).
struct StorageStatistics {
    bool operator==(const StorageStatistics&) const = default;

    ULONG ObjectCount = 0;
    ULONG StorageSize = 0;  // bytes
    ULONG Counter3 = 0;
    ULONG SuspiciousObjects = 0;
    ULONG FalseAlarms = 0;
    ULONG Disinfected = 0;
};

// Quarantine (version 1.0).
struct QuarantineStatistics {
    bool operator==(const QuarantineStatistics&) const = default;

    StorageStatistics Storage;  // key 1
};

// Backup storage (version 1.0).
struct BackupStatistics {
    bool operator==(const BackupStatistics&) const = default;

    StorageStatistics Storage;  // key 1
};

// Host blocking (version 1.0).
struct HostBlockingStatistics {
    bool operator==(const HostBlockingStatistics&) const = default;

    ULONG BlockedEver = 0;
    ULONG TrustedInfectionAttempts = 0;
    ULONG BlockedNow = 0;
};

// The application's own statistics (version 1.1). Times are seconds since 1970-01-01 00:00 UTC.
// Note: the four 64-bit values are -1 by default, not 0.
struct app_statistics {
    bool operator==(const app_statistics&) const = default;

    LONGLONG Value1 = -1;
    ULONG Value2 = 0;
    ULONG Value3 = 0;
    ULONG Value4 = 0;
    LONGLONG Value5 = -1;
    LONGLONG LastDatabaseUpdate = -1;
    LONGLONG LastCriticalAreasScan = -1;  // from 1.1; 0 when none was made
    LONG LastUpdateState = 0;             // from 1.1; a task state
};

// Readers and writers as those of the task statistics: major version 1 only, the record
// unchanged when a read fails, keys of 1.1 read only from a minor of at least 1.
void DeserializeStorageStatistics(StorageStatistics& record,
                                  const basalt::Serialization::IContainer& container);
void DeserializeQuarantineStatistics(QuarantineStatistics& record,
                                     const basalt::Serialization::IContainer& container);
void DeserializeBackupStatistics(BackupStatistics& record,
                                 const basalt::Serialization::IContainer& container);
void DeserializeHostBlockingStatistics(HostBlockingStatistics& record,
                                       const basalt::Serialization::IContainer& container);
void DeserializeAppStatistics(app_statistics& record,
                              const basalt::Serialization::IContainer& container);

void SerializeStorageStatistics(const StorageStatistics& record,
                                basalt::Serialization::IContainer& container);
void SerializeQuarantineStatistics(const QuarantineStatistics& record,
                                   basalt::Serialization::IContainer& container);
void SerializeBackupStatistics(const BackupStatistics& record,
                               basalt::Serialization::IContainer& container);
void SerializeHostBlockingStatistics(const HostBlockingStatistics& record,
                                     basalt::Serialization::IContainer& container);
void SerializeAppStatistics(const app_statistics& record,
                            basalt::Serialization::IContainer& container);

// Each reads the record from a VT_ARRAY|VT_UI1 holding an in-memory tree's binary form. False,
// record unchanged, for any other VARIANT, malformed bytes or a record that cannot be read.
bool FromVariant(const VARIANT& variant, QuarantineStatistics& record) noexcept;
bool FromVariant(const VARIANT& variant, BackupStatistics& record) noexcept;
bool FromVariant(const VARIANT& variant, HostBlockingStatistics& record) noexcept;

}  // namespace Orvex
