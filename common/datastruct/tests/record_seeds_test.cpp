// The record readers' fuzz target is seeded with the binary form of every record of this module:
// this rebuilds the seeds and compares. Run with DATASTRUCT_UPDATE_SEEDS=1 to write them anew.
#include "basalt/serialization/stldt_container.h"
#include "datastruct/app_statistics_ser.h"
#include "datastruct/proc_snapshot_ser.h"
#include "datastruct/product_aggregated_status_ser.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "datastruct/task_statistics_ser.h"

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

// MODULE_TEST_DATA is a folder of this module, and the path climbs four levels from it before
// going down into the fuzz tree. lexically_normal folds the ".." parts as text and never asks the
// disk, so the call works even where the corpus folder is absent; the test then fails when it
// opens the file.
std::filesystem::path SeedFolder() {
    return (std::filesystem::path(MODULE_TEST_DATA) / "../../../../fuzz/datastruct/corpus" /
            "record_readers_fuzz")
        .lexically_normal();
}

// Fixed, not generated: the seeds are compared byte for byte with stored files, so nothing that
// goes into them may change between runs.
constexpr GUID kTaskId = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};

// Builds a whole task record from constants, and callers pick the part they need. Only the name
// varies, so seeds that do not show the name pass an empty one.
Orvex::TaskInfo Sample(const wchar_t* name) {
    Orvex::Settings::TaskSchedule schedule;
    schedule.Enable = true;
    schedule.Frequency = Orvex::Settings::TaskSchedule::kDaily;
    schedule.UnitCount = 1;
    schedule.ActivateTime = 0x07D9'03'01'00'00'00'00LL;
    schedule.StartTime = 3600;
    // The persistent part is built with its creation time given. The shorter constructors take the
    // current time, which would make every run produce other bytes. The description holds
    // characters above U+00FF, so the seeds also carry text that does not fit one byte per
    // character.
    return Orvex::TaskInfo(
        Orvex::TaskPersistentInfo(kTaskId, Orvex::TaskType::OnDemand, Orvex::TaskCategory::User,
                                  name, L"", L"\u041f\u043e\u043b\u043d\u0430\u044f", 1234567890),
        Orvex::TaskRuntimeInfo(kTaskId, kTaskId, 3, 1, 50, 1234567900, 1234568000),
        Orvex::TaskHistoricalInfo(kTaskId, GUID_NULL, 12, 1234500000, 1234500100, 1234500100, 100),
        schedule);
}

// Counters away from 0, each distinct.
Orvex::ScanCounters Scan() {
    Orvex::ScanCounters scan;
    scan.ObjectsScanned = 1000;
    scan.InfectedDetected = 3;
    scan.Quarantined = 2;
    scan.ThreatsDetected = 5;
    return scan;
}

Orvex::product_info Product() {
    Orvex::product_info info;
    info.Version = "8.0.0.123";
    info.Components = {1, 3, 10, 12};
    // One installed and one available patch of different kinds, so that the two lists cannot be
    // swapped without changing the bytes.
    info.InstalledPatches = {boost::make_shared<Orvex::PatchInfo>(Orvex::PatchInfo{
        L"p1", Orvex::PatchKind::Critical, L"", L"Fix", L"https://example.test/p1", 0})};
    info.AvailablePatches = {boost::make_shared<Orvex::PatchInfo>(Orvex::PatchInfo{
        L"p2", Orvex::PatchKind::Planned, L"", L"Update", L"https://example.test/p2", 0})};
    info.LastStartTime = 1234567890;
    info.DatabaseReleaseTime = 1234500000;
    info.DatabaseRecordCount = 4000000;
    info.StorageEdition = true;
    return info;
}

Orvex::product_aggregated_status Status() {
    Orvex::product_aggregated_status status;
    status.OasStatistics.Scan = Scan();
    status.ScStatistics.DangerousDetected = 2;
    status.QuarantineMaxSize = 4096;
    status.QuarantineSizeThreshold = 100;
    // The largest value 32 unsigned bits can hold, so the seed carries an edge value beside the
    // ordinary ones.
    status.Quarantine.Storage.StorageSize = 0xFFFFFFFFu;
    status.Quarantine.Storage.ObjectCount = 12;
    status.AppStatistics.LastCriticalAreasScan = 0;
    status.Alerts.Databases = Orvex::DatabaseState::Outdated;
    status.Alerts.CelerraAgent = Orvex::CelerraAgentState::ProtectionOn;
    status.NetAppState = 2;
    status.IcapText = L"icap";
    return status;
}

// The name is both the file name in the corpus folder and the label in failures. The fill function
// gets an empty container and writes exactly one record into it.
struct Seed {
    const char* name;
    std::function<void(IContainer&)> fill;
};

// A new entry needs a stored file of its name, so run once in update mode after adding one. Names
// must be unique: two entries with one name would share a file, each would pass while updating,
// and the next plain run would fail for the one written first if their bytes differ.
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
         // The two records differ only in their names, which have 5 and 6 characters, so the items
         // also differ in length.
         Orvex::TaskInfoListSerializer::Write(
             {boost::make_shared<Orvex::TaskInfo>(Sample(L"first")),
              boost::make_shared<Orvex::TaskInfo>(Sample(L"second"))},
             c);
     }},
    {"runtime_list",
     [](IContainer& c) {
         // The second item is a default record, with nil ids and both times at -1, next to one
         // that is filled in.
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
    {"oas_statistics",
     [](IContainer& c) {
         Orvex::OasTaskStatistics statistics;
         statistics.Scan = Scan();
         statistics.ObjectCounters.Counters = {1, 2, 3, 4, 5, 6, 7, 8};
         statistics.Counter20 = 20;
         Orvex::SerializeOasStatistics(statistics, c);
     }},
    {"update_statistics",
     [](IContainer& c) {
         Orvex::UpdateTaskStatistics statistics;
         statistics.State.BytesReceived = 1 << 20;
         statistics.CriticalAvailable = 2;
         statistics.Flag6 = true;
         statistics.MoreCriticalAvailable = 1;
         Orvex::SerializeUpdateStatistics(statistics, c);
     }},
    {"mail_statistics",
     [](IContainer& c) {
         Orvex::MailTrafficTaskStatistics statistics;
         statistics.Scan.ThreatsDetected = 4;
         statistics.ScannedOverImap = 9;
         Orvex::SerializeMailTrafficStatistics(statistics, c);
     }},
    {"app_statistics",
     [](IContainer& c) { Orvex::SerializeAppStatistics(Orvex::app_statistics(), c); }},
    {"system_info",
     [](IContainer& c) {
         Orvex::SystemInfoSerializer::Write(Orvex::system_info{2, 6, 1}, c);
     }},
    {"product_info", [](IContainer& c) { Orvex::ProductInfoSerializer::Write(Product(), c); }},
    {"aggregated_status",
     [](IContainer& c) { Orvex::ProductAggregatedStatusSerializer::Write(Status(), c); }},
    {"process_snapshot",
     [](IContainer& c) {
         Orvex::ProcessSnapshot snapshot;
         // The first entry has an empty path and the second a full one, so both forms occur in one
         // list.
         snapshot.Entries = {
             boost::make_shared<Orvex::ProcessSnapshot::ProcessEntry>(
                 Orvex::ProcessSnapshot::ProcessEntry{4, L"System", L"", 0}),
             boost::make_shared<Orvex::ProcessSnapshot::ProcessEntry>(
                 Orvex::ProcessSnapshot::ProcessEntry{1200, L"app.exe", L"C:\\app.exe", 5})};
         Orvex::ProcSnapshotSerializer::Write(snapshot, c);
     }},
    {"runas",
     [](IContainer& c) {
         // The last item of the byte block is 0, so a writer that took the block for
         // zero-terminated text would lose it.
         Orvex::Settings::TaskRunAsInfoSerializer::Write(
             Orvex::Settings::TaskRunAsInfo{true, L"DOMAIN\\operator", {0x30, 0x82, 0x01, 0x00}},
             c);
     }},
};

// Catches seeds that drifted from what the writers produce.
TEST(RecordSeeds, SeedsAreWriterOutput) {
    // Only the presence of the variable counts: a value of 0 also rewrites the seeds.
    const bool update = std::getenv("DATASTRUCT_UPDATE_SEEDS") != nullptr;
    for (const Seed& seed : kSeeds) {
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        seed.fill(*tree);
        std::vector<char> bytes;
        // A failed ASSERT leaves the whole test, so the seeds after this one are not checked in
        // that run.
        ASSERT_TRUE(tree->GetBinary(bytes, false)) << seed.name;
        const std::filesystem::path path = SeedFolder() / seed.name;
        // The stream is a temporary, closed at the end of this statement, so the read below sees
        // the complete file. Binary mode keeps a 0x0A byte from becoming two bytes on Windows. The
        // folder is not created here; if it is missing, the open below fails and reports the path.
        if (update) std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << path;
        // istreambuf_iterator yields raw characters, whereas istream_iterator would skip bytes
        // that look like white space. In update mode this comparison confirms that what was just
        // written reads back the same.
        const std::vector<char> stored{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(stored, bytes) << seed.name;
    }
}

}  // namespace
