// The seeded stand-in's dashboard data through the controller: the product information with its
// components, version, databases and module updates, the aggregated status with the storages'
// usage and limits, alerts and network-storage states, and the test-only change of the
// quarantine's usage.
#include "service_test_support.h"

#include "datastruct/product_aggregated_status_ser.h"
#include "datastruct/product_info_ser.h"

#include <gtest/gtest.h>

namespace {

using platform::unique_variant;
using service_test::ServiceTest;

constexpr ULONG kMb = 1048576;

class DashboardFixture : public ServiceTest {
protected:
    Orvex::product_info Info() {
        unique_variant value;
        EXPECT_EQ(controller_->GetProductInfo(value.put()), S_OK);
        Orvex::product_info info;
        EXPECT_TRUE(Orvex::ProductInfoSerializer::FromVariant(*value.get(), info));
        return info;
    }
    Orvex::product_aggregated_status Status() {
        unique_variant value;
        EXPECT_EQ(controller_->GetParamsB(value.put()), S_OK);
        Orvex::product_aggregated_status status;
        EXPECT_TRUE(Orvex::ProductAggregatedStatusSerializer::FromVariant(*value.get(), status));
        return status;
    }
};

TEST_F(DashboardFixture, SeededProductInformationAndStatus) {
    const std::string version = Info().Version;
    ASSERT_EQ(service_->Seed(), S_OK);
    const Orvex::product_info info = Info();
    EXPECT_EQ(info.Version, version) << "the stand-in's own version";
    for (LONG component :
         {Orvex::kComponentOnAccess, Orvex::kComponentScriptChecker, Orvex::kComponentNetAppMonitor,
          Orvex::kComponentIcapProtection, LONG{4}, LONG{13}}) {
        EXPECT_TRUE(info.HasComponent(component)) << component;
    }
    EXPECT_GT(info.DatabaseReleaseTime, 0);
    EXPECT_GT(info.DatabaseRecordCount, 0u);
    ASSERT_EQ(info.AvailablePatches.size(), 2u);
    EXPECT_EQ(info.AvailablePatches[0]->Kind, Orvex::PatchKind::Critical);
    EXPECT_EQ(info.AvailablePatches[0]->DescriptionUrl.rfind(L"https://", 0), 0u);
    EXPECT_EQ(info.AvailablePatches[1]->Kind, Orvex::PatchKind::Planned);

    Orvex::product_aggregated_status status = Status();
    EXPECT_EQ(status.QuarantineMaxSize, 100u);
    EXPECT_EQ(status.QuarantineSizeThreshold, 20u);
    EXPECT_EQ(status.Quarantine.Storage.StorageSize, 10 * kMb);
    EXPECT_EQ(Orvex::QuarantineFill(status).level, Orvex::StorageFill::kWithinLimits);
    EXPECT_EQ(status.Alerts.Databases, Orvex::DatabaseState::UpToDate);
    EXPECT_EQ(status.NetAppState, 3);

    // The test-only call fills the quarantine past its threshold, and it stays so.
    ASSERT_EQ(service_->SetFixtureQuarantineUsage(90), S_OK);
    status = Status();
    EXPECT_EQ(status.Quarantine.Storage.StorageSize, 90 * kMb);
    EXPECT_EQ(Orvex::QuarantineFill(status),
              (Orvex::StorageFill{Orvex::StorageFill::kNearMaximum, 10ull * kMb}));
    Open();
    EXPECT_EQ(Status().Quarantine.Storage.StorageSize, 90 * kMb) << "kept by the service";
}

}  // namespace
