// The record readers' fuzz target is also seeded with the binary form of every record of this
// module: this rebuilds those seeds and compares. Run with SETTINGS_EXPORT_UPDATE_SEEDS=1 to
// write them anew.
#include "basalt/serialization/stldt_container.h"
#include "settings_export/import_export_struct_ser.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using basalt::Serialization::IContainer;
using namespace Orvex::Settings;
using Results = ImportExportResults;

// MODULE_TEST_DATA is a path set by the build. The four ".." steps are resolved as text by
// lexically_normal, without looking at the disk.
std::filesystem::path SeedFolder() {
    return (std::filesystem::path(MODULE_TEST_DATA) / "../../../../fuzz/datastruct/corpus" /
            "record_readers_fuzz")
        .lexically_normal();
}

// Fixed values keep the written bytes the same from run to run, which the comparison with stored
// files depends on.
constexpr GUID kTaskId = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
const TaskSettingsTemplateKey kKey = {Orvex::TaskType::OnDemand,
                                      L"\u041f\u043e\u043b\u043d\u0430\u044f"};

// The name serves both as the file name in the seed folder and as the label of a failure; fill
// writes one record into an empty container.
struct Seed {
    const char* name;
    std::function<void(IContainer&)> fill;
};

const Seed kSeeds[] = {
    {"template_key", [](IContainer& c) { TaskSettingsTemplateKeySerializer::Write(kKey, c); }},
    {"export_options",
     [](IContainer& c) {
         // The three "all" flags are off and the lists filled, so the seed holds list elements
         // too, among them a null GUID beside a real one.
         ImportExportOptions options;
         options.AllAppSettings = false;
         options.AppSettingsSections = {Orvex::AppSettingsSection::Quarantine};
         options.AllTasks = false;
         options.Tasks = {kTaskId, GUID_NULL};
         options.AllTemplates = false;
         options.Templates = {boost::make_shared<TaskSettingsTemplateKey>(kKey)};
         ImportExportOptionsSerializer::Write(options, c);
     }},
    {"section_result",
     [](IContainer& c) {
         AppSettingsResultSerializer::Write({Orvex::AppSettingsSection::Backup, 0}, c);
     }},
    {"task_result",
     [](IContainer& c) {
         TaskResultSerializer::Write({kTaskId, 5}, c);
     }},
    {"template_result",
     [](IContainer& c) {
         TemplateResultSerializer::Write({kKey, -2}, c);
     }},
    {"export_results",
     [](IContainer& c) {
         // One element in each list puts the nested result records into a single seed, with a
         // negative code for the task and zero for the others.
         Results results;
         results.AppSettings = {boost::make_shared<Results::AppSettingsResult>(
             Results::AppSettingsResult{Orvex::AppSettingsSection::TrustedZone, 0})};
         results.Tasks = {
             boost::make_shared<Results::TaskResult>(Results::TaskResult{kTaskId, -1})};
         results.Templates = {
             boost::make_shared<Results::TemplateResult>(Results::TemplateResult{kKey, 0})};
         ImportExportResultsSerializer::Write(results, c);
     }},
};

// Catches seeds that drifted from what the writers produce.
TEST(RecordSeeds, ExportSeedsAreWriterOutput) {
    // Only the presence of the variable counts, so a value of 0 also turns the update on.
    const bool update = std::getenv("SETTINGS_EXPORT_UPDATE_SEEDS") != nullptr;
    for (const Seed& seed : kSeeds) {
        // A new container for each seed keeps one record's data out of the next one's bytes.
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        seed.fill(*tree);
        std::vector<char> bytes;
        ASSERT_TRUE(tree->GetBinary(bytes, false)) << seed.name;
        const std::filesystem::path path = SeedFolder() / seed.name;
        // The temporary stream is closed at the end of this statement, so the read below sees the
        // whole file. The folder is not created here: if it is missing, nothing is written and the
        // ASSERT on the read fails.
        if (update) std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << path;
        const std::vector<char> stored{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(stored, bytes) << seed.name;
    }
}

}  // namespace
