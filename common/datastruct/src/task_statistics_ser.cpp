// The keyed form of the task statistics. Each record's keys are listed once, in a keys function
// that both the reader and the writer walk; the version errors carry the lines that the service's
// readers report for the same checks.
#include "datastruct/task_statistics_ser.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/record_io.h"
#include "datastruct/variant_helpers.h"

#include <cstddef>
#include <exception>
#include <vector>

namespace Orvex {
namespace {

using basalt::Serialization::IContainer;

// Moves task statistics between records, versioned containers with numbered keys, and VARIANT byte
// arrays. Each key function pairs keys with members once, and detail::ReadKeyed and
// detail::WriteKeyed are both given it, so the two directions agree on the numbers. FromVariant
// hands the bytes to detail::RecordFromBytes with the matching Deserialize function; ToVariant
// writes into a new StlDTree and packs its binary form. The key numbers are the stored format:
// moving or reusing one changes the meaning of stored records, and a key added later belongs
// behind a test of the minor version.
constexpr const char* kFile = "statistics/task_statistics_ser";

// The members of the scan counters by key.
constexpr ULONG ScanCounters::*kScanCounterKeys[] = {
    &ScanCounters::ObjectsScanned,    &ScanCounters::ObjectsNotScanned,
    &ScanCounters::InfectedDetected,  &ScanCounters::SuspiciousDetected,
    &ScanCounters::Disinfected,       &ScanCounters::NotDisinfected,
    &ScanCounters::Deleted,           &ScanCounters::NotDeleted,
    &ScanCounters::Quarantined,       &ScanCounters::NotQuarantined,
    &ScanCounters::BackedUp,          &ScanCounters::NotBackedUp,
    &ScanCounters::PasswordProtected, &ScanCounters::OtherObjects,
    &ScanCounters::Corrupted,         &ScanCounters::ProcessingErrors,
    &ScanCounters::ThreatsDetected,
};

// Numbers the 17 scan counters 1 to 17 in table order, which is why the records that call this
// number their own members from 18. An entry inserted in the middle of the table would shift every
// later key. Counters is a template parameter so that it can be const when writing and mutable
// when reading.
template <class Counters, class Keys>
void ScanKeys(Counters& counters, Keys& k) {
    std::uint32_t key = 1;
    for (const auto member : kScanCounterKeys) k(key++, counters.*member);
}

// Counters[0] has key 1, Counters[1] key 2, and so on. The bound is the size of the record's own
// Counters, not the number of keys in the container.
const auto kOasObjectCounterKeys = [](auto& r, auto& k, std::uint16_t) {
    for (std::uint32_t i = 0; i < r.Counters.size(); ++i) k(i + 1, r.Counters[i]);
};

// Key 18 holds a container of its own, with its own version and keys from 1, so these do not clash
// with the scan counters. Nested is given both the writer and the reader because this one list
// serves both directions.
const auto kOasKeys = [](auto& r, auto& k, std::uint16_t minor) {
    ScanKeys(r.Scan, k);
    k.Nested(18, r.ObjectCounters, SerializeOasObjectCounters, DeserializeOasObjectCounters);
    // A 1.0 record ends at key 18, so its walk stops before keys 19 and 20, and Counter19 and
    // Counter20 are not visited.
    if (minor < 1) return;
    k(19, r.Counter19);
    k(20, r.Counter20);
};

// Here even key 18 needs minor 1: a 1.0 record is the 17 scan counters alone.
const auto kOdsKeys = [](auto& r, auto& k, std::uint16_t minor) {
    ScanKeys(r.Scan, k);
    if (minor < 1) return;
    k(18, r.Counter18);
    k(19, r.Counter19);
};

// Unlike in kOdsKeys, keys 18 and 19 belong to every minor and only key 20 needs minor 1.
const auto kNetAppKeys = [](auto& r, auto& k, std::uint16_t minor) {
    ScanKeys(r.Scan, k);
    k(18, r.Counter18);
    k(19, r.Counter19);
    if (minor < 1) return;
    k(20, r.Counter20);
};

// Has the same keys as the 1.1 form of kOdsKeys, but reads 18 and 19 whatever the minor is.
const auto kIcapKeys = [](auto& r, auto& k, std::uint16_t) {
    ScanKeys(r.Scan, k);
    k(18, r.Counter18);
    k(19, r.Counter19);
};

const auto kScKeys = [](auto& r, auto& k, std::uint16_t) {
    k(1, r.ScriptsProcessed);
    k(2, r.DangerousDetected);
    k(3, r.SuspiciousDetected);
    k(4, r.ScriptsBlocked);
};

// The three successes come first (5 to 7), then the three failures (8 to 10). The scan counter
// table pairs them instead, so NotDeleted is key 9 here and key 8 there, and ScanKeys cannot stand
// in for this list.
const auto kNubisKeys = [](auto& r, auto& k, std::uint16_t) {
    k(1, r.FileRequestsSent);
    k(2, r.UntrustedVerdicts);
    k(3, r.RequestErrors);
    k(4, r.Counter4);
    k(5, r.Disinfected);
    k(6, r.Deleted);
    k(7, r.BackedUp);
    k(8, r.NotDisinfected);
    k(9, r.NotDeleted);
    k(10, r.NotBackedUp);
};

const auto kAppControlKeys = [](auto& r, auto& k, std::uint16_t) {
    k(1, r.StartsAllowed);
    k(2, r.ProcessesBlocked);
    k(3, r.AverageRequestTime);
    k(4, r.ProcessingErrors);
};

const auto kRuleGeneratorKeys = [](auto& r, auto& k, std::uint16_t) {
    k(1, r.FilesProcessed);
    k(2, r.CertificateRules);
    k(3, r.HashRules);
    k(4, r.PathRules);
    k(5, r.RuleErrors);
};

const auto kCheckAppIntegrityKeys = [](auto& r, auto& k, std::uint16_t) {
    k(1, r.FilesChecked);
    k(2, r.ModulesConfirmed);
    k(3, r.ModulesViolated);
};

// Matches the scan counter table only up to key 6. Deleted and BackedUp have no place here, so
// Quarantined is key 7 instead of 9 and ScanKeys would read the wrong members.
const auto kTrafficScanKeys = [](auto& r, auto& k, std::uint16_t) {
    k(1, r.ObjectsScanned);
    k(2, r.ObjectsNotScanned);
    k(3, r.InfectedDetected);
    k(4, r.SuspiciousDetected);
    k(5, r.Disinfected);
    k(6, r.NotDisinfected);
    k(7, r.Quarantined);
    k(8, r.NotQuarantined);
    k(9, r.PasswordProtected);
    k(10, r.Corrupted);
    k(11, r.ProcessingErrors);
    k(12, r.ThreatsDetected);
};

// The traffic counters sit in a nested container under key 1, so their keys 1 to 12 stay apart
// from this record's own, which go on from 2.
const auto kWebTrafficKeys = [](auto& r, auto& k, std::uint16_t) {
    k.Nested(1, r.Scan, SerializeTrafficScanCounters, DeserializeTrafficScanCounters);
    k(2, r.PhishingDetected);
    k(3, r.ResourcesChecked);
    k(4, r.DownloadsBlocked);
    k(5, r.ScannedOverHttp);
    k(6, r.ScannedOverFtp);
};

// Deleted, BackedUp and their failures are listed here because the nested traffic counters do not
// carry them.
const auto kMailTrafficKeys = [](auto& r, auto& k, std::uint16_t) {
    k.Nested(1, r.Scan, SerializeTrafficScanCounters, DeserializeTrafficScanCounters);
    k(2, r.Deleted);
    k(3, r.NotDeleted);
    k(4, r.BackedUp);
    k(5, r.NotBackedUp);
    k(6, r.ScannedOverSmtp);
    k(7, r.ScannedOverPop3);
    k(8, r.ScannedOverImap);
};

const auto kUpdateStateKeys = [](auto& r, auto& k, std::uint16_t) { k(1, r.BytesReceived); };

// The nested state is versioned separately from this record. Key 8 is walked from minor 1 on, so a
// 1.0 record ends at Flag7.
const auto kUpdateKeys = [](auto& r, auto& k, std::uint16_t minor) {
    k.Nested(1, r.State, SerializeUpdateTaskState, DeserializeUpdateTaskState);
    k(2, r.CriticalAvailable);
    k(3, r.PlannedAvailable);
    k(4, r.Counter4);
    k(5, r.ApplyErrors);
    k(6, r.Flag6);
    k(7, r.Flag7);
    if (minor < 1) return;
    k(8, r.MoreCriticalAvailable);
};

}  // namespace

// Keys count from 1: key 1 gives ObjectsScanned and key 17 ThreatsDetected. Keys 0 and 18 give 0,
// which a caller cannot tell from a counter that stands at zero. Without the test for 0, key - 1
// would wrap and index far past the table.
ULONG ScanCounterByKey(const ScanCounters& counters, std::uint32_t key) noexcept {
    if (key == 0 || key > std::size(kScanCounterKeys)) return 0;
    return counters.*kScanCounterKeys[key - 1];
}

// The first 12 entries of the key table are the shared counters.
constexpr std::size_t kCommonCounters = 12;

// Zeroes keys 1 to 12, ObjectsScanned to NotBackedUp. Keys 13 to 17, PasswordProtected to
// ThreatsDetected, keep their values.
void ClearCommonCounters(ScanCounters& counters) noexcept {
    for (std::size_t i = 0; i < kCommonCounters; ++i) counters.*kScanCounterKeys[i] = 0;
}

// The target keeps its own values for keys 13 to 17, so this is no substitute for assigning the
// whole record.
void CopyCommonCounters(ScanCounters& to, const ScanCounters& from) noexcept {
    for (std::size_t i = 0; i < kCommonCounters; ++i)
        to.*kScanCounterKeys[i] = from.*kScanCounterKeys[i];
}

// Two records that differ only in Corrupted, key 15, compare equal here.
bool CommonCountersEqual(const ScanCounters& a, const ScanCounters& b) noexcept {
    for (std::size_t i = 0; i < kCommonCounters; ++i)
        if (a.*kScanCounterKeys[i] != b.*kScanCounterKeys[i]) return false;
    return true;
}

// Resets the first 12 scan counters; Counter18 and Counter19 are left as they are.
void OdsTaskStatistics::ClearCounters() noexcept { ClearCommonCounters(Scan); }

// The first term is widened before the addition, so the sum does not wrap at 32 bits: 4294967295
// and 1 give 4294967296.
ULONGLONG CriticalUpdatesAvailable(const UpdateTaskStatistics& statistics) noexcept {
    return ULONGLONG{statistics.CriticalAvailable} + statistics.MoreCriticalAvailable;
}

// Each record: reader with its version lines, writer with its newest minor, byte-array reader.
#define ORVEX_TASK_STATISTICS(Record, Name, Keys, minor, too_new_line, too_old_line)      \
    void Deserialize##Name(Record& record, const IContainer& container) {                 \
        detail::ReadKeyed(record, container, 1, kFile, too_new_line, too_old_line, Keys); \
    }                                                                                     \
    void Serialize##Name(const Record& record, IContainer& container) {                   \
        detail::WriteKeyed(record, container, 1, minor, Keys);                            \
    }

// The number after the key function is the minor the writer stores, and it must reach the highest
// minor that function tests for. kOasKeys, kOdsKeys, kNetAppKeys and kUpdateKeys have keys from
// minor 1, so their records pass 1 and the others 0. The last two numbers are reported in version
// errors and are data, not positions to keep in step with this source.
ORVEX_TASK_STATISTICS(OasObjectCounters, OasObjectCounters, kOasObjectCounterKeys, 0, 84, 90)
ORVEX_TASK_STATISTICS(OasTaskStatistics, OasStatistics, kOasKeys, 1, 245, 251)
ORVEX_TASK_STATISTICS(OdsTaskStatistics, OdsStatistics, kOdsKeys, 1, 453, 459)
ORVEX_TASK_STATISTICS(ScTaskStatistics, ScStatistics, kScKeys, 0, 597, 603)
ORVEX_TASK_STATISTICS(TrafficScanCounters, TrafficScanCounters, kTrafficScanKeys, 0, 710, 716)
ORVEX_TASK_STATISTICS(WebTrafficTaskStatistics, WebTrafficStatistics, kWebTrafficKeys, 0, 831, 837)
ORVEX_TASK_STATISTICS(MailTrafficTaskStatistics, MailTrafficStatistics, kMailTrafficKeys, 0, 936,
                      942)
ORVEX_TASK_STATISTICS(UpdateTaskState, UpdateTaskState, kUpdateStateKeys, 0, 1021, 1027)
ORVEX_TASK_STATISTICS(UpdateTaskStatistics, UpdateStatistics, kUpdateKeys, 1, 1106, 1112)
ORVEX_TASK_STATISTICS(CheckAppIntegrityTaskStatistics, CheckAppIntegrityStatistics,
                      kCheckAppIntegrityKeys, 0, 1251, 1257)
ORVEX_TASK_STATISTICS(NetAppTaskStatistics, NetAppStatistics, kNetAppKeys, 1, 1441, 1447)
ORVEX_TASK_STATISTICS(NubisTaskStatistics, NubisStatistics, kNubisKeys, 0, 1613, 1619)
ORVEX_TASK_STATISTICS(IcapTaskStatistics, IcapStatistics, kIcapKeys, 0, 1778, 1784)
ORVEX_TASK_STATISTICS(AppControlTaskStatistics, AppControlStatistics, kAppControlKeys, 0, 1919,
                      1925)
ORVEX_TASK_STATISTICS(RuleGeneratorTaskStatistics, RuleGeneratorStatistics, kRuleGeneratorKeys, 0,
                      2004, 2010)

#undef ORVEX_TASK_STATISTICS

#define ORVEX_FROM_VARIANT(Record, Name)                                    \
    bool FromVariant(const VARIANT& variant, Record& record) noexcept {     \
        return detail::RecordFromBytes(variant, record, Deserialize##Name); \
    }

ORVEX_FROM_VARIANT(OasTaskStatistics, OasStatistics)
ORVEX_FROM_VARIANT(OdsTaskStatistics, OdsStatistics)
ORVEX_FROM_VARIANT(NetAppTaskStatistics, NetAppStatistics)
ORVEX_FROM_VARIANT(IcapTaskStatistics, IcapStatistics)
ORVEX_FROM_VARIANT(ScTaskStatistics, ScStatistics)
ORVEX_FROM_VARIANT(NubisTaskStatistics, NubisStatistics)
ORVEX_FROM_VARIANT(AppControlTaskStatistics, AppControlStatistics)
ORVEX_FROM_VARIANT(RuleGeneratorTaskStatistics, RuleGeneratorStatistics)
ORVEX_FROM_VARIANT(CheckAppIntegrityTaskStatistics, CheckAppIntegrityStatistics)
ORVEX_FROM_VARIANT(WebTrafficTaskStatistics, WebTrafficStatistics)
ORVEX_FROM_VARIANT(MailTrafficTaskStatistics, MailTrafficStatistics)
ORVEX_FROM_VARIANT(UpdateTaskState, UpdateTaskState)
ORVEX_FROM_VARIANT(UpdateTaskStatistics, UpdateStatistics)

#undef ORVEX_FROM_VARIANT

bool UnpackOasStatistics(const VARIANT& variant, OasTaskStatistics& record) noexcept {
    // The type of record selects the generated overload, so this gives the same result as calling
    // FromVariant directly.
    return FromVariant(variant, record);
}

bool VariantToScStatistics(const VARIANT& variant, ScTaskStatistics& record) noexcept {
    return FromVariant(variant, record);
}

bool UnpackNubisStatistics(const VARIANT& variant, NubisTaskStatistics& record) noexcept {
    return FromVariant(variant, record);
}

namespace {

// Packs a record through a temporary tree. Pointers to functions do not convert between parameter
// types, so Record must be exactly the type that write takes.
template <class Record>
bool RecordToVariant(const Record& record, void (*write)(const Record&, IContainer&),
                     VARIANT* out) noexcept {
    // The function is noexcept, so an error thrown while building or writing the tree has to be
    // caught here or it would end the process.
    try {
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        write(record, *tree);
        std::vector<char> bytes;
        // out is first passed on after this point, so a failure to write or pack the record leaves
        // it alone.
        if (!tree->GetBinary(bytes, false)) return false;
        return BinaryToVariant(bytes, out);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Write fills a container the caller already has, while ToVariant builds its own; both go through
// the same Serialize function and so give the same keys.
#define ORVEX_STATISTICS_SERIALIZER(Serializer, Record, Name)                 \
    void Serializer::Write(const Record& record, IContainer& container) {     \
        Serialize##Name(record, container);                                   \
    }                                                                         \
    bool Serializer::ToVariant(const Record& record, VARIANT* out) noexcept { \
        return RecordToVariant<Record>(record, &Serialize##Name, out);        \
    }

// TaskStatisticsSerializer, despite its general name, handles OdsTaskStatistics alone.
ORVEX_STATISTICS_SERIALIZER(TaskStatisticsSerializer, OdsTaskStatistics, OdsStatistics)
ORVEX_STATISTICS_SERIALIZER(ScTaskStatisticsSerializer, ScTaskStatistics, ScStatistics)
ORVEX_STATISTICS_SERIALIZER(AppControlTaskStatisticsSerializer, AppControlTaskStatistics,
                            AppControlStatistics)
ORVEX_STATISTICS_SERIALIZER(RuleGeneratorTaskStatisticsSerializer, RuleGeneratorTaskStatistics,
                            RuleGeneratorStatistics)
ORVEX_STATISTICS_SERIALIZER(NubisTaskStatisticsSerializer, NubisTaskStatistics, NubisStatistics)
ORVEX_STATISTICS_SERIALIZER(NetAppTaskStatisticsSerializer, NetAppTaskStatistics, NetAppStatistics)
ORVEX_STATISTICS_SERIALIZER(OasScanCountersSerializer, OasScanCounters, OasObjectCounters)
ORVEX_STATISTICS_SERIALIZER(OasTaskStatisticsSerializer, OasTaskStatistics, OasStatistics)
ORVEX_STATISTICS_SERIALIZER(UpdateTaskStateSerializer, UpdateTaskState, UpdateTaskState)
ORVEX_STATISTICS_SERIALIZER(UpdateTaskStatisticsSerializer, UpdateTaskStatistics, UpdateStatistics)

#undef ORVEX_STATISTICS_SERIALIZER

}  // namespace Orvex
