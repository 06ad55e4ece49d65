// Writing the task statistics records and wrapping their binary form into a VARIANT.
#include "statistics/task_statistics_ser.h"

#include <cstdint>
#include <exception>
#include <vector>

#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "datastruct/variant_helpers.h"

namespace Orvex::Statistics {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;

// Each ToVariant goes through one shared template, which builds a fresh tree, has the matching
// Write fill it and hands the tree's bytes on to become the VARIANT. Each Write puts the version
// first and then the fields under rising keys from 1. PutCounters returns the next free key, so a
// record made of several groups can chain them in field order. A record held inside another gets
// its own child container, where the version is written again and the keys restart at 1.
constexpr const wchar_t* kFieldNames[] = {L"0",  L"1",  L"2",  L"3",  L"4",  L"5",  L"6",
                                          L"7",  L"8",  L"9",  L"10", L"11", L"12", L"13",
                                          L"14", L"15", L"16", L"17", L"18", L"19", L"20"};

// n indexes the table directly, so it must lie in 0 to 20. The highest key in use is 20, the last
// counter of the network storage and real-time protection records; a longer record needs more
// names first.
Tag FieldTag(std::uint32_t n) { return Tag{n, kFieldNames[n]}; }

void WriteVersion(IContainer& container, std::uint16_t minor) {
    basalt::Serialization::WriteVersion(container, basalt::Serialization::kVersionInfoTag, 1,
                                        minor);
}

// Writes the counters under keys key, key + 1, ... and gives the key after the last.
template <std::size_t N>
std::uint32_t PutCounters(IContainer& container, std::uint32_t key, const CounterBlock<N>& block) {
    // The key rises once per counter: 12 counters from key 1 take keys 1 to 12, and 13 is
    // returned.
    for (const ULONG value : block.Values) container.Put(FieldTag(key++), value);
    return key;
}

// For records that are one flat block: the version, then the counters from key 1.
template <std::size_t N>
void WriteCounterRecord(IContainer& container, std::uint16_t minor, const CounterBlock<N>& block) {
    WriteVersion(container, minor);
    PutCounters(container, 1, block);
}

// Serializer is named by the caller and Record is deduced. The function is noexcept, so a
// std::exception thrown while building or encoding has to end here as false.
template <class Serializer, class Record>
bool RecordToVariant(const Record& record, VARIANT* out) noexcept {
    try {
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        Serializer::Write(record, *tree);
        std::vector<char> bytes;
        // The bytes are complete before out is first used, so a failure up to here leaves it as it
        // was.
        if (!tree->GetBinary(bytes, false)) return false;
        return BinaryToVariant(bytes, out);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void TaskStatisticsSerializer::Write(const OdsTaskStatistics& record, IContainer& container) {
    WriteVersion(container, 1);
    // The inner call runs first because its result is the outer call's key: the common counters
    // take 1 to 12, the further ones 13 to 19.
    PutCounters(container, PutCounters(container, 1, record.Counters.Common),
                record.Counters.Further);
}

void ScTaskStatisticsSerializer::Write(const ScTaskStatistics& record, IContainer& container) {
    WriteCounterRecord(container, 0, record.Counters);
}

void AppControlTaskStatisticsSerializer::Write(const AppControlTaskStatistics& record,
                                               IContainer& container) {
    WriteCounterRecord(container, 0, record.Counters);
}

void RuleGeneratorTaskStatisticsSerializer::Write(const RuleGeneratorTaskStatistics& record,
                                                  IContainer& container) {
    WriteCounterRecord(container, 0, record.Counters);
}

void NubisTaskStatisticsSerializer::Write(const NubisTaskStatistics& record,
                                          IContainer& container) {
    WriteCounterRecord(container, 0, record.Counters);
}

void NetAppTaskStatisticsSerializer::Write(const NetAppTaskStatistics& record,
                                           IContainer& container) {
    WriteCounterRecord(container, 1, record.Counters);
}

void OasScanCountersSerializer::Write(const OasScanCounters& record, IContainer& container) {
    WriteCounterRecord(container, 0, record.Counters);
}

void OasTaskStatisticsSerializer::Write(const OasTaskStatistics& record, IContainer& container) {
    WriteVersion(container, 1);
    // Keys 1 to 12, then 13 to 17, which leaves 18 for the block.
    const std::uint32_t block_key = PutCounters(
        container, PutCounters(container, 1, record.Counters.Common), record.Counters.Further);
    OasScanCountersSerializer::Write(record.Block, *container.CreateContainer(FieldTag(block_key)));
    // The child took a single key at this level whatever it holds, so the last two counters get 19
    // and 20.
    PutCounters(container, block_key + 1, record.Last);
}

void UpdateTaskStateSerializer::Write(const UpdateTaskState& record, IContainer& container) {
    WriteVersion(container, 0);
    container.Put(FieldTag(1), record.Counter);
}

void UpdateTaskStatisticsSerializer::Write(const UpdateTaskStatistics& record,
                                           IContainer& container) {
    WriteVersion(container, 1);
    UpdateTaskStateSerializer::Write(record.State, *container.CreateContainer(FieldTag(1)));
    // Takes keys 2 to 5. The keys below are written out by hand, so another counter here would
    // mean moving 6, 7 and 8.
    PutCounters(container, 2, record.Counters);
    // Passed as bool, not as ULONG, so that the element is stored as a flag.
    container.Put(FieldTag(6), record.Flag);
    container.Put(FieldTag(7), record.Flag2);
    container.Put(FieldTag(8), record.LastCounter);
}

// The closing static_assert(true) takes up the semicolon written after each use.
#define ORVEX_TO_VARIANT(Serializer, Record)                                  \
    bool Serializer::ToVariant(const Record& record, VARIANT* out) noexcept { \
        return RecordToVariant<Serializer>(record, out);                      \
    }                                                                         \
    static_assert(true)

ORVEX_TO_VARIANT(TaskStatisticsSerializer, OdsTaskStatistics);
ORVEX_TO_VARIANT(ScTaskStatisticsSerializer, ScTaskStatistics);
ORVEX_TO_VARIANT(AppControlTaskStatisticsSerializer, AppControlTaskStatistics);
ORVEX_TO_VARIANT(RuleGeneratorTaskStatisticsSerializer, RuleGeneratorTaskStatistics);
ORVEX_TO_VARIANT(NubisTaskStatisticsSerializer, NubisTaskStatistics);
ORVEX_TO_VARIANT(NetAppTaskStatisticsSerializer, NetAppTaskStatistics);
ORVEX_TO_VARIANT(OasScanCountersSerializer, OasScanCounters);
ORVEX_TO_VARIANT(OasTaskStatisticsSerializer, OasTaskStatistics);
ORVEX_TO_VARIANT(UpdateTaskStateSerializer, UpdateTaskState);
ORVEX_TO_VARIANT(UpdateTaskStatisticsSerializer, UpdateTaskStatistics);

#undef ORVEX_TO_VARIANT

}  // namespace Orvex::Statistics
