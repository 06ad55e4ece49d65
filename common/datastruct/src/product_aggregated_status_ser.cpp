// The keyed form of the alert states and the aggregated status, with the lines that the
// service's readers report for the version checks.
#include "datastruct/product_aggregated_status_ser.h"

#include "datastruct/record_io.h"

namespace Orvex {

using basalt::Serialization::IContainer;

namespace AppAlertsSerializer {
namespace {
// Maps the alert states and the aggregated status to numbered keys, one list per record for both
// reading and writing. The status list nests the statistics records and the alerts through their
// own serializers, so each nested record carries its own version. Later minors only append keys,
// and the guards on minor end the list early for older records.
const auto kKeys = [](auto& r, auto& k, std::uint16_t minor) {
    k(2, r.Alert2);
    k(3, r.CriticalAreasScanOverdue);
    k(4, r.Databases);
    // Key 5 exists from minor 1 on; a minor 0 record ends with key 4.
    if (minor < 1) return;
    k(5, r.CelerraAgent);
};
}  // namespace

void Write(const AppAlerts& alerts, IContainer& container) {
    detail::WriteKeyed(alerts, container, 2, 1, kKeys);
}

void Read(AppAlerts& alerts, const IContainer& container) {
    detail::ReadKeyed(alerts, container, 2, "common/datastruct/AppAlertsSer", 71, 77, kKeys);
}
}  // namespace AppAlertsSerializer

namespace ProductAggregatedStatusSerializer {
namespace {
// Key numbers are the stored format and must not be renumbered; 23 is not used here.
const auto kKeys = [](auto& r, auto& k, std::uint16_t minor) {
    k(1, r.Value1);
    k(2, r.Value2);
    k(3, r.OasText);
    k(4, r.OasState);
    k.Nested(5, r.OasStatistics, SerializeOasStatistics, DeserializeOasStatistics);
    k(6, r.ScText);
    k(7, r.ScState);
    k.Nested(8, r.ScStatistics, SerializeScStatistics, DeserializeScStatistics);
    k(9, r.Flag9);
    k.Nested(10, r.HostBlocking, SerializeHostBlockingStatistics,
             DeserializeHostBlockingStatistics);
    k(11, r.QuarantineMaxSize);
    k(12, r.QuarantineSizeThreshold);
    k.Nested(13, r.Quarantine, SerializeQuarantineStatistics, DeserializeQuarantineStatistics);
    k(14, r.BackupMaxSize);
    k(15, r.BackupSizeThreshold);
    k.Nested(16, r.Backup, SerializeBackupStatistics, DeserializeBackupStatistics);
    k(17, r.Flag17);
    // The guards build on each other: minor 0 stops at key 17, minor 1 at 19, minor 2 at 20, and
    // minor 3 reads through 32. New keys belong after the last one, behind a new guard.
    if (minor < 1) return;
    k.Nested(18, r.AppStatistics, SerializeAppStatistics, DeserializeAppStatistics);
    k.Nested(19, r.Alerts, AppAlertsSerializer::Write, AppAlertsSerializer::Read);
    if (minor < 2) return;
    k.Nested(20, r.NetAppStatistics, SerializeNetAppStatistics, DeserializeNetAppStatistics);
    if (minor < 3) return;
    k.Nested(21, r.NubisStatistics, SerializeNubisStatistics, DeserializeNubisStatistics);
    k.Nested(22, r.AppControlStatistics, SerializeAppControlStatistics,
             DeserializeAppControlStatistics);
    k.Nested(24, r.IcapStatistics, SerializeIcapStatistics, DeserializeIcapStatistics);
    k(25, r.Text25);
    k(26, r.State26);
    k(27, r.NetAppText);
    k(28, r.NetAppState);
    k(29, r.IcapText);
    k(30, r.IcapState);
    k(31, r.Text31);
    k(32, r.State32);
};
}  // namespace

void Write(const product_aggregated_status& status, IContainer& container) {
    // Writes version 2.3, so the whole list is stored. The minor must rise with each guard added
    // to the list, or the writer would stop before the new keys.
    detail::WriteKeyed(status, container, 2, 3, kKeys);
}

void Read(product_aggregated_status& status, const IContainer& container) {
    detail::ReadKeyed(status, container, 2, "common/datastruct/product_aggregated_status_ser", 175,
                      181, kKeys);
}

bool FromVariant(const VARIANT& variant, product_aggregated_status& status) noexcept {
    return detail::RecordFromBytes(variant, status, Read);
}
}  // namespace ProductAggregatedStatusSerializer

}  // namespace Orvex
