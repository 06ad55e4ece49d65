// The stand-in's switches for the console's tests: the components it reports, a save of a
// section that fails, the trusted zone locked by a policy, and the running processes command 37
// reads.
#include "service_test_support.h"

#include "datastruct/proc_snapshot_ser.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/record_io.h"
#include "settings/app_settings_ser.h"

#include <gtest/gtest.h>

namespace {

namespace S = Orvex::Settings;
using platform::com_ptr;

class StandInOptionsTest : public platform::testing::TempFolderTest {
protected:
    com_ptr<BLGate::IController> Open(const Orvex::Service::ServiceOptions& given) {
        Orvex::Service::ServiceOptions options = given;
        options.data_folder = root() / "data";
        EXPECT_EQ(Orvex::Service::Service::Open(options, &service_), S_OK);
        com_ptr<BLGate::IController> controller;
        EXPECT_EQ(service_->CreateController(BLGate::IID_IController, controller.put_void()), S_OK);
        return controller;
    }

    platform::testing::ScopedProtectKeyFolder keys_;
    std::shared_ptr<Orvex::Service::Service> service_;
};

S::TrustedZoneSettings ReadZone(BLGate::IController& controller) {
    platform::unique_variant blob;
    EXPECT_EQ(controller.GetAppSettings(6, blob.put()), S_OK);
    S::TrustedZoneSettings zone;
    EXPECT_TRUE(Orvex::detail::RecordFromBytes(
        *blob.get(), zone,
        [](S::TrustedZoneSettings& z, const basalt::Serialization::IContainer& c) {
            S::ReadRecord(z, c, S::SettingsForm::kService);
        }));
    return zone;
}

// Components, save failures and the lock each follow their option; without them the stand-in
// answers as before.
TEST_F(StandInOptionsTest, SwitchesFollowTheOptions) {
    Orvex::Service::ServiceOptions options;
    options.components = {1, 10};
    options.section_save_result = E_ACCESSDENIED;
    options.lock_trusted_zone = true;
    const auto controller = Open(options);
    platform::unique_variant info;
    ASSERT_EQ(controller->GetProductInfo(info.put()), S_OK);
    Orvex::product_info product;
    ASSERT_TRUE(Orvex::ProductInfoSerializer::FromVariant(*info.get(), product));
    EXPECT_EQ(product.Components, (std::vector<LONG>{1, 10}));

    const S::TrustedZoneSettings zone = ReadZone(*controller);
    EXPECT_TRUE(zone.ExclutionRules.locked);
    ASSERT_EQ(zone.ExclutionRules.policyValue.size(), 1u);
    EXPECT_EQ(zone.ExclutionRules.policyValue[0]->Objects[0]->Path, L"C:\\Policy\\");
    EXPECT_TRUE(zone.TrustedProcesses.locked);
    ASSERT_EQ(zone.TrustedProcesses.policyValue.size(), 1u);

    platform::unique_variant blob;
    ASSERT_EQ(controller->GetAppSettings(6, blob.put()), S_OK);
    EXPECT_EQ(controller->SetAppSettings(6, *blob.get()), E_ACCESSDENIED);

    platform::unique_variant processes;
    ASSERT_EQ(controller->GetNewTaskDefaults(processes.put()), S_OK);
    Orvex::ProcessSnapshot snapshot;
    ASSERT_TRUE(Orvex::ProcSnapshotSerializer::FromVariant(*processes.get(), snapshot));
    ASSERT_FALSE(snapshot.Entries.empty());
    EXPECT_EQ(snapshot.Entries[0]->FileName, L"backup.exe");
}

TEST_F(StandInOptionsTest, DefaultsChangeNothing) {
    const auto controller = Open({});
    const S::TrustedZoneSettings zone = ReadZone(*controller);
    EXPECT_FALSE(zone.ExclutionRules.locked);
    EXPECT_FALSE(zone.TrustedProcesses.locked);
    platform::unique_variant blob;
    ASSERT_EQ(controller->GetAppSettings(6, blob.put()), S_OK);
    EXPECT_EQ(controller->SetAppSettings(6, *blob.get()), S_OK);
    platform::unique_variant info;
    ASSERT_EQ(controller->GetProductInfo(info.put()), S_OK);
    Orvex::product_info product;
    ASSERT_TRUE(Orvex::ProductInfoSerializer::FromVariant(*info.get(), product));
    EXPECT_EQ(product.Components.size(), 4u);
}

}  // namespace
