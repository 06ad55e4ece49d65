// Reads arbitrary bytes as each record of task descriptors, task lists, the task filter and the
// schedule (the schedule also through its byte-array parser). A failed read must leave its target
// as it was; whatever is read must write and read back to itself through both containers.
#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/stldt_container.h"
#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "datastruct/variant_helpers.h"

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
#define Check(condition) CheckAt((condition), __LINE__)

template <class Record>
bool Same(const Record& a, const Record& b) {
    return a == b;
}
bool Same(const Orvex::TaskInfoList& a, const Orvex::TaskInfoList& b) {
    return Orvex::AreListsEqual(a, b);
}
bool Same(const Orvex::TaskRuntimeInfoList& a, const Orvex::TaskRuntimeInfoList& b) {
    return Orvex::AreListsEqual(a, b);
}

// What a target holds before a read: fields away from their defaults, so that a partial read
// shows.
template <class Record>
Record Before() {
    return Record();
}
template <>
Orvex::Settings::TaskSchedule Before() {
    Orvex::Settings::TaskSchedule schedule;
    schedule.UnitCount = 77;
    return schedule;
}
template <>
Orvex::TaskPersistentInfo Before() {
    return Orvex::TaskPersistentInfo(GUID{1, 2, 3, {4}}, Orvex::TaskType::OnAccess,
                                     Orvex::TaskCategory::System, L"before", L"", L"", 5);
}
template <>
Orvex::TaskInfo Before() {
    Orvex::TaskInfo info;
    info.PersistentInfo = Before<Orvex::TaskPersistentInfo>();
    info.RuntimeInfo.CurrentState = 3;
    info.ActualSchedule = Before<Orvex::Settings::TaskSchedule>();
    return info;
}
template <>
Orvex::TaskInfoList Before() {
    return {boost::make_shared<Orvex::TaskInfo>(Before<Orvex::TaskInfo>())};
}
template <>
Orvex::TaskRuntimeInfoList Before() {
    return {boost::make_shared<Orvex::TaskRuntimeInfo>()};
}

// The record written into a VARIANT container and read back from its VARIANT.
template <class Record, class Write, class Read>
Record ThroughVariant(const Record& record, Write write, Read read) {
    const auto writer = basalt::Serialization::ComVariant::CreateContainer();
    write(record, *writer);
    platform::unique_variant v;
    Check(SUCCEEDED(writer->GetComVariant(v.get())));
    Record from_variant = Before<Record>();
    read(from_variant, *basalt::Serialization::ComVariant::CreateContainerFromVariant(*v.get()));
    return from_variant;
}

template <class Record, class Write, class Read>
void WritesBack(const Record& record, Write write, Read read) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    write(record, *tree);
    std::vector<char> bytes;
    Check(tree->GetBinary(bytes, false));
    const auto again =
        basalt::Serialization::StlDTree::CreateContainerFromBinary(bytes.data(), bytes.size());
    Record from_tree = Before<Record>();
    read(from_tree, *again);
    Check(Same(from_tree, record));

    // The VARIANT container ends texts at their first NUL, so its reading is checked to be stable.
    const Record from_variant = ThroughVariant(record, write, read);
    Check(Same(ThroughVariant(from_variant, write, read), from_variant));
}

template <class Record, class Write, class Read>
void ReadAs(const IContainer& container, Write write, Read read) {
    const Record before = Before<Record>();
    Record record = before;
    try {
        read(record, container);
    } catch (const std::exception&) {
        Check(Same(record, before));
        return;
    }
    WritesBack(record, write, read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::unique_variant bytes;
    Check(BinaryToVariant(std::vector<unsigned char>(data, data + size), bytes.get()));
    const Orvex::Settings::TaskSchedule before = Before<Orvex::Settings::TaskSchedule>();
    Orvex::Settings::TaskSchedule parsed = before;
    if (Orvex::Settings::ParseTaskSchedule(*bytes.get(), parsed)) {
        WritesBack(parsed, Orvex::Settings::TaskScheduleSerializer::Write,
                   Orvex::Settings::TaskScheduleSerializer::Read);
    } else {
        Check(parsed == before);
    }

    boost::shared_ptr<const IContainer> tree;
    try {
        tree = basalt::Serialization::StlDTree::CreateContainerFromBinary(data, size);
    } catch (const std::exception&) {
        return 0;
    }
    namespace S = Orvex::Settings::TaskScheduleSerializer;
    ReadAs<Orvex::Settings::TaskSchedule>(*tree, S::Write, S::Read);
    namespace P = Orvex::TaskPersistentInfoSerializer;
    ReadAs<Orvex::TaskPersistentInfo>(*tree, P::Write, P::Read);
    namespace R = Orvex::TaskRuntimeInfoSerializer;
    ReadAs<Orvex::TaskRuntimeInfo>(*tree, R::Write, R::Read);
    namespace H = Orvex::TaskHistoricalInfoSerializer;
    ReadAs<Orvex::TaskHistoricalInfo>(*tree, H::Write, H::Read);
    namespace I = Orvex::TaskInfoSerializer;
    ReadAs<Orvex::TaskInfo>(*tree, I::Write, I::Read);
    namespace L = Orvex::TaskInfoListSerializer;
    ReadAs<Orvex::TaskInfoList>(*tree, L::Write, L::Read);
    namespace RL = Orvex::TaskRuntimeInfoListSerializer;
    ReadAs<Orvex::TaskRuntimeInfoList>(*tree, RL::Write, RL::Read);
    namespace F = Orvex::TaskFilterSerializer;
    ReadAs<Orvex::TaskFilter>(*tree, F::Write, F::Read);
    return 0;
}
