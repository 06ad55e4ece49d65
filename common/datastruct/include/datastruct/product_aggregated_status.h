// The state of the whole application as the dashboard draws it: the alert states (AppAlerts),
// the statistics of the protection tasks and storages (product_aggregated_status), and the
// storage fill warnings computed from them.
#pragma once

#include "datastruct/app_statistics_ser.h"
#include "datastruct/task_statistics_ser.h"

#include "kernel/types.h"

#include <string>

namespace Orvex {

// State of the anti-virus databases. Any stored value is kept.
enum class DatabaseState : LONG {
    BeingChecked = 0,
    UpToDate = 1,
    Corrupted = 2,
    Outdated = 3,
    HeavilyOutdated = 4,
};

// State of the anti-virus agent of the EMC Celerra storage; any other value: agent not found.
enum class CelerraAgentState : LONG {
    ProtectionOn = 1,
    ProtectionOff = 2,
};

struct AppAlerts {
    bool operator==(const AppAlerts&) const = default;

    LONG Alert2 = 0;                    // the service's
    LONG CriticalAreasScanOverdue = 0;  // 0: no alert
    DatabaseState Databases = DatabaseState::BeingChecked;
    CelerraAgentState CelerraAgent = CelerraAgentState{0};  // from 2.1
};

// Task states are those of the task descriptors; texts and numbers the dashboard does not show
// are the service's and only carried.
struct product_aggregated_status {
    bool operator==(const product_aggregated_status&) const = default;

    unsigned short Value1 = 0;
    unsigned short Value2 = 0;
    std::wstring OasText;
    LONG OasState = 0;
    OasTaskStatistics OasStatistics;
    std::wstring ScText;
    LONG ScState = 0;
    ScTaskStatistics ScStatistics;
    bool Flag9 = false;
    HostBlockingStatistics HostBlocking;
    ULONG QuarantineMaxSize = 0;        // megabytes; 0: no maximum
    ULONG QuarantineSizeThreshold = 0;  // megabytes of free space; 0: none
    QuarantineStatistics Quarantine;
    ULONG BackupMaxSize = 0;        // megabytes; 0: no maximum
    ULONG BackupSizeThreshold = 0;  // megabytes of free space; 0: none
    BackupStatistics Backup;
    bool Flag17 = false;
    app_statistics AppStatistics;                   // from 2.1
    AppAlerts Alerts;                               // from 2.1
    NetAppTaskStatistics NetAppStatistics;          // from 2.2
    NubisTaskStatistics NubisStatistics;            // from 2.3, as all below
    AppControlTaskStatistics AppControlStatistics;  // key 22; there is no key 23
    IcapTaskStatistics IcapStatistics;              // key 24
    std::wstring Text25;
    LONG State26 = 0;
    std::wstring NetAppText;
    LONG NetAppState = 0;
    std::wstring IcapText;
    LONG IcapState = 0;
    std::wstring Text31;
    LONG State32 = 0;
};

// How full a storage is against its maximum size and free-space threshold.
struct StorageFill {
    enum Level {
        kWithinLimits,  // no warning
        kNearMaximum,   // less free space than the threshold
        kOverMaximum,   // larger than the maximum
    };

    bool operator==(const StorageFill&) const = default;

    Level level = kWithinLimits;
    // Bytes by which the size exceeds the maximum (kOverMaximum) or the maximum less the
    // threshold (kNearMaximum); 0 within limits.
    ULONGLONG excess = 0;
};

// The fill of a storage of size bytes with a maximum of max_megabytes (0: none) and a free-space
// threshold of threshold_megabytes (0: none), in 64 bits. Without a maximum there is no
// threshold; a threshold above the maximum warns from the first byte.
StorageFill CheckStorageFill(ULONGLONG size, ULONG max_megabytes, ULONG threshold_megabytes);

// The fill of the quarantine and of the backup storage of a status.
StorageFill QuarantineFill(const product_aggregated_status& status);
StorageFill BackupFill(const product_aggregated_status& status);

}  // namespace Orvex
