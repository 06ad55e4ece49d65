// The policy readers' fuzz target is seeded with the policy form of every policy record that is
// read from the service, each entry away from its default: this rebuilds the seeds and compares.
// Run with SETTINGS_UPDATE_SEEDS=1 to write them anew.
#include "policy_form_writer.h"
#include "policy_keys.h"

#include "basalt/serialization/stldt_container.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using namespace Orvex::Settings;
using namespace settings_testing;
using basalt::Serialization::IContainer;

std::filesystem::path SeedFolder() {
    return (std::filesystem::path(MODULE_TEST_DATA) / "../../../fuzz/settings/corpus" /
            "policy_fuzz")
        .lexically_normal();
}

template <class Policy>
std::function<void(IContainer&)> Fill(std::vector<PolicyKey<Policy>> (*keys)(), std::uint16_t major,
                                      std::uint16_t minor) {
    return [=](IContainer& c) { PutPolicy(c, PolicySample(keys()), keys(), major, minor); };
}

struct Seed {
    const char* name;
    std::function<void(IContainer&)> fill;
};

// Catches seeds that drifted from the form the readers take.
TEST(PolicySeeds, SeedsAreThePolicyForm) {
    const Seed seeds[] = {
        {"oas", Fill(OasPolicyKeys, 2, 1)},
        {"script_checker", Fill(SCPolicyKeys, 1, 2)},
        {"bl", Fill(BLPolicyKeys, 2, 1)},
        {"quarantine", Fill(QuarantinePolicyKeys, 1, 0)},
        {"backup", Fill(BackupPolicyKeys, 1, 0)},
        {"hsm", Fill(HSMPolicyKeys, 1, 0)},
        {"predefined_tasks", Fill(PredefinedTasksPolicyKeys, 2, 3)},
        {"notification", Fill(NotificationPolicyKeys, 1, 0)},
        {"reporting", Fill(ReportingPolicyKeys, 1, 4)},
        {"trusted_zone", Fill(TrustedZonePolicyKeys, 1, 1)},
        {"nubis", Fill(NubisServicePolicyKeys, 1, 0)},
        {"ods", Fill(OdsPolicyKeys, 1, 3)},
    };
    const bool update = std::getenv("SETTINGS_UPDATE_SEEDS") != nullptr;
    if (update) std::filesystem::create_directories(SeedFolder());
    for (const Seed& seed : seeds) {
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
