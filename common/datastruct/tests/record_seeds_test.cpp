// The record readers' fuzz target is seeded with the binary form of every record of this module:
// this rebuilds the seeds and compares. Run with DATASTRUCT_UPDATE_SEEDS=1 to write them anew.
#include "basalt/serialization/stldt_container.h"
#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_schedule_ser.h"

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

std::filesystem::path SeedFolder() {
    return (std::filesystem::path(MODULE_TEST_DATA) / "../../../../fuzz/datastruct/corpus" /
            "record_readers_fuzz")
        .lexically_normal();
}

constexpr GUID kTaskId = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};

Orvex::TaskInfo Sample(const wchar_t* name) {
    Orvex::Settings::TaskSchedule schedule;
    schedule.Enable = true;
    schedule.Frequency = Orvex::Settings::TaskSchedule::kDaily;
    schedule.UnitCount = 1;
    schedule.ActivateTime = 0x07D9'03'01'00'00'00'00LL;
    schedule.StartTime = 3600;
    return Orvex::TaskInfo(
        Orvex::TaskPersistentInfo(kTaskId, Orvex::TaskType::OnDemand, Orvex::TaskCategory::User,
                                  name, L"", L"\u041f\u043e\u043b\u043d\u0430\u044f", 1234567890),
        Orvex::TaskRuntimeInfo(kTaskId, kTaskId, 3, 1, 50, 1234567900, 1234568000),
        Orvex::TaskHistoricalInfo(kTaskId, GUID_NULL, 12, 1234500000, 1234500100, 1234500100, 100),
        schedule);
}

struct Seed {
    const char* name;
    std::function<void(IContainer&)> fill;
};

const Seed kSeeds[] = {
    {"schedule",
     [](IContainer& c) {
         Orvex::Settings::TaskScheduleSerializer::Write(Sample(L"").ActualSchedule, c);
     }},
    {"persistent",
     [](IContainer& c) {
         Orvex::TaskPersistentInfoSerializer::Write(Sample(L"scan").PersistentInfo, c);
     }},
    {"runtime",
     [](IContainer& c) { Orvex::TaskRuntimeInfoSerializer::Write(Sample(L"").RuntimeInfo, c); }},
    {"historical",
     [](IContainer& c) {
         Orvex::TaskHistoricalInfoSerializer::Write(Sample(L"").HistoricalInfo, c);
     }},
    {"task_info", [](IContainer& c) { Orvex::TaskInfoSerializer::Write(Sample(L"scan"), c); }},
    {"task_info_list",
     [](IContainer& c) {
         Orvex::TaskInfoListSerializer::Write(
             {boost::make_shared<Orvex::TaskInfo>(Sample(L"first")),
              boost::make_shared<Orvex::TaskInfo>(Sample(L"second"))},
             c);
     }},
    {"runtime_list",
     [](IContainer& c) {
         Orvex::TaskRuntimeInfoListSerializer::Write(
             {boost::make_shared<Orvex::TaskRuntimeInfo>(Sample(L"").RuntimeInfo),
              boost::make_shared<Orvex::TaskRuntimeInfo>()},
             c);
     }},
    {"filter",
     [](IContainer& c) {
         Orvex::TaskFilterSerializer::Write(
             Orvex::TaskFilter(Orvex::kTaskGroupOnDemand, Orvex::TaskCategory::User, true, false),
             c);
     }},
};

// Catches seeds that drifted from what the writers produce.
TEST(RecordSeeds, SeedsAreWriterOutput) {
    const bool update = std::getenv("DATASTRUCT_UPDATE_SEEDS") != nullptr;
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
