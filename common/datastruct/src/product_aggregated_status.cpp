// Storage fill warnings of the aggregated status.
#include "datastruct/product_aggregated_status.h"

#include <algorithm>

namespace Orvex {
namespace {
// Grades a storage's size in bytes against limits given in megabytes and reports by how many bytes
// it is over; quarantine and backup share the one check. A maximum of 0 turns it off.
constexpr ULONGLONG kMegabyte = 1024 * 1024;
}  // namespace

StorageFill CheckStorageFill(ULONGLONG size, ULONG max_megabytes, ULONG threshold_megabytes) {
    if (max_megabytes == 0) return {};
    const ULONGLONG maximum = max_megabytes * kMegabyte;
    if (size > maximum) return {StorageFill::kOverMaximum, size - maximum};
    if (threshold_megabytes == 0) return {};
    // With maximum 100 and threshold 10 the warning starts above 90 MB. The min stops a threshold
    // above the maximum from wrapping; the limit is then 0.
    const ULONGLONG limit = maximum - std::min(maximum, threshold_megabytes * kMegabyte);
    if (size > limit) return {StorageFill::kNearMaximum, size - limit};
    return {};
}

StorageFill QuarantineFill(const product_aggregated_status& status) {
    return CheckStorageFill(status.Quarantine.Storage.StorageSize, status.QuarantineMaxSize,
                            status.QuarantineSizeThreshold);
}

StorageFill BackupFill(const product_aggregated_status& status) {
    return CheckStorageFill(status.Backup.Storage.StorageSize, status.BackupMaxSize,
                            status.BackupSizeThreshold);
}

}  // namespace Orvex
