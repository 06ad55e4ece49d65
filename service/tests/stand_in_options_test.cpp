// The stand-in's switches for the console's tests: the components it reports, a save of a
// section that fails, the trusted zone locked by a policy, and the running processes command 37
// reads.
#include "records.h"
#include "service_test_support.h"

#include "datastruct/proc_snapshot_ser.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/record_io.h"
#include "settings/app_settings_ser.h"
#include "settings_export/import_export_struct_ser.h"
#include "settings_export/xml_settings_extractor.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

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
    EXPECT_EQ(product.Components, (std::vector<LONG>{1, 2, 3, 10, 11, 12}));
}

// The trusted zone alone exports to a settings file that the console's reader reads back as the
// section the service holds; other requests stay unsupported.
TEST_F(StandInOptionsTest, ExportsTheTrustedZoneToASettingsFile) {
    const auto controller = Open({});
    S::TrustedZoneSettings stored = ReadZone(*controller);
    stored.TrustedProcesses.value.push_back(
        boost::make_shared<S::TrustedZoneSettings::TrustedProcess>(
            L"backup.exe", L"C:\\Program Files\\Backup\\",
            std::vector<unsigned char>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}, 2));
    platform::unique_variant section;
    ASSERT_TRUE(Orvex::detail::RecordToBytes(
        stored, section.put(),
        [](const S::TrustedZoneSettings& z, basalt::Serialization::IContainer& c) {
            S::WriteRecord(z, c, S::SettingsForm::kService);
        }));
    ASSERT_EQ(controller->SetAppSettings(6, *section.get()), S_OK);
    S::ImportExportOptions request;
    request.AllAppSettings = false;
    request.AppSettingsSections = {Orvex::AppSettingsSection{6}};
    request.AllTasks = false;
    request.AllTemplates = false;
    request.UserPermissions = false;
    platform::unique_variant requested;
    ASSERT_TRUE(S::ImportExportOptionsSerializer::ToVariant(request, requested.put()));
    platform::unique_variant file;
    platform::unique_variant outcome;
    ASSERT_EQ(controller->ExportSettings(*requested.get(), file.put(), outcome.put()), S_OK);
    S::ImportExportResults results;
    ASSERT_TRUE(S::ImportExportResultsSerializer::FromVariant(*outcome.get(), results));
    ASSERT_EQ(results.AppSettings.size(), 1u);
    EXPECT_EQ(results.AppSettings[0]->Section, Orvex::AppSettingsSection{6});
    EXPECT_EQ(results.AppSettings[0]->Result, 0);

    const auto bytes = Orvex::Service::detail::BytesOf(*file.get());
    ASSERT_TRUE(bytes && !bytes->empty());
    const auto path = root() / "zone.xml";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> read{std::istreambuf_iterator<char>(in), {}};
    const auto reader = Orvex::CreateXmlSettingsChecker();
    reader->Load(0, read);
    const auto holder = reader->GetAppSettings(6);
    const auto* zone =
        dynamic_cast<const S::AppSettingsHolder<S::TrustedZoneSettings>*>(holder.get());
    ASSERT_NE(zone, nullptr);
    const S::TrustedZoneSettings held = ReadZone(*controller);
    ASSERT_EQ(zone->record().TrustedProcesses.Effective().size(), 1u);
    EXPECT_EQ(*zone->record().TrustedProcesses.Effective()[0],
              *held.TrustedProcesses.Effective()[0]);
    EXPECT_EQ(zone->record().TrustedProcesses.Effective()[0]->ExecuteModule, L"backup.exe");
    ASSERT_EQ(zone->record().ExclutionRules.Effective().size(),
              held.ExclutionRules.Effective().size());

    // Every section with the user permissions: one result each, all written.
    S::ImportExportOptions other = request;
    other.AllAppSettings = true;
    other.UserPermissions = true;
    platform::unique_variant asked;
    ASSERT_TRUE(S::ImportExportOptionsSerializer::ToVariant(other, asked.put()));
    ASSERT_EQ(controller->ExportSettings(*asked.get(), file.put(), outcome.put()), S_OK);
    S::ImportExportResults every;
    ASSERT_TRUE(S::ImportExportResultsSerializer::FromVariant(*outcome.get(), every));
    EXPECT_GE(every.AppSettings.size(), 7u);
    for (const auto& section : every.AppSettings) {
        EXPECT_EQ(section->Result, 0) << static_cast<LONG>(section->Section);
    }
    EXPECT_EQ(every.UserPermissionsResult, 0);
    platform::unique_variant empty;
    EXPECT_EQ(controller->ExportSettings(*empty.get(), file.put(), outcome.put()), E_INVALIDARG);
}

}  // namespace
