// The settings readers' fuzz target is seeded with the binary form of every task settings record
// and scan-settings layout: this rebuilds the seeds and compares. Run with SETTINGS_UPDATE_SEEDS=1
// to write them anew.
#include "basalt/serialization/stldt_container.h"
#include "settings/task_settings_ser.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using namespace Orvex::Settings;
using basalt::Serialization::IContainer;

std::filesystem::path SeedFolder() {
    return (std::filesystem::path(MODULE_TEST_DATA) / "../../../fuzz/settings/corpus" /
            "readers_fuzz")
        .lexically_normal();
}

template <class Settings>
Settings WithAreas() {
    Settings s;
    auto area = boost::make_shared<typename Settings::ScanArea>();
    area->AreaType = kAreaMyComputer;
    area->AreaName = L"C:\\";
    s.ScanScope.value.push_back(area);
    s.ScanScope.policyValue.push_back(area);
    s.UseNubis.locked = true;
    if constexpr (requires { s.ExcludedFromScanScope; }) {
        auto excluded = boost::make_shared<typename Settings::ExcludedFromScanArea>();
        excluded->AreaName = L"C:\\Temp";
        s.ExcludedFromScanScope.value.push_back(excluded);
    }
    return s;
}

OasScanSettings WithActions() {
    OasScanSettings s;
    auto verdict = boost::make_shared<OasScanSettings::ActionsOnVerdict>();
    verdict->Actions.push_back(
        boost::make_shared<OasScanSettings::ActionsOnVerdict::ActionsOnCertainty>());
    s.AdvancedActions.push_back(verdict);
    s.ExcludeMasks = {L"*.log"};
    return s;
}

struct Seed {
    const char* name;
    std::function<void(IContainer&)> fill;
};

const Seed kSeeds[] = {
    {"oas", [](IContainer& c) { WriteRecord(WithAreas<OasSettings>(), c); }},
    {"oas_plain",
     [](IContainer& c) { WriteRecord(WithAreas<OasSettings>(), c, SettingsForm::kPlain); }},
    {"ods", [](IContainer& c) { WriteRecord(WithAreas<OdsSettings>(), c); }},
    {"ods_plain",
     [](IContainer& c) { WriteRecord(WithAreas<OdsSettings>(), c, SettingsForm::kPlain); }},
    {"scan_quarantine",
     [](IContainer& c) {
         ScanQuarantineSettings s;
         s.ScanObjects.value = {1, 2};
         WriteRecord(s, c);
     }},
    {"netapp", [](IContainer& c) { WriteRecord(WithAreas<NetAppMonitorSettings>(), c); }},
    {"icap", [](IContainer& c) { WriteRecord(WithAreas<ICAPScannerSettings>(), c); }},
    {"oas_scan", [](IContainer& c) { WriteRecord(WithActions(), c); }},
    {"ods_scan", [](IContainer& c) { WriteRecord(OdsScanSettings(), c); }},
    {"short_scan", [](IContainer& c) { WriteRecord(NetAppScanSettings(), c); }},
};

// Catches seeds that drifted from what the writers produce.
TEST(SettingsSeeds, SeedsAreWriterOutput) {
    const bool update = std::getenv("SETTINGS_UPDATE_SEEDS") != nullptr;
    for (const Seed& seed : kSeeds) {
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        seed.fill(*tree);
        std::vector<char> bytes;
        ASSERT_TRUE(tree->GetBinary(bytes, false)) << seed.name;
        const std::filesystem::path path = SeedFolder() / seed.name;
        if (update) std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << path;
        const std::vector<char> stored{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(stored, bytes) << seed.name;
    }
}

}  // namespace
