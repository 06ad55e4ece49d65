// The keyed form of the application-wide statistics, with the lines that the service's readers
// report for the version checks.
#include "datastruct/app_statistics_ser.h"

#include "datastruct/record_io.h"

namespace Orvex {
namespace {

using basalt::Serialization::IContainer;

// Turns the application-wide statistics records into numbered keys in a container and back. Each
// key list is one generic lambda that serves both directions, so reader and writer cannot disagree
// on a key number. The macro below pairs a list with its versions and makes the Serialize and
// Deserialize functions; the FromVariant overloads pass those readers to RecordFromBytes.
constexpr const char* kFile = "statistics/app_statistics_ser";

const auto kStorageKeys = [](auto& r, auto& k, std::uint16_t) {
    k(1, r.ObjectCount);
    k(2, r.StorageSize);
    k(3, r.Counter3);
    k(4, r.SuspiciousObjects);
    k(5, r.FalseAlarms);
    k(6, r.Disinfected);
};

// Quarantine and backup share this list. The storage numbers sit under key 1 as a record of their
// own, with its own version check.
const auto kStorageRecordKeys = [](auto& r, auto& k, std::uint16_t) {
    k.Nested(1, r.Storage, SerializeStorageStatistics, DeserializeStorageStatistics);
};

const auto kHostBlockingKeys = [](auto& r, auto& k, std::uint16_t) {
    k(1, r.BlockedEver);
    k(2, r.TrustedInfectionAttempts);
    k(3, r.BlockedNow);
};

const auto kAppKeys = [](auto& r, auto& k, std::uint16_t minor) {
    k(1, r.Value1);
    k(2, r.Value2);
    k(3, r.Value3);
    k(4, r.Value4);
    k(5, r.Value5);
    k(6, r.LastDatabaseUpdate);
    // Minor 0 ends here and has no keys 7 and 8. A further key needs a guard with a higher minor,
    // and the writer's minor raised to match.
    if (minor < 1) return;
    k(7, r.LastCriticalAreasScan);
    k(8, r.LastUpdateState);
};

}  // namespace

// Both functions use major 1, and only the writer takes a minor. The two line arguments are values
// carried by the version error, not positions in this file, so moving code must not change them.
#define ORVEX_APP_STATISTICS(Record, Name, Keys, minor, too_new_line, too_old_line)       \
    void Deserialize##Name(Record& record, const IContainer& container) {                 \
        detail::ReadKeyed(record, container, 1, kFile, too_new_line, too_old_line, Keys); \
    }                                                                                     \
    void Serialize##Name(const Record& record, IContainer& container) {                   \
        detail::WriteKeyed(record, container, 1, minor, Keys);                            \
    }

ORVEX_APP_STATISTICS(app_statistics, AppStatistics, kAppKeys, 1, 84, 90)
ORVEX_APP_STATISTICS(StorageStatistics, StorageStatistics, kStorageKeys, 0, 192, 198)
ORVEX_APP_STATISTICS(QuarantineStatistics, QuarantineStatistics, kStorageRecordKeys, 0, 269, 275)
ORVEX_APP_STATISTICS(BackupStatistics, BackupStatistics, kStorageRecordKeys, 0, 326, 332)
ORVEX_APP_STATISTICS(HostBlockingStatistics, HostBlockingStatistics, kHostBlockingKeys, 0, 391, 397)

#undef ORVEX_APP_STATISTICS

bool FromVariant(const VARIANT& variant, QuarantineStatistics& record) noexcept {
    return detail::RecordFromBytes(variant, record, DeserializeQuarantineStatistics);
}

bool FromVariant(const VARIANT& variant, BackupStatistics& record) noexcept {
    return detail::RecordFromBytes(variant, record, DeserializeBackupStatistics);
}

bool FromVariant(const VARIANT& variant, HostBlockingStatistics& record) noexcept {
    return detail::RecordFromBytes(variant, record, DeserializeHostBlockingStatistics);
}

}  // namespace Orvex
