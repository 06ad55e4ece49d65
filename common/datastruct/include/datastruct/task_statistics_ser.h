// The statistics each kind of task reports, their keyed form (key n named by the decimal text of
// n) and their readers from VARIANT byte arrays. Every counter is 0 by default.
#pragma once

#include "basalt/serialization/container.h"

#include "com/variant.h"
#include "kernel/types.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Orvex {

// The seventeen counters of the scan tasks, under keys 1 to 17 in member order.
struct ScanCounters {
    bool operator==(const ScanCounters&) const = default;
    // Every counter and flag 0.
    void Clear() { *this = ScanCounters(); }
    void CopyFrom(const ScanCounters& other) { *this = other; }

    ULONG ObjectsScanned = 0;
    ULONG ObjectsNotScanned = 0;
    ULONG InfectedDetected = 0;
    ULONG SuspiciousDetected = 0;
    ULONG Disinfected = 0;
    ULONG NotDisinfected = 0;
    ULONG Deleted = 0;
    ULONG NotDeleted = 0;
    ULONG Quarantined = 0;
    ULONG NotQuarantined = 0;
    ULONG BackedUp = 0;
    ULONG NotBackedUp = 0;
    ULONG PasswordProtected = 0;
    ULONG OtherObjects = 0;  // the service's; never shown
    ULONG Corrupted = 0;
    ULONG ProcessingErrors = 0;
    ULONG ThreatsDetected = 0;
};

// The first 12 scan counters (keys 1 to 12), which the records of 17 and 19 counters share: zeroed,
// copied and compared alone.
void ClearCommonCounters(ScanCounters& counters) noexcept;
void CopyCommonCounters(ScanCounters& to, const ScanCounters& from) noexcept;
bool CommonCountersEqual(const ScanCounters& a, const ScanCounters& b) noexcept;

// The keys of the scan counters in the order the statistics pages, state pages and reports show
// them as rows; key 14 is never shown.
inline constexpr std::array<std::uint32_t, 16> kScanCounterDisplayOrder = {
    17, 3, 4, 6, 10, 8, 2, 12, 16, 5, 9, 11, 7, 13, 15, 1};

// The counter under key (1 to 17); 0 for any other key.
ULONG ScanCounterByKey(const ScanCounters& counters, std::uint32_t key) noexcept;

// Eight counters the service keeps for the on-access task (keys 1 to 8), the counter block of
// its record.
struct OasObjectCounters {
    bool operator==(const OasObjectCounters&) const = default;
    // Every counter and flag 0.
    void Clear() { *this = OasObjectCounters(); }
    void CopyFrom(const OasObjectCounters& other) { *this = other; }

    std::array<ULONG, 8> Counters = {};
};

// On-access file protection (version 1.1).
struct OasTaskStatistics {
    bool operator==(const OasTaskStatistics&) const = default;
    // Every counter and flag 0.
    void Clear() { *this = OasTaskStatistics(); }
    void CopyFrom(const OasTaskStatistics& other) { *this = other; }
    // Zeroes the 17 counters, the counter block and the last two counters.
    void Init() { Clear(); }

    ScanCounters Scan;                 // keys 1-17
    OasObjectCounters ObjectCounters;  // key 18
    ULONG Counter19 = 0;               // from 1.1
    ULONG Counter20 = 0;               // from 1.1
};

// On-demand scan and quarantine scan (version 1.1).
struct OdsTaskStatistics {
    bool operator==(const OdsTaskStatistics&) const = default;
    // Every counter and flag 0.
    void Clear() { *this = OdsTaskStatistics(); }
    void CopyFrom(const OdsTaskStatistics& other) { *this = other; }
    // Zeroes the first 12 counters and leaves the other 7.
    void ClearCounters() noexcept;

    ScanCounters Scan;    // keys 1-17
    ULONG Counter18 = 0;  // from 1.1
    ULONG Counter19 = 0;  // from 1.1
};

// Network storage protection over RPC (version 1.1).
struct NetAppTaskStatistics {
    bool operator==(const NetAppTaskStatistics&) const = default;
    // Every counter and flag 0.
    void Clear() { *this = NetAppTaskStatistics(); }
    void CopyFrom(const NetAppTaskStatistics& other) { *this = other; }

    ScanCounters Scan;  // keys 1-17
    ULONG Counter18 = 0;
    ULONG Counter19 = 0;
    ULONG Counter20 = 0;  // from 1.1
};

// Network storage protection over ICAP (version 1.0).
struct IcapTaskStatistics {
    bool operator==(const IcapTaskStatistics&) const = default;

    ScanCounters Scan;  // keys 1-17
    ULONG Counter18 = 0;
    ULONG Counter19 = 0;
};

// Script checking (version 1.0).
struct ScTaskStatistics {
    bool operator==(const ScTaskStatistics&) const = default;
    // Every counter and flag 0.
    void Clear() { *this = ScTaskStatistics(); }
    void CopyFrom(const ScTaskStatistics& other) { *this = other; }

    ULONG ScriptsProcessed = 0;
    ULONG DangerousDetected = 0;
    ULONG SuspiciousDetected = 0;
    ULONG ScriptsBlocked = 0;
};

// Cloud reputation service (version 1.0).
struct NubisTaskStatistics {
    bool operator==(const NubisTaskStatistics&) const = default;
    // Every counter and flag 0.
    void Clear() { *this = NubisTaskStatistics(); }
    void CopyFrom(const NubisTaskStatistics& other) { *this = other; }

    ULONG FileRequestsSent = 0;
    ULONG UntrustedVerdicts = 0;
    ULONG RequestErrors = 0;
    ULONG Counter4 = 0;
    ULONG Disinfected = 0;
    ULONG Deleted = 0;
    ULONG BackedUp = 0;
    ULONG NotDisinfected = 0;
    ULONG NotDeleted = 0;
    ULONG NotBackedUp = 0;
};

// Application launch control (version 1.0).
struct AppControlTaskStatistics {
    bool operator==(const AppControlTaskStatistics&) const = default;
    // Every counter and flag 0.
    void Clear() { *this = AppControlTaskStatistics(); }
    void CopyFrom(const AppControlTaskStatistics& other) { *this = other; }

    ULONG StartsAllowed = 0;
    ULONG ProcessesBlocked = 0;
    ULONG AverageRequestTime = 0;  // milliseconds
    ULONG ProcessingErrors = 0;
};

// Generation of application control rules (version 1.0).
struct RuleGeneratorTaskStatistics {
    bool operator==(const RuleGeneratorTaskStatistics&) const = default;
    // Every counter and flag 0.
    void Clear() { *this = RuleGeneratorTaskStatistics(); }
    void CopyFrom(const RuleGeneratorTaskStatistics& other) { *this = other; }

    ULONG FilesProcessed = 0;
    ULONG CertificateRules = 0;
    ULONG HashRules = 0;
    ULONG PathRules = 0;
    ULONG RuleErrors = 0;
};

// Integrity check of the application (version 1.0).
struct CheckAppIntegrityTaskStatistics {
    bool operator==(const CheckAppIntegrityTaskStatistics&) const = default;

    ULONG FilesChecked = 0;
    ULONG ModulesConfirmed = 0;
    ULONG ModulesViolated = 0;
};

// The scan counters of the traffic tasks (version 1.0).
struct TrafficScanCounters {
    bool operator==(const TrafficScanCounters&) const = default;

    ULONG ObjectsScanned = 0;
    ULONG ObjectsNotScanned = 0;
    ULONG InfectedDetected = 0;
    ULONG SuspiciousDetected = 0;
    ULONG Disinfected = 0;
    ULONG NotDisinfected = 0;
    ULONG Quarantined = 0;
    ULONG NotQuarantined = 0;
    ULONG PasswordProtected = 0;
    ULONG Corrupted = 0;
    ULONG ProcessingErrors = 0;
    ULONG ThreatsDetected = 0;
};

// Web traffic protection (version 1.0).
struct WebTrafficTaskStatistics {
    bool operator==(const WebTrafficTaskStatistics&) const = default;

    TrafficScanCounters Scan;  // key 1
    ULONG PhishingDetected = 0;
    ULONG ResourcesChecked = 0;
    ULONG DownloadsBlocked = 0;
    ULONG ScannedOverHttp = 0;
    ULONG ScannedOverFtp = 0;
};

// Mail traffic protection (version 1.0).
struct MailTrafficTaskStatistics {
    bool operator==(const MailTrafficTaskStatistics&) const = default;

    TrafficScanCounters Scan;  // key 1
    ULONG Deleted = 0;
    ULONG NotDeleted = 0;
    ULONG BackedUp = 0;
    ULONG NotBackedUp = 0;
    ULONG ScannedOverSmtp = 0;
    ULONG ScannedOverPop3 = 0;
    ULONG ScannedOverImap = 0;
};

// Database update and update copy (version 1.0).
struct UpdateTaskState {
    bool operator==(const UpdateTaskState&) const = default;
    // Every counter and flag 0.
    void Clear() { *this = UpdateTaskState(); }
    void CopyFrom(const UpdateTaskState& other) { *this = other; }

    ULONG BytesReceived = 0;  // shown as a data size
};

// Module update (version 1.1).
struct UpdateTaskStatistics {
    bool operator==(const UpdateTaskStatistics&) const = default;
    // Every counter and flag 0.
    void Clear() { *this = UpdateTaskStatistics(); }
    void CopyFrom(const UpdateTaskStatistics& other) { *this = other; }

    UpdateTaskState State;  // key 1
    ULONG CriticalAvailable = 0;
    ULONG PlannedAvailable = 0;
    ULONG Counter4 = 0;
    ULONG ApplyErrors = 0;
    bool Flag6 = false;
    bool Flag7 = false;
    ULONG MoreCriticalAvailable = 0;  // from 1.1
};

// The number of critical updates available as shown: keys 2 and 8 added without wrapping.
ULONGLONG CriticalUpdatesAvailable(const UpdateTaskStatistics& statistics) noexcept;

// Readers take the record to fill and the container. Each raises IncompatibleVersionError for a
// major version other than 1 and the container's element access error for a missing or mistyped
// key (a nested record's errors included); the record is then unchanged. Keys of a newer minor
// version are read only when the stored minor has them, else they keep their values. Writers
// write the newest version with every key.
void DeserializeOasObjectCounters(OasObjectCounters& record,
                                  const basalt::Serialization::IContainer& container);
void DeserializeOasStatistics(OasTaskStatistics& record,
                              const basalt::Serialization::IContainer& container);
void DeserializeOdsStatistics(OdsTaskStatistics& record,
                              const basalt::Serialization::IContainer& container);
void DeserializeNetAppStatistics(NetAppTaskStatistics& record,
                                 const basalt::Serialization::IContainer& container);
void DeserializeIcapStatistics(IcapTaskStatistics& record,
                               const basalt::Serialization::IContainer& container);
void DeserializeScStatistics(ScTaskStatistics& record,
                             const basalt::Serialization::IContainer& container);
void DeserializeNubisStatistics(NubisTaskStatistics& record,
                                const basalt::Serialization::IContainer& container);
void DeserializeAppControlStatistics(AppControlTaskStatistics& record,
                                     const basalt::Serialization::IContainer& container);
void DeserializeRuleGeneratorStatistics(RuleGeneratorTaskStatistics& record,
                                        const basalt::Serialization::IContainer& container);
void DeserializeCheckAppIntegrityStatistics(CheckAppIntegrityTaskStatistics& record,
                                            const basalt::Serialization::IContainer& container);
void DeserializeTrafficScanCounters(TrafficScanCounters& record,
                                    const basalt::Serialization::IContainer& container);
void DeserializeWebTrafficStatistics(WebTrafficTaskStatistics& record,
                                     const basalt::Serialization::IContainer& container);
void DeserializeMailTrafficStatistics(MailTrafficTaskStatistics& record,
                                      const basalt::Serialization::IContainer& container);
void DeserializeUpdateTaskState(UpdateTaskState& record,
                                const basalt::Serialization::IContainer& container);
void DeserializeUpdateStatistics(UpdateTaskStatistics& record,
                                 const basalt::Serialization::IContainer& container);

void SerializeOasObjectCounters(const OasObjectCounters& record,
                                basalt::Serialization::IContainer& container);
void SerializeOasStatistics(const OasTaskStatistics& record,
                            basalt::Serialization::IContainer& container);
void SerializeOdsStatistics(const OdsTaskStatistics& record,
                            basalt::Serialization::IContainer& container);
void SerializeNetAppStatistics(const NetAppTaskStatistics& record,
                               basalt::Serialization::IContainer& container);
void SerializeIcapStatistics(const IcapTaskStatistics& record,
                             basalt::Serialization::IContainer& container);
void SerializeScStatistics(const ScTaskStatistics& record,
                           basalt::Serialization::IContainer& container);
void SerializeNubisStatistics(const NubisTaskStatistics& record,
                              basalt::Serialization::IContainer& container);
void SerializeAppControlStatistics(const AppControlTaskStatistics& record,
                                   basalt::Serialization::IContainer& container);
void SerializeRuleGeneratorStatistics(const RuleGeneratorTaskStatistics& record,
                                      basalt::Serialization::IContainer& container);
void SerializeCheckAppIntegrityStatistics(const CheckAppIntegrityTaskStatistics& record,
                                          basalt::Serialization::IContainer& container);
void SerializeTrafficScanCounters(const TrafficScanCounters& record,
                                  basalt::Serialization::IContainer& container);
void SerializeWebTrafficStatistics(const WebTrafficTaskStatistics& record,
                                   basalt::Serialization::IContainer& container);
void SerializeMailTrafficStatistics(const MailTrafficTaskStatistics& record,
                                    basalt::Serialization::IContainer& container);
void SerializeUpdateTaskState(const UpdateTaskState& record,
                              basalt::Serialization::IContainer& container);
void SerializeUpdateStatistics(const UpdateTaskStatistics& record,
                               basalt::Serialization::IContainer& container);

// The counter block of the on-access record under the name its writer has.
using OasScanCounters = OasObjectCounters;

// The writers of the records, each with its conversion to a blob: Write is the record's Serialize
// function above; ToVariant writes the record into a new in-memory tree and stores the tree's
// binary form into *out as a VT_ARRAY|VT_UI1. False, *out unchanged, on any error.
#define ORVEX_STATISTICS_SERIALIZER(Serializer, Record)                                        \
    struct Serializer {                                                                        \
        static void Write(const Record& record, basalt::Serialization::IContainer& container); \
        static bool ToVariant(const Record& record, VARIANT* out) noexcept;                    \
    }

ORVEX_STATISTICS_SERIALIZER(TaskStatisticsSerializer, OdsTaskStatistics);
ORVEX_STATISTICS_SERIALIZER(ScTaskStatisticsSerializer, ScTaskStatistics);
ORVEX_STATISTICS_SERIALIZER(AppControlTaskStatisticsSerializer, AppControlTaskStatistics);
ORVEX_STATISTICS_SERIALIZER(RuleGeneratorTaskStatisticsSerializer, RuleGeneratorTaskStatistics);
ORVEX_STATISTICS_SERIALIZER(NubisTaskStatisticsSerializer, NubisTaskStatistics);
ORVEX_STATISTICS_SERIALIZER(NetAppTaskStatisticsSerializer, NetAppTaskStatistics);
ORVEX_STATISTICS_SERIALIZER(OasScanCountersSerializer, OasScanCounters);
ORVEX_STATISTICS_SERIALIZER(OasTaskStatisticsSerializer, OasTaskStatistics);
ORVEX_STATISTICS_SERIALIZER(UpdateTaskStateSerializer, UpdateTaskState);
ORVEX_STATISTICS_SERIALIZER(UpdateTaskStatisticsSerializer, UpdateTaskStatistics);

#undef ORVEX_STATISTICS_SERIALIZER

// Each reads the record from a VT_ARRAY|VT_UI1 holding an in-memory tree's binary form. False,
// record unchanged, for any other VARIANT, malformed bytes or a record that cannot be read.
bool FromVariant(const VARIANT& variant, OasTaskStatistics& record) noexcept;
bool FromVariant(const VARIANT& variant, OdsTaskStatistics& record) noexcept;
bool FromVariant(const VARIANT& variant, NetAppTaskStatistics& record) noexcept;
bool FromVariant(const VARIANT& variant, IcapTaskStatistics& record) noexcept;
bool FromVariant(const VARIANT& variant, ScTaskStatistics& record) noexcept;
bool FromVariant(const VARIANT& variant, NubisTaskStatistics& record) noexcept;
bool FromVariant(const VARIANT& variant, AppControlTaskStatistics& record) noexcept;
bool FromVariant(const VARIANT& variant, RuleGeneratorTaskStatistics& record) noexcept;
bool FromVariant(const VARIANT& variant, CheckAppIntegrityTaskStatistics& record) noexcept;
bool FromVariant(const VARIANT& variant, WebTrafficTaskStatistics& record) noexcept;
bool FromVariant(const VARIANT& variant, MailTrafficTaskStatistics& record) noexcept;
bool FromVariant(const VARIANT& variant, UpdateTaskState& record) noexcept;
bool FromVariant(const VARIANT& variant, UpdateTaskStatistics& record) noexcept;

// The on-access statistics of a statistics reply, as FromVariant: false, record unchanged, for a
// VARIANT other than a byte array, malformed bytes or a record that cannot be read.
bool UnpackOasStatistics(const VARIANT& variant, OasTaskStatistics& record) noexcept;
// The same for the script checking and cloud reputation statistics.
bool VariantToScStatistics(const VARIANT& variant, ScTaskStatistics& record) noexcept;
bool UnpackNubisStatistics(const VARIANT& variant, NubisTaskStatistics& record) noexcept;

}  // namespace Orvex
