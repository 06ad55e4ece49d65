// Reads arbitrary bytes as each record of task descriptors, task lists, the task filter, the
// schedule, the statistics, the system and product information, the aggregated status, the
// process snapshot, the run-as record and the export and import requests and results (the
// byte-array ones also through their VARIANT readers). A failed read must leave its target as it
// was; whatever is read must write and read back to itself through both containers.
#include "basalt/serialization/com_variant_container.h"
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
#include "datastruct/variant_helpers.h"
#include "settings_export/import_export_struct_ser.h"

#include "com/owners.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

using basalt::Serialization::IContainer;

// Aborts, naming the failed check's line, unless condition holds.
void CheckAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "check at line %d failed\n", line);
    std::abort();
}
// A macro, so that __LINE__ is the line of the check itself. Inside the templates below that line
// is the same for every record type, so the call stack is needed to tell which record failed.
#define Check(condition) CheckAt((condition), __LINE__)

// Used for records whose own == compares their contents. The list overloads below are not
// templates, so they win over this one for their exact types.
template <class Record>
bool Same(const Record& a, const Record& b) {
    return a == b;
}
// The list holds shared pointers, whose == compares addresses. Two reads of the same bytes make
// separate objects and would never be equal that way, so the lists go through AreListsEqual.
bool Same(const Orvex::TaskInfoList& a, const Orvex::TaskInfoList& b) {
    return Orvex::AreListsEqual(a, b);
}
// Needed for the same reason as the overload above: the items are shared pointers.
bool Same(const Orvex::TaskRuntimeInfoList& a, const Orvex::TaskRuntimeInfoList& b) {
    return Orvex::AreListsEqual(a, b);
}

// What a target holds before a read: fields away from their defaults, so that a partial read
// shows.
template <class Record>
Record Before() {
    // Types without a specialisation below, such as TaskFilter, start from their defaults. For
    // them a reader that skips a field is noticed only when the record read holds something other
    // than the default there.
    return Record();
}
template <>
Orvex::Settings::TaskSchedule Before() {
    Orvex::Settings::TaskSchedule schedule;
    // If a record with a UnitCount of 1 is written and the reader skips that field, the target
    // keeps 77 and the two differ.
    schedule.UnitCount = 77;
    return schedule;
}
template <>
Orvex::TaskPersistentInfo Before() {
    // The GUID's last eight bytes are 4 followed by seven zeros, as the initialiser leaves the
    // rest out. The same GUID serves the other specialisations that need one.
    return Orvex::TaskPersistentInfo(GUID{1, 2, 3, {4}}, Orvex::TaskType::OnAccess,
                                     Orvex::TaskCategory::System, L"before", L"", L"", 5);
}
// Built from the specialisations for its parts. Those must stand above this one: a specialisation
// declared after its first use makes the program ill-formed, and the compiler need not report it.
template <>
Orvex::TaskInfo Before() {
    Orvex::TaskInfo info;
    info.PersistentInfo = Before<Orvex::TaskPersistentInfo>();
    info.RuntimeInfo.CurrentState = 3;
    info.ActualSchedule = Before<Orvex::Settings::TaskSchedule>();
    return info;
}
// One item is enough to show whether a reader replaces the list or adds to it. If a record of two
// items is read back into this target, appending would give three and the comparison would fail.
template <>
Orvex::TaskInfoList Before() {
    return {boost::make_shared<Orvex::TaskInfo>(Before<Orvex::TaskInfo>())};
}
// The item itself keeps its defaults; it is the length of one that sets this list apart from an
// empty one.
template <>
Orvex::TaskRuntimeInfoList Before() {
    return {boost::make_shared<Orvex::TaskRuntimeInfo>()};
}
// Sets fields at the top level and inside two nested members, so that a reader which stops between
// the parts leaves a visible trace.
template <>
Orvex::OasTaskStatistics Before() {
    Orvex::OasTaskStatistics statistics;
    statistics.Scan.ObjectsScanned = 7;
    statistics.ObjectCounters.Counters[7] = 7;
    statistics.Counter20 = 7;
    return statistics;
}
template <>
Orvex::UpdateTaskStatistics Before() {
    Orvex::UpdateTaskStatistics statistics;
    statistics.Flag7 = true;
    statistics.MoreCriticalAvailable = 7;
    return statistics;
}
// Mixes a text, two lists and a flag, so that several kinds of field start with something a reader
// has to replace.
template <>
Orvex::product_info Before() {
    Orvex::product_info info;
    info.Version = "1.2";
    info.Components = {1};
    info.AvailablePatches = {boost::make_shared<Orvex::PatchInfo>()};
    info.StorageEdition = true;
    return info;
}
template <>
Orvex::product_aggregated_status Before() {
    Orvex::product_aggregated_status status;
    status.Value1 = 7;
    status.Alerts.CelerraAgent = Orvex::CelerraAgentState::ProtectionOn;
    status.State32 = 7;
    return status;
}
// As with the task lists, the single entry shows a reader that adds to Entries instead of
// replacing them.
template <>
Orvex::ProcessSnapshot Before() {
    Orvex::ProcessSnapshot snapshot;
    snapshot.Entries = {boost::make_shared<Orvex::ProcessSnapshot::ProcessEntry>()};
    return snapshot;
}
template <>
Orvex::Settings::TaskRunAsInfo Before() {
    return Orvex::Settings::TaskRunAsInfo{true, L"before", {1, 2}};
}

template <>
Orvex::Settings::TaskSettingsTemplateKey Before() {
    return {Orvex::TaskType::OnDemand, L"before"};
}
// The template key comes from its own specialisation, which therefore has to stay above this one.
template <>
Orvex::Settings::ImportExportOptions Before() {
    Orvex::Settings::ImportExportOptions options;
    options.AllTasks = false;
    options.Tasks = {GUID{1, 2, 3, {4}}};
    options.Templates = {boost::make_shared<Orvex::Settings::TaskSettingsTemplateKey>(
        Before<Orvex::Settings::TaskSettingsTemplateKey>())};
    return options;
}
template <>
Orvex::Settings::ImportExportResults::AppSettingsResult Before() {
    return {Orvex::AppSettingsSection::Backup, 3};
}
template <>
Orvex::Settings::ImportExportResults::TaskResult Before() {
    return {GUID{1, 2, 3, {4}}, 3};
}
template <>
Orvex::Settings::ImportExportResults::TemplateResult Before() {
    return {Before<Orvex::Settings::TaskSettingsTemplateKey>(), 3};
}
// Uses the TaskResult specialisation above, so the order of the two matters here as well.
template <>
Orvex::Settings::ImportExportResults Before() {
    using Results = Orvex::Settings::ImportExportResults;
    Results results;
    results.Tasks = {boost::make_shared<Results::TaskResult>(Before<Results::TaskResult>())};
    results.UserPermissionsResult = 0;
    return results;
}

// The record written into a VARIANT container and read back from its VARIANT.
template <class Record, class Write, class Read>
Record ThroughVariant(const Record& record, Write write, Read read) {
    const auto writer = basalt::Serialization::ComVariant::CreateContainer();
    write(record, *writer);
    platform::unique_variant v;
    Check(SUCCEEDED(writer->GetComVariant(v.get())));
    // The target starts from Before, not from the record, so a field that the reader leaves alone
    // cannot pass as one that was read.
    Record from_variant = Before<Record>();
    // The container is a temporary that lives until read returns, and v outlives it. An exception
    // from read is not caught here or in WritesBack, so a VARIANT just written has to be readable.
    read(from_variant, *basalt::Serialization::ComVariant::CreateContainerFromVariant(*v.get()));
    return from_variant;
}

// Checks one record through both containers, with different strictness. The binary tree must give
// back an equal record at once. The VARIANT container may change the record on the first pass, but
// a second pass must change nothing more.
template <class Record, class Write, class Read>
void WritesBack(const Record& record, Write write, Read read) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    write(record, *tree);
    std::vector<char> bytes;
    Check(tree->GetBinary(bytes, false));
    const auto again =
        basalt::Serialization::StlDTree::CreateContainerFromBinary(bytes.data(), bytes.size());
    // Starting from Before matters most here: a copy of the record as the target would make a
    // reader that does nothing look correct.
    Record from_tree = Before<Record>();
    read(from_tree, *again);
    Check(Same(from_tree, record));

    // The VARIANT container ends texts at their first NUL, so its reading is checked to be stable.
    const Record from_variant = ThroughVariant(record, write, read);
    // A text of a, NUL, b comes back from the first pass as a alone, so from_variant may differ
    // from record. The second pass has no NUL left to stop at and must give a again.
    Check(Same(ThroughVariant(from_variant, write, read), from_variant));
}

// Reads one record type from the parsed tree. The caller names Record, while the types of the
// writer and the reader are deduced from the functions passed, the writer first.
template <class Record, class Write, class Read>
void ReadAs(const IContainer& container, Write write, Read read) {
    const Record before = Before<Record>();
    Record record = before;
    try {
        // Only this read stands inside the try. An exception is a proper answer to arbitrary
        // bytes, but not to bytes that the record's own writer has produced, so WritesBack is
        // called after the handler.
        read(record, container);
    } catch (const std::exception&) {
        // A reader that fills fields as it goes and then throws is caught here: the record would
        // no longer equal the copy taken before the read.
        Check(Same(record, before));
        return;
    }
    WritesBack(record, write, read);
}

// Reads the bytes through a byte-array VARIANT reader.
template <class Record, class FromVariant, class Write, class Read>
void FromBytes(const VARIANT& bytes, FromVariant from_variant, Write write, Read read) {
    // The counterpart of ReadAs for readers that report refusal by returning false. Nothing is
    // caught here, so an exception from such a reader ends the run.
    const Record before = Before<Record>();
    Record record = before;
    if (from_variant(bytes, record)) {
        WritesBack(record, write, read);
    } else {
        Check(Same(record, before));
    }
}

}  // namespace

// Takes the same bytes by two routes. First they go as a byte-array VARIANT through the readers
// that accept one. Then they are parsed into a tree, and each record type below is read from its
// root. Input that does not parse as a tree has still been through the first route.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::unique_variant bytes;
    // Wrapping the bytes must succeed for any input, an empty one included, so a failure aborts
    // instead of ending the run quietly.
    Check(BinaryToVariant(std::vector<unsigned char>(data, data + size), bytes.get()));
    const Orvex::Settings::TaskSchedule before = Before<Orvex::Settings::TaskSchedule>();
    Orvex::Settings::TaskSchedule parsed = before;
    // These are the steps of FromBytes written out for the schedule, with a direct == in place of
    // Same.
    if (Orvex::Settings::ParseTaskSchedule(*bytes.get(), parsed)) {
        WritesBack(parsed, Orvex::Settings::TaskScheduleSerializer::Write,
                   Orvex::Settings::TaskScheduleSerializer::Read);
    } else {
        Check(parsed == before);
    }

    namespace PI = Orvex::ProductInfoSerializer;
    // The alias stays in scope to the end of the function and is used again for the tree route, as
    // are SI, PA, PS and RA.
    FromBytes<Orvex::product_info>(*bytes.get(), PI::FromVariant, PI::Write, PI::Read);
    namespace SI = Orvex::SystemInfoSerializer;
    FromBytes<Orvex::system_info>(*bytes.get(), SI::FromVariant, SI::Write, SI::Read);
    namespace PA = Orvex::ProductAggregatedStatusSerializer;
    FromBytes<Orvex::product_aggregated_status>(*bytes.get(), PA::FromVariant, PA::Write, PA::Read);
    namespace PS = Orvex::ProcSnapshotSerializer;
    FromBytes<Orvex::ProcessSnapshot>(*bytes.get(), PS::FromVariant, PS::Write, PS::Read);
    namespace RA = Orvex::Settings::TaskRunAsInfoSerializer;
    // The VARIANT reader of this record is a free function outside the serializer namespace, so
    // only the writer and the reader come through the alias.
    FromBytes<Orvex::Settings::TaskRunAsInfo>(
        *bytes.get(), Orvex::Settings::TaskRunAsInfoFromVariant, RA::Write, RA::Read);
    // FromVariant serves several record types, so its bare name would not tell the template which
    // one is meant. The lambda fixes the record type.
    const auto oas_from_variant = [](const VARIANT& v, Orvex::OasTaskStatistics& r) {
        return Orvex::FromVariant(v, r);
    };
    FromBytes<Orvex::OasTaskStatistics>(*bytes.get(), oas_from_variant,
                                        Orvex::SerializeOasStatistics,
                                        Orvex::DeserializeOasStatistics);
    namespace IO = Orvex::Settings::ImportExportOptionsSerializer;
    FromBytes<Orvex::Settings::ImportExportOptions>(*bytes.get(), IO::FromVariant, IO::Write,
                                                    IO::Read);
    namespace IR = Orvex::Settings::ImportExportResultsSerializer;
    FromBytes<Orvex::Settings::ImportExportResults>(*bytes.get(), IR::FromVariant, IR::Write,
                                                    IR::Read);

    // Declared outside the try because the reads below need it. It points to a const container, as
    // one tree is shared by all of them and no read may alter what the next one sees.
    boost::shared_ptr<const IContainer> tree;
    try {
        tree = basalt::Serialization::StlDTree::CreateContainerFromBinary(data, size);
    } catch (const std::exception&) {
        // Bytes that form no tree are an ordinary input, not a failed check, so the run ends
        // normally.
        return 0;
    }
    namespace S = Orvex::Settings::TaskScheduleSerializer;
    ReadAs<Orvex::Settings::TaskSchedule>(*tree, S::Write, S::Read);
    namespace P = Orvex::TaskPersistentInfoSerializer;
    // A TaskInfo holds this record as a part, yet it is also read alone from the root. Bytes that
    // would be refused as a whole TaskInfo can still reach the reader of the part.
    ReadAs<Orvex::TaskPersistentInfo>(*tree, P::Write, P::Read);
    namespace R = Orvex::TaskRuntimeInfoSerializer;
    ReadAs<Orvex::TaskRuntimeInfo>(*tree, R::Write, R::Read);
    namespace H = Orvex::TaskHistoricalInfoSerializer;
    ReadAs<Orvex::TaskHistoricalInfo>(*tree, H::Write, H::Read);
    namespace I = Orvex::TaskInfoSerializer;
    ReadAs<Orvex::TaskInfo>(*tree, I::Write, I::Read);
    namespace L = Orvex::TaskInfoListSerializer;
    // The lists go through the Same overloads that compare items, both after a refusal and after
    // writing back.
    ReadAs<Orvex::TaskInfoList>(*tree, L::Write, L::Read);
    namespace RL = Orvex::TaskRuntimeInfoListSerializer;
    ReadAs<Orvex::TaskRuntimeInfoList>(*tree, RL::Write, RL::Read);
    namespace F = Orvex::TaskFilterSerializer;
    ReadAs<Orvex::TaskFilter>(*tree, F::Write, F::Read);

    using namespace Orvex;
    // From here on the statistics use pairs of free functions instead of a serializer namespace.
    // The order stays writer first, then reader.
    ReadAs<OasObjectCounters>(*tree, SerializeOasObjectCounters, DeserializeOasObjectCounters);
    ReadAs<OasTaskStatistics>(*tree, SerializeOasStatistics, DeserializeOasStatistics);
    ReadAs<OdsTaskStatistics>(*tree, SerializeOdsStatistics, DeserializeOdsStatistics);
    ReadAs<NetAppTaskStatistics>(*tree, SerializeNetAppStatistics, DeserializeNetAppStatistics);
    ReadAs<IcapTaskStatistics>(*tree, SerializeIcapStatistics, DeserializeIcapStatistics);
    ReadAs<ScTaskStatistics>(*tree, SerializeScStatistics, DeserializeScStatistics);
    ReadAs<NubisTaskStatistics>(*tree, SerializeNubisStatistics, DeserializeNubisStatistics);
    ReadAs<AppControlTaskStatistics>(*tree, SerializeAppControlStatistics,
                                     DeserializeAppControlStatistics);
    ReadAs<RuleGeneratorTaskStatistics>(*tree, SerializeRuleGeneratorStatistics,
                                        DeserializeRuleGeneratorStatistics);
    ReadAs<CheckAppIntegrityTaskStatistics>(*tree, SerializeCheckAppIntegrityStatistics,
                                            DeserializeCheckAppIntegrityStatistics);
    ReadAs<TrafficScanCounters>(*tree, SerializeTrafficScanCounters,
                                DeserializeTrafficScanCounters);
    ReadAs<WebTrafficTaskStatistics>(*tree, SerializeWebTrafficStatistics,
                                     DeserializeWebTrafficStatistics);
    ReadAs<MailTrafficTaskStatistics>(*tree, SerializeMailTrafficStatistics,
                                      DeserializeMailTrafficStatistics);
    ReadAs<UpdateTaskState>(*tree, SerializeUpdateTaskState, DeserializeUpdateTaskState);
    ReadAs<UpdateTaskStatistics>(*tree, SerializeUpdateStatistics, DeserializeUpdateStatistics);
    ReadAs<StorageStatistics>(*tree, SerializeStorageStatistics, DeserializeStorageStatistics);
    ReadAs<QuarantineStatistics>(*tree, SerializeQuarantineStatistics,
                                 DeserializeQuarantineStatistics);
    ReadAs<BackupStatistics>(*tree, SerializeBackupStatistics, DeserializeBackupStatistics);
    ReadAs<HostBlockingStatistics>(*tree, SerializeHostBlockingStatistics,
                                   DeserializeHostBlockingStatistics);
    ReadAs<app_statistics>(*tree, SerializeAppStatistics, DeserializeAppStatistics);
    // This record was already read by the VARIANT route, where refusal is a false return. Here the
    // reader is called directly and refuses by throwing, so the two ways of failing are both
    // checked for an unchanged target.
    ReadAs<system_info>(*tree, SI::Write, SI::Read);
    ReadAs<PatchInfo>(*tree, PatchInfoSerializer::Write, PatchInfoSerializer::Read);
    ReadAs<product_info>(*tree, PI::Write, PI::Read);
    ReadAs<AppAlerts>(*tree, AppAlertsSerializer::Write, AppAlertsSerializer::Read);
    ReadAs<product_aggregated_status>(*tree, PA::Write, PA::Read);
    // A single entry is read from the root here, apart from the snapshot whose list holds such
    // entries.
    ReadAs<ProcessSnapshot::ProcessEntry>(*tree, ProcessEntrySerializer::Write,
                                          ProcessEntrySerializer::Read);
    ReadAs<ProcessSnapshot>(*tree, PS::Write, PS::Read);
    ReadAs<Settings::TaskRunAsInfo>(*tree, RA::Write, RA::Read);
    {
        using namespace Orvex::Settings;
        // The using directive above ends with this block, so the names from Settings are
        // unqualified only in these calls.
        ReadAs<TaskSettingsTemplateKey>(*tree, TaskSettingsTemplateKeySerializer::Write,
                                        TaskSettingsTemplateKeySerializer::Read);
        ReadAs<ImportExportOptions>(*tree, ImportExportOptionsSerializer::Write,
                                    ImportExportOptionsSerializer::Read);
        // The parts of the results are read alone before the whole record, each with its own
        // starting value from Before.
        ReadAs<ImportExportResults::AppSettingsResult>(*tree, AppSettingsResultSerializer::Write,
                                                       AppSettingsResultSerializer::Read);
        ReadAs<ImportExportResults::TaskResult>(*tree, TaskResultSerializer::Write,
                                                TaskResultSerializer::Read);
        ReadAs<ImportExportResults::TemplateResult>(*tree, TemplateResultSerializer::Write,
                                                    TemplateResultSerializer::Read);
        ReadAs<ImportExportResults>(*tree, ImportExportResultsSerializer::Write,
                                    ImportExportResultsSerializer::Read);
    }
    // Reached whether or not any record could be read; a broken rule ends the process in CheckAt
    // before this point.
    return 0;
}
