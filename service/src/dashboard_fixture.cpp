/*
 * Fills a product_info and a product_aggregated_status with sample values and turns each into
 * bytes. Both builders end the same way: they hand Tree a lambda that runs the matching serializer
 * on a fresh container, and Tree returns that container's binary form. The one value a caller can
 * vary is the quarantine's fill level in megabytes, and no state is kept here between calls.
 */
#include "dashboard_fixture.h"

#include "project_version.h"
#include "records.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/product_aggregated_status_ser.h"
#include "datastruct/product_info_ser.h"

#include <boost/make_shared.hpp>

#include <stdexcept>

namespace Orvex::Service::detail {
namespace {

namespace S = basalt::Serialization;

// The callback gets the container by reference and must finish writing before it returns, since
// the binary form is taken right after. Its exceptions pass through to the caller, as does the
// runtime_error for a tree that gives no bytes.
template <class Write>
Bytes Tree(Write write) {
    const auto tree = S::StlDTree::CreateContainer();
    write(*tree);
    std::vector<char> bytes;
    if (!tree->GetBinary(bytes, false)) throw std::runtime_error("a tree without binary form");
    return Bytes(bytes.begin(), bytes.end());
}

constexpr ULONG kMegabyte = 1048576;
// The updater, whose databases and module updates the product shows.
constexpr LONG kComponentUpdater = 4;
// Application control, with its rule generator.
constexpr LONG kComponentApplicationControl = 13;

}  // namespace

Bytes FixtureProductInfoBytes() {
    product_info info;
    info.Version = PROJECT_VERSION_TEXT;
    info.Components = DefaultComponents();
    info.Components.push_back(kComponentUpdater);
    info.Components.push_back(kComponentApplicationControl);
    info.DatabaseReleaseTime = 1798761600;  // 2027-01-01 00:00 UTC
    info.DatabaseRecordCount = 2481516;
    // Packed by bit position: 2026 from bit 48 up, then 12, 27, 9 and 30 in one byte each, with
    // the low 16 bits left zero. The LONGLONG operands matter, since shifting a 32-bit int this
    // far is undefined.
    info.LastStartTime = (LONGLONG{2026} << 48) | (LONGLONG{12} << 40) | (LONGLONG{27} << 32) |
                         (LONGLONG{9} << 24) | (LONGLONG{30} << 16);
    const struct {
        PatchKind kind;
        const wchar_t* id;
        const wchar_t* name;
        const wchar_t* url;
    } patches[] = {
        {PatchKind::Critical, L"CF1", L"Критическое исправление модуля проверки",
         L"https://updates.example.test/patches/cf1"},
        {PatchKind::Planned, L"PF1", L"Плановое обновление консоли",
         L"https://updates.example.test/patches/pf1"},
    };
    for (const auto& p : patches) {
        // A new object for each entry: the list holds shared pointers, so reusing one would make
        // both entries show the last patch.
        auto patch = boost::make_shared<PatchInfo>();
        patch->Id = p.id;
        patch->Kind = p.kind;
        patch->DisplayName = p.name;
        patch->DescriptionUrl = p.url;
        info.AvailablePatches.push_back(patch);
    }
    return Tree([&](S::IContainer& c) { ProductInfoSerializer::Write(info, c); });
}

Bytes FixtureProductStatusBytes(ULONG quarantineMegabytes) {
    product_aggregated_status status;
    status.Value1 = 1;
    status.OasState = 3;
    status.OasStatistics.Scan.ObjectsScanned = 1520;
    status.OasStatistics.Scan.ThreatsDetected = 2;
    status.ScState = 3;
    status.ScStatistics.ScriptsProcessed = 48;
    status.QuarantineMaxSize = kFixtureQuarantineMaximum;
    status.QuarantineSizeThreshold = kFixtureQuarantineThreshold;
    status.Quarantine.Storage.ObjectCount = 3;
    // The product is computed in ULONG, so with 32 bits the argument has to stay below 4096. An
    // argument of 90 gives 94371840 bytes and leaves 10 of the 100 megabytes free, which is under
    // the threshold of 20.
    status.Quarantine.Storage.StorageSize = quarantineMegabytes * kMegabyte;
    status.BackupMaxSize = 200;
    status.BackupSizeThreshold = 20;
    status.Backup.Storage.ObjectCount = 1;
    status.Backup.Storage.StorageSize = 4 * kMegabyte;
    status.AppStatistics.LastUpdateState = 12;
    status.AppStatistics.LastCriticalAreasScan = 0;
    status.Alerts.Databases = DatabaseState::UpToDate;
    status.Alerts.CelerraAgent = CelerraAgentState::ProtectionOn;
    status.NetAppState = 3;
    status.IcapState = 5;
    return Tree([&](S::IContainer& c) { ProductAggregatedStatusSerializer::Write(status, c); });
}

}  // namespace Orvex::Service::detail
